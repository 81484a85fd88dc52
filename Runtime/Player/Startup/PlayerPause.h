#pragma once
// The player's pause state and the messages that go with pausing and quitting.
#include <cstdint>

enum PlayerPauseState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPauseRequested = 1,
    kPlayerPaused = 2,
};

PlayerPauseState GetPlayerPauseState();
void SetPlayerPauseStateDirect(PlayerPauseState state);

// Changes the pause state; see the README for when a change is ignored. With notify (and a state other than
// a bare request) the pause hooks run and "OnApplicationPause" reaches every active game object.
void SetPlayerPause(PlayerPauseState state, bool notify);

// The "run in background" project setting, as scripts change it: turning it on while paused resumes the
// player at once.
void SetRunInBackground(bool value);

// The quit protocol: "OnApplicationQuit" to every active game object, which a script may cancel unless the
// quit is forced; then the subsystems are shut down and the engine cleaned up. False when cancelled.
bool PlayerQuit(bool force);

// Sends a message by name to every active game object of the world (bool argument or none).
void SendMessageToEveryActiveGameObject(const char* messageName);
void SendMessageToEveryActiveGameObject(const char* messageName, bool value);
