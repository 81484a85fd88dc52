#pragma once
// A small game folder written object by object with the serialized-file writer: the global managers, a
// first scene with a hierarchy of game objects and the shared-assets files with their preload tables, and
// the player program copied in under the game's name.
#include <functional>
#include <string>
#include <vector>

namespace integration
{
struct GameFolderOptions
{
    // Global-manager slots to leave out of "globalgamemanagers".
    std::vector<int> omittedSlots;
    bool writeGlobalPreloadData = true;
    bool writeManagersFile = true;
    bool writeArchiveMarker = false; // an empty "data.plorn3d" beside (or instead of) the managers
    bool forceSingleInstance = false;
    // Every quality level without vertical sync: frames are paced to the 1000 per second ceiling only.
    bool withoutVSync = false;
    std::vector<std::string> scenes = {"Assets/Scenes/Main.scene"};
};

// Writes <folder>/Game.x86_64 and <folder>/Game_Data/. Returns the executable's path ("" on failure).
std::string WriteHandMadeGame(const std::string& folder, const GameFolderOptions& options);

// Writes a project (project.json and one scene with a small hierarchy) into <folder>/project and builds it
// with plorn-build into <folder>/out as "Game". Returns the executable's path ("" on failure, with the
// builder's output in `error`).
std::string BuildGameWithBuilder(const std::string& folder, const GameFolderOptions& options,
                                 std::string& error);

struct ProcessResult
{
    int exitCode = -1;  // the exit status, or -1 when the process did not end normally
    std::string output; // standard output and error together
};

// Runs the program with these arguments (argv[0] included, which need not name the program) and waits at
// most timeoutSeconds; a process still running then is killed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& argv,
                         double timeoutSeconds);

// Starts the program without waiting, its output going to outputPath; StopProcess kills and reaps it.
int SpawnProcess(const std::string& program, const std::vector<std::string>& argv,
                 const std::string& outputPath = "/dev/null");
void StopProcess(int pid);

std::string ReadTextFile(const std::string& path);
std::string MakeTemporaryFolder();
void RemoveFolder(const std::string& path);
} // namespace integration
