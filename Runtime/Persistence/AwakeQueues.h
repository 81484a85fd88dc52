#pragma once
#include "Scene/AwakeQueue.h"
// The ten queues in which freshly loaded objects wait for their AwakeAfterLoad call. The queue of an object
// depends on its class only (tested in this order):
//
//   Rigidbody2D (50) or Rigidbody (54)        5
//   Animator (95)                             8
//   MonoBehaviour (114)                       9
//   TerrainData (156)                         1
//   derived from Collider2D (53)              6
//   Canvas (223)                              3
//   RectTransform (224)                       4
//   GameObject (1) or derived from Component  7
//   derived from GameManager (9)              0
//   anything else (assets)                    2
//
// So managers awake first, then terrain data, assets, canvases, rect transforms, rigid bodies, 2D colliders,
// the other components and game objects, animators, and scripts last. Within a queue objects awake in
// ascending instance-ID order.
#include <cstddef>
#include <cstdint>
#include <vector>

class Object;
class SerializedAssetFile;
class TypeTree;
struct PendingLoad;

enum AwakeLoadMode : int32_t
{
    kAwakeLoadFromFile = 3, // the object was read from a serialized file
};

class AwakeQueues
{
public:
    static constexpr int kQueueCount = AwakeQueue::kQueueCount;

    struct Item
    {
        int32_t instanceID = 0;
        Object* object = nullptr;
        const TypeTree* typeTree = nullptr;
        SerializedAssetFile* typeTreeOwner = nullptr; // retained while the item holds typeTree
        bool convertedRead = false;
    };

    AwakeQueues() = default;
    AwakeQueues(const AwakeQueues&) = delete;
    AwakeQueues& operator=(const AwakeQueues&) = delete;
    ~AwakeQueues() { Clear(); }

    static int QueueForClass(int32_t classID);

    // Takes over the entry (and its hold on the type tree's file).
    void Add(const PendingLoad& entry);
    // Enters every queued object in ObjectIDMap under ObjectMapLock, queue by queue.
    void RegisterAllInObjectIDMap();
    // Queue by queue from 0 to 9, each sorted by instance ID: the object is looked up again by ID (an
    // earlier awake call may have destroyed it) and, when alive, gets AwakeAfterLoad(mode).
    void AwakeAll(int32_t mode = kAwakeLoadFromFile);
    // Drops the items (not the objects) and releases the held files.
    void Clear();

    bool Empty() const;
    size_t Size() const;
    const std::vector<Item>& Queue(int index) const { return m_Queues[index]; }

private:
    std::vector<Item> m_Queues[kQueueCount];
};
