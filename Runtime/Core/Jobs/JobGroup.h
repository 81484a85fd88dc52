#pragma once
// Job nodes and job groups, the objects the job queues pass around. Both are recycled through process-wide
// free lists and go back to the allocator only when the last queue stops.
#include "Core/Jobs/JobTypes.h"
#include "Core/Threads/AtomicNode.h"
#include "Core/Threads/TaggedPointer.h"
#include <atomic>
#include <cstdint>

class JobQueue;

// Bit 31 of JobNode::index: the function takes the index as its second argument.
constexpr uint32_t kJobIndexFlag = 0x80000000u;
// Bit 31 of JobGroup::remaining: the group sits in a queue and was not expanded yet.
constexpr uint32_t kJobQueuedFlag = 0x80000000u;
constexpr uint32_t kJobRemainingMask = 0x7FFFFFFFu;

struct alignas(16) JobNode : AtomicNode
{
    JobFunc function = nullptr;
    void* userData = nullptr;
    uint32_t index = 0;
    JobGroup* group = nullptr; // null for the semaphore-post nodes of a waiting list

    void Call() const
    {
        if (index & kJobIndexFlag)
            reinterpret_cast<JobForEachFunc>(reinterpret_cast<void (*)()>(function))(
                userData, index & kJobRemainingMask);
        else
            function(userData);
    }
    JobNode* NextJob() const { return static_cast<JobNode*>(Next()); }
};

// Tag states: T (even) made or scheduled, T + 1 taken (jobs on the ready stack or running), T + 2 finished.
// A main-thread group goes from T to T + 2; its head holds only its waiting list, its jobs wait in
// mainThreadJobs.
struct alignas(16) JobGroup
{
    std::atomic<uint64_t> head{0};      // {first job, or first waiting node; tag}
    std::atomic<uint32_t> remaining{0}; // jobs left (+1 for the completion) | kJobQueuedFlag
    JobNode* last = nullptr;            // last job of the chain
    JobFunc completion = nullptr;
    void* completionData = nullptr;
    AtomicQueueNode* queueNode = nullptr; // carries the group through queues and the free list
    JobFence dependency;
    std::atomic<int32_t> scheduleMode{kJobScheduleQueued};
    JobNode* mainThreadJobs = nullptr;
    JobQueue* queue = nullptr; // the queue that scheduled it

    uint32_t GetTag() const { return TaggedPointer::GetTag(head.load(std::memory_order_acquire)); }
};

// Fence test on the wrapped tag arithmetic.
inline bool FenceIsDone(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    uint32_t tag = fence.group->GetTag();
    return tag != TaggedPointer::AddToTag(fence.version, uint32_t(-2)) &&
           tag != TaggedPointer::AddToTag(fence.version, uint32_t(-1));
}
