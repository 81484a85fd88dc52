#pragma once
// The start-up settings that the command line decides, read once in a fixed order (the order matters where
// one option overrides another):
//   "batchmode", "automated", "runNativeTests"   flags of the command line itself
//   "screen-fullscreen N"   requestedFullscreen, and the full-screen preference is set to N at once
//   "screen-width N"        kept when N > 299
//   "screen-height N"       kept when N > 199
//   "screen-quality Q"      "fastest" 0 … "fantastic" 5 (any case), else a number kept when 0 or more
//   "monitor N"             counted from 1: requestedMonitor = N - 1
//   "nographics"            noGraphics and batch mode; the renderer is forced to "Null"
//   "force-gfx-direct", "force-gfx-st", "force-gfx-mt"   threading mode 0, 2, 1; first present wins
//   "force-glcore32" … "force-glcore45", "force-glcore"  unified core GL at that context level; first wins
//   "force-opengl"          legacy GL at level 5; tested last, overrides the glcore options
//   "single-instance"       refuse to run beside another instance
//   "nolog"                 noLog
//   "logfile [PATH]"        the log is opened at once on PATH (no path: standard output)
//   "cleanedLogFile PATH"   PATH is truncated and receives the bare message texts
//   "popupwindow"           borderless window
//   "quit-after-frames N"   quit through the normal quit path after N frames (N >= 1)
// Numbers are read base 10; a text that is not a number reads as 0, and a number outside the 32-bit range
// reads as the nearest 32-bit value.
#include "Player/Startup/GraphicsChoice.h"
#include <cstdint>
#include <cstdio>
#include <string>

class CommandLine;

struct StartupOptions
{
    int32_t requestedFullscreen = -1; // -1 not given
    int32_t requestedWidth = -1;
    int32_t requestedHeight = -1;
    int32_t requestedQuality = -1;
    int32_t requestedMonitor = -1;
    bool noGraphics = false;
    bool noLog = false;
    bool popupWindow = false;
    bool singleInstance = false;
    int32_t graphicsThreadingMode = kGfxThreadingAutomatic;
    int32_t forcedRenderer = kGfxRendererAutomatic;
    int32_t forcedContextLevel = 0; // 0: none forced
    int32_t quitAfterFrames = -1;   // -1 not given
};

// What reading the options does besides filling StartupOptions. The defaults are the engine's own calls;
// tests put their own in. A null entry skips that effect.
struct StartupOptionEffects
{
    // Stores the "screen-fullscreen" value under the preference "Screenmanager Is Fullscreen mode" of the
    // process's preference store.
    void (*setFullscreenPreference)(int32_t value);
    // Opens the log ("logfile"); an empty path means standard output.
    void (*openLogFile)(const char* path);
    // Registers the file opened for "cleanedLogFile".
    bool (*addCleanedLogFile)(FILE* file);

    StartupOptionEffects();
};

// The preference key "screen-fullscreen" writes.
inline constexpr const char* kFullscreenPreferenceKey = "Screenmanager Is Fullscreen mode";

// Reads every option of the table into `options` (which starts from its initial values) and performs their
// effects. "nographics" also switches the command line to batch mode.
void ReadStartupOptions(CommandLine& commandLine, StartupOptions& options,
                        const StartupOptionEffects& effects);

// The option readers, one value each; exposed for tests.
int32_t ReadOptionInteger(const std::string& text);
// "screen-quality": level names and numbers; -1 when the value is not kept.
int32_t ReadQualityOption(const std::string& value);

// Whether start-up opens the player log in the preference folder: neither "nolog" nor "logfile" given.
bool WantsDefaultPlayerLog(const CommandLine& commandLine, const StartupOptions& options);

// Removes and closes the file that "cleanedLogFile" opened (process teardown). Harmless without one.
void CloseStartupCleanedLogFile();
