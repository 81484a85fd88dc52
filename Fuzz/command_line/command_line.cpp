// Any command line (arguments separated by NUL bytes, as in /proc/<pid>/cmdline): the option queries agree
// with each other and with the matching rule, the start-up settings stay inside their documented ranges, and
// numbers and engine version texts read back as they were written.
#include "Graphics/Device/GfxDeviceTypes.h"
#include "Player/Startup/CommandLine.h"
#include "Player/Startup/StartupOptions.h"
#include "Player/Startup/VersionNumber.h"
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The limit counts the program name put first; input past it is ignored.
constexpr size_t kMaxArguments = 64;

void Check(bool condition)
{
    // abort turns a failed check into a crash the fuzzer reports.
    if (!condition)
        std::abort();
}

// The options the engine asks for, plus every name the input itself spells.
const char* const kEngineOptions[] = {
    "batchmode",       "automated",      "runNativeTests", "screen-fullscreen", "screen-width",
    "screen-height",   "screen-quality", "monitor",        "nographics",        "force-gfx-direct",
    "force-gfx-st",    "force-gfx-mt",   "force-glcore",   "force-glcore45",    "force-opengl",
    "single-instance", "nolog",          "logfile",        "popupwindow",       "quit-after-frames",
};

// HasOption must agree with ArgumentMatchesOption over every argument after the program name, and
// GetOptionValue must be the first of GetOptionValues or empty when there are none.
void CheckQueries(const CommandLine& commandLine, const std::vector<std::string>& arguments, const char* name)
{
    bool expected = false;
    for (size_t i = 1; i < arguments.size(); ++i)
        expected = expected || ArgumentMatchesOption(arguments[i].c_str(), name);
    Check(commandLine.HasOption(name) == expected);

    std::vector<std::string> values = commandLine.GetOptionValues(name);
    Check(commandLine.GetOptionValue(name) == (values.empty() ? std::string() : values[0]));
    if (!expected)
        Check(values.empty());
    // Every value is empty or does not begin with '-'.
    for (const std::string& value : values)
        Check(value.empty() || value[0] != '-');
}

// A decimal number as std::to_string writes it.
bool IsCanonicalInteger(const std::string& text)
{
    // digits is the index of the first digit: 1 after a leading minus, else 0; the text must have
    // 1 to 10 digits.
    size_t digits = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (digits == text.size() || text.size() - digits > 10)
        return false;
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // A leading zero is canonical only as "0" itself, so "007" and "-0" are rejected.
    if (text[digits] == '0')
        return text == "0";
    // Ten digits always fit in long long; "2147483648" parses but lies above INT32_MAX, so it is
    // not canonical.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    return value >= INT32_MIN && value <= INT32_MAX;
}

std::string FormatVersion(const VersionNumber& version)
{
    // Kinds 1 to 4 pick a letter; kind 0 writes no suffix and so no build.
    static const char kKinds[] = {'\0', 'a', 'b', 'f', 'p'};
    // For example 1.2.3, or with kind 3 and build 4, 1.2.3f4.
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.fix);
    if (version.kind != 0)
        text += kKinds[version.kind] + std::to_string(version.build);
    return text;
}

void CheckNumbersAndVersions(const std::string& argument)
{
    int32_t number = ReadOptionInteger(argument);
    // Only canonical integers must round-trip: "42" reads as 42 and to_string writes "42" again.
    if (IsCanonicalInteger(argument))
        Check(std::to_string(number) == argument);
    int32_t quality = ReadQualityOption(argument);
    // A quality read from any text is -1 or more.
    Check(quality >= -1 && quality <= INT32_MAX);

    VersionNumber version = ParseVersionNumber(argument);
    // Parsed fields are never negative, the kind stays within kKinds, a version without a kind has
    // build 0, and formatting then parsing gives the same version.
    Check(version.major >= 0 && version.minor >= 0 && version.fix >= 0 && version.build >= 0);
    Check(version.kind >= 0 && version.kind <= 4);
    Check(version.kind != 0 || version.build == 0);
    Check(ParseVersionNumber(FormatVersion(version)) == version);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments{"plorn-player"};
    std::string current;
    // A NUL byte ends an argument: the bytes a, NUL, b give the program name, "a" and "b".
    for (size_t i = 0; i < size && arguments.size() < kMaxArguments; ++i)
    {
        if (data[i] == 0)
        {
            arguments.push_back(current);
            current.clear();
        }
        else
            current.push_back(char(data[i]));
    }
    // The last argument needs no NUL after it; an empty tail, as after a trailing NUL, adds
    // nothing, and a tail cut off by the limit is dropped.
    if (arguments.size() < kMaxArguments && !current.empty())
        arguments.push_back(current);
    // "cleanedLogFile PATH" creates the file it names: that is its job, not something to do with random
    // paths.
    for (std::string& argument : arguments)
        if (ArgumentMatchesOption(argument.c_str(), "cleanedLogFile"))
            argument = "-not-a-cleaned-log-file";

    // argv points into arguments, which is not changed afterwards, so the pointers stay valid
    // while commandLine is used.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    CommandLine commandLine(int(argv.size()), argv.data());
    // Every argument, empty ones included, must be counted.
    Check(commandLine.GetArgc() == int(arguments.size()));

    for (const char* name : kEngineOptions)
        CheckQueries(commandLine, arguments, name);
    // Besides the fixed names, each argument of the form -name is queried as name, so option names
    // the input spells are covered too.
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        if (arguments[i].size() > 1 && arguments[i][0] == '-')
            CheckQueries(commandLine, arguments, arguments[i].c_str() + 1);
        CheckNumbersAndVersions(arguments[i]);
    }

    // With the effect hooks null, only the values stored in options are checked below.
    StartupOptions options;
    StartupOptionEffects effects;
    effects.setFullscreenPreference = nullptr;
    effects.openLogFile = nullptr;
    effects.addCleanedLogFile = nullptr;
    ReadStartupOptions(commandLine, options, effects);
    // Size requests are unset (-1) or at least 300 by 200; quit-after-frames is unset or positive.
    Check(options.requestedWidth == -1 || options.requestedWidth > 299);
    Check(options.requestedHeight == -1 || options.requestedHeight > 199);
    Check(options.requestedQuality >= -1);
    Check(options.quitAfterFrames == -1 || options.quitAfterFrames >= 1);
    Check(options.noGraphics == commandLine.HasOption("nographics"));
    // nographics forces the null renderer and batch mode.
    if (options.noGraphics)
        Check(options.forcedRenderer == kGfxRendererNull && commandLine.IsBatchMode());
    // A forced context level needs a renderer other than automatic.
    Check(options.forcedContextLevel == 0 || options.forcedRenderer != kGfxRendererAutomatic);
    return 0;
}
