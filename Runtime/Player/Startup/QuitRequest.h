#pragma once
// The quit request of the running game. It lives on the input manager, where scripts set and clear it; a
// game without an input manager keeps it here so that quitting still works.
bool IsQuitRequested();
void SetQuitRequested(bool requested);
