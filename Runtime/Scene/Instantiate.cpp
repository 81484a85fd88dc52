/*
 * Copies an object, or a whole game object hierarchy reached from a component or game object, and
 * then wakes every copy. CopyGameObjectHierarchy builds the copies of game objects, components and
 * transforms directly, and records each (source, copy) pair in a CopyState. InstantiateImpl sorts
 * the ID pairs. It streams the other objects' data across and uses CopyRemapper to point
 * references within the set at the copies. It then names and places the root and wakes all copies
 * through one AwakeQueue.
 */
#include "Scene/Instantiate.h"
#include "Core/Log/Log.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/AwakeQueue.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"
#include "Serialization/Visitors/ObjectBytes.h"
#include "Serialization/Visitors/PointerRemapVisitor.h"
#include <algorithm>
#include <utility>
#include <vector>

namespace
{
using IDPairs = std::vector<std::pair<int32_t, int32_t>>; // (source, copy), sorted by source

// Maps a source instance ID to its copy's ID by binary search. It relies on m_Pairs being sorted
// by source ID. Any ID outside the copied set comes back unchanged, so references to outside
// objects stay as they are.
class CopyRemapper : public PointerRemapFunctor
{
public:
    explicit CopyRemapper(const IDPairs& pairs) : m_Pairs(pairs) {}
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        // Pairing the ID with INT32_MIN makes lower_bound land on the first pair with that source
        // ID, whatever its copy ID is.
        auto it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), std::make_pair(instanceID, INT32_MIN));
        return (it != m_Pairs.end() && it->first == instanceID) ? it->second : instanceID;
    }

private:
    // Only a reference is held, so the pairs must outlive the remapper and must not be changed
    // while it is in use.
    const IDPairs& m_Pairs;
};

struct CopyState
{
    IDPairs pairs;
    std::vector<std::pair<Object*, Object*>> objects; // (source, copy) in creation order
};

// Creates an empty object of the source's exact class. Its data is filled in later, by the
// streamed copy or by CopyGameObjectHierarchy.
Object* NewObjectLike(const Object& source)
{
    return CreateObjectOfClass(source.GetClassID(), 0, kMemBaseObject, CreationMode::Normal);
}

void Record(CopyState& state, Object& source, Object& copy)
{
    state.pairs.push_back({source.GetInstanceID(), copy.GetInstanceID()});
    state.objects.push_back({&source, &copy});
}

// Copies the game object, its components and, through its transform, its children. Returns the copy.
GameObject* CopyGameObjectHierarchy(GameObject& source, Transform* copyParent, CopyState& state)
{
    // The game object is recorded before its components. This keeps the root game object at
    // state.objects.front(), which InstantiateImpl relies on for naming and placement.
    GameObject* copy = CreateObject<GameObject>();
    if (!copy)
        return nullptr;
    Record(state, source, *copy);
    copy->SetName(source.GetName().c_str());
    copy->SetLayerInternal(source.GetLayer());
    copy->SetTagInternal(source.GetTag());
    // The copy takes the source's own active flag, not its hierarchy activity. These setters send
    // no messages and touch no active lists.
    copy->SetSelfActiveInternal(source.IsSelfActive());
    for (int32_t i = 0; i < source.GetComponentCount(); ++i)
    {
        Component* component = source.GetComponentAt(i);
        if (!component)
            continue;
        // A component whose class cannot be created is logged and left out. The copy then has
        // fewer components than the source, and anything referring to the missing one keeps
        // pointing at the source's component.
        Object* o = NewObjectLike(*component);
        if (!o)
        {
            ErrorString("Can't add component because the component '%s' can't be produced.",
                        component->GetClassName());
            continue;
        }
        Component* c = static_cast<Component*>(o);
        Record(state, *component, *c);
        copy->GetComponentListInternal().push_back(
            {source.GetComponentClassIDAt(i), ImmediatePtr<Component>(c)});
        c->SetGameObjectInternal(copy);
        if (IsObjectDerivedFrom(component, Transform::kClassID))
        {
            Transform& st = static_cast<Transform&>(*component);
            Transform& ct = static_cast<Transform&>(*c);
            // Transforms are copied by hand rather than streamed. Their local position, rotation
            // and scale are copied, and the copy is linked under copyParent. Then each child's
            // game object is copied recursively under this new transform.
            ct.SetLocalTRSInternal(st.GetLocalPosition(), st.GetLocalRotation(), st.GetLocalScale());
            ct.SetParentInternal(copyParent);
            if (copyParent)
                copyParent->GetChildrenInternal().push_back(&ct);
            for (Transform* child : st.GetChildren())
                if (GameObject* childGO = child ? child->GetGameObjectPtr() : nullptr)
                    CopyGameObjectHierarchy(*childGO, &ct, state);
        }
    }
    return copy;
}

// A component or game object as the source selects the hierarchy copy, starting from its game
// object. Any other object is copied alone.
Object* InstantiateImpl(Object& source, const Vector3f* position, const Quaternionf* rotation)
{
    CopyState state;
    Object* result = nullptr;
    GameObject* rootSource = nullptr;
    if (IsObjectDerivedFrom(&source, Component::kClassID))
        rootSource = static_cast<Component&>(source).GetGameObjectPtr();
    else if (IsObjectDerivedFrom(&source, GameObject::kClassID))
        rootSource = static_cast<GameObject*>(&source);

    if (rootSource)
    {
        if (!CopyGameObjectHierarchy(*rootSource, nullptr, state))
            return nullptr;
    }
    else
    {
        Object* copy = NewObjectLike(source);
        if (!copy)
            return nullptr;
        Record(state, source, *copy);
    }
    // This sort is needed before CopyRemapper is used, because its lookup is a binary search.
    std::sort(state.pairs.begin(), state.pairs.end());
    // The result is the copy of the exact source object. For a component source, that is its copy,
    // not the root game object.
    for (auto& [src, dst] : state.objects)
        if (src == &source)
            result = dst;
    if (!result && rootSource)
        result = state.objects.front().second; // a component without a game object is not reached

    // Streamed copy of everything but game objects and transforms, then the references inside the set.
    CopyRemapper remapper(state.pairs);
    for (auto& [src, dst] : state.objects)
    {
        // Game objects and transforms are skipped here because CopyGameObjectHierarchy already set
        // up their data and links.
        if (IsObjectDerivedFrom(src, GameObject::kClassID) || IsObjectDerivedFrom(src, Transform::kClassID))
            continue;
        std::vector<uint8_t> bytes;
        // If writing the source to bytes fails, the copy keeps its default data, but its
        // references are still remapped.
        if (WriteObjectToBytes(*src, bytes, kTransferSkipHierarchyLinks))
            ReadObjectFromBytes(*dst, bytes, kTransferSkipHierarchyLinks);
        PointerRemapVisitor visitor(remapper, true, kTransferSkipHierarchyLinks);
        dst->VirtualTransfer(visitor);
    }

    // Only the root game object, or the single copied object, gets the name. For example, a source
    // named "Enemy" gives "Enemy(Clone)". Child copies keep their plain names.
    Object* nameHolder = rootSource ? state.objects.front().second : result;
    nameHolder->SetName((source.GetName() + "(Clone)").c_str());

    // Position and rotation are applied only when both are given and the copy is a hierarchy. They
    // go on the root's transform.
    if (rootSource && position && rotation)
    {
        GameObject* rootCopy = static_cast<GameObject*>(state.objects.front().second);
        if (Transform* t = rootCopy->GetTransform())
        {
            if (t->GetClassID() == RectTransform::kClassID)
                t->AwakeAfterLoad(0);
            t->SetPosition(*position);
            t->SetRotation(*rotation);
        }
    }

    // The ID is taken before awake. The result is then looked up again by ID instead of returning
    // the pointer held before awake.
    const int32_t resultID = result->GetInstanceID();
    AwakeQueue queue;
    for (auto& [src, dst] : state.objects)
        queue.Add(*dst);
    // Every copy, including game objects and transforms, goes into one queue, so they all wake
    // together after their data and links are in place.
    queue.AwakeAll(0);
    return FindLoadedObject(resultID);
}
} // namespace

Object* Instantiate(Object& source)
{
    return InstantiateImpl(source, nullptr, nullptr);
}

Object* Instantiate(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    return InstantiateImpl(source, &position, &rotation);
}
