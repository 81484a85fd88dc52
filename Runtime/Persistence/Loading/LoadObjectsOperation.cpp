/*
 * Loads the given instance IDs on the loading thread, sorting each object into the integration
 * queues as it is read. CanIntegrate integrates them on the main thread in time slices, so
 * IntegrateMainThread only has to free the queues.
 */
#include "Persistence/Loading/LoadObjectsOperation.h"
#include "Persistence/PersistenceRegistry.h"

void LoadObjectsOperation::Perform()
{
    ProgressRecord progress;
    progress.sharedProgress = &ProgressOutput();
    progress.weight = 0.9f;
    progress.total = int32_t(m_InstanceIDs.size());
    m_Queues.AddSortCallback(progress);
    GetPersistenceRegistry().LoadObjects(m_InstanceIDs, &progress);
    m_Queues.AppendPendingObjects();
    SetProgress(1.0f);
}

bool LoadObjectsOperation::CanIntegrate(float budgetMilliseconds)
{
    return m_Queues.IntegrateTimeSliced(budgetMilliseconds);
}

void LoadObjectsOperation::IntegrateMainThread()
{
    m_Queues.Free();
}
