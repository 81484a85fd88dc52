// The real player runs a game built by plorn-build (skipped while the player executable is not built).
#include "BuilderTestSupport.h"
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace btest;

namespace
{
TEST(BuiltGameRun, TheHelloSampleRunsHeadlessUntilItQuits)
{
    // The player is looked up beside the build executable; without it the test is skipped, not
    // failed.
    fs::path player = fs::path(PLORN_BUILD_EXECUTABLE).parent_path() / "plorn-player";
    if (!fs::exists(player))
        GTEST_SKIP() << "no player executable at " << player;
    TemporaryFolder work;
    fs::path out = work.Path() / "hello";
    CommandResult build = RunCommand(Quote(PLORN_BUILD_EXECUTABLE) + " " +
                                     Quote((fs::path(PLORN_SOURCE_DIR) / "Samples" / "Hello").string()) + " --out " +
                                     Quote(out.string()));
    ASSERT_EQ(build.exitCode, 0) << build.errors;
    // timeout ends a run that never quits with a non-zero exit code, so the test fails instead of
    // hanging; the player is told to quit after 30 frames.
    CommandResult run = RunCommand("timeout 120 " + Quote((out / "Hello.x86_64").string()) +
                                   " -batchmode -nographics -logfile -quit-after-frames 30");
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
}
} // namespace
