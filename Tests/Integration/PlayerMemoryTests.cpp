#include "HandMadeGame.h"

#include "Core/Hooks/StartupHooks.h"
#include "Core/Log/Log.h"
#include "Core/Log/LogHooks.h"
#include "Core/Memory/MemoryAllocator.h"
#include "Core/Memory/MemoryManager.h"
#include "Player/Startup/PlayerMain.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{
using namespace integration;

// Refuses every request, as an allocator of an exhausted machine would.
class RefusingAllocator : public MemoryAllocator
{
public:
    RefusingAllocator() : MemoryAllocator("REFUSING") {}
    void* Allocate(size_t, size_t) override { return nullptr; }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Contains(const void*) override { return false; }
    size_t GetPtrSize(const void*) override { return 0; }
};

std::string& PrintedReport()
{
    static std::string report;
    return report;
}

bool KeepPrintedText(int32_t, const char* format, va_list args)
{
    PrintedReport() += FormatStringV(format, args);
    return true;
}

// Runs while the quitting game still holds its world and managers.
void RefuseOneAllocation()
{
    static RefusingAllocator refusing;
    MemoryManager& manager = GetMemoryManager();
    MemoryLabel label = manager.AddCustomAllocator(&refusing);
    LogPrintHook previous = GetLogPrintHook();
    SetLogPrintHook(&KeepPrintedText);
    void* block = AllocateMemory(4096, 16, label, 0, "PlayerMemoryTests.cpp", 1);
    SetLogPrintHook(previous);
    manager.RemoveCustomAllocator(label);
    if (block)
        PrintedReport() += "\nthe refusing allocator returned a block";
}

// The whole player in a child process: the game runs a few frames and quits; just before its engine is
// cleaned up, one allocation through a refusing allocator fails. The report goes to standard error for the
// test.
void RunGameAndRefuseBeforeQuitting(const std::string& game)
{
    GetStartupHooks().beforeQuit.Register(&RefuseOneAllocation);
    std::vector<std::string> args = {game, "-batchmode", "-nographics", "-nolog", "-quit-after-frames", "30"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int code = PlayerMain(int(args.size()), argv.data());
    fprintf(stderr, "%s\nplayer exit code %d\n", PrintedReport().c_str(), code);
    fflush(stderr);
    _exit(code);
}

TEST(PlayerMemoryDeathTest, ARefusedAllocationInARunningGameReportsTheGamesMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string folder = MakeTemporaryFolder();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1); // the game's preferences stay in the test's folder
    std::string error;
    std::string game = BuildGameWithBuilder(folder, {}, error);
    ASSERT_FALSE(game.empty()) << error;
    // The scene's game objects live in the game-object allocator, so its line shows bytes in use.
    EXPECT_EXIT(RunGameAndRefuseBeforeQuitting(game), ::testing::ExitedWithCode(0),
                "Could not allocate memory: System out of memory!\n"
                "Trying to allocate: 4096B with 16 alignment\\. MemoryLabel: Custom\n"
                "Allocation happend at: Line:1 in PlayerMemoryTests\\.cpp\n"
                "Memory overview\n\n"
                "(.|\n)*\\[ ALLOC_GAMEOBJECT \\] used: [1-9][0-9]*B(.|\n)*player exit code 0");
    RemoveFolder(folder);
}
} // namespace
