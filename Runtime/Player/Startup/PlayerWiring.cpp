/*
 * Fills the scene-loading and frame-loop hook tables with player functions (a scene-finished
 * callback that notifies the time manager, the manager-slot loader and a background preload step),
 * then registers the graphics device services.
 */
#include "Player/Startup/PlayerWiring.h"

#include "Core/Hooks/PlayerLoopServices.h"
#include "Graphics/Device/GfxDeviceServices.h"
#include "Persistence/Loading/BackgroundLoader.h"
#include "Persistence/Loading/SceneLoadingHooks.h"
#include "Player/Managers/GlobalManagerLoading.h"
#include "Player/Managers/TimeManager.h"

namespace
{
void TellTimeManagerSceneFinished()
{
    if (TimeManager* time = GetTimeManager())
        time->DidFinishLoadingScene();
}

void UpdateBackgroundLoading()
{
    if (BackgroundLoader* loader = GetBackgroundLoaderPtr())
        loader->UpdatePreloading();
}
} // namespace

void ConnectPlayerSubsystems()
{
    // Guards the registration, so a second call does not add the scene-finished callback a second
    // time.
    static bool connected = false;
    if (connected)
        return;
    connected = true;

    SceneLoadingHooks& loading = GetSceneLoadingHooks();
    loading.didFinishLoadingScene.Register(&TellTimeManagerSceneFinished);
    loading.fillSceneManagerSlots = &LoadSceneManagers;

    GetPlayerLoopServices().loading.updateBackgroundLoading = &UpdateBackgroundLoading;
    RegisterGfxDeviceServices();
}
