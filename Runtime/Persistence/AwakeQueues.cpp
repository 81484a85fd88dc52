/*
 * Holds freshly loaded objects in per-class queues until their awake call. Add files each pending
 * load into the queue its class picks, RegisterAllInObjectIDMap enters every queued object in the
 * object map, AwakeAll awakes them queue by queue in ID order, and Clear drops the items and
 * releases the type-tree files they hold.
 */
#include "Persistence/AwakeQueues.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Persistence/PendingLoadTable.h"
#include "Scene/AwakeQueue.h"
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include <algorithm>


// The class-to-queue rule is the scene library's, which the scene-level awake queue uses too.
int AwakeQueues::QueueForClass(int32_t classID)
{
    return AwakeQueue::QueueForClass(classID);
}

void AwakeQueues::Add(const PendingLoad& entry)
{
    // A pending load without an object has nothing to awake, so it is not queued.
    if (!entry.object)
        return;
    Item item;
    item.instanceID = entry.instanceID;
    item.object = entry.object;
    item.typeTree = entry.typeTree;
    item.typeTreeOwner = entry.typeTreeOwner;
    item.convertedRead = entry.convertedRead;
    // The queue index depends on the class ID alone; e.g. a MonoBehaviour (114) lands in queue 9.
    m_Queues[QueueForClass(entry.object->GetClassID())].push_back(item);
}

void AwakeQueues::RegisterAllInObjectIDMap()
{
    // The lock is taken once for the whole pass rather than once per object.
    MutexLock lock(GetObjectMapLock());
    for (std::vector<Item>& queue : m_Queues)
        for (Item& item : queue)
            RegisterObjectWithInstanceID(item.object, false);
}

void AwakeQueues::AwakeAll(int32_t mode)
{
    for (std::vector<Item>& queue : m_Queues)
    {
        // Sorting here gives ascending instance-ID order within each queue, whatever order Add
        // saw.
        std::sort(queue.begin(), queue.end(),
                  [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; });
        // Index loop: an awake call never adds to these queues, but stays safe if it did.
        for (size_t i = 0; i < queue.size(); ++i)
        {
            // The stored pointer is not used, so an object destroyed by an earlier awake call is
            // skipped rather than touched.
            Object* object = FindObjectByInstanceID(queue[i].instanceID);
            if (object)
                object->AwakeAfterLoad(mode);
        }
    }
}

void AwakeQueues::Clear()
{
    for (std::vector<Item>& queue : m_Queues)
    {
        // Each held file is released once; the queue is cleared right after, so no item can be
        // released twice.
        for (Item& item : queue)
            if (item.typeTreeOwner)
                item.typeTreeOwner->Release();
        queue.clear();
    }
}

bool AwakeQueues::Empty() const
{
    for (const std::vector<Item>& queue : m_Queues)
        if (!queue.empty())
            return false;
    return true;
}

size_t AwakeQueues::Size() const
{
    // Counts items across all queues.
    size_t n = 0;
    for (const std::vector<Item>& queue : m_Queues)
        n += queue.size();
    return n;
}
