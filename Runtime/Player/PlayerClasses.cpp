/*
 * Gives each of the four player manager classes only its class registration hook, and the other
 * three hook arguments are null.
 */
#include "Player/PlayerClasses.h"
#include "Player/Managers/BuildSettings.h"
#include "Player/Managers/PlayerSettings.h"
#include "Player/Managers/RuntimeInitializeOnLoadManager.h"
#include "Player/Managers/TimeManager.h"

void RegisterPlayerClasses()
{
    // The class IDs come from each class's declaration: 129, 5, 141 and 300.
    RegisterLifecycleHooks(PlayerSettings::kClassID, &PlayerSettings::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
    RegisterLifecycleHooks(TimeManager::kClassID, &TimeManager::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
    RegisterLifecycleHooks(BuildSettings::kClassID, &BuildSettings::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
    RegisterLifecycleHooks(RuntimeInitializeOnLoadManager::kClassID, &RuntimeInitializeOnLoadManager::EnsureClassRegistered,
                           nullptr, nullptr, nullptr);
}
