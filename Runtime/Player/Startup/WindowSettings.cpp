/*
 * Builds the start-up window from the stored preferences, falling back to the project defaults,
 * and lets the command-line values override them. The result is written back to all four
 * preference keys.
 */
#include "Player/Startup/WindowSettings.h"

#include "Player/Managers/PlayerSettings.h"
#include "Player/Preferences/PreferenceStore.h"
#include "Player/Startup/StartupOptions.h"

WindowSettings ComputeWindowSettings(PreferenceStore& prefs, const StartupOptions& options,
                                     const PlayerSettings& settings)
{
    WindowSettings window;
    window.fullscreen = prefs.GetInt(kPrefFullscreen, settings.defaultIsFullScreen ? 1 : 0) != 0;
    // Native sizing is decided from the stored or default full-screen flag, before the command
    // line can change it.
    bool native = window.fullscreen && settings.defaultIsNativeResolution;
    window.width = prefs.GetInt(kPrefWidth, settings.defaultScreenWidth);
    window.height = prefs.GetInt(kPrefHeight, settings.defaultScreenHeight);
    window.monitor = prefs.GetInt(kPrefMonitor, -1);

    if (options.requestedFullscreen >= 0)
        window.fullscreen = options.requestedFullscreen != 0;
    if (options.requestedWidth >= 1)
        window.width = options.requestedWidth;
    if (options.requestedHeight >= 1)
        window.height = options.requestedHeight;
    if (options.requestedMonitor >= 0)
        window.monitor = options.requestedMonitor;

    bool sizeKept = prefs.HasKey(kPrefWidth) && prefs.HasKey(kPrefHeight);
    // Example: with native defaults, no stored width or height and no size options, the window
    // becomes full screen at -1 by -1 (the desktop size); a stored size or any size option keeps
    // the numbers.
    if (native && !sizeKept && options.requestedWidth < 0 && options.requestedHeight < 0)
    {
        window.fullscreen = true;
        window.width = -1;
        window.height = -1;
    }

    prefs.SetInt(kPrefWidth, window.width);
    prefs.SetInt(kPrefHeight, window.height);
    prefs.SetInt(kPrefFullscreen, window.fullscreen ? 1 : 0);
    prefs.SetInt(kPrefMonitor, window.monitor);
    return window;
}
