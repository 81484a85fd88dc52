#pragma once
// Engine version texts such as "2.6.1f3": major.minor.fix, a release-kind letter (a alpha, b beta, f final,
// p patch, in that order) and a build number. Missing parts count as 0; a text that is not a version reads
// as the lowest version.
#include <cstdint>
#include <string>

struct VersionNumber
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t fix = 0;
    int32_t kind = 0; // 0 none, 1 a, 2 b, 3 f, 4 p
    int32_t build = 0;

    auto operator<=>(const VersionNumber&) const = default;
};

VersionNumber ParseVersionNumber(const std::string& text);
