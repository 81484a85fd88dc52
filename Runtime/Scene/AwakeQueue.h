#pragma once
// Objects waiting for their AwakeAfterLoad call, in ten queues chosen by class: managers first, then terrain
// data, other assets, canvases, rect transforms, rigid bodies, 2D colliders, the other components and game
// objects, animators, and scripts last. Each queue runs in ascending instance-ID order.
#include <cstddef>
#include <cstdint>
#include <vector>

class Object;

class AwakeQueue
{
public:
    static constexpr int kQueueCount = 10;
    static int QueueForClass(int32_t classID);

    void Add(Object& object);
    bool Contains(const Object& object) const;
    size_t Size() const;
    // Sorts each queue by instance ID; looks every object up again (an earlier awake call may have destroyed
    // it) and calls AwakeAfterLoad (loadMode) on the ones that still exist. Empties the queues.
    void AwakeAll(int32_t loadMode);

private:
    std::vector<int32_t> m_Queues[kQueueCount];
};
