// Where printed text goes: the opened log file with standard output and standard error redirected into it,
// standard output, and the lazily decided player log.
#include "Core/Log/Log.h"
#include "Core/Log/LogSink.h"
#include "LogTestSupport.h"
#include <sys/stat.h>

using namespace LogTest;

namespace
{
// Only names the fixture; setup and cleanup come from LogFixture.
class LogSinkTest : public LogFixture
{
};

// Device and inode identify the file a descriptor is open on. Two descriptors, or a descriptor and
// a path, can then be compared without reading either.
struct DescriptorIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const DescriptorIdentity&) const = default;
};

DescriptorIdentity IdentityOf(int descriptor)
{
    struct stat info = {};
    fstat(descriptor, &info);
    return {info.st_dev, info.st_ino};
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Uses write so the text bypasses stdio buffering and lands on the descriptor at once, as raw
// output from a library would.
void WriteToDescriptor(int descriptor, const std::string& text)
{
    ssize_t written = write(descriptor, text.data(), text.size());
    ASSERT_EQ(written, ssize_t(text.size()));
}
} // namespace

// While the log is open, both standard output and standard error must refer to the log file's own
// inode. Closing restores the descriptors found before.
TEST_F(LogSinkTest, OpenLogFileTakesOverStandardOutputAndErrorUntilClosed)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "Player.log";
    // Old content that must be gone after opening, which shows the file is truncated.
    WriteFile(path, "left over from the previous run\n");
    DescriptorIdentity stdoutBefore = IdentityOf(STDOUT_FILENO);
    DescriptorIdentity stderrBefore = IdentityOf(STDERR_FILENO);

    OpenLogFile(path.c_str());
    DescriptorIdentity stdoutWhileOpen = IdentityOf(STDOUT_FILENO);
    DescriptorIdentity stderrWhileOpen = IdentityOf(STDERR_FILENO);
    LogMessageEntry("Initialize engine", 0, "Player.cpp", 3, kLogModeLog, 0, 0, 0);
    // Text of other libraries: buffered stdio and raw descriptor writes.
    printf("printf of a library\n");
    WriteToDescriptor(STDERR_FILENO, "stderr of a library\n");
    WriteToDescriptor(STDOUT_FILENO, "stdout descriptor of a library\n");
    CloseLogRedirect(); // flushes the buffered printf into the file

    // Compared with stat of the path, so the redirected descriptors must be the log file itself,
    // not a copy.
    struct stat logInfo = {};
    ASSERT_EQ(stat(path.c_str(), &logInfo), 0);
    EXPECT_EQ(stdoutWhileOpen, (DescriptorIdentity{logInfo.st_dev, logInfo.st_ino}));
    EXPECT_EQ(stderrWhileOpen, (DescriptorIdentity{logInfo.st_dev, logInfo.st_ino}));
    EXPECT_EQ(IdentityOf(STDOUT_FILENO), stdoutBefore);
    EXPECT_EQ(IdentityOf(STDERR_FILENO), stderrBefore);

    std::string content = ReadFile(path);
    EXPECT_EQ(content.rfind("Initialize engine (Filename: Player.cpp Line: 3)\n", 0), 0u) << content;
    EXPECT_FALSE(Contains(content, "left over"));
    EXPECT_TRUE(Contains(content, "printf of a library\n")) << content;
    EXPECT_TRUE(Contains(content, "stderr of a library\n")) << content;
    EXPECT_TRUE(Contains(content, "stdout descriptor of a library\n")) << content;

    // After closing, printing goes to standard output, not to the file.
    DescriptorCapture stdoutCapture(STDOUT_FILENO);
    LogString("after close");
    printf("printf after close\n");
    std::string console = stdoutCapture.Finish();
    EXPECT_TRUE(Contains(console, "after close (Filename: "));
    EXPECT_TRUE(Contains(console, "printf after close\n"));
    // The file is unchanged after close, so nothing printed afterwards reached it.
    EXPECT_EQ(ReadFile(path), content);
}

// A printf still in stdout's buffer when the log opens ends up on the earlier stdout, not in the
// file.
TEST_F(LogSinkTest, TextBufferedBeforeOpeningStaysOnTheOldOutput)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "Player.log";
    DescriptorCapture stdoutCapture(STDOUT_FILENO);
    printf("buffered before the log opened\n");
    OpenLogFile(path.c_str());
    LogString("into the log");
    CloseLogRedirect();
    std::string console = stdoutCapture.Finish();

    EXPECT_TRUE(Contains(console, "buffered before the log opened\n"));
    EXPECT_FALSE(Contains(ReadFile(path), "buffered before"));
    EXPECT_TRUE(Contains(ReadFile(path), "into the log (Filename: "));
}

// An empty path opens no file, and text goes to standard output in the usual format.
TEST_F(LogSinkTest, EmptyPathPrintsToStandardOutput)
{
    DescriptorCapture stdoutCapture(STDOUT_FILENO);
    OpenLogFile("");
    LogMessageEntry("to the console", 0, "f", 3, kLogModeLog, 0, 0, 0);
    CloseLogRedirect();
    EXPECT_EQ(stdoutCapture.Finish(), "to the console (Filename: f Line: 3)\n");
}

// The missing parent folder isn't created for an explicit path. The file stays absent, and
// ConsolePrint's text appears on standard output.
TEST_F(LogSinkTest, UnopenableLogFileFallsBackToStandardOutput)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "missing-folder" / "Player.log";
    DescriptorCapture stdoutCapture(STDOUT_FILENO);
    OpenLogFile(path.c_str());
    ConsolePrint("Set current directory to %s\n", "/games");
    CloseLogRedirect();
    EXPECT_EQ(stdoutCapture.Finish(), "Set current directory to /games\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Opening a second file undoes the first redirection. One CloseLogRedirect then brings back the
// original stdout, and later text reaches only the second file.
TEST_F(LogSinkTest, ReopeningUndoesThePreviousRedirection)
{
    TempFolder folder;
    DescriptorIdentity stdoutBefore = IdentityOf(STDOUT_FILENO);
    OpenLogFile((folder.Path() / "first.log").c_str());
    LogString("first");
    OpenLogFile((folder.Path() / "second.log").c_str());
    LogString("second");
    CloseLogRedirect();

    EXPECT_EQ(IdentityOf(STDOUT_FILENO), stdoutBefore);
    EXPECT_FALSE(Contains(ReadFile(folder.Path() / "first.log"), "second"));
    EXPECT_TRUE(Contains(ReadFile(folder.Path() / "second.log"), "second (Filename: "));
}

namespace
{
// Answer given by the query. Tests change it between messages to steer the lazy decision.
PlayerLogSetting gPlayerLogSetting = PlayerLogSetting::NoSettings;
PlayerLogSetting QueryPlayerLogSetting()
{
    return gPlayerLogSetting;
}
} // namespace

// Before a query is set, and while it answers NoSettings, text goes to standard output and no file
// is made. The sink is only decided once the query gives a real answer.
TEST_F(LogSinkTest, WithoutPlayerSettingsMessagesReachStandardOutputAndTheSinkStaysUndecided)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "lazy.log";
    ScopedEnvironment logFile("PLORN_LOG_FILE", path.c_str());

    DescriptorCapture stdoutCapture(STDOUT_FILENO);
    LogMessageEntry("before any settings", 0, "f", 3, kLogModeLog, 0, 0, 0);
    gPlayerLogSetting = PlayerLogSetting::NoSettings;
    SetPlayerLogSettingQuery(&QueryPlayerLogSetting);
    LogMessageEntry("settings not loaded", 0, "f", 4, kLogModeLog, 0, 0, 0);
    std::string console = stdoutCapture.Finish();
    EXPECT_EQ(console,
              "before any settings (Filename: f Line: 3)\nsettings not loaded (Filename: f Line: 4)\n");
    EXPECT_FALSE(std::filesystem::exists(path));

    // Settings arrive with usePlayerLog on: the next message decides the sink.
    gPlayerLogSetting = PlayerLogSetting::On;
    LogMessageEntry("into the player log", 0, "f", 5, kLogModeLog, 0, 0, 0);
    CloseLogRedirect();
    EXPECT_EQ(ReadFile(path), "into the player log (Filename: f Line: 5)\n");
}

// Off settles the sink at the first message. The later change to On has no effect, and the file is
// never created.
TEST_F(LogSinkTest, PlayerLogOffDecidesStandardOutputForGood)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "lazy.log";
    ScopedEnvironment logFile("PLORN_LOG_FILE", path.c_str());
    gPlayerLogSetting = PlayerLogSetting::Off;
    SetPlayerLogSettingQuery(&QueryPlayerLogSetting);

    DescriptorCapture stdoutCapture(STDOUT_FILENO);
    LogString("first");
    gPlayerLogSetting = PlayerLogSetting::On;
    LogString("second");
    std::string console = stdoutCapture.Finish();

    EXPECT_TRUE(Contains(console, "first (Filename: "));
    EXPECT_TRUE(Contains(console, "second (Filename: "));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// With On and PLORN_LOG_FILE set, the first message opens that file, truncating it. It also
// redirects stdout and stderr into the file until CloseLogRedirect restores both.
TEST_F(LogSinkTest, PlayerLogOnUsesTheFileNamedByTheEnvironmentAndRedirectsOutput)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "lazy.log";
    WriteFile(path, "old content\n");
    ScopedEnvironment logFile("PLORN_LOG_FILE", path.c_str());
    gPlayerLogSetting = PlayerLogSetting::On;
    SetPlayerLogSettingQuery(&QueryPlayerLogSetting);
    DescriptorIdentity stdoutBefore = IdentityOf(STDOUT_FILENO);
    DescriptorIdentity stderrBefore = IdentityOf(STDERR_FILENO);

    LogMessageEntry("decided lazily", 4, "g.cpp", 8, kLogModeError, 0, 0, 0);
    printf("printf of a library\n");
    WriteToDescriptor(STDERR_FILENO, "stderr of a library\n");
    CloseLogRedirect();

    EXPECT_EQ(IdentityOf(STDOUT_FILENO), stdoutBefore);
    EXPECT_EQ(IdentityOf(STDERR_FILENO), stderrBefore);
    std::string content = ReadFile(path);
    EXPECT_EQ(content.rfind("decided lazily (Error: 4 Filename: g.cpp Line: 8)\n", 0), 0u) << content;
    EXPECT_FALSE(Contains(content, "old content"));
    EXPECT_TRUE(Contains(content, "printf of a library\n"));
    EXPECT_TRUE(Contains(content, "stderr of a library\n"));
}

TEST_F(LogSinkTest, PlayerLogOnWithoutOverrideGoesBelowHomeAndCreatesTheFolder)
{
    TempFolder folder;
    std::filesystem::path home = folder.Path() / "home";
    std::filesystem::create_directory(home);
    ScopedEnvironment noOverride("PLORN_LOG_FILE", "");
    // HOME ends in a slash here, and the file is still found at home/.config/plorn3d/Player.log.
    ScopedEnvironment homeVariable("HOME", (home.string() + "/").c_str());
    gPlayerLogSetting = PlayerLogSetting::On;
    SetPlayerLogSettingQuery(&QueryPlayerLogSetting);

    LogMessageEntry("below home", 0, "f", 1, kLogModeLog, 0, 0, 0);
    CloseLogRedirect();

    EXPECT_EQ(ReadFile(home / ".config" / "plorn3d" / "Player.log"), "below home (Filename: f Line: 1)\n");
}

// With neither variable set, the message is dropped rather than printed to stdout, and the sink
// stays undecided. Once HOME is set, the next message opens the file. The home folder itself
// doesn't exist yet, so every folder on the path gets created.
TEST_F(LogSinkTest, PlayerLogOnWithoutHomeDropsTextAndRetriesLater)
{
    TempFolder folder;
    std::filesystem::path home = folder.Path() / "home";
    ScopedEnvironment noOverride("PLORN_LOG_FILE", nullptr);
    gPlayerLogSetting = PlayerLogSetting::On;
    SetPlayerLogSettingQuery(&QueryPlayerLogSetting);

    std::string console;
    {
        ScopedEnvironment noHome("HOME", nullptr);
        DescriptorCapture stdoutCapture(STDOUT_FILENO);
        LogString("dropped");
        console = stdoutCapture.Finish();
    }
    ScopedEnvironment homeVariable("HOME", home.c_str());
    LogString("kept");
    CloseLogRedirect();

    EXPECT_EQ(console, "");
    std::string content = ReadFile(home / ".config" / "plorn3d" / "Player.log");
    EXPECT_FALSE(Contains(content, "dropped"));
    EXPECT_TRUE(Contains(content, "kept (Filename: ")) << content;
}

// A player log that can't be opened falls back to standard output, and its missing folder isn't
// created.
TEST_F(LogSinkTest, UnopenablePlayerLogFallsBackToStandardOutput)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "no-such-folder" / "lazy.log";
    ScopedEnvironment logFile("PLORN_LOG_FILE", path.c_str());
    gPlayerLogSetting = PlayerLogSetting::On;
    SetPlayerLogSettingQuery(&QueryPlayerLogSetting);

    DescriptorCapture stdoutCapture(STDOUT_FILENO);
    LogMessageEntry("still printed", 0, "f", 2, kLogModeLog, 0, 0, 0);
    EXPECT_EQ(stdoutCapture.Finish(), "still printed (Filename: f Line: 2)\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}
