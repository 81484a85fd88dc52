#include "Player/Startup/ProcessLifetime.h"

#include "Core/Files/CurrentDirectory.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Threads/MainThread.h"
#include "Player/Startup/DataFolder.h"
#include "Player/Startup/PlayerInitEngine.h"
#include "Player/Startup/StartupOptions.h"

namespace
{
bool gTornDown = false;
}

void InitializeProcess()
{
    SetMainThread();
    // The main thread's own allocators and its temporary stack; everything after this is labelled.
    MemoryManagerThreadInitialize();
}

void TeardownProcess()
{
    if (gTornDown)
        return;
    gTornDown = true;
    StopEngineThreads();
    ResetCurrentDirectory();
    ResetDataFolder();
    CloseStartupCleanedLogFile();
    // On the main thread this also shuts the memory manager down: from here on only its fallback serves.
    MemoryManagerThreadCleanup();
}
