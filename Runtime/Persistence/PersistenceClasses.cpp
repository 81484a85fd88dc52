/*
 * Enters ResourceManager and PreloadData in the lifecycle hooks, each with its class-registration
 * function and no other hook.
 */
#include "Persistence/PersistenceClasses.h"
#include "Persistence/PreloadData.h"
#include "Persistence/ResourceManager.h"

void RegisterPersistenceClasses()
{
    RegisterLifecycleHooks(ResourceManager::kClassID, &ResourceManager::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
    RegisterLifecycleHooks(PreloadData::kClassID, &PreloadData::EnsureClassRegistered, nullptr, nullptr, nullptr);
}
