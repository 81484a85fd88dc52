#include "Serialization/Visitors/CollectOwnedObjects.h"
#include "Core/Object/ObjectStore.h"
#include "Serialization/TypeTree/TypeTree.h"
#include "Serialization/Visitors/PointerRemapVisitor.h"

namespace
{
class OwnedObjectCollector : public PointerRemapFunctor
{
public:
    OwnedObjectCollector(std::set<int32_t>& ids, std::vector<Object*>* objects)
        : m_IDs(ids), m_Objects(objects), m_Visitor(*this, false)
    {
    }

    void Visit(Object& object)
    {
        if (!m_IDs.insert(object.GetInstanceID()).second)
            return;
        if (m_Objects)
            m_Objects->push_back(&object);
        // One visitor for the whole walk: an object reached through an owning list is visited while that
        // list's flags are still pushed, so a child transform's game object is owned as well.
        object.VirtualTransfer(m_Visitor);
    }

    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override
    {
        if ((metaFlags & kStrongPPtrMask) && instanceID != 0 && m_IDs.count(instanceID) == 0)
        {
            if (Object* owned = FindObjectByInstanceID(instanceID))
                Visit(*owned);
        }
        return instanceID;
    }

private:
    std::set<int32_t>& m_IDs;
    std::vector<Object*>* m_Objects;
    PointerRemapVisitor m_Visitor;
};
} // namespace

void CollectOwnedObjects(Object& object, std::set<int32_t>& instanceIDs)
{
    OwnedObjectCollector collector(instanceIDs, nullptr);
    collector.Visit(object);
}

void CollectOwnedObjects(Object& object, std::vector<Object*>& objects)
{
    std::set<int32_t> ids;
    OwnedObjectCollector collector(ids, &objects);
    collector.Visit(object);
}
