/*
 * Tests writing objects to bytes and reading them back, along with the visitors that walk
 * serialized fields. GameObjectLayout and TransformLayout mirror the stream layouts field by
 * field. The Link helpers write one of these layouts to bytes and read it into a real object,
 * which sets up its links through the same path used for loading. The tests then check round-trip
 * reading, reading past the end of the data, CopySerializedState, owned-object collection and
 * pointer remapping with its per-field flags.
 */
#include "../Serialization/SerializationTestSupport.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/GameObject.h"
#include "Scene/SceneClasses.h"
#include "Scene/Transform.h"
#include "Serialization/SerializationClasses.h"
#include "Serialization/Visitors/CollectOwnedObjects.h"
#include "Serialization/Visitors/ObjectBytes.h"
#include <gtest/gtest.h>

using namespace sertest;

namespace
{
class ObjectBytesTest : public ::testing::Test
{
protected:
    // Registers the class tables once for the whole suite, before any test creates objects.
    static void SetUpTestSuite()
    {
        RegisterSerializationClasses();
        RegisterSceneClasses();
        InitializeAllClasses();
    }
};

// The stream layouts of GameObject and Transform, used to give test objects their links.
struct GameObjectLayout
{
    std::vector<std::pair<int32_t, PPtr<Object>>> components;
    uint32_t layer = 0;
    std::string name;
    uint16_t tag = 0;
    bool active = true;
    PLORN_DECLARE_SERIALIZE_STRUCT(GameObjectLayout)
};
// Fields are transferred in stream order, so the order must match GameObject's own transfer for
// the bytes to read back; Align pads after the trailing bool.
template <class TransferFunction> void GameObjectLayout::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(components, "m_Component");
    transfer.Transfer(layer, "m_Layer");
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(tag, "m_Tag");
    transfer.Transfer(active, "m_IsActive");
    transfer.Align();
}

struct TransformLayout
{
    PPtr<Object> gameObject;
    Quaternionf rotation{0, 0, 0, 1};
    Vector3f position{0, 0, 0};
    Vector3f scale{1, 1, 1};
    std::vector<PPtr<Object>> children;
    PPtr<Object> father;
    PLORN_DECLARE_SERIALIZE_STRUCT(TransformLayout)
};
template <class TransferFunction> void TransformLayout::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(gameObject, "m_GameObject");
    transfer.Transfer(rotation, "m_LocalRotation");
    transfer.Transfer(position, "m_LocalPosition");
    transfer.Transfer(scale, "m_LocalScale");
    transfer.Transfer(children, "m_Children");
    transfer.Transfer(father, "m_Father");
}

// Writes a layout with the given components and name (layer fixed at 5) and reads it into go, so
// the object gets its links the way loading would set them.
void Link(GameObject& go, std::vector<Component*> components, const char* name)
{
    GameObjectLayout layout;
    for (Component* c : components)
        layout.components.push_back({c->GetClassID(), PPtr<Object>::FromInstanceID(c->GetInstanceID())});
    layout.name = name;
    layout.layer = 5;
    ASSERT_TRUE(ReadObjectFromBytes(go, WriteValue(layout), 0));
}

void Link(Transform& t, GameObject* go, std::vector<Transform*> children, Transform* father, Vector3f position)
{
    TransformLayout layout;
    // A null target is written as instance ID 0.
    layout.gameObject = PPtr<Object>::FromInstanceID(go ? go->GetInstanceID() : 0);
    for (Transform* c : children)
        layout.children.push_back(PPtr<Object>::FromInstanceID(c->GetInstanceID()));
    layout.father = PPtr<Object>::FromInstanceID(father ? father->GetInstanceID() : 0);
    layout.position = position;
    ASSERT_TRUE(ReadObjectFromBytes(t, WriteValue(layout), 0));
}
} // namespace

TEST_F(ObjectBytesTest, TransformStateReadsBackIdenticallyWithItsLinks)
{
    GameObject* go = CreateObject<GameObject>();
    Transform* parent = CreateObject<Transform>();
    Transform* child = CreateObject<Transform>();
    Link(*child, go, {}, parent, Vector3f(1, 2, 3));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*child, bytes, 0));
    // The size follows the layout in field order: game object link, a four-float rotation,
    // position, scale, the count of the empty children list, and the father link.
    EXPECT_EQ(bytes.size(), 12u + 16 + 12 + 12 + 4 + 12);

    Transform* copy = CreateObject<Transform>();
    ASSERT_TRUE(ReadObjectFromBytes(*copy, bytes, 0));
    EXPECT_EQ(copy->GetLocalPosition().y, 2.0f);
    EXPECT_EQ(copy->GetParent(), parent);
    EXPECT_EQ(copy->GetGameObjectPtr(), go);
    EXPECT_EQ(copy->GetLocalScale().z, 1.0f);
    for (Object* o : std::vector<Object*>{go, parent, child, copy})
        DestroySingleObject(o);
}

TEST_F(ObjectBytesTest, ReadingMoreBytesThanExistReportsAnError)
{
    Transform* t = CreateObject<Transform>();
    // The 20 bytes are far fewer than a Transform's stream needs, so the read runs out of data and
    // fails with a log.
    std::vector<uint8_t> bytes(20, 0);
    LogCapture log;
    EXPECT_FALSE(ReadObjectFromBytes(*t, bytes, 0));
    EXPECT_EQ(log.Count("Error while reading serialized data."), 1);
    DestroySingleObject(t);
}

TEST_F(ObjectBytesTest, CopySerializedStateLeavesTheHierarchyLinksAndRefusesOtherClasses)
{
    GameObject* go = CreateObject<GameObject>();
    Transform* parent = CreateObject<Transform>();
    Transform* source = CreateObject<Transform>();
    Transform* destination = CreateObject<Transform>();
    Link(*source, go, {}, parent, Vector3f(4, 5, 6));
    ASSERT_TRUE(CopySerializedState(*source, *destination));
    EXPECT_EQ(destination->GetLocalPosition().x, 4.0f);
    // The values are copied, but the parent and game-object links of the destination are left
    // unset.
    EXPECT_EQ(destination->GetParent(), nullptr);
    EXPECT_EQ(destination->GetGameObjectPtr(), nullptr);

    LogCapture log;
    EXPECT_FALSE(CopySerializedState(*source, *go));
    EXPECT_EQ(log.Count("Source and Destination Types do not match"), 1);
    for (Object* o : std::vector<Object*>{go, parent, source, destination})
        DestroySingleObject(o);
}

TEST_F(ObjectBytesTest, OwnedObjectsAreComponentsAndChildTransformsWithTheirGameObjects)
{
    GameObject* rootGO = CreateObject<GameObject>();
    GameObject* childGO = CreateObject<GameObject>();
    GameObject* otherGO = CreateObject<GameObject>();
    Transform* root = CreateObject<Transform>();
    Transform* child = CreateObject<Transform>();
    Transform* other = CreateObject<Transform>();
    Link(*rootGO, {root}, "root");
    Link(*childGO, {child}, "child");
    Link(*otherGO, {other}, "other");
    Link(*root, rootGO, {child}, nullptr, Vector3f(0, 0, 0));
    Link(*child, childGO, {}, root, Vector3f(0, 0, 0));
    // other names root as its father, but root's children list does not contain it, so it is not
    // collected.
    Link(*other, otherGO, {}, root, Vector3f(0, 0, 0)); // points at root, but root does not own it

    std::set<int32_t> ids;
    // The collection starts at the GameObject, follows its components, then the child transforms
    // listed in the children list, and the game objects of those children.
    CollectOwnedObjects(*rootGO, ids);
    EXPECT_EQ(ids, (std::set<int32_t>{rootGO->GetInstanceID(), root->GetInstanceID(), child->GetInstanceID(),
                                      childGO->GetInstanceID()}));
    std::vector<Object*> objects;
    CollectOwnedObjects(*child, objects);
    // Starting from a Transform collects only that Transform; neither its father nor its
    // game-object link is followed.
    ASSERT_EQ(objects.size(), 1u); // the parent link is not owning
    EXPECT_EQ(objects[0], child);
    for (Object* o : std::vector<Object*>{rootGO, childGO, otherGO, root, child, other})
        DestroySingleObject(o);
}

TEST_F(ObjectBytesTest, PointerRemapVisitorSeesPushedFlagsAndWritesBack)
{
    GameObject* go = CreateObject<GameObject>();
    GameObject* go2 = CreateObject<GameObject>();
    Transform* t = CreateObject<Transform>();
    Transform* c = CreateObject<Transform>();
    Link(*t, go, {c}, c, Vector3f(0, 0, 0));
    struct Recorder : PointerRemapFunctor
    {
        std::vector<std::pair<int32_t, uint32_t>> seen;
        int32_t replacement = 0;
        int32_t Remap(int32_t id, uint32_t flags) override
        {
            seen.push_back({id, flags});
            // Only references with flags 0 are replaced; the rest keep their ID, so only the
            // game-object link changes.
            return flags == 0 ? replacement : id;
        }
    } recorder;
    recorder.replacement = go2->GetInstanceID();
    PointerRemapVisitor visitor(recorder, true);
    // The visitor reaches three references in transfer order: the game object, the single child,
    // and the father, each with its own flag value.
    t->VirtualTransfer(visitor);
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_EQ(recorder.seen[0], std::make_pair(go->GetInstanceID(), 0u));
    EXPECT_EQ(recorder.seen[1], std::make_pair(c->GetInstanceID(), 0x10041u));
    EXPECT_EQ(recorder.seen[2], std::make_pair(c->GetInstanceID(), 0x10001u));
    // Passing true to the visitor writes the returned ID back, so the Transform now points at go2.
    EXPECT_EQ(t->GetGameObjectPtr(), go2);
    for (Object* o : std::vector<Object*>{go, go2, t, c})
        DestroySingleObject(o);
}
