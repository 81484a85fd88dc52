#pragma once
// The two queues through which an operation hands objects read on the loading thread to the main thread:
// `integrateIDs` (instance IDs, integrated in order) and `uploadWaits` (objects that wait for their graphics
// upload). Filled by the loading thread during Perform, worked through by the main thread afterwards.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class Object;
struct ProgressRecord;

struct IntegrationQueues
{
    std::vector<int32_t> integrateIDs;
    std::vector<std::pair<uint64_t, int32_t>> uploadWaits; // (upload ticket, instance ID)
    size_t nextIntegrate = 0;
    size_t nextUpload = 0;

    // Sort for integration, the per-object callback of the loading thread's long loads (userData is the
    // IntegrationQueues): an object with an upload ticket waits for it; textures, meshes and animation clips
    // are integrated early; the rest stays pending until the end of Perform.
    static void SortForIntegration(Object& object, void* userData);
    void AddSortCallback(ProgressRecord& progress);
    // Appends every object still pending in the registry.
    void AppendPendingObjects();

    // Main thread: integrates queued objects one at a time while the time since the call began is below
    // the budget. False when the registry's integration lock is busy or work is left; true when both queues
    // are empty and the upload queue has nothing pending.
    bool IntegrateTimeSliced(float budgetMilliseconds);
    void Free();
};
