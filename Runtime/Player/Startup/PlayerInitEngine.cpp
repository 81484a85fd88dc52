/*
 * Runs the engine's start-up in two phases, plus the matching teardown calls.
 * PlayerInitEngineNoGraphics makes the data folder the current directory, registers the classes
 * and reads the early global managers. PlayerInitEngineGraphics then starts the graphics device
 * with the choice stored earlier by SetGraphicsStartupChoice, and loads every global manager from
 * the current directory. The graphics choice and the initialised flag live in one file-level
 * struct, so the choice must be set before the graphics phase, and device set-up succeeds only
 * once.
 */
#include "Player/Startup/PlayerInitEngine.h"

#include "Core/Files/CurrentDirectory.h"
#include "Core/Files/PathNames.h"
#include "Core/Hooks/StartupHooks.h"
#include "Core/Jobs/JobSystem.h"
#include "Core/Log/Log.h"
#include "Core/Threads/MainThread.h"
#include "Graphics/Device/GfxDevice.h"
#include "Persistence/BuiltinResourceTable.h"
#include "Persistence/Loading/AsyncReadManager.h"
#include "Persistence/Loading/BackgroundLoader.h"
#include "Persistence/Loading/SceneLoader.h"
#include "Persistence/PersistenceRegistry.h"
#include "Player/EngineClasses.h"
#include "Player/Managers/BuildSettings.h"
#include "Player/Managers/GlobalManagerLoading.h"
#include "Player/Startup/CommandLine.h"
#include "Player/Startup/PlayerWiring.h"
#include "Serialization/SerializedFile/SerializedFileFormat.h"

namespace
{
// Passed to GetBuiltinResource as the class of the error shader.
constexpr int32_t kShaderClassID = 48;

struct GraphicsStartupState
{
    int32_t forcedRenderer = kGfxRendererAutomatic;
    int32_t threadingMode = kGfxThreadingAutomatic;
    bool initialized = false;
    bool batchMode = false;
};

GraphicsStartupState gGraphics;

std::string ManagersPath(const std::string& dataFolder)
{
    return dataFolder + "/globalgamemanagers";
}
} // namespace

bool InitializeEngine()
{
    SetMainThread();
    RegisterAllEngineClasses();
    ConnectPlayerSubsystems();
    CreateAsyncReadManager();
    return true;
}

void ReleaseEngineSingletons()
{
    DestroySceneLoader();
    DestroyAsyncReadManager();
}

void StopEngineThreads()
{
    DestroyBackgroundLoader();
    DestroyAsyncReadManager();
    DestroyJobSystem();
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder)
{
    // Set first because PlayerInitEngineGraphics later takes the data folder back from the current
    // directory. The current directory must therefore stay unchanged between the two phases.
    SetCurrentDirectory(dataFolder);
    CreatePersistenceRegistry();
    RegisterBuiltinResourceFiles(dataFolder);
    if (!InitializeEngine())
    {
        ConsolePrint("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // The player data archive ("data.plorn3d") is mounted here once archives can be read; until then the
    // data files are read from the folder itself.
    if (!IsRegularFile(ManagersPath(dataFolder)))
    {
        ConsolePrint("No GlobalGameManagers file was found, quitting player!\n");
        return false;
    }
    // The early managers are read from the file just checked. Failure is signalled by error text,
    // not a status, and any non-empty text aborts start-up.
    std::string error = LoadEarlyGlobalManagers(ManagersPath(dataFolder));
    if (!error.empty())
    {
        ConsolePrint("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    // Without build settings, the scene loader gets no scene list from here, but the settings hook
    // still runs.
    if (BuildSettings* build = GetBuildSettings())
        GetSceneLoader().SetBuildSettingsScenes(build->scenes);
    GetStartupHooks().afterSettingsLoaded.Invoke();
    return true;
}

void SetGraphicsStartupChoice(int32_t forcedRenderer, int32_t threadingMode)
{
    gGraphics.forcedRenderer = forcedRenderer;
    gGraphics.threadingMode = threadingMode;
}

bool InitializeEngineGraphics(bool batchMode)
{
    // A call after a successful one returns true at once, without touching the device or
    // batchMode.
    if (gGraphics.initialized)
        return true;
    ConsolePrint("Initialize engine version: %s\n", GetEngineVersionString());
    gGraphics.batchMode = batchMode;

    GfxDeviceRequest request;
    request.forcedRenderer = gGraphics.forcedRenderer;
    request.threadingMode = gGraphics.threadingMode;
    request.interactive = IsInteractive();
    // The preferred renderers point into the build settings' own list. With no build settings the
    // request keeps its default renderer fields.
    if (BuildSettings* build = GetBuildSettings())
    {
        request.preferredRenderers = build->m_GraphicsAPIs.data();
        request.preferredCount = build->m_GraphicsAPIs.size();
    }
    // On device failure nothing is marked initialised, so a later call starts over.
    if (!InitializeGfxDevice(request))
        return false;

    CreateJobSystem();
    FillBuiltinResourceTable();
    // The error shader stands in for shaders that fail; a player without graphics runs without it.
    GetBuiltinResource(kShaderClassID, kBuiltinErrorShaderName);
    // Set only after the job system and the built-in resources exist. IsEngineGraphicsInitialized
    // therefore reports true only after every step has run.
    gGraphics.initialized = true;
    GetStartupHooks().afterGraphicsInitialized.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return gGraphics.initialized;
}

bool PlayerInitEngineGraphics(bool batchMode)
{
    if (!InitializeEngineGraphics(batchMode))
    {
        ConsolePrint("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // A device can start and still be unsupported. A non-empty reason fails start-up before any
    // manager is loaded.
    std::string reason = GetGfxDevice().GetUnsupportedReason();
    if (!reason.empty())
    {
        ConsolePrint("PlayerInitEngineGraphics: GPU not supported; %s\n", reason.c_str());
        return false;
    }
    // Depends on PlayerInitEngineNoGraphics having set the current directory. For "/g/run_Data"
    // the files read are "/g/run_Data/globalgamemanagers" and
    // "/g/run_Data/globalgamemanagers.assets".
    const std::string& dataFolder = GetCurrentDirectory();
    std::string error =
        LoadAllGlobalManagers(ManagersPath(dataFolder), dataFolder + "/globalgamemanagers.assets");
    if (!error.empty())
    {
        ConsolePrint("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    return true;
}
