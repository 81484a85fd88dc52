#pragma once
// The fixed hook lists through which subsystems join the player's start-up, pause and quit. Each list holds
// at most kMaxCallback (64) callbacks; registering into a full list logs "Callback registration failed.
// Increase kMaxCallback." and ignores the callback. The player runs each list in registration order:
//   afterSettingsLoaded      end of the engine start without graphics (global settings are loaded)
//   beforeGraphicsDevice     just before the graphics device is created
//   afterGraphicsInitialized end of the engine's graphics start
//   pauseChanged (paused)    the player paused or resumed
//   beforeQuit               the quit went ahead, before the engine is cleaned up
//   worldCleanupBegin        first step of the engine clean-up
//   worldCleanupMiddle       after the non-manager objects without the "don't save" flag are destroyed
// Subsystems register during their own registration at start-up, on the main thread.
#include "Core/Utility/CallbackArray.h"

struct StartupHooks
{
    CallbackArray<void()> afterSettingsLoaded;
    CallbackArray<void()> beforeGraphicsDevice;
    CallbackArray<void()> afterGraphicsInitialized;
    CallbackArray<void(bool paused)> pauseChanged;
    CallbackArray<void()> beforeQuit;
    CallbackArray<void()> worldCleanupBegin;
    CallbackArray<void()> worldCleanupMiddle;
};

// The process's hook lists; they exist before any static constructor runs.
StartupHooks& GetStartupHooks();
