/*
 * Implements the recording test components and the SceneTest fixture. SetUp empties the class
 * registry, registers the engine and test classes, and initializes all classes. It then registers
 * Record as Light's handler for seven transform, component and layer messages and builds the
 * handler table from those registrations. Light counts manager calls and shares one static removal
 * hook, which SetUp and TearDown both reset so a hook set in one test does not run in the next.
 * TearDown destroys the remaining loaded root game objects and then detaches the scene root list.
 */
#include "SceneTestSupport.h"
#include "Scene/ComponentOperations.h"
#include "Scene/DestroyObject.h"
#include "Serialization/Visitors/BinaryReadVisitor.h"
#include "Serialization/Visitors/BinaryWriteVisitor.h"
#include "Serialization/Visitors/ConvertingReadVisitor.h"
#include "Serialization/Visitors/PointerRemapVisitor.h"
#include "Serialization/Visitors/TypeTreeBuilder.h"

namespace scenetest
{
void Light::AddToManager()
{
    ++adds;
}
// Counts first and then calls the hook if one is set, so the hook already sees removes
// incremented.
void Light::RemoveFromManager()
{
    ++removes;
    if (OnRemove())
        OnRemove()(*this);
}
// A function-local static, so one hook is shared by every Light and lives for the whole process.
// That is why the fixture clears it around each test.
std::function<void(Light&)>& Light::OnRemove()
{
    static std::function<void(Light&)> hook;
    return hook;
}

// Base fields come first, then m_Target, then m_Value; readers and type trees see the fields in
// this order.
template <class TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(target, "m_Target");
    transfer.Transfer(value, "m_Value");
}

PLORN_IMPLEMENT_OBJECT(Light)
PLORN_IMPLEMENT_OBJECT(Renderer)
PLORN_IMPLEMENT_OBJECT(MeshRenderer)
PLORN_IMPLEMENT_OBJECT(TextMesh)
PLORN_IMPLEMENT_OBJECT(Rigidbody)
PLORN_IMPLEMENT_OBJECT(Joint)
PLORN_IMPLEMENT_OBJECT(HingeJoint)
PLORN_IMPLEMENT_OBJECT(Collider)
PLORN_IMPLEMENT_OBJECT(BoxCollider)
PLORN_IMPLEMENT_OBJECT(Rigidbody2D)
PLORN_IMPLEMENT_OBJECT(Joint2D)
PLORN_IMPLEMENT_OBJECT(AnchoredJoint2D)
PLORN_IMPLEMENT_OBJECT(HingeJoint2D)
PLORN_IMPLEMENT_OBJECT(MeshFilter)
PLORN_IMPLEMENT_SERIALIZE(MeshFilter)

namespace
{
// Handler for each recorded message. It appends the message's name and, when the payload is an
// int, also appends that value to transformMasks. The unchecked cast to Light holds because the
// handler is registered only for Light's class ID.
void Record(Component* receiver, int32_t messageID, MessageData& data)
{
    Light* light = static_cast<Light*>(receiver);
    light->received.push_back(GetMessageByID(messageID)->name);
    if (data.type == kMessageParamInt)
        light->transformMasks.push_back(data.intValue);
}
} // namespace

void SceneTest::SetUp()
{
    // Starts from an empty registry on every test, so classes registered by another fixture do not
    // carry over.
    ClearClassRegistry();
    RegisterSerializationClasses();
    RegisterSceneClasses();
    for (auto ensure : {&Light::EnsureClassRegistered, &MeshRenderer::EnsureClassRegistered,
                        &TextMesh::EnsureClassRegistered, &Rigidbody::EnsureClassRegistered,
                        &HingeJoint::EnsureClassRegistered, &BoxCollider::EnsureClassRegistered,
                        &Rigidbody2D::EnsureClassRegistered, &HingeJoint2D::EnsureClassRegistered,
                        &MeshFilter::EnsureClassRegistered})
        ensure();
    InitializeAllClasses();
    // Each message is registered with its own parameter type, which is what lets Record tell int
    // payloads from others.
    ClearMessageHandlerRegistrations();
    for (const MessageIdentifier* m :
         {&Messages::kOnTransformChanged, &Messages::kOnTransformParentChanged,
          &Messages::kOnTransformChildrenChanged, &Messages::kOnBeforeTransformParentChanged,
          &Messages::kOnDidAddComponent, &Messages::kOnDidRemoveComponent, &Messages::kOnLayersChanged})
        RegisterMessageHandler(Light::kClassID, *m, &Record, m->parameterType);
    // Built once, after all seven registrations above.
    BuildMessageHandlerTable();
    // Scene-root tracking now writes into this fixture's m_Roots, which tests read to check root
    // membership.
    SetCurrentSceneRoots(&m_Roots);
    Light::OnRemove() = nullptr;
}

void SceneTest::TearDown()
{
    Light::OnRemove() = nullptr;
    std::vector<Object*> all;
    FindObjectsOfClass(GameObject::kClassID, all, true);
    // Only parentless objects, or objects without a transform, are destroyed. The FindLoadedObject
    // check skips entries that an earlier destruction in this same loop has already removed.
    for (Object* o : all)
        if (FindLoadedObject(o->GetInstanceID()))
        {
            GameObject* go = static_cast<GameObject*>(o);
            Transform* t = go->GetTransform();
            if (!t || !t->GetParent())
                DestroyObjectHighLevel(go, true);
        }
    // Detaches the root list before m_Roots is destroyed along with the fixture.
    SetCurrentSceneRoots(nullptr);
}

GameObject* SceneTest::Make(const std::string& name, GameObject* parent)
{
    // Reparenting uses flags 0, which keeps the local values as they are rather than preserving
    // the world pose.
    GameObject* go = CreateGameObject(name);
    if (parent)
        go->GetTransform()->SetParent(parent->GetTransform(), 0);
    return go;
}

Light* SceneTest::AddLight(GameObject& go)
{
    // The error text is discarded, so callers only see the returned pointer.
    std::string error;
    return static_cast<Light*>(AddComponent(go, Light::kClassID, &error));
}
} // namespace scenetest
