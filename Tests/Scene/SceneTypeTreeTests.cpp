/*
 * Checks the type trees produced for Transform, GameObject and RectTransform. It covers node
 * order, types, names, byte sizes, nesting levels and meta flags, plus shared-string offsets,
 * field byte offsets, the option that omits hierarchy links, and the refusal to create abstract
 * classes. Classes are registered once per suite. Each test creates its objects, generates trees
 * with GenerateTypeTree, and destroys the objects itself. ExpectTree compares a tree node by node
 * against a flat depth-first list in which each child follows its parent.
 */
#include "Core/Object/ObjectStore.h"
#include "Scene/Behaviour.h"
#include "Scene/GameObject.h"
#include "Scene/SceneClasses.h"
#include "Scene/Transform.h"
#include "Serialization/SerializationClasses.h"
#include <gtest/gtest.h>

namespace
{
class SceneTypeTreeTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite and never clears the registry, unlike SceneTest, which
    // rebuilds it before every test.
    static void SetUpTestSuite()
    {
        RegisterSerializationClasses();
        RegisterSceneClasses();
        InitializeAllClasses();
    }
};

// One expected node: type, field name, byte size, depth (the root is level 0) and meta flags. The
// size is -1 for nodes without a fixed size, such as the root, vectors and arrays.
struct Expected
{
    const char* type;
    const char* name;
    int32_t byteSize;
    int level;
    uint32_t metaFlag;
};

void ExpectTree(const TypeTree& tree, const std::vector<Expected>& expected)
{
    // An ASSERT here stops the test on a count mismatch, so the loop never indexes past the end of
    // either list.
    ASSERT_EQ(tree.NodeCount(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Tags each failure with the index of the failing node.
        SCOPED_TRACE(i);
        EXPECT_STREQ(tree.Type(int(i)), expected[i].type);
        EXPECT_STREQ(tree.Name(int(i)), expected[i].name);
        EXPECT_EQ(tree.Node(int(i)).m_ByteSize, expected[i].byteSize);
        EXPECT_EQ(tree.Node(int(i)).m_Level, expected[i].level);
        EXPECT_EQ(tree.Node(int(i)).m_MetaFlag, expected[i].metaFlag);
    }
}
} // namespace

TEST_F(SceneTypeTreeTest, TransformTreeHasItsFieldsInTransferOrder)
{
    Transform* t = CreateObject<Transform>();
    TypeTree tree;
    GenerateTypeTree(*t, tree);
    // Each pointer expands to an int file ID and an SInt64 path ID, so its size is 4 + 8 = 12. A
    // vector expands to Array, then size and data. Every node below m_Children carries the same
    // flags as m_Children itself, and the same holds for m_Father and m_GameObject.
    ExpectTree(tree, {
                         {"Transform", "Base", -1, 0, 0},
                         {"PPtr<GameObject>", "m_GameObject", 12, 1, 1},
                         {"int", "m_FileID", 4, 2, 1},
                         {"SInt64", "m_PathID", 8, 2, 1},
                         {"Quaternionf", "m_LocalRotation", 16, 1, 0},
                         {"float", "x", 4, 2, 0},
                         {"float", "y", 4, 2, 0},
                         {"float", "z", 4, 2, 0},
                         {"float", "w", 4, 2, 0},
                         {"Vector3f", "m_LocalPosition", 12, 1, 0},
                         {"float", "x", 4, 2, 0},
                         {"float", "y", 4, 2, 0},
                         {"float", "z", 4, 2, 0},
                         {"Vector3f", "m_LocalScale", 12, 1, 0},
                         {"float", "x", 4, 2, 0},
                         {"float", "y", 4, 2, 0},
                         {"float", "z", 4, 2, 0},
                         {"vector", "m_Children", -1, 1, 0x10041},
                         {"Array", "Array", -1, 2, 0x10041},
                         {"int", "size", 4, 3, 0x10041},
                         {"PPtr<Transform>", "data", 12, 3, 0x10041},
                         {"int", "m_FileID", 4, 4, 0x10041},
                         {"SInt64", "m_PathID", 8, 4, 0x10041},
                         {"PPtr<Transform>", "m_Father", 12, 1, 0x10001},
                         {"int", "m_FileID", 4, 2, 0x10001},
                         {"SInt64", "m_PathID", 8, 2, 0x10001},
                     });
    // Paths join field names with dots and pass through the vector's Array node.
    EXPECT_EQ(tree.Node(tree.FindNodeByPath("m_Children.Array")).m_IsArray, 1);
    // Common strings are referenced, not copied.
    EXPECT_EQ(uint32_t(tree.Node(0).m_NameOffset), 0x80000000u + 55u);
    EXPECT_EQ(uint32_t(tree.Node(tree.FindNodeByPath("m_Father")).m_TypeOffset), 0x80000000u + 718u);
    DestroySingleObject(t);
}

TEST_F(SceneTypeTreeTest, GameObjectTreeIsVersionFourWithAlignedTail)
{
    GameObject* go = CreateObject<GameObject>();
    TypeTree tree;
    GenerateTypeTree(*go, tree);
    // The version is read from the root node.
    EXPECT_EQ(tree.Node(0).m_Version, 4);
    EXPECT_STREQ(tree.Type(0), "GameObject");
    // Each component entry is a pair of an int and a component pointer.
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("m_Component.Array.data")), "pair");
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("m_Component.Array.data.first")), "int");
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("m_Component.Array.data.second")), "PPtr<Component>");
    EXPECT_EQ(tree.Node(tree.FindNodeByPath("m_Component")).m_MetaFlag, 0x10041u);
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("m_Layer")), "unsigned int");
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("m_Name")), "string");
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("m_Tag")), "UInt16");
    int active = tree.FindNodeByPath("m_IsActive");
    EXPECT_STREQ(tree.Type(active), "bool");
    // The bool is marked for alignment after it, and the root records that some descendant uses
    // alignment.
    EXPECT_TRUE(tree.Node(active).m_MetaFlag & kAlignBytesFlag);
    EXPECT_TRUE(tree.Node(0).m_MetaFlag & kAnyChildUsesAlignBytesFlag);
    // Fields of the object record their offsets in the object's memory, in declaration order here.
    int32_t layer = tree.ByteOffset(tree.FindNodeByPath("m_Layer"));
    EXPECT_GT(layer, int32_t(sizeof(Object)));
    EXPECT_GT(tree.ByteOffset(tree.FindNodeByPath("m_Tag")), layer);
    // m_Name only has to have a positive offset; its position relative to the other fields is not
    // checked.
    EXPECT_GT(tree.ByteOffset(tree.FindNodeByPath("m_Name")), 0);
    DestroySingleObject(go);
}

TEST_F(SceneTypeTreeTest, HierarchyLinksAreLeftOutOnRequest)
{
    Transform* t = CreateObject<Transform>();
    GameObject* go = CreateObject<GameObject>();
    TypeTree transformTree, gameObjectTree;
    // With kTransferSkipHierarchyLinks, Transform loses its game-object, father and children links
    // and GameObject loses its component list. Ordinary fields such as m_LocalScale stay, and
    // FindNodeByPath returns -1 for the absent ones.
    GenerateTypeTree(*t, transformTree, kTransferSkipHierarchyLinks);
    GenerateTypeTree(*go, gameObjectTree, kTransferSkipHierarchyLinks);
    EXPECT_EQ(transformTree.FindNodeByPath("m_Children"), -1);
    EXPECT_EQ(transformTree.FindNodeByPath("m_Father"), -1);
    EXPECT_EQ(transformTree.FindNodeByPath("m_GameObject"), -1);
    EXPECT_GE(transformTree.FindNodeByPath("m_LocalScale"), 0);
    EXPECT_EQ(gameObjectTree.FindNodeByPath("m_Component"), -1);
    DestroySingleObject(t);
    DestroySingleObject(go);
}

TEST_F(SceneTypeTreeTest, RectTransformInheritsTheTransformLayoutUnderItsOwnName)
{
    Transform* t = CreateObject<Transform>();
    RectTransform* r = CreateObject<RectTransform>();
    TypeTree a, b;
    GenerateTypeTree(*t, a);
    GenerateTypeTree(*r, b);
    EXPECT_STREQ(b.Type(0), "RectTransform");
    // RectTransform has the same node count as Transform, but its root type name differs, so the
    // trees compare unequal. The derivation check confirms that RectTransform is still a
    // Transform.
    EXPECT_FALSE(TypeTreesEqual(a, b)) << "the root type differs";
    EXPECT_EQ(a.NodeCount(), b.NodeCount());
    EXPECT_TRUE(IsObjectDerivedFrom(r, Transform::kClassID));
    DestroySingleObject(t);
    DestroySingleObject(r);
}

TEST_F(SceneTypeTreeTest, AbstractClassesCannotBeCreated)
{
    // CreateObjectOfClass returns null both for Behaviour and for class ID 130. The class info for
    // Behaviour still exists and is flagged abstract.
    EXPECT_EQ(CreateObjectOfClass(Behaviour::kClassID, 0, kMemBaseObject, CreationMode::Normal), nullptr);
    EXPECT_EQ(CreateObjectOfClass(130, 0, kMemBaseObject, CreationMode::Normal), nullptr);
    EXPECT_NE(GetClassInfo(Behaviour::kClassID), nullptr);
    EXPECT_TRUE(GetClassInfo(Behaviour::kClassID)->isAbstract);
}
