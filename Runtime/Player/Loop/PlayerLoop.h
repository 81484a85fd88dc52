#pragma once
// One frame of the game: pacing and time, fixed steps, the behaviour update phases and delayed calls, the
// hook slots of the optional modules, background loading, rendering of every display, present and the end
// of the frame. The player's frame loop calls it once per turn while not paused; batch mode skips the
// mouse tracking, the presents and the drawing of cameras. Main thread only.
//
// Re-entering it from inside a frame is refused with an error; the running frame is left as it was.
void PlayerLoop(bool batchMode);

// Hands the drawn frame to the graphics device (with the present listener around it), clears
// frameNeedsPresent and zeroes the frame timing record.
void PresentFrame();
