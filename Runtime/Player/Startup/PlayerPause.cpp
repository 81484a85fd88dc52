/*
 * Keeps the player's three-state pause flag and applies a pause change to audio, time, window,
 * input and the VR device through the module table, then notifies hooks and scripts.
 * SetPlayerPause is the path here that informs subsystems, while SetPlayerPauseStateDirect only
 * overwrites the flag. Both the public send functions and SetPlayerPause deliver messages through
 * SendToActiveGameObjects.
 */
#include "Player/Startup/PlayerPause.h"

#include "Core/Hooks/StartupHooks.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Platform/Linux/InputManager.h"
#include "Player/Managers/BuildSettings.h"
#include "Player/Managers/PlayerSettings.h"
#include "Player/Managers/TimeManager.h"
#include "Player/Startup/PlayerModules.h"
#include "Scene/GameObject.h"
#include "Scene/MessageIdentifier.h"

#include <vector>

namespace
{
PlayerPauseState gPauseState = kPlayerRunning;

void SendToActiveGameObjects(const char* messageName, MessageData& data)
{
    const MessageIdentifier* message = FindMessageByName(messageName);
    // An unknown message name sends nothing at all.
    if (!message)
        return;
    // By instance ID: a receiver may destroy other game objects while the message goes round.
    std::vector<int32_t> ids;
    FindObjectsOfClass(GameObject::kClassID, ids, true);
    for (int32_t id : ids)
    {
        auto* gameObject = static_cast<GameObject*>(FindLoadedObject(id));
        // Objects that are inactive, already gone or being destroyed are skipped.
        if (gameObject && gameObject->IsActive() && !gameObject->IsBeingDestroyed())
            gameObject->SendMessageAny(*message, data);
    }
}

void CallIfSet(void (*function)())
{
    if (function)
        function();
}
} // namespace

void SendMessageToEveryActiveGameObject(const char* messageName)
{
    MessageData none;
    SendToActiveGameObjects(messageName, none);
}

void SendMessageToEveryActiveGameObject(const char* messageName, bool value)
{
    MessageData data;
    data.type = kMessageParamBool;
    data.boolValue = value;
    SendToActiveGameObjects(messageName, data);
}

PlayerPauseState GetPlayerPauseState()
{
    return gPauseState;
}

void SetPlayerPauseStateDirect(PlayerPauseState state)
{
    gPauseState = state;
}

void SetPlayerPause(PlayerPauseState state, bool notify)
{
    const PlayerModules& modules = GetPlayerModules();
    // A change is ignored in four cases: the same state, a request while already paused, no build
    // settings yet, or a VR device that takes the change over. Each leaves the state untouched.
    if (state == gPauseState)
        return;
    if (state == kPlayerPauseRequested && gPauseState == kPlayerPaused)
        return;
    if (!GetBuildSettings())
        return;
    if (modules.vrOverridesPause && modules.vrOverridesPause(state))
        return;

    bool paused = state == kPlayerPaused;
    if (modules.audioSetPause)
        modules.audioSetPause(paused);
    // The time manager is told on every accepted change, whether pausing or resuming.
    if (TimeManager* time = GetTimeManager())
        time->SetPauseRestart();
    if (state == kPlayerPaused)
    {
        if (modules.screenSetWindowActive)
            modules.screenSetWindowActive(false);
        if (modules.screenSetAllowCursorLock)
            modules.screenSetAllowCursorLock(false);
    }
    else if (state == kPlayerRunning)
    {
        // Only resuming resets input. Moving to the requested state touches neither the window nor
        // input.
        CallIfSet(modules.inputResetAfterFocusChange);
    }
    // Stored before the notifications, so receivers of OnApplicationPause already see the new
    // state.
    gPauseState = state;

    // A bare request changes the flag quietly. Hooks and the message follow when the frame loop
    // turns the request into a real pause.
    if (notify && state != kPlayerPauseRequested)
    {
        GetStartupHooks().pauseChanged.Invoke(paused);
        SendMessageToEveryActiveGameObject("OnApplicationPause", paused);
    }
    if (state != kPlayerPauseRequested && modules.vrIsPresent && modules.vrIsPresent() && modules.vrSetPaused)
        modules.vrSetPaused(paused);
}

void SetRunInBackground(bool value)
{
    PlayerSettings* settings = GetPlayerSettings();
    // With no settings or no change, nothing happens. Turning the setting off never pauses by
    // itself.
    if (!settings || settings->runInBackground == value)
        return;
    settings->runInBackground = value;
    // Turning it on resumes a paused player at once: the same resume, hooks and message as any other.
    if (value)
        SetPlayerPause(kPlayerRunning, true);
}
