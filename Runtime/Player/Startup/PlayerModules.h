#pragma once
// The calls the player's start-up, pause and quit make into subsystems that join later (audio, screen and
// cursor, the VR device, the legacy network interfaces, the script runtime). Each subsystem fills its entries
// when it registers; an empty entry means the subsystem is not part of this player and the step is skipped.
#include <string>

struct PlayerModules
{
    // Audio: pause state changes and the player quitting.
    void (*audioSetPause)(bool paused) = nullptr;
    void (*audioPlayerQuits)() = nullptr;

    // Screen manager and cursor.
    void (*screenSetShowCursor)(bool show) = nullptr;
    void (*screenSetWindowActive)(bool active) = nullptr;
    void (*screenSetCursorLock)(int lockMode) = nullptr;
    void (*screenSetAllowCursorLock)(bool allow) = nullptr;
    // Re-selects the window's input events and resets the input manager's key state.
    void (*inputResetAfterFocusChange)() = nullptr;

    // The VR device: present, and its answers to a pause request and the first scene.
    bool (*vrIsPresent)() = nullptr;
    bool (*vrOverridesPause)(int requestedState) = nullptr;
    void (*vrSetPaused)(bool paused) = nullptr;

    // The legacy network manager and the master server interface shutting down on quit.
    void (*networkShutdown)() = nullptr;

    // Script runtime: start-up with its folders, and shutdown after the engine clean-up. Without a runtime
    // the player starts without scripts.
    bool (*scriptRuntimeStart)(const std::string& dataFolder, int argc, char** argv) = nullptr;
    void (*scriptRuntimeShutdown)() = nullptr;
};

PlayerModules& GetPlayerModules();
