#include "Player/Startup/PlayerFirstScene.h"

#include "Persistence/Loading/SceneLoader.h"
#include "Player/Managers/BuildSettings.h"
#include "Player/Managers/TimeManager.h"
#include "Player/Startup/PlayerModules.h"
#include "Player/Startup/PlayerPause.h"
#include "Player/Startup/VersionNumber.h"

namespace
{
// Builds made before this version never received the focus message.
constexpr const char* kFirstVersionWithFocusMessage = "2.6.1f3";
} // namespace

void PlayerLoadFirstScene()
{
    // Nothing can have queued a scene yet: scene loads start from scripts, which run from the first frame.
    if (TimeManager* time = GetTimeManager())
        time->ResetTime();
    GetSceneLoader().LoadFirstScene();
}

void DeliverApplicationFocus(bool focused)
{
    if (!focused && GetPlayerModules().inputResetAfterFocusChange)
        GetPlayerModules().inputResetAfterFocusChange();
    BuildSettings* build = GetBuildSettings();
    if (build && ParseVersionNumber(build->m_Version) > ParseVersionNumber(kFirstVersionWithFocusMessage))
        SendMessageToEveryActiveGameObject("OnApplicationFocus", focused);
}
