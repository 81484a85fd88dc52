// The per-user persistent and cache folders: roots from the environment, the four name forms, taking an
// existing folder and creating form 4.
#include "Player/Startup/PlayerFolders.h"
#include "StartupTestSupport.h"
#include <gtest/gtest.h>

using namespace LogTest;
using namespace StartupTest;

namespace
{
// m_Root is the canonical temporary folder. The cached folder roots are cleared before and after
// each test so that each test reads the environment it sets up itself.
class PlayerFoldersTest : public LogFixture
{
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        m_Root = Canonical(m_Folder.Path());
        ResetPlayerFolderRoots();
    }
    void TearDown() override
    {
        ResetPlayerFolderRoots();
        LogFixture::TearDown();
    }

    TempFolder m_Folder;
    std::string m_Root;
};
} // namespace

TEST(StartupPlayerFolderNames, TheFourForms)
{
    struct Case
    {
        std::string company;
        std::string product;
        const char* form1;
        const char* form2;
        const char* form3;
        const char* form4;
    };
    const Case cases[] = {
        {"Acme Games", "Space 2", "Acme Games/Space 2", "Acme Games/Space 2", "Acme Games/Space 2",
         "Acme Games/Space 2"},
        // Form 1 replaces the character after the offending one; form 2 the offending one.
        {"A.B", "x!yz", "A._/x!_z", "A_B/x_yz", "A_B/x!yz", "A_B/x!yz"},
        {".hidden", "a:b", "._idden/a:_", "_hidden/a_b", "_hidden/a:b", "_hidden/a_b"},
        {"Co/Ltd", "P|Q", "Co/_td/P|_", "Co_Ltd/P_Q", "Co_Ltd/P|Q", "Co_Ltd/P_Q"},
        {"\xC3\xA9tude", "ok", "\xC3__ude/ok", "__tude/ok", "\xC3\xA9tude/ok", "\xC3\xA9tude/ok"},
        {"a\"%*<>?\\|", "b", "a\"_______/b", "a________/b", "a________/b", "a________/b"},
        {"tab\there", "x-y", "tab\there/x-_", "tab\there/x_y", "tab\there/x-y", "tab\there/x-y"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.company + " / " + c.product);
        EXPECT_EQ(MakeGameFolderName(1, c.company, c.product), c.form1);
        EXPECT_EQ(MakeGameFolderName(2, c.company, c.product), c.form2);
        EXPECT_EQ(MakeGameFolderName(3, c.company, c.product), c.form3);
        EXPECT_EQ(MakeGameFolderName(4, c.company, c.product), c.form4);
    }
}

// The std::string constructors with explicit lengths carry the NUL bytes. Form 3 replaces the NUL
// in the company but keeps the one in the product, so its expected value is built with a length
// too. Form 4 replaces both.
TEST(StartupPlayerFolderNames, NulBytesAreReplacedInFormsThreeAndFour)
{
    std::string company("Ac\0me", 5);
    std::string product("P\0", 2);
    EXPECT_EQ(MakeGameFolderName(3, company, product), std::string("Ac_me/P\0", 8));
    EXPECT_EQ(MakeGameFolderName(4, company, product), "Ac_me/P_");
}

// Each kind reads its own XDG variable and falls back to HOME plus "/.config" or "/.cache" on its
// own, as the third row shows. "plorn3d" is appended in every row, and a trailing slash on HOME
// does not double.
TEST_F(PlayerFoldersTest, RootsFromTheEnvironment)
{
    struct Case
    {
        const char* xdgConfig;
        const char* xdgCache;
        const char* home;
        std::string persistent;
        std::string cache;
    };
    const Case cases[] = {
        {"/xdg/config", "/xdg/cache", "/home/u", "/xdg/config/plorn3d", "/xdg/cache/plorn3d"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/plorn3d", "/home/u/.cache/plorn3d"},
        {"/xdg/config", nullptr, "/home/u", "/xdg/config/plorn3d", "/home/u/.cache/plorn3d"},
        {"", "", "/home/u/", "/home/u/.config/plorn3d", "/home/u/.cache/plorn3d"}, // empty counts as unset
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.persistent);
        ScopedEnvironment config("XDG_CONFIG_HOME", c.xdgConfig);
        ScopedEnvironment cache("XDG_CACHE_HOME", c.xdgCache);
        ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(FindPlayerFolderRoot(PlayerFolderKind::kPersistentData), c.persistent);
        EXPECT_EQ(FindPlayerFolderRoot(PlayerFolderKind::kTemporaryCache), c.cache);
    }
}

// With neither XDG variable nor HOME, both getters return an empty string. Only the presence of
// the message in the printed text is checked, not the whole output.
TEST_F(PlayerFoldersTest, NoHomeLogsTheErrorAndGivesNothing)
{
    ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
    ScopedEnvironment cache("XDG_CACHE_HOME", nullptr);
    ScopedEnvironment home("HOME", nullptr);
    PrintCapture capture;
    EXPECT_EQ(GetPersistentDataPath("Acme", "Space"), "");
    std::string printed = JoinedText(capture.Take());
    EXPECT_NE(printed.find("Can't get home directory!"), std::string::npos) << printed;
    EXPECT_EQ(GetTemporaryCachePath("Acme", "Space"), "");
}

// FindOrCreateGameFolder tries forms 1 to 4 in order and returns the first that exists. Only when
// none exists is form 4 created with its parents. Creating form 2 makes it win over the existing
// form 4, and form 1 then wins over both.
TEST_F(PlayerFoldersTest, ExistingFormsAreTakenInOrderElseFormFourIsCreated)
{
    std::string root = m_Root + "/plorn3d";
    const std::string company = "A.B";
    const std::string product = "x!yz";
    // Nothing exists: form 4 is created with its parents.
    EXPECT_EQ(FindOrCreateGameFolder(root, company, product), root + "/A_B/x!yz");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/A_B/x!yz"));

    // Form 3 happens to be form 4 here; make forms 2 and 1 exist one after the other.
    std::filesystem::create_directories(root + "/A_B/x_yz");
    EXPECT_EQ(FindOrCreateGameFolder(root, company, product), root + "/A_B/x_yz");
    std::filesystem::create_directories(root + "/A._/x!_z");
    EXPECT_EQ(FindOrCreateGameFolder(root, company, product), root + "/A._/x!_z");
}

// A found form 3 is returned, and form 4, which differs here only by its '_' in place of '|', is
// not created.
TEST_F(PlayerFoldersTest, FormThreeIsTakenWhenItExists)
{
    std::string root = m_Root + "/plorn3d";
    std::filesystem::create_directories(root + "/Co_Ltd/P|Q");
    EXPECT_EQ(FindOrCreateGameFolder(root, "Co/Ltd", "P|Q"), root + "/Co_Ltd/P|Q");
    EXPECT_FALSE(std::filesystem::exists(root + "/Co_Ltd/P_Q"));
}

// Form 4 turns every '.' and '/' into '_', so "../.." becomes "_____" and the folder is created
// inside root.
TEST_F(PlayerFoldersTest, CreatedFolderNeverLeavesTheRoot)
{
    std::string root = m_Root + "/plorn3d";
    std::string folder = FindOrCreateGameFolder(root, "../..", "../../etc");
    EXPECT_EQ(folder, root + "/_____/______etc");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A file at the root path makes creation fail, and an empty root fails too; both give an empty
// string.
TEST_F(PlayerFoldersTest, CreationFailureGivesNothing)
{
    MakeFile(m_Root + "/plorn3d"); // a file where the root folder should be
    EXPECT_EQ(FindOrCreateGameFolder(m_Root + "/plorn3d", "Acme", "Space"), "");
    EXPECT_EQ(FindOrCreateGameFolder("", "Acme", "Space"), "");
}

// The cache folder exists on disk after the call. Roots are cached, so moving XDG_CONFIG_HOME
// changes nothing until ResetPlayerFolderRoots, after which the new root is read.
TEST_F(PlayerFoldersTest, PersistentAndCacheFoldersUnderTheirRootsAndTheRootIsKept)
{
    ScopedEnvironment config("XDG_CONFIG_HOME", (m_Root + "/config").c_str());
    ScopedEnvironment cache("XDG_CACHE_HOME", (m_Root + "/cache").c_str());
    EXPECT_EQ(GetPersistentDataPath("Acme", "Space"), m_Root + "/config/plorn3d/Acme/Space");
    EXPECT_EQ(GetTemporaryCachePath("Acme", "Space"), m_Root + "/cache/plorn3d/Acme/Space");
    EXPECT_TRUE(std::filesystem::is_directory(m_Root + "/cache/plorn3d/Acme/Space"));

    ScopedEnvironment moved("XDG_CONFIG_HOME", (m_Root + "/moved").c_str());
    EXPECT_EQ(GetPersistentDataPath("Acme", "Space"), m_Root + "/config/plorn3d/Acme/Space");
    ResetPlayerFolderRoots();
    EXPECT_EQ(GetPersistentDataPath("Acme", "Space"), m_Root + "/moved/plorn3d/Acme/Space");
}
