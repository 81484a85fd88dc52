/*
 * Maps log mode bits to a listener type and a printer channel, each by testing bit groups in a
 * fixed order and taking the first group that matches.
 */
#include "Core/Log/LogClassification.h"

namespace
{
constexpr uint32_t kExceptionModes = kLogModeScriptingException;
constexpr uint32_t kErrorModes = kLogModeError | kLogModeFatal | kLogModeAssetImportError |
                                 kLogModeScriptingError | kLogModeScriptCompileError | kLogModeStickyError |
                                 kLogModeGraphicsError;
constexpr uint32_t kAssertModes = kLogModeAssert | kLogModeScriptingAssertion;
constexpr uint32_t kWarningModes =
    kLogModeAssetImportWarning | kLogModeScriptingWarning | kLogModeScriptCompileWarning;

// Compile warnings are warnings for listeners but print on the error channel.
constexpr uint32_t kLogChannelModes = kLogModeLog | kLogModeScriptingLog;
constexpr uint32_t kWarningChannelModes = kLogModeAssetImportWarning | kLogModeScriptingWarning;
constexpr uint32_t kAssertChannelModes = kAssertModes;

// These pin each group's combined value, so adding a mode to a group or removing one fails to
// compile until the constant is updated.
static_assert(kErrorModes == 0x102951);
static_assert(kAssertModes == 0x200002);
static_assert(kWarningModes == 0x1280);
static_assert(kLogChannelModes == 0x404);
static_assert(kWarningChannelModes == 0x280);
} // namespace

// Exceptions win: kLogModeScriptingException | kLogModeError gives kLogTypeException; a mode with
// none of these bits, such as 0, gives kLogTypeLog.
LogType LogTypeForMode(uint32_t mode)
{
    if (mode & kExceptionModes)
        return kLogTypeException;
    if (mode & kErrorModes)
        return kLogTypeError;
    if (mode & kAssertModes)
        return kLogTypeAssert;
    if (mode & kWarningModes)
        return kLogTypeWarning;
    return kLogTypeLog;
}

// Log bits are tested first, so kLogModeLog | kLogModeError prints on the log channel; errors and
// exceptions match no group and take the error channel.
LogChannel LogChannelForMode(uint32_t mode)
{
    if (mode & kLogChannelModes)
        return kLogChannelLog;
    if (mode & kWarningChannelModes)
        return kLogChannelWarning;
    if (mode & kAssertChannelModes)
        return kLogChannelAssert;
    return kLogChannelError;
}
