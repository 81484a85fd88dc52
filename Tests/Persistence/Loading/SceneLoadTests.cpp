// Loading scenes singly and additively: the old world goes, kept objects stay, messages and hooks run in
// order, scenes unload under their rules, and the shared assets come in through their PreloadData.
#include "Core/Object/ClassRegistry.h"
#include "LoadingTestSupport.h"
#include "Persistence/Loading/SceneLoadingHooks.h"
#include "Persistence/PreloadData.h"
#include "Scene/ComponentOperations.h"
#include "Scene/DestroyObject.h"
#include "Scene/SceneRoots.h"
#include <fstream>

using namespace loadtest;

namespace
{
// Every HookRecorder callback appends to this one function-local list, so the order of the strings
// is the order in which the loader fired its hooks. It is not cleared between tests by itself: the
// HookRecorder constructor clears it, and tests clear it between loads to take per-load snapshots.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Gives null for a null game object, so chained calls fail as test expectations rather than
// crashes. The static_cast relies on QueryComponent with Light::kClassID returning either a Light
// or null.
Light* LightOf(GameObject* gameObject)
{
    return gameObject ? static_cast<Light*>(gameObject->QueryComponent(Light::kClassID)) : nullptr;
}

// Walks the scene's chain of root transforms from First() through GetNextRoot() until null. Only
// roots are linked in this chain, which is why a parented object such as "HeroChild" is reported
// as absent.
bool InRoots(const SceneRoots& roots, const GameObject* gameObject)
{
    for (Transform* t = roots.First(); t; t = t->GetNextRoot())
        if (t->GetGameObjectPtr() == gameObject)
            return true;
    return false;
}

// Registers a recorder into every scene loading hook while alive.
class HookRecorder
{
public:
    // Events are cleared first, so a recorder sees only what happens while it lives. The list
    // hooks pair Register and Unregister by function address, which is why every callback is a
    // static member function. The two single-slot hooks are plain assignments that overwrite
    // whatever was installed before.
    HookRecorder()
    {
        Events().clear();
        SceneLoadingHooks& h = GetSceneLoadingHooks();
        h.worldReplacing.Register(&WorldReplacing);
        h.sceneUnloaded.Register(&SceneUnloaded);
        h.worldDestroyed.Register(&WorldDestroyed);
        h.resetInputEventSelection.Register(&ResetInput);
        h.beforeSceneAwake.Register(&BeforeAwake);
        h.afterSceneAwake.Register(&AfterAwake);
        h.afterLoad.Register(&AfterLoad);
        h.collectScriptGarbage.Register(&CollectGarbage);
        h.reapplyQualityLevel.Register(&Quality);
        h.levelLoaded.Register(&LevelLoaded);
        h.didFinishLoadingScene.Register(&DidFinish);
        h.activeSceneChanged.Register(&ActiveChanged);
        h.fillSceneManagerSlots = &FillSlots;
        h.unloadUnusedObjects = &UnloadUnused;
    }
    // The hooks object is process-wide, so a recorder that stayed registered would keep writing
    // events during later tests. The single-slot hooks are reset to nullptr here rather than
    // restored to any earlier value.
    ~HookRecorder()
    {
        SceneLoadingHooks& h = GetSceneLoadingHooks();
        h.worldReplacing.Unregister(&WorldReplacing);
        h.sceneUnloaded.Unregister(&SceneUnloaded);
        h.worldDestroyed.Unregister(&WorldDestroyed);
        h.resetInputEventSelection.Unregister(&ResetInput);
        h.beforeSceneAwake.Unregister(&BeforeAwake);
        h.afterSceneAwake.Unregister(&AfterAwake);
        h.afterLoad.Unregister(&AfterLoad);
        h.collectScriptGarbage.Unregister(&CollectGarbage);
        h.reapplyQualityLevel.Unregister(&Quality);
        h.levelLoaded.Unregister(&LevelLoaded);
        h.didFinishLoadingScene.Unregister(&DidFinish);
        h.activeSceneChanged.Unregister(&ActiveChanged);
        h.fillSceneManagerSlots = nullptr;
        h.unloadUnusedObjects = nullptr;
    }
    // Holds a copy of the last managers passed to the fill hook. Being static, it outlives the
    // recorder, and a test can compare it with a scene's own sceneManagers after the load.
    static inline SceneManagerInstanceIDs lastManagers{};

private:
    static void WorldReplacing() { Events().push_back("worldReplacing"); }
    static void SceneUnloaded(SceneRecord& s) { Events().push_back("sceneUnloaded " + s.levelPath); }
    static void WorldDestroyed() { Events().push_back("worldDestroyed"); }
    static void ResetInput() { Events().push_back("resetInput"); }
    // Records the awake queue size and the mode. The expectations show 6 queued objects for one
    // root with a child, and the mode as 2 for a start-up load, 0 for a single load and 1 for an
    // additive one.
    static void BeforeAwake(SceneRecord& s, AwakeQueues& q, int32_t mode)
    {
        Events().push_back("beforeAwake " + s.levelPath + " " + std::to_string(q.Size()) + " " +
                           std::to_string(mode));
    }
    static void AfterAwake(SceneRecord& s, int32_t) { Events().push_back("afterAwake " + s.levelPath); }
    static void AfterLoad() { Events().push_back("afterLoad"); }
    static void CollectGarbage() { Events().push_back("collectGarbage"); }
    static void Quality() { Events().push_back("quality"); }
    static void LevelLoaded(SceneRecord& s) { Events().push_back("levelLoaded " + s.levelPath); }
    static void DidFinish() { Events().push_back("didFinish"); }
    // A null record on either side is written as "none". In a single load the old scene is already
    // unloaded when activation runs, so the expected string reads "active none -> level1".
    static void ActiveChanged(SceneRecord* previous, SceneRecord* next)
    {
        Events().push_back("active " + (previous ? previous->levelPath : std::string("none")) + " -> " +
                           (next ? next->levelPath : std::string("none")));
    }
    static void FillSlots(const SceneManagerInstanceIDs& managers)
    {
        lastManagers = managers;
        Events().push_back("fillSlots");
    }
    // Only the single load in the hook-order test ends with this event, and with mode 1; neither
    // the start-up load nor the additive one calls it.
    static void UnloadUnused(int32_t mode) { Events().push_back("unloadUnused " + std::to_string(mode)); }
};

// Builds a location by the tests' naming rule. For example, Level(1) gives path
// "Assets/Scene1.scene", levelPath "level1" and build index 1. The levelPath matches the registry
// name that WriteLevel writes under, and sharedAssetsPath is left at its default unless a test
// sets it.
SceneLocation Level(int32_t index)
{
    SceneLocation location;
    location.path = "Assets/Scene" + std::to_string(index) + ".scene";
    location.levelPath = "level" + std::to_string(index);
    location.buildIndex = index;
    return location;
}
} // namespace

TEST_F(LoadingTest, LoadingByNameReplacesTheWorldAndKeepsMarkedHierarchies)
{
    WriteLevel("level1", {"Hero"});
    SceneLoader& loader = GetSceneLoader();
    // Index 1 of this list is what the name "intro" resolves to, so the load reads "level1", the
    // file written just above.
    loader.SetBuildSettingsScenes({"Assets/Menu.scene", "Assets/Levels/Intro.scene"});
    GameObject* old = CreateGameObject("Old");
    // The light is added after creation: a game object created with extra components does not join the
    // active list (a fault of CreateGameObject, reported to the scene library).
    GameObject* keeper = CreateGameObject("Keeper");
    ASSERT_NE(AddComponent(*keeper, Light::kClassID, nullptr), nullptr);
    GameObject* keeperChild = CreateGameObject("KeeperChild");
    keeperChild->GetTransform()->SetParent(keeper->GetTransform());
    ASSERT_TRUE(loader.MarkDontDestroyOnLoad(keeper));
    // Only the ID is kept, because the object itself is destroyed by the load; FindLoadedObject on
    // the ID afterwards shows that it is gone.
    int32_t oldID = old->GetInstanceID();

    PrintCapture prints;
    // An index of -1 makes the loader resolve the scene by name.
    AsyncOperation* operation = loader.LoadSceneAsyncNameIndex("intro", -1, false, false);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->GetReferenceCount(), 2); // ours and the loader's queue
    int frames = FramesUntilDone(*operation);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_GE(frames, 2); // activation comes one call after the assets at the earliest
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    // Once the operation is done the loader has dropped its reference, leaving only the test's,
    // which Release gives up.
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    operation->Release();
    GetBackgroundLoader().WaitForAllOperations(); // the unused-files pass queued behind it

    EXPECT_EQ(FindLoadedObject(oldID), nullptr);
    EXPECT_EQ(LiveGameObjectNames(),
              (std::vector<std::string>{"Hero", "HeroChild", "Keeper", "KeeperChild"}));
    // The record takes its name as passed ("intro"), its path from build settings entry 1, and its
    // levelPath and build index from that same entry.
    ASSERT_EQ(loader.GetScenes().size(), 1u);
    SceneRecord& scene = *loader.GetScenes()[0];
    EXPECT_EQ(&scene, loader.GetActiveScene());
    EXPECT_EQ(scene.sceneState, SceneRecord::kLoaded);
    EXPECT_EQ(scene.name, "intro");
    EXPECT_EQ(scene.path, "Assets/Levels/Intro.scene");
    EXPECT_EQ(scene.levelPath, "level1");
    EXPECT_EQ(scene.buildIndex, 1);

    GameObject* hero = FindRoot("Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_FALSE(hero->IsPersistent()); // scene objects belong to the scene, not to the file
    EXPECT_TRUE(InRoots(scene.roots, hero));
    EXPECT_FALSE(InRoots(scene.roots, FindRoot("HeroChild")));
    EXPECT_FALSE(InRoots(scene.roots, keeper)); // kept objects leave their scene
    EXPECT_EQ(FindRoot("HeroChild")->GetTransform()->GetParent(), hero->GetTransform());
    EXPECT_EQ(AwakeCount(LightOf(hero)->GetInstanceID()), 1);
    // Every active game object hears about the level, the kept ones too.
    EXPECT_EQ(LightOf(hero)->levelsLoaded, std::vector<int32_t>{1});
    EXPECT_EQ(LightOf(keeper)->levelsLoaded, std::vector<int32_t>{1});
    // One unload-time print comes from the load itself. The "Unloading " print comes from the
    // unused-files pass, which a start-up load lacks (see the last test).
    EXPECT_EQ(prints.Count("UnloadTime: "), 1);
    EXPECT_EQ(prints.Count("Unloading "), 1);
    EXPECT_FALSE(GetBackgroundLoader().IsLoading());
}

TEST_F(LoadingTest, AKeptSceneObjectSurvivesTheNextSingleLoadWithoutASecondAwake)
{
    WriteLevel("level0", {"Hero"});
    WriteLevel("level1", {"Villain"});
    SceneLoader& loader = GetSceneLoader();
    // LoadScene returns only after the scene is loaded, so the objects can be looked up right
    // away.
    std::shared_ptr<SceneRecord> first = loader.LoadScene(Level(0), kSceneLoadSingle);
    GameObject* hero = FindRoot("Hero");
    ASSERT_NE(hero, nullptr);
    int32_t heroLight = LightOf(hero)->GetInstanceID();
    int32_t heroChildID = FindRoot("HeroChild")->GetInstanceID();
    ASSERT_TRUE(loader.MarkDontDestroyOnLoad(hero));

    std::shared_ptr<SceneRecord> second = loader.LoadScene(Level(1), kSceneLoadSingle);
    EXPECT_EQ(FindRoot("Hero"), hero);
    EXPECT_NE(FindLoadedObject(heroChildID), nullptr);
    // The kept light was awoken only by the first load; the second load still sends it its level
    // message, hence {0, 1}.
    EXPECT_EQ(AwakeCount(heroLight), 1);
    EXPECT_EQ(LightOf(hero)->levelsLoaded, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(LiveGameObjectNames(),
              (std::vector<std::string>{"Hero", "HeroChild", "Villain", "VillainChild"}));
    // The test's shared_ptr keeps the first record alive after the loader drops it from its list,
    // so its final state can still be read.
    EXPECT_EQ(first->sceneState, SceneRecord::kUnloaded);
    ASSERT_EQ(loader.GetScenes().size(), 1u);
    EXPECT_EQ(loader.GetScenes()[0], second);
    EXPECT_EQ(loader.GetActiveScene(), second.get());
}

TEST_F(LoadingTest, AnAdditiveLoadKeepsTheLoadedScenesAndTheActiveOne)
{
    WriteLevel("level0", {"Hero"});
    WriteLevel("level1", {"Villain"});
    SceneLoader& loader = GetSceneLoader();
    std::shared_ptr<SceneRecord> first = loader.LoadScene(Level(0), kSceneLoadSingle);
    // Each pass adds another copy of level1 as a new scene record, so after the loop there are
    // three scenes and two of each Villain object.
    for (int32_t mode : {kSceneLoadAdditive, kSceneLoadAdditiveAlias})
    {
        SCOPED_TRACE(mode);
        std::shared_ptr<SceneRecord> added = loader.LoadScene(Level(1), mode);
        EXPECT_EQ(added->sceneState, SceneRecord::kLoaded);
        EXPECT_EQ(loader.GetActiveScene(), first.get());
        EXPECT_EQ(GetCurrentSceneRoots(), &first->roots); // new objects keep joining the active scene
        GameObject* hero = FindRoot("Hero");
        ASSERT_NE(hero, nullptr);
        EXPECT_TRUE(InRoots(first->roots, hero));
        EXPECT_EQ(LightOf(hero)->levelsLoaded,
                  std::vector<int32_t>{0}); // no level message for additive loads
        EXPECT_EQ(added->roots.Count(), 1);
        EXPECT_EQ(added->roots.First()->GetGameObjectPtr()->GetName(), "Villain");
    }
    EXPECT_EQ(loader.GetScenes().size(), 3u);
    EXPECT_EQ(LiveGameObjectNames(), (std::vector<std::string>{"Hero", "HeroChild", "Villain", "Villain",
                                                               "VillainChild", "VillainChild"}));
}

TEST_F(LoadingTest, HooksRunInTheOrderOfASingleLoad)
{
    WriteLevel("level0", {"Hero"});
    WriteLevel("level1", {"Villain"});
    SceneLoader& loader = GetSceneLoader();
    // The recorder is created before the first load, so the start-up load's events are captured
    // too. Each snapshot copies Events() and then clears it.
    HookRecorder recorder;
    loader.LoadScene(Level(0), kSceneLoadStartup);
    std::vector<std::string> startup = Events();
    Events().clear();
    loader.LoadScene(Level(1), kSceneLoadSingle);
    std::vector<std::string> single = Events();
    Events().clear();
    loader.LoadScene(Level(0), kSceneLoadAdditive);
    std::vector<std::string> additive = Events();

    // Four objects per root: game object, transform and light, and the same for the child.
    EXPECT_EQ(startup,
              (std::vector<std::string>{"worldReplacing", "worldDestroyed", "resetInput", "fillSlots",
                                        "beforeAwake level0 6 2", "afterAwake level0", "afterLoad",
                                        "collectGarbage", "quality", "levelLoaded level0", "didFinish",
                                        "fillSlots", "active none -> level0"}));
    // Compared with start-up, a single load adds "sceneUnloaded level0" between world replacement
    // and world destruction, and ends with the unused-objects pass. The additive load fires only
    // the awake pair: no world replacement, no slot filling and no active-scene change.
    EXPECT_EQ(single, (std::vector<std::string>{"worldReplacing", "sceneUnloaded level0", "worldDestroyed",
                                                "resetInput", "fillSlots", "beforeAwake level1 6 0",
                                                "afterAwake level1", "afterLoad", "collectGarbage", "quality",
                                                "levelLoaded level1", "didFinish", "fillSlots",
                                                "active none -> level1", "unloadUnused 1"}));
    EXPECT_EQ(additive, (std::vector<std::string>{"beforeAwake level0 6 1", "afterAwake level0"}));
    // No OnLevelWasLoaded for the start-up scene.
    EXPECT_TRUE(LightOf(FindRoot("Villain"))->levelsLoaded == std::vector<int32_t>{1});
}

TEST_F(LoadingTest, SceneManagersAreFoundAndGlobalManagersAreNeverLoadedFromALevel)
{
    {
        // The builder lives in an inner block, so its runtime TimeManager and RenderSettings are
        // destroyed after writing. Any copy found afterwards therefore came from the file.
        FileBuilder level;
        level.AddGameObject("Hero");
        level.Add<TimeManager>();
        level.Add<RenderSettings>();
        ASSERT_TRUE(level.Write(Path("level0")));
    }
    Remap("level0");
    HookRecorder recorder;
    std::vector<Object*> before;
    // Counting before the load makes the later check independent of how many TimeManagers already
    // exist.
    FindObjectsOfClass(TimeManager::kClassID, before, false);
    GetSceneLoader().LoadScene(Level(0), kSceneLoadSingle);

    std::vector<Object*> timeManagers;
    FindObjectsOfClass(TimeManager::kClassID, timeManagers, false);
    EXPECT_EQ(timeManagers.size(), before.size());
    std::vector<Object*> renderSettings;
    FindObjectsOfClass(RenderSettings::kClassID, renderSettings, false);
    ASSERT_EQ(renderSettings.size(), 1u);
    SceneRecord& scene = *GetSceneLoader().GetActiveScene();
    // RenderSettings fills the second slot of the four, and the other slots stay zero.
    EXPECT_EQ(scene.sceneManagers, (SceneManagerInstanceIDs{0, renderSettings[0]->GetInstanceID(), 0, 0}));
    EXPECT_EQ(HookRecorder::lastManagers, scene.sceneManagers);
    EXPECT_EQ(AwakeCount(renderSettings[0]->GetInstanceID()), 1);
}

TEST_F(LoadingTest, AMissingOrDamagedLevelFileLoadsAnEmptyScene)
{
    {
        // Fills the file with bytes that do not form a serialized file, so opening it fails with a
        // logged error.
        std::ofstream damaged(Path("level8"), std::ios::binary);
        damaged << std::string(64, '\x7f') << "not a serialized file";
    }
    Remap("level8");
    struct Case
    {
        int32_t index;
        int errors; // the file's load error is logged
    };
    // Case 7 names a level that was never written or remapped, so nothing mentions 'level8'. Case
    // 8 opens the damaged file and logs one error. Both still end as an active, loaded, empty
    // scene.
    for (const Case& c : {Case{7, 0}, Case{8, 1}})
    {
        SCOPED_TRACE(c.index);
        LogCapture log;
        std::shared_ptr<SceneRecord> scene = GetSceneLoader().LoadScene(Level(c.index), kSceneLoadSingle);
        EXPECT_EQ(log.Count("'level8'"), c.errors); // the registry's open-error text names the file
        EXPECT_EQ(scene->sceneState, SceneRecord::kLoaded);
        EXPECT_EQ(scene->roots.Count(), 0);
        EXPECT_EQ(GetSceneLoader().GetActiveScene(), scene.get());
        EXPECT_TRUE(LiveGameObjectNames().empty());
    }
}

TEST_F(LoadingTest, UnloadSceneFollowsItsRules)
{
    WriteLevel("level0", {"Hero"});
    WriteLevel("level1", {"Villain"});
    SceneLoader& loader = GetSceneLoader();
    std::shared_ptr<SceneRecord> first = loader.LoadScene(Level(0), kSceneLoadSingle);

    {
        LogCapture log;
        // Unloading the only loaded scene is refused: one message is logged and the scene stays
        // loaded.
        EXPECT_FALSE(loader.UnloadScene(*first));
        std::vector<std::string> messages = log.Take();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0],
                  "Unloading the last scene Assets/Scene0.scene(build index: 0), is not supported. "
                  "Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to "
                  "another scene.");
        EXPECT_NE(FindRoot("Hero"), nullptr);
        EXPECT_EQ(first->sceneState, SceneRecord::kLoaded);
    }

    // The record is appended to the list at once in the loading state, before any asset is read,
    // and unloading is refused while it is in that state.
    AsyncOperation* loading = loader.LoadSceneAsync(Level(1), kSceneLoadAdditive, false);
    std::shared_ptr<SceneRecord> second = loader.GetScenes().back();
    EXPECT_EQ(second->sceneState, SceneRecord::kLoading);
    EXPECT_FALSE(loader.UnloadScene(*second)); // still loading
    GetBackgroundLoader().WaitForAllOperations();
    loading->Release();

    HookRecorder recorder;
    // The unload fills the slots and switches the active scene before the sceneUnloaded hook runs
    // for the old scene.
    EXPECT_TRUE(loader.UnloadScene(*first)); // the active one: the other loaded scene takes over
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"fillSlots", "active level0 -> level1", "sceneUnloaded level0"}));
    EXPECT_EQ(loader.GetActiveScene(), second.get());
    EXPECT_EQ(first->sceneState, SceneRecord::kUnloaded);
    EXPECT_EQ(LiveGameObjectNames(), (std::vector<std::string>{"Villain", "VillainChild"}));
    ASSERT_EQ(loader.GetScenes().size(), 1u);
    EXPECT_FALSE(loader.UnloadScene(*first)); // no longer in the list

    // A record that was never in the loader's list is refused.
    SceneRecord stranger;
    EXPECT_FALSE(loader.UnloadScene(stranger));
}

TEST_F(LoadingTest, UnloadSceneByNameOrIndexFindsTheLoadedScene)
{
    WriteLevel("level0", {"Hero"});
    WriteLevel("level1", {"Villain"});
    SceneLoader& loader = GetSceneLoader();
    loader.SetBuildSettingsScenes({"Assets/Hero.scene", "Assets/Villain.scene"});
    loader.LoadScene(Level(0), kSceneLoadSingle);
    loader.LoadScene(Level(1), kSceneLoadAdditive);
    LogCapture log;
    // Unlike ResolveScene, a failed lookup here logs nothing.
    EXPECT_FALSE(loader.UnloadSceneNameIndex("Nowhere", -1));
    EXPECT_TRUE(log.Take().empty());
    // "villain" matches "Assets/Villain.scene" by its last path component, ignoring case.
    EXPECT_TRUE(loader.UnloadSceneNameIndex("villain", -1));
    EXPECT_FALSE(loader.UnloadSceneNameIndex("", 1)); // gone already
    EXPECT_FALSE(loader.UnloadSceneNameIndex("", 0)); // the last one
    EXPECT_EQ(LiveGameObjectNames(), (std::vector<std::string>{"Hero", "HeroChild"}));
}

TEST_F(LoadingTest, MarkDontDestroyOnLoadAcceptsOnlyRootsAndTheirComponents)
{
    GameObject* root = CreateGameObject("Root", {Light::kClassID});
    GameObject* child = CreateGameObject("Child", {Light::kClassID});
    child->GetTransform()->SetParent(root->GetTransform());
    TextAsset* asset = CreateObject<TextAsset>();
    const char* warning =
        "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.";
    struct Case
    {
        const char* what;
        Object* object;
        bool accepted;
        int warnings;
    };
    // Order matters: the root is first accepted through its component and then directly, yet the
    // keep list still holds its ID only once. A null object is refused without any warning.
    const Case cases[] = {
        {"null", nullptr, false, 0},
        {"child", child, false, 1},
        {"component of child", LightOf(child), false, 1},
        {"asset", asset, false, 1},
        {"component of root", LightOf(root), true, 0},
        {"root again", root, true, 0},
    };
    SceneLoader& loader = GetSceneLoader();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(loader.MarkDontDestroyOnLoad(c.object), c.accepted);
        EXPECT_EQ(log.Count(warning), c.warnings);
    }
    EXPECT_EQ(loader.GetKeepList(), std::vector<int32_t>{root->GetInstanceID()});
    // The test destroys the asset it created itself, since that asset belongs to no scene.
    DestroySingleObject(asset);
}

TEST_F(LoadingTest, SharedAssetsComeInThroughTheirPreloadData)
{
    std::vector<std::string> dependencies;
    // The hook lambda has no captures and reaches the local vector through this static pointer
    // instead.
    static std::vector<std::string>* seen = nullptr;
    seen = &dependencies;
    {
        FileBuilder shared;
        // The PreloadData lists only the "listed" asset, yet both assets are found after the load,
        // each awoken once with its written value.
        PreloadData& preload = shared.Add<PreloadData>();
        TextAsset& listed = shared.Add<TextAsset>();
        listed.m_Value = 41;
        listed.SetName("listed");
        TextAsset& unlisted = shared.Add<TextAsset>();
        unlisted.m_Value = 42;
        unlisted.SetName("unlisted");
        preload.m_Assets.push_back(PPtr<Object>(&listed));
        preload.m_Dependencies = {"bundle-a", "bundle-b"};
        ASSERT_TRUE(shared.Write(Path("sharedassets0.assets")));
    }
    Remap("sharedassets0.assets");
    WriteLevel("level0", {"Hero"});
    GetSceneLoadingHooks().loadBundleDependencies = [](const std::vector<std::string>& names)
    { *seen = names; };
    SceneLocation location = Level(0);
    location.sharedAssetsPath = "sharedassets0.assets";
    GetSceneLoader().LoadScene(location, kSceneLoadSingle);
    // The hook is reset so that later tests do not write through the pointer to this test's local
    // vector.
    GetSceneLoadingHooks().loadBundleDependencies = nullptr;

    EXPECT_EQ(dependencies, (std::vector<std::string>{"bundle-a", "bundle-b"}));
    std::vector<Object*> assets;
    FindObjectsOfClass(TextAsset::kClassID, assets, true);
    ASSERT_EQ(assets.size(), 2u);
    for (Object* o : assets)
    {
        EXPECT_TRUE(o->IsPersistent()); // assets stay objects of their file
        EXPECT_EQ(AwakeCount(o->GetInstanceID()), 1);
        EXPECT_EQ(static_cast<TextAsset*>(o)->m_Value, o->GetName() == "listed" ? 41 : 42);
    }
    // After the load the level file is no longer open in the registry, while the assets remain
    // persistent objects of their own file.
    EXPECT_FALSE(GetPersistenceRegistry().IsFileOpen(GetPersistenceRegistry().InsertPathName("level0")));
}

TEST_F(LoadingTest, TheFirstSceneLoadsSynchronouslyInStartupMode)
{
    {
        FileBuilder shared;
        PreloadData& preload = shared.Add<PreloadData>();
        TextAsset& asset = shared.Add<TextAsset>();
        preload.m_Assets.push_back(PPtr<Object>(&asset));
        ASSERT_TRUE(shared.Write(Path("sharedassets0.assets")));
    }
    Remap("sharedassets0.assets");
    WriteLevel("level0", {"Hero"});
    SceneLoader& loader = GetSceneLoader();
    loader.SetBuildSettingsScenes({"Assets/Start.scene", "Assets/Other.scene"});
    PrintCapture prints;
    // The first scene is build index 0, whose derived names are "level0" and
    // "sharedassets0.assets", matching the files written above.
    std::shared_ptr<SceneRecord> scene = loader.LoadFirstScene();

    // LoadFirstScene works synchronously: no frames are pumped, and the background loader is idle
    // when it returns.
    EXPECT_FALSE(GetBackgroundLoader().IsLoading());
    EXPECT_EQ(scene->sceneState, SceneRecord::kLoaded);
    EXPECT_EQ(scene->path, "Assets/Start.scene");
    EXPECT_EQ(scene->levelPath, "level0");
    EXPECT_EQ(scene->sharedAssetsPath, "sharedassets0.assets");
    EXPECT_EQ(scene->buildIndex, 0);
    EXPECT_EQ(loader.GetActiveScene(), scene.get());
    GameObject* hero = FindRoot("Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(LightOf(hero)->levelsLoaded.empty()); // the start-up scene sends no level message
    std::vector<Object*> assets;
    FindObjectsOfClass(TextAsset::kClassID, assets, false);
    EXPECT_EQ(assets.size(), 1u);
    EXPECT_EQ(prints.Count("UnloadTime: "), 1);
    EXPECT_EQ(prints.Count("Unloading "), 0); // no unused-file pass behind a start-up load
}
