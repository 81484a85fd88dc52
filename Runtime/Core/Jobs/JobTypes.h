#pragma once
// Public types of the job system: functions, fences and schedule modes.
#include <cstdint>

struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, uint32_t index);

// How a scheduled group reaches the threads that run it.
enum JobScheduleMode : int32_t
{
    kJobScheduleQueued = 0,     // into the group queue; a worker expands it
    kJobScheduleDirect = 1,     // jobs go to the ready stack (or the dependency's waiting list) at once
    kJobScheduleMainThread = 4, // only the main thread runs it (ExecuteMainThreadJob or while waiting)
};

// {group, version}: the group's tag once it has finished. A fence is done when it names no group, or when
// the group's tag is neither version - 2 (not started) nor version - 1 (running).
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    bool IsEmpty() const { return group == nullptr; }
};

// One job of ScheduleMultipleJobs.
struct JobDescription
{
    JobFunc function;
    void* userData;
};

// A piece of a parallel loop made by ConfigureRanges.
struct JobRange
{
    uint32_t firstIndex;
    uint32_t indexCount;
    uint32_t rangeCount;
};

constexpr uint32_t kMaxJobRanges = 16;

// True when the fence names no group, or its group has finished since the fence was made. No waiting.
bool IsFenceDone(const JobFence& fence);
