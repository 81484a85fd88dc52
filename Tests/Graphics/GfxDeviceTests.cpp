/*
 * Checks the graphics device selection code: renderer names and the unified GL group, the
 * threading-mode decision table, and device creation through InitializeGfxDevice, with printed
 * output captured by PrintCapture. The fixture's TearDown destroys the global device after each
 * TEST_F, so the next test starts without one. The build-list test also counts calls to the
 * beforeGraphicsDevice startup hook.
 */
#include "../Core/LogTestSupport.h"
#include "Core/Hooks/StartupHooks.h"
#include "Graphics/Device/GfxDevice.h"
#include "Graphics/Device/NullGfxDevice.h"

#include <gtest/gtest.h>

namespace
{
// Concatenates every captured text, so a single comparison covers the exact order and the line
// breaks.
std::string JoinTexts(const std::vector<LogTest::PrintedText>& texts)
{
    std::string all;
    for (const auto& t : texts)
        all += t.text;
    return all;
}

class GfxDeviceTest : public ::testing::Test
{
protected:
    void TearDown() override { DestroyGfxDevice(); }
};

TEST(GfxDeviceRenderer, NamesKnownKindsAndMarksTheOthers)
{
    struct Case
    {
        int32_t renderer;
        const char* name;
    } cases[] = {{0, "OpenGL"},      {4, "Null"},        {8, "OpenGL ES 2"},
                 {11, "OpenGL ES 3"}, {17, "OpenGL Core"}, {21, "Unknown device type"}};
    for (const Case& c : cases)
        EXPECT_STREQ(GetGfxDeviceRendererName(c.renderer), c.name) << c.renderer;
    // Only 8, 11 and 17 count as unified GL; 0 and the null renderer 4 do not.
    EXPECT_TRUE(IsUnifiedGLRenderer(8) && IsUnifiedGLRenderer(11) && IsUnifiedGLRenderer(17));
    EXPECT_FALSE(IsUnifiedGLRenderer(0) || IsUnifiedGLRenderer(4));
}

TEST(GfxDeviceThreading, StartupChoiceThenInteractiveMultiCoreElseNoWorker)
{
    struct Case
    {
        int32_t requested;
        bool interactive;
        int processors;
        int32_t renderer;
        int32_t expected;
    } cases[] = {
        {kGfxThreadingAutomatic, true, 2, 17, kGfxThreadingMultiThreaded},
        {kGfxThreadingAutomatic, true, 1, 17, kGfxThreadingSingleThreaded},
        {kGfxThreadingAutomatic, false, 8, 17, kGfxThreadingSingleThreaded},
        {kGfxThreadingDirect, true, 8, 17, kGfxThreadingDirect},
        {kGfxThreadingSingleThreaded, true, 8, 0, kGfxThreadingSingleThreaded},
        // The null device can never stand behind a client.
        {kGfxThreadingMultiThreaded, true, 8, 4, kGfxThreadingDirect},
        {kGfxThreadingAutomatic, true, 8, 4, kGfxThreadingDirect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideGfxThreadingMode(c.requested, c.interactive, c.processors, c.renderer), c.expected)
            << c.requested << " " << c.interactive << " " << c.processors << " " << c.renderer;
}

TEST_F(GfxDeviceTest, ForcedNullDeviceFillsItsCapsAndPrintsThem)
{
    LogTest::PrintCapture print;
    GfxDeviceRequest request;
    request.forcedRenderer = kGfxRendererNull;
    ASSERT_TRUE(InitializeGfxDevice(request));
    ASSERT_NE(GetGfxDevicePtr(), nullptr);
    EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererNull);
    // Forcing a renderer prints the forcing line first, then the device's own summary of its caps.
    EXPECT_EQ(JoinTexts(print.Take()), "Forcing GfxDevice: Null\n"
                                       "NullGfxDevice:\n"
                                       "    Version:  1.0\n"
                                       "    Renderer: Null Device\n"
                                       "    Vendor:   Plorn\n");
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.fullVersionString, "NULL 1.0 [1.0]");
    EXPECT_EQ(caps.driverLibraryString, "(null)");
    EXPECT_EQ(caps.shaderCapsLevel, 20);
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    // Only the sum of the three texture counts is checked, not each count on its own.
    EXPECT_EQ(caps.maxTexUnits + caps.maxTexImageUnits + caps.maxTexCoords, 12);
    EXPECT_FALSE(caps.hasMultiSample || caps.hasRenderToTexture || caps.hasShadows || caps.hasCompute);

    GfxDevice& device = GetGfxDevice();
    EXPECT_TRUE(device.IsValidState());
    EXPECT_TRUE(device.GetUnsupportedReason().empty());
    // BeginFrame and EndFrame switch IsInsideFrame on and off.
    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());
    device.EndFrame();
    EXPECT_FALSE(device.IsInsideFrame());
}

// Counts hook calls across both InitializeGfxDevice calls in the build-list test.
int gBeforeDeviceCalls = 0;
void CountBeforeDevice()
{
    ++gBeforeDeviceCalls;
}

TEST_F(GfxDeviceTest, TriesTheBuildListThenFailsWhenNoKindCanBeMade)
{
    GetStartupHooks().beforeGraphicsDevice.Register(&CountBeforeDevice);
    gBeforeDeviceCalls = 0;

    // The build's list is tried in order; the null device is the first that exists here.
    int32_t list[] = {kGfxRendererOpenGLCore, kGfxRendererNull};
    GfxDeviceRequest request;
    request.preferredRenderers = list;
    request.preferredCount = 2;
    {
        LogTest::PrintCapture print;
        ASSERT_TRUE(InitializeGfxDevice(request));
        EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererNull);
    }
    DestroyGfxDevice();

    // A forced kind that cannot be made falls through to the list and then to core GL.
    request.forcedRenderer = kGfxRendererOpenGLLegacy;
    // A count of 1 leaves only core GL in the list, so the null device can no longer be reached
    // and initialisation fails.
    request.preferredCount = 1;
    LogTest::PrintCapture print;
    EXPECT_FALSE(InitializeGfxDevice(request));
    EXPECT_EQ(GetGfxDevicePtr(), nullptr);
    EXPECT_EQ(JoinTexts(print.Take()), "Forcing GfxDevice: OpenGL\n");
    // One hook call per InitializeGfxDevice call, two in all.
    EXPECT_EQ(gBeforeDeviceCalls, 2);
    GetStartupHooks().beforeGraphicsDevice.Unregister(&CountBeforeDevice);
}
} // namespace
