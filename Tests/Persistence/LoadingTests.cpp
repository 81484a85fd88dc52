// Loading objects: on demand through FindObjectByInstanceID, whole files with and without preallocation,
// lists of objects, the awake order, script binding, bad input, recursion, reload and unpersisting.
#include "PersistenceTestSupport.h"
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include <algorithm>

using namespace ptest;

namespace
{
// Builds a PPtr straight from an integer without resolving it, so a fixture can put the value
// FixtureFile::Ref returns for a file ID and path ID into a field the file writer stores.
template <class T> PPtr<T> RefTo(int32_t placeholder)
{
    return PPtr<T>::FromInstanceID(placeholder);
}
} // namespace

TEST_F(PersistenceTest, FindObjectByInstanceIDLoadsAPositiveIDOnDemand)
{
    FixtureFile file;
    TextAsset& first = file.Add<TextAsset>(1);
    first.m_Value = 7;
    first.SetName("first");
    TextAsset& second = file.Add<TextAsset>(2);
    second.m_Value = 8;
    second.m_Ref = PPtr<Object>(&first);
    ASSERT_TRUE(file.Write(Path("a.assets")));

    PersistenceRegistry& r = Registry();
    // InstanceIDFor only assigns an ID to the (file, path ID) location and does not read the
    // object, which is why nothing is loaded yet on the next line.
    int32_t id = r.InstanceIDFor(Path("a.assets"), 2);
    EXPECT_EQ(FindLoadedObject(id), nullptr);
    // The object counts as existing before it is read, and its class ID is already known from the
    // file's object table, without any object being created.
    EXPECT_TRUE(DoesObjectExist(id));
    EXPECT_EQ(r.GetClassIDOfInstance(id), 49);

    // Loaded reads, integrates and awakes the object in one call, so afterwards nothing is pending
    // and exactly one awake and one prepare have been logged, both for this ID.
    TextAsset* t = Loaded<TextAsset>(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_Value, 8);
    EXPECT_EQ(t->GetInstanceID(), id);
    EXPECT_TRUE(t->IsPersistent());
    EXPECT_EQ(t->GetClassID(), 49);
    EXPECT_EQ(FindLoadedObject(id), t);
    EXPECT_EQ(r.GetPendingCount(), 0u);
    ASSERT_EQ(AwakeLog().size(), 1u);
    EXPECT_EQ(AwakeLog()[0].instanceID, id);
    EXPECT_EQ(AwakeLog()[0].mode, 3);
    EXPECT_EQ(PrepareLog(), std::vector<int32_t>{id});

    // The reference became the instance ID of (this file, path 1) without loading it.
    int32_t refID = t->m_Ref.GetInstanceID();
    EXPECT_EQ(refID, r.InstanceIDFor(Path("a.assets"), 1));
    EXPECT_EQ(FindLoadedObject(refID), nullptr);
    // Dereferencing the PPtr loads path 1 on demand; a second Get returns the same pointer, and
    // each of the two objects is awoken exactly once.
    auto* referenced = static_cast<TextAsset*>(t->m_Ref.Get());
    ASSERT_NE(referenced, nullptr);
    EXPECT_EQ(referenced->m_Value, 7);
    EXPECT_EQ(referenced->GetName(), "first");
    EXPECT_EQ(t->m_Ref.Get(), referenced);
    EXPECT_EQ(AwakeCount(refID), 1);
    EXPECT_EQ(AwakeCount(id), 1);
}

TEST_F(PersistenceTest, ReferencesIntoOtherFilesFollowTheExternalsTable)
{
    FixtureFile shared;
    shared.Add<TextAsset>(5).m_Value = 55;
    ASSERT_TRUE(shared.Write(Path("shared.assets")));

    FixtureFile scene;
    // Externals get file IDs in the order they are added: shared.assets is file ID 1 and
    // missing.assets is file ID 2, while file ID 0 is the scene itself.
    scene.AddExternal(Path("shared.assets"));
    scene.AddExternal(Path("missing.assets"));
    scene.Add<TextAsset>(1).m_Ref = RefTo<Object>(scene.Ref(1, 5));  // into shared.assets
    scene.Add<TextAsset>(2).m_Ref = RefTo<Object>(scene.Ref(2, 3));  // into a file that does not exist
    scene.Add<TextAsset>(3).m_Ref = RefTo<Object>(scene.Ref(3, 1));  // a file ID beyond the externals
    scene.Add<TextAsset>(4).m_Ref = RefTo<Object>(scene.Ref(1, 0));  // path ID 0
    scene.Add<TextAsset>(5).m_Ref = RefTo<Object>(scene.Ref(0, 77)); // a path ID the file does not have
    ASSERT_TRUE(scene.Write(Path("scene")));

    PersistenceRegistry& r = Registry();
    // The whole-file load reports success (false) even though several references inside it cannot
    // be resolved; only a missing file makes it return true.
    ASSERT_FALSE(r.LoadFileCompletelyAndIntegrate(Path("scene")));
    auto object = [&](int64_t pathID) { return Loaded<TextAsset>(r.InstanceIDFor(Path("scene"), pathID)); };
    for (int64_t p = 1; p <= 5; ++p)
        ASSERT_NE(object(p), nullptr) << p;

    auto* viaExternal = static_cast<TextAsset*>(object(1)->m_Ref.Get());
    ASSERT_NE(viaExternal, nullptr);
    EXPECT_EQ(viaExternal->m_Value, 55);
    EXPECT_EQ(viaExternal->GetInstanceID(), r.InstanceIDFor(Path("shared.assets"), 5));

    // A reference into a missing file still gets a nonzero instance ID, because the external's
    // path enters the path table, but it never resolves and no load error is recorded for an
    // absent file.
    EXPECT_NE(object(2)->m_Ref.GetInstanceID(), 0);
    EXPECT_EQ(object(2)->m_Ref.Get(), nullptr);
    EXPECT_FALSE(r.IsObjectAvailable(object(2)->m_Ref.GetInstanceID()));
    EXPECT_EQ(r.GetLoadError(Path("missing.assets")), "");

    // File ID 3 lies past the two externals and path ID 0 is the null reference, so both read back
    // as instance ID 0.
    EXPECT_EQ(object(3)->m_Ref.GetInstanceID(), 0);
    EXPECT_EQ(object(4)->m_Ref.GetInstanceID(), 0);

    // An unknown path ID in this same file still gets an ID, but since the file has no entry for
    // it, the class ID reads as -1.
    EXPECT_NE(object(5)->m_Ref.GetInstanceID(), 0);
    EXPECT_EQ(object(5)->m_Ref.Get(), nullptr);
    EXPECT_FALSE(r.IsObjectAvailable(object(5)->m_Ref.GetInstanceID()));
    EXPECT_EQ(r.GetClassIDOfInstance(object(5)->m_Ref.GetInstanceID()), -1);

    // The remap holds both directions: local file ID to global path index, and global path index
    // back to local file ID.
    auto remap = r.GetFileIDRemap(r.InsertPathName(Path("scene")));
    int32_t sharedIndex = r.InsertPathName(Path("shared.assets"));
    int32_t missingIndex = r.InsertPathName(Path("missing.assets"));
    EXPECT_EQ(remap.toGlobal,
              (std::vector<std::pair<int32_t, int32_t>>{{1, sharedIndex}, {2, missingIndex}}));
    EXPECT_EQ(remap.toLocal, (std::vector<std::pair<int32_t, int32_t>>{{sharedIndex, 1}, {missingIndex, 2}}));
}

TEST_F(PersistenceTest, FileIDToInstanceIDIsRelativeToTheFileBeingRead)
{
    PersistenceRegistry& r = Registry();
    // Without a file being read there is no context: everything is null.
    EXPECT_EQ(r.GetLoadingFileIndex(), -1);
    // Outside a read the loading file index is -1, so file ID 0 and an external file ID alike map
    // to instance ID 0.
    EXPECT_EQ(r.FileIDToInstanceID(0, 5), 0);
    EXPECT_EQ(r.FileIDToInstanceID(1, 5), 0);
}

TEST_F(PersistenceTest, ObjectsOfClassesThatCannotBeProducedAreNullWithTheMessage)
{
    FixtureFile file;
    file.AddRaw(1, 20);  // Camera: in the class table, no factory in this process
    file.AddRaw(2, 999); // no such class
    file.AddRaw(3, 8);   // Behaviour: abstract
    file.Add<TextAsset>(4).m_Value = 40;
    ASSERT_TRUE(file.Write(Path("odd.assets")));

    PersistenceRegistry& r = Registry();
    LogCapture log;
    // An object whose class cannot be made yields null, logs the message once, counts as
    // unavailable and nonexistent, yet still reports the class ID stored in the file.
    int32_t camera = r.InstanceIDFor(Path("odd.assets"), 1);
    EXPECT_EQ(FindObjectByInstanceID(camera), nullptr);
    EXPECT_EQ(log.Count("Could not produce class with ID 20."), 1);
    EXPECT_FALSE(r.IsObjectAvailable(camera));
    EXPECT_EQ(r.GetClassIDOfInstance(camera), 20);
    EXPECT_FALSE(DoesObjectExist(camera));
    EXPECT_EQ(FindObjectByInstanceID(r.InstanceIDFor(Path("odd.assets"), 2)), nullptr);
    EXPECT_EQ(log.Count("Could not produce class with ID 999."), 1);

    // Take empties the capture so the count below covers only the whole-file load, which logs all
    // three unproducible objects again.
    log.Take();
    EXPECT_FALSE(r.LoadFileCompletelyAndIntegrate(Path("odd.assets")));
    EXPECT_EQ(log.Count("Could not produce class with ID"), 3);
    TextAsset* t = Loaded<TextAsset>(r.InstanceIDFor(Path("odd.assets"), 4));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_Value, 40);
    EXPECT_EQ(r.GetPendingCount(), 0u);
    // Only the TextAsset ends up live, and the objects that failed leave nothing pending.
    EXPECT_EQ(LiveFileObjectIDs().size(), 1u);
}

TEST_F(PersistenceTest, DereferencingWhileAnObjectIsBeingReadIsRefused)
{
    FixtureFile file;
    TextAsset& target = file.Add<TextAsset>(1);
    target.m_Value = 1;
    file.Add<TextAsset>(2).m_Ref = PPtr<Object>(&target);
    ASSERT_TRUE(file.Write(Path("r.assets")));

    LogCapture log;
    // With the flag set, the dereference tried during the read gets null and the recursion message
    // is logged exactly once.
    TextAsset::dereferenceWhileReading = true;
    TextAsset* t = Loaded<TextAsset>(Registry().InstanceIDFor(Path("r.assets"), 2));
    // Reset before any ASSERT can return early, so a failure cannot leave the static flag set for
    // later tests.
    TextAsset::dereferenceWhileReading = false;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TextAsset::dereferencedWhileReading, nullptr);
    EXPECT_EQ(
        log.Count("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                  "(Constructors of C# classes may not load objects either eg. EditorGUIUtility.TextContent "
                  "should be moved to OnEnable. See stacktrace.)"),
        1);
    // The refused dereference leaves no file marked as being read.
    EXPECT_EQ(Registry().GetLoadingFileIndex(), -1);
    // Outside the read the same reference loads.
    ASSERT_NE(t->m_Ref.Get(), nullptr);
    EXPECT_EQ(static_cast<TextAsset*>(t->m_Ref.Get())->m_Value, 1);
}

TEST_F(PersistenceTest, PreallocatedLoadGivesPathIDFivePreallocBasePlusTenAndBack)
{
    FixtureFile file;
    for (int64_t p : {1, 2, 5, 9})
        file.Add<TextAsset>(p).m_Value = int32_t(p);
    ASSERT_TRUE(file.Write(Path("level0")));

    PersistenceRegistry& r = Registry();
    // Naming another file first takes ID 2, so the preallocated range starts above it, at base 4.
    EXPECT_EQ(r.InstanceIDFor(Path("other"), 1), 2);

    struct Seen
    {
        PersistenceRegistry* registry;
        std::map<int64_t, int32_t> idByPath;
        bool preallocating = true;
        int32_t base = 0;
    } seen{&r, {}, true, 0};
    ProgressRecord progress;
    float value = -1;
    progress.progress = &value;
    progress.weight = 0.5f;
    // Records, for each object read, its path ID to instance ID mapping, whether preallocation was
    // on during the read, and the base in effect.
    progress.callbacks.push_back({[](Object& object, void* user)
                                  {
                                      auto* s = static_cast<Seen*>(user);
                                      ObjectLocation location;
                                      ASSERT_TRUE(s->registry->LocationOf(object.GetInstanceID(), location));
                                      s->idByPath[location.pathID] = object.GetInstanceID();
                                      // And-ing keeps the flag false once any callback has seen
                                      // preallocation off.
                                      s->preallocating = s->preallocating && s->registry->IsPreallocating();
                                      s->base = s->registry->GetPreallocBase();
                                  },
                                  &seen});
    // Returns false on success; the last argument turns preallocation on for this load.
    EXPECT_FALSE(r.LoadFileCompletely(Path("level0"), &progress, true));
    EXPECT_TRUE(seen.preallocating);
    EXPECT_EQ(seen.base, 4);
    ASSERT_EQ(seen.idByPath.size(), 4u);
    // Each path ID maps to base + 2 * pathID: path 5 gives 4 + 10 = 14, path 1 gives 4 + 2 = 6,
    // and path 9 gives 4 + 18 = 22.
    EXPECT_EQ(seen.idByPath[5], seen.base + 10);
    EXPECT_EQ(seen.idByPath[1], seen.base + 2);
    EXPECT_EQ(seen.idByPath[9], seen.base + 18);
    // The four objects set both total and done to 4, so the progress value ends at the weight,
    // 0.5.
    EXPECT_EQ(progress.total, 4);
    EXPECT_EQ(progress.done, 4);
    EXPECT_FLOAT_EQ(value, 0.5f);

    // Preallocation is off again; the counter moved past the whole range.
    EXPECT_FALSE(r.IsPreallocating());
    // The counter jumps to the top of the range, base 4 plus 2 * 9 for the highest path ID = 22,
    // so the next fresh ID for another file is 24.
    EXPECT_EQ(r.GetHighestInstanceID(), 2 + 2 * 9 + 2);
    EXPECT_EQ(r.InstanceIDFor(Path("other"), 2), 24);

    // Read, not yet integrated.
    EXPECT_EQ(r.GetPendingCount(), 4u);
    EXPECT_EQ(FindLoadedObject(seen.base + 10), nullptr);
    EXPECT_TRUE(AwakeLog().empty());
    r.IntegrateAllThreadedObjects();
    TextAsset* five = static_cast<TextAsset*>(FindLoadedObject(seen.base + 10));
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->m_Value, 5);
    // Integration awakes in instance ID order, so paths 1, 2, 5 and 9 come out as 6, 8, 14 and 22.
    EXPECT_EQ(AwakeOrder(), (std::vector<int32_t>{6, 8, 14, 22}));
}

TEST_F(PersistenceTest, PreallocatedReferencesInsideTheFileUseThePreallocatedIDs)
{
    FixtureFile file;
    TextAsset& five = file.Add<TextAsset>(5);
    file.Add<TextAsset>(9).m_Ref = PPtr<Object>(&five);
    ASSERT_TRUE(file.Write(Path("level1")));
    PersistenceRegistry& r = Registry();
    EXPECT_FALSE(r.LoadFileCompletely(Path("level1"), nullptr, true));
    r.IntegrateAllThreadedObjects();
    // base 2: path 5 -> 12, path 9 -> 20.
    auto* nine = static_cast<TextAsset*>(FindLoadedObject(20));
    ASSERT_NE(nine, nullptr);
    // The reference read from path 9 resolves to path 5's preallocated ID instead of a freshly
    // assigned one.
    EXPECT_EQ(nine->m_Ref.GetInstanceID(), 12);
    EXPECT_EQ(nine->m_Ref.Get(), FindLoadedObject(12));
}

TEST_F(PersistenceTest, LoadFileCompletelyReadsInFileOrderWithProgressAndCallbacks)
{
    FixtureFile file;
    // Added out of path order so the test shows that reading follows the file's order by path ID,
    // 10, 20, 30.
    for (int64_t p : {30, 10, 20})
        file.Add<TextAsset>(p).m_Value = int32_t(p);
    ASSERT_TRUE(file.Write(Path("assets")));

    std::vector<int32_t> values;
    ProgressRecord progress;
    float value = 0;
    progress.progress = &value;
    progress.total = 2; // objects of another step of the same operation
    progress.callbacks.push_back(
        {[](Object& o, void* user)
         { static_cast<std::vector<int32_t>*>(user)->push_back(static_cast<TextAsset&>(o).m_Value); },
         &values});
    PersistenceRegistry& r = Registry();
    EXPECT_FALSE(r.LoadFileCompletely(Path("assets"), &progress, false));
    EXPECT_EQ(values, (std::vector<int32_t>{10, 20, 30}));
    // The file's 3 objects are added to the preset total of 2, and done counts only the objects
    // read, giving a progress value of 3 / 5.
    EXPECT_EQ(progress.total, 5);
    EXPECT_EQ(progress.done, 3);
    EXPECT_FLOAT_EQ(value, 3.0f / 5.0f);
    // IDs were handed out in read order, from 2 for path 10 up to 6 for path 30.
    EXPECT_EQ(r.InstanceIDFor(Path("assets"), 10), 2);
    EXPECT_EQ(r.InstanceIDFor(Path("assets"), 30), 6);
    r.IntegrateAllThreadedObjects();
    EXPECT_EQ(AwakeOrder(), (std::vector<int32_t>{2, 4, 6}));

    // Loading again skips what is live; a missing file fails.
    EXPECT_FALSE(r.LoadFileCompletely(Path("assets"), nullptr, false));
    EXPECT_EQ(r.GetPendingCount(), 0u);
    // A missing file returns true and leaves the progress total at 5.
    EXPECT_TRUE(r.LoadFileCompletely(Path("no such file"), &progress, false));
    EXPECT_EQ(progress.total, 5);
    EXPECT_TRUE(r.LoadFileCompletelyAndIntegrate(Path("no such file")));
}

TEST_F(PersistenceTest, AbortingStopsBetweenObjectsAndWhatWasReadIsIntegrated)
{
    FixtureFile file;
    for (int64_t p = 1; p <= 5; ++p)
        file.Add<TextAsset>(p).m_Value = int32_t(p);
    ASSERT_TRUE(file.Write(Path("long")));
    PersistenceRegistry& r = Registry();
    ProgressRecord progress;
    progress.callbacks.push_back({[](Object&, void* user)
                                  {
                                      auto* registry = static_cast<PersistenceRegistry*>(user);
                                      // Each callback runs after an object has been read and
                                      // queued, so the pending count reaches 2 in the second
                                      // callback; setting the abort flag there stops the loop
                                      // before the third object.
                                      if (registry->GetPendingCount() == 2)
                                          registry->SetAbortLoading(true);
                                  },
                                  &r});
    // An aborted load still returns false, and done counts only the two objects read.
    EXPECT_FALSE(r.LoadFileCompletely(Path("long"), &progress, false));
    EXPECT_EQ(progress.done, 2);
    EXPECT_EQ(r.GetPendingCount(), 2u);
    r.IntegrateAllThreadedObjects();
    // Cleared only after integration, which ran with the flag still set and still took both of the
    // objects read.
    r.SetAbortLoading(false);
    EXPECT_EQ(LiveFileObjectIDs().size(), 2u);
    // The two objects read are paths 1 and 2, with IDs 2 and 4.
    EXPECT_EQ(AwakeOrder(), (std::vector<int32_t>{2, 4}));
}

TEST_F(PersistenceTest, TheTenAwakeQueuesRunInTheirOrderAndEachInInstanceIDOrder)
{
    FixtureFile file;
    GameObject& go = file.Add<GameObject>(4);
    // Links a component to the game object in both directions, so reading the game object names
    // all its components.
    auto component = [&](Component& c) -> Component&
    {
        c.m_GameObject = &go;
        go.m_Components.push_back(&c);
        return c;
    };
    component(file.Add<MonoBehaviour>(1));
    component(file.Add<Animator>(2));
    component(file.Add<Transform>(3));
    component(file.Add<BoxCollider2D>(5));
    component(file.Add<Rigidbody>(6));
    component(file.Add<RectTransform>(7));
    component(file.Add<Canvas>(8));
    file.Add<TextAsset>(9);
    file.Add<TerrainData>(10);
    file.Add<TimeManager>(11);
    component(file.Add<MonoBehaviour>(12));
    component(file.Add<Rigidbody2D>(13));
    ASSERT_TRUE(file.Write(Path("level")));

    ASSERT_FALSE(Registry().LoadFileCompletelyAndIntegrate(Path("level")));
    // Managers, terrain data, assets, canvases, rect transforms, rigid bodies, 2D colliders, components and
    // game objects, animators, scripts; within a queue by instance ID (which follows the order in which
    // the references were first read, not the path IDs).
    std::vector<std::vector<int64_t>> queuePaths = {{11},    {10}, {9},    {8}, {7},
                                                    {6, 13}, {5},  {3, 4}, {2}, {1, 12}};
    // Builds the expected order queue by queue, sorting the instance IDs within each queue.
    std::vector<int32_t> expected;
    for (const std::vector<int64_t>& paths : queuePaths)
    {
        std::vector<int32_t> ids;
        for (int64_t p : paths)
            ids.push_back(Registry().InstanceIDFor(Path("level"), p));
        std::sort(ids.begin(), ids.end());
        expected.insert(expected.end(), ids.begin(), ids.end());
    }
    EXPECT_EQ(AwakeOrder(), expected);
    // The game object was first named by the behaviour read before it, so it awakes before the transform.
    EXPECT_LT(Registry().InstanceIDFor(Path("level"), 4), Registry().InstanceIDFor(Path("level"), 3));
    // Every object in the whole-file load is awoken with the same mode as an on-demand load.
    for (const AwakeRecord& record : AwakeLog())
        EXPECT_EQ(record.mode, 3);
    EXPECT_EQ(Registry().GetPendingCount(), 0u);
}

TEST_F(PersistenceTest, ATransformAwakesBeforeTheScriptBesideItWhateverTheirInstanceIDs)
{
    FixtureFile file;
    GameObject& go = file.Add<GameObject>(1);
    MonoBehaviour& first = file.Add<MonoBehaviour>(2);
    Transform& transform = file.Add<Transform>(3);
    MonoBehaviour& second = file.Add<MonoBehaviour>(4);
    // Listed so that the second behaviour gets the lower instance ID when the list is read.
    for (Component* c : std::initializer_list<Component*>{&second, &first, &transform})
    {
        go.m_Components.push_back(c);
        c->m_GameObject = &go;
    }
    first.m_Value = 1;
    second.m_Value = 2;
    ASSERT_TRUE(file.Write(Path("scene")));

    // One operation: loading the game object reads its components through the completion step.
    PersistenceRegistry& r = Registry();
    // Naming the game object first gives it ID 2; reading its component list then assigns 4, 6 and
    // 8 in list order, to second, first and transform.
    int32_t goID = r.InstanceIDFor(Path("scene"), 1);
    GameObject* loaded = Loaded<GameObject>(goID);
    ASSERT_NE(loaded, nullptr);
    int32_t secondID = r.InstanceIDFor(Path("scene"), 4);
    int32_t firstID = r.InstanceIDFor(Path("scene"), 2);
    int32_t transformID = r.InstanceIDFor(Path("scene"), 3);
    EXPECT_EQ(goID, 2);
    EXPECT_EQ(secondID, 4);
    EXPECT_EQ(firstID, 6);
    EXPECT_EQ(transformID, 8);
    // The transform comes before both scripts although its ID 8 is the highest; the scripts then
    // follow ID order, second (4) before first (6).
    EXPECT_EQ(AwakeOrder(), (std::vector<int32_t>{goID, transformID, secondID, firstID}));

    // The links resolved while reading point at the integrated objects.
    ASSERT_EQ(loaded->m_Components.size(), 3u);
    // The component links hold the integrated objects, the same pointers FindLoadedObject returns.
    EXPECT_EQ(loaded->m_Components[0].Get(), FindLoadedObject(secondID));
    EXPECT_EQ(loaded->m_Components[2].Get(), FindLoadedObject(transformID));
    auto* t = static_cast<Transform*>(FindLoadedObject(transformID));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_GameObject.Get(), loaded);
    EXPECT_EQ(static_cast<MonoBehaviour*>(FindLoadedObject(firstID))->m_Value, 1);
}

TEST_F(PersistenceTest, TransformHierarchyLinksResolveAcrossTheCompletionStep)
{
    FixtureFile file;
    Transform& root = file.Add<Transform>(1);
    Transform& a = file.Add<Transform>(2);
    Transform& b = file.Add<Transform>(3);
    root.m_Children = {&a, &b};
    a.m_Father = &root;
    b.m_Father = &root;
    a.m_Value = 20;
    b.m_Value = 30;
    ASSERT_TRUE(file.Write(Path("h")));

    // Loading a leaf loads its parent (at once, as a pending object) and through it the sibling.
    Transform* leaf = Loaded<Transform>(Registry().InstanceIDFor(Path("h"), 3));
    ASSERT_NE(leaf, nullptr);
    Transform* parent = leaf->m_Father.Get();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent, FindLoadedObject(Registry().InstanceIDFor(Path("h"), 1)));
    ASSERT_EQ(parent->m_Children.size(), 2u);
    // Child 1 is the leaf itself, not a second object read through the parent.
    EXPECT_EQ(parent->m_Children[1].Get(), leaf);
    ASSERT_NE(parent->m_Children[0].Get(), nullptr);
    EXPECT_EQ(parent->m_Children[0]->m_Value, 20);
    EXPECT_EQ(parent->m_Children[0]->m_Father.Get(), parent);
    // Three objects are awoken, each exactly once, although each was reached through more than one
    // reference.
    EXPECT_EQ(AwakeLog().size(), 3u);
    for (int32_t id : LiveFileObjectIDs())
        EXPECT_EQ(AwakeCount(id), 1);
}

namespace
{
// Binding callback that records the script instance ID it was given, whether a script object came
// with it, and whether m_Value was already set at binding time.
void BindScript(Object& behaviour, int32_t scriptID, Object* script)
{
    auto& b = static_cast<MonoBehaviour&>(behaviour);
    b.boundScriptID = scriptID;
    b.boundToScript = script != nullptr;
    // Every behaviour in the test stores a nonzero value, so false here means its data had not yet
    // been read when it was bound.
    b.dataReadWhenBound = b.m_Value != 0;
}
} // namespace

TEST_F(PersistenceTest, ScriptBehavioursAreBoundToTheirScriptBeforeTheirDataIsRead)
{
    FixtureFile file;
    MonoScript& script = file.Add<MonoScript>(1);
    // AddScriptType(0, 1) gives the behaviour a type that names file ID 0 and path ID 1, the
    // MonoScript above.
    MonoBehaviour& bound = file.Add<MonoBehaviour>(2, file.AddScriptType(0, 1));
    bound.m_Script = &script;
    bound.m_Value = 42;
    file.Add<MonoBehaviour>(3, file.AddScriptType(0, 9)).m_Value = 43; // no object 9
    file.Add<TextAsset>(4);
    file.Add<MonoBehaviour>(5, file.AddScriptType(0, 4)).m_Value = 44; // not a script
    file.Add<MonoBehaviour>(6).m_Value = 45;                           // no script reference
    ASSERT_TRUE(file.Write(Path("scripts")));

    // Installed before loading, so each behaviour is bound during its own read.
    PersistenceRegistry::SetScriptBindingFunction(&BindScript);
    PersistenceRegistry& r = Registry();
    ASSERT_FALSE(r.LoadFileCompletelyAndIntegrate(Path("scripts")));
    auto behaviour = [&](int64_t p) { return Loaded<MonoBehaviour>(r.InstanceIDFor(Path("scripts"), p)); };
    ASSERT_NE(behaviour(2), nullptr);
    EXPECT_EQ(behaviour(2)->boundScriptID, r.InstanceIDFor(Path("scripts"), 1));
    EXPECT_TRUE(behaviour(2)->boundToScript);
    EXPECT_FALSE(behaviour(2)->dataReadWhenBound);
    EXPECT_EQ(behaviour(2)->m_Value, 42);
    EXPECT_EQ(behaviour(2)->m_Script.GetInstanceID(), r.InstanceIDFor(Path("scripts"), 1));

    // A script path with no object behind it, or an object that is not a script, still passes its
    // instance ID to the callback but binds with no script object.
    EXPECT_EQ(behaviour(3)->boundScriptID, r.InstanceIDFor(Path("scripts"), 9));
    EXPECT_FALSE(behaviour(3)->boundToScript);
    EXPECT_EQ(behaviour(5)->boundScriptID, r.InstanceIDFor(Path("scripts"), 4));
    EXPECT_FALSE(behaviour(5)->boundToScript);
    // A behaviour without a script type is bound with ID 0, and its data is still read.
    EXPECT_EQ(behaviour(6)->boundScriptID, 0);
    EXPECT_EQ(behaviour(6)->m_Value, 45);
}

TEST_F(PersistenceTest, ReloadFromDiskReadsTheObjectAgain)
{
    FixtureFile file;
    file.Add<TextAsset>(1).m_Value = 7;
    ASSERT_TRUE(file.Write(Path("reload")));
    PersistenceRegistry& r = Registry();
    TextAsset* t = Loaded<TextAsset>(r.InstanceIDFor(Path("reload"), 1));
    ASSERT_NE(t, nullptr);
    t->m_Value = 100;
    // Clearing the logs lets the checks below see only what the reload does: one awake and one
    // prepare for this object.
    ClearLogs();
    // The reload overwrites the edited value 100 with the stored 7 on the same object.
    EXPECT_TRUE(r.ReloadFromDisk(*t));
    EXPECT_EQ(t->m_Value, 7);
    EXPECT_EQ(AwakeOrder(), std::vector<int32_t>{t->GetInstanceID()});
    EXPECT_EQ(PrepareLog(), std::vector<int32_t>{t->GetInstanceID()});

    LogCapture log;
    TextAsset* runtime = CreateObject<TextAsset>();
    // An object created at run time has no file location, so the reload fails and logs the
    // message.
    EXPECT_FALSE(r.ReloadFromDisk(*runtime));
    EXPECT_EQ(log.Count("Trying to reload asset from disk that is not stored on disk"), 1);
    DestroySingleObject(runtime);

    // Closing the unused file and then deleting it leaves the next reload with nothing to find on
    // disk.
    r.UnloadUnusedSerializedFiles();
    std::filesystem::remove(Path("reload"));
    EXPECT_FALSE(r.ReloadFromDisk(*t));
    EXPECT_EQ(log.Count("Trying to reload asset but can't find object on disk"), 1);
}

TEST_F(PersistenceTest, RemovedObjectsStayRemovedAfterUnloadUnusedSerializedFiles)
{
    FixtureFile file;
    file.Add<TextAsset>(1).m_Value = 1;
    file.Add<TextAsset>(2).m_Value = 2;
    ASSERT_TRUE(file.Write(Path("removal")));
    PersistenceRegistry& r = Registry();
    ASSERT_FALSE(r.LoadFileCompletelyAndIntegrate(Path("removal")));
    int32_t id1 = r.InstanceIDFor(Path("removal"), 1);
    int32_t id2 = r.InstanceIDFor(Path("removal"), 2);
    Object* one = FindLoadedObject(id1);
    ASSERT_NE(one, nullptr);

    // This mode both drops the ID's location and removes path 1 from the file's list, so the
    // object stops being persistent.
    r.MakeObjectUnpersistent(id1, PersistenceRegistry::kForgetAndRemoveFromFile);
    EXPECT_FALSE(one->IsPersistent());
    ObjectLocation location;
    EXPECT_FALSE(r.LocationOf(id1, location));
    DestroySingleObject(one);
    EXPECT_EQ(FindObjectByInstanceID(id1), nullptr);

    // Asking for the same location again gives a new ID, and that ID does not load because path 1
    // has been removed from the file.
    int32_t again = r.InstanceIDFor(Path("removal"), 1);
    EXPECT_NE(again, id1);
    EXPECT_EQ(FindObjectByInstanceID(again), nullptr);
    EXPECT_FALSE(r.IsObjectAvailable(again));
    EXPECT_EQ(r.GetPathIDsOfFile(Path("removal")), std::vector<int64_t>{2});
    EXPECT_EQ(r.GetInstanceIDsOfFile(Path("removal")), std::set<int32_t>{id2});

    {
        PrintCapture print;
        // The file stays open: no file counts as unused and one remains loaded, so its removal of
        // path 1 still applies.
        r.UnloadUnusedSerializedFiles();
        EXPECT_TRUE(print.Contains("Unloading 0 Unused Serialized files (Serialized files now loaded: 1)"));
    }
    EXPECT_TRUE(r.IsFileOpen(r.InsertPathName(Path("removal"))));
    EXPECT_EQ(FindObjectByInstanceID(again), nullptr);
    // A whole-file load also skips the removed path, and path 2 is already live, so nothing
    // becomes pending.
    EXPECT_FALSE(r.LoadFileCompletely(Path("removal")));
    EXPECT_EQ(r.GetPendingCount(), 0u);

    // Closing the file as a scene file drops the list: the object can be loaded again.
    EXPECT_TRUE(r.CloseSerializedFile(Path("removal"), true));
    // The new ID loads path 1 from disk once the file has been closed as a scene file.
    TextAsset* back = Loaded<TextAsset>(again);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_Value, 1);
}

TEST_F(PersistenceTest, DestroyingALoadedObjectForgetsItsFileBinding)
{
    FixtureFile file;
    file.Add<TextAsset>(1).m_Value = 5;
    file.Add<TextAsset>(2).m_Value = 6;
    ASSERT_TRUE(file.Write(Path("forget")));
    PersistenceRegistry& r = Registry();
    int32_t id = r.InstanceIDFor(Path("forget"), 1);
    TextAsset* t = Loaded<TextAsset>(id);
    ASSERT_NE(t, nullptr);
    // Destroying a loaded persistent object drops the location of its ID.
    DestroySingleObject(t);
    ObjectLocation location;
    EXPECT_FALSE(r.LocationOf(id, location));
    EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
    // Only forgotten, not removed: the location loads again under a new ID.
    int32_t fresh = r.InstanceIDFor(Path("forget"), 1);
    EXPECT_NE(fresh, id);
    ASSERT_NE(Loaded<TextAsset>(fresh), nullptr);
    EXPECT_EQ(Loaded<TextAsset>(fresh)->m_Value, 5);

    // A run-time object is left alone; an ID that goes away forgets its location.
    TextAsset* runtime = CreateObject<TextAsset>();
    r.MakeObjectUnpersistent(runtime->GetInstanceID(), PersistenceRegistry::kForgetAndRemoveFromFile);
    DestroySingleObject(runtime);
    int32_t notLoaded = r.InstanceIDFor(Path("forget"), 2);
    // Destroying an ID whose object was never loaded still forgets its location, yet the file
    // keeps listing both path IDs.
    DestroyObjectByInstanceID(notLoaded);
    EXPECT_FALSE(r.LocationOf(notLoaded, location));
    EXPECT_EQ(r.GetPathIDsOfFile(Path("forget")), (std::vector<int64_t>{1, 2}));
}

TEST_F(PersistenceTest, WritingTurnsInstanceIDsIntoFileIDsAddingExternals)
{
    FixtureFile a;
    a.Add<TextAsset>(1).m_Value = 11;
    ASSERT_TRUE(a.Write(Path("a")));
    FixtureFile b;
    b.Add<TextAsset>(3).m_Value = 33;
    ASSERT_TRUE(b.Write(Path("b")));

    PersistenceRegistry& r = Registry();
    int32_t a1 = r.InstanceIDFor(Path("a"), 1);
    int32_t b3 = r.InstanceIDFor(Path("b"), 3);
    // An ID for the output file itself, assigned before that file exists, so it must come back as
    // file ID 0.
    int32_t own = r.InstanceIDFor(Path("out"), 4);

    SerializedFileWriterSettings settings = FixtureFile::DefaultSettings();
    SerializedFileWriter writer(settings);
    // The registry supplies the writer's mapping from instance IDs to file IDs.
    writer.SetFileIDMapping(&r);
    TextAsset* first = CreateObject<TextAsset>();
    first->m_Ref.SetInstanceID(a1);
    TextAsset* second = CreateObject<TextAsset>();
    second->m_Ref.SetInstanceID(b3);
    TextAsset* third = CreateObject<TextAsset>();
    third->m_Ref.SetInstanceID(own);

    // From here InstanceIDToFileID works relative to out: file ID 0 is out itself and other files
    // are added as externals.
    r.BeginWritingFile(r.InsertPathName(Path("out")), &writer);
    int32_t fileID = -1;
    int64_t pathID = -1;
    // ID 0, and an ID that no file knows, both map to (0, 0).
    r.InstanceIDToFileID(0, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    r.InstanceIDToFileID(999998, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    // Adding the objects writes their references through the mapping, which makes a and b
    // externals 1 and 2 in the order they are first met.
    ASSERT_TRUE(writer.AddObject(1, *first));
    ASSERT_TRUE(writer.AddObject(2, *second));
    ASSERT_TRUE(writer.AddObject(4, *third));
    r.InstanceIDToFileID(a1, fileID, pathID);
    EXPECT_EQ(fileID, 1);
    EXPECT_EQ(pathID, 1);
    r.InstanceIDToFileID(b3, fileID, pathID);
    EXPECT_EQ(fileID, 2);
    EXPECT_EQ(pathID, 3);
    r.InstanceIDToFileID(own, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 4);
    // Ends the writing context before the file goes to disk.
    r.EndWritingFile();
    ASSERT_TRUE(writer.WriteToFile(Path("out")));
    DestroySingleObject(first);
    DestroySingleObject(second);
    DestroySingleObject(third);

    // Read back through the same registry: the references come back as the same instance IDs.
    SerializedAssetFile* out = r.GetSerializedFile(r.InsertPathName(Path("out")));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetExternals().size(), 2u);
    EXPECT_EQ(out->GetExternals()[0].pathName, Path("a"));
    EXPECT_EQ(out->GetExternals()[1].pathName, Path("b"));
    TextAsset* readFirst = Loaded<TextAsset>(r.InstanceIDFor(Path("out"), 1));
    TextAsset* readSecond = Loaded<TextAsset>(r.InstanceIDFor(Path("out"), 2));
    TextAsset* readThird = Loaded<TextAsset>(own);
    ASSERT_TRUE(readFirst && readSecond && readThird);
    EXPECT_EQ(readFirst->m_Ref.GetInstanceID(), a1);
    EXPECT_EQ(readSecond->m_Ref.GetInstanceID(), b3);
    // Reading maps file IDs back through the same path table, so every reference returns as its
    // original ID.
    EXPECT_EQ(readThird->m_Ref.GetInstanceID(), own);
    EXPECT_EQ(static_cast<TextAsset*>(readSecond->m_Ref.Get())->m_Value, 33);
}

TEST_F(PersistenceTest, LoadObjectsReadsAListAndSkipsWhatCannotBeRead)
{
    FixtureFile file;
    for (int64_t p = 1; p <= 4; ++p)
        file.Add<TextAsset>(p).m_Value = int32_t(p);
    ASSERT_TRUE(file.Write(Path("list")));
    PersistenceRegistry& r = Registry();
    // The list mixes valid IDs, 0, an ID in a file that does not exist, a negative ID, and a
    // duplicate of the first entry.
    std::vector<int32_t> ids = {r.InstanceIDFor(Path("list"), 3),    0,   r.InstanceIDFor(Path("list"), 1),
                                r.InstanceIDFor(Path("nowhere"), 1), -12, r.InstanceIDFor(Path("list"), 3)};
    std::vector<int32_t> order;
    ProgressRecord progress;
    progress.total = int32_t(ids.size());
    progress.callbacks.push_back({[](Object& o, void* user)
                                  { static_cast<std::vector<int32_t>*>(user)->push_back(o.GetInstanceID()); },
                                  &order});
    r.LoadObjects(ids, &progress);
    // Only the two distinct readable objects call back, in list order, while done still counts all
    // six entries.
    EXPECT_EQ(order, (std::vector<int32_t>{ids[0], ids[2]}));
    EXPECT_EQ(progress.done, 6);
    EXPECT_EQ(r.GetPendingCount(), 2u);
    // Already pending IDs are dropped from the next list.
    r.LoadObjects({ids[0], r.InstanceIDFor(Path("list"), 4)});
    EXPECT_EQ(r.GetPendingCount(), 3u);
    r.IntegrateAllThreadedObjects();
    EXPECT_EQ(LiveFileObjectIDs().size(), 3u);
    // Live objects are not read again.
    r.LoadObjects({ids[0]});
    EXPECT_EQ(r.GetPendingCount(), 0u);
}

TEST_F(PersistenceTest, ConvertedReadsKeepTheStoredTypeTreeInThePendingEntry)
{
    SerializedFileWriterSettings settings;
    settings.typeTrees = true;
    FixtureFile file(settings);
    file.Add<TextAsset>(1).m_Value = 3;
    ASSERT_TRUE(file.Write(Path("trees")));
    // Version 17 with type trees: the type index differs from the class ID, so the record is never
    // compared and the object goes through the converting reader.
    PersistenceRegistry& r = Registry();
    int32_t id = r.InstanceIDFor(Path("trees"), 1);
    r.LoadObjects({id});
    PendingLoad entry;
    // TakePendingObject removes the entry and hands the caller the object along with its stored
    // type tree and that tree's owner.
    ASSERT_TRUE(r.TakePendingObject(id, entry));
    EXPECT_TRUE(entry.readDone);
    EXPECT_TRUE(entry.convertedRead);
    ASSERT_NE(entry.typeTree, nullptr);
    ASSERT_NE(entry.typeTreeOwner, nullptr);
    EXPECT_EQ(static_cast<TextAsset*>(entry.object)->m_Value, 3);
    EXPECT_FALSE(r.IsPending(id));

    // The caller (scene loading) queues the taken object; the queue registers and awakens it.
    AwakeQueues queues;
    // The entry lands in queue 2, the queue for plain assets in the order checked by the
    // awake-queue test.
    queues.Add(entry);
    EXPECT_EQ(queues.Queue(2).size(), 1u);
    // Registering puts the object in the ID map, where FindLoadedObject then finds it; AwakeAll
    // awakes it.
    queues.RegisterAllInObjectIDMap();
    queues.AwakeAll();
    EXPECT_EQ(FindLoadedObject(id), entry.object);
    EXPECT_EQ(AwakeOrder(), std::vector<int32_t>{id});
}
