/*
 * Builds game folders for the integration tests and runs processes against them. WriteHandMadeGame
 * registers the engine classes and then uses FileBuilder to write the managers file, the optional
 * marker and preload file, the first scene and its shared assets into Game_Data; it then copies
 * the player executable beside that folder. BuildGameWithBuilder instead writes a JSON project and
 * runs the build tool on it. RunProcess spawns a program with its output sent to a file in a fresh
 * temporary folder, polls until the program exits or the timeout passes, then reads the file back
 * and removes the folder.
 */
#include "HandMadeGame.h"
#include "../Serialization/LocalFileMapping.h"

#include "Core/Managers/ManagerSlots.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Graphics/QualitySettings.h"
#include "Persistence/PreloadData.h"
#include "Player/EngineClasses.h"
#include "Player/Managers/BuildSettings.h"
#include "Player/Managers/PlayerSettings.h"
#include "Scene/DestroyObject.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace integration
{
namespace
{
namespace fs = std::filesystem;

// One file under construction; owns the run-time objects it writes.
class FileBuilder
{
public:
    // The writer resolves object references through m_Mapping, which Add fills in.
    FileBuilder() { m_Writer.SetFileIDMapping(&m_Mapping); }
    ~FileBuilder()
    {
        // Only objects still registered under their instance ID as the same pointer are destroyed,
        // so objects already destroyed elsewhere are skipped.
        for (Object* object : m_Objects)
            if (FindLoadedObject(object->GetInstanceID()) == object)
                DestroySingleObject(object);
    }
    // Add binds and queues the object but does not take ownership; only Create and Own put objects
    // into m_Objects.
    void Add(Object& object, int64_t pathID)
    {
        m_Mapping.Bind(object, pathID);
        m_Pending.push_back({&object, pathID});
    }
    Object* Create(int32_t classID, int64_t pathID)
    {
        Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, CreationMode::Normal);
        object->Reset();
        m_Objects.push_back(object);
        Add(*object, pathID);
        return object;
    }
    void Own(Object* object) { m_Objects.push_back(object); }
    // Objects are written in the order they were added, and the first AddObject failure stops the
    // write before any file is created.
    bool Write(const std::string& path)
    {
        for (auto& [object, pathID] : m_Pending)
            if (!m_Writer.AddObject(pathID, *object))
                return false;
        return m_Writer.WriteToFile(path);
    }

private:
    SerializedFileWriter m_Writer;
    sertest::LocalFileMapping m_Mapping;
    std::vector<Object*> m_Objects;
    std::vector<std::pair<Object*, int64_t>> m_Pending;
};

bool WriteManagers(const std::string& dataFolder, const GameFolderOptions& options)
{
    FileBuilder managers;
    // Slots 0 to 22 inclusive; a slot is skipped when it has no class, no class info or no
    // factory, or when omittedSlots lists it.
    for (int32_t slot = 0; slot <= 22; ++slot)
    {
        int32_t classID = GetManagerSlotClassID(slot);
        if (classID < 0 || !GetClassInfo(classID) || !GetClassInfo(classID)->factory)
            continue;
        if (std::find(options.omittedSlots.begin(), options.omittedSlots.end(), slot) !=
            options.omittedSlots.end())
            continue;
        // The path ID is the slot plus one, so slot 0 is written with path ID 1.
        Object* manager = managers.Create(classID, slot + 1);
        if (auto* build = dynamic_cast<BuildSettings*>(manager))
            build->scenes = options.scenes;
        if (auto* quality = dynamic_cast<QualitySettings*>(manager); quality && options.withoutVSync)
            for (QualityLevel& level : quality->m_QualitySettings)
                level.vSyncCount = 0;
        if (auto* player = dynamic_cast<PlayerSettings*>(manager))
        {
            player->productName = "Hand Made";
            player->forceSingleInstance = options.forceSingleInstance;
        }
    }
    return managers.Write(dataFolder + "/globalgamemanagers");
}

bool WritePreloadFile(const std::string& path)
{
    FileBuilder file;
    // The preload file holds a single PreloadData object at path ID 1.
    file.Create(PreloadData::kClassID, 1);
    return file.Write(path);
}

// World > Group > Player, and a Camera root: four game objects with their transforms.
bool WriteFirstScene(const std::string& path)
{
    FileBuilder scene;
    const char* names[] = {"World", "Group", "Player", "Camera"};
    std::vector<GameObject*> objects;
    for (const char* name : names)
        objects.push_back(CreateGameObject(name));
    // The first component of each game object is taken to be its Transform.
    auto transformOf = [](GameObject* go) { return static_cast<Transform*>(go->GetComponentAt(0)); };
    transformOf(objects[1])->SetParent(transformOf(objects[0]));
    transformOf(objects[2])->SetParent(transformOf(objects[1]));

    // Each game object is followed by its transform: World gets 1 and 2, Group 3 and 4, Player 5
    // and 6, Camera 7 and 8.
    int64_t pathID = 1;
    for (GameObject* go : objects)
    {
        scene.Add(*go, pathID++);
        scene.Add(*transformOf(go), pathID++);
    }
    // The result is kept until the cleanup below has run, so the objects are destroyed whether or
    // not the write succeeded.
    bool written = scene.Write(path);
    // Roots first found, then destroyed: each takes its children with it.
    std::vector<GameObject*> roots;
    for (GameObject* go : objects)
        if (transformOf(go)->GetParent() == nullptr)
            roots.push_back(go);
    for (GameObject* root : roots)
        DestroyObjectHighLevel(root);
    return written;
}
} // namespace

std::string WriteHandMadeGame(const std::string& folder, const GameFolderOptions& options)
{
    // Classes have to be registered before FileBuilder can create any objects.
    RegisterAllEngineClasses();
    std::string dataFolder = folder + "/Game_Data";
    std::error_code error;
    fs::create_directories(dataFolder, error);
    if (error)
        return "";
    if (options.writeManagersFile && !WriteManagers(dataFolder, options))
        return "";
    if (options.writeArchiveMarker)
        std::ofstream(dataFolder + "/data.plorn3d").put('\0');
    if (options.writeGlobalPreloadData && !WritePreloadFile(dataFolder + "/globalgamemanagers.assets"))
        return "";
    // The first scene and its shared assets are written whatever the options are.
    if (!WriteFirstScene(dataFolder + "/level0") || !WritePreloadFile(dataFolder + "/sharedassets0.assets"))
        return "";
    std::string executable = folder + "/Game.x86_64";
    // An existing executable is overwritten; if the copy fails, the reused error code makes the
    // function return an empty string.
    fs::copy_file(PLORN_PLAYER_PATH, executable, fs::copy_options::overwrite_existing, error);
    return error ? "" : executable;
}

int SpawnProcess(const std::string& program, const std::vector<std::string>& argv,
                 const std::string& outputPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output file is opened as descriptor 1 and truncated; descriptor 2 is then duplicated
    // from it, so stdout and stderr share the one file.
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn needs a null-terminated argument array; the pointers point into argv, which
    // outlives the call.
    args.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Returns the child's pid, or -1 if the spawn failed.
    return spawned == 0 ? int(pid) : -1;
}

std::string BuildGameWithBuilder(const std::string& folder, const GameFolderOptions& options,
                                 std::string& error)
{
    std::string project = folder + "/project";
    std::error_code made;
    fs::create_directories(project + "/scenes", made);
    // The fastest quality level has no vertical sync: frames are paced to the 1000 per second ceiling only.
    std::string quality = options.withoutVSync ? R"("QualitySettings": {"m_CurrentQuality": 0},)" : "";
    std::ofstream(project + "/project.json")
        << R"({"productName": "Integration", "companyName": "Plorn", "scenes": ["scenes/Main.json"],
  "managers": {)"
        << quality << R"("PlayerSettings": {"forceSingleInstance": )"
        << (options.forceSingleInstance ? "true" : "false") << "}}}\n";
    // Parents are named by slash-separated paths, so Player sits under World/Group.
    std::ofstream(project + "/scenes/Main.json") << R"({"gameObjects": [
  {"name": "World"},
  {"name": "Group", "parent": "World", "transform": {"position": [1, 2, 3]}},
  {"name": "Player", "tag": "Player", "parent": "World/Group", "transform": {"euler": [0, 90, 0]}},
  {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 5, -10]}}
]}
)";
    std::string out = folder + "/out";
    ProcessResult built =
        RunProcess(PLORN_BUILD_PATH, {"plorn-build", project, "--out", out, "--name", "Game"}, 300);
    if (built.exitCode != 0)
    {
        error = built.output;
        return "";
    }
    return out + "/Game.x86_64";
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& argv,
                         double timeoutSeconds)
{
    ProcessResult result;
    std::string outputPath = MakeTemporaryFolder() + "/output";
    int pid = SpawnProcess(program, argv, outputPath);
    // A failed spawn returns the default-constructed result.
    if (pid <= 0)
        return result;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    for (;;)
    {
        // Polls with WNOHANG every 5 ms until the child is reaped or the deadline passes.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline)
        {
            // On timeout the child is killed and then reaped, so no zombie remains; the exit code
            // keeps its default value and the output gets a marker appended.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.output = ReadTextFile(outputPath) + "\n[killed after the timeout]";
            RemoveFolder(fs::path(outputPath).parent_path());
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The exit code is only set for a normal exit; death by a signal leaves the default.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.output = ReadTextFile(outputPath);
    RemoveFolder(fs::path(outputPath).parent_path());
    return result;
}

void StopProcess(int pid)
{
    int status = 0;
    kill(pid, SIGKILL);
    // Reaps the child after the kill, so no zombie process is left behind.
    waitpid(pid, &status, 0);
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Streams the whole file in binary mode, so its bytes come back unchanged.
    text << in.rdbuf();
    return text.str();
}

std::string MakeTemporaryFolder()
{
    // mkdtemp rewrites the X characters in place and creates the folder, which is why the pattern
    // is a writable array; it returns null on failure, and the function then returns an empty
    // string.
    char pattern[] = "/tmp/plorn-integration-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

void RemoveFolder(const std::string& path)
{
    std::error_code error;
    // An empty path, as MakeTemporaryFolder returns on failure, is skipped; removal errors are
    // collected in the error code instead of being thrown.
    if (!path.empty())
        fs::remove_all(path, error);
}
} // namespace integration
