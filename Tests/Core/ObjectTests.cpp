/*
 * Exercises the object store through the test classes: instance IDs given out on creation, the
 * packed flags word, creation modes, lookups that fall back to a persistence registry, typed PPtr
 * handles, destroy events and the scripting-wrapper hooks. The fixture registers the classes
 * before each test and detaches any persistence registry afterwards. This matters because
 * FakePersistence lives on a test's stack and would otherwise outlive it. Tests destroy what they
 * create with DestroySingleObject, after which FindLoadedObject no longer returns it.
 */
#include "ObjectTestClasses.h"
#include "Core/Object/PPtr.h"
#include "Core/Object/PersistenceInterface.h"
#include <gtest/gtest.h>

using namespace core_test;

namespace
{
// Records what the object store asks the persistence registry.
class FakePersistence : public PersistenceInterface
{
public:
    // Every ID the store asked this registry to load, in call order.
    std::vector<int32_t> loads;
    std::vector<int32_t> goneIDs;
    int destroyedPersistent = 0;
    // Makes a Transform with the requested ID and marks it persistent. That is why destroying it
    // later reaches ObjectIsBeingDestroyed.
    Object* LoadObject(int32_t id) override
    {
        loads.push_back(id);
        Object* o = CreateObjectOfClass(Transform::kClassID, id, kMemBaseObject, CreationMode::Normal);
        o->SetIsPersistent(true);
        return o;
    }
    Object* FindObjectOnLoadingThread(int32_t id) override { return nullptr; }
    // Only ID 1000 counts as stored in a file, so it can exist without ever being loaded.
    bool IsInstanceIDInAnyFile(int32_t id) override { return id == 1000; }
    void ObjectIsBeingDestroyed(Object*) override { ++destroyedPersistent; }
    void InstanceIDGoesAway(int32_t id) override { goneIDs.push_back(id); }
};

class ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterTestClasses(); }
    // Resets the global registry pointer, because FakePersistence is a local of the test that set
    // it.
    void TearDown() override { SetPersistenceInterface(nullptr); }
};
} // namespace

TEST_F(ObjectTest, RuntimeInstanceIDsCountDownFromMinusTwelve)
{
    // Runtime IDs step down by 2 from -12 after a reset: -12, -14, -16.
    ResetRuntimeInstanceIDCounterForTests();
    Transform* a = CreateObject<Transform>();
    Transform* b = CreateObject<Transform>();
    Component* c = CreateObject<Component>();
    EXPECT_EQ(a->GetInstanceID(), -12);
    EXPECT_EQ(b->GetInstanceID(), -14);
    EXPECT_EQ(c->GetInstanceID(), -16);
    // Class IDs are the numbers given in PLORN_DECLARE_OBJECT: Transform 4, Component 2.
    EXPECT_EQ(a->GetClassID(), 4);
    EXPECT_EQ(c->GetClassID(), 2);
    EXPECT_EQ(FindLoadedObject(-14), b);
    DestroySingleObject(a);
    DestroySingleObject(b);
    DestroySingleObject(c);
    EXPECT_EQ(FindLoadedObject(-14), nullptr);
}

TEST_F(ObjectTest, FlagsWordPacksLabelHideFlagsPersistenceAndClassID)
{
    Transform* t = CreateObject<Transform>(kMemBaseObject);
    EXPECT_EQ(t->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(t->GetHideFlags(), 0u);
    t->SetHideFlags(0xFF); // only six bits are kept
    EXPECT_EQ(t->GetHideFlags(), 0x3Fu);
    // The memory label sits in the low 12 bits.
    EXPECT_EQ(t->GetFlagsWord() & 0xFFF, uint32_t(kMemBaseObject));
    t->SetIsPersistent(true);
    EXPECT_TRUE(t->IsPersistent());
    // The class ID starts at bit 21, and setting the persistent flag doesn't change those bits.
    EXPECT_EQ(t->GetFlagsWord() >> 21, 4u);
    t->SetIsPersistent(false);
    t->SetHideFlags(0);
    // With hide flags and persistence both cleared, the word is just 4 << 21 = 0x800000 OR the
    // label. So the hide and persistence bits lie between bits 12 and 20.
    EXPECT_EQ(t->GetFlagsWord(), (4u << 21) | uint32_t(kMemBaseObject));
    // Transform derives from Component (2). 130 is the abstract class that CreateObjectOfClass
    // rejects, and it is not a base of Transform.
    EXPECT_TRUE(IsObjectDerivedFrom(t, 2));
    EXPECT_FALSE(IsObjectDerivedFrom(t, 130));
    EXPECT_STREQ(t->GetClassName(), "Transform");
    DestroySingleObject(t);
}

TEST_F(ObjectTest, CreationModesAndUnknownClasses)
{
    EXPECT_EQ(CreateObjectOfClass(7, 0, kMemBaseObject, CreationMode::Normal), nullptr);   // not registered
    EXPECT_EQ(CreateObjectOfClass(130, 0, kMemBaseObject, CreationMode::Normal), nullptr); // abstract
    EXPECT_EQ(CreateObjectOfClass(28, 0, kMemBaseObject, CreationMode::Normal), nullptr);  // no factory here

    // Deferred creation keeps the requested ID 2000 instead of taking a runtime one.
    Object* deferred = CreateObjectOfClass(4, 2000, kMemBaseObject, CreationMode::Deferred);
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->GetInstanceID(), 2000);
    EXPECT_EQ(deferred->GetClassID(), 4);
    EXPECT_EQ(FindLoadedObject(2000), nullptr) << "deferred objects are entered later by the loader";
    RegisterObjectWithInstanceID(deferred, true);
    EXPECT_EQ(FindLoadedObject(2000), deferred);

    // MainThreadUnlocked enters the map at once, like Normal.
    Object* unlocked = CreateObjectOfClass(4, 2002, kMemBaseObject, CreationMode::MainThreadUnlocked);
    EXPECT_EQ(FindLoadedObject(2002), unlocked);
    DestroySingleObject(deferred);
    DestroySingleObject(unlocked);
}

TEST_F(ObjectTest, LookupConsultsThePersistenceRegistryOnlyForPositiveMisses)
{
    FakePersistence persistence;
    SetPersistenceInterface(&persistence);
    // ID 0 and negative IDs never reach LoadObject, even with a registry installed.
    EXPECT_EQ(FindObjectByInstanceID(0), nullptr);
    EXPECT_EQ(FindObjectByInstanceID(-9998), nullptr);
    EXPECT_TRUE(persistence.loads.empty());

    // A positive ID missing from the map is loaded through the registry, exactly once.
    Object* loaded = FindObjectByInstanceID(1002);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(persistence.loads, std::vector<int32_t>{1002});
    EXPECT_EQ(FindObjectByInstanceID(1002), loaded) << "a map hit does not load again";
    EXPECT_EQ(persistence.loads.size(), 1u);

    // 1000 exists only because the registry says it is in a file. 1004 is neither loaded nor in a
    // file, and 1002 is found in the map.
    EXPECT_TRUE(DoesObjectExist(1000));
    EXPECT_FALSE(DoesObjectExist(1004));
    EXPECT_TRUE(DoesObjectExist(1002));

    PPtr<Transform> p = PPtr<Transform>::FromInstanceID(1002);
    EXPECT_EQ(p.Get(), loaded);
    // A handle typed as a base class resolves the Transform, because Transform derives from
    // Component.
    PPtr<Component> asComponent = PPtr<Component>::FromInstanceID(1002);
    EXPECT_EQ(asComponent.Get(), loaded);

    DestroySingleObject(loaded);
    // The loaded object was marked persistent, so the registry hears of its destruction.
    EXPECT_EQ(persistence.destroyedPersistent, 1);
    // 1006 was never loaded, yet the registry is still told that the ID goes away.
    DestroyObjectByInstanceID(1006);
    EXPECT_EQ(persistence.goneIDs, std::vector<int32_t>{1006});
}

TEST_F(ObjectTest, PPtrOfTheWrongClassIsNull)
{
    Component* c = CreateObject<Component>();
    // The ID belongs to a Component, which is not a Transform, so the typed handle resolves to
    // null.
    PPtr<Transform> wrong = PPtr<Transform>::FromInstanceID(c->GetInstanceID());
    EXPECT_EQ(wrong.Get(), nullptr);
    PPtr<Component> right(c);
    EXPECT_EQ(right.Get(), c);
    DestroySingleObject(c);
    // The handle holds only an ID, so once the object leaves the map it resolves to null.
    EXPECT_EQ(right.Get(), nullptr);
}

namespace
{
// Collects (sequence number, event kind) for each callback, plus snapshots taken while the
// callback runs.
struct EventLog
{
    std::vector<std::pair<int, int32_t>> calls;
    bool objectWasInMapDuringCallback = false;
    int destructorsBeforeCallback = -1;
};

void RecordEvent(void* userData, Object* object, int32_t kind)
{
    auto* log = static_cast<EventLog*>(userData);
    log->calls.push_back({int(log->calls.size()), kind});
    log->objectWasInMapDuringCallback = FindLoadedObject(object->GetInstanceID()) == object;
    // Snapshots the destructor count so the test can show callbacks run before ~Component.
    log->destructorsBeforeCallback = Component::destructorCalls;
}
void OtherCallback(void*, Object*, int32_t) {}
} // namespace

TEST_F(ObjectTest, DestroyRaisesEachEventOnceThenLeavesTheMapBeforeTheDestructor)
{
    Component* c = CreateObject<Component>();
    int32_t id = c->GetInstanceID();
    EventLog first, second;
    // The same function with two different userData pointers makes two separate registrations.
    AddEvent(c, RecordEvent, &first);
    AddEvent(c, RecordEvent, &second);
    AddEvent(c, OtherCallback, nullptr);
    EXPECT_TRUE(HasEvent(c, OtherCallback, nullptr));
    // RemoveEvent matches the function and userData together.
    RemoveEvent(c, OtherCallback, nullptr);
    EXPECT_FALSE(HasEvent(c, OtherCallback, nullptr));
    // OtherCallback was added last, so once it is removed the head of the list is the second
    // RecordEvent registration.
    EXPECT_EQ(c->GetEventList()->userData, &second) << "AddEvent prepends";

    int destructorsBefore = Component::destructorCalls;
    int cleanupsBefore = Component::cleanupCalls;
    DestroySingleObject(c);
    // Each of the two remaining registrations fires exactly once during destruction.
    ASSERT_EQ(first.calls.size(), 1u);
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(first.calls[0].second, kObjectEventDestroy);
    EXPECT_EQ(first.destructorsBeforeCallback, destructorsBefore) << "events run before the destructor";
    EXPECT_EQ(Component::destructorCalls, destructorsBefore + 1);
    // CleanupBeforeDestroy also runs exactly once.
    EXPECT_EQ(Component::cleanupCalls, cleanupsBefore + 1);
    EXPECT_EQ(FindLoadedObject(id), nullptr);
}

namespace
{
struct WrapperState
{
    int acquired = 0, freed = 0, cleared = 0;
};
// The hook lambdas capture nothing, so they count into this namespace-scope struct.
WrapperState gWrapper;
} // namespace

TEST_F(ObjectTest, ScriptingWrapperIsReleasedOnDestruction)
{
    ScriptingObjectHooks& hooks = GetScriptingObjectHooks();
    // Returns the running count as the handle, so the first acquisition gives handle 1.
    hooks.acquireHandle = [](void*) -> uint32_t { return uint32_t(++gWrapper.acquired); };
    hooks.freeHandle = [](uint32_t) { ++gWrapper.freed; };
    hooks.clearNativePointer = [](void*) { ++gWrapper.cleared; };
    int wrapper = 0;
    Transform* t = CreateObject<Transform>();
    t->SetScriptingObject(&wrapper);
    EXPECT_EQ(t->GetScriptingHandle(), 1u);
    DestroySingleObject(t);
    EXPECT_EQ(gWrapper.freed, 1);
    // Only at least one clear is required, so more than one call still passes.
    EXPECT_GE(gWrapper.cleared, 1);
    // Puts back default hooks, so later tests don't call into these counting lambdas.
    hooks = ScriptingObjectHooks();
}
