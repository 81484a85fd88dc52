/*
 * Registers the Mono manager's class ID with one lifecycle hook, EnsureClassRegistered, and no
 * other hooks.
 */
#include "Mono/MonoClasses.h"
#include "Mono/MonoManager.h"

void RegisterMonoClasses()
{
    RegisterLifecycleHooks(MonoManager::kClassID, &MonoManager::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
}
