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
// mainThreadJobs. The head carries the tag modulo 2^20 (TaggedPointer.h); baseTag keeps T at its full 32
// bits, so that a fence held across any number of reuses of its group still tells that its own use has
// finished (fences carry the full 32-bit T + 2).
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
    JobQueue* queue = nullptr;                   // the queue that scheduled it
    std::atomic<uint32_t> baseTag{uint32_t(-2)}; // full T of the current (or last) use

    // T of the next use: the last one finished at baseTag + 2 (a new group starts at 0).
    uint32_t NextBaseTag() const { return baseTag.load(std::memory_order_relaxed) + 2; }

    uint32_t GetTag() const { return TaggedPointer::GetTag(head.load(std::memory_order_acquire)); }
};

// True while the fence names the group's current use (it was not reused since the fence was made).
inline bool FenceNamesCurrentUse(const JobFence& fence)
{
    return fence.group->baseTag.load(std::memory_order_acquire) == fence.version - 2;
}

// Head tags of a fence's use, modulo the width of the head's tag.
inline uint32_t NotStartedTag(const JobFence& fence)
{
    return TaggedPointer::AddToTag(fence.version, uint32_t(-2));
}
inline uint32_t RunningTag(const JobFence& fence)
{
    return TaggedPointer::AddToTag(fence.version, uint32_t(-1));
}

inline bool FenceIsDone(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    if (!FenceNamesCurrentUse(fence))
        return true;
    uint32_t tag = fence.group->GetTag();
    return tag != NotStartedTag(fence) && tag != RunningTag(fence);
}
