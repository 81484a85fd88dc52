#pragma once
// The window the player starts with: the kept preferences, the project's defaults and the size options of
// the command line, combined once at start-up and written back to the preferences.
#include <cstdint>

class PreferenceStore;
class PlayerSettings;
struct StartupOptions;

struct WindowSettings
{
    int32_t width = 0;  // -1: the desktop size
    int32_t height = 0; // -1: the desktop size
    bool fullscreen = false;
    int32_t monitor = -1;
};

inline constexpr const char* kPrefFullscreen = "Screenmanager Is Fullscreen mode";
inline constexpr const char* kPrefWidth = "Screenmanager Resolution Width";
inline constexpr const char* kPrefHeight = "Screenmanager Resolution Height";
inline constexpr const char* kPrefMonitor = "PlornSelectMonitor";

// Reads, overrides, applies native sizing and stores the four keys back.
WindowSettings ComputeWindowSettings(PreferenceStore& prefs, const StartupOptions& options,
                                     const PlayerSettings& settings);
