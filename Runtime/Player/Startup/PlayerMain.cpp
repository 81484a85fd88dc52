/*
 * Drives the player from process start to its exit code. Start-up runs in a fixed order: the
 * command line and options, the application path, the option-based single-instance check, the data
 * folder, the script runtime, the engine without graphics, the settings-based instance check,
 * preferences and log, window settings, graphics and the first scene. Any failure tears the
 * process down and returns an exit code. After the first scene, the headless frame loop runs until
 * a quit, and then preferences are synced once more.
 */
#include "Player/Startup/PlayerMain.h"

#include "Core/Log/Log.h"
#include "Core/Log/LogSink.h"
#include "Core/Time/RealTime.h"
#include "Player/Loop/PlayerLoop.h"
#include "Player/Managers/PlayerSettings.h"
#include "Player/Preferences/PreferenceStore.h"
#include "Player/Preferences/PrefsSync.h"
#include "Player/Startup/ApplicationPaths.h"
#include "Player/Startup/CommandLine.h"
#include "Player/Startup/DataFolder.h"
#include "Player/Startup/PlayerExitCodes.h"
#include "Player/Startup/PlayerFirstScene.h"
#include "Player/Startup/PlayerInitEngine.h"
#include "Player/Startup/PlayerModules.h"
#include "Player/Startup/PlayerPause.h"
#include "Player/Startup/ProcessLifetime.h"
#include "Player/Startup/QuitRequest.h"
#include "Player/Startup/SingleInstance.h"
#include "Player/Startup/StartupOptions.h"
#include "Player/Startup/WindowSettings.h"

#include <time.h>

namespace
{
// While paused without a window nothing can wake the loop but a quit; it waits instead of spinning.
constexpr long kPausedWaitNanoseconds = 10 * 1000 * 1000;

int ExitAfterTeardown(int code)
{
    TeardownProcess();
    return code;
}

void WaitWhilePaused()
{
    // Sleeps 10 ms. A signal may end the sleep early, and the loop simply checks its state again.
    timespec wait{0, kPausedWaitNanoseconds};
    nanosleep(&wait, nullptr);
}
} // namespace

void RunHeadlessFrameLoop(bool batchMode, int32_t quitAfterFrames)
{
    int32_t framesRun = 0;
    // Set when a quit is already requested at the top of a pass. From then on no frame runs, and
    // the loop returns without calling PlayerQuit.
    bool ending = false;
    for (;;)
    {
        if (!ending)
        {
            if (IsQuitRequested())
                ending = true;
            else if (GetPlayerPauseState() != kPlayerPaused)
            {
                // A pending request becomes a real pause with notification, yet this frame still
                // runs; the following passes wait instead.
                if (GetPlayerPauseState() == kPlayerPauseRequested)
                    SetPlayerPause(kPlayerPaused, true);
                PlayerLoop(batchMode);
                // Counts only frames actually run. With quitAfterFrames 0 one frame still runs
                // before the quit, and with 3 the quit is requested after the third frame.
                if (quitAfterFrames >= 0 && ++framesRun >= quitAfterFrames)
                    SetQuitRequested(true);
            }
            else
                WaitWhilePaused();
        }
        if (!IsQuitRequested())
            continue;
        if (ending)
            return;
        // A cancelled quit, where a script cleared the request, returns false, and the loop goes
        // on running frames.
        if (PlayerQuit(false))
            return;
    }
}

int PlayerMain(int argc, char** argv)
{
    InitializeProcess();
    GetRealTime(); // the origin of the time since start-up

    SetupCommandLine(argc, argv);
    StartupOptions options;
    ReadStartupOptions(GetCommandLine(), options, StartupOptionEffects());

    // With no arguments, an empty string is passed as the application path hint.
    if (!DetermineApplicationPath(argc > 0 ? argv[0] : ""))
        return ExitAfterTeardown(kPlayerExitFailure);
    if (options.singleInstance && IsAnotherInstanceRunning())
    {
        ConsolePrint("Player is already running\n");
        return ExitAfterTeardown(kPlayerExitSuccess);
    }
    // A copy of the cached folder, used for both the script runtime and the engine start.
    const std::string dataFolder = GetDataFolder();
    if (dataFolder.empty())
    {
        ConsolePrint("There is no data folder\n");
        return ExitAfterTeardown(kPlayerExitFailure);
    }
    SetGraphicsStartupChoice(options.forcedRenderer, options.graphicsThreadingMode);

    PlayerModules& modules = GetPlayerModules();
    if (modules.scriptRuntimeStart && !modules.scriptRuntimeStart(dataFolder, argc, argv))
    {
        ConsolePrint("Failed to load mono\n");
        return ExitAfterTeardown(kPlayerExitFailure);
    }
    if (!PlayerInitEngineNoGraphics(dataFolder))
    {
        ConsolePrint("Failed to initialize player\n");
        return ExitAfterTeardown(kPlayerExitFailure);
    }
    PlayerSettings* settings = GetPlayerSettings();
    // The project setting is known only after the early managers load, so this check follows the
    // engine start. It logs an error but still exits with success.
    if (settings && settings->forceSingleInstance && IsAnotherInstanceRunning())
    {
        ErrorString("Player is already running");
        return ExitAfterTeardown(kPlayerExitSuccess);
    }
    // The default log is Player.log in the preferences folder. It is opened only when
    // WantsDefaultPlayerLog agrees for this command line and these options.
    SyncPreferences();
    if (WantsDefaultPlayerLog(GetCommandLine(), options))
        OpenLogFile(JoinPrefsPath(GetPrefsFolder(), "Player.log").c_str());

    // The resolution dialog, the screen manager and the master context join here with the window
    // subsystem; a player without graphics has none of them.
    if (settings)
        ComputeWindowSettings(GetPreferenceStore(), options, *settings);

    // The same batch-mode value goes to the graphics start-up and to every frame.
    bool batchMode = IsBatchMode();
    if (!PlayerInitEngineGraphics(batchMode))
    {
        ConsolePrint("Failed to initialize player\n");
        return ExitAfterTeardown(kPlayerExitFailure);
    }

    PlayerLoadFirstScene();
    // Scripts of the first scene get the initial pause state and a focus message before the first
    // frame.
    SendMessageToEveryActiveGameObject("OnApplicationPause", GetPlayerPauseState() == kPlayerPaused);
    DeliverApplicationFocus(true);

    RunHeadlessFrameLoop(batchMode, options.quitAfterFrames);

    // Synced again once the loop returns, whichever way it ended.
    SyncPreferences();
    // Reached only after the loop returns, so a run that gets this far exits with success.
    return ExitAfterTeardown(kPlayerExitSuccess);
}
