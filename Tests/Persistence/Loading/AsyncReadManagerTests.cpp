// Raw reads on the "AsyncReadManager" thread: exact ranges succeed, short or impossible ones fail, files
// stay cached until closed, and waiting works whether or not the command has finished.
#include "LoadingTestSupport.h"
#include "Persistence/Loading/AsyncReadManager.h"
#include <fstream>

using namespace loadtest;

// The file holds bytes 0 to 99 with each byte equal to its own offset, so a read of n bytes at
// offset o must yield o, o+1, …, o+n-1.
TEST_F(LoadingTest, AsyncReadsFillExactRangesAndReportFailures)
{
    std::string path = Path("raw.bin");
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 100; ++i)
            out.put(char(i));
    }
    AsyncReadManager& manager = CreateAsyncReadManager();
    struct Case
    {
        const char* what;
        std::string path;
        int64_t offset;
        uint64_t size;
        int32_t status;
    };
    // "Up to the end" reads bytes 90 to 99 exactly. "Past the end" asks for 95+10=105 bytes of a
    // 100-byte file and must fail, not return a short read. A zero size succeeds and leaves the
    // buffer untouched.
    const Case cases[] = {
        {"start", path, 0, 10, AsyncReadCommand::kDone},
        {"middle", path, 40, 5, AsyncReadCommand::kDone},
        {"up to the end", path, 90, 10, AsyncReadCommand::kDone},
        {"past the end", path, 95, 10, AsyncReadCommand::kFailed},
        {"beyond the file", path, 200, 1, AsyncReadCommand::kFailed},
        {"negative offset", path, -1, 1, AsyncReadCommand::kFailed},
        {"nothing", path, 10, 0, AsyncReadCommand::kDone},
        {"missing file", Path("missing.bin"), 0, 1, AsyncReadCommand::kFailed},
    };
    std::vector<std::unique_ptr<AsyncReadCommand>> commands;
    std::vector<std::vector<uint8_t>> buffers;
    for (const Case& c : cases)
    {
        // One extra byte past each requested size is filled with 0xEE so that writes beyond the
        // range show up. Moving an inner vector when the outer one grows keeps its heap storage,
        // so pointers handed out earlier stay valid.
        buffers.emplace_back(c.size + 1, 0xEE);
        auto command = std::make_unique<AsyncReadCommand>();
        command->path = c.path;
        command->offset = c.offset;
        command->size = c.size;
        command->buffer = buffers.back().data();
        // Every command is requested before any wait, so the manager may still be working through
        // them when the first WaitFor runs.
        manager.Request(*command);
        commands.push_back(std::move(command));
    }
    for (size_t i = 0; i < commands.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        manager.WaitFor(*commands[i]);
        manager.WaitFor(*commands[i]); // a finished command returns at once
        EXPECT_EQ(commands[i]->status.load(), c.status);
        if (c.status == AsyncReadCommand::kDone)
        {
            for (uint64_t b = 0; b < c.size; ++b)
            {
                // For example, "middle" expects 40, 41, 42, 43, 44.
                EXPECT_EQ(buffers[i][b], uint8_t(c.offset + int64_t(b)));
            }
        }
        EXPECT_EQ(buffers[i][c.size], 0xEE); // nothing written beyond the size
    }
    EXPECT_EQ(manager.GetOpenFileCount(), 1u); // one cached descriptor for every read of the file

    AsyncReadCommand unknown;
    // A kind the manager does not handle must still finish, as kFailed, rather than leave WaitFor
    // blocked.
    unknown.kind = 9;
    manager.Request(unknown);
    manager.WaitFor(unknown);
    EXPECT_EQ(unknown.status.load(), AsyncReadCommand::kFailed);

    // Closing a path that was never opened leaves the cache as it was.
    manager.CloseFile(Path("unknown.bin"));
    EXPECT_EQ(manager.GetOpenFileCount(), 1u);
    manager.CloseFile(path);
    EXPECT_EQ(manager.GetOpenFileCount(), 0u);
    // After CloseFile the next read of the same path has to open it again, and it still returns
    // the last four bytes.
    std::vector<uint8_t> again(4);
    AsyncReadCommand reopen;
    reopen.path = path;
    reopen.size = 4;
    reopen.offset = 96;
    reopen.buffer = again.data();
    manager.Request(reopen);
    manager.WaitFor(reopen);
    EXPECT_EQ(reopen.status.load(), AsyncReadCommand::kDone);
    EXPECT_EQ(again, (std::vector<uint8_t>{96, 97, 98, 99}));
    manager.CloseAllFiles();
    EXPECT_EQ(manager.GetOpenFileCount(), 0u);
    DestroyAsyncReadManager();
    EXPECT_EQ(GetAsyncReadManagerPtr(), nullptr);
}
