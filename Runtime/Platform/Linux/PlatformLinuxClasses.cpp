/*
 * Registers the input manager's class with EnsureClassRegistered only; every other hook is left
 * empty.
 */
#include "Platform/Linux/PlatformLinuxClasses.h"
#include "Platform/Linux/InputManager.h"

void RegisterPlatformLinuxClasses()
{
    RegisterLifecycleHooks(InputManager::kClassID, &InputManager::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
}
