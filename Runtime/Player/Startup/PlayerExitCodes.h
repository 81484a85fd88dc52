#pragma once
// Exit codes of the player process.

// Normal end, and the refused second instance.
inline constexpr int kPlayerExitSuccess = 0;
// No application path, no data folder, the script runtime or the engine could not start.
inline constexpr int kPlayerExitFailure = 1;
// The screen manager could not be initialised (status 255).
inline constexpr int kPlayerExitScreenManagerFailure = -1;
