/*
 * Formats printf-style text into a std::string in two passes: one measures the length, the second
 * writes into a string of exactly that size.
 */
#include "Core/Log/Log.h"
#include <cstdio>

std::string FormatStringV(const char* format, va_list args)
{
    va_list measure;
    // vsnprintf consumes its va_list, so the measuring pass uses a copy and args stays usable for
    // the write.
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return std::string();
    std::string text(size_t(length), '\0');
    vsnprintf(text.data(), size_t(length) + 1, format, args);
    return text;
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}
