// The loading thread and the main-thread integration: priorities, the per-frame budget, activation held
// back, forced completion, reference counting and completion callbacks, stopping and aborting.
#include "Core/Threads/Thread.h"
#include "LoadingTestSupport.h"
#include "Persistence/Loading/LoadObjectsOperation.h"
#include "Persistence/Loading/SceneLoadingHooks.h"
#include "Scene/DestroyObject.h"
#include <pthread.h>
#include <thread>

using namespace loadtest;

namespace
{
// Counts how often the completion callback ran and how often its data was released, plus the
// instance ID of the last object that received it.
struct CallbackCounts
{
    int calls = 0;
    int releases = 0;
    int32_t receiver = 0;
};

// The loader passes the receiving object and the data pointer that was given to
// SetCompletionCallback.
void CountCall(Object& behaviour, void* data)
{
    auto* counts = static_cast<CallbackCounts*>(data);
    ++counts->calls;
    counts->receiver = behaviour.GetInstanceID();
}

// The tests expect exactly one release per callback, whether it ran, was replaced, was aimed at a
// destroyed object or was cancelled.
void CountRelease(void* data)
{
    ++static_cast<CallbackCounts*>(data)->releases;
}

// Writes `count` text assets into the file and returns their instance IDs.
std::vector<int32_t> WriteTextAssets(const std::string& path, int count)
{
    {
        // The builder is scoped so that its destructor destroys the in-memory assets, and loading
        // must read them back from the file.
        FileBuilder file;
        for (int i = 0; i < count; ++i)
            file.Add<TextAsset>().m_Value = i;
        EXPECT_TRUE(file.Write(path));
    }
    std::vector<int32_t> ids;
    // This assumes path IDs 1 to count follow Add order.
    for (int p = 1; p <= count; ++p)
        ids.push_back(GetPersistenceRegistry().InstanceIDFor(path, p));
    return ids;
}

// Pumps the main-thread side every half millisecond until the condition holds or 20000 rounds
// (about 10 s) pass. It returns either way, so callers assert the condition afterwards.
void WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 20000 && !condition(); ++i)
    {
        GetBackgroundLoader().UpdatePreloading();
        Thread::Sleep(0.0005);
    }
}
} // namespace

TEST_F(LoadingTest, TheHighestPriorityRunsFirstAndEqualOnesInQueueOrder)
{
    BackgroundLoader& loader = GetBackgroundLoader();
    std::vector<std::string> performed;
    std::atomic<bool> hold{true};
    // The blocker occupies the thread, so every later operation is queued before any is taken and
    // only priority decides their order.
    auto* blocker = new RecordingOperation("blocker", &performed);
    blocker->holdPerform = &hold;
    loader.QueueOperation(blocker);
    loader.UpdatePreloading(); // starts the thread, which takes the blocker
    // Spin until the thread is inside the blocker's Perform.
    while (!blocker->performing.load())
        Thread::Sleep(0.0005);

    struct Queued
    {
        const char* name;
        int32_t priority;
    };
    // The expected order is b5 then c5 (same priority, queue order), then f1, then the priority 0
    // ones a0 and d0, then e-negative, which is clamped to 0 and so follows d0 in queue order.
    const Queued queued[] = {{"a0", 0}, {"b5", 5}, {"c5", 5}, {"d0", 0}, {"e-negative", -3}, {"f1", 1}};
    std::vector<RecordingOperation*> operations;
    LogCapture log;
    for (const Queued& q : queued)
    {
        auto* operation = new RecordingOperation(q.name, &performed);
        operation->SetPriority(q.priority);
        loader.QueueOperation(operation);
        operations.push_back(operation);
    }
    // The negative value is logged once and clamped to 0, as the check on e-negative shows.
    EXPECT_EQ(log.Count("Priority can't be set to negative value"), 1);
    EXPECT_EQ(operations[4]->GetPriority(), 0);
    hold.store(false);
    loader.WaitForAllOperations();

    EXPECT_EQ(performed, (std::vector<std::string>{"blocker", "b5", "c5", "f1", "a0", "d0", "e-negative"}));
    blocker->Release();
    for (RecordingOperation* operation : operations)
    {
        EXPECT_TRUE(operation->IsDone());
        // Each operation is integrated on the main thread exactly once.
        EXPECT_EQ(operation->integrations, 1);
        operation->Release();
    }
}

TEST_F(LoadingTest, ReferencesAndCompletionCallbacksAreReleasedExactlyOnce)
{
    BackgroundLoader& loader = GetBackgroundLoader();
    std::atomic<int> destroyed{0};
    GameObject* waiter = CreateGameObject("Waiter");
    GameObject* gone = CreateGameObject("Gone");
    int32_t goneID = gone->GetInstanceID();
    // Gone's ID now names no live object, so a callback aimed at it must not run but must still
    // release its data.
    DestroyObjectHighLevel(gone, true);

    CallbackCounts delivered, missing, replaced, cancelled;
    auto* kept = new RecordingOperation("kept", nullptr, &destroyed);
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    // Setting a second callback releases the first one's data without calling it.
    kept->SetCompletionCallback(&CountCall, &replaced, &CountRelease, waiter->GetInstanceID());
    kept->SetCompletionCallback(&CountCall, &delivered, &CountRelease, waiter->GetInstanceID());
    EXPECT_EQ(replaced.releases, 1);
    loader.QueueOperation(kept);
    // Queuing adds the loader's own reference, which it drops after integration.
    EXPECT_EQ(kept->GetReferenceCount(), 2);

    auto* toMissing = new RecordingOperation("missing", nullptr, &destroyed);
    toMissing->SetCompletionCallback(&CountCall, &missing, &CountRelease, goneID);
    loader.QueueOperation(toMissing);
    toMissing->Release(); // only the queue holds it now

    loader.WaitForAllOperations();
    EXPECT_TRUE(kept->IsDone());
    EXPECT_EQ(kept->GetState(), AsyncOperation::kComplete);
    // After integration only the test's reference is left.
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    EXPECT_EQ(delivered.calls, 1);
    EXPECT_EQ(delivered.releases, 1);
    EXPECT_EQ(delivered.receiver, waiter->GetInstanceID());
    EXPECT_FALSE(kept->HasCompletionCallback());
    EXPECT_EQ(missing.calls, 0);
    EXPECT_EQ(missing.releases, 1);
    EXPECT_EQ(replaced.calls, 0);
    EXPECT_EQ(destroyed.load(), 1); // the one nobody else held
    kept->Release();
    EXPECT_EQ(destroyed.load(), 2);

    // Stopping the loader cancels what still waits: the data is released, the callback never runs. (The
    // thread is stopped first, so that nothing takes the operation before the stop.)
    loader.StopLoaderThread();
    auto* waiting = new RecordingOperation("waiting", nullptr, &destroyed);
    waiting->SetCompletionCallback(&CountCall, &cancelled, &CountRelease, waiter->GetInstanceID());
    loader.QueueOperation(waiting);
    // With the thread already stopped, this second stop still drains the queue. It releases
    // waiting's callback data and the queue's reference, and leaves the state at kQueued.
    loader.StopLoaderThread();
    EXPECT_FALSE(loader.IsLoading());
    EXPECT_EQ(cancelled.calls, 0);
    EXPECT_EQ(cancelled.releases, 1);
    EXPECT_EQ(waiting->GetReferenceCount(), 1);
    EXPECT_EQ(waiting->GetState(), AsyncOperation::kQueued);
    waiting->Release();
    EXPECT_EQ(destroyed.load(), 3);
}

TEST_F(LoadingTest, ThePrioritySetsHowManyObjectsAFrameIntegrates)
{
    // Every object takes at least 3 ms to awake; the budget is checked before each object.
    struct Case
    {
        int32_t priority;
        float budget;
        size_t mostPerFrame;
    };
    // Each awake takes 3 ms and the budget is checked before every object. A budget of 2 ms allows
    // the first object (0 < 2) and then stops at 3. A budget of 4 ms allows objects at 0 and 3 ms
    // and stops at 6. A budget of 10 ms allows 0, 3, 6 and 9 ms and stops at 12.
    const Case cases[] = {{kLowPriority, 2.0f, 1},
                          {kBelowNormalPriority, 4.0f, 2},
                          {kNormalPriority, 10.0f, 4},
                          {3, 4.0f, 2}}; // any other value is treated as below normal
    BackgroundLoader& loader = GetBackgroundLoader();
    // Makes each TextAsset::AwakeAfterLoad sleep for 3 ms.
    TextAsset::awakeMilliseconds.store(3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.priority);
        EXPECT_EQ(BackgroundLoader::BudgetForPriority(c.priority), c.budget);
        // Each case writes its own file, with the priority in the name.
        std::vector<int32_t> ids = WriteTextAssets(Path("assets" + std::to_string(c.priority)), 8);
        loader.SetThreadPriority(c.priority);
        AwakeLog().clear();
        auto* operation = new LoadObjectsOperation(ids);
        loader.QueueOperation(operation);
        size_t mostPerFrame = 0;
        int integratingFrames = 0;
        for (int frame = 0; frame < 5000 && !operation->IsDone(); ++frame)
        {
            // How much AwakeLog grows across one UpdatePreloading is the number of objects
            // integrated in that frame.
            size_t before = AwakeLog().size();
            loader.UpdatePreloading();
            size_t integrated = AwakeLog().size() - before;
            mostPerFrame = std::max(mostPerFrame, integrated);
            integratingFrames += integrated > 0;
            // Idle frames sleep to give the loading thread time; frames that integrate run back to
            // back.
            if (integrated == 0)
                Thread::Sleep(0.0005);
        }
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetProgress(), 1.0f);
        EXPECT_EQ(AwakeLog().size(), 8u);
        EXPECT_LE(mostPerFrame, c.mostPerFrame);
        // Eight objects at no more than N per frame need at least ceil(8/N) integrating frames,
        // for example 2 frames at 4 per frame.
        EXPECT_GE(integratingFrames, int((8 + c.mostPerFrame - 1) / c.mostPerFrame));
        operation->Release();
    }
    // The last value passed, 3, is what the loader reports, even though it budgets like below
    // normal.
    EXPECT_EQ(loader.GetThreadPriority(), 3);
}

TEST_F(LoadingTest, HeldBackActivationStopsAtNinetyPercentAndHoldsWhatIsBehind)
{
    WriteLevel("level0", {"Hero"});
    BackgroundLoader& loader = GetBackgroundLoader();
    SceneLocation location;
    location.path = "Assets/Hero.scene";
    location.levelPath = "level0";
    location.buildIndex = 0;
    AsyncOperation* scene = GetSceneLoader().LoadSceneAsync(location, kSceneLoadSingle, false);
    // With activation held back, the thread finishes reading but the scene is not integrated.
    scene->SetAllowSceneActivation(false);
    EXPECT_FALSE(scene->GetAllowSceneActivation());
    auto* behind = new RecordingOperation("behind", nullptr);
    loader.QueueOperation(behind);

    WaitUntil([&] { return scene->GetState() == AsyncOperation::kBackgroundDone; });
    ASSERT_EQ(scene->GetState(), AsyncOperation::kBackgroundDone);
    // More frames show that nothing advances while activation is held.
    for (int frame = 0; frame < 20; ++frame)
    {
        loader.UpdatePreloading();
        Thread::Sleep(0.0005);
    }
    // The held scene stays at 0.9. The operation queued behind it is not integrated either, so
    // integration waits on the scene in queue order.
    EXPECT_FLOAT_EQ(scene->GetProgress(), 0.9f);
    EXPECT_FALSE(scene->IsDone());
    EXPECT_EQ(FindRoot("Hero"), nullptr);
    EXPECT_FALSE(behind->IsDone());
    EXPECT_EQ(behind->integrations, 0);
    EXPECT_TRUE(loader.IsLoading());

    scene->SetAllowSceneActivation(true);
    FramesUntilDone(*scene);
    EXPECT_TRUE(scene->IsDone());
    EXPECT_NE(FindRoot("Hero"), nullptr);
    // Behind is integrated once the scene is done.
    FramesUntilDone(*behind);
    EXPECT_TRUE(behind->IsDone());
    loader.WaitForAllOperations();
    scene->Release();
    behind->Release();
}

TEST_F(LoadingTest, WaitForAllOperationsCompletesEveryKindAndRestoresThePriority)
{
    WriteLevel("level0", {"Hero"});
    std::vector<int32_t> first = WriteTextAssets(Path("first.assets"), 3);
    std::vector<int32_t> second = WriteTextAssets(Path("second.assets"), 2);
    BackgroundLoader& loader = GetBackgroundLoader();
    // WaitForAllOperations must finish everything despite this low priority and leave kLowPriority
    // in place afterwards.
    loader.SetThreadPriority(kLowPriority);
    std::vector<AsyncOperation*> operations = {new LoadObjectsOperation(first),
                                               new LoadObjectsOperation(second)};
    for (AsyncOperation* operation : operations)
        loader.QueueOperation(operation);
    SceneLocation location;
    location.levelPath = "level0";
    // LoadSceneAsync queues the operation itself; no QueueOperation call is made for it.
    operations.push_back(GetSceneLoader().LoadSceneAsync(location, kSceneLoadSingle, false));
    operations.back()->SetAllowSceneActivation(false); // completion forces it anyway
    EXPECT_TRUE(loader.IsLoading());
    loader.WaitForAllOperations();

    EXPECT_FALSE(loader.IsLoading());
    EXPECT_EQ(loader.GetThreadPriority(), kLowPriority);
    for (AsyncOperation* operation : operations)
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetProgress(), 1.0f);
        // Only the test's reference is left.
        EXPECT_EQ(operation->GetReferenceCount(), 1);
        operation->Release();
    }
    for (int32_t id : first)
        EXPECT_EQ(AwakeCount(id), 1);
    for (int32_t id : second)
        EXPECT_EQ(AwakeCount(id), 1);
    EXPECT_NE(FindRoot("Hero"), nullptr);
}

TEST_F(LoadingTest, AnOperationThatMustCompleteNextFrameCompletesEverythingInOneUpdate)
{
    BackgroundLoader& loader = GetBackgroundLoader();
    auto* first = new RecordingOperation("first", nullptr);
    auto* urgent = new RecordingOperation("urgent", nullptr);
    // One UpdatePreloading must finish this operation and the one queued ahead of it, even at low
    // priority.
    urgent->mustCompleteNextFrame = true;
    loader.QueueOperation(first);
    loader.QueueOperation(urgent);
    loader.SetThreadPriority(kLowPriority);
    loader.UpdatePreloading();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_FALSE(loader.IsLoading());
    EXPECT_EQ(loader.GetThreadPriority(), kLowPriority); // restored after the forced completion
    first->Release();
    urgent->Release();
}

TEST_F(LoadingTest, BigAssetsIntegrateFirstAndUploadsAreWaitedFor)
{
    {
        FileBuilder file;
        file.Add<TextAsset>().m_Value = 1;
        file.Add<TextAsset>().m_Value = 2; // gets an upload ticket
        file.Add<Mesh>();
        ASSERT_TRUE(file.Write(Path("mixed.assets")));
    }
    PersistenceRegistry& registry = GetPersistenceRegistry();
    std::vector<int32_t> ids;
    for (int p = 1; p <= 3; ++p)
        ids.push_back(registry.InstanceIDFor(Path("mixed.assets"), p));

    // The hook lambdas capture nothing, so the state they read lives in statics.
    static std::atomic<bool> uploaded{false};
    static int32_t uploading = 0;
    uploaded.store(false);
    uploading = ids[1];
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    // Only the second TextAsset reports an upload ticket.
    hooks.uploadTicketFor = [](Object& o, uint64_t& ticket)
    {
        ticket = 77;
        return o.GetInstanceID() == uploading;
    };
    // That ticket counts as finished only once uploaded is set, and until then the hooks report
    // pending uploads.
    hooks.isUploadFinished = [](uint64_t ticket) { return ticket == 77 && uploaded.load(); };
    hooks.hasPendingUploads = [] { return !uploaded.load(); };

    BackgroundLoader& loader = GetBackgroundLoader();
    auto* operation = new LoadObjectsOperation(ids);
    loader.QueueOperation(operation);
    // Wait for the mesh and the first TextAsset to awake.
    WaitUntil([&] { return AwakeLog().size() >= 2; });
    // More frames show that the asset waiting on its upload stays held.
    for (int frame = 0; frame < 10; ++frame)
        loader.UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    std::vector<int32_t> order;
    for (const auto& entry : AwakeLog())
        order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<int32_t>{ids[2], ids[0]})); // the mesh first, the upload still waits

    uploaded.store(true);
    FramesUntilDone(*operation);
    // The hooks are reset before the ASSERT below, so a failure that returns early cannot leave
    // them set for later tests.
    hooks.uploadTicketFor = nullptr;
    hooks.isUploadFinished = nullptr;
    hooks.hasPendingUploads = nullptr;
    EXPECT_TRUE(operation->IsDone());
    ASSERT_EQ(AwakeLog().size(), 3u);
    EXPECT_EQ(AwakeLog()[2].first, ids[1]);
    operation->Release();
}

namespace
{
std::string& LoaderThreadName()
{
    static std::string name;
    return name;
}
std::atomic<int>& LoaderThreadStops()
{
    static std::atomic<int> stops{0};
    return stops;
}
// The buffer is zeroed and larger than the name, so it stays terminated. This runs on whichever
// thread fires the start hook.
void RecordThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    LoaderThreadName() = name;
}
void CountStop()
{
    ++LoaderThreadStops();
}
} // namespace

TEST_F(LoadingTest, TheLoaderThreadStartsOnDemandAndStopsCleanly)
{
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    // The hooks are registered before the thread starts so that both the start and the stop are
    // seen.
    hooks.loadingThreadStarted.Register(&RecordThreadName);
    hooks.loadingThreadStopping.Register(&CountStop);
    LoaderThreadStops().store(0);
    BackgroundLoader& loader = GetBackgroundLoader();
    std::atomic<int> destroyed{0};

    EXPECT_FALSE(loader.IsThreadRunning());
    loader.UpdatePreloading(); // nothing to do: no thread
    EXPECT_FALSE(loader.IsThreadRunning());

    // An operation that holds the loader until it is integrated, and one behind it that never starts.
    std::vector<std::string> performed;
    std::atomic<bool> hold{true};
    auto* holding = new RecordingOperation("holding", &performed, &destroyed);
    // With mayContinue false, the thread takes nothing further until this operation is integrated,
    // as GetWaitingCount shows below.
    holding->mayContinue = false;
    holding->holdPerform = &hold; // so that this update cannot integrate it already
    auto* behind = new RecordingOperation("behind", &performed, &destroyed);
    loader.QueueOperation(holding);
    loader.QueueOperation(behind);
    // Only the queue holds behind now, so dropping it from the queue destroys it.
    behind->Release();
    loader.UpdatePreloading(); // starts the thread
    EXPECT_TRUE(loader.IsThreadRunning());
    hold.store(false);
    // Waits up to 20000 × 0.5 ms for the background part to finish.
    for (int i = 0; i < 20000 && holding->GetState() != AsyncOperation::kBackgroundDone; ++i)
        Thread::Sleep(0.0005);
    ASSERT_EQ(holding->GetState(), AsyncOperation::kBackgroundDone);
    EXPECT_EQ(loader.GetWaitingCount(), 1u); // the thread waits for `holding` to be integrated
    // Stopping integrates what the thread finished and lets nothing else start.
    loader.StopLoaderThread();
    EXPECT_FALSE(loader.IsThreadRunning());
    EXPECT_FALSE(loader.IsLoading());
    EXPECT_TRUE(holding->IsDone());
    EXPECT_EQ(performed, std::vector<std::string>{"holding"});
    // Behind was never started and was destroyed when the stop dropped it.
    EXPECT_EQ(destroyed.load(), 1);
    holding->Release();
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(LoaderThreadStops().load(), 1);
    EXPECT_EQ(LoaderThreadName(), "PlornPreload");

    // It starts again for new work.
    auto* again = new RecordingOperation("again", nullptr, &destroyed);
    loader.QueueOperation(again);
    loader.WaitForAllOperations();
    EXPECT_TRUE(again->IsDone());
    // The thread keeps running after WaitForAllOperations.
    EXPECT_TRUE(loader.IsThreadRunning());
    again->Release();
    DestroyBackgroundLoader();
    // Destroying the loader stops the restarted thread, which fires the stopping hook a second
    // time.
    EXPECT_EQ(LoaderThreadStops().load(), 2);
    // Unregister the hooks so later tests record nothing.
    hooks.loadingThreadStarted.Unregister(&RecordThreadName);
    hooks.loadingThreadStopping.Unregister(&CountStop);
}

TEST_F(LoadingTest, AbortingDoesNotWaitForIntegration)
{
    BackgroundLoader& loader = GetBackgroundLoader();
    std::atomic<int> destroyed{0};
    std::atomic<bool> hold{true};
    auto* holding = new RecordingOperation("holding", nullptr, &destroyed);
    holding->mayContinue = false;
    holding->holdPerform = &hold;
    loader.QueueOperation(holding);
    auto* never = new RecordingOperation("never", nullptr, &destroyed);
    loader.QueueOperation(never);
    never->Release();
    loader.UpdatePreloading(); // starts the thread; nothing is integrated after this
    hold.store(false);
    for (int i = 0; i < 20000 && holding->GetState() != AsyncOperation::kBackgroundDone; ++i)
        Thread::Sleep(0.0005);
    ASSERT_EQ(holding->GetState(), AsyncOperation::kBackgroundDone);
    // The thread now waits for the main thread to integrate `holding`; aborting must still end it.
    loader.AbortAllLoading();
    EXPECT_FALSE(loader.IsThreadRunning());
    // Aborting sets the registry's abort flag.
    EXPECT_TRUE(GetPersistenceRegistry().GetAbortLoading());
    EXPECT_EQ(destroyed.load(), 1);  // the waiting one
    EXPECT_FALSE(holding->IsDone()); // still in the integration list
    // One reference belongs to the test and one to the loader's integration list.
    EXPECT_EQ(holding->GetReferenceCount(), 2);
    DestroyBackgroundLoader(); // quit: the loader lets go of it
    EXPECT_EQ(holding->GetReferenceCount(), 1);
    holding->Release();
    EXPECT_EQ(destroyed.load(), 2);
}

TEST_F(LoadingTest, ASceneLoadCancelledAfterItsReadDestroysTheObjectsItHeld)
{
    WriteLevel("level0", {"Hero", "Villain"});
    AwakeLog().clear(); // the fixture's own objects awoke when they were created
    SceneLocation location;
    location.levelPath = "level0";
    AsyncOperation* scene = GetSceneLoader().LoadSceneAsync(location, kSceneLoadAdditive, false);
    // The scene's objects are read but never activated.
    scene->SetAllowSceneActivation(false);
    WaitUntil([&] { return scene->GetState() == AsyncOperation::kBackgroundDone; });
    ASSERT_EQ(scene->GetState(), AsyncOperation::kBackgroundDone);
    GetBackgroundLoader().AbortAllLoading();
    DestroyBackgroundLoader(); // quit before the scene was activated
    EXPECT_EQ(scene->GetReferenceCount(), 1);
    scene->Release();
    // The objects read for the scene are destroyed once the last reference goes, and none of them
    // was awoken.
    EXPECT_TRUE(LiveGameObjectNames().empty());
    EXPECT_TRUE(AwakeLog().empty());
}
