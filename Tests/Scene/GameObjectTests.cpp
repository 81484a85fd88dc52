/*
 * Tests the scene layer as a whole. Message identifiers get IDs from their sorted names, and
 * handler or definition conflicts are logged. Messages are sent to components and script hosts.
 * Activation and deactivation cascade through the hierarchy and update the active lists.
 * Component-addition rules, required components and refused removals are checked, and delayed
 * destroy runs through the delayed-call manager. Instantiate copies a hierarchy and remaps its
 * references. The fixture's helpers (Make, AddLight, LogCapture) create objects, attach a
 * recording Light and count log lines, and several tests install a Light::OnRemove hook to act
 * from inside deactivation.
 */
#include "Scene/ComponentOperations.h"
#include "Scene/DelayedCallManager.h"
#include "Scene/DestroyObject.h"
#include "Scene/Instantiate.h"
#include "SceneTestSupport.h"

using namespace scenetest;

TEST_F(SceneTest, MessageIDsFollowTheSortedNames)
{
    // IDs follow alphabetical order over the 70 registered names, so the first name gets 0 and the
    // last gets 69; kOnDestroyedComponent stays at -1 because it takes no part in that numbering.
    EXPECT_EQ(Messages::kForceRecreateCollider.messageID, 0);
    EXPECT_EQ(Messages::kOnWillRenderObject.messageID, 69);
    EXPECT_EQ(Messages::kOnDestroyedComponent.messageID, -1);
    EXPECT_EQ(GetMessageCount(), 70);
    struct Case
    {
        const char* name;
        int32_t id;
    } cases[] = {{"OnAnimatorIK", 1},
                 {"OnCollisionEnter", 17},
                 {"OnDidAddComponent", 25},
                 {"OnDidRemoveComponent", 37},
                 {"OnLayersChanged", 45},
                 {"OnTransformChanged", 59},
                 {"OnTransformParentChanged", 61},
                 {"OnUpdateCollider2D", 68}};
    for (const Case& c : cases)
        EXPECT_EQ(FindMessageByName(c.name)->messageID, c.id) << c.name;
}

TEST_F(SceneTest, ConflictingDefinitionsOfAMessageAreReported)
{
    // These are static so that the registered pointers stay valid after the test returns; all
    // three reuse an existing name, and only the parameter type or the options differ.
    static MessageIdentifier sameParam{"OnLayersChanged", nullptr, -1, kMessageParamNone, 0};
    static MessageIdentifier otherParam{"OnLayersChanged", nullptr, -1, kMessageParamInt, 0};
    static MessageIdentifier otherOptions{"OnLayersChanged", nullptr, -1, kMessageParamNone, 1};
    RegisterMessageIdentifier(&sameParam);
    RegisterMessageIdentifier(&otherParam);
    RegisterMessageIdentifier(&otherOptions);
    LogCapture log;
    AssignMessageIDs();
    EXPECT_EQ(
        log.Count("There are conflicting definitions of the message: OnLayersChanged. The parameter of one "
                  "message has to be the same across all definitions of that message."),
        1);
    EXPECT_EQ(log.Count("There are conflicting options of the message: OnLayersChanged"), 1);
    // A definition that matches the existing parameter and options shares the existing ID, and
    // none of the three adds a new ID, so the count stays 70.
    EXPECT_EQ(sameParam.messageID, Messages::kOnLayersChanged.messageID);
    EXPECT_EQ(GetMessageCount(), 70);
}

TEST_F(SceneTest, HandlerParameterMismatchIsReportedAndKept)
{
    // The handler is a captureless lambda, so the counter it increments must be static rather than
    // a local.
    static int calls = 0;
    RegisterMessageHandler(
        TextMesh::kClassID, Messages::kOnLayersChanged, [](Component*, int32_t, MessageData&) { ++calls; },
        kMessageParamFloat);
    LogCapture log;
    BuildMessageHandlerTable();
    EXPECT_EQ(
        log.Count("The message: OnLayersChanged in the class with classID: 102 uses a parameter type that is "
                  "different from the message's parameter type: 100002 != 0."),
        1);
    GameObject* go = Make("g");
    std::string error;
    AddComponent(*go, TextMesh::kClassID, &error);
    // The mismatch is only logged: the float-typed handler is still in the table and runs once
    // when the layer changes.
    go->SetLayer(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(SceneTest, SendMessageAnyReachesHandlersInListOrderAndScriptHosts)
{
    static std::vector<std::string> scriptCalls;
    scriptCalls.clear();
    // A script host (class HingeJoint2D here) gets every message with option 1 through its generic handler.
    RegisterScriptMessageHost(
        HingeJoint2D::kClassID,
        [](Component*, int32_t id, MessageData&) { scriptCalls.push_back(GetMessageByID(id)->name); },
        [](Component*, int32_t id) { return id == Messages::kOnTransformParentChanged.messageID; });
    BuildMessageHandlerTable();
    // OnCollisionEnter counts as handled by the host class because it carries option 1, while
    // OnLayersChanged (option 0) does not; TextMesh is not a script host.
    EXPECT_TRUE(ClassHandlesMessage(HingeJoint2D::kClassID, Messages::kOnCollisionEnter.messageID));
    EXPECT_FALSE(
        ClassHandlesMessage(HingeJoint2D::kClassID, Messages::kOnLayersChanged.messageID)); // option 0
    EXPECT_FALSE(ClassHandlesMessage(TextMesh::kClassID, Messages::kOnCollisionEnter.messageID));

    GameObject* go = Make("g");
    Light* first = AddLight(*go);
    std::string error;
    ASSERT_NE(AddComponent(*go, HingeJoint2D::kClassID, &error), nullptr) << error;
    go->SendMessage(Messages::kOnTransformParentChanged);
    // The Light was added before the script host and receives the message as well, in
    // component-list order.
    EXPECT_EQ(first->received.back(), "OnTransformParentChanged");
    ASSERT_EQ(scriptCalls.size(), 1u);
    // WillHandleMessage also asks the host's per-instance predicate, which only accepts
    // OnTransformParentChanged, so OnCollisionEnter is refused even though the class handles it.
    EXPECT_TRUE(go->WillHandleMessage(Messages::kOnTransformParentChanged));
    EXPECT_FALSE(go->WillHandleMessage(Messages::kOnCollisionEnter)); // the script has no such method
    EXPECT_FALSE(go->WillHandleMessage(Messages::kOnPreRender));
}

TEST_F(SceneTest, ChildUnderAnInactiveParentWaitsForTheParent)
{
    GameObject* parent = Make("p");
    GameObject* child = Make("c", parent);
    Light* light = AddLight(*child);
    EXPECT_EQ(light->adds, 1);
    parent->SetActive(false);
    EXPECT_EQ(light->removes, 1);
    // Toggling the child while its parent is inactive changes only its own flag; the light is not
    // re-added until the parent turns on.
    child->SetActive(false);
    child->SetActive(true);
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());
    EXPECT_EQ(light->adds, 1);
    EXPECT_FALSE(light->IsAddedToManager());
    parent->SetActive(true);
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(light->adds, 2);
    EXPECT_TRUE(light->IsAddedToManager());
}

TEST_F(SceneTest, DeactivationRunsBottomUpAndActiveListsFollow)
{
    GameObject* parent = Make("p");
    GameObject* child = Make("c", parent);
    Light* parentLight = AddLight(*parent);
    Light* childLight = AddLight(*child);
    std::vector<Light*> order;
    // The hook records the order of removal; the child's light comes first, which shows
    // deactivation running from the leaves up.
    Light::OnRemove() = [&order](Light& l) { order.push_back(&l); };
    parent->SetTag(6);
    EXPECT_EQ(FindGameObjectWithTag(6), parent);
    parent->SetActive(false);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], childLight);
    EXPECT_EQ(order[1], parentLight);
    // Tag lookup finds only active objects, so the tagged parent disappears while it is inactive
    // and is found again after reactivation.
    EXPECT_EQ(FindGameObjectWithTag(6), nullptr);
    parent->SetActive(true);
    EXPECT_EQ(FindGameObjectWithTag(6), parent);
}

TEST_F(SceneTest, CreatingAGameObjectWithABehaviourLinksItIntoTheActiveListOnce)
{
    GameObject* go = CreateGameObject("WithLight", {Light::kClassID});
    ASSERT_NE(go, nullptr);
    // Index 0 holds the Transform, so the requested Light is at index 1.
    auto* light = static_cast<Light*>(go->GetComponentAt(1));
    EXPECT_EQ(light->adds, 1) << "woken once";
    go->SetTag(7);
    EXPECT_EQ(FindGameObjectWithTag(7), go);
    DestroyObjectHighLevel(go);
    EXPECT_EQ(FindGameObjectWithTag(7), nullptr);
}

TEST_F(SceneTest, SetActiveFromInsideDeactivationIsRefused)
{
    GameObject* go = Make("g");
    AddLight(*go);
    // The hook tries to reactivate the object from inside its own deactivation; the call is
    // refused with a log, and the activating flag is cleared afterwards.
    Light::OnRemove() = [](Light& l) { l.GetGameObjectPtr()->SetActive(true); };
    LogCapture log;
    go->SetActive(false);
    EXPECT_EQ(log.Count("GameObject is already being activated or deactivated."), 1);
    EXPECT_FALSE(go->IsActivating());
}

TEST_F(SceneTest, ReparentingUnderAnInactiveParentDeactivates)
{
    GameObject* inactive = Make("off");
    inactive->SetActive(false);
    GameObject* go = Make("g");
    Light* light = AddLight(*go);
    go->GetTransform()->SetParent(inactive->GetTransform());
    EXPECT_FALSE(go->IsActive());
    EXPECT_FALSE(light->IsAddedToManager());
    // Moving back to the root makes the object active again, and the light rejoins its manager.
    go->GetTransform()->SetParent(nullptr);
    EXPECT_TRUE(light->IsAddedToManager());
}

TEST_F(SceneTest, ComponentRulesDecideAdditions)
{
    struct Case
    {
        std::vector<int32_t> existing;
        int32_t add;
        // An empty string means the addition should succeed; the loop tests only its first
        // character.
        const char* error; // empty: succeeds
    } cases[] = {
        {{Rigidbody::kClassID},
         Rigidbody::kClassID,
         "because such a component is already added to the game object!"},
        {{BoxCollider::kClassID}, BoxCollider::kClassID, ""},
        {{BoxCollider::kClassID},
         Rigidbody2D::kClassID,
         "Can't add component 'Rigidbody2D' to g because it conflicts with the existing 'BoxCollider' "
         "derived "
         "component!"},
        {{},
         Collider::kClassID,
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is "
         "derived "
         "from 'Collider' instead."},
        {{}, GameObject::kClassID, "Can't add component because 'GameObject' is not derived from Component."},
        {{}, RectTransform::kClassID, "Can't add a RectTransform component because one is already added."},
        {{Rigidbody::kClassID},
         HingeJoint2D::kClassID,
         "Can't add component 'HingeJoint2D' to g because it conflicts with the existing 'Rigidbody' derived "
         "component!"},
    };
    for (const Case& c : cases)
    {
        // Each case uses a fresh object, which is destroyed at the end of the iteration, so no
        // case sees components left over from another.
        GameObject* go = CreateGameObject("g", c.existing);
        int before = go->GetComponentCount();
        std::string error;
        Component* added = AddComponent(*go, c.add, &error);
        if (*c.error)
        {
            EXPECT_EQ(added, nullptr);
            // The expected text is matched as a substring, so cases can give only the distinctive
            // part of a longer message.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(go->GetComponentCount(), before);
        }
        else
        {
            EXPECT_NE(added, nullptr) << error;
            EXPECT_EQ(go->GetComponentCount(), before + 1);
        }
        DestroyObjectHighLevel(go);
    }
}

TEST_F(SceneTest, RequiredComponentsAreAddedFirst)
{
    GameObject* go = CreateObject<GameObject>();
    go->SetName("bare");
    std::string error;
    // The bare object has no Transform yet, so the addition inserts both the Transform and the
    // required Rigidbody2D ahead of the joint, giving three components.
    Component* joint = AddComponent(*go, HingeJoint2D::kClassID, &error);
    ASSERT_NE(joint, nullptr) << error;
    ASSERT_EQ(go->GetComponentCount(), 3);
    EXPECT_EQ(go->GetComponentClassIDAt(0), Transform::kClassID);
    EXPECT_EQ(go->GetComponentClassIDAt(1), Rigidbody2D::kClassID);
    EXPECT_EQ(go->GetComponentAt(2), joint);

    GameObject* text = Make("text");
    Light* light = AddLight(*text);
    ASSERT_NE(AddComponent(*text, TextMesh::kClassID, &error), nullptr) << error;
    // TextMesh requires MeshRenderer, which is placed right before it, after the Transform at 0
    // and the Light at 1.
    EXPECT_EQ(text->GetComponentClassIDAt(2), MeshRenderer::kClassID);
    EXPECT_EQ(text->GetComponentClassIDAt(3), TextMesh::kClassID);
    // "OnDidAddComponent" reached the light for both, requirement first.
    EXPECT_EQ(std::count(light->received.begin(), light->received.end(), std::string("OnDidAddComponent")),
              3); // itself, then both additions
    DestroyObjectHighLevel(go);
}

TEST_F(SceneTest, DestroyingARequiredComponentOrATransformIsRefused)
{
    GameObject* go = CreateGameObject("g", {Rigidbody::kClassID, HingeJoint::kClassID});
    Component* body = go->QueryComponent(Rigidbody::kClassID);
    LogCapture log;
    // Removing the Rigidbody is refused while HingeJoint depends on it; the later removal succeeds
    // only because the hinge is destroyed first.
    DestroyObjectHighLevel(body);
    EXPECT_EQ(log.Count("Can't remove Rigidbody because HingeJoint depends on it"), 1);
    EXPECT_EQ(go->QueryComponent(Rigidbody::kClassID), body);

    DestroyObjectHighLevel(go->GetTransform());
    EXPECT_EQ(log.Count("Can't destroy Transform component of 'g'."), 1);
    EXPECT_NE(go->GetTransform(), nullptr);

    Component* hinge = go->QueryComponent(HingeJoint::kClassID);
    DestroyObjectHighLevel(hinge);
    EXPECT_EQ(go->QueryComponent(HingeJoint::kClassID), nullptr);
    DestroyObjectHighLevel(body);
    EXPECT_EQ(go->QueryComponent(Rigidbody::kClassID), nullptr);

    GameObject* child = Make("child", go);
    DestroyObjectHighLevel(go->GetTransform(), true); // forced: the child becomes a root, nothing dangles
    EXPECT_EQ(go->GetTransform(), nullptr);
    EXPECT_EQ(child->GetTransform()->GetParent(), nullptr);
}

TEST_F(SceneTest, DestroyingAGameObjectTakesItsHierarchy)
{
    GameObject* parent = Make("p");
    GameObject* go = Make("g", parent);
    GameObject* child = Make("c", go);
    Light* light = AddLight(*child);
    Light* parentLight = AddLight(*parent);
    // The IDs are read before destruction, because the pointers dangle afterwards and only lookup
    // by ID is safe.
    int32_t ids[] = {go->GetInstanceID(), child->GetInstanceID(), light->GetInstanceID(),
                     go->GetTransform()->GetInstanceID()};
    DestroyObjectHighLevel(go);
    for (int32_t id : ids)
        EXPECT_EQ(FindLoadedObject(id), nullptr);
    EXPECT_EQ(parent->GetTransform()->GetChildCount(), 0);
    // Removing a child notifies the components on the remaining parent.
    EXPECT_EQ(parentLight->received.back(), "OnTransformChildrenChanged");

    // Inside this bracket, immediate destruction of a GameObject is logged and refused, so the
    // parent survives.
    BeginImmediateDestructionDisallowed();
    LogCapture log;
    DestroyObjectHighLevel(parent);
    EndImmediateDestructionDisallowed();
    EXPECT_EQ(log.Count("Destroying GameObjects immediately is not permitted"), 1);
    EXPECT_NE(FindLoadedObject(parent->GetInstanceID()), nullptr);
}

TEST_F(SceneTest, DelayedDestroyDisablesAtOnceAndDestroysOnTheNextRun)
{
    GameObject* go = Make("g");
    Light* light = AddLight(*go);
    const int32_t id = light->GetInstanceID();
    // A zero delay still defers the destruction; only disabling happens at once.
    DestroyObjectDelayed(light, 0.0f);
    EXPECT_FALSE(light->GetEnabled());
    EXPECT_NE(FindLoadedObject(id), nullptr);
    // This entry was queued for the in-frame run, so a frame-start run leaves it alone.
    GetDelayedCallManager().RunDelayedCalls(kRunAtFrameStart); // not a run for this entry
    EXPECT_NE(FindLoadedObject(id), nullptr);
    GetDelayedCallManager().RunDelayedCalls(kRunInFrame);
    EXPECT_EQ(FindLoadedObject(id), nullptr);
    // Only the Transform is left on the object after the light is destroyed.
    EXPECT_EQ(go->GetComponentCount(), 1);

    // An object that is gone before the call comes due is skipped.
    GameObject* other = Make("o");
    DestroyObjectDelayed(other, 0.0f);
    DestroyObjectHighLevel(other);
    size_t before = GetDelayedCallManager().GetEntryCount();
    GetDelayedCallManager().RunDelayedCalls(kRunInFixedStep);
    // The entry for the already-destroyed object is dropped when the run reaches it, so the entry
    // count falls by one.
    EXPECT_EQ(GetDelayedCallManager().GetEntryCount(), before - 1);
}

TEST_F(SceneTest, InstantiateRemapsReferencesInsideTheCopy)
{
    GameObject* outside = Make("outside");
    GameObject* enemy = Make("Enemy");
    GameObject* weapon = Make("Weapon", enemy);
    std::string error;
    auto* filter = static_cast<MeshFilter*>(AddComponent(*enemy, MeshFilter::kClassID, &error));
    auto* weaponFilter = static_cast<MeshFilter*>(AddComponent(*weapon, MeshFilter::kClassID, &error));
    // One reference points inside the copied hierarchy (the weapon's transform) and one points
    // outside it, so the test can check which references get remapped.
    filter->target = PPtr<Object>(weapon->GetTransform());
    filter->value = 7;
    weaponFilter->target = PPtr<Object>(outside);
    enemy->GetTransform()->SetLocalPosition({1, 2, 3});
    enemy->SetLayer(4);

    auto* copy = static_cast<GameObject*>(Instantiate(*enemy));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "Enemy(Clone)");
    EXPECT_EQ(copy->GetLayer(), 4u);
    EXPECT_TRUE(copy->IsActive());
    Transform* copyWeapon = copy->GetTransform()->Find("Weapon");
    ASSERT_NE(copyWeapon, nullptr);
    EXPECT_NE(copyWeapon, weapon->GetTransform());
    auto* copyFilter = copy->QueryComponent<MeshFilter>();
    // A reference into the copied hierarchy is redirected to the copy's counterpart, while the
    // reference to the outside object is kept unchanged.
    EXPECT_EQ(copyFilter->target.GetInstanceID(), copyWeapon->GetInstanceID());
    EXPECT_EQ(copyFilter->value, 7);
    EXPECT_EQ(copyFilter->GetGameObjectPtr(), copy);
    EXPECT_EQ(copyWeapon->GetGameObjectPtr()->QueryComponent<MeshFilter>()->target.GetInstanceID(),
              outside->GetInstanceID());
    EXPECT_EQ(copy->GetTransform()->GetLocalPosition(), Vector3f(1, 2, 3));

    auto* placed =
        static_cast<GameObject*>(Instantiate(*enemy, {5, 5, 5}, EulerDegreesToQuaternion({0, 90, 0})));
    EXPECT_TRUE(CompareApproximately(placed->GetTransform()->GetPosition(), Vector3f(5, 5, 5), 1e-5f));
    // Instantiating a single component copies its whole GameObject, so the copy sits on a new
    // "Enemy(Clone)".
    Object* componentCopy = Instantiate(*filter);
    ASSERT_NE(componentCopy, nullptr);
    EXPECT_TRUE(IsObjectDerivedFrom(componentCopy, MeshFilter::kClassID));
    EXPECT_EQ(static_cast<Component*>(componentCopy)->GetGameObjectPtr()->GetName(), "Enemy(Clone)");
}

TEST_F(SceneTest, LayerOutOfRangeIsRefused)
{
    GameObject* go = Make("g");
    Light* light = AddLight(*go);
    LogCapture log;
    go->SetLayer(32);
    EXPECT_EQ(
        log.Count("A game object can only be in one layer. The layer needs to be in the range [0...31]"), 1);
    // The out-of-range layer is logged and ignored, so the layer stays 0; 31 is the highest value
    // accepted.
    EXPECT_EQ(go->GetLayer(), 0u);
    go->SetLayer(31);
    EXPECT_EQ(go->GetLayer(), 31u);
    EXPECT_EQ(light->received.back(), "OnLayersChanged");
}

TEST_F(SceneTest, RemovingAComponentRecomputesSupportedMessages)
{
    GameObject* go = Make("g");
    std::string error;
    auto* a = static_cast<MeshFilter*>(AddComponent(*go, MeshFilter::kClassID, &error));
    Light* b = AddLight(*go);
    ASSERT_NE(b, nullptr);
    a->supported = 0x4;
    b->supported = 0x8;
    go->SetSupportedMessagesDirty();
    // The supported mask is the OR of the components' masks: 0x4 | 0x8 = 0xC, and 0x8 after a is
    // removed.
    EXPECT_EQ(go->GetSupportedMessages(), 0xCu);
    RemoveComponentAtIndex(*go, go->FindComponentIndex(a));
    EXPECT_EQ(go->GetSupportedMessages(), 0x8u);
    // Removal detaches a without destroying it, so the test has to free it explicitly.
    EXPECT_EQ(a->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(b->received.back(), "OnDidRemoveComponent");
    DestroySingleObject(a);
}

TEST_F(SceneTest, CheckConsistencyRepairsComponentLists)
{
    GameObject* go = CreateObject<GameObject>();
    Rigidbody* body = CreateObject<Rigidbody>();
    // The component list is corrupted on purpose: a duplicate entry, a null entry, and a body
    // whose back-reference has been cleared, with no Transform at all.
    body->SetGameObjectInternal(nullptr);
    go->GetComponentListInternal().push_back({Rigidbody::kClassID, ImmediatePtr<Component>(body)});
    go->GetComponentListInternal().push_back({Rigidbody::kClassID, ImmediatePtr<Component>(body)});
    go->GetComponentListInternal().push_back({Rigidbody::kClassID, ImmediatePtr<Component>(nullptr)});
    LogCapture log;
    go->CheckConsistency();
    EXPECT_EQ(log.Count("has multiple entries of the same Rigidbody component. Removing it!"), 1);
    EXPECT_EQ(log.Count("could not be loaded when loading game object. Cleaning up!"), 1);
    EXPECT_EQ(log.Count("Component (Rigidbody) has a broken GameObject reference. Fixing!"), 1);
    EXPECT_EQ(log.Count("Transform component could not be found on game object. Adding one!"), 1);
    // The duplicate and the null entry are dropped, and a Transform is added, leaving the body
    // plus the Transform.
    ASSERT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(body->GetGameObjectPtr(), go);
    EXPECT_NE(go->GetTransform(), nullptr);
}

TEST_F(SceneTest, SupportedMessageBitEightTurnsOnTransformChangedMessages)
{
    GameObject* go = Make("g");
    Light* light = AddLight(*go);
    go->GetTransform()->SetLocalPosition({1, 0, 0});
    // Transform-change messages reach the light only after its supported bits include
    // kSupportsTransformChanged and the object's cached mask is marked dirty.
    EXPECT_TRUE(light->transformMasks.empty());
    light->supported = kSupportsTransformChanged;
    go->SetSupportedMessagesDirty();
    go->GetTransform()->SetLocalPosition({2, 0, 0});
    ASSERT_EQ(light->transformMasks.size(), 1u);
    EXPECT_EQ(light->transformMasks[0], 0x1);
}

namespace
{
std::vector<int>& CallLog()
{
    static std::vector<int> log;
    return log;
}
void LogCall(Object*, void* userData)
{
    // The user-data pointer carries a small integer tag, which is cast back so the test can tell
    // which call ran.
    CallLog().push_back(int(reinterpret_cast<intptr_t>(userData)));
}
// Drives all three clocks of the manager, so the test sets time by hand.
double gNow = 0;
int gCleanups = 0;
} // namespace

TEST_F(SceneTest, DelayedCallsRunInDueOrderByModeWithCatchUpAndCleanUps)
{
    DelayedCallManager manager;
    // Every clock reads gNow, so one assignment moves active, frame and fixed time together.
    manager.GetClocks().activeTime = [] { return gNow; };
    manager.GetClocks().frameTime = [] { return gNow; };
    manager.GetClocks().fixedTime = [] { return gNow; };
    gNow = 0;
    gCleanups = 0;
    CallLog().clear();
    GameObject* go = Make("g");
    auto cleanup = [](void*) { ++gCleanups; };
    // Calls 1 and 2 are one-shot in-frame calls due at 1.0, call 3 is due at 0.5 but only in
    // fixed-step runs, and call 4 repeats every 0.25 with no cleanup.
    manager.CallDelayed(&LogCall, go, 1.0f, reinterpret_cast<void*>(1), 0, cleanup, kRunInFrame);
    manager.CallDelayed(&LogCall, go, 1.0f, reinterpret_cast<void*>(2), 0, cleanup, kRunInFrame);
    manager.CallDelayed(&LogCall, go, 0.5f, reinterpret_cast<void*>(3), 0, cleanup, kRunInFixedStep);
    manager.CallDelayed(&LogCall, go, 0.25f, reinterpret_cast<void*>(4), 0.25f, nullptr, kRunInFrame);
    gNow = 0.9;
    manager.RunDelayedCalls(kRunInFrame);
    // The repeating entry (due 0.25) catches up: 0.25, 0.5, 0.75.
    EXPECT_EQ(CallLog(), (std::vector<int>{4, 4, 4}));
    gNow = 1.0;
    CallLog().clear();
    manager.RunDelayedCalls(kRunInFrame);
    EXPECT_EQ(CallLog(), (std::vector<int>{1, 2, 4})); // equal due times keep their order
    // Only the two one-shot in-frame calls ran their cleanup; the repeating call has none and
    // stays queued.
    EXPECT_EQ(gCleanups, 2);
    manager.RunDelayedCalls(kRunInFixedStep);
    EXPECT_EQ(CallLog().back(), 3);
    // After the fixed-step run removes call 3, only the repeating call 4 is left, so cancelling it
    // empties the manager.
    EXPECT_TRUE(manager.HasDelayedCall(go->GetInstanceID(), &LogCall));
    manager.CancelDelayedCalls(go->GetInstanceID(), &LogCall);
    EXPECT_EQ(manager.GetEntryCount(), 0u);
}

TEST_F(SceneTest, HierarchyChangesAndDestructionAreRefusedDuringDeactivation)
{
    GameObject* parent = Make("p");
    GameObject* child = Make("c", parent);
    Light* light = AddLight(*child);
    Light::OnRemove() = [](Light& l)
    {
        GameObject* go = l.GetGameObjectPtr();
        // Both the reparent and the destroy are attempted while the parent deactivates; each is
        // refused and logged once, leaving the hierarchy and the light unchanged.
        EXPECT_FALSE(go->GetTransform()->SetParent(nullptr));
        DestroyObjectHighLevel(&l);
    };
    LogCapture log;
    parent->SetActive(false);
    EXPECT_EQ(log.Count("Cannot change GameObject hierarchy while activating or deactivating the parent."),
              1);
    EXPECT_EQ(log.Count("Cannot destroy Component while GameObject is being activated or deactivated."), 1);
    EXPECT_EQ(child->GetTransform()->GetParent(), parent->GetTransform());
    EXPECT_EQ(child->QueryComponent(Light::kClassID), light);
}
