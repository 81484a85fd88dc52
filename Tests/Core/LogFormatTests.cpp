// What LogMessageEntry prints, what the cleaned log receives, and what the hooks see.
#include "Core/Log/Log.h"
#include "Core/Log/LogCleanedSink.h"
#include "Core/Log/LogHooks.h"
#include "LogTestSupport.h"

using namespace LogTest;

namespace
{
// Only names the fixture for these tests; all setup comes from LogFixture.
class LogFormatTest : public LogFixture
{
};

// Logs one message in log mode with zero instance ID, identifier and target, and returns the
// single printed text. Any other count comes back as a marker such as "<0 texts>", so EXPECT_EQ
// reports the count instead of indexing into an empty vector.
std::string PrintOne(const char* message, int32_t errorNumber, const char* file, int32_t line)
{
    PrintCapture capture;
    LogMessageEntry(message, errorNumber, file, line, kLogModeLog, 0, 0, 0);
    std::vector<PrintedText> texts = capture.Take();
    if (texts.size() != 1)
        return "<" + std::to_string(texts.size()) + " texts>";
    return texts[0].text;
}
} // namespace

TEST_F(LogFormatTest, OneLineMessageWithoutErrorNumber)
{
    // One-line form: the message, a space, the parenthesised location and one newline.
    EXPECT_EQ(PrintOne("Shader compiled", 0, "f", 3), "Shader compiled (Filename: f Line: 3)\n");
}

TEST_F(LogFormatTest, MultiLineMessageWithoutErrorNumber)
{
    // Multi-line form: the message, " \n", the location in parentheses, then "\n\n". So
    // "first\nsecond" ends on four lines, counting the blank one after the location.
    EXPECT_EQ(PrintOne("first\nsecond", 0, "f", 3), "first\nsecond \n(Filename: f Line: 3)\n\n");
}

// A newline at any position switches to the multi-line form, even as the first character.
TEST_F(LogFormatTest, LeadingNewlineCountsAsMultiLine)
{
    EXPECT_EQ(PrintOne("\nafter", 0, "f", 3), "\nafter \n(Filename: f Line: 3)\n\n");
}

TEST_F(LogFormatTest, TrailingNewlineCountsAsMultiLine)
{
    // The trailing newline stays in place, so a space follows it before the " \n" that starts the
    // location line.
    EXPECT_EQ(PrintOne("before\n", 0, "f", 3), "before\n \n(Filename: f Line: 3)\n\n");
}

TEST_F(LogFormatTest, OneLineMessageWithErrorNumber)
{
    // A nonzero error number goes inside the parentheses before Filename, and a negative one keeps
    // its sign.
    EXPECT_EQ(PrintOne("Cannot open", -5, "io.cpp", 120),
              "Cannot open (Error: -5 Filename: io.cpp Line: 120)\n");
}

TEST_F(LogFormatTest, MultiLineMessageWithErrorNumber)
{
    EXPECT_EQ(PrintOne("Cannot open\nfile.bin", 2, "io.cpp", 7),
              "Cannot open\nfile.bin \n(Error: 2 Filename: io.cpp Line: 7)\n\n");
}

TEST_F(LogFormatTest, NullFileAndMessagePrintAsEmpty)
{
    // A null message and a null file print as empty strings. This leaves the leading space and two
    // spaces after "Filename:".
    EXPECT_EQ(PrintOne(nullptr, 0, nullptr, 1), " (Filename:  Line: 1)\n");
}

TEST_F(LogFormatTest, MacrosCarryTheCallersFileAndLine)
{
    PrintCapture capture;
    // Must stay directly above the macro call, since __LINE__ + 1 is the line the macro records.
    // Moving either line apart breaks the comparison.
    int expectedLine = __LINE__ + 1;
    ErrorString("value %d of %s", 7, "seven");
    std::vector<PrintedText> texts = capture.Take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].channel, kLogChannelError);
    EXPECT_EQ(texts[0].text,
              FormatString("value 7 of seven (Filename: %s Line: %d)\n", __FILE__, expectedLine));
}

TEST_F(LogFormatTest, ConsolePrintIsPlainTextOnTheConsoleChannel)
{
    int listenerCalls = 0;
    // Only a captureless lambda converts to the LogListener function pointer. The counter is
    // therefore reached through a static pointer, which is reassigned on each run.
    static int* calls = nullptr;
    calls = &listenerCalls;
    LogListener listener = [](const char*, const char*, LogType, bool) { ++*calls; };
    ASSERT_TRUE(RegisterLogListener(listener));

    PrintCapture capture;
    // ConsolePrint writes the formatted text as given, with no location suffix, on the console
    // channel, and calls no listener.
    ConsolePrint("Set current directory to %s\n", "/games/demo");
    std::vector<PrintedText> texts = capture.Take();
    UnregisterLogListener(listener);

    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].channel, kLogChannelConsole);
    EXPECT_EQ(texts[0].text, "Set current directory to /games/demo\n");
    EXPECT_EQ(listenerCalls, 0);
}

// Text that a print hook swallows never reaches the opened log file, while a hook returning true
// lets it through. The file is closed before it is read.
TEST_F(LogFormatTest, PrintHookReturningFalseKeepsTextOutOfTheLogFile)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "Player.log";
    OpenLogFile(path.c_str());
    {
        PrintCapture capture; // swallows
        LogString("swallowed");
    }
    SetLogPrintHook([](int32_t, const char*, va_list) { return true; });
    LogString("kept");
    SetLogPrintHook(nullptr);
    CloseLogRedirect();

    std::string content = ReadFile(path);
    EXPECT_EQ(content.find("swallowed"), std::string::npos);
    EXPECT_NE(content.find("kept (Filename: "), std::string::npos);
}

// The post-log slot holds one function, so the second set replaces the first and only secondCalls
// counts "once". After the slot is set to null, "after the slot is emptied" reaches neither
// counter.
TEST_F(LogFormatTest, SettingAHookSlotReplacesThePreviousHook)
{
    // Statics, so that the captureless lambdas, which must convert to function pointers, can still
    // count.
    static int firstCalls = 0;
    static int secondCalls = 0;
    firstCalls = secondCalls = 0;
    SetPostLogHook([](const char*, int32_t, const char*, int32_t, uint32_t, int32_t, int32_t, int32_t)
                   { ++firstCalls; });
    SetPostLogHook([](const char*, int32_t, const char*, int32_t, uint32_t, int32_t, int32_t, int32_t)
                   { ++secondCalls; });
    PrintCapture capture;
    LogString("once");
    SetPostLogHook(nullptr);
    LogString("after the slot is emptied");
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
}

namespace
{
// Last values seen by the pre-log hook, the listener and the post-log hook. Tests reset it by
// assigning a fresh HookRecord first.
struct HookRecord
{
    std::string listenerStackTrace;
    std::string postText;
    int32_t postErrorNumber = 0;
    std::string postFile;
    int32_t postLine = 0;
    uint32_t postMode = 0;
    int32_t postInstanceID = 0;
    int32_t postIdentifier = 0;
    int32_t postTarget = 0;
    std::string preMessage;
    std::string preFile;
    uint32_t preMode = 0;
};
HookRecord gHookRecord;

// Records what the pre-log hook is given and fills in the result. The listener stack trace goes to
// listeners and the post-log hook, the printed one is appended to the printed text, and file and
// line replace the caller's location.
void RewritingPreLogHook(const char* message, const char* file, uint32_t mode, LogPreHookResult& result)
{
    gHookRecord.preMessage = message;
    gHookRecord.preFile = file;
    gHookRecord.preMode = mode;
    result.listenerStackTrace = "Player.Update () (at Assets/Player.cs:42)";
    result.printedStackTrace = "Player:Update()";
    result.file = "Assets/Player.cs";
    result.line = 42;
}

void RecordingListener(const char*, const char* stackTrace, LogType, bool)
{
    gHookRecord.listenerStackTrace = stackTrace;
}

void RecordingPostLogHook(const char* text, int32_t errorNumber, const char* file, int32_t line,
                          uint32_t mode, int32_t instanceID, int32_t identifier, int32_t target)
{
    gHookRecord.postText = text;
    gHookRecord.postErrorNumber = errorNumber;
    gHookRecord.postFile = file;
    gHookRecord.postLine = line;
    gHookRecord.postMode = mode;
    gHookRecord.postInstanceID = instanceID;
    gHookRecord.postIdentifier = identifier;
    gHookRecord.postTarget = target;
}
} // namespace

TEST_F(LogFormatTest, PreLogHookStackTracesAndLocationReachEveryConsumer)
{
    gHookRecord = HookRecord();
    SetPreLogHook(&RewritingPreLogHook);
    SetPostLogHook(&RecordingPostLogHook);
    ASSERT_TRUE(RegisterLogListener(&RecordingListener));

    PrintCapture capture;
    // The distinct values 1234, 55 and 66 show each argument reaching its own post-log parameter,
    // with none swapped.
    LogMessageEntry("NullReferenceException", 0, "ScriptBinding.cpp", 900, kLogModeScriptingException, 1234,
                    55, 66);
    std::vector<PrintedText> texts = capture.Take();
    UnregisterLogListener(&RecordingListener);

    EXPECT_EQ(gHookRecord.preMessage, "NullReferenceException");
    EXPECT_EQ(gHookRecord.preFile, "ScriptBinding.cpp");
    EXPECT_EQ(gHookRecord.preMode, uint32_t(kLogModeScriptingException));

    EXPECT_EQ(gHookRecord.listenerStackTrace, "Player.Update () (at Assets/Player.cs:42)");

    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text,
              "NullReferenceException\nPlayer:Update() \n(Filename: Assets/Player.cs Line: 42)\n\n");

    EXPECT_EQ(gHookRecord.postText, "NullReferenceException\nPlayer.Update () (at Assets/Player.cs:42)");
    EXPECT_EQ(gHookRecord.postErrorNumber, 0);
    EXPECT_EQ(gHookRecord.postFile, "Assets/Player.cs");
    EXPECT_EQ(gHookRecord.postLine, 42);
    EXPECT_EQ(gHookRecord.postMode, uint32_t(kLogModeScriptingException));
    EXPECT_EQ(gHookRecord.postInstanceID, 1234);
    EXPECT_EQ(gHookRecord.postIdentifier, 55);
    EXPECT_EQ(gHookRecord.postTarget, 66);
}

// Without a pre-log hook, the post-log hook sees the bare message and the caller's own file, line
// and error number.
TEST_F(LogFormatTest, WithoutPreLogHookPostHookGetsTheBareMessage)
{
    gHookRecord = HookRecord();
    SetPostLogHook(&RecordingPostLogHook);
    PrintCapture capture;
    LogMessageEntry("plain", 9, "a.cpp", 5, kLogModeError, 0, 0, 0);
    EXPECT_EQ(gHookRecord.postText, "plain");
    EXPECT_EQ(gHookRecord.postErrorNumber, 9);
    EXPECT_EQ(gHookRecord.postFile, "a.cpp");
    EXPECT_EQ(gHookRecord.postLine, 5);
}

// A message logged from inside the pre-log hook is dropped. The hook runs once, not recursively,
// and only the outer text is printed.
TEST_F(LogFormatTest, MessageLoggedByThePreLogHookIsDropped)
{
    static int preHookCalls = 0;
    preHookCalls = 0;
    SetPreLogHook(
        [](const char*, const char*, uint32_t, LogPreHookResult&)
        {
            ++preHookCalls;
            LogString("from the pre-log hook");
        });
    PrintCapture capture;
    LogString("outer");
    std::vector<PrintedText> texts = capture.Take();
    EXPECT_EQ(preHookCalls, 1);
    ASSERT_EQ(texts.size(), 1u);
    // rfind from position 0 can only match at the start, so this is a prefix test that ignores the
    // location suffix.
    EXPECT_EQ(texts[0].text.rfind("outer (", 0), 0u);
}

// The cleaned log receives the bare message, without the location or either stack trace from the
// pre-log hook. It adds " (Error: 13)" only for a nonzero error number, and "\n\n" after each
// entry whether or not it spans several lines.
TEST_F(LogFormatTest, CleanedLogGetsBareMessagesWithErrorNumbers)
{
    TempFolder folder;
    std::filesystem::path path = folder.Path() / "cleaned.log";
    FILE* cleaned = fopen(path.c_str(), "w");
    ASSERT_NE(cleaned, nullptr);
    ASSERT_TRUE(AddCleanedLogFile(cleaned));
    SetPreLogHook(&RewritingPreLogHook);

    PrintCapture capture;
    LogMessageEntry("first line\nsecond line", 0, "a.cpp", 1, kLogModeLog, 0, 0, 0);
    LogMessageEntry("Cannot open", 13, "a.cpp", 2, kLogModeError, 0, 0, 0);
    // Written and flushed at once: readable before the file is closed.
    std::string content = ReadFile(path);
    // After removal the file gets nothing more. The caller still owns the FILE and closes it
    // itself.
    RemoveCleanedLogFile(cleaned);
    LogString("not in the cleaned log after removal");
    fclose(cleaned);

    EXPECT_EQ(content, "first line\nsecond line\n\nCannot open (Error: 13)\n\n");
    // Reading again after the extra message and the fclose must give the same content.
    EXPECT_EQ(ReadFile(path), content);
}
