/*
 * Runs the quit protocol. OnApplicationQuit goes to scripts, which may cancel the quit; if it is
 * not cancelled, the subsystems, the loading thread, preferences, the engine and the script
 * runtime are shut down in that order.
 */
#include "Core/Hooks/StartupHooks.h"
#include "Persistence/Loading/BackgroundLoader.h"
#include "Persistence/PersistenceRegistry.h"
#include "Player/Managers/PlayerSettings.h"
#include "Player/Preferences/PrefsSync.h"
#include "Player/Startup/CleanupEngine.h"
#include "Player/Startup/PlayerModules.h"
#include "Player/Startup/PlayerPause.h"
#include "Player/Startup/QuitRequest.h"

bool PlayerQuit(bool force)
{
    const PlayerModules& modules = GetPlayerModules();
    // The player counts as paused while the quit runs, and a cancel puts it back to running.
    SetPlayerPauseStateDirect(kPlayerPaused);

    bool cancelled = false;
    // Without player settings, no message is sent and the quit cannot be cancelled.
    if (GetPlayerSettings())
    {
        SetQuitRequested(true);
        SendMessageToEveryActiveGameObject("OnApplicationQuit");
        // The request flag is set before the message, so a script cancels by clearing it. Force
        // ignores that.
        cancelled = !force && !IsQuitRequested();
        if (!cancelled)
        {
            if (modules.audioPlayerQuits)
                modules.audioPlayerQuits();
            if (modules.networkShutdown)
                modules.networkShutdown();
            if (modules.screenSetShowCursor)
                modules.screenSetShowCursor(true);
            if (modules.screenSetWindowActive)
                modules.screenSetWindowActive(false);
            if (modules.screenSetCursorLock)
                modules.screenSetCursorLock(0);
            if (modules.screenSetAllowCursorLock)
                modules.screenSetAllowCursorLock(false);
            if (BackgroundLoader* loader = GetBackgroundLoaderPtr())
                loader->StopLoaderThread();
        }
    }
    if (cancelled)
    {
        SetPlayerPauseStateDirect(kPlayerRunning);
        return false;
    }

    // From here the teardown is fixed: the script runtime shuts down only after CleanupEngine, and
    // the persistence registry is destroyed last.
    GetStartupHooks().beforeQuit.Invoke();
    DestroyBackgroundLoader();
    SyncPreferences();
    CleanupEngine();
    if (modules.scriptRuntimeShutdown)
        modules.scriptRuntimeShutdown();
    DestroyPersistenceRegistry();
    return true;
}
