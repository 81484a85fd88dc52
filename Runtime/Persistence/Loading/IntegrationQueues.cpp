/*
 * Sorts objects read on the loading thread into the integration and upload-wait queues, then
 * integrates them on the main thread in time slices. SortForIntegration runs as a progress
 * callback during loads, and AppendPendingObjects adds what is still pending at the end.
 * IntegrateTimeSliced walks both queues through cursors that survive between calls until Free
 * resets them.
 */
#include "Persistence/Loading/IntegrationQueues.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/Object.h"
#include "Persistence/Loading/SceneLoadingHooks.h"
#include "Persistence/PersistenceRegistry.h"
#include <chrono>
#include <unordered_set>

namespace
{
// The big asset kinds, integrated ahead of the rest.
constexpr int32_t kTextureClassID = 28;
constexpr int32_t kMeshClassID = 43;
constexpr int32_t kAnimationClipClassID = 74;
} // namespace

void IntegrationQueues::SortForIntegration(Object& object, void* userData)
{
    IntegrationQueues& queues = *static_cast<IntegrationQueues*>(userData);
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    uint64_t ticket = 0;
    // A ticket wins over the class check; without the hook, every object is sorted by class.
    if (hooks.uploadTicketFor && hooks.uploadTicketFor(object, ticket))
    {
        queues.uploadWaits.emplace_back(ticket, object.GetInstanceID());
        return;
    }
    int32_t classID = object.GetClassID();
    if (IsClassDerivedFrom(classID, kTextureClassID) || IsClassDerivedFrom(classID, kMeshClassID) ||
        IsClassDerivedFrom(classID, kAnimationClipClassID))
        queues.integrateIDs.push_back(object.GetInstanceID());
}

void IntegrationQueues::AddSortCallback(ProgressRecord& progress)
{
    progress.callbacks.emplace_back(&IntegrationQueues::SortForIntegration, this);
}

void IntegrationQueues::AppendPendingObjects()
{
    // Objects that wait for their upload are pending too; they must stay in uploadWaits only, or they
    // would be integrated before the upload has finished.
    std::unordered_set<int32_t> waiting;
    for (const auto& wait : uploadWaits)
        waiting.insert(wait.second);
    // Pending IDs are appended after whatever the sort callback has already queued.
    for (int32_t id : GetPersistenceRegistry().GetPendingInstanceIDs())
        if (waiting.count(id) == 0)
            integrateIDs.push_back(id);
}

bool IntegrationQueues::IntegrateTimeSliced(float budgetMilliseconds)
{
    PersistenceRegistry& registry = GetPersistenceRegistry();
    auto start = std::chrono::steady_clock::now();
    auto withinBudget = [&]
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() <
               double(budgetMilliseconds);
    };
    // The budget is checked before each object, so a zero budget integrates nothing and an
    // infinite one integrates the whole queue. The cursor advances only on success, so when the
    // registry lock is busy the same object is retried on the next call.
    while (nextIntegrate < integrateIDs.size() && withinBudget())
    {
        if (!registry.TryIntegrateThreadedObject(integrateIDs[nextIntegrate]))
            return false;
        ++nextIntegrate;
    }
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    while (nextUpload < uploadWaits.size() && withinBudget())
    {
        const auto& wait = uploadWaits[nextUpload];
        // Uploads are taken in queue order: the first unfinished ticket stops the pass, even if
        // later ones are done.
        if (hooks.isUploadFinished && !hooks.isUploadFinished(wait.first))
            break;
        if (!registry.TryIntegrateThreadedObject(wait.second))
            return false;
        ++nextUpload;
    }
    bool uploadsPending = hooks.hasPendingUploads && hooks.hasPendingUploads();
    return nextIntegrate == integrateIDs.size() && nextUpload == uploadWaits.size() && !uploadsPending;
}

void IntegrationQueues::Free()
{
    // Assigning empty vectors also gives up their storage.
    integrateIDs = {};
    uploadWaits = {};
    nextIntegrate = 0;
    nextUpload = 0;
}
