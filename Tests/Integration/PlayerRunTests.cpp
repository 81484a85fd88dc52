/*
 * Runs the built player as a child process and checks its exit code and what it printed: a
 * headless run, each startup failure, a player with no data folder or no path, refusal of a second
 * instance, and a long run that must end without a leak. Each test builds its game into the
 * fixture's temporary folder and runs it through RunProcess with a timeout. It then reads either
 * player.log or, where "-logfile" gets no path, the captured output. The environment set in SetUp
 * reaches each child, which inherits it.
 */
#include "HandMadeGame.h"

#include "Core/Managers/ManagerSlots.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
using namespace integration;

// Generous: a sanitizer build under a loaded machine runs these frames many times slower.
constexpr double kRunTimeoutSeconds = 600;

// Gives each test two fresh temporary folders, both removed in TearDown: m_Folder for the project,
// the build and player.log, and m_UserFolders for preference and cache paths.
class PlayerRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = MakeTemporaryFolder();
        // The games' preferences and logs go to the test's folder, not the user's.
        m_UserFolders = MakeTemporaryFolder();
        setenv("XDG_CONFIG_HOME", m_UserFolders.c_str(), 1);
        setenv("XDG_CACHE_HOME", m_UserFolders.c_str(), 1);
    }
    void TearDown() override
    {
        RemoveFolder(m_Folder);
        RemoveFolder(m_UserFolders);
    }

    // A game built by plorn-build from a small project.
    std::string Game(const GameFolderOptions& options = {})
    {
        std::string error;
        std::string executable = BuildGameWithBuilder(m_Folder, options, error);
        // A failed build is recorded with the builder's text but does not stop the test; the
        // caller gets the empty path.
        EXPECT_FALSE(executable.empty()) << error;
        return executable;
    }
    std::string DataFolder() const { return m_Folder + "/out/Game_Data"; }
    ProcessResult Run(const std::string& executable, std::vector<std::string> args)
    {
        // The executable becomes argv[0]; tests needing another argv[0] call RunProcess directly.
        args.insert(args.begin(), executable);
        return RunProcess(executable, args, kRunTimeoutSeconds);
    }
    std::string Log() const { return ReadTextFile(m_Folder + "/player.log"); }
    std::string LogPath() const { return m_Folder + "/player.log"; }

    std::string m_Folder;
    std::string m_UserFolders;
};

std::string Describe(const ProcessResult& result)
{
    return "exit " + std::to_string(result.exitCode) + ", output:\n" + result.output;
}

TEST_F(PlayerRunTest, RunsTheFirstSceneHeadlessAndQuitsCleanlyAfterTheGivenFrames)
{
    std::string game = Game();
    ProcessResult result =
        Run(game, {"-batchmode", "-nographics", "-logfile", LogPath(), "-quit-after-frames", "120"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result) << Log();
    std::string log = Log();
    for (const char* line :
         {"Found path: ", "Initialize engine version: 0.1.0p1", "Forcing GfxDevice: Null",
          "NullGfxDevice:", "    Renderer: Null Device",
          "The resource Internal-ErrorShader.shader could not be loaded from the resource file!",
          "UnloadTime: "})
        EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line << "\n" << log;
    // Any "Failed" anywhere in the log fails the test, so no expected line above may contain that
    // word.
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

struct FailureCase
{
    const char* name;
    // Makes the broken game in the folder; returns its executable.
    std::function<std::string(const std::string& folder)> makeGame;
    std::vector<std::string> args;
    int exitCode;
    std::vector<const char*> lines; // in this order
};

// Builds the normal game and deletes one file from its data folder; with addArchiveMarker a
// one-byte data.plorn3d is written there too. A failed build comes back as an empty path.
std::string BuiltGameWithout(const std::string& folder, const char* dataFile, bool addArchiveMarker)
{
    std::string error;
    std::string game = BuildGameWithBuilder(folder, {}, error);
    std::string data = folder + "/out/Game_Data/";
    std::remove((data + dataFile).c_str());
    if (addArchiveMarker)
        std::ofstream(data + "data.plorn3d").put('\0');
    return game;
}

TEST_F(PlayerRunTest, EveryStartupFailureExitsWithItsCodeAndText)
{
    std::vector<FailureCase> cases = {
        {"archive marker without managers",
         [](const std::string& folder) { return BuiltGameWithout(folder, "globalgamemanagers", true); },
         {"-batchmode", "-nographics"},
         1,
         {"No GlobalGameManagers file was found, quitting player!\n", "Failed to initialize player\n"}},
        {"early manager missing",
         [](const std::string& folder)
         {
             // Written object by object so the input manager's slot can be left out.
             GameFolderOptions noInputManager;
             noInputManager.omittedSlots = {kInputManagerSlot};
             return WriteHandMadeGame(folder, noInputManager);
         },
         {"-batchmode", "-nographics"},
         1,
         {"PlayerInitEngineNoGraphics settings: Failed to load InputManager (internal index #1).",
          "Failed to initialize player\n"}},
        {"no device can be created",
         [](const std::string& folder)
         {
             // The unchanged game: the failure comes from the arguments, "-batchmode" without
             // "-nographics", which makes the player try to create a graphics device.
             std::string error;
             return BuildGameWithBuilder(folder, {}, error);
         },
         {"-batchmode"},
         1,
         {"PlayerInitEngineGraphics: InitializeEngineGraphics failed\n", "Failed to initialize player\n"}},
        {"global preload data missing",
         [](const std::string& folder)
         { return BuiltGameWithout(folder, "globalgamemanagers.assets", false); },
         {"-batchmode", "-nographics"},
         1,
         {"PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n",
          "Failed to initialize player\n"}},
    };
    for (const FailureCase& c : cases)
    {
        // A fresh folder per case, so files removed by one case cannot affect the next; TearDown
        // removes the last one.
        RemoveFolder(m_Folder);
        m_Folder = MakeTemporaryFolder();
        std::string game = c.makeGame(m_Folder);
        ASSERT_FALSE(game.empty()) << c.name;
        std::vector<std::string> args = c.args;
        args.push_back("-logfile"); // standard output: the test reads what the process printed
        ProcessResult result = Run(game, args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << Describe(result);
        size_t at = 0;
        for (const char* line : c.lines)
        {
            size_t found = result.output.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": missing or out of order: " << line << "\n"
                                                << result.output;
            // A missing line leaves at unchanged, so later lines are still checked; each search
            // starts at the previous match itself, not past it.
            at = found == std::string::npos ? at : found;
        }
    }
}

TEST_F(PlayerRunTest, WithoutADataFolderOrAPathThePlayerStopsAtOnce)
{
    // The player alone in a folder: no "<name>_Data", "DataSource" or "Data" beside it.
    std::string lonely = m_Folder + "/lonely.x86_64";
    std::string game = Game();
    // Moves the player up into m_Folder, out of reach of out/Game_Data.
    ASSERT_EQ(rename(game.c_str(), lonely.c_str()), 0) << game;
    ProcessResult noData = RunProcess(lonely, {lonely, "-batchmode", "-nographics"}, kRunTimeoutSeconds);
    EXPECT_EQ(noData.exitCode, 1) << Describe(noData);
    EXPECT_NE(noData.output.find("There is no data folder\n"), std::string::npos) << noData.output;

    // An empty argv[0] leaves the player with no path of its own, a different failure from the
    // missing data folder.
    ProcessResult noPath = RunProcess(lonely, {"", "-batchmode", "-nographics"}, kRunTimeoutSeconds);
    EXPECT_EQ(noPath.exitCode, 1) << Describe(noPath);
    EXPECT_NE(noPath.output.find("No path found\n"), std::string::npos) << noPath.output;
}
TEST_F(PlayerRunTest, ASecondInstanceIsRefusedWhenAskedTo)
{
    GameFolderOptions options;
    options.forceSingleInstance = true;
    std::string game = Game(options);
    // The first instance runs until it is killed.
    pid_t first = SpawnProcess(game, {game, "-batchmode", "-nographics", "-logfile", LogPath()});
    ASSERT_GT(first, 0);
    // Wait until it is past its own single-instance checks (its log shows the first frame's scene load).
    for (int i = 0; i < 6000 && Log().find("UnloadTime: ") == std::string::npos; ++i)
        usleep(10000);

    ProcessResult byOption = Run(game, {"-batchmode", "-nographics", "-single-instance", "-logfile"});
    EXPECT_EQ(byOption.exitCode, 0) << Describe(byOption);
    EXPECT_NE(byOption.output.find("Player is already running\n"), std::string::npos) << byOption.output;
    // No engine-version line: the option refuses before the engine starts, and exit code 0 shows
    // the refusal is not an error.
    EXPECT_EQ(byOption.output.find("Initialize engine version"), std::string::npos) << byOption.output;

    // The project's setting: the refusal comes after the managers are read, through the log.
    ProcessResult bySetting = Run(game, {"-batchmode", "-nographics", "-logfile"});
    EXPECT_EQ(bySetting.exitCode, 0) << Describe(bySetting);
    EXPECT_NE(bySetting.output.find("Player is already running"), std::string::npos) << bySetting.output;
    EXPECT_EQ(bySetting.output.find("Initialize engine version"), std::string::npos) << bySetting.output;
    // Only EXPECTs follow the spawn, so this is reached even when they fail.
    StopProcess(first);
}

// The whole life of the player, many frames long: under the address sanitizer the process ends with a leak
// report (and a failing exit code) if anything the game allocated is lost.
TEST_F(PlayerRunTest, TenThousandFramesEndWithoutALeakOrAnError)
{
    GameFolderOptions options;
    // With vertical sync off, the 1000-per-second ceiling is the only pacing, so 10000 frames take
    // at least about ten seconds.
    options.withoutVSync = true;
    std::string game = Game(options);
    ProcessResult result =
        Run(game, {"-batchmode", "-nographics", "-logfile", LogPath(), "-quit-after-frames", "10000"});
    EXPECT_EQ(result.exitCode, 0) << Describe(result) << Log();
    // The log goes to the file, so the captured output holds what else the process wrote, such as
    // a sanitizer report.
    EXPECT_EQ(result.output.find("LeakSanitizer"), std::string::npos) << result.output;
}
} // namespace
