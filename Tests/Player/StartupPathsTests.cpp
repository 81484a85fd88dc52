// Path joining, the file layer's current directory and finding the application path from argv[0]
// (absolute, relative to the working directory, through symbolic links).
#include "Player/Startup/ApplicationPaths.h"
#include "Core/Files/CurrentDirectory.h"
#include "Core/Files/PathNames.h"
#include "StartupTestSupport.h"
#include <gtest/gtest.h>

using namespace LogTest;
using namespace StartupTest;

namespace
{
// Resets the file layer's current directory and the application path both before and after each
// test, because both are process-wide and the next test would see what one test left. The log
// fixture is set up first and torn down last.
class ApplicationPathTest : public LogFixture
{
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        ResetCurrentDirectory();
        SetApplicationPath("");
    }
    void TearDown() override
    {
        ResetCurrentDirectory();
        SetApplicationPath("");
        LogFixture::TearDown();
    }
};
} // namespace

// Trailing slashes of the first part and leading slashes of the second collapse to one, so
// "/games/" + "//run_Data" gives "/games/run_Data". An empty side yields the other part unchanged,
// and "/" + "run" gives "/run", not "//run".
TEST(StartupPathNames, JoinWithExactlyOneSlash)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* expected;
    };
    const Case cases[] = {
        {"/games", "run_Data", "/games/run_Data"},
        {"/games/", "run_Data", "/games/run_Data"},
        {"/games", "/run_Data", "/games/run_Data"},
        {"/games/", "//run_Data", "/games/run_Data"},
        {"", "run_Data", "run_Data"},
        {"/games", "", "/games"},
        {"/", "run", "/run"},
        {"a", "b/c", "a/b/c"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " + " + c.b);
        EXPECT_EQ(AppendPathName(c.a, c.b), c.expected);
    }
}

// Removing the last component of a top-level name keeps the root, so "/run" gives "/". A bare name
// leaves an empty string, and an empty path is not absolute.
TEST(StartupPathNames, LastComponent)
{
    EXPECT_EQ(DeleteLastPathComponent("/games/run.x86"), "/games");
    EXPECT_EQ(DeleteLastPathComponent("/run"), "/");
    EXPECT_EQ(DeleteLastPathComponent("run"), "");
    EXPECT_EQ(GetLastPathComponent("/games/run.x86"), "run.x86");
    EXPECT_EQ(GetLastPathComponent("run"), "run");
    EXPECT_TRUE(IsAbsolutePath("/a"));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
    EXPECT_FALSE(IsAbsolutePath(""));
}

// SetCurrentDirectory returns the value it replaced, which is "" right after a reset. The process
// working directory read through std::filesystem stays as it was, so only the file layer's own
// value moves.
TEST(StartupCurrentDirectory, SetReturnsThePreviousAndNeverTouchesTheProcess)
{
    ResetCurrentDirectory();
    std::filesystem::path processBefore = std::filesystem::current_path();
    EXPECT_EQ(SetCurrentDirectory("/games/run_Data"), "");
    EXPECT_EQ(SetCurrentDirectory("/other"), "/games/run_Data");
    EXPECT_EQ(GetCurrentDirectory(), "/other");
    EXPECT_EQ(MakeAbsoluteToCurrentDirectory("level0"), "/other/level0");
    EXPECT_EQ(MakeAbsoluteToCurrentDirectory("/abs/level0"), "/abs/level0");
    EXPECT_EQ(std::filesystem::current_path(), processBefore);
    ResetCurrentDirectory();
    EXPECT_EQ(GetCurrentDirectory(), "");
}

// A path of exactly kMaxCurrentDirectoryLength bytes is kept whole. A longer one is cut to that
// many bytes, which here drops the whole "/beyond" tail.
TEST(StartupCurrentDirectory, LongerPathsAreCutAt1040Bytes)
{
    std::string exact(kMaxCurrentDirectoryLength, 'a');
    std::string longer = exact + "/beyond";
    SetCurrentDirectory(longer);
    EXPECT_EQ(GetCurrentDirectory(), exact);
    SetCurrentDirectory(exact);
    EXPECT_EQ(GetCurrentDirectory(), exact);
    ResetCurrentDirectory();
}

// An absolute argv[0] is taken as it is, and the current directory becomes its folder. Only the
// "Found path" line is printed, with no "Set current directory" line as in the relative case.
TEST_F(ApplicationPathTest, AbsolutePathSetsTheCurrentDirectoryToItsFolder)
{
    PrintCapture capture;
    ASSERT_TRUE(DetermineApplicationPath("/games/space/run.x86"));
    EXPECT_EQ(GetApplicationPath(), "/games/space/run.x86");
    EXPECT_EQ(GetApplicationFolder(), "/games/space");
    EXPECT_EQ(GetCurrentDirectory(), "/games/space");
    EXPECT_EQ(JoinedText(capture.Take()), "Found path: /games/space/run.x86\n");
}

// A relative argv[0] is joined to the process working directory. The file layer's current
// directory becomes that working directory, not the program's folder, so "bin/run.x86" still
// leaves it at the working folder. A leading "./" is dropped when a name follows it.
TEST_F(ApplicationPathTest, RelativePathIsMadeAbsoluteAgainstTheWorkingDirectory)
{
    TempFolder folder;
    // Canonical gives the folder without links, the same form std::filesystem::current_path
    // reports after changing into it.
    std::string working = Canonical(folder.Path());
    ScopedWorkingDirectory inFolder(working);
    struct Case
    {
        const char* argv0;
        std::string expected;
    };
    const Case cases[] = {
        {"./run.x86", working + "/run.x86"},
        {"bin/run.x86", working + "/bin/run.x86"},
        {"run.x86", working + "/run.x86"},
        {"./", working + "/./"}, // two characters: the "./" stays
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.argv0);
        PrintCapture capture;
        ASSERT_TRUE(DetermineApplicationPath(c.argv0));
        EXPECT_EQ(GetApplicationPath(), c.expected);
        EXPECT_EQ(GetCurrentDirectory(), working);
        EXPECT_EQ(JoinedText(capture.Take()),
                  "Set current directory to " + working + "\nFound path: " + c.expected + "\n");
    }
}

// A link named by argv[0] is replaced by its target without canonicalising it, so a relative
// target is appended to the link's folder with its ".." kept. "chain" leads through "relative" to
// the same result, so more than one link is followed. The current directory follows the folder of
// the final path.
TEST_F(ApplicationPathTest, SymbolicLinkIsReplacedByItsTarget)
{
    TempFolder folder;
    std::string root = Canonical(folder.Path());
    MakeFile(root + "/real/run.x86");
    MakeFile(root + "/other/again.x86");
    std::filesystem::create_directories(root + "/links");
    std::filesystem::create_symlink(root + "/real/run.x86", root + "/links/absolute");
    std::filesystem::create_symlink("../real/run.x86", root + "/links/relative");
    std::filesystem::create_symlink("relative", root + "/links/chain");
    std::filesystem::create_symlink(root + "/missing/gone.x86", root + "/links/dangling");

    struct Case
    {
        std::string argv0;
        std::string expected;
    };
    const Case cases[] = {
        {root + "/links/absolute", root + "/real/run.x86"},
        // A relative target counts from the link's folder.
        {root + "/links/relative", root + "/links/../real/run.x86"},
        {root + "/links/chain", root + "/links/../real/run.x86"},
        // The target need not exist.
        {root + "/links/dangling", root + "/missing/gone.x86"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.argv0);
        ASSERT_TRUE(DetermineApplicationPath(c.argv0.c_str()));
        EXPECT_EQ(GetApplicationPath(), c.expected);
        EXPECT_EQ(GetCurrentDirectory(), DeleteLastPathComponent(c.expected));
    }

    // A relative link name counts from the working directory; its relative target from the link's folder.
    ScopedWorkingDirectory inRoot(root);
    // The relative link name is first made absolute against root, then its relative target is
    // joined to root/links. std::filesystem::canonical confirms that the result names the real
    // file.
    ASSERT_TRUE(DetermineApplicationPath("links/relative"));
    EXPECT_EQ(GetApplicationPath(), root + "/links/../real/run.x86");
    EXPECT_EQ(std::filesystem::canonical(GetApplicationPath()).string(), root + "/real/run.x86");
}

// A null and an empty argv[0] both return false, print "No path found", leave the application path
// empty and keep the current directory that was set beforehand.
TEST_F(ApplicationPathTest, EmptyPathIsNoPath)
{
    SetCurrentDirectory("/kept");
    for (const char* argv0 : {static_cast<const char*>(nullptr), ""})
    {
        PrintCapture capture;
        EXPECT_FALSE(DetermineApplicationPath(argv0));
        EXPECT_EQ(JoinedText(capture.Take()), "No path found\n");
        EXPECT_EQ(GetApplicationPath(), "");
        EXPECT_EQ(GetCurrentDirectory(), "/kept");
    }
}
