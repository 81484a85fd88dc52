// Finding scenes in the build settings' list by index and by name, and the level queries built on it.
#include "LoadingTestSupport.h"
#include "Persistence/Loading/LoadingMessages.h"
#include "Persistence/Loading/SceneLoadingHooks.h"

using namespace loadtest;

namespace
{
const std::vector<std::string> kBuildScenes = {"Assets/Menu.scene", "Assets/Levels/Intro.scene",
                                               "Assets/Levels/Outro", "Assets/Other/Intro.scene",
                                               "Assets/v1.2/Boss"};

bool BundleProvidesArena(const std::string& name, std::string& stream)
{
    if (name != "Arena")
        return false;
    stream = "BuildPlayer-Arena";
    return true;
}
} // namespace

TEST_F(LoadingTest, ResolveSceneFindsScenesByIndexAndName)
{
    struct Case
    {
        std::string name;
        int32_t index;
        int32_t expectedIndex; // -2: fails
    };
    const Case cases[] = {
        {"intro", -1, 1},        // last component, any case, whatever the extension
        {"Intro", -1, 1},        // the first match wins over Assets/Other/Intro
        {"LEVELS/INTRO", -1, 1}, // path without its first component
        {"Other/Intro", -1, 3},
        {"Outro", -1, 2}, // no extension at all
        {"Boss", -1, 4},  // a dot in a folder name is not an extension
        {"v1.2/Boss", -1, 4},
        {"Assets/Levels/Intro", -1, -2}, // the first component is never part of the name
        {"Intro.scene", -1, -2},
        {"Levels", -1, -2},
        {"", -1, -2},
        {"ignored", 0, 0}, // by index the name does not matter
        {"", 4, 4},
        {"Menu", 5, -2}, // an index beyond the list fails even when the name would match
    };
    SceneLoader& loader = GetSceneLoader();
    loader.SetBuildSettingsScenes(kBuildScenes);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name + " / " + std::to_string(c.index));
        LogCapture log;
        SceneLocation location;
        bool found = loader.ResolveScene(c.name, c.index, location);
        if (c.expectedIndex == -2)
        {
            EXPECT_FALSE(found);
            std::vector<std::string> messages = log.Take();
            ASSERT_EQ(messages.size(), 1u);
            std::string expected =
                "Scene '" + c.name + "' (" + std::to_string(c.index) +
                ") couldn't be loaded because it has not been added to the build settings or "
                "the AssetBundle has not been loaded.\nTo add a scene to the build settings "
                "use the menu File->Build Settings...";
            EXPECT_EQ(messages[0], expected);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_TRUE(log.Take().empty());
        EXPECT_EQ(location.buildIndex, c.expectedIndex);
        EXPECT_EQ(location.path, kBuildScenes[size_t(c.expectedIndex)]);
        EXPECT_EQ(location.levelPath, "level" + std::to_string(c.expectedIndex));
        EXPECT_EQ(location.sharedAssetsPath, "sharedassets" + std::to_string(c.expectedIndex) + ".assets");
    }
}

TEST_F(LoadingTest, ABundleSceneIsFoundByNameBeforeTheBuildSettings)
{
    SceneLoader& loader = GetSceneLoader();
    loader.SetBuildSettingsScenes({"Assets/Arena.scene"});
    GetSceneLoadingHooks().findBundleScene = &BundleProvidesArena;
    SceneLocation location;
    bool found = loader.ResolveScene("Arena", -1, location);
    bool byIndex = loader.ResolveScene("Arena", 0, location);
    SceneLocation bundle;
    loader.ResolveScene("Arena", -1, bundle);
    bool canLoad = loader.CanStreamedLevelBeLoadedByName("Arena");
    GetSceneLoadingHooks().findBundleScene = nullptr;

    EXPECT_TRUE(found);
    EXPECT_TRUE(byIndex);
    EXPECT_TRUE(canLoad);
    EXPECT_EQ(location.levelPath, "level0"); // by index the bundle is not asked
    EXPECT_EQ(bundle.path, "BuildPlayer-Arena");
    EXPECT_EQ(bundle.levelPath, "BuildPlayer-Arena");
    EXPECT_EQ(bundle.sharedAssetsPath, "BuildPlayer-Arena.sharedAssets");
    EXPECT_EQ(bundle.buildIndex, -1);
}

TEST_F(LoadingTest, LevelQueriesFollowTheBuildSettingsList)
{
    SceneLoader& loader = GetSceneLoader();
    loader.SetBuildSettingsScenes(kBuildScenes);
    EXPECT_EQ(loader.GetLevelCount(), 5);
    for (int32_t index : {-1, 0, 4, 5})
    {
        bool valid = index >= 0 && index < 5;
        EXPECT_EQ(loader.CanStreamedLevelBeLoaded(index), valid) << index;
        EXPECT_EQ(loader.GetStreamProgressForLevel(index), valid ? 1.0f : 0.0f) << index;
    }
    LogCapture log;
    EXPECT_TRUE(loader.CanStreamedLevelBeLoadedByName("levels/intro"));
    EXPECT_FALSE(loader.CanStreamedLevelBeLoadedByName("Nowhere"));
    EXPECT_TRUE(log.Take().empty()); // a query logs nothing
}

TEST_F(LoadingTest, AnUnresolvableSceneGivesANullOperationAndQueuesNothing)
{
    SceneLoader& loader = GetSceneLoader();
    loader.SetBuildSettingsScenes(kBuildScenes);
    LogCapture log;
    EXPECT_EQ(loader.LoadSceneAsyncNameIndex("Nowhere", -1, false, false), nullptr);
    EXPECT_EQ(loader.LoadSceneAsyncNameIndex("", 9, true, false), nullptr);
    EXPECT_EQ(log.Count("couldn't be loaded because it has not been added to the build settings"), 2);
    EXPECT_FALSE(GetBackgroundLoader().IsLoading());
    EXPECT_TRUE(loader.GetScenes().empty());
}
