/*
 * Runs whole player frames against recording hooks and services and checks step order, batch mode,
 * reentry, device loss, presenting, mouse and input handling, timing statistics, delayed calls,
 * display rendering, cluster pacing, legacy networking and main-thread jobs. Hook slots and
 * service callbacks are filled with template functions or lambdas that append a label to one
 * shared list, so a test compares a frame as a sequence of strings. The fixture builds on the
 * loop-test fixture, where real time is fake: each Frame call moves it on and runs one PlayerLoop.
 * Some tests first run the two start frames after a reset, so that later frames advance game time
 * by real time.
 */
#include "Core/Jobs/JobSystem.h"
#include "LoopTestSupport.h"
#include "Player/Loop/PlayerLoop.h"
#include "Player/Managers/BuildSettings.h"
#include "Scene/Behaviour.h"
#include "Scene/BehaviourList.h"
#include "Scene/DelayedCallManager.h"
#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

using namespace looptest;

namespace
{
// A function-local static shared by every recorder, since the hook and service lambdas capture
// nothing.
std::vector<std::string>& Recorded()
{
    static std::vector<std::string> recorded;
    return recorded;
}

void Record(std::string what)
{
    Recorded().push_back(std::move(what));
}

// Pairs a label with a pointer to the hook member it fills.
struct SlotRow
{
    const char* name;
    PlayerLoopHooks::Hook PlayerLoopHooks::*slot;
};

// Stringizes the member name, so a row's label can never differ from the slot it points at.
#define PLORN_SLOT(name)                                                                                     \
    SlotRow                                                                                                  \
    {                                                                                                        \
#name, &PlayerLoopHooks::name                                                                        \
    }
// The order here only decides which template index records which label. The recorded order comes
// from the loop itself.
constexpr SlotRow kSlots[] = {
    PLORN_SLOT(ClusterInputUpdate),
    PLORN_SLOT(ClusterSync),
    PLORN_SLOT(VRBeforeFrame),
    PLORN_SLOT(ModuleFrameStartA),
    PLORN_SLOT(ModuleFrameStartB),
    PLORN_SLOT(TerrainFrameUpdate),
    PLORN_SLOT(UIBeginFrame),
    PLORN_SLOT(PhysicsTimeFrozen),
    PLORN_SLOT(DirectorPrepareFrame),
    PLORN_SLOT(DirectorFixedPrepare),
    PLORN_SLOT(PhysicsBeforeFirstFixedStep),
    PLORN_SLOT(DirectorStage0),
    PLORN_SLOT(DirectorStage1),
    PLORN_SLOT(DirectorStage2),
    PLORN_SLOT(DirectorStage3),
    PLORN_SLOT(DirectorStage4),
    PLORN_SLOT(DirectorStage5),
    PLORN_SLOT(DirectorStage6),
    PLORN_SLOT(AnimationUpdate),
    PLORN_SLOT(VRFixedStep),
    PLORN_SLOT(PhysicsFixedStep),
    PLORN_SLOT(Physics2DFixedStep),
    PLORN_SLOT(PhysicsInterpolate),
    PLORN_SLOT(Physics2DAfterFixedSteps),
    PLORN_SLOT(IMGUIProcessEvents),
    PLORN_SLOT(NavMeshPreUpdate),
    PLORN_SLOT(NavMeshUpdate),
    PLORN_SLOT(SpeedTreeWindUpdate),
    PLORN_SLOT(NetworkingUpdate),
    PLORN_SLOT(ParticleSystemBeginUpdate),
    PLORN_SLOT(ParticleSystemEndUpdate),
    PLORN_SLOT(VRAfterLateUpdate),
    PLORN_SLOT(VRBeforeRender),
    PLORN_SLOT(VRAfterRender),
    PLORN_SLOT(UIUpdateDirty),
    PLORN_SLOT(UIWillRender),
    PLORN_SLOT(LegacyParticlesUpdate),
    PLORN_SLOT(PhysicsFrameEnd),
    PLORN_SLOT(RealtimeLightingUpdate),
    PLORN_SLOT(UIPrepareRender),
    PLORN_SLOT(UIFinishPrepare),
};
#undef PLORN_SLOT

// Each index gives a separate function with no captures, and each records only its own row's
// label.
template <size_t I> void RecordSlot()
{
    Record(kSlots[I].name);
}

// A comma fold assigns every slot in one expression, one instantiation per row.
template <size_t... I> void FillEverySlot(std::index_sequence<I...>)
{
    ((GetPlayerLoopHooks().*(kSlots[I].slot) = &RecordSlot<I>), ...);
}

void FillHooksWithRecorders()
{
    FillEverySlot(std::make_index_sequence<std::size(kSlots)>());
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // AnimationUpdate runs both inside fixed steps and once per frame, so its recorder tags which
    // case it is in.
    hooks.AnimationUpdate = []
    { Record(GetTimeManager()->IsInsideFixedStep() ? "AnimationUpdate(fixed)" : "AnimationUpdate(frame)"); };
    // The per-display hooks get the display index, so their labels carry it, as "UIRenderOverlays
    // 0".
    hooks.UIRenderOverlays = [](int32_t display) { Record("UIRenderOverlays " + std::to_string(display)); };
    hooks.IMGUIRepaint = [](int32_t display) { Record("IMGUIRepaint " + std::to_string(display)); };
}

// Services that act record a label. Queries answer fixed values: the mouse at (10,10) lies inside
// the 800×600 screen.
void FillServicesWithRecorders()
{
    PlayerLoopServices& s = GetPlayerLoopServices();
    s.scripting.runMainThreadCompletions = [] { Record("completions"); };
    s.scripting.releaseQueuedObjects = [] { Record("release queue"); };
    s.input.getMousePosition = [] { return Vector2f(10, 10); };
    s.screen.getWidth = [] { return int32_t(800); };
    s.screen.getHeight = [] { return int32_t(600); };
    s.screen.setWindowActive = [](bool) { Record("setWindowActive"); };
    s.presentListener = [](bool before) { Record(before ? "present listener on" : "present listener off"); };
    s.graphics.present = [] { Record("present"); };
    s.graphics.beginFrameStats = [] { Record("frame stats"); };
    s.loading.updateBackgroundLoading = [] { Record("background loading"); };
    s.render.updateVisibility = [] { Record("visibility"); };
    s.render.advanceRenderTexturePool = [] { Record("render texture pool"); };
    s.input.processFrameInput = [] { Record("input"); };
    s.audio.fixedUpdate = [] { Record("audio fixed"); };
    s.audio.update = [] { Record("audio"); };
    s.audio.beforeRender = [] { Record("audio before render"); };
    s.render.updateProceduralTextures = [] { Record("procedural textures"); };
    s.render.finishParticleFrame = [] { Record("particles finish"); };
    s.render.applyPendingRendererUpdates = [] { Record("renderer updates"); };
    s.render.updateSkinnedMeshes = [] { Record("skinning"); };
    s.render.prepareFrame = [] { Record("prepare render"); };
    s.render.renderCameras = [](int32_t display) { Record("cameras " + std::to_string(display)); };
    s.render.flushFrameWithoutDrawing = [] { Record("flush without drawing"); };
    s.render.captureRequestedScreenshot = [] { Record("screenshot"); };
    s.graphics.endFrame = [] { Record("end device frame"); };
    s.render.dropFrameOnlyRenderers = [] { Record("drop frame renderers"); };
    s.input.endFrame = [] { Record("input end"); };
    // The index is appended, so the test also checks which frame number is reported as finished.
    s.graphics.setFinishedFrameIndex = [](uint32_t index)
    { Record("finished frame " + std::to_string(index)); };
}

// A behaviour in all three update lists that records its calls and the clocks it sees.
class RecordingBehaviour : public Behaviour
{
public:
    // Enters the same order in all three lists. The nodes are members, so destroying the behaviour
    // takes it out of the lists, as a later test checks.
    explicit RecordingBehaviour(int32_t order) : Behaviour(kMemBaseObject, CreationMode::Normal)
    {
        GetBehaviourList(BehaviourListKind::Update).AddBehaviour(m_UpdateNode, order);
        GetBehaviourList(BehaviourListKind::FixedUpdate).AddBehaviour(m_FixedNode, order);
        GetBehaviourList(BehaviourListKind::LateUpdate).AddBehaviour(m_LateNode, order);
    }
    void Update() override
    {
        ++updates;
        Record("Update");
        const TimeManager* time = GetTimeManager();
        // Stays true only while every Update ran outside a fixed step and saw the current time
        // equal to the frame's time.
        updateSawFrameClock = updateSawFrameClock && !time->IsInsideFixedStep() &&
                              time->GetCurTime() == time->GetDynamicTime().curFrameTime;
    }
    void FixedUpdate() override
    {
        ++fixedUpdates;
        Record("FixedUpdate");
        const TimeManager* time = GetTimeManager();
        // Stays true only while every FixedUpdate saw the fixed clock and the fixed delta as the
        // current time and delta.
        fixedSawFixedClock = fixedSawFixedClock && time->GetCurTime() == time->GetFixedTime() &&
                             time->GetDeltaTime() == time->GetFixedDeltaTime();
    }
    void LateUpdate() override
    {
        ++lateUpdates;
        Record("LateUpdate");
    }

    int updates = 0, fixedUpdates = 0, lateUpdates = 0;
    bool updateSawFrameClock = true, fixedSawFixedClock = true;

private:
    BehaviourListNode m_UpdateNode{*this};
    BehaviourListNode m_FixedNode{*this};
    BehaviourListNode m_LateNode{*this};
};

// The user-data pointer carries the label to record.
void RecordDelayed(Object*, void* name)
{
    Record(static_cast<const char*>(name));
}

class PlayerLoopTest : public LoopTest
{
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        Recorded().clear();
    }
    void TearDown() override
    {
        // Delayed calls registered against the time manager are cancelled before it is destroyed,
        // so none survive into the next test.
        GetDelayedCallManager().CancelDelayedCalls(time->GetInstanceID(), nullptr);
        LoopTest::TearDown();
    }
    // Real time moves on by `seconds` and one frame runs; pacing finds the frame late and does not sleep.
    void Frame(double seconds, bool batchMode = false)
    {
        FakeClock::now += seconds;
        PlayerLoop(batchMode);
    }
    // The first two frames after a reset: one fixed step each, the second frame's clock at 0.02 s.
    void RunStartFrames(bool batchMode = false)
    {
        // Per the comment above, each start frame runs one fixed step. Starting from 0.0 and then
        // 0.05 puts the second frame's game clock at 0.02.
        Frame(0.0, batchMode);
        Frame(0.05, batchMode);
    }
};
} // namespace

TEST_F(PlayerLoopTest, FrameRunsEveryStepInOrder)
{
    // Created before the start frames, so it is in the update lists for every frame.
    auto behaviour = std::make_unique<RecordingBehaviour>(0);
    RunStartFrames();
    FillHooksWithRecorders();
    FillServicesWithRecorders();
    // Each delayed call is labelled so the sequence shows where its mode makes it run.
    for (auto [name, mode] :
         {std::pair{"delayed 4", kRunAtFrameStart}, std::pair{"delayed 1", kRunInFixedStep},
          std::pair{"delayed 2", kRunInFrame}, std::pair{"delayed 32", kRunAtEndOfFrame}})
        GetDelayedCallManager().CallDelayed(&RecordDelayed, time, -1.0f, const_cast<char*>(name), 0, nullptr,
                                            mode);
    // Clears what the start frames and the setup recorded, so only the frame under test is
    // compared.
    Recorded().clear();

    Frame(0.05); // owes two fixed steps
    // The steps of one fixed step, in order. The expected sequence repeats them once for each of
    // the two steps owed.
    const std::vector<std::string> fixedStep = {
        "DirectorFixedPrepare",   "audio fixed", "FixedUpdate",      "DirectorStage0",
        "AnimationUpdate(fixed)", "VRFixedStep", "PhysicsFixedStep", "Physics2DFixedStep",
        "DirectorStage1"};
    std::vector<std::string> expected = {"ClusterInputUpdate",
                                         "ClusterSync",
                                         "VRBeforeFrame",
                                         "ModuleFrameStartA",
                                         "ModuleFrameStartB",
                                         "completions",
                                         "setWindowActive",
                                         "present listener on",
                                         "present",
                                         "present listener off",
                                         "frame stats",
                                         "background loading",
                                         "visibility",
                                         "render texture pool",
                                         "TerrainFrameUpdate",
                                         "UIBeginFrame",
                                         "input",
                                         "delayed 4",
                                         "release queue",
                                         "DirectorPrepareFrame"};
    // Only the first fixed step has PhysicsBeforeFirstFixedStep, placed after
    // DirectorFixedPrepare.
    expected.push_back(fixedStep[0]);
    expected.push_back("PhysicsBeforeFirstFixedStep");
    expected.insert(expected.end(), fixedStep.begin() + 1, fixedStep.end());
    // The fixed-step delayed call is recorded once, between the two fixed steps.
    expected.push_back("delayed 1");
    expected.insert(expected.end(), fixedStep.begin(), fixedStep.end());
    // UIBeginFrame appears twice: the hook is called once near the frame's start and again after
    // DirectorStage5.
    for (const char* step : {"PhysicsInterpolate",
                             "Physics2DAfterFixedSteps",
                             "IMGUIProcessEvents",
                             "NavMeshPreUpdate",
                             "SpeedTreeWindUpdate",
                             "Update",
                             "DirectorStage2",
                             "delayed 2",
                             "NavMeshUpdate",
                             "DirectorStage3",
                             "AnimationUpdate(frame)",
                             "DirectorStage4",
                             "NetworkingUpdate",
                             "ParticleSystemBeginUpdate",
                             "LateUpdate",
                             "VRAfterLateUpdate",
                             "VRBeforeRender",
                             "DirectorStage5",
                             "UIBeginFrame",
                             "UIUpdateDirty",
                             "UIWillRender",
                             "audio",
                             "LegacyParticlesUpdate",
                             "PhysicsFrameEnd",
                             "ParticleSystemEndUpdate",
                             "procedural textures",
                             "particles finish",
                             "renderer updates",
                             "RealtimeLightingUpdate",
                             "skinning",
                             "audio before render",
                             "DirectorStage6",
                             "UIPrepareRender",
                             "UIFinishPrepare",
                             "prepare render",
                             "cameras 0",
                             "UIRenderOverlays 0",
                             "IMGUIRepaint 0",
                             "delayed 32",
                             "VRAfterRender",
                             "screenshot",
                             "end device frame",
                             "drop frame renderers",
                             "input end",
                             "finished frame 2"})
        expected.push_back(step);
    EXPECT_EQ(Recorded(), expected);
    EXPECT_EQ(GetFrameTimingStats().fixedStepCount, 2);
    EXPECT_FALSE(GetFrameFlags().insidePlayerLoop);
}

TEST_F(PlayerLoopTest, BatchModeSkipsMouseTrackingPresentsAndDrawing)
{
    FillServicesWithRecorders();
    // Three frames straight from a reset, without start frames. Each frame records one flush
    // instead of drawing.
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.05, true);
    for (const char* absent :
         {"setWindowActive", "present", "cameras 0", "prepare render", "end device frame"})
        EXPECT_EQ(std::count(Recorded().begin(), Recorded().end(), absent), 0) << absent;
    EXPECT_EQ(std::count(Recorded().begin(), Recorded().end(), "flush without drawing"), 3);
    // Batch frames never present, so the reset's present request is still pending and no frame is
    // marked as needing a present.
    EXPECT_TRUE(GetFrameFlags().presentRequested);
    EXPECT_FALSE(GetFrameFlags().frameNeedsPresent);
}

TEST_F(PlayerLoopTest, ReenteringFromInsideAFrameIsRefusedAndTheFrameGoesOn)
{
    FillHooksWithRecorders();
    // The nested call happens in the middle of a frame, after Update has run.
    GetPlayerLoopHooks().DirectorStage2 = []
    {
        Record("DirectorStage2");
        PlayerLoop(false);
    };
    TypedLogCapture log;
    Frame(0.05);
    std::vector<LoggedMessage> messages = log.Take();
    // The inner call logs exactly one error and is refused. The outer frame still runs to its end.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0].text,
        "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively.");
    EXPECT_EQ(messages[0].type, kLogTypeError);
    // Only one frame advanced the time manager and the engine frame index, and each once-per-frame
    // step appears once.
    EXPECT_EQ(time->GetFrameCount(), 1);
    for (const char* once :
         {"ClusterInputUpdate", "ClusterSync", "DirectorStage2", "DirectorStage6", "VRAfterRender"})
        EXPECT_EQ(std::count(Recorded().begin(), Recorded().end(), once), 1) << once;
    EXPECT_FALSE(GetFrameFlags().insidePlayerLoop);
    EXPECT_EQ(GetEngineFrameIndex(), 1u);
}

TEST_F(PlayerLoopTest, BehavioursGetOneUpdatePerFrameAndOneFixedUpdatePerFixedStep)
{
    auto early = std::make_unique<RecordingBehaviour>(-100);
    auto late = std::make_unique<RecordingBehaviour>(0);
    // No present at the end of the first frame, so the fixed-step count is not zeroed with the record.
    GetFrameFlags().presentRequested = false;
    struct Step
    {
        double real;
        int expectFixedSteps;
    };
    int frames = 0, fixedSteps = 0;
    // For example, 0.0 and 0.05 are the two start frames with one fixed step each; a further 0.05
    // owes two; 0.005 is shorter than a fixed interval and owes none; the 2.0 stall is expected to
    // run 17.
    for (Step step : {Step{0.0, 1}, Step{0.05, 1}, Step{0.05, 2}, Step{0.005, 0}, Step{2.0, 17}})
    {
        Frame(step.real);
        ++frames;
        fixedSteps += step.expectFixedSteps;
        EXPECT_EQ(GetFrameTimingStats().fixedStepCount, step.expectFixedSteps) << frames;
        // Both orders get the same counts: each frame gives one Update and one LateUpdate, and
        // each fixed step one FixedUpdate.
        for (RecordingBehaviour* b : {early.get(), late.get()})
        {
            EXPECT_EQ(b->updates, frames);
            EXPECT_EQ(b->lateUpdates, frames);
            EXPECT_EQ(b->fixedUpdates, fixedSteps);
        }
    }
    EXPECT_TRUE(early->updateSawFrameClock);
    EXPECT_TRUE(early->fixedSawFixedClock);
    // A behaviour that leaves its lists gets no more calls.
    late.reset();
    Frame(0.05);
    EXPECT_EQ(early->updates, frames + 1);
}

TEST_F(PlayerLoopTest, PhysicsTimeFrozenRunsEveryFrameWhileTimeScaleIsZero)
{
    static int frozenCalls = 0;
    frozenCalls = 0;
    GetPlayerLoopHooks().PhysicsTimeFrozen = [] { ++frozenCalls; };
    // The start frames run at normal time scale, so the hook is not yet called.
    RunStartFrames();
    EXPECT_EQ(frozenCalls, 0);
    time->SetTimeScale(0.0f);
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.05);
    // With time scale zero the hook runs once per frame and no fixed step runs.
    EXPECT_EQ(frozenCalls, 3);
    EXPECT_EQ(GetFrameTimingStats().fixedStepCount, 0);
}

TEST_F(PlayerLoopTest, InvalidDeviceIsAskedToRecoverAndSkipsDrawingWhenItCannot)
{
    // Statics, because the service lambdas capture nothing.
    static bool deviceValid = false;
    static int recoverCalls = 0;
    static int recoverAtCall = 0; // 0: never
    struct Case
    {
        const char* name;
        bool startsValid;
        bool hasRecover;
        int recoverAtCall;
        bool expectDrawn;
        int expectRecoverCalls;
    };
    // For example, "recovers on the second attempt": the first tryRecover call returns true but
    // leaves the device invalid, so the loop asks again, and the second call makes it valid. The
    // frame is drawn after two calls. In "cannot recover" the first call returns false and the
    // loop stops after one call.
    for (Case c : {Case{"valid", true, true, 0, true, 0}, Case{"cannot recover", false, true, 0, false, 1},
                   Case{"no recovery operation", false, false, 0, false, 0},
                   Case{"recovers on the first attempt", false, true, 1, true, 1},
                   Case{"recovers on the second attempt", false, true, 2, true, 2}})
    {
        SCOPED_TRACE(c.name);
        Recorded().clear();
        FillServicesWithRecorders();
        GetFrameFlags().frameNeedsPresent = false;
        GetFrameFlags().presentRequested = false;
        deviceValid = c.startsValid;
        recoverCalls = 0;
        recoverAtCall = c.recoverAtCall;
        PlayerLoopServices& s = GetPlayerLoopServices();
        s.graphics.isInValidState = [] { return deviceValid; };
        // Cleared for each case, so a case without a recover operation does not inherit the
        // previous case's lambda.
        s.graphics.tryRecover = nullptr;
        if (c.hasRecover)
            s.graphics.tryRecover = []
            {
                ++recoverCalls;
                // A device that can still recover reports success for each attempt until it is back.
                if (recoverAtCall != 0 && recoverCalls >= recoverAtCall)
                    deviceValid = true;
                return recoverAtCall != 0;
            };
        // Queued every case to show that end-of-frame delayed calls still run when drawing is
        // skipped.
        GetDelayedCallManager().CallDelayed(&RecordDelayed, time, -1.0f, const_cast<char*>("end of frame"), 0,
                                            nullptr, kRunAtEndOfFrame);
        TypedLogCapture log;
        Frame(0.05);
        std::vector<LoggedMessage> messages = log.Take();
        const bool drawn = std::count(Recorded().begin(), Recorded().end(), "cameras 0") == 1;
        EXPECT_EQ(drawn, c.expectDrawn);
        EXPECT_EQ(GetFrameFlags().frameNeedsPresent, c.expectDrawn);
        EXPECT_EQ(recoverCalls, c.expectRecoverCalls);
        EXPECT_EQ(std::count(Recorded().begin(), Recorded().end(), "end of frame"), 1);
        if (c.expectDrawn)
            EXPECT_TRUE(messages.empty());
        else
        {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text,
                      "Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            // Logged at plain log level, not as an error.
            EXPECT_EQ(messages[0].type, kLogTypeLog);
            // The frame's other device-bound steps wait for a valid device too.
            EXPECT_EQ(std::count(Recorded().begin(), Recorded().end(), "skinning"), 0);
        }
    }
}

TEST_F(PlayerLoopTest, FramesArePresentedAtTheStartOfTheNextFrameExceptTheFirstAndAfterAResize)
{
    // Statics, because the lambdas capture nothing.
    static int presents = 0;
    static bool resizeThisFrame = false;
    PlayerLoopServices& s = GetPlayerLoopServices();
    s.graphics.present = [] { ++presents; };
    s.screen.applyRequestedResolution = [] { return resizeThisFrame; };
    struct Step
    {
        bool resize;
        int expectPresents;
    };
    int frame = 0;
    // The reset leaves a present requested, so frame 0 presents its own output at its end. Frame 1
    // then finds nothing pending and presents nothing, while frame 2 presents once. Frame 2's
    // resize requests a present, frame 3 presents once, frame 4 again finds nothing, and frame 5
    // presents once.
    for (Step step :
         {Step{false, 1}, Step{false, 0}, Step{true, 1}, Step{false, 1}, Step{false, 0}, Step{false, 1}})
    {
        presents = 0;
        resizeThisFrame = step.resize;
        Frame(0.05);
        EXPECT_EQ(presents, step.expectPresents) << frame;
        // An applied resize asks the next frame to present at once.
        EXPECT_EQ(GetFrameFlags().presentRequested, step.resize) << frame;
        ++frame;
    }
}

TEST_F(PlayerLoopTest, MouseInsideTheScreenMakesTheWindowActive)
{
    static Vector2f mouse;
    static std::vector<bool> active;
    PlayerLoopServices& s = GetPlayerLoopServices();
    s.input.getMousePosition = [] { return mouse; };
    s.screen.getWidth = [] { return int32_t(800); };
    s.screen.getHeight = [] { return int32_t(600); };
    s.screen.setWindowActive = [](bool inside) { active.push_back(inside); };
    struct Case
    {
        Vector2f position;
        bool expectInside;
    };
    // The bounds are inclusive: (0,0) and (800,600) are inside, while -1, 801 and 600.5 fall
    // outside.
    for (Case c : {Case{{0, 0}, true}, Case{{800, 600}, true}, Case{{-1, 10}, false}, Case{{801, 5}, false},
                   Case{{400, 600.5f}, false}})
    {
        active.clear();
        mouse = c.position;
        Frame(0.05);
        ASSERT_EQ(active.size(), 1u);
        EXPECT_EQ(active[0], c.expectInside) << c.position.x << "," << c.position.y;
    }
}

TEST_F(PlayerLoopTest, InputAxesResetOnlyWhenTheResetRequestArrivedDuringTheFrame)
{
    static bool requestBefore = false, requestAfter = false, inFrameTail = false;
    static int resets = 0;
    PlayerLoopServices& s = GetPlayerLoopServices();
    // Before IMGUIProcessEvents runs, the query answers with requestBefore; after it, with
    // requestAfter. This splits the frame into two halves.
    s.input.isResetRequested = [] { return inFrameTail ? requestAfter : requestBefore; };
    s.input.resetAxes = [] { ++resets; };
    GetPlayerLoopHooks().IMGUIProcessEvents = [] { inFrameTail = true; };
    struct Case
    {
        bool before, after;
        int expectResets;
    };
    // Only a request that was absent before the split and present after it resets the axes. A
    // request already there at the start does not.
    for (Case c : {Case{false, true, 1}, Case{true, true, 0}, Case{false, false, 0}, Case{true, false, 0}})
    {
        requestBefore = c.before;
        requestAfter = c.after;
        inFrameTail = false;
        resets = 0;
        Frame(0.05);
        EXPECT_EQ(resets, c.expectResets) << c.before << c.after;
    }
}

TEST_F(PlayerLoopTest, MouseEventsAreSentOnlyWhenTheBuildUsesThem)
{
    static std::vector<int32_t> modes;
    GetPlayerLoopServices().scripting.sendMouseEvents = [](int32_t mode) { modes.push_back(mode); };
    BuildSettings* build = CreateObject<BuildSettings>();
    SetGlobalManager(kBuildSettingsSlot, build);
    for (bool uses : {false, true})
    {
        modes.clear();
        build->usesOnMouseEvents = uses;
        Frame(0.05);
        // One call per frame with mode 1 when the build uses mouse events, and no call otherwise.
        EXPECT_EQ(modes, uses ? std::vector<int32_t>{1} : std::vector<int32_t>{}) << uses;
    }
    DestroySingleObject(build);
}

TEST_F(PlayerLoopTest, TimingStatsSumThePhasesUntilAFrameIsPresented)
{
    FakeClock::wallStepPerRead = 1000; // every timed phase lasts 1000 ns
    struct Step
    {
        double real;
        int fixedSteps;
    };
    uint64_t delayed = 0, fixedBehaviour = 0, animation = 0, physics = 0, behaviour = 0, frames = 0;
    for (Step step : {Step{0.0, 1}, Step{0.05, 1}, Step{0.05, 2}})
    {
        // Batch frames are never presented, so the sums keep growing across frames.
        Frame(step.real, true);
        ++frames;
        // Per frame: four frame-level delayed-call points plus one per fixed step. Animation is
        // timed once per fixed step plus once per frame, and behaviour time twice (Update and
        // LateUpdate). For example, after the third frame the delayed-call time is (5+5+6)×1000
        // ns.
        delayed += 4 + step.fixedSteps;
        fixedBehaviour += step.fixedSteps;
        animation += step.fixedSteps + 1;
        physics += step.fixedSteps;
        behaviour += 2;
        const FrameTimingStats& stats = GetFrameTimingStats();
        EXPECT_EQ(stats.delayedCallTime, delayed * 1000);
        EXPECT_EQ(stats.fixedBehaviourUpdateTime, fixedBehaviour * 1000);
        EXPECT_EQ(stats.animationTime, animation * 1000);
        EXPECT_EQ(stats.fixedPhysicsTime, physics * 1000);
        EXPECT_EQ(stats.behaviourUpdateTime, behaviour * 1000);
        EXPECT_EQ(stats.skinningTime, frames * 1000);
        EXPECT_EQ(stats.renderTime, frames * 1000);
        // The fixed-step count is per frame, not summed across frames.
        EXPECT_EQ(stats.fixedStepCount, step.fixedSteps);
    }
    // The first interactive frame presents at its end, which starts a new record.
    Frame(0.05, false);
    const FrameTimingStats& stats = GetFrameTimingStats();
    EXPECT_EQ(stats.delayedCallTime + stats.fixedBehaviourUpdateTime + stats.animationTime +
                  stats.fixedPhysicsTime + stats.behaviourUpdateTime + stats.skinningTime + stats.renderTime,
              0u);
    EXPECT_EQ(stats.fixedStepCount, 0);
}

TEST_F(PlayerLoopTest, DelayedCallsFollowTheTimeManagersClocks)
{
    RunStartFrames(); // game time 0.02
    // Due 0.1 s after game time 0.02, so it runs once the game clock reaches 0.12.
    GetDelayedCallManager().CallDelayed(&RecordDelayed, time, 0.1f, const_cast<char*>("due"), 0, nullptr,
                                        kRunInFrame);
    Recorded().clear();
    Frame(0.05); // 0.07
    // At 0.07 the call is not yet due.
    EXPECT_TRUE(Recorded().empty());
    Frame(0.0625); // 0.1325
    // At 0.1325 it is due and runs once in the frame.
    EXPECT_EQ(Recorded(), std::vector<std::string>{"due"});
}

TEST_F(PlayerLoopTest, EveryActiveDisplayIsRenderedWithSRGBWriteOffForTheImmediateGUI)
{
    static bool sRGBWrite = true;
    static bool frameOpen = false;
    // Runs once with a device frame already open and once without, to check that a frame is begun
    // only when none is open.
    for (bool open : {false, true})
    {
        SCOPED_TRACE(open);
        Recorded().clear();
        sRGBWrite = true;
        frameOpen = open;
        PlayerLoopServices& s = GetPlayerLoopServices();
        s.render.prepareFrame = [] { Record("prepare render"); };
        s.render.renderCameras = [](int32_t display) { Record("cameras " + std::to_string(display)); };
        s.graphics.setBackBufferTarget = [] { Record("back buffer"); };
        s.graphics.isFrameOpen = [] { return frameOpen; };
        s.graphics.beginFrame = [] { Record("begin frame"); };
        s.graphics.finishRendering = [] { Record("finish rendering"); };
        s.graphics.setCurrentDisplay = [](int32_t display)
        { Record("device display " + std::to_string(display)); };
        s.graphics.getSRGBWrite = [] { return sRGBWrite; };
        s.graphics.setSRGBWrite = [](bool enabled) { sRGBWrite = enabled; };
        s.screen.getDisplayCount = [] { return int32_t(3); };
        // Display 1 is inactive and is skipped. Only displays 0 and 2 are rendered.
        s.screen.isDisplayActive = [](int32_t display) { return display != 1; };
        s.screen.setCurrentDisplay = [](int32_t display)
        { Record("screen display " + std::to_string(display)); };
        s.screen.isCursorShown = [] { return true; };
        s.screen.drawSoftwareCursor = []
        { Record(std::string("cursor, sRGB ") + (sRGBWrite ? "on" : "off")); };
        GetPlayerLoopHooks().UIRenderOverlays = [](int32_t display)
        { Record("overlays " + std::to_string(display)); };
        GetPlayerLoopHooks().IMGUIRepaint = [](int32_t display)
        { Record("immediate GUI " + std::to_string(display) + ", sRGB " + (sRGBWrite ? "on" : "off")); };
        Frame(0.05);
        std::vector<std::string> expected = {"prepare render", "back buffer"};
        if (!open)
            expected.push_back("begin frame");
        for (int display : {0, 2})
        {
            const std::string d = std::to_string(display);
            for (std::string step : {"screen display " + d, "device display " + d, "cameras " + d,
                                     "overlays " + d, "immediate GUI " + d + ", sRGB off"})
                expected.push_back(step);
            // The cursor is drawn only for display 0, with sRGB write still off.
            if (display == 0)
                expected.push_back("cursor, sRGB off");
        }
        // After rendering, the back buffer and display 0 are selected again.
        for (const char* step : {"finish rendering", "back buffer", "screen display 0", "device display 0"})
            expected.push_back(step);
        EXPECT_EQ(Recorded(), expected);
        // The sRGB write setting is restored after the immediate GUI and the cursor.
        EXPECT_TRUE(sRGBWrite);
    }
}

TEST_F(PlayerLoopTest, ClusterQueriesAnsweringFalseSkipPacingAndTheTimeUpdate)
{
    static bool answerA = false, answerB = false;
    struct Case
    {
        bool installed;
        bool a, b;
        bool expectTimeUpdate;
    };
    // No installed queries, or any query answering true, lets the time update run. Installed
    // queries that both answer false skip it.
    for (Case c : {Case{false, false, false, true}, Case{true, false, false, false},
                   Case{true, true, false, true}, Case{true, false, true, true}})
    {
        ExternalPacingServices& pacing = GetPlayerLoopServices().pacing;
        // The unary plus turns the capture-free lambda into a function pointer, so both branches
        // of the conditional have a pointer type.
        pacing.clusterStateA = c.installed ? +[] { return answerA; } : nullptr;
        pacing.clusterStateB = c.installed ? +[] { return answerB; } : nullptr;
        answerA = c.a;
        answerB = c.b;
        const int32_t before = time->GetFrameCount();
        Frame(0.05);
        EXPECT_EQ(time->GetFrameCount() - before, c.expectTimeUpdate ? 1 : 0) << c.installed << c.a << c.b;
    }
}

TEST_F(PlayerLoopTest, LegacyNetworkManagersUpdateOnlyWhileTheirSlotsAreFilled)
{
    static int networkUpdates = 0, masterServerUpdates = 0;
    networkUpdates = masterServerUpdates = 0;
    PlayerLoopServices& s = GetPlayerLoopServices();
    s.network.legacyNetworkUpdate = [] { ++networkUpdates; };
    s.network.masterServerUpdate = [] { ++masterServerUpdates; };
    Frame(0.05);
    EXPECT_EQ(networkUpdates + masterServerUpdates, 0);
    // Any object stands in for the manager: the loop only asks whether the slot is filled.
    BuildSettings* standIn = CreateObject<BuildSettings>();
    // Filling only the network slot updates only the legacy network.
    SetGlobalManager(kNetworkManagerSlot, standIn);
    Frame(0.05);
    EXPECT_EQ(networkUpdates, 1);
    EXPECT_EQ(masterServerUpdates, 0);
    // With both slots filled, both updates run each frame.
    SetGlobalManager(kMasterServerInterfaceSlot, standIn);
    Frame(0.05);
    EXPECT_EQ(networkUpdates, 2);
    EXPECT_EQ(masterServerUpdates, 1);
    DestroySingleObject(standIn);
}

TEST_F(PlayerLoopTest, EachFrameRunsOnePendingMainThreadJob)
{
    // Main-thread jobs need a running job system. One worker is enough here.
    CreateJobSystem(1);
    static std::atomic<int> ran{0};
    ran = 0;
    JobFence first, second;
    ScheduleJob(
        first, [](void*) { ++ran; }, nullptr, kJobScheduleMainThread);
    ScheduleJob(
        second, [](void*) { ++ran; }, nullptr, kJobScheduleMainThread);
    // One pending job runs per frame: the first frame runs one, the second the other, and the
    // third has none left.
    for (int expect : {1, 2, 2})
    {
        Frame(0.05);
        EXPECT_EQ(ran.load(), expect);
    }
    // Both fences are waited on before the job system is destroyed.
    SyncFence(first);
    SyncFence(second);
    DestroyJobSystem();
}
