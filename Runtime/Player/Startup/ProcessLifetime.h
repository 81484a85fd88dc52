#pragma once
// What the player process does once at its very start and once at its very end, around everything else.
void InitializeProcess();
// Runs once, on every exit path after the options were read; later calls do nothing.
void TeardownProcess();
