// The loading thread's side: objects read there stay pending until the main thread integrates them, alone
// or all at once, while the locks keep the two threads apart.
#include "PersistenceTestSupport.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace ptest;

// Path IDs 1 to 3 form a GameObject with two components and 4 to 6 are TextAssets whose value
// equals their path ID; only 1, 4, 5 and 6 are requested, so 2 and 3 can only arrive through the
// GameObject's component references.
TEST_F(PersistenceTest, ObjectsReadOnTheLoadingThreadStayPendingUntilIntegrated)
{
    FixtureFile file;
    GameObject& go = file.Add<GameObject>(1);
    Transform& transform = file.Add<Transform>(2);
    MonoBehaviour& behaviour = file.Add<MonoBehaviour>(3);
    for (Component* c : std::initializer_list<Component*>{&transform, &behaviour})
    {
        go.m_Components.push_back(c);
        c->m_GameObject = &go;
    }
    for (int64_t p = 4; p <= 6; ++p)
        file.Add<TextAsset>(p).m_Value = int32_t(p);
    ASSERT_TRUE(file.Write(Path("bg")));

    PersistenceRegistry& r = Registry();
    auto id = [&](int64_t p) { return r.InstanceIDFor(Path("bg"), p); };
    std::vector<int32_t> ids = {id(1), id(4), id(5), id(6)};
    Object* seenOnLoadingThread = nullptr;
    int callbacks = 0;
    std::thread loader(
        [&]
        {
            ProgressRecord progress;
            progress.total = int32_t(ids.size());
            // The callback captures nothing and reaches the counter through the user pointer; it
            // runs once per requested ID, so the count is 4 although six objects are read.
            progress.callbacks.push_back(
                {[](Object&, void* user) { ++*static_cast<int*>(user); }, &callbacks});
            r.LoadObjects(ids, &progress);
            // Called on the loading thread with true, the lookup returns the pending object
            // without integrating it: after the join there are still six pending objects and no
            // Awake calls.
            seenOnLoadingThread = FindObjectByInstanceID(id(4), true);
        });
    // The join is what makes the thread's plain writes to callbacks and seenOnLoadingThread
    // visible to the checks below.
    loader.join();

    EXPECT_EQ(callbacks, 4);
    EXPECT_EQ(r.GetPendingCount(), 6u); // the components were read by the completion step
    // Pending objects are hidden from FindLoadedObject, whether requested directly or pulled in as
    // components.
    for (int64_t p = 1; p <= 6; ++p)
        EXPECT_EQ(FindLoadedObject(id(p)), nullptr) << p;
    EXPECT_TRUE(AwakeLog().empty());
    ASSERT_NE(seenOnLoadingThread, nullptr);
    EXPECT_EQ(seenOnLoadingThread->GetInstanceID(), id(4));

    // A main-thread lookup takes a read object out alone.
    Object* four = FindObjectByInstanceID(id(4));
    // The main-thread lookup integrates only this object, keeping the instance the loading thread
    // built, so the pending count drops from 6 to 5.
    EXPECT_EQ(four, seenOnLoadingThread);
    EXPECT_EQ(AwakeOrder(), std::vector<int32_t>{id(4)});
    EXPECT_EQ(r.GetPendingCount(), 5u);
    EXPECT_NE(r.IntegrateThreadedObject(id(5)), nullptr);
    EXPECT_EQ(AwakeOrder(), (std::vector<int32_t>{id(4), id(5)}));
    EXPECT_EQ(r.IntegrateThreadedObject(id(5)), FindLoadedObject(id(5))); // no longer pending: the live one

    // The four still pending are integrated in one pass, after 4 and 5, and the two objects
    // integrated earlier are not awakened again.
    r.IntegrateAllThreadedObjects();
    EXPECT_EQ(r.GetPendingCount(), 0u);
    EXPECT_EQ(AwakeOrder(), (std::vector<int32_t>{id(4), id(5), id(6), id(1), id(2), id(3)}));
    // The GameObject's component list resolves to the live Transform, so references between
    // objects read together survive integration.
    auto* loadedGO = static_cast<GameObject*>(FindLoadedObject(id(1)));
    ASSERT_NE(loadedGO, nullptr);
    ASSERT_EQ(loadedGO->m_Components.size(), 2u);
    EXPECT_EQ(loadedGO->m_Components[0].Get(), FindLoadedObject(id(2)));
}

// LoadObjectThreaded only creates the object and marks it pending; its data is read during
// integration.
TEST_F(PersistenceTest, LoadObjectThreadedProducesUnreadObjectsThatIntegrationReads)
{
    FixtureFile file;
    file.Add<TextAsset>(1).m_Value = 10;
    ASSERT_TRUE(file.Write(Path("lazy")));
    PersistenceRegistry& r = Registry();
    int32_t id = r.InstanceIDFor(Path("lazy"), 1);
    Object* produced = r.LoadObjectThreaded(id);
    ASSERT_NE(produced, nullptr);
    EXPECT_EQ(r.LoadObjectThreaded(id), produced);
    EXPECT_TRUE(r.IsPending(id));
    EXPECT_EQ(static_cast<TextAsset*>(produced)->m_Value, 0); // not read yet
    EXPECT_EQ(r.IntegrateThreadedObject(id), nullptr);        // unread entries stay
    EXPECT_EQ(r.GetClassIDOfInstance(id), 49);
    // Zero, a path ID the file lacks and a negative ID all yield null.
    EXPECT_EQ(r.LoadObjectThreaded(0), nullptr);
    EXPECT_EQ(r.LoadObjectThreaded(r.InstanceIDFor(Path("lazy"), 2)), nullptr);
    EXPECT_EQ(r.LoadObjectThreaded(-4), nullptr);

    // Integration reads the entry in place: the pointer produced earlier becomes the live object,
    // its value goes from 0 to 10, and it is awakened once.
    r.IntegrateAllThreadedObjects();
    EXPECT_EQ(FindLoadedObject(id), produced);
    EXPECT_EQ(static_cast<TextAsset*>(produced)->m_Value, 10);
    EXPECT_EQ(r.LoadObjectThreaded(id), produced); // live now
    EXPECT_EQ(AwakeCount(id), 1);
}

// Two files of 300 chained TextAssets: a background thread reads one whole file while the main
// thread loads the other object by object and integrates in between.
TEST_F(PersistenceTest, MainThreadLoadsAndIntegrationRunBesideABackgroundFileLoad)
{
    constexpr int kObjects = 300;
    for (const char* name : {"front", "back"})
    {
        FixtureFile file;
        std::vector<TextAsset*> assets;
        for (int p = 1; p <= kObjects; ++p)
        {
            TextAsset& t = file.Add<TextAsset>(p);
            t.m_Value = p;
            assets.push_back(&t);
        }
        for (int p = 1; p < kObjects; ++p)
            assets[size_t(p - 1)]->m_Ref = PPtr<Object>(assets[size_t(p)]);
        ASSERT_TRUE(file.Write(Path(name)));
    }
    PersistenceRegistry& r = Registry();
    std::vector<int32_t> front;
    for (int p = 1; p <= kObjects; ++p)
        front.push_back(r.InstanceIDFor(Path("front"), p));

    // done only decides whether the loop integrates again; the final integration after the join
    // covers whatever was left.
    std::atomic<bool> done{false};
    std::thread loader(
        [&]
        {
            r.LoadFileCompletely(Path("back"), nullptr, false);
            done.store(true);
        });
    for (int32_t id : front)
    {
        TextAsset* t = Loaded<TextAsset>(id);
        if (!t)
        {
            ADD_FAILURE() << "not loaded: " << id;
            continue;
        }
        // front is in path-ID order, so an ID's position plus one is its path ID and thus its
        // value: the ID at position 4 must read 5.
        EXPECT_EQ(t->m_Value, int32_t(std::find(front.begin(), front.end(), id) - front.begin()) + 1);
        if (!done.load())
            r.IntegrateAllThreadedObjects();
    }
    loader.join();
    r.IntegrateAllThreadedObjects();

    EXPECT_EQ(r.GetPendingCount(), 0u);
    std::vector<int32_t> live = LiveFileObjectIDs();
    // 600 live file objects, each awakened once, shows that neither thread's load lost or
    // duplicated an object.
    EXPECT_EQ(live.size(), size_t(2 * kObjects));
    for (int32_t id : live)
        EXPECT_EQ(AwakeCount(id), 1) << id;
    for (int p = 1; p <= kObjects; ++p)
    {
        TextAsset* back = Loaded<TextAsset>(r.InstanceIDFor(Path("back"), p));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_Value, p);
    }
}

TEST_F(PersistenceTest, DestroyingAFileObjectNeverWaitsForTheRegistryLock)
{
    FixtureFile file;
    file.Add<TextAsset>(1).m_Value = 1;
    ASSERT_TRUE(file.Write(Path("busy")));
    PersistenceRegistry& r = Registry();
    int32_t id = r.InstanceIDFor(Path("busy"), 1);
    TextAsset* t = Loaded<TextAsset>(id);
    ASSERT_NE(t, nullptr);

    // Another thread holds the registry lock (as the loading thread does for a whole operation) until the
    // object is destroyed; a destruction that waited for the lock would only end by the thread's timeout.
    std::atomic<bool> locked{false};
    std::atomic<bool> destroyed{false};
    bool sawDestroyed = false;
    std::thread holder(
        [&]
        {
            r.GetRegistryLock().Lock();
            locked.store(true);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The 10-second deadline bounds the test if destruction blocks on the lock;
            // sawDestroyed is false only when the deadline ran out first. The join makes its plain
            // write visible to the main thread.
            while (!destroyed.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawDestroyed = destroyed.load();
            r.GetRegistryLock().Unlock();
        });
    // The destruction must start only after the holder owns the lock, or the test would pass
    // without contention.
    while (!locked.load())
        std::this_thread::yield();
    {
        MutexLock objectMap(GetObjectMapLock()); // as inside a destructor that destroys further objects
        DestroySingleObject(t);
    }
    destroyed.store(true);
    holder.join();
    EXPECT_TRUE(sawDestroyed);

    // The queued forget is done before the remapper is used again.
    ObjectLocation location;
    // After destruction the ID has no location and no live object, and the same file and path ID
    // get a new instance ID that loads normally.
    EXPECT_FALSE(r.LocationOf(id, location));
    EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
    int32_t fresh = r.InstanceIDFor(Path("busy"), 1);
    EXPECT_NE(fresh, id);
    ASSERT_NE(Loaded<TextAsset>(fresh), nullptr);
}
