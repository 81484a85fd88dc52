#pragma once
// The low-level printer every printed text goes through: print hook first, then the log sink.
#include <cstdarg>
#include <cstdint>

void LogPrintChannel(int32_t channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogPrintChannelV(int32_t channel, const char* format, va_list args);
