/*
 * Drives the player's pause, run-in-background and quit logic against a small world of managers
 * and game objects, and checks version comparison and the choice of window settings. The fixture
 * registers one recording handler for the three application messages on the transform class. Every
 * game object's transform then appends the message name, with "(true)" or "(false)" added for a
 * bool argument, to one shared list, and the pause hook records its argument into a second list.
 * Managers go into global slots per test and are destroyed in tear-down with every live game
 * object, and the pause state is set to running on both sides of each test.
 */
#include "Core/Hooks/StartupHooks.h"
#include "Core/Managers/ManagerSlots.h"
#include "Core/Object/ClassRegistry.h"
#include "ManagerTestSupport.h"
#include "Platform/Linux/InputManager.h"
#include "Player/Managers/BuildSettings.h"
#include "Player/Managers/PlayerSettings.h"
#include "Player/Managers/TimeManager.h"
#include "Player/Preferences/PreferenceStore.h"
#include "Player/Startup/CleanupEngine.h"
#include "Player/Startup/PlayerPause.h"
#include "Player/Startup/QuitRequest.h"
#include "Player/Startup/StartupOptions.h"
#include "Player/Startup/VersionNumber.h"
#include "Player/Startup/WindowSettings.h"
#include "Scene/GameObject.h"
#include "Scene/MessageHandlerTable.h"
#include "Scene/MessageIdentifier.h"
#include "Scene/Transform.h"

#include <gtest/gtest.h>

namespace
{
// A function-local static, so the message handler, which gets no pointer to the test, and the test
// body share one list.
std::vector<std::string>& Received()
{
    static std::vector<std::string> received;
    return received;
}

// A script's "OnApplicationQuit" that cancels the quit, when asked to.
bool gCancelQuit = false;

// Builds "Name", "Name(true)" or "Name(false)" so a test can compare whole sequences of messages.
// Clearing the quit request from inside the quit message is how a test cancels an unforced quit.
void RecordMessage(Component*, int32_t messageID, MessageData& data)
{
    std::string text = GetMessageByID(messageID)->name;
    if (data.type == kMessageParamBool)
        text += data.boolValue ? "(true)" : "(false)";
    Received().push_back(text);
    if (text == "OnApplicationQuit" && gCancelQuit)
        SetQuitRequested(false);
}

std::vector<bool>& PauseHookCalls()
{
    static std::vector<bool> calls;
    return calls;
}
// Keeps each pause-changed notification in order, so a test can tell a pause from a resume and
// count them.
void RecordPauseHook(bool paused)
{
    PauseHookCalls().push_back(paused);
}

// The world of a running game: the managers that pausing and quitting read, and a few game objects whose
// transforms record the application messages.
class PlayerLifecycleTest : public ::testing::Test
{
protected:
    // The three registrations come before the handler table is built, which is why the table is
    // rebuilt here. Each handler is registered with its message's own parameter type, so the pause
    // flag reaches the handler's data as a bool.
    void SetUp() override
    {
        mgrtest::RegisterEngineClassesForTests();
        for (const char* name : {"OnApplicationPause", "OnApplicationQuit", "OnApplicationFocus"})
            RegisterMessageHandler(Transform::kClassID, *FindMessageByName(name), &RecordMessage,
                                   FindMessageByName(name)->parameterType);
        BuildMessageHandlerTable();
        // Registered again for every test and unregistered in tear-down, so each test sees only
        // the calls it causes.
        GetStartupHooks().pauseChanged.Register(&RecordPauseHook);
        Received().clear();
        PauseHookCalls().clear();
        gCancelQuit = false;
        SetPlayerPauseStateDirect(kPlayerRunning);
    }
    // m_Objects holds only the managers. The game objects made by AddGameObject are removed by the
    // accept-all predicate below, which also takes objects a test did not destroy itself.
    void TearDown() override
    {
        GetStartupHooks().pauseChanged.Unregister(&RecordPauseHook);
        for (Object* o : m_Objects)
            DestroySingleObject(o);
        DestroyLiveObjects(
            GameObject::kClassID, [](const Object&) { return true; }, true);
        SetPlayerPauseStateDirect(kPlayerRunning);
    }
    // Puts the new manager in its global slot and remembers it, so tear-down destroys it.
    template <class T> T* AddManager(int32_t slot)
    {
        T* manager = CreateObject<T>();
        SetGlobalManager(slot, manager);
        m_Objects.push_back(manager);
        return manager;
    }
    // Inactive objects are created first and then switched off, so the tests can check that only
    // active ones hear the application messages.
    GameObject* AddGameObject(const char* name, bool active = true)
    {
        GameObject* go = CreateGameObject(name);
        if (!active)
            go->SetActive(false);
        return go;
    }

    std::vector<Object*> m_Objects;
};

// This call is dropped because no BuildSettings is in its slot, so the state stays running.
TEST_F(PlayerLifecycleTest, PauseChangesAreIgnoredWithoutBuildSettingsOrWhenNothingChanges)
{
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning) << "no BuildSettings loaded";

    AddManager<BuildSettings>(kBuildSettingsSlot);
    AddGameObject("A");
    // Running to running is no change, so no message and no hook call follow.
    SetPlayerPause(kPlayerRunning, true);
    EXPECT_TRUE(Received().empty());

    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);
    // A request while already paused changes nothing.
    SetPlayerPause(kPlayerPauseRequested, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);
    SetPlayerPause(kPlayerRunning, true);
    // One pause and one resume: the ignored request added nothing to either list.
    EXPECT_EQ(Received(),
              (std::vector<std::string>{"OnApplicationPause(true)", "OnApplicationPause(false)"}));
    EXPECT_EQ(PauseHookCalls(), (std::vector<bool>{true, false}));
}

TEST_F(PlayerLifecycleTest, ARequestIsStoredSilentlyAndOnlyActiveObjectsHearThePause)
{
    AddManager<BuildSettings>(kBuildSettingsSlot);
    AddGameObject("Active");
    AddGameObject("Inactive", false);
    // A request only stores the new state. Nothing is sent until the pause is actually applied.
    SetPlayerPause(kPlayerPauseRequested, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPauseRequested);
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(PauseHookCalls().empty());

    // With notify false the state changes with no hooks and no messages, so only the resume below
    // is heard.
    SetPlayerPause(kPlayerPaused, false); // without notify: no hooks, no messages
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);
    EXPECT_TRUE(Received().empty());

    SetPlayerPause(kPlayerRunning, true);
    // Two objects exist but only the active one receives the message.
    EXPECT_EQ(Received(), (std::vector<std::string>{"OnApplicationPause(false)"})) << "one active object";
}

TEST_F(PlayerLifecycleTest, TurningRunInBackgroundOnWhilePausedResumesAtOnce)
{
    PlayerSettings* settings = AddManager<PlayerSettings>(kPlayerSettingsSlot);
    AddManager<BuildSettings>(kBuildSettingsSlot);
    AddGameObject("Listener");
    // Paused without notify, so the lists start empty and only what SetRunInBackground causes is
    // recorded.
    SetPlayerPause(kPlayerPaused, false);

    SetRunInBackground(false); // unchanged: nothing happens
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);
    // Turning it on while paused resumes with a full notification: one message and one hook call
    // with false.
    SetRunInBackground(true);
    EXPECT_TRUE(settings->runInBackground);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_EQ(Received(), (std::vector<std::string>{"OnApplicationPause(false)"}));
    EXPECT_EQ(PauseHookCalls(), (std::vector<bool>{false}));

    // Turning it off never pauses by itself; turning it on while running only stores it.
    SetRunInBackground(false);
    SetRunInBackground(true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_EQ(Received().size(), 1u);
}

TEST_F(PlayerLifecycleTest, AScriptThatClearsTheQuitRequestCancelsAnUnforcedQuit)
{
    AddManager<PlayerSettings>(kPlayerSettingsSlot);
    AddManager<InputManager>(kInputManagerSlot);
    AddGameObject("Listener");
    gCancelQuit = true;

    // An unforced quit reports false because the handler cleared the request. The player keeps
    // running.
    EXPECT_FALSE(PlayerQuit(false));
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_FALSE(IsQuitRequested());
    // The next close request asks again.
    EXPECT_FALSE(PlayerQuit(false));
    EXPECT_EQ(Received(), (std::vector<std::string>{"OnApplicationQuit", "OnApplicationQuit"}));
}

TEST_F(PlayerLifecycleTest, TheQuitRequestLivesOnTheInputManagerWhenThereIsOne)
{
    // With no input manager in its slot, the request is kept outside any manager.
    SetQuitRequested(true);
    EXPECT_TRUE(IsQuitRequested());
    InputManager* input = AddManager<InputManager>(kInputManagerSlot);
    // Once an input manager is installed, reads come from it, and its own flag starts false.
    EXPECT_FALSE(IsQuitRequested());
    SetQuitRequested(true);
    EXPECT_TRUE(input->GetQuitRequested());
    input->SetQuitRequested(false);
    EXPECT_FALSE(IsQuitRequested());
    // The slot is cleared before tear-down destroys the manager, and the fallback flag is reset,
    // so the next test does not start with a pending quit.
    SetGlobalManager(kInputManagerSlot, nullptr);
    SetQuitRequested(false);
}

TEST_F(PlayerLifecycleTest, WorldCleanupDestroysSceneObjectsButKeepsPersistentOnes)
{
    GameObject* scene = AddGameObject("Scene");
    GameObject* kept = AddGameObject("DontSave");
    // Sets the hide-flag bit that the predicate below tests, so this object survives the first
    // cleanup.
    kept->SetHideFlags(4);
    int32_t sceneID = scene->GetInstanceID();
    int32_t keptID = kept->GetInstanceID();

    auto sceneObjectsWithoutDontSave = [](const Object& o)
    { return !o.IsPersistent() && (o.GetHideFlags() & 4) == 0; };
    DestroyLiveObjects(GameObject::kClassID, sceneObjectsWithoutDontSave, true);
    EXPECT_EQ(FindLoadedObject(sceneID), nullptr);
    ASSERT_NE(FindLoadedObject(keptID), nullptr);
    std::vector<int32_t> transforms;
    FindObjectsOfClass(Transform::kClassID, transforms, true);
    // Two game objects existed, each with a transform. Only the kept one's transform remains.
    EXPECT_EQ(transforms.size(), 1u) << "the destroyed game object took its transform with it";
    // The accept-all predicate removes the kept object too.
    DestroyLiveObjects(
        GameObject::kClassID, [](const Object&) { return true; }, true);
    EXPECT_EQ(FindLoadedObject(keptID), nullptr);
}

TEST(VersionNumber, ComparesPartsInOrderWithTheReleaseKind)
{
    // Each case is compared against 2.6.1f3. For example, "2.6.1p1" counts as newer and "2.6.1b9"
    // as older, so the release kind weighs before the number after it. "2.6.1" with no kind is not
    // newer, "10.0.0" beats it numerically rather than as text, and "" and "garbage" are never
    // newer.
    VersionNumber reference = ParseVersionNumber("2.6.1f3");
    struct Case
    {
        const char* text;
        bool newer;
    } cases[] = {{"2.6.1f3", false}, {"2.6.1f4", true},  {"2.6.1p1", true}, {"2.6.1b9", false},
                 {"2.6.2", true},    {"2.6.1", false},   {"2.7.0f1", true}, {"3.0", true},
                 {"10.0.0", true},   {"0.1.0p1", false}, {"", false},       {"garbage", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersionNumber(c.text) > reference, c.newer) << c.text;
}

// A requested value of -1 means the option was not given. An expected width and height of -1 means
// native sizing.
struct WindowCase
{
    const char* name;
    bool fullscreenDefault;
    bool nativeDefault;
    std::vector<std::pair<const char*, int32_t>> prefs;
    int32_t requestedWidth, requestedHeight, requestedFullscreen, requestedMonitor;
    WindowSettings expected;
};

TEST(WindowSettings, PreferencesThenOptionsThenNativeSizing)
{
    // For example, "width option stops native sizing" gives 800 with the full-screen native
    // default. The width option turns native sizing off and the height falls back to 768. In "one
    // kept size is not enough", a stored width alone still leaves native sizing at -1, -1.
    WindowCase cases[] = {
        {"first run windowed", false, true, {}, -1, -1, -1, -1, {1024, 768, false, -1}},
        {"first run native full screen", true, true, {}, -1, -1, -1, -1, {-1, -1, true, -1}},
        {"width option stops native sizing", true, true, {}, 800, -1, -1, -1, {800, 768, true, -1}},
        {"kept sizes stay",
         true,
         true,
         {{kPrefWidth, 1280}, {kPrefHeight, 720}},
         -1,
         -1,
         -1,
         -1,
         {1280, 720, true, -1}},
        {"one kept size is not enough", true, true, {{kPrefWidth, 1280}}, -1, -1, -1, -1, {-1, -1, true, -1}},
        {"not native", true, false, {}, -1, -1, -1, -1, {1024, 768, true, -1}},
        {"kept windowed mode wins over the default",
         true,
         true,
         {{kPrefFullscreen, 0}},
         -1,
         -1,
         -1,
         -1,
         {1024, 768, false, -1}},
        {"option full screen on a windowed default", false, true, {}, -1, -1, 1, -1, {1024, 768, true, -1}},
        {"monitor option", false, true, {{kPrefMonitor, 2}}, -1, -1, -1, 0, {1024, 768, false, 0}},
        {"kept monitor", false, true, {{kPrefMonitor, 2}}, -1, -1, -1, -1, {1024, 768, false, 2}},
    };
    for (const WindowCase& c : cases)
    {
        // A fresh store and settings object for each case, so no case's stored values leak into
        // the next.
        PreferenceStore prefs;
        for (const auto& [key, value] : c.prefs)
            prefs.SetInt(key, value);
        PlayerSettings settings(kMemBaseObject, CreationMode::Normal);
        settings.defaultIsFullScreen = c.fullscreenDefault;
        settings.defaultIsNativeResolution = c.nativeDefault;
        StartupOptions options;
        options.requestedWidth = c.requestedWidth;
        options.requestedHeight = c.requestedHeight;
        options.requestedFullscreen = c.requestedFullscreen;
        options.requestedMonitor = c.requestedMonitor;

        WindowSettings window = ComputeWindowSettings(prefs, options, settings);
        EXPECT_EQ(window.width, c.expected.width) << c.name;
        EXPECT_EQ(window.height, c.expected.height) << c.name;
        EXPECT_EQ(window.fullscreen, c.expected.fullscreen) << c.name;
        EXPECT_EQ(window.monitor, c.expected.monitor) << c.name;
        // Written back under the same keys.
        EXPECT_EQ(prefs.GetInt(kPrefWidth, 0), c.expected.width) << c.name;
        EXPECT_EQ(prefs.GetInt(kPrefFullscreen, 7), c.expected.fullscreen ? 1 : 0) << c.name;
        EXPECT_EQ(prefs.GetInt(kPrefMonitor, 7), c.expected.monitor) << c.name;
    }
}
} // namespace
