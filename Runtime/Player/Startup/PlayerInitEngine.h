#pragma once
// The engine's two start-up phases: without graphics (the data folder, the persistence registry, the
// classes, the early managers) and with graphics (the device, the job system, the built-in resources, every
// global manager). Failures print their reason and return false.
#include <string>

struct StartupOptions;

bool InitializeEngine();
bool PlayerInitEngineNoGraphics(const std::string& dataFolder);

// The graphics phase reads the renderer and threading choices of the start-up options.
void SetGraphicsStartupChoice(int32_t forcedRenderer, int32_t threadingMode);
bool InitializeEngineGraphics(bool batchMode);
bool PlayerInitEngineGraphics(bool batchMode);
bool IsEngineGraphicsInitialized();

// The singletons InitializeEngine creates, released by the engine clean-up.
void ReleaseEngineSingletons();

// Ends every engine thread that is still running (the loading thread, the read thread, the job workers).
// A start-up failure after the engine started leaves them running; the process teardown must not take the
// memory manager away under them. Nothing to do after a normal quit.
void StopEngineThreads();
