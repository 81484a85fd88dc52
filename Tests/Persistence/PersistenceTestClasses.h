/*
 * Declares the test class hierarchy and the hooks that record load callbacks.
 * PTEST_RECORDING_OBJECT is placed in Component, GameObject, TextAsset, GameManager and
 * TerrainData, and every other class here derives from one of them, so each class appends to
 * AwakeLog and PrepareLog through inherited overrides. Only fields that appear in a class's
 * Transfer reach a file. The static TextAsset flags and the MonoBehaviour binding fields are
 * outside Transfer and are set only by tests. RegisterTestClasses must run before any of these
 * objects is created or loaded.
 */
#pragma once
// Small classes with the class table's IDs, names and bases, so that the registry can be tested on its own:
// every class records its AwakeAfterLoad and PrepareLoadedData calls. The scene classes here stand in for
// the real ones (whose behaviour another library owns) with the same kind of links: ImmediatePtr parents,
// children and components, resolved while reading.
#include "Core/Object/ObjectDefinition.h"
#include "Serialization/BaseObjects/EditorExtension.h"
#include "Serialization/BaseObjects/NamedObject.h"
#include "Serialization/Transfer/SerializeMacros.h"
#include <string>
#include <vector>

namespace ptest
{
// One AwakeAfterLoad call, with the object's IDs taken at the time of the call and the mode
// argument it received.
struct AwakeRecord
{
    int32_t instanceID;
    int32_t classID;
    int32_t mode;
};

// Every AwakeAfterLoad call of a test object, in call order.
std::vector<AwakeRecord>& AwakeLog();
// Every PrepareLoadedData call (instance IDs), in call order.
std::vector<int32_t>& PrepareLog();
// Empties both logs. They are process-wide statics, so a test that checks order must call this
// first, as the fixture's SetUp does.
void ClearLogs();

// The macro ends in private:, so anything after it in a class body stays private until a public:
// appears. Each class using it therefore writes public: next.
#define PTEST_RECORDING_OBJECT                                                                               \
public:                                                                                                      \
    void AwakeAfterLoad(int32_t mode) override                                                               \
    {                                                                                                        \
        AwakeLog().push_back({GetInstanceID(), GetClassID(), mode});                                         \
    }                                                                                                        \
    void PrepareLoadedData() override                                                                        \
    {                                                                                                        \
        PrepareLog().push_back(GetInstanceID());                                                             \
    }                                                                                                        \
                                                                                                             \
private:

// Component's ImmediatePtr<GameObject> field needs this declaration, because GameObject is defined
// after Component.
class GameObject;

class Component : public ::EditorExtension
{
    // The second argument is the class ID that registration and the tests' class lookups use, and
    // the third names the base that Super refers to in Transfer.
    PLORN_DECLARE_OBJECT(Component, 2, ::EditorExtension)
    PLORN_DECLARE_SERIALIZE(Component)
    PTEST_RECORDING_OBJECT
public:
    Component(MemoryLabel label, CreationMode mode) : ::EditorExtension(label, mode) {}
    // This back link and GameObject::m_Components point at each other, so loading one object drags
    // in a reference cycle.
    ImmediatePtr<GameObject> m_GameObject;
};

class GameObject : public ::EditorExtension
{
    PLORN_DECLARE_OBJECT(GameObject, 1, ::EditorExtension)
    PLORN_DECLARE_SERIALIZE(GameObject)
    PTEST_RECORDING_OBJECT
public:
    GameObject(MemoryLabel label, CreationMode mode) : ::EditorExtension(label, mode) {}
    std::vector<ImmediatePtr<Component>> m_Components;
    // The name is transferred after the component list.
    std::string m_Name;
};

class Transform : public Component
{
    PLORN_DECLARE_OBJECT(Transform, 4, Component)
    PLORN_DECLARE_SERIALIZE(Transform)
public:
    Transform(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
    int32_t m_Value = 0;
    // Children and m_Father link Transforms both ways, making another cycle that must resolve
    // during reading.
    std::vector<ImmediatePtr<Transform>> m_Children;
    ImmediatePtr<Transform> m_Father;
};

class RectTransform : public Transform
{
    PLORN_DECLARE_OBJECT(RectTransform, 224, Transform)
    PLORN_DECLARE_SERIALIZE(RectTransform)
public:
    RectTransform(MemoryLabel label, CreationMode mode) : Transform(label, mode) {}
};

class Behaviour : public Component
{
    PLORN_DECLARE_OBJECT(Behaviour, 8, Component)
    PLORN_DECLARE_SERIALIZE(Behaviour)
public:
    Behaviour(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
    // A byte rather than bool, defaulting to 1, which is followed by the alignment step in
    // Behaviour::Transfer.
    uint8_t m_Enabled = 1;
};

class TextAsset : public ::NamedObject
{
    PLORN_DECLARE_OBJECT(TextAsset, 49, ::NamedObject)
    PLORN_DECLARE_SERIALIZE(TextAsset)
    PTEST_RECORDING_OBJECT
public:
    TextAsset(MemoryLabel label, CreationMode mode) : ::NamedObject(label, mode) {}
    int32_t m_Value = 0;
    // This plain PPtr is the field that Transfer may dereference mid-read when
    // dereferenceWhileReading is set.
    PPtr<Object> m_Ref;
    // When set, reading an object dereferences m_Ref at once (what a class must never do while loading);
    // the result goes to dereferencedWhileReading.
    static inline bool dereferenceWhileReading = false;
    // Inline statics have a single definition shared across translation units. The fixture's
    // TearDown puts both back to false and nullptr.
    static inline Object* dereferencedWhileReading = nullptr;
};

class MonoScript : public TextAsset
{
    PLORN_DECLARE_OBJECT(MonoScript, 115, TextAsset)
    PLORN_DECLARE_SERIALIZE(MonoScript)
public:
    MonoScript(MemoryLabel label, CreationMode mode) : TextAsset(label, mode) {}
};

class MonoBehaviour : public Behaviour
{
    PLORN_DECLARE_OBJECT(MonoBehaviour, 114, Behaviour)
    PLORN_DECLARE_SERIALIZE(MonoBehaviour)
public:
    MonoBehaviour(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
    // Among these classes, only MonoBehaviour returns true here.
    bool IsScriptBehaviour() const override { return true; }
    PPtr<MonoScript> m_Script;
    int32_t m_Value = 0;
    // Set by the test's script binding function before the data is read.
    int32_t boundScriptID = 0;
    // Like boundScriptID, this field is absent from Transfer, so no file ever writes or restores
    // it.
    bool boundToScript = false;
    // Also outside Transfer, so only the test's binding function gives it a value other than
    // false.
    bool dataReadWhenBound = false;
};

// Derives straight from ::Object rather than EditorExtension, and its Transfer does not call
// ::Object's.
class GameManager : public ::Object
{
    PLORN_DECLARE_OBJECT(GameManager, 9, ::Object)
    PLORN_DECLARE_SERIALIZE(GameManager)
    PTEST_RECORDING_OBJECT
public:
    GameManager(MemoryLabel label, CreationMode mode) : ::Object(label, mode) {}
};

class GlobalGameManager : public GameManager
{
    PLORN_DECLARE_OBJECT(GlobalGameManager, 6, GameManager)
    PLORN_DECLARE_SERIALIZE(GlobalGameManager)
public:
    GlobalGameManager(MemoryLabel label, CreationMode mode) : GameManager(label, mode) {}
};

class TimeManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(TimeManager, 5, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(TimeManager)
public:
    TimeManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}
    // The default holds until a read supplies the file's value.
    float m_FixedTimestep = 0.02f;
};

// Carries its own recording macro, because NamedObject does not record.
class TerrainData : public ::NamedObject
{
    PLORN_DECLARE_OBJECT(TerrainData, 156, ::NamedObject)
    PLORN_DECLARE_SERIALIZE(TerrainData)
    PTEST_RECORDING_OBJECT
public:
    TerrainData(MemoryLabel label, CreationMode mode) : ::NamedObject(label, mode) {}
};

class Canvas : public Behaviour
{
    PLORN_DECLARE_OBJECT(Canvas, 223, Behaviour)
    PLORN_DECLARE_SERIALIZE(Canvas)
public:
    Canvas(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
};

// Adds no fields, so its data is just Component's. The class exists for its ID and its place in
// the hierarchy.
class Rigidbody : public Component
{
    PLORN_DECLARE_OBJECT(Rigidbody, 54, Component)
    PLORN_DECLARE_SERIALIZE(Rigidbody)
public:
    Rigidbody(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
};

class Rigidbody2D : public Component
{
    PLORN_DECLARE_OBJECT(Rigidbody2D, 50, Component)
    PLORN_DECLARE_SERIALIZE(Rigidbody2D)
public:
    Rigidbody2D(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
};

class Collider2D : public Behaviour
{
    PLORN_DECLARE_OBJECT(Collider2D, 53, Behaviour)
    PLORN_DECLARE_SERIALIZE(Collider2D)
public:
    Collider2D(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
};

class BoxCollider2D : public Collider2D
{
    PLORN_DECLARE_OBJECT(BoxCollider2D, 61, Collider2D)
    PLORN_DECLARE_SERIALIZE(BoxCollider2D)
public:
    BoxCollider2D(MemoryLabel label, CreationMode mode) : Collider2D(label, mode) {}
};

class DirectorPlayer : public Behaviour
{
    PLORN_DECLARE_OBJECT(DirectorPlayer, 320, Behaviour)
    PLORN_DECLARE_SERIALIZE(DirectorPlayer)
public:
    DirectorPlayer(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
};

// Derives from DirectorPlayer rather than Behaviour directly, so a class-derivation check on an
// Animator also matches DirectorPlayer.
class Animator : public DirectorPlayer
{
    PLORN_DECLARE_OBJECT(Animator, 95, DirectorPlayer)
    PLORN_DECLARE_SERIALIZE(Animator)
public:
    Animator(MemoryLabel label, CreationMode mode) : DirectorPlayer(label, mode) {}
};

// Registers the test classes (and, without factories, every other row of the class table) and builds the
// derivation matrix, once per process.
void RegisterTestClasses();
} // namespace ptest
