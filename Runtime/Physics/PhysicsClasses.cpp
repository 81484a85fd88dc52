/*
 * Registers the physics manager's class with EnsureClassRegistered and InitializeClass, leaving
 * the two remaining hooks empty.
 */
#include "Physics/PhysicsClasses.h"
#include "Physics/PhysicsManager.h"

void RegisterPhysicsClasses()
{
    RegisterLifecycleHooks(PhysicsManager::kClassID, &PhysicsManager::EnsureClassRegistered,
                           &PhysicsManager::InitializeClass, nullptr, nullptr);
}
