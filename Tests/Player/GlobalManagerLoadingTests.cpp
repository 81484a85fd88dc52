/*
 * Tests how the player loads its global managers from a managers file and an assets file.
 * FileBuilder writes run-time objects under chosen local IDs into a serialized file; the fixture
 * gives each test a fresh temporary folder, emptied manager slots and a new persistence registry,
 * and tears them down in reverse order. The tests cover the early load into six slots, the error
 * texts for a wrong class and a missing PreloadData, the full load and its effect on the instance
 * ID counters, scene managers replacing slots, cleanup, and remapping of built-in resource paths.
 */
#include "../Serialization/LocalFileMapping.h"
#include "Audio/AudioClasses.h"
#include "Core/Log/Log.h"
#include "Core/Managers/ManagerSlots.h"
#include "Core/Object/ObjectStore.h"
#include "Graphics/GraphicsClasses.h"
#include "Graphics/GraphicsSettings.h"
#include "Graphics/QualitySettings.h"
#include "ManagerTestSupport.h"
#include "Mono/MonoClasses.h"
#include "Persistence/PersistenceClasses.h"
#include "Persistence/PersistenceRegistry.h"
#include "Persistence/PreloadData.h"
#include "Physics/PhysicsClasses.h"
#include "Platform/Linux/InputManager.h"
#include "Platform/Linux/PlatformLinuxClasses.h"
#include "Player/Managers/BuildSettings.h"
#include "Player/Managers/GlobalManagerLoading.h"
#include "Player/Managers/PlayerSettings.h"
#include "Player/Managers/RuntimeInitializeOnLoadManager.h"
#include "Player/Managers/TimeManager.h"
#include "Player/PlayerClasses.h"
#include "Scene/SceneClasses.h"
#include "Scene/Transform.h"
#include "Serialization/SerializationClasses.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace
{
// One file made of run-time objects that are destroyed once written.
class FileBuilder
{
public:
    // Files are written without type trees, and the writer resolves objects through m_Mapping,
    // which Add fills with each object's local ID.
    FileBuilder()
    {
        SerializedFileWriterSettings settings;
        settings.typeTrees = false;
        m_Writer = std::make_unique<SerializedFileWriter>(settings);
        m_Writer->SetFileIDMapping(&m_Mapping);
    }
    // The builder owns every object it created and destroys them when it goes out of scope, after
    // any Write.
    ~FileBuilder()
    {
        for (Object* o : m_Objects)
            DestroySingleObject(o);
    }
    template <class T> T& Add(int64_t pathID)
    {
        T* object = CreateObject<T>();
        m_Mapping.Bind(*object, pathID);
        m_Objects.push_back(object);
        m_PathIDs.push_back(pathID);
        return *object;
    }
    // Objects are added in Add order; the first one the writer rejects returns false before
    // WriteToFile is called.
    bool Write(const std::string& path)
    {
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (!m_Writer->AddObject(m_PathIDs[i], *m_Objects[i]))
                return false;
        return m_Writer->WriteToFile(path);
    }

private:
    std::unique_ptr<SerializedFileWriter> m_Writer;
    sertest::LocalFileMapping m_Mapping;
    std::vector<Object*> m_Objects;
    std::vector<int64_t> m_PathIDs;
};

class GlobalManagerLoadingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { mgrtest::RegisterEngineClassesForTests(); }

    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; each test
        // gets its own folder.
        char pattern[] = "/tmp/plorn-managers-XXXXXX";
        m_Folder = mkdtemp(pattern);
        m_Managers = m_Folder + "/globalgamemanagers";
        m_Assets = m_Folder + "/globalgamemanagers.assets";
        // The slots, their class IDs and the registry are set up afresh for every test, so a test
        // does not see managers or IDs left by another.
        ResetManagerSlots();
        InitializeManagerSlotClassIDs();
        CreatePersistenceRegistry();
    }
    void TearDown() override
    {
        // Slot 0 is cleared separately because cleanup keeps the player settings, as the cleanup
        // test checks.
        CleanupGlobalManagers();
        if (Object* playerSettings = GetGlobalManager(0))
        {
            SetGlobalManager(0, nullptr);
            DestroySingleObject(playerSettings);
        }
        // Objects loaded from this test's files must not outlive its registry: the next registry hands
        // out the same instance IDs again.
        std::vector<Object*> live;
        FindObjectsOfClass(Object::kClassID, live, false);
        for (Object* object : live)
            if (object->GetInstanceID() > 0)
                DestroySingleObject(object);
        DestroyPersistenceRegistry();
        std::filesystem::remove_all(m_Folder);
    }

    // The managers file with the six early managers, each at local ID slot + 1, except where replaced.
    void WriteManagers(const std::function<void(FileBuilder&)>& extra = nullptr,
                       bool withBuildSettings = true)
    {
        // Local IDs 1, 2, 7, 11, 12 and 20 fill early slots 0, 1, 6, 10, 11 and 19; local ID 8
        // holds the time manager for slot 7, which only the full load fills.
        FileBuilder file;
        file.Add<PlayerSettings>(1);
        file.Add<InputManager>(2);
        file.Add<GraphicsSettings>(7);
        file.Add<TimeManager>(8);
        // Leaving out the build settings frees local ID 11, so extra can put another class there.
        if (withBuildSettings)
            file.Add<BuildSettings>(11);
        file.Add<QualitySettings>(12);
        file.Add<RuntimeInitializeOnLoadManager>(20);
        if (extra)
            extra(file);
        ASSERT_TRUE(file.Write(m_Managers));
    }

    void WriteAssets(bool withPreload)
    {
        FileBuilder file;
        if (withPreload)
            file.Add<PreloadData>(1);
        file.Add<Transform>(2);
        ASSERT_TRUE(file.Write(m_Assets));
    }

    std::string m_Folder, m_Managers, m_Assets;
};
} // namespace

TEST_F(GlobalManagerLoadingTest, EarlyManagersFillTheirSixSlots)
{
    WriteManagers();
    // An empty string means success; a failure comes back as its message text.
    EXPECT_EQ(LoadEarlyGlobalManagers(m_Managers), "");
    for (int32_t slot : {0, 1, 10, 6, 11, 19})
    {
        ASSERT_NE(GetGlobalManager(slot), nullptr) << slot;
        EXPECT_EQ(GetGlobalManager(slot)->GetClassID(), GetManagerSlotClassID(slot)) << slot;
    }
    EXPECT_EQ(GetGlobalManager(7), nullptr) << "the time manager is not an early manager";
}

TEST_F(GlobalManagerLoadingTest, AWrongClassAtLocalIDElevenFailsWithIndexTen)
{
    // A time manager where the build settings belong.
    WriteManagers([](FileBuilder& f) { f.Add<TimeManager>(11); }, false);
    // The wrong class at local ID 11 fails slot 10 with this message, leaves that slot empty and
    // keeps the slots filled before it.
    std::string error = LoadEarlyGlobalManagers(m_Managers);
    EXPECT_EQ(error,
              "Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or "
              "built with mismatching\r\neditor and platform support versions.");
    EXPECT_EQ(GetGlobalManager(10), nullptr);
    EXPECT_NE(GetGlobalManager(1), nullptr) << "slots before the failing one stay filled";
}

TEST_F(GlobalManagerLoadingTest, AllManagersThenAssetsRaiseTheInstanceIDCounters)
{
    WriteManagers();
    WriteAssets(true);
    ASSERT_EQ(LoadEarlyGlobalManagers(m_Managers), "");
    EXPECT_EQ(LoadAllGlobalManagers(m_Managers, m_Assets), "");
    EXPECT_NE(GetGlobalManager(7), nullptr) << "time manager";
    EXPECT_EQ(GetGlobalManager(15), nullptr) << "a file without NavMeshAreas leaves slot 15 empty";
    // After the full load, a new file's instance IDs start at 10002 or above and a new run-time
    // object's ID is -10002 or below.
    EXPECT_GE(GetPersistenceRegistry().InstanceIDFor(m_Folder + "/other", 1), 10002);
    Transform* runtime = CreateObject<Transform>();
    EXPECT_LE(runtime->GetInstanceID(), -10002);
    DestroySingleObject(runtime);

    // Destroying a manager empties its slot at once.
    Object* time = GetGlobalManager(7);
    // The destruction itself clears the slot, with no SetGlobalManager call.
    DestroySingleObject(time);
    EXPECT_EQ(GetGlobalManager(7), nullptr);
}

TEST_F(GlobalManagerLoadingTest, MissingPreloadDataIsAnError)
{
    WriteManagers();
    WriteAssets(false);
    EXPECT_EQ(LoadAllGlobalManagers(m_Managers, m_Assets),
              "PreloadData is missing. It should always be there.");
}

TEST_F(GlobalManagerLoadingTest, SceneManagersReplaceOnlyTheSlotsASceneNames)
{
    WriteManagers();
    ASSERT_EQ(LoadEarlyGlobalManagers(m_Managers), "");
    int32_t time = GetPersistenceRegistry().InstanceIDFor(m_Managers, 8);
    int32_t quality = GetPersistenceRegistry().InstanceIDFor(m_Managers, 12);
    // The list's second entry sets slot 24 and its fourth slot 26.
    LoadSceneManagers({0, time, 0, 0});
    EXPECT_EQ(GetGlobalManager(24), FindLoadedObject(time));
    LoadSceneManagers({0, 0, 0, quality});
    EXPECT_EQ(GetGlobalManager(24), FindLoadedObject(time)) << "a zero ID keeps the previous manager";
    EXPECT_EQ(GetGlobalManager(26), FindLoadedObject(quality));
    SetGlobalManager(24, nullptr);
    SetGlobalManager(26, nullptr);
}

TEST_F(GlobalManagerLoadingTest, CleanupEmptiesSlotsDownToOneAndKeepsPlayerSettings)
{
    WriteManagers();
    ASSERT_EQ(LoadEarlyGlobalManagers(m_Managers), "");
    Object* player = GetGlobalManager(0);
    // Cleanup empties slots 1 to 26 and leaves slot 0 holding the same player settings object.
    CleanupGlobalManagers();
    for (int32_t slot = 1; slot < 27; ++slot)
        EXPECT_EQ(GetGlobalManager(slot), nullptr) << slot;
    EXPECT_EQ(GetGlobalManager(0), player);
}

TEST_F(GlobalManagerLoadingTest, BuiltinResourceNamesAreRemapped)
{
    // Registering the data folder maps the default-resources name to a file under its Resources
    // folder, while the extra-resources name maps to a path relative to Resources without the data
    // folder.
    RegisterBuiltinResourceFiles("/game/Data");
    PersistenceRegistry& registry = GetPersistenceRegistry();
    EXPECT_EQ(registry.ResolvePath("library/plorn default resources"),
              "/game/Data/Resources/plorn default resources");
    EXPECT_EQ(registry.ResolvePath("resources/plorn_builtin_extra"), "Resources/plorn_builtin_extra");
}
