/*
 * Parses a version text left to right with one cursor: up to three dot-separated numbers, then an
 * optional kind letter and build number. Parsing stops at the first unexpected character and
 * leaves the later fields at 0.
 */
#include "Player/Startup/VersionNumber.h"

#include <cctype>
#include <climits>

namespace
{
int32_t ReadNumber(const std::string& text, size_t& at)
{
    int64_t value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
    {
        value = value * 10 + (text[at] - '0');
        // Clamped at every digit, so the 64-bit accumulator cannot overflow however long the digit
        // run is.
        if (value > INT32_MAX)
            value = INT32_MAX;
        ++at;
    }
    return int32_t(value);
}

int32_t KindOf(char letter)
{
    switch (letter)
    {
    case 'a':
        return 1;
    case 'b':
        return 2;
    case 'f':
        return 3;
    case 'p':
        return 4;
    default:
        return 0;
    }
}
} // namespace

VersionNumber ParseVersionNumber(const std::string& text)
{
    VersionNumber version;
    size_t at = 0;
    int32_t* parts[] = {&version.major, &version.minor, &version.fix};
    for (int i = 0; i < 3; ++i)
    {
        *parts[i] = ReadNumber(text, at);
        if (i < 2)
        {
            if (at >= text.size() || text[at] != '.')
                return version;
            ++at;
        }
    }
    if (at < text.size())
    {
        // Example: after '2.6.1', the text 'f3' gives kind 3 and build 3, while an unknown letter
        // such as 'x' leaves both at 0.
        version.kind = KindOf(text[at]);
        if (version.kind != 0)
            version.build = ReadNumber(text, ++at);
    }
    return version;
}
