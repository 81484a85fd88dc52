// The start-up option table: thresholds, quality names, monitor numbering, overriding order of the
// renderer options, the effects on the log and the full-screen preference, and "quit-after-frames".
#include "Core/Log/LogCleanedSink.h"
#include "Player/Preferences/PreferenceStore.h"
#include "Player/Startup/CommandLine.h"
#include "Player/Startup/StartupOptions.h"
#include "StartupTestSupport.h"
#include <climits>
#include <gtest/gtest.h>

using namespace LogTest;
using StartupTest::Arguments;

namespace
{
// One vector per hook, each holding what that hook received in call order.
struct Recorded
{
    std::vector<int32_t> fullscreenPreferences;
    std::vector<std::string> logFiles;
    std::vector<FILE*> cleanedFiles;
};

// A function-local static lets the capture-less lambdas below reach the record without capturing
// anything.
Recorded& Effects()
{
    static Recorded recorded;
    return recorded;
}

// Each call clears the record, so after a Read it holds only that Read's hook calls.
// addCleanedLogFile only stores the pointer and returns true.
StartupOptionEffects RecordingEffects()
{
    Effects() = Recorded();
    StartupOptionEffects effects;
    effects.setFullscreenPreference = [](int32_t value) { Effects().fullscreenPreferences.push_back(value); };
    effects.openLogFile = [](const char* path) { Effects().logFiles.push_back(path); };
    effects.addCleanedLogFile = [](FILE* file)
    {
        Effects().cleanedFiles.push_back(file);
        return true;
    };
    return effects;
}

// The command line is built from the list and read with fresh recording effects. Only the options
// are returned; the record stays in Effects().
StartupOptions Read(std::initializer_list<const char*> list)
{
    Arguments arguments(list);
    CommandLine commandLine(arguments.Argc(), arguments.Argv());
    StartupOptions options;
    ReadStartupOptions(commandLine, options, RecordingEffects());
    return options;
}

// Closes any cleaned log file a test opened before the log fixture's own teardown, so later tests
// cannot print into it.
class StartupOptionsTest : public LogFixture
{
protected:
    void TearDown() override
    {
        CloseStartupCleanedLogFile();
        LogFixture::TearDown();
    }
};
} // namespace

// -1 marks an integer option that was not given. The threading mode starts at 3 and the context
// level at 0. With no options given, no hook is called.
TEST_F(StartupOptionsTest, NothingGivenKeepsTheInitialValues)
{
    StartupOptions options = Read({"run"});
    EXPECT_EQ(options.requestedFullscreen, -1);
    EXPECT_EQ(options.requestedWidth, -1);
    EXPECT_EQ(options.requestedHeight, -1);
    EXPECT_EQ(options.requestedQuality, -1);
    EXPECT_EQ(options.requestedMonitor, -1);
    EXPECT_FALSE(options.noGraphics);
    EXPECT_FALSE(options.noLog);
    EXPECT_FALSE(options.popupWindow);
    EXPECT_FALSE(options.singleInstance);
    EXPECT_EQ(options.graphicsThreadingMode, 3);
    EXPECT_EQ(options.forcedRenderer, -1);
    EXPECT_EQ(options.forcedContextLevel, 0);
    EXPECT_EQ(options.quitAfterFrames, -1);
    EXPECT_TRUE(Effects().fullscreenPreferences.empty());
    EXPECT_TRUE(Effects().logFiles.empty());
    EXPECT_TRUE(Effects().cleanedFiles.empty());
}

// Width below 300 or height below 200 is dropped to -1. Text reads its leading digits, so "640px"
// gives 640 and "abc" gives 0, which is then dropped. "-800" starts with a dash, so the option has
// no value and reads as 0. An over-large number saturates to INT32_MAX.
TEST_F(StartupOptionsTest, ScreenSizeThresholds)
{
    struct Case
    {
        const char* width;
        const char* height;
        int32_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"299", "199", -1, -1},
        {"300", "200", 300, 200},
        {"1920", "1080", 1920, 1080},
        {"abc", "x", -1, -1},
        {"-800", "-600", -1, -1},
        {"640px", "480px", 640, 480},
        {"99999999999", "99999999999", INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.width) + "x" + c.height);
        StartupOptions options = Read({"run", "-screen-width", c.width, "-SCREEN-HEIGHT", c.height});
        EXPECT_EQ(options.requestedWidth, c.expectedWidth);
        EXPECT_EQ(options.requestedHeight, c.expectedHeight);
    }
}

// The six names are matched without regard to letter case and map to 0 through 5. Anything else
// reads as a number from its leading digits, so "3extra" gives 3, while "ultra" and "fantastic!"
// give 0.
TEST_F(StartupOptionsTest, ScreenQualityNamesAndNumbers)
{
    struct Case
    {
        const char* value;
        int32_t expected;
    };
    const Case cases[] = {
        {"fastest", 0}, {"Fast", 1}, {"SIMPLE", 2}, {"good", 3},   {"Beautiful", 4},  {"Fantastic", 5},
        {"7", 7},       {"0", 0},    {"ultra", 0},  {"3extra", 3}, {"fantastic!", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Read({"run", "-screen-quality", c.value}).requestedQuality, c.expected);
        EXPECT_EQ(ReadQualityOption(c.value), c.expected);
    }
    // A negative number is not kept. On the command line it cannot even be given: it begins with "-", so
    // the option has no value, which reads as 0.
    EXPECT_EQ(ReadQualityOption("-1"), -1);
    EXPECT_EQ(Read({"run", "-screen-quality", "-1"}).requestedQuality, 0);
}

TEST_F(StartupOptionsTest, MonitorIsCountedFromOne)
{
    // The value is counted from one and stored from zero: 1 gives 0 and 3 gives 2.
    EXPECT_EQ(Read({"run", "-monitor", "1"}).requestedMonitor, 0);
    EXPECT_EQ(Read({"run", "-monitor", "3"}).requestedMonitor, 2);
    // 0 leaves the preference's monitor in force.
    EXPECT_EQ(Read({"run", "-monitor", "0"}).requestedMonitor, -1);
    // A negative number ends the option's values, so "-monitor -5" reads as 0.
    EXPECT_EQ(Read({"run", "-monitor", "-5"}).requestedMonitor, -1);
}

// The value is stored in the options and handed to setFullscreenPreference at once. Each Read
// clears the record, so the second check sees only the "1".
TEST_F(StartupOptionsTest, FullscreenIsKeptAndWrittenToThePreferenceAtOnce)
{
    StartupOptions options = Read({"run", "-screen-fullscreen", "0"});
    EXPECT_EQ(options.requestedFullscreen, 0);
    EXPECT_EQ(Effects().fullscreenPreferences, (std::vector<int32_t>{0}));

    options = Read({"run", "-screen-fullscreen", "1"});
    EXPECT_EQ(options.requestedFullscreen, 1);
    EXPECT_EQ(Effects().fullscreenPreferences, (std::vector<int32_t>{1}));

    // Without a preference writer the option is still read.
    Arguments arguments{"run", "-screen-fullscreen", "1"};
    CommandLine commandLine(arguments.Argc(), arguments.Argv());
    StartupOptions plain;
    StartupOptionEffects none = RecordingEffects();
    // A null hook is skipped without error, and the option is still stored.
    none.setFullscreenPreference = nullptr;
    ReadStartupOptions(commandLine, plain, none);
    EXPECT_EQ(plain.requestedFullscreen, 1);
    EXPECT_TRUE(Effects().fullscreenPreferences.empty());
}

// Default-constructed effects write the value to the process-wide PreferenceStore. The key's
// earlier state is saved first and put back afterwards.
TEST_F(StartupOptionsTest, FullscreenGoesToThePreferenceStoreByDefault)
{
    PreferenceStore& store = GetPreferenceStore();
    bool hadKey = store.HasKey(kFullscreenPreferenceKey);
    int32_t oldValue = store.GetInt(kFullscreenPreferenceKey, 0);
    for (const char* value : {"1", "0"})
    {
        Arguments arguments{"run", "-screen-fullscreen", value};
        CommandLine commandLine(arguments.Argc(), arguments.Argv());
        StartupOptions options;
        ReadStartupOptions(commandLine, options, StartupOptionEffects());
        // The key is given here as literal text, so this also checks that it is the text of
        // kFullscreenPreferenceKey. The -7 default can only come back if nothing was written.
        EXPECT_EQ(store.GetInt("Screenmanager Is Fullscreen mode", -7), ReadOptionInteger(value));
    }
    if (hadKey)
        store.SetInt(kFullscreenPreferenceKey, oldValue);
    else
        store.DeleteKey(kFullscreenPreferenceKey);
}

// "-force-gfx-direct" (0) is checked first, then "st" (2), then "mt" (1), whatever their order on
// the line. With none of them given, the mode stays 3.
TEST_F(StartupOptionsTest, GraphicsThreadingOptionsInTheirTestOrder)
{
    struct Case
    {
        std::initializer_list<const char*> arguments;
        int32_t expected;
    };
    const Case cases[] = {
        {{"run", "-force-gfx-direct"}, 0},
        {{"run", "-force-gfx-mt"}, 1},
        {{"run", "-force-gfx-st"}, 2},
        {{"run", "-force-gfx-mt", "-force-gfx-st"}, 2},     // st is tested before mt
        {{"run", "-force-gfx-st", "-force-gfx-direct"}, 0}, // direct first of all
        {{"run", "-force-gfx-mt", "-force-gfx-direct", "-force-gfx-st"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Read(c.arguments).graphicsThreadingMode, c.expected);
    }
}

// Each "-force-glcoreXY" sets renderer 17 with levels 6 through 13, and plain "-force-glcore"
// means 13. Among several, the lower version wins whatever the line order: 45 with 41 gives 9.
// "-force-opengl" overrides with renderer 0 and level 5. "-nographics" sets renderer 4 but keeps
// the level chosen by a glcore option.
TEST_F(StartupOptionsTest, RendererAndContextLevelOptions)
{
    struct Case
    {
        std::initializer_list<const char*> arguments;
        int32_t renderer, level;
    };
    const Case cases[] = {
        {{"run", "-force-glcore32"}, 17, 6},
        {{"run", "-force-glcore33"}, 17, 7},
        {{"run", "-force-glcore40"}, 17, 8},
        {{"run", "-force-glcore41"}, 17, 9},
        {{"run", "-force-glcore42"}, 17, 10},
        {{"run", "-force-glcore43"}, 17, 11},
        {{"run", "-force-glcore44"}, 17, 12},
        {{"run", "-force-glcore45"}, 17, 13},
        {{"run", "-force-glcore"}, 17, 13},
        {{"run", "-force-opengl"}, 0, 5},
        {{"run", "-force-glcore", "-force-glcore33"}, 17, 7}, // table order, not line order
        {{"run", "-force-glcore45", "-force-glcore41"}, 17, 9},
        {{"run", "-force-opengl", "-force-glcore32"}, 0, 5}, // force-opengl overrides
        {{"run", "-nographics"}, 4, 0},
        {{"run", "-nographics", "-force-glcore"}, 4, 13}, // no graphics: the renderer is "Null" whatever
    };
    for (const Case& c : cases)
    {
        // Labels each row with the first option after the program name.
        SCOPED_TRACE(std::string(*(c.arguments.begin() + 1)));
        StartupOptions options = Read(c.arguments);
        EXPECT_EQ(options.forcedRenderer, c.renderer);
        EXPECT_EQ(options.forcedContextLevel, c.level);
    }
}

// ReadStartupOptions changes the command line it is given: "-nographics" turns on batch mode, so
// IsInteractive becomes false.
TEST_F(StartupOptionsTest, NoGraphicsSwitchesTheCommandLineToBatchMode)
{
    Arguments arguments{"run", "-nographics"};
    CommandLine commandLine(arguments.Argc(), arguments.Argv());
    ASSERT_FALSE(commandLine.IsBatchMode());
    StartupOptions options;
    ReadStartupOptions(commandLine, options, RecordingEffects());
    EXPECT_TRUE(options.noGraphics);
    EXPECT_TRUE(commandLine.IsBatchMode());
    EXPECT_FALSE(commandLine.IsInteractive());
}

// These are plain presence checks, so letter case does not matter ("-NOLOG").
TEST_F(StartupOptionsTest, FlagOptions)
{
    StartupOptions options = Read({"run", "-single-instance", "-NOLOG", "-popupwindow"});
    EXPECT_TRUE(options.singleInstance);
    EXPECT_TRUE(options.noLog);
    EXPECT_TRUE(options.popupWindow);
    EXPECT_FALSE(options.noGraphics);
}

// openLogFile is called exactly once: with the value, or with "" when "-logfile" has no value.
// "-nolog" does not stop the call.
TEST_F(StartupOptionsTest, LogFileValueOrStandardOutput)
{
    struct Case
    {
        std::initializer_list<const char*> arguments;
        std::string expectedPath;
    };
    const Case cases[] = {
        {{"run", "-logfile", "/tmp/x/Player.log"}, "/tmp/x/Player.log"},
        {{"run", "-logfile", "-batchmode"}, ""}, // followed by another option: standard output
        {{"run", "-batchmode", "-logfile"}, ""}, // last on the line
        {{"run", "-logfile", "/tmp/y.log", "-nolog"}, "/tmp/y.log"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expectedPath);
        Read(c.arguments);
        EXPECT_EQ(Effects().logFiles, (std::vector<std::string>{c.expectedPath}));
    }
}

// With the default effects, "-logfile" sends console output to the named file at once, even
// alongside "-nolog". The redirect is ended before the file is read back.
TEST_F(StartupOptionsTest, LogFileOptionOpensTheRealLogAtOnce)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "Given.log";
    Arguments arguments{"run", "-logfile", path.c_str(), "-nolog"};
    CommandLine commandLine(arguments.Argc(), arguments.Argv());
    StartupOptions options;
    ReadStartupOptions(commandLine, options, StartupOptionEffects());
    ConsolePrint("written to the given log\n");
    CloseLogRedirect();
    EXPECT_TRUE(options.noLog);
    EXPECT_NE(ReadFile(path).find("written to the given log"), std::string::npos);
}

// The default Player log is wanted only when neither "-nolog" nor "-logfile" is present.
// "-logfile" counts even without a value.
TEST_F(StartupOptionsTest, DefaultPlayerLogOnlyWithoutNoLogAndLogFile)
{
    struct Case
    {
        std::initializer_list<const char*> arguments;
        bool expected;
    };
    const Case cases[] = {
        {{"run"}, true},
        {{"run", "-nolog"}, false},
        {{"run", "-logfile"}, false},
        {{"run", "-logfile", "a.log"}, false},
    };
    for (const Case& c : cases)
    {
        Arguments arguments(c.arguments);
        CommandLine commandLine(arguments.Argc(), arguments.Argv());
        StartupOptions options;
        ReadStartupOptions(commandLine, options, RecordingEffects());
        EXPECT_EQ(WantsDefaultPlayerLog(commandLine, options), c.expected);
    }
}

// The named file is emptied when the option is read, and PrintToCleanedLogFiles writes the
// formatted text to it as given. Once CloseStartupCleanedLogFile has run, later prints no longer
// reach it.
TEST_F(StartupOptionsTest, CleanedLogFileIsTruncatedAndReceivesBareMessages)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "cleaned.txt";
    WriteFile(path, "old content of the previous run\n");
    Arguments arguments{"run", "-cleanedLogFile", path.c_str()};
    CommandLine commandLine(arguments.Argc(), arguments.Argv());
    StartupOptions options;
    ReadStartupOptions(commandLine, options, StartupOptionEffects());
    EXPECT_EQ(ReadFile(path), "");

    PrintToCleanedLogFiles("%s\n\n", "bare message");
    EXPECT_EQ(ReadFile(path), "bare message\n\n");

    CloseStartupCleanedLogFile();
    PrintToCleanedLogFiles("%s\n\n", "after close");
    EXPECT_EQ(ReadFile(path), "bare message\n\n");
}

// With no value, or with a path inside a missing folder, the hook is not called. Each Read clears
// the record, so the single entry comes from the last Read, whose file can be created.
TEST_F(StartupOptionsTest, CleanedLogFileWithoutUsablePathRegistersNothing)
{
    TempFolder folder;
    std::string missing = (folder.Path() / "no" / "such" / "folder.txt").string();
    Read({"run", "-cleanedLogFile"});
    EXPECT_TRUE(Effects().cleanedFiles.empty());
    Read({"run", "-cleanedLogFile", missing.c_str()});
    EXPECT_TRUE(Effects().cleanedFiles.empty());
    Read({"run", "-cleanedLogFile", (folder.Path() / "ok.txt").c_str()});
    EXPECT_EQ(Effects().cleanedFiles.size(), 1u);
}

// Only a positive count is kept. 0, a missing value and text with no digits all leave -1.
TEST_F(StartupOptionsTest, QuitAfterFrames)
{
    EXPECT_EQ(Read({"run", "-quit-after-frames", "10"}).quitAfterFrames, 10);
    EXPECT_EQ(Read({"run", "-quit-after-frames", "1"}).quitAfterFrames, 1);
    EXPECT_EQ(Read({"run", "-quit-after-frames", "0"}).quitAfterFrames, -1);
    EXPECT_EQ(Read({"run", "-quit-after-frames"}).quitAfterFrames, -1);
    EXPECT_EQ(Read({"run", "-quit-after-frames", "many"}).quitAfterFrames, -1);
}

// The text is read in base 10 after leading spaces, stopping at the first non-digit, so "0x10"
// gives 0 and "" gives 0. Results outside the int32 range are clamped to INT32_MAX or INT32_MIN.
TEST_F(StartupOptionsTest, IntegerReading)
{
    EXPECT_EQ(ReadOptionInteger("42"), 42);
    EXPECT_EQ(ReadOptionInteger("  42"), 42);
    EXPECT_EQ(ReadOptionInteger("042"), 42); // base 10, not octal
    EXPECT_EQ(ReadOptionInteger("0x10"), 0);
    EXPECT_EQ(ReadOptionInteger(""), 0);
    EXPECT_EQ(ReadOptionInteger("-7"), -7);
    EXPECT_EQ(ReadOptionInteger("2147483648"), INT32_MAX);
    EXPECT_EQ(ReadOptionInteger("-2147483649"), INT32_MIN);
}
