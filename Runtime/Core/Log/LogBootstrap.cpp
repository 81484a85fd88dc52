// Minimal printing used until the full log sink lands; replaced by Log.cpp.
#include "Core/Log/Log.h"
#include <cstdio>

// Measures with a copy of the list, since vsnprintf consumes it, then writes; a negative or zero
// length leaves the string empty.
std::string FormatStringV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        vsnprintf(out.data(), size_t(n) + 1, format, args);
    return out;
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = FormatStringV(format, args);
    va_end(args);
    return s;
}

// Ignores the error number, mode and identifiers; prints only message, file and line to standard
// output and flushes at once.
void LogMessageEntry(const char* message, int32_t, const char* file, int32_t line, uint32_t, int32_t, int32_t,
                     int32_t)
{
    fprintf(stdout, "%s (Filename: %s Line: %i)\n", message, file, line);
    fflush(stdout);
}

// Writes straight to standard output with no hook, channel or sink.
void ConsolePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}
