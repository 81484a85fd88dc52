#pragma once
// A fence that stands for several: for-each groups are added one by one, then Schedule makes one job that
// depends on the first of them, waits for all the others and frees the list. From then on the list's fence
// is that job's fence. The list storage is temporary job memory.
#include "Core/Jobs/JobTypes.h"
#include <cstdint>

class JobQueue;

struct JobFenceListData
{
    uint32_t capacity;
    uint32_t count;
    bool started;
    JobQueue* queue;    // the queue the fences belong to
    JobFence fences[1]; // capacity entries
};

class JobFenceList
{
public:
    // Works on the main job queue unless another queue is given.
    explicit JobFenceList(JobQueue* queue = nullptr);
    // Waits for whatever the list still stands for and frees it.
    ~JobFenceList();
    JobFenceList(const JobFenceList&) = delete;
    JobFenceList& operator=(const JobFenceList&) = delete;

    // A capacity of 0 makes no list.
    void Create(uint32_t capacity);
    // Schedules a for-each group and appends its fence; the caller stays within the capacity.
    void AddJobForEach(JobForEachFunc function, void* userData, uint32_t count, JobFunc completion,
                       const JobFence& dependency = JobFence(), int32_t flags = kJobScheduleQueued);
    void Schedule(int32_t flags = kJobScheduleQueued);
    // Waits until every group of the list has finished.
    void Sync();

    JobFence& GetFence() { return m_Fence; }
    uint32_t GetCount() const { return m_Data != nullptr ? m_Data->count : 0; }
    uint32_t GetCapacity() const { return m_Data != nullptr ? m_Data->capacity : 0; }

private:
    static void WaitAndFree(void* data);

    JobQueue* m_Queue;
    JobFenceListData* m_Data = nullptr;
    JobFence m_Fence;
};
