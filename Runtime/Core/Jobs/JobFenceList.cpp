/*
 * Create allocates one block holding a header and capacity fences, and AddJobForEach schedules a
 * for-each group into the next free fence. Schedule hands the block to a single job that depends
 * on the first fence, then syncs every fence and frees the block. After Schedule the object keeps
 * only that job's fence. Sync and the destructor first schedule a list that was not scheduled yet,
 * then wait for that fence.
 */
#include "Core/Jobs/JobFenceList.h"
#include "Core/Jobs/JobSystem.h"
#include "Core/Memory/MemoryManager.h"
#include <new>

JobFenceList::JobFenceList(JobQueue* queue) : m_Queue(queue != nullptr ? queue : GetJobQueue()) {}

JobFenceList::~JobFenceList()
{
    Sync();
}

void JobFenceList::Create(uint32_t capacity)
{
    Sync();
    if (capacity == 0)
        return;
    // fences[1] already holds one entry, so a capacity of 4 adds room for 3 more.
    size_t bytes = sizeof(JobFenceListData) + sizeof(JobFence) * (capacity - 1);
    void* memory = AllocateMemory(bytes, alignof(JobFenceListData), kMemTempJobAlloc, 0, __FILE__, __LINE__);
    m_Data = static_cast<JobFenceListData*>(memory);
    m_Data->capacity = capacity;
    m_Data->count = 0;
    m_Data->started = false;
    m_Data->queue = m_Queue;
    for (uint32_t i = 0; i < capacity; ++i)
        new (&m_Data->fences[i]) JobFence();
}

void JobFenceList::AddJobForEach(JobForEachFunc function, void* userData, uint32_t count, JobFunc completion,
                                 const JobFence& dependency, int32_t flags)
{
    // Without a list, or once the list is full, the group is not scheduled at all.
    if (m_Data == nullptr || m_Data->count >= m_Data->capacity)
        return;
    JobFence& fence = m_Data->fences[m_Data->count++];
    if (m_Queue != nullptr)
        m_Queue->ScheduleJobForEach(fence, function, userData, count, completion, dependency, flags);
    else
        ::ScheduleJobForEach(fence, function, userData, count, completion, dependency, flags);
}

void JobFenceList::WaitAndFree(void* argument)
{
    JobFenceListData* data = static_cast<JobFenceListData*>(argument);
    JobQueue* queue = data->queue;
    for (uint32_t i = 0; i < data->count; ++i)
    {
        JobFence& fence = data->fences[i];
        if (fence.group == nullptr)
            continue;
        if (queue != nullptr)
            queue->SyncFence(fence);
        else
            fence = JobFence();
    }
    FreeMemory(data, kMemTempJobAlloc);
}

void JobFenceList::Schedule(int32_t flags)
{
    if (m_Data == nullptr)
        return;
    JobFenceListData* data = m_Data;
    // The block now belongs to the wait-and-free job. The object forgets it, so a later Sync or
    // Create never touches it.
    m_Data = nullptr;
    data->started = true;
    JobFence first = data->count != 0 ? data->fences[0] : JobFence();
    if (m_Queue != nullptr)
        m_Queue->ScheduleJobDepends(m_Fence, &WaitAndFree, data, first, flags);
    else
        WaitAndFree(data);
}

void JobFenceList::Sync()
{
    if (m_Data != nullptr)
        Schedule(kJobScheduleQueued);
    if (m_Queue != nullptr)
        m_Queue->SyncFence(m_Fence);
    else
        m_Fence = JobFence();
}
