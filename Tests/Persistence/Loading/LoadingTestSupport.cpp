/*
 * Shared support for the loading tests. The test classes log each AwakeAfterLoad as an (instance
 * ID, mode) pair, which lets tests see what was integrated and in what order. FileBuilder binds
 * live objects to path IDs, writes them to a serialized file and then destroys them, so loads must
 * read them back. PrintCapture collects log text from either thread under a mutex, and
 * RecordingOperation can be held inside Perform. LoadingTest gives each test a fresh temporary
 * directory and persistence registry, and TearDown destroys the loader first and the registry
 * last.
 */
#include "LoadingTestSupport.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Threads/Thread.h"
#include "Persistence/Loading/SceneLoadingHooks.h"
#include "Persistence/PersistenceClasses.h"
#include "Scene/DestroyObject.h"
#include "Scene/MessageHandlerTable.h"
#include "Scene/SceneClasses.h"
#include "Scene/SceneRoots.h"
#include "Serialization/SerializationClasses.h"
#include "Serialization/Transfer/SerializeMacros.h"
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace loadtest
{
// Entries are appended in awake order; SetUp and the tests clear it.
std::vector<std::pair<int32_t, int32_t>>& AwakeLog()
{
    static std::vector<std::pair<int32_t, int32_t>> log;
    return log;
}

int AwakeCount(int32_t instanceID)
{
    return int(std::count_if(AwakeLog().begin(), AwakeLog().end(),
                             [&](const auto& entry) { return entry.first == instanceID; }));
}

void Light::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    AwakeLog().emplace_back(GetInstanceID(), mode);
}

void TextAsset::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    AwakeLog().emplace_back(GetInstanceID(), mode);
    // Thread::Sleep takes seconds here, so 3 ms becomes 0.003; a value of 0 skips the sleep.
    if (int ms = awakeMilliseconds.load())
        Thread::Sleep(ms / 1000.0);
}

void Mesh::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    AwakeLog().emplace_back(GetInstanceID(), mode);
}

void RenderSettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    AwakeLog().emplace_back(GetInstanceID(), mode);
}

template <class TransferFunction> void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
template <class TransferFunction> void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Only TextAsset serializes a field of its own, the value WriteTextAssets sets.
    transfer.Transfer(m_Value, "m_Value");
}
template <class TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
template <class TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
template <class TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

#define LOADTEST_IMPLEMENT(ClassName)                                                                        \
    PLORN_IMPLEMENT_OBJECT(ClassName)                                                                        \
    PLORN_IMPLEMENT_SERIALIZE(ClassName)
LOADTEST_IMPLEMENT(Light)
LOADTEST_IMPLEMENT(TextAsset)
LOADTEST_IMPLEMENT(Mesh)
LOADTEST_IMPLEMENT(RenderSettings)
LOADTEST_IMPLEMENT(TimeManager)

namespace
{
// Appends the message's integer to the receiving Light's levelsLoaded.
void RecordLevelLoaded(Component* receiver, int32_t, MessageData& data)
{
    static_cast<Light*>(receiver)->levelsLoaded.push_back(data.intValue);
}
} // namespace

void RegisterLoadingTestClasses()
{
    // Later calls return at once, so classes and handlers are registered only once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterSerializationClasses();
    RegisterSceneClasses();
    RegisterPersistenceClasses();
    for (auto ensure :
         {&Light::EnsureClassRegistered, &TextAsset::EnsureClassRegistered, &Mesh::EnsureClassRegistered,
          &RenderSettings::EnsureClassRegistered, &TimeManager::EnsureClassRegistered})
        ensure();
    InitializeAllClasses();
    // Message IDs are assigned before the lookup and the handler registration, and the handler
    // table is built last.
    AssignMessageIDs();
    const MessageIdentifier* levelLoaded = FindMessageByName("OnLevelWasLoaded");
    // The handler is registered only if the message exists.
    if (levelLoaded)
        RegisterMessageHandler(Light::kClassID, *levelLoaded, &RecordLevelLoaded, levelLoaded->parameterType);
    BuildMessageHandlerTable();
}

// ---------------------------------------------------------------------------------------------------------

FileBuilder::FileBuilder() : m_Mapping(std::make_unique<sertest::LocalFileMapping>())
{
    SerializedFileWriterSettings settings;
    settings.typeTrees = false;
    m_Writer = std::make_unique<SerializedFileWriter>(settings);
    // The mapping turns references between bound objects into file IDs.
    m_Writer->SetFileIDMapping(m_Mapping.get());
}

FileBuilder::~FileBuilder()
{
    for (const auto& entry : m_Objects)
    {
        // Lookups go by instance ID because destroying a root here also destroys its bound
        // children and components.
        Object* object = FindLoadedObject(entry.second);
        if (object && IsObjectDerivedFrom(object, GameObject::kClassID))
        {
            Transform* t = static_cast<GameObject*>(object)->GetTransform();
            if (!t || !t->GetParent())
                DestroyObjectHighLevel(object, true);
        }
    }
    for (const auto& entry : m_Objects)
    {
        Object* object = FindLoadedObject(entry.second);
        // This second pass destroys what remains apart from components, such as assets. The
        // components went with their game objects.
        if (object && !IsObjectDerivedFrom(object, Component::kClassID))
            DestroySingleObject(object);
    }
}

void FileBuilder::Bind(Object& object)
{
    // Path IDs are 1, 2, 3, … in bind order, so the third object bound gets 3.
    int64_t pathID = int64_t(m_Objects.size()) + 1;
    m_Mapping->Bind(object, pathID);
    m_Objects.emplace_back(pathID, object.GetInstanceID());
}

GameObject& FileBuilder::AddGameObject(const std::string& name, GameObject* parent)
{
    // Each game object is created with a Light component and is bound before its components. A
    // root with n components therefore takes n+1 consecutive path IDs.
    GameObject* gameObject = CreateGameObject(name, {Light::kClassID});
    if (parent)
        gameObject->GetTransform()->SetParent(parent->GetTransform());
    Bind(*gameObject);
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        Bind(*gameObject->GetComponentAt(i));
    return *gameObject;
}

bool FileBuilder::Write(const std::string& path)
{
    for (const auto& entry : m_Objects)
    {
        Object* object = FindLoadedObject(entry.second);
        // Returns false without writing if a bound object was destroyed or the writer rejects it.
        if (!object || !m_Writer->AddObject(entry.first, *object))
            return false;
    }
    return m_Writer->WriteToFile(path);
}

// ---------------------------------------------------------------------------------------------------------

namespace
{
// Both the main and the loading thread print.
std::mutex gPrintedMutex;
std::vector<std::string>& PrintedTexts()
{
    static std::vector<std::string> texts;
    return texts;
}
} // namespace

// The hook in place before this one is saved and restored by the destructor.
PrintCapture::PrintCapture()
{
    {
        std::lock_guard<std::mutex> guard(gPrintedMutex);
        PrintedTexts().clear();
    }
    m_Previous = GetLogPrintHook();
    SetLogPrintHook(&Hook);
}

PrintCapture::~PrintCapture()
{
    SetLogPrintHook(m_Previous);
}

int PrintCapture::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> guard(gPrintedMutex);
    return int(std::count_if(PrintedTexts().begin(), PrintedTexts().end(),
                             [&](const std::string& t) { return t.find(text) != std::string::npos; }));
}

bool PrintCapture::Hook(int32_t, const char* format, va_list args)
{
    char buffer[2048];
    // Longer messages are truncated to fit the 2048-byte buffer.
    vsnprintf(buffer, sizeof(buffer), format, args);
    std::lock_guard<std::mutex> guard(gPrintedMutex);
    PrintedTexts().push_back(buffer);
    return false;
}

// ---------------------------------------------------------------------------------------------------------

void RecordingOperation::Perform()
{
    // Set before the hold, so tests can see that the thread has entered Perform.
    performing.store(true);
    // Without a hold flag this loop is skipped.
    while (holdPerform && holdPerform->load())
        Thread::Sleep(0.0005);
    if (m_Performed)
        m_Performed->push_back(m_Name);
    // Progress 1.0 marks the background part as finished.
    SetProgress(1.0f);
}

void LoadingTest::SetUpTestSuite()
{
    RegisterLoadingTestClasses();
}

void LoadingTest::SetUp()
{
    // mkdtemp replaces the X's in place, so the pattern then holds the new directory's path.
    char pattern[] = "/tmp/plorn-loading-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Dir = pattern;
    AwakeLog().clear();
    TextAsset::awakeMilliseconds.store(0);
    SetCurrentSceneRoots(nullptr);
    CreatePersistenceRegistry();
}

void LoadingTest::TearDown()
{
    // Destroying the loader first means no loading thread runs during the cleanup below.
    DestroyBackgroundLoader();
    // By ID: destroying a root takes its children with it.
    std::vector<int32_t> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, gameObjects, true);
    for (int32_t id : gameObjects)
        if (Object* o = FindLoadedObject(id))
        {
            Transform* t = static_cast<GameObject*>(o)->GetTransform();
            if (!t || !t->GetParent())
                DestroyObjectHighLevel(o, true);
        }
    DestroySceneLoader();
    std::vector<int32_t> fileObjects;
    // IDs are collected first and destroyed afterwards, so the map is not changed while ForEach
    // walks it. Only positive IDs are taken.
    GetObjectIDMap().ForEach(
        [&](int32_t id, Object*)
        {
            if (id > 0)
                fileObjects.push_back(id);
        });
    for (int32_t id : fileObjects)
        if (Object* o = FindLoadedObject(id))
            DestroySingleObject(o);
    DestroyPersistenceRegistry();
    SetCurrentSceneRoots(nullptr);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(m_Dir, ignored);
}

void LoadingTest::Remap(const std::string& fileName)
{
    // Lets the bare file name resolve to the file in this test's directory.
    GetPersistenceRegistry().SetPathRemap(fileName, Path(fileName));
}

void LoadingTest::WriteLevel(const std::string& fileName, const std::vector<std::string>& roots)
{
    {
        FileBuilder level;
        for (const std::string& name : roots)
        {
            GameObject& root = level.AddGameObject(name);
            // Each root gets one child named after it with "Child" appended.
            level.AddGameObject(name + "Child", &root);
        }
        ASSERT_TRUE(level.Write(Path(fileName)));
    }
    // The remap is added after the write so that loads by the bare name find the file.
    Remap(fileName);
}

GameObject* LoadingTest::FindRoot(const std::string& name)
{
    std::vector<Object*> all;
    FindObjectsOfClass(GameObject::kClassID, all, true);
    for (Object* o : all)
        if (o->GetName() == name)
            return static_cast<GameObject*>(o);
    return nullptr;
}

std::vector<std::string> LoadingTest::LiveGameObjectNames()
{
    std::vector<Object*> all;
    FindObjectsOfClass(GameObject::kClassID, all, true);
    std::vector<std::string> names;
    for (Object* o : all)
        names.push_back(o->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives up after maxFrames even if the operation is not done, and returns the number of frames
// pumped. It sleeps 1 ms after each frame that did not finish the operation.
int LoadingTest::FramesUntilDone(AsyncOperation& operation, int maxFrames)
{
    int frames = 0;
    while (!operation.IsDone() && frames < maxFrames)
    {
        GetBackgroundLoader().UpdatePreloading();
        ++frames;
        if (!operation.IsDone())
            Thread::Sleep(0.001);
    }
    return frames;
}
} // namespace loadtest
