// The second-instance test over a fake process table built in a temporary folder.
#include "Player/Startup/SingleInstance.h"
#include "StartupTestSupport.h"
#include <gtest/gtest.h>

using namespace LogTest;
using namespace StartupTest;

namespace
{
class SingleInstanceTest : public LogFixture
{
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        m_Root = Canonical(m_Folder.Path());
        m_Proc = m_Root + "/proc";
        std::filesystem::create_directories(m_Proc);
        m_Game = m_Root + "/games/run.x86";
        MakeFile(m_Game);
    }

    // A process entry whose cmdline holds the given arguments, NUL-separated as the kernel writes them.
    void AddProcess(const std::string& id, const std::vector<std::string>& arguments)
    {
        std::string content;
        for (const std::string& argument : arguments)
        {
            content += argument;
            content.push_back('\0');
        }
        MakeFile(m_Proc + "/" + id + "/cmdline", content);
    }

    bool AnotherRuns(unsigned ownID) { return IsAnotherInstanceRunning(m_Game, m_Proc, ownID); }

    TempFolder m_Folder;
    std::string m_Root;
    std::string m_Proc;
    std::string m_Game;
};
} // namespace

TEST_F(SingleInstanceTest, OnlyOurselvesIsNotAnother)
{
    AddProcess("1", {"/sbin/init"});
    AddProcess("200", {m_Game, "-single-instance"});
    EXPECT_FALSE(AnotherRuns(200));
}

TEST_F(SingleInstanceTest, SameExecutableInAnotherProcessIsAnother)
{
    AddProcess("200", {m_Game});
    AddProcess("300", {m_Game, "-batchmode"});
    EXPECT_TRUE(AnotherRuns(200));
    EXPECT_TRUE(AnotherRuns(300));
    EXPECT_TRUE(AnotherRuns(999)); // not listed ourselves
}

TEST_F(SingleInstanceTest, ArgumentIsResolvedBeforeComparing)
{
    std::filesystem::create_symlink(m_Root + "/games", m_Root + "/linked");
    AddProcess("200", {m_Game});
    AddProcess("301", {m_Root + "/linked/run.x86"});
    EXPECT_TRUE(AnotherRuns(200));

    std::filesystem::remove_all(m_Proc + "/301");
    AddProcess("302", {m_Root + "/games/../games/./run.x86"});
    EXPECT_TRUE(AnotherRuns(200));
}

TEST_F(SingleInstanceTest, OurPathThroughALinkStillMatches)
{
    std::filesystem::create_symlink(m_Root + "/games", m_Root + "/linked");
    AddProcess("301", {m_Game});
    EXPECT_TRUE(IsAnotherInstanceRunning(m_Root + "/linked/run.x86", m_Proc, 200));
}

TEST_F(SingleInstanceTest, OtherProgramsAndUnusableEntriesAreSkipped)
{
    MakeFile(m_Root + "/games/other.x86");
    AddProcess("200", {m_Game});
    AddProcess("301", {m_Root + "/games/other.x86", m_Game});     // our path only as a later argument
    AddProcess("302", {});                                        // kernel thread: empty cmdline
    AddProcess("303", {m_Root + "/games/missing.x86"});           // cannot be resolved
    AddProcess("self", {m_Game});                                 // not a process number
    std::filesystem::create_directories(m_Proc + "/304");         // no cmdline file
    std::filesystem::create_directories(m_Proc + "/305/cmdline"); // cmdline that cannot be read as a file
    EXPECT_FALSE(AnotherRuns(200));
}

TEST_F(SingleInstanceTest, ArgumentIsReadUpTo4096Bytes)
{
    // Leading slashes pad argv[0] to exactly 4096 bytes: read whole, it still names the game.
    std::string exact = std::string(4096 - m_Game.size(), '/') + m_Game;
    ASSERT_EQ(exact.size(), 4096u);
    AddProcess("301", {exact});
    EXPECT_TRUE(AnotherRuns(200));

    // One byte more: the read stops at 4096 bytes, cutting the last character of the name.
    std::filesystem::remove_all(m_Proc + "/301");
    AddProcess("302", {"/" + exact});
    MakeFile(m_Game.substr(0, m_Game.size() - 1)); // ".../run.x8" exists and is not the game
    EXPECT_FALSE(AnotherRuns(200));
}

TEST_F(SingleInstanceTest, NoProcessesIsNotAnother)
{
    EXPECT_FALSE(AnotherRuns(200));
    EXPECT_FALSE(IsAnotherInstanceRunning(m_Game, m_Root + "/no-such-proc", 200));
}

TEST_F(SingleInstanceTest, TheRealProcessTableHoldsUs)
{
    // This test binary is running: the real table finds no other instance of a path nothing runs.
    EXPECT_FALSE(IsAnotherInstanceRunning(m_Game, "/proc", unsigned(getpid())));
}
