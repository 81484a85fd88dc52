#pragma once
#include <cstdint>

// Mode bits of a log message. The bits classify the message (error, assert, warning, log, exception)
// and choose the printer channel; several bits may be combined.
enum LogModeBits : uint32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeAssetImportError = 0x40,
    kLogModeAssetImportWarning = 0x80,
    kLogModeScriptingError = 0x100,
    kLogModeScriptingWarning = 0x200,
    kLogModeScriptingLog = 0x400,
    kLogModeScriptCompileError = 0x800,
    kLogModeScriptCompileWarning = 0x1000,
    kLogModeStickyError = 0x2000,
    kLogModeDontExtractStacktrace = 0x8000,
    kLogModeScriptingException = 0x20000,
    kLogModeGraphicsError = 0x100000,
    kLogModeScriptingAssertion = 0x200000,
};

// The classification that listeners and scripts see.
enum LogType : int32_t
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// Channels of the low-level printer.
enum LogChannel : int32_t
{
    kLogChannelError = 0,
    kLogChannelAssert = 1,
    kLogChannelWarning = 2,
    kLogChannelLog = 3,
    kLogChannelConsole = 5,
};
