/*
 * Tests the player preference system: the in-memory store with its typed entries and dirty flag,
 * the Base64 coder used for string values, the XML text writer and reader, the choice of
 * preference folder from the environment, and syncing a store with its file on disk. The store,
 * coder and text tests work purely in memory. PrefsFolderTest points XDG_CONFIG_HOME at a fresh
 * temporary folder and resets the cached folder before and after each test, so GetPrefsFolder
 * recomputes the path and files land only in that folder, which is removed at the end.
 */
#include "Core/Managers/ManagerSlots.h"
#include "Core/Object/ObjectStore.h"
#include "Player/Managers/PlayerSettings.h"
#include "Player/PlayerClasses.h"
#include "Player/Preferences/Base64.h"
#include "Player/Preferences/PreferenceStore.h"
#include "Player/Preferences/PrefsFile.h"
#include "Player/Preferences/PrefsSync.h"
#include "Serialization/SerializationClasses.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Reads in binary mode so bytes such as CR come back unchanged; a file that cannot be opened
// yields an empty string.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file with the text, creating it if needed; errors are not reported.
void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A fresh folder per test, used as XDG_CONFIG_HOME.
class PrefsFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the buffer then holds the real path of
        // the created folder.
        char pattern[] = "/tmp/plorn-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        setenv("XDG_CONFIG_HOME", m_Root.c_str(), 1);
        // The folder is cached between calls; resetting makes the new XDG_CONFIG_HOME take effect.
        ResetPrefsFolderCache();
    }
    void TearDown() override
    {
        ResetPrefsFolderCache();
        // Some tests install a PlayerSettings manager, which would otherwise change the folder
        // seen by later tests.
        ResetManagerSlots();
        // The error_code overload keeps a failed removal from throwing inside TearDown.
        std::error_code e;
        fs::remove_all(m_Root, e);
    }
    std::string m_Root;
};
} // namespace

TEST(PreferenceStoreTest, GetsNeverConvertAndDirtyFollowsRealChanges)
{
    PreferenceStore store;
    EXPECT_FALSE(store.IsDirty());
    // Deleting an absent key, or everything from an empty store, is not a change, so dirty stays
    // false.
    store.DeleteKey("missing");
    store.DeleteAll();
    EXPECT_FALSE(store.IsDirty()) << "deleting nothing leaves dirty";
    EXPECT_TRUE(store.SetInt("k", 1));
    EXPECT_TRUE(store.IsDirty());
    // Reading with the wrong type returns the given default rather than converting the stored int.
    EXPECT_EQ(store.GetFloat("k", 2.5f), 2.5f);
    EXPECT_EQ(store.GetString("k", "d"), "d");
    EXPECT_EQ(store.GetInt("k", 7), 1);
    EXPECT_TRUE(store.HasKey("k"));
    store.SetString("k", "text"); // overwrite changes the kind
    EXPECT_EQ(store.GetInt("k", 7), 7);
    EXPECT_EQ(store.GetString("k", ""), "text");
    // Byte order of keys: a prefix comes first, bytes compare unsigned.
    store.SetInt("ab", 0);
    store.SetInt("a", 0);
    // The lead byte 0xC3 is above every ASCII byte when compared unsigned, so this key sorts after
    // k.
    store.SetInt("\xC3\xA9", 0);
    std::vector<std::string> keys;
    for (const auto& entry : store.GetEntries())
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "ab", "k", "\xC3\xA9"}));
}

TEST(PrefsBase64Test, EncodeAndLenientDecode)
{
    // A raw byte string and its Base64 text; every pair must encode and decode both ways.
    struct Case
    {
        std::string bytes;
        const char* text;
    };
    // Inputs of 1, 2 and 3 bytes show the padding: 1 byte needs two fill characters, 2 bytes need
    // one, and 3 bytes fill four characters exactly.
    for (const Case& c :
         {Case{"", ""}, Case{"A", "QQ=="}, Case{"AB", "QUI="}, Case{"ABC", "QUJD"},
          Case{std::string("\0\xFF\x10", 3), "AP8Q"}, Case{"hello world", "aGVsbG8gd29ybGQ="}})
    {
        EXPECT_EQ(EncodeBase64(c.bytes), c.text);
        EXPECT_EQ(DecodeBase64(c.text), c.bytes);
    }
    EXPECT_EQ(DecodeBase64("QUJD=QUJD"), "ABC") << "stops at the fill character";
    // Three characters carry 18 bits, enough for two whole bytes, so missing padding is tolerated.
    EXPECT_EQ(DecodeBase64("QUJ"), "AB");
    // Five characters are one full group plus 6 bits, fewer than a byte, so only the first three
    // bytes come out.
    EXPECT_EQ(DecodeBase64("QUJDQ"), "ABC") << "a lone final character yields nothing";
    EXPECT_EQ(DecodeBase64("QU JD"), "A") << "stops at any other character";
}

TEST(PrefsFileTest, WriterIsByteExact)
{
    PreferenceStore store;
    store.SetInt("b", -42);
    store.SetFloat("c", 15000000.0f);
    store.SetFloat("d", 0.5f);
    store.SetString("e", "x");
    store.SetString("f", "");
    store.SetInt("a\"<>&'\t\n", 3);
    // The expected text fixes the format: entries sorted by key, one tab-indented line each,
    // floats in short general form such as 1.5e+07, strings as Base64 so x becomes eA==, an empty
    // string as an empty element, and no newline after the closing tag.
    EXPECT_EQ(BuildPrefsText(store),
              "<plorn_prefs version_major=\"1\" version_minor=\"1\">\n"
              "\t<pref name=\"a&quot;&lt;&gt;&amp;&apos;&#x09;&#x0A;\" type=\"int\">3</pref>\n"
              "\t<pref name=\"b\" type=\"int\">-42</pref>\n"
              "\t<pref name=\"c\" type=\"float\">1.5e+07</pref>\n"
              "\t<pref name=\"d\" type=\"float\">0.5</pref>\n"
              "\t<pref name=\"e\" type=\"string\">eA==</pref>\n"
              "\t<pref name=\"f\" type=\"string\"></pref>\n"
              "</plorn_prefs>");
}

TEST(PrefsFileTest, EscapingOfControlBytesAndAmpersands)
{
    // Bytes below 0x20 become two-digit uppercase hex references, while a space is left alone.
    EXPECT_EQ(EscapePrefKey(std::string("\x01\x1F ", 3)), "&#x01;&#x1F; ");
    // An ampersand is always escaped, also before "#x", so a key never changes on the way through the file.
    EXPECT_EQ(EscapePrefKey("a&#x41;"), "a&amp;#x41;");
    // Bytes at or above 0x80 pass through, so UTF-8 keys are written as they are.
    EXPECT_EQ(EscapePrefKey("\xC3\xA9"), "\xC3\xA9");
}

TEST(PrefsFileTest, RoundTripOfAwkwardKeysAndValues)
{
    PreferenceStore out;
    // XML attribute handling would turn raw tab, newline and CR into spaces, and leading or
    // trailing spaces must also survive, so these keys check that escaping brings each key back
    // unchanged.
    const std::vector<std::string> keys = {"quote\"d",   "less<than",         "tab\there",
                                           "new\nline",  "amp&#x41;",         "cr\rhere",
                                           "  spaced  ", "\xC3\xA9t\xC3\xA9", "apos'"};
    int32_t i = 0;
    for (const std::string& key : keys)
        out.SetInt(key, i++);
    out.SetString("one byte", "Z");
    // Binary data with a zero byte, a 0xFF byte and a newline survives only because strings are
    // stored as Base64.
    out.SetString("binary", std::string("\0\x01\xFF  two  spaces\n", 18));
    out.SetFloat("fifteen million", 15000000.0f);
    out.SetFloat("negative", -0.125f);
    out.SetInt("min", INT32_MIN);
    out.SetString("empty", "");

    PreferenceStore in;
    // An entry already in the target store that the text does not mention must survive, showing
    // that reading merges into the store.
    in.PutFromFile("memory only", PrefValue{PrefKind::kInt, "", 9, 0.0f});
    ASSERT_TRUE(ReadPrefsText(BuildPrefsText(out), in));
    i = 0;
    for (const std::string& key : keys)
        EXPECT_EQ(in.GetInt(key, -1), i++) << key;
    EXPECT_EQ(in.GetString("one byte", ""), "Z");
    EXPECT_EQ(in.GetString("binary", ""), std::string("\0\x01\xFF  two  spaces\n", 18));
    EXPECT_EQ(in.GetFloat("fifteen million", 0.0f), 15000000.0f);
    EXPECT_EQ(in.GetFloat("negative", 0.0f), -0.125f);
    EXPECT_EQ(in.GetInt("min", 0), INT32_MIN);
    EXPECT_FALSE(in.HasKey("empty")) << "an empty string element is skipped";
    EXPECT_EQ(in.GetInt("memory only", 0), 9);
    EXPECT_FALSE(in.IsDirty()) << "reading does not touch dirty";
}

TEST(PrefsFileTest, AStandardXmlParserReadsTheSameValues)
{
    PreferenceStore store;
    store.SetInt("tab\tkey", 5);
    store.SetString("quote\"key", "value<&>");
    store.SetFloat("f", 2.25f);
    std::string text = BuildPrefsText(store);

    // Independent check with the system's xmllint when present; TinyXML below in any case.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
    {
        char pattern[] = "/tmp/plorn-prefs-xml-XXXXXX";
        // mkstemp creates the file and returns an open descriptor; it is closed at once and the
        // file is then written by path.
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        WriteWholeFile(pattern, text);
        EXPECT_EQ(std::system((std::string("xmllint --noout ") + pattern).c_str()), 0);
        // The tab inside the XPath name is a literal tab; xmllint must match it against the
        // escaped tab in the attribute, showing the escape decodes back to the original key.
        std::string cmd = std::string("xmllint --xpath 'string(//pref[@name=\"tab\tkey\"])' ") + pattern +
                          " > " + pattern + ".out";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        // xmllint prints the string result followed by a newline.
        EXPECT_EQ(ReadWholeFile(std::string(pattern) + ".out"), "5\n");
        unlink(pattern);
        unlink((std::string(pattern) + ".out").c_str());
    }

    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
    std::map<std::string, std::pair<std::string, std::string>> seen;
    // Each pref element's name, type and raw text are collected; GetText returns null for an empty
    // element, which is mapped to an empty string.
    for (TiXmlElement* e = doc.RootElement()->FirstChildElement("pref"); e; e = e->NextSiblingElement("pref"))
        seen[e->Attribute("name")] = {e->Attribute("type"), e->GetText() ? e->GetText() : ""};
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen["tab\tkey"], (std::pair<std::string, std::string>{"int", "5"}));
    EXPECT_EQ(seen["quote\"key"].first, "string");
    // TinyXML yields the Base64 text; decoding it must give back the original value with its
    // XML-special characters.
    EXPECT_EQ(DecodeBase64(seen["quote\"key"].second), "value<&>");
    EXPECT_EQ(seen["f"], (std::pair<std::string, std::string>{"float", "2.25"}));
}

TEST(PrefsFileTest, ReaderVersionsAndLooseNumbers)
{
    // One document, the key to look up, and the expected kind and value formatted the way the loop
    // below prints them.
    struct Case
    {
        const char* document;
        const char* key;
        std::string expected; // "int:N", "float:X", "string:S" or "absent"
    };
    // The cases cover: strings are Base64-decoded only under version 1.1, so version 1.0 or no
    // version keeps the text as is; ints take the leading number, accept a plus sign, saturate at
    // 2147483647 and read empty as 0; floats take the numeric prefix, so 3.e gives 3 and abc gives
    // 0; an unknown type, a missing name or an element other than pref is skipped. The root
    // element's name is not checked.
    const Case cases[] = {
        {"<p version_major=\"1\" version_minor=\"0\"><pref name=\"s\" type=\"string\">plain text</pref></p>",
         "s", "string:plain text"},
        {"<p><pref name=\"s\" type=\"string\">QQ==</pref></p>", "s", "string:QQ=="},
        {"<p version_major=\"1\" version_minor=\"1\"><pref name=\"s\" type=\"string\">QQ==</pref></p>", "s",
         "string:A"},
        {"<p><pref name=\"i\" type=\"int\">-12abc</pref></p>", "i", "int:-12"},
        {"<p><pref name=\"i\" type=\"int\">+7</pref></p>", "i", "int:7"},
        {"<p><pref name=\"i\" type=\"int\">99999999999</pref></p>", "i", "int:2147483647"},
        {"<p><pref name=\"i\" type=\"int\"></pref></p>", "i", "int:0"},
        {"<p><pref name=\"f\" type=\"float\">1.5e+07x</pref></p>", "f", "float:1.5e+07"},
        {"<p><pref name=\"f\" type=\"float\">-2.5E-1</pref></p>", "f", "float:-0.25"},
        {"<p><pref name=\"f\" type=\"float\">3.e</pref></p>", "f", "float:3"},
        {"<p><pref name=\"f\" type=\"float\">abc</pref></p>", "f", "float:0"},
        {"<p><pref name=\"x\" type=\"bool\">1</pref></p>", "x", "absent"},
        {"<p><pref type=\"int\">1</pref></p>", "", "absent"},
        {"<p><other name=\"o\" type=\"int\">1</other></p>", "o", "absent"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.document);
        PreferenceStore store;
        // A well-formed document returns true even when every entry in it is skipped.
        ASSERT_TRUE(ReadPrefsText(c.document, store));
        std::string got = "absent";
        auto it = store.GetEntries().find(c.key);
        if (it != store.GetEntries().end())
        {
            std::ostringstream s;
            // The float is printed with the default stream precision, so 15000000 shows as
            // 1.5e+07.
            if (it->second.kind == PrefKind::kInt)
                s << "int:" << it->second.intValue;
            else if (it->second.kind == PrefKind::kFloat)
                s << "float:" << it->second.floatValue;
            else
                s << "string:" << it->second.stringValue;
            got = s.str();
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(PrefsFileTest, BrokenDocumentsChangeNothing)
{
    // An empty text, a root that is never closed, plain text and a malformed tag must all fail.
    for (const char* text :
         {"", "<p><pref name=\"a\" type=\"int\">1</pref>", "not xml", "<p><pref name=\"a\"</p>"})
    {
        PreferenceStore store;
        store.SetInt("keep", 1);
        // The second document holds a complete pref before the error, yet nothing is added, so
        // reading is all or nothing.
        EXPECT_FALSE(ReadPrefsText(text, store)) << text;
        EXPECT_EQ(store.GetEntries().size(), 1u);
        EXPECT_FALSE(store.HasKey("a"));
    }
}

TEST_F(PrefsFolderTest, FolderFromXdgWithCreationAndCachingOnlyWithPlayerSettings)
{
    // The folder creation message goes to standard output, so it is captured to be checked.
    testing::internal::CaptureStdout();
    std::string unknown = GetPrefsFolder();
    std::string printed = testing::internal::GetCapturedStdout();
    // With no PlayerSettings manager, company and product both fall back to unknown, and the
    // folders are created on demand.
    EXPECT_EQ(unknown, m_Root + "/plorn3d/unknown/unknown");
    EXPECT_TRUE(fs::is_directory(unknown));
    EXPECT_NE(printed.find("PlayerPrefs - Creating folder: " + m_Root + "/plorn3d/unknown\n"),
              std::string::npos)
        << printed;

    // PlayerSettings can be created only once the serialization and player classes are registered
    // and initialized.
    RegisterSerializationClasses();
    RegisterPlayerClasses();
    InitializeAllClasses();
    PlayerSettings* settings = CreateObject<PlayerSettings>();
    settings->companyName = "Acme";
    settings->productName = "Rocket";
    SetGlobalManager(kPlayerSettingsSlot, settings);
    std::string folder = GetPrefsFolder();
    EXPECT_EQ(folder, m_Root + "/plorn3d/Acme/Rocket") << "an \"unknown\" result is not cached";
    // Changing the product name after the lookup must not move the folder, because that result
    // came from PlayerSettings and was cached.
    settings->productName = "Other";
    EXPECT_EQ(GetPrefsFolder(), folder) << "a result with player settings is cached";
    DestroySingleObject(settings);
}

TEST_F(PrefsFolderTest, HomeFallbackAndNoHome)
{
    std::string home = m_Root + "/home/";
    // Without XDG_CONFIG_HOME the folder is built under HOME/.config; the trailing slash on HOME
    // gives no doubled slash in the result.
    unsetenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(GetPrefsFolder(), m_Root + "/home/.config/plorn3d/unknown/unknown");

    // With neither variable set there is no folder: GetPrefsFolder returns an empty string, and
    // syncing only prints a message and leaves the store untouched.
    unsetenv("HOME");
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetPrefsFolder(), "");
    PreferenceStore store;
    store.SetInt("a", 1);
    SyncPreferences(store);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Unable to synchronize player prefs\n"), std::string::npos) << printed;
    EXPECT_EQ(store.GetInt("a", 0), 1);
    // HOME is restored only if it was set before, so later tests see the same environment.
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(PrefsFolderTest, SyncWritesWhenDirtyAndMergesWhenClean)
{
    std::string file = m_Root + "/plorn3d/unknown/unknown/prefs";
    PreferenceStore first;
    // A clean store with no file on disk causes no write.
    SyncPreferences(first); // clean and no file yet: nothing happens
    EXPECT_FALSE(fs::exists(file));
    first.SetInt("level", 3);
    first.SetString("name", "Ann");
    // A dirty store is written out whole, and the file matches BuildPrefsText exactly.
    SyncPreferences(first);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadWholeFile(file), BuildPrefsText(first));

    PreferenceStore second;
    // This store holds only PutFromFile entries and is clean, so syncing reads the file and merges
    // it in.
    second.PutFromFile("memory", PrefValue{PrefKind::kInt, "", 1, 0.0f});
    second.PutFromFile("level", PrefValue{PrefKind::kInt, "", 99, 0.0f});
    SyncPreferences(second);
    EXPECT_EQ(second.GetInt("level", 0), 3) << "file entries overwrite";
    EXPECT_EQ(second.GetString("name", ""), "Ann");
    EXPECT_EQ(second.GetInt("memory", 0), 1) << "memory-only entries stay";

    // No temporary files are left behind.
    int count = 0;
    // After two syncs the folder must hold exactly one regular file, the prefs file itself.
    for (const auto& entry : fs::directory_iterator(m_Root + "/plorn3d/unknown/unknown"))
        count += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(count, 1);
}

TEST_F(PrefsFolderTest, AFailedWriteLeavesTheOldFileIntact)
{
    // A write into a folder that does not exist fails.
    EXPECT_FALSE(WritePrefsFile(m_Root + "/no/such/folder/prefs", "x"));

    // A rename over a non-empty folder fails: the target stays and no temporary file is left.
    std::string blocked = m_Root + "/blocked";
    fs::create_directories(blocked + "/prefs");
    WriteWholeFile(blocked + "/prefs/inside", "old");
    EXPECT_FALSE(WritePrefsFile(blocked + "/prefs", "new content"));
    EXPECT_EQ(ReadWholeFile(blocked + "/prefs/inside"), "old");
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(blocked))
        entries += entry.path().filename() == "prefs" ? 0 : 1;
    EXPECT_EQ(entries, 0);

    std::string file = m_Root + "/prefs";
    WriteWholeFile(file, "old content");
    // An existing file is replaced whole by the new content.
    EXPECT_TRUE(WritePrefsFile(file, "new content"));
    EXPECT_EQ(ReadWholeFile(file), "new content");
    // The root user is not bound by folder permissions, so the read-only check runs only for other
    // users.
    if (geteuid() != 0)
    {
        // Mode 0500 forbids creating entries in the folder, so no temporary file can be made; the
        // write must fail and keep the old content.
        ASSERT_EQ(chmod(m_Root.c_str(), 0500), 0);
        EXPECT_FALSE(WritePrefsFile(file, "third"));
        // Write permission is restored so TearDown can remove the folder.
        chmod(m_Root.c_str(), 0700);
        EXPECT_EQ(ReadWholeFile(file), "new content");
    }
}
