// Option queries: case folding of letters only, one leading dash, values up to the next option, and the
// flags computed when the command line is stored.
#include "Player/Startup/CommandLine.h"
#include "StartupTestSupport.h"
#include <gtest/gtest.h>

using StartupTest::Arguments;

// HasOption matches only when the argument is one dash followed by the whole name, with 'A'-'Z'
// and 'a'-'z' treated as equal and every other byte compared exactly. "-[" against "{" and "-@"
// against "`" pair bytes that differ by 0x20, the same gap as between upper- and lower-case
// letters, so a fold that merely set that bit would wrongly match them. The bytes above 0x7F must
// be equal, while an ASCII 'T' beside them still folds. A lone "-" is the option with the empty
// name.
TEST(StartupCommandLine, HasOptionFoldsAsciiLettersOnBothSidesAndNothingElse)
{
    struct Case
    {
        const char* argument;
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"-screen-width", "screen-width", true},
        {"-SCREEN-WIDTH", "screen-width", true},
        {"-screen-width", "SCREEN-WIDTH", true},
        {"-RunNativeTests", "runnativetests", true},
        {"--screen-width", "screen-width", false}, // two dashes
        {"screen-width", "screen-width", false},   // no dash
        {"-screen-widt", "screen-width", false},
        {"-screen-width2", "screen-width", false},
        {"-screen_width", "screen-width", false},           // '_' and '-' are not folded together
        {"-\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false}, // bytes above ASCII are not folded
        {"-\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9", true},
        {"-[", "{", false}, // 'A'-'Z' only: '[' is not an upper-case '{'
        {"-@", "`", false},
        {"-", "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.argument) + " / " + c.name);
        // The first entry is the program name, so only the second argument is ever looked at as an
        // option.
        Arguments arguments{"/games/run.x86", c.argument};
        CommandLine commandLine(arguments.Argc(), arguments.Argv());
        EXPECT_EQ(commandLine.HasOption(c.name), c.expected);
    }
}

// Index 0 is skipped for options and flags even when it looks like one. GetArgc and GetArgv still
// report the full line, and EXPECT_EQ on pointers checks that the very argv array passed in is
// handed back.
TEST(StartupCommandLine, ProgramNameIsNeverAnOption)
{
    Arguments arguments{"-batchmode"};
    CommandLine commandLine(arguments.Argc(), arguments.Argv());
    EXPECT_FALSE(commandLine.HasOption("batchmode"));
    EXPECT_FALSE(commandLine.IsBatchMode());
    EXPECT_EQ(commandLine.GetArgc(), 1);
    EXPECT_EQ(commandLine.GetArgv(), arguments.Argv());
}

// Values are gathered after the first "-a" only, up to the next argument that starts with a dash.
// So "four" after the second "-a" is never seen. GetOptionValue gives the first value, or "" when
// there is none.
TEST(StartupCommandLine, OptionValuesRunUpToTheNextOption)
{
    Arguments arguments{"run", "-a", "one", "two", "-b", "-c", "three", "-a", "four", "-empty"};
    CommandLine commandLine(arguments.Argc(), arguments.Argv());
    EXPECT_EQ(commandLine.GetOptionValues("a"), (std::vector<std::string>{"one", "two"})); // first match only
    EXPECT_EQ(commandLine.GetOptionValue("a"), "one");
    EXPECT_TRUE(commandLine.GetOptionValues("b").empty()); // directly followed by an option
    EXPECT_EQ(commandLine.GetOptionValue("b"), "");
    EXPECT_EQ(commandLine.GetOptionValues("C"), (std::vector<std::string>{"three"}));
    EXPECT_TRUE(commandLine.GetOptionValues("empty").empty()); // last on the line
    EXPECT_TRUE(commandLine.GetOptionValues("missing").empty());
    EXPECT_EQ(commandLine.GetOptionValue("missing"), "");
    // "one" is a value, not an option.
    EXPECT_FALSE(commandLine.HasOption("one"));
}

// Only a leading '-' ends the values, so an empty argument still counts as a value.
TEST(StartupCommandLine, ValuesMayBeEmptyTextsButNotDashTexts)
{
    Arguments arguments{"run", "-logfile", "", "-x", "-5"};
    CommandLine commandLine(arguments.Argc(), arguments.Argv());
    EXPECT_EQ(commandLine.GetOptionValues("logfile"), (std::vector<std::string>{""}));
    // A negative number begins with "-", so it ends the values.
    EXPECT_TRUE(commandLine.GetOptionValues("x").empty());
}

// The four flags come from option matches made in the constructor. In these rows IsInteractive is
// true exactly when neither batch mode nor automated is set; native tests leave it alone.
// "--batchmode" sets nothing, because a second dash becomes part of the name.
TEST(StartupCommandLine, FlagsAreComputedOnceWhenStored)
{
    struct Case
    {
        std::vector<const char*> arguments;
        bool batch, automated, nativeTests, interactive;
    };
    const Case cases[] = {
        {{"run"}, false, false, false, true},
        {{"run", "-batchmode"}, true, false, false, false},
        {{"run", "-AUTOMATED"}, false, true, false, false},
        {{"run", "-runNativeTests"}, false, false, true, true},
        {{"run", "-batchmode", "-automated", "-runnativetests"}, true, true, true, false},
        {{"run", "--batchmode"}, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments.size());
        std::vector<const char*> argv = c.arguments;
        // vector::data() gives the const char** the constructor takes; argv must outlive
        // commandLine, since GetArgv hands the same pointer back.
        CommandLine commandLine(int(argv.size()), argv.data());
        EXPECT_EQ(commandLine.IsBatchMode(), c.batch);
        EXPECT_EQ(commandLine.IsAutomated(), c.automated);
        EXPECT_EQ(commandLine.IsRunNativeTests(), c.nativeTests);
        EXPECT_EQ(commandLine.IsInteractive(), c.interactive);
    }
}

// SetBatchMode replaces the value read from "-batchmode", and IsInteractive follows the new value
// in both directions.
TEST(StartupCommandLine, SetBatchModeOverwritesTheFlag)
{
    Arguments arguments{"run", "-batchmode"};
    CommandLine commandLine(arguments.Argc(), arguments.Argv());
    commandLine.SetBatchMode(false);
    EXPECT_FALSE(commandLine.IsBatchMode());
    EXPECT_TRUE(commandLine.IsInteractive());
    commandLine.SetBatchMode(true);
    EXPECT_TRUE(commandLine.IsBatchMode());
    EXPECT_FALSE(commandLine.IsInteractive());
}

// The free functions answer from the process-wide line stored by SetupCommandLine. "extra" joins
// the values of "-screen-quality" because it does not begin with a dash.
TEST(StartupCommandLine, TheProcessCommandLineAnswersTheShorthands)
{
    Arguments arguments{"run", "-batchmode", "-screen-quality", "Good", "extra"};
    SetupCommandLine(arguments.Argc(), arguments.Argv());
    EXPECT_TRUE(HasOption("SCREEN-quality"));
    EXPECT_EQ(GetOptionValue("screen-quality"), "Good");
    EXPECT_EQ(GetOptionValues("screen-quality"), (std::vector<std::string>{"Good", "extra"}));
    EXPECT_TRUE(IsBatchMode());
    EXPECT_FALSE(IsAutomated());
    EXPECT_FALSE(IsRunNativeTests());
    EXPECT_FALSE(IsInteractive());
    SetBatchMode(false);
    EXPECT_TRUE(IsInteractive());
    EXPECT_EQ(GetCommandLine().GetArgv(), arguments.Argv());

    // Storing an empty line (0, nullptr) replaces the previous one: no option is found,
    // IsInteractive is true again, and no process-wide state is left behind for other tests.
    SetupCommandLine(0, nullptr);
    EXPECT_FALSE(HasOption("batchmode"));
    EXPECT_EQ(GetOptionValue("screen-quality"), "");
    EXPECT_TRUE(IsInteractive());
}
