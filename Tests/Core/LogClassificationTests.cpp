// Mode bits decide the type listeners see and the channel the text is printed on, each by first match.
#include "Core/Log/Log.h"
#include "LogTestSupport.h"

using namespace LogTest;

namespace
{
// One table row: the mode bits handed to LogMessageEntry, the LogType the listener must receive,
// and the channel the printed text must carry.
struct ClassificationCase
{
    uint32_t mode;
    LogType type;
    int32_t channel;
};

// Lets gtest show a failing row in readable form. The mode is written in hex, and std::dec is put
// back because the stream keeps its base for the numbers that follow.
std::ostream& operator<<(std::ostream& out, const ClassificationCase& c)
{
    return out << "mode 0x" << std::hex << c.mode << std::dec << " -> type " << c.type << ", channel "
               << c.channel;
}

// Global because a LogListener is a plain function pointer with no context to carry a container.
// Each test clears it before registering.
std::vector<LogType> gSeenTypes;

// Keeps only the type, since the message, stack trace and thread flag play no part in
// classification.
void TypeListener(const char*, const char*, LogType type, bool)
{
    gSeenTypes.push_back(type);
}

class LogClassificationTest : public LogFixture, public ::testing::WithParamInterface<ClassificationCase>
{
};
} // namespace

// Each row logs one message and requires exactly one listener call and one printed text. A mode
// that printed twice or skipped the listeners fails on the size checks before any values are
// compared.
TEST_P(LogClassificationTest, TypeAndChannel)
{
    const ClassificationCase& c = GetParam();
    gSeenTypes.clear();
    ASSERT_TRUE(RegisterLogListener(&TypeListener));
    PrintCapture capture;
    LogMessageEntry("classified", 0, "c.cpp", 1, c.mode, 0, 0, 0);
    std::vector<PrintedText> texts = capture.Take();
    // Unregistered before any ASSERT can end the test early, so the listener never stays
    // registered into the next row.
    UnregisterLogListener(&TypeListener);

    ASSERT_EQ(gSeenTypes.size(), 1u);
    EXPECT_EQ(gSeenTypes[0], c.type);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].channel, c.channel);
}

// Type and channel follow separate orders of tests. Mode 0 already splits them: Log type on the
// Error channel. With 0x20000 | 0x4 the type is Exception, because 0x20000 is checked first for
// the type, but the channel is Log, because 0x4 is checked first for the channel. 0x1 | 0x2
// crosses the same way: Error wins the type and Assert wins the channel.
INSTANTIATE_TEST_SUITE_P(Modes, LogClassificationTest,
                         ::testing::Values(
                             // Single bits.
                             ClassificationCase{0x0, kLogTypeLog, kLogChannelError},
                             ClassificationCase{0x1, kLogTypeError, kLogChannelError},
                             ClassificationCase{0x2, kLogTypeAssert, kLogChannelAssert},
                             ClassificationCase{0x4, kLogTypeLog, kLogChannelLog},
                             ClassificationCase{0x10, kLogTypeError, kLogChannelError},
                             ClassificationCase{0x40, kLogTypeError, kLogChannelError},
                             ClassificationCase{0x80, kLogTypeWarning, kLogChannelWarning},
                             ClassificationCase{0x100, kLogTypeError, kLogChannelError},
                             ClassificationCase{0x200, kLogTypeWarning, kLogChannelWarning},
                             ClassificationCase{0x400, kLogTypeLog, kLogChannelLog},
                             ClassificationCase{0x800, kLogTypeError, kLogChannelError},
                             ClassificationCase{0x1000, kLogTypeWarning, kLogChannelError},
                             ClassificationCase{0x2000, kLogTypeError, kLogChannelError},
                             ClassificationCase{0x8000, kLogTypeLog, kLogChannelError},
                             ClassificationCase{0x20000, kLogTypeException, kLogChannelError},
                             ClassificationCase{0x100000, kLogTypeError, kLogChannelError},
                             ClassificationCase{0x200000, kLogTypeAssert, kLogChannelAssert},
                             // Combinations: the first matching test wins, separately for type and channel.
                             ClassificationCase{0x20000 | 0x1, kLogTypeException, kLogChannelError},
                             ClassificationCase{0x20000 | 0x4, kLogTypeException, kLogChannelLog},
                             ClassificationCase{0x20000 | 0x200, kLogTypeException, kLogChannelWarning},
                             ClassificationCase{0x1 | 0x2, kLogTypeError, kLogChannelAssert},
                             ClassificationCase{0x1 | 0x4, kLogTypeError, kLogChannelLog},
                             ClassificationCase{0x1 | 0x200, kLogTypeError, kLogChannelWarning},
                             ClassificationCase{0x2 | 0x200, kLogTypeAssert, kLogChannelWarning},
                             ClassificationCase{0x2 | 0x400, kLogTypeAssert, kLogChannelLog},
                             ClassificationCase{0x200000 | 0x80, kLogTypeAssert, kLogChannelWarning},
                             ClassificationCase{0x200 | 0x400, kLogTypeWarning, kLogChannelLog},
                             ClassificationCase{0x1000 | 0x200000, kLogTypeAssert, kLogChannelAssert},
                             ClassificationCase{0x8000 | 0x200, kLogTypeWarning, kLogChannelWarning},
                             ClassificationCase{0x8000 | 0x100, kLogTypeError, kLogChannelError},
                             // Bits outside every mask change nothing.
                             ClassificationCase{0x8 | 0x4000 | 0x10000, kLogTypeLog, kLogChannelError},
                             ClassificationCase{0x80000000u | 0x400, kLogTypeLog, kLogChannelLog}));

// Each convenience form must yield the type and channel of its own kind, with listener calls and
// printed texts both in call order.
TEST(LogMacros, ModesOfTheConvenienceForms)
{
    gSeenTypes.clear();
    ASSERT_TRUE(RegisterLogListener(&TypeListener));
    // Declared outside the block so the taken texts outlive the capture, which ends with the block
    // before the listener is removed.
    std::vector<PrintedText> texts;
    {
        PrintCapture capture;
        ErrorString("e");
        WarningString("w");
        LogString("l");
        AssertString("a");
        texts = capture.Take();
    }
    UnregisterLogListener(&TypeListener);

    EXPECT_EQ(gSeenTypes,
              (std::vector<LogType>{kLogTypeError, kLogTypeWarning, kLogTypeLog, kLogTypeAssert}));
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].channel, kLogChannelError);
    EXPECT_EQ(texts[1].channel, kLogChannelWarning);
    EXPECT_EQ(texts[2].channel, kLogChannelLog);
    EXPECT_EQ(texts[3].channel, kLogChannelAssert);
}
