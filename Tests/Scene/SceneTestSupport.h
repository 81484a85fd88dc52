/*
 * Declares test components that carry engine class IDs and base chains, and the SceneTest fixture
 * that tests derive from. Light and MeshFilter return a public supported mask from
 * GetSupportedMessages, which tests set directly to opt into messages. Light also counts manager
 * callbacks and collects what it receives, while MeshFilter serializes a reference and an integer.
 * Tests create objects through Make and AddLight and inspect scene roots through m_Roots.
 */
#pragma once
// Stand-in component classes with the engine's class IDs, and a fixture that registers them and builds the
// message table. The stand-ins record what they receive.
#include "../Serialization/SerializationTestSupport.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/Behaviour.h"
#include "Scene/GameObject.h"
#include "Scene/MessageHandlerTable.h"
#include "Scene/SceneClasses.h"
#include "Scene/SceneRoots.h"
#include "Scene/Transform.h"
#include "Serialization/SerializationClasses.h"
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace scenetest
{
using sertest::LogCapture;

// A behaviour that records its manager calls and the messages it receives (class Light).
class Light : public Behaviour
{
    // The class ID given here is what AddComponent and RegisterMessageHandler receive through
    // kClassID.
    PLORN_DECLARE_OBJECT(Light, 108, Behaviour)
public:
    Light(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override;
    void RemoveFromManager() override;
    // Both counters start at 0 and only ever increase.
    int adds = 0;
    int removes = 0;
    std::vector<std::string> received; // message names, in order
    // Int payloads in arrival order, appended by Record.
    std::vector<int32_t> transformMasks;
    // Returned as the supported-message mask; it is 0 until a test sets bits.
    uint32_t supported = 0;
    uint32_t GetSupportedMessages() override { return supported; }
    // Runs inside RemoveFromManager (a script's "OnDisable").
    static std::function<void(Light&)>& OnRemove();
};

// These classes add no behaviour; only their IDs and base chains matter. For example, HingeJoint2D
// derives from AnchoredJoint2D, which derives from Joint2D and then Behaviour, while HingeJoint is
// a plain Component through Joint.
class Renderer : public Component
{
    PLORN_DECLARE_OBJECT(Renderer, 25, Component)
public:
    Renderer(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
};
class MeshRenderer : public Renderer
{
    PLORN_DECLARE_OBJECT(MeshRenderer, 23, Renderer)
public:
    MeshRenderer(MemoryLabel label, CreationMode mode) : Renderer(label, mode) {}
};
class TextMesh : public Component
{
    PLORN_DECLARE_OBJECT(TextMesh, 102, Component)
public:
    TextMesh(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
};
class Rigidbody : public Component
{
    PLORN_DECLARE_OBJECT(Rigidbody, 54, Component)
public:
    Rigidbody(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
};
class Joint : public Component
{
    PLORN_DECLARE_OBJECT(Joint, 57, Component)
public:
    Joint(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
};
class HingeJoint : public Joint
{
    PLORN_DECLARE_OBJECT(HingeJoint, 59, Joint)
public:
    HingeJoint(MemoryLabel label, CreationMode mode) : Joint(label, mode) {}
};
class Collider : public Component
{
    PLORN_DECLARE_OBJECT(Collider, 56, Component)
public:
    Collider(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
};
class BoxCollider : public Collider
{
    PLORN_DECLARE_OBJECT(BoxCollider, 65, Collider)
public:
    BoxCollider(MemoryLabel label, CreationMode mode) : Collider(label, mode) {}
};
class Rigidbody2D : public Component
{
    PLORN_DECLARE_OBJECT(Rigidbody2D, 50, Component)
public:
    Rigidbody2D(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
};
// Unlike Joint, Joint2D derives from Behaviour, so every 2D joint class here is a Behaviour.
class Joint2D : public Behaviour
{
    PLORN_DECLARE_OBJECT(Joint2D, 230, Behaviour)
public:
    Joint2D(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
};
class AnchoredJoint2D : public Joint2D
{
    PLORN_DECLARE_OBJECT(AnchoredJoint2D, 229, Joint2D)
public:
    AnchoredJoint2D(MemoryLabel label, CreationMode mode) : Joint2D(label, mode) {}
};
class HingeJoint2D : public AnchoredJoint2D
{
    PLORN_DECLARE_OBJECT(HingeJoint2D, 233, AnchoredJoint2D)
public:
    HingeJoint2D(MemoryLabel label, CreationMode mode) : AnchoredJoint2D(label, mode) {}
};
// A component with references, copied through its serialized form (class MeshFilter).
class MeshFilter : public Component
{
    // Transfer for these fields is defined in the .cpp and writes m_Target before m_Value.
    PLORN_DECLARE_OBJECT(MeshFilter, 33, Component)
    PLORN_DECLARE_SERIALIZE(MeshFilter)
public:
    MeshFilter(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
    // Serialized as m_Target.
    PPtr<Object> target;
    int32_t value = 0;
    // Same opt-in mask as Light's, returned by GetSupportedMessages.
    uint32_t supported = 0;
    uint32_t GetSupportedMessages() override { return supported; }
};

class SceneTest : public ::testing::Test
{
protected:
    // Each test runs between SetUp's registry rebuild and TearDown's destruction of the remaining
    // root game objects.
    void SetUp() override;
    void TearDown() override;

    // A game object with a transform, activated, under the parent (when given).
    GameObject* Make(const std::string& name, GameObject* parent = nullptr);
    Light* AddLight(GameObject& go);

    // Owned by the fixture. SetUp installs it as the current root list and TearDown removes it, so
    // it tracks the root game objects a test creates.
    SceneRoots m_Roots;
};
} // namespace scenetest
