/*
 * Sorts objects into per-class queues as they load and later awakes them queue by queue; entries
 * are instance IDs, so each object is looked up again before its call.
 */
#include "Scene/AwakeQueue.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include <algorithm>

// The order of the tests matters: the exact class IDs are checked before the derivation tests, so
// they decide even for a class that also derives from 2, 9 or 53.
int AwakeQueue::QueueForClass(int32_t classID)
{
    if (classID == 50 || classID == 54) // Rigidbody2D, Rigidbody
        return 5;
    if (classID == 95) // Animator
        return 8;
    if (classID == 114) // MonoBehaviour
        return 9;
    if (classID == 156) // TerrainData
        return 1;
    if (IsClassDerivedFrom(classID, 53)) // Collider2D
        return 6;
    if (classID == 223) // Canvas
        return 3;
    if (classID == 224) // RectTransform
        return 4;
    if (classID == 1 || IsClassDerivedFrom(classID, 2)) // GameObject, Component
        return 7;
    if (IsClassDerivedFrom(classID, 9)) // GameManager
        return 0;
    return 2;
}

void AwakeQueue::Add(Object& object)
{
    m_Queues[QueueForClass(object.GetClassID())].push_back(object.GetInstanceID());
}

bool AwakeQueue::Contains(const Object& object) const
{
    const std::vector<int32_t>& q = m_Queues[QueueForClass(object.GetClassID())];
    return std::find(q.begin(), q.end(), object.GetInstanceID()) != q.end();
}

size_t AwakeQueue::Size() const
{
    size_t n = 0;
    for (const std::vector<int32_t>& q : m_Queues)
        n += q.size();
    return n;
}

void AwakeQueue::AwakeAll(int32_t loadMode)
{
    for (std::vector<int32_t>& q : m_Queues)
    {
        std::vector<int32_t> ids;
        // Swapping the queue out before the calls leaves it empty, so an object added during an
        // awake call is taken up in this call if its queue comes later, and otherwise stays
        // queued.
        ids.swap(q);
        std::sort(ids.begin(), ids.end());
        // Example: IDs 7, 3, 7 become 3, 7, so an object added twice wakes once.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (int32_t id : ids)
            if (Object* o = FindObjectByInstanceID(id))
                o->AwakeAfterLoad(loadMode);
    }
}
