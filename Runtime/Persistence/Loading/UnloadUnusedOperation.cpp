/*
 * Frees unused serialized files on the loading thread, then runs the unused-object collection hook
 * on the main thread.
 */
#include "Persistence/Loading/UnloadUnusedOperation.h"
#include "Persistence/Loading/SceneLoadingHooks.h"
#include "Persistence/PersistenceRegistry.h"

void UnloadUnusedOperation::Perform()
{
    GetPersistenceRegistry().UnloadUnusedSerializedFiles();
}

void UnloadUnusedOperation::IntegrateMainThread()
{
    if (auto collect = GetSceneLoadingHooks().unloadUnusedObjects)
        collect(m_Mode);
    SetProgress(1.0f);
}
