// Finding the data folder beside the executable in fake game folders, keeping it for the process, and the
// script runtime folder inside it.
#include "Player/Startup/ApplicationPaths.h"
#include "Player/Startup/DataFolder.h"
#include "StartupTestSupport.h"
#include <gtest/gtest.h>

using namespace LogTest;
using namespace StartupTest;

namespace
{
// GetDataFolder keeps its answer and the application path for the whole process. SetUp and
// TearDown both reset them, so no test sees a folder found by another.
class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Expected paths are compared as strings, so they are built from the canonical form of the
        // temporary folder.
        m_Root = Canonical(m_Folder.Path());
        ResetDataFolder();
        SetApplicationPath("");
    }
    void TearDown() override
    {
        ResetDataFolder();
        SetApplicationPath("");
    }

    std::string Path(const std::string& relative) const { return m_Root + "/" + relative; }

    TempFolder m_Folder;
    std::string m_Root;
};
} // namespace

// The rows show the search order. First comes "<executable without its last extension>_Data"
// beside the executable, accepted when it holds globalgamemanagers or data.plorn3d. Then comes
// DataSource, then Data. For example, "my.game.x86_64" loses only ".x86_64" and gives
// "my.game_Data". An empty run_Data is passed over for DataSource, and a directory named
// globalgamemanagers does not count as the file.
TEST_F(DataFolderTest, CandidatesInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string application;
        std::string expected; // relative to the game folder; "" for none
    };
    const Case cases[] = {
        {"beside, settings file", {"run_Data/globalgamemanagers"}, {}, "run.x86", "run_Data"},
        {"beside, archive only", {"run_Data/data.plorn3d"}, {}, "run.x86", "run_Data"},
        {"no extension", {"run_Data/globalgamemanagers"}, {}, "run", "run_Data"},
        {"last dot only", {"my.game_Data/globalgamemanagers"}, {}, "my.game.x86_64", "my.game_Data"},
        {"empty beside, DataSource next",
         {"DataSource/globalgamemanagers", "Data/globalgamemanagers"},
         {"run_Data"},
         "run.x86",
         "DataSource"},
        {"neither file beside, Data last", {"run_Data/level0", "Data/data.plorn3d"}, {}, "run.x86", "Data"},
        {"beside wins over Data",
         {"run_Data/data.plorn3d", "Data/globalgamemanagers"},
         {},
         "run.x86",
         "run_Data"},
        {"a folder named like the file is not a file", {}, {"run_Data/globalgamemanagers"}, "run.x86", ""},
        {"nothing", {"other_Data/globalgamemanagers"}, {}, "run.x86", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder game;
        std::string gameRoot = Canonical(game.Path());
        for (const std::string& file : c.files)
            MakeFile(gameRoot + "/" + file);
        for (const std::string& folder : c.folders)
            std::filesystem::create_directories(gameRoot + "/" + folder);
        // An empty expected name means no folder was found, and FindDataFolder must then return
        // "".
        std::string expected = c.expected.empty() ? "" : gameRoot + "/" + c.expected;
        EXPECT_EQ(FindDataFolder(gameRoot + "/" + c.application), expected);
    }
}

// The extension is taken only from the file name: "v1.2/run" has none, so the answer is
// "v1.2/run_Data" and not "v1_Data".
TEST_F(DataFolderTest, DotInAFolderNameIsNotAnExtension)
{
    MakeFile(Path("v1.2/run_Data/globalgamemanagers"));
    MakeFile(Path("v1_Data/globalgamemanagers"));
    EXPECT_EQ(FindDataFolder(Path("v1.2/run")), Path("v1.2/run_Data"));
}

// A symbolic link to a settings file counts as the file itself.
TEST_F(DataFolderTest, LinkedSettingsFileCounts)
{
    MakeFile(Path("store/globalgamemanagers"));
    std::filesystem::create_directories(Path("run_Data"));
    std::filesystem::create_symlink(Path("store/globalgamemanagers"), Path("run_Data/globalgamemanagers"));
    EXPECT_EQ(FindDataFolder(Path("run.x86")), Path("run_Data"));
}

// While the application path is empty, "" is returned and not kept. Once the path is set, the
// first result is kept even after run_Data is deleted, until ResetDataFolder makes the next call
// search again and find Data.
TEST_F(DataFolderTest, KeptForTheProcessOnceFound)
{
    MakeFile(Path("run_Data/globalgamemanagers"));
    EXPECT_EQ(GetDataFolder(), ""); // no application path yet: nothing is kept
    SetApplicationPath(Path("run.x86"));
    EXPECT_EQ(GetDataFolder(), Path("run_Data"));
    std::filesystem::remove_all(Path("run_Data"));
    MakeFile(Path("Data/globalgamemanagers"));
    EXPECT_EQ(GetDataFolder(), Path("run_Data")); // kept
    ResetDataFolder();
    EXPECT_EQ(GetDataFolder(), Path("Data"));
}

// A search that finds nothing with an application path set is kept as "", so a folder created
// later is ignored.
TEST_F(DataFolderTest, NoneFoundIsKeptToo)
{
    SetApplicationPath(Path("run.x86"));
    EXPECT_EQ(GetDataFolder(), "");
    MakeFile(Path("run_Data/globalgamemanagers"));
    EXPECT_EQ(GetDataFolder(), "");
}

// GetMonoFolder returns "Mono/x86_64" if it is a directory, else "Mono/x86" if that is one, else
// plain "Mono". A regular file named x86_64 is not used. The form with no argument starts from
// GetDataFolder, so it needs a settings file and an application path first.
TEST_F(DataFolderTest, MonoFolderPrefersX86_64ThenX86)
{
    std::string data = Path("run_Data");
    std::filesystem::create_directories(data);
    EXPECT_EQ(GetMonoFolder(data), data + "/Mono");
    MakeFile(data + "/Mono/x86_64"); // a file, not a directory
    EXPECT_EQ(GetMonoFolder(data), data + "/Mono");
    std::filesystem::create_directories(data + "/Mono/x86");
    EXPECT_EQ(GetMonoFolder(data), data + "/Mono/x86");
    std::filesystem::remove(data + "/Mono/x86_64");
    std::filesystem::create_directories(data + "/Mono/x86_64");
    EXPECT_EQ(GetMonoFolder(data), data + "/Mono/x86_64");

    MakeFile(data + "/globalgamemanagers");
    SetApplicationPath(Path("run.x86"));
    EXPECT_EQ(GetMonoFolder(), data + "/Mono/x86_64");
}
