/*
 * Registers the audio manager's class through its lifecycle hook, leaving the other three hooks
 * null.
 */
#include "Audio/AudioClasses.h"
#include "Audio/AudioManager.h"

void RegisterAudioClasses()
{
    RegisterLifecycleHooks(AudioManager::kClassID, &AudioManager::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
}
