/*
 * Turns the command-line options into a StartupOptions record in a fixed order, so that later
 * options can override earlier ones. Side effects run through the StartupOptionEffects function
 * pointers, whose defaults call the engine and whose null entries are skipped. It also holds the
 * FILE opened for the cleaned log until CloseStartupCleanedLogFile removes it from the log sinks
 * and closes it.
 */
#include "Player/Startup/StartupOptions.h"
#include "Core/Log/LogCleanedSink.h"
#include "Core/Log/LogSink.h"
#include "Player/Preferences/PreferenceStore.h"
#include "Player/Startup/CommandLine.h"
#include <climits>
#include <cstdlib>

namespace
{
// The file "cleanedLogFile" opened; owned here until process teardown.
FILE* gCleanedLogFile = nullptr;

struct NamedValue
{
    const char* name;
    int32_t value;
};

// Matched only after lower-casing, so 'Good' and 'GOOD' both read 3.
constexpr NamedValue kQualityLevelNames[] = {
    {"fastest", 0}, {"fast", 1}, {"simple", 2}, {"good", 3}, {"beautiful", 4}, {"fantastic", 5},
};

struct ThreadingOption
{
    const char* name;
    int32_t mode;
};

// Tested in this order; the first present wins.
constexpr ThreadingOption kThreadingOptions[] = {
    {"force-gfx-direct", kGfxThreadingDirect},
    {"force-gfx-st", kGfxThreadingSingleThreaded},
    {"force-gfx-mt", kGfxThreadingMultiThreaded},
};

// Tested in this order; the first present wins.
constexpr NamedValue kCoreContextOptions[] = {
    {"force-glcore32", kContextLevelOpenGL32}, {"force-glcore33", kContextLevelOpenGL33},
    {"force-glcore40", kContextLevelOpenGL40}, {"force-glcore41", kContextLevelOpenGL41},
    {"force-glcore42", kContextLevelOpenGL42}, {"force-glcore43", kContextLevelOpenGL43},
    {"force-glcore44", kContextLevelOpenGL44}, {"force-glcore45", kContextLevelOpenGL45},
    {"force-glcore", kContextLevelOpenGL45},
};

std::string LowerAscii(const std::string& text)
{
    // Changes only the bytes 'A' to 'Z'; every other byte, including non-ASCII ones, passes
    // unchanged.
    std::string lower(text);
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

void SetFullscreenPreferenceInStore(int32_t value)
{
    GetPreferenceStore().SetInt(kFullscreenPreferenceKey, value);
}

void ReplaceCleanedLogFile(FILE* file)
{
    // If a file is already held (ReadStartupOptions run again), it is unregistered and closed
    // before the new FILE is kept.
    CloseStartupCleanedLogFile();
    gCleanedLogFile = file;
}
} // namespace

StartupOptionEffects::StartupOptionEffects()
    : setFullscreenPreference(&SetFullscreenPreferenceInStore), openLogFile(&OpenLogFile),
      addCleanedLogFile(&AddCleanedLogFile)
{
}

int32_t ReadOptionInteger(const std::string& text)
{
    // No end pointer is checked, so the leading digits decide: '12px' reads 12 and 'abc' reads 0.
    // A value out of range, such as '99999999999', clamps to INT32_MAX.
    long value = strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

int32_t ReadQualityOption(const std::string& value)
{
    std::string lower = LowerAscii(value);
    for (const NamedValue& level : kQualityLevelNames)
    {
        if (lower == level.name)
            return level.value;
    }
    int32_t number = ReadOptionInteger(lower);
    // A level name wins over a number. Otherwise 'abc' reads 0 (the lowest level), '7' is kept as
    // 7 with no upper limit, and '-2' becomes -1, meaning not kept.
    return number >= 0 ? number : -1;
}

void ReadStartupOptions(CommandLine& commandLine, StartupOptions& options,
                        const StartupOptionEffects& effects)
{
    // "batchmode", "automated" and "runNativeTests" were read when the command line was stored.

    if (commandLine.HasOption("screen-fullscreen"))
    {
        options.requestedFullscreen = ReadOptionInteger(commandLine.GetOptionValue("screen-fullscreen"));
        if (effects.setFullscreenPreference != nullptr)
            effects.setFullscreenPreference(options.requestedFullscreen);
    }
    if (commandLine.HasOption("screen-width"))
    {
        int32_t width = ReadOptionInteger(commandLine.GetOptionValue("screen-width"));
        // Example: 300 is kept, while 299 leaves the width at -1 or its previous value.
        if (width > 299)
            options.requestedWidth = width;
    }
    if (commandLine.HasOption("screen-height"))
    {
        int32_t height = ReadOptionInteger(commandLine.GetOptionValue("screen-height"));
        if (height > 199)
            options.requestedHeight = height;
    }
    if (commandLine.HasOption("screen-quality"))
    {
        int32_t quality = ReadQualityOption(commandLine.GetOptionValue("screen-quality"));
        if (quality >= 0)
            options.requestedQuality = quality;
    }
    if (commandLine.HasOption("monitor"))
    {
        // Counted from 1 on the command line; computed wide so that the lowest value cannot overflow.
        int64_t monitor = int64_t(ReadOptionInteger(commandLine.GetOptionValue("monitor"))) - 1;
        // Example: 'monitor 2' gives 1, and 'monitor 0' gives -1, the same as not given; INT32_MIN
        // minus 1, computed wide, clamps back to INT32_MIN.
        options.requestedMonitor = monitor < INT32_MIN ? INT32_MIN : int32_t(monitor);
    }
    if (commandLine.HasOption("nographics"))
    {
        options.noGraphics = true;
        commandLine.SetBatchMode(true);
    }

    for (const ThreadingOption& option : kThreadingOptions)
    {
        if (commandLine.HasOption(option.name))
        {
            options.graphicsThreadingMode = option.mode;
            break;
        }
    }

    for (const NamedValue& option : kCoreContextOptions)
    {
        if (commandLine.HasOption(option.name))
        {
            // 'force-glcore' comes last in the table, so an explicit level such as
            // 'force-glcore42' wins when both are given.
            options.forcedRenderer = kGfxRendererOpenGLCore;
            options.forcedContextLevel = option.value;
            break;
        }
    }
    if (commandLine.HasOption("force-opengl"))
    {
        options.forcedRenderer = kGfxRendererOpenGLLegacy;
        options.forcedContextLevel = kContextLevelOpenGL21;
    }

    if (commandLine.HasOption("single-instance"))
        options.singleInstance = true;
    if (commandLine.HasOption("nolog"))
        options.noLog = true;
    if (commandLine.HasOption("logfile") && effects.openLogFile != nullptr)
        effects.openLogFile(commandLine.GetOptionValue("logfile").c_str());
    if (commandLine.HasOption("cleanedLogFile"))
    {
        std::string path = commandLine.GetOptionValue("cleanedLogFile");
        // An empty path opens nothing, and a failing fopen is ignored; mode "w" truncates an
        // existing file.
        FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "w");
        if (file != nullptr)
        {
            // Replacement comes before registration, so a previously held file leaves the sinks
            // before the new one joins.
            ReplaceCleanedLogFile(file);
            if (effects.addCleanedLogFile != nullptr)
                effects.addCleanedLogFile(file);
        }
    }
    if (commandLine.HasOption("popupwindow"))
        options.popupWindow = true;

    if (commandLine.HasOption("quit-after-frames"))
    {
        int32_t frames = ReadOptionInteger(commandLine.GetOptionValue("quit-after-frames"));
        if (frames >= 1)
            options.quitAfterFrames = frames;
    }

    // Without graphics nothing may render, whatever renderer another option asked for.
    if (options.noGraphics)
        options.forcedRenderer = kGfxRendererNull;
}

bool WantsDefaultPlayerLog(const CommandLine& commandLine, const StartupOptions& options)
{
    return !options.noLog && !commandLine.HasOption("logfile");
}

void CloseStartupCleanedLogFile()
{
    if (gCleanedLogFile == nullptr)
        return;
    // Removed from the log sinks before fclose, so no message is written to a closed FILE;
    // resetting the pointer makes later calls do nothing.
    RemoveCleanedLogFile(gCleanedLogFile);
    fclose(gCleanedLogFile);
    gCleanedLogFile = nullptr;
}
