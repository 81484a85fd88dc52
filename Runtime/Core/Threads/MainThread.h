#pragma once
// The identity of the thread that ran process initialisation. Stored once at start-up (and by the first
// call when nothing stored it); the main-thread test compares the calling thread with it.
void SetMainThread();
bool CurrentThreadIsMainThread();
