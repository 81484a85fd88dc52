#pragma once
// Fixtures of the loading tests: the real scene classes plus a few recording stand-ins, scene and asset
// files written by SerializedFileWriter into a temporary folder, a fresh registry, loader and scene loader
// per test, and captures of logged and printed messages.
#include "../../Serialization/LocalFileMapping.h"
#include "../../Serialization/SerializationTestSupport.h"
#include "Core/Log/LogHooks.h"
#include "Core/Object/ObjectStore.h"
#include "Persistence/Loading/AsyncOperation.h"
#include "Persistence/Loading/BackgroundLoader.h"
#include "Persistence/Loading/SceneLoader.h"
#include "Persistence/PersistenceRegistry.h"
#include "Scene/Behaviour.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"
#include "Serialization/BaseObjects/GameManager.h"
#include "Serialization/BaseObjects/NamedObject.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include <atomic>
#include <cstdarg>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace loadtest
{
using sertest::LogCapture;

// Every AwakeAfterLoad of a recording class: (instance ID, mode), in call order.
std::vector<std::pair<int32_t, int32_t>>& AwakeLog();
int AwakeCount(int32_t instanceID);

// A behaviour that records its awake calls and the "OnLevelWasLoaded" build indices it receives.
class Light : public Behaviour
{
    PLORN_DECLARE_OBJECT(Light, 108, Behaviour)
    PLORN_DECLARE_SERIALIZE(Light)
public:
    Light(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
    void AwakeAfterLoad(int32_t mode) override;
    std::vector<int32_t> levelsLoaded;
};

// An asset whose awake call takes a while when asked to (integration budget tests).
class TextAsset : public NamedObject
{
    PLORN_DECLARE_OBJECT(TextAsset, 49, NamedObject)
    PLORN_DECLARE_SERIALIZE(TextAsset)
public:
    TextAsset(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}
    void AwakeAfterLoad(int32_t mode) override;
    int32_t m_Value = 0;
    static inline std::atomic<int> awakeMilliseconds{0};
};

// One of the big asset kinds, integrated ahead of the others.
class Mesh : public NamedObject
{
    PLORN_DECLARE_OBJECT(Mesh, 43, NamedObject)
    PLORN_DECLARE_SERIALIZE(Mesh)
public:
    Mesh(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}
    void AwakeAfterLoad(int32_t mode) override;
};

// A scene manager.
class RenderSettings : public LevelGameManager
{
    PLORN_DECLARE_OBJECT(RenderSettings, 104, LevelGameManager)
    PLORN_DECLARE_SERIALIZE(RenderSettings)
public:
    RenderSettings(MemoryLabel label, CreationMode mode) : LevelGameManager(label, mode) {}
    void AwakeAfterLoad(int32_t mode) override;
};

// A global manager, which a level file must never replace.
class TimeManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(TimeManager, 5, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(TimeManager)
public:
    TimeManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}
};

void RegisterLoadingTestClasses();

// One file under construction: runtime objects written as (file 0, path ID) and destroyed afterwards.
class FileBuilder
{
public:
    FileBuilder();
    ~FileBuilder();
    FileBuilder(const FileBuilder&) = delete;
    FileBuilder& operator=(const FileBuilder&) = delete;

    // A game object (with a transform and a Light) under parent, or a root.
    GameObject& AddGameObject(const std::string& name, GameObject* parent = nullptr);
    template <class T> T& Add()
    {
        T* object = CreateObject<T>();
        Bind(*object);
        return *object;
    }
    bool Write(const std::string& path);

private:
    void Bind(Object& object);
    std::unique_ptr<sertest::LocalFileMapping> m_Mapping;
    std::unique_ptr<SerializedFileWriter> m_Writer;
    std::vector<std::pair<int64_t, int32_t>> m_Objects; // (path ID, instance ID)
};

// Captures printed formats while alive.
class PrintCapture
{
public:
    PrintCapture();
    ~PrintCapture();
    int Count(const std::string& text) const;

private:
    static bool Hook(int32_t, const char* format, va_list args);
    LogPrintHook m_Previous = nullptr;
};

// A minimal operation that records the order in which Perform runs; optionally blocks in Perform until
// released, and counts its destruction.
class RecordingOperation : public AsyncOperation
{
public:
    RecordingOperation(std::string name, std::vector<std::string>* performed,
                       std::atomic<int>* destroyed = nullptr)
        : m_Name(std::move(name)), m_Performed(performed), m_Destroyed(destroyed)
    {
    }
    void Perform() override;
    void IntegrateMainThread() override { ++integrations; }
    bool LoaderMayContinue() const override { return mayContinue; }
    bool MustCompleteNextFrame() const override { return mustCompleteNextFrame; }

    std::atomic<bool>* holdPerform = nullptr; // Perform waits while it points at true
    std::atomic<bool> performing{false};
    bool mayContinue = true;
    bool mustCompleteNextFrame = false;
    int integrations = 0;

protected:
    ~RecordingOperation() override
    {
        if (m_Destroyed)
            ++*m_Destroyed;
    }

private:
    std::string m_Name;
    std::vector<std::string>* m_Performed;
    std::atomic<int>* m_Destroyed;
};

class LoadingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
    // Writes a level file under the given registry name (remapped into the temporary folder) with root
    // game objects of the given names; each gets a child "<name>/Child".
    void WriteLevel(const std::string& fileName, const std::vector<std::string>& roots);
    // Remaps a registry name to the file of that name in the temporary folder.
    void Remap(const std::string& fileName);
    static GameObject* FindRoot(const std::string& name);
    static std::vector<std::string> LiveGameObjectNames();
    // Runs UpdatePreloading until the operation is done (at most maxFrames); returns the frame count.
    static int FramesUntilDone(AsyncOperation& operation, int maxFrames = 2000);

    std::string m_Dir;
};
} // namespace loadtest
