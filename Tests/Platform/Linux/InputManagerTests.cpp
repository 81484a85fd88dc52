/*
 * Checks InputManager's serialized axis list: the fields of each InputAxis element in the type
 * tree, the defaults of a new axis, and that two axes with differing settings come back unchanged
 * through RoundTrip. Serialization and Linux platform classes are registered once for the suite,
 * and each test destroys the managers it creates.
 */
#include "../../Player/ManagerTestSupport.h"
#include "Platform/Linux/InputManager.h"
#include "Platform/Linux/PlatformLinuxClasses.h"
#include "Serialization/SerializationClasses.h"

using namespace mgrtest;

namespace
{
class InputManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterSerializationClasses();
        RegisterPlatformLinuxClasses();
        InitializeAllClasses();
    }
};
} // namespace

TEST_F(InputManagerTest, AxisFieldsInOrder)
{
    InputManager* m = CreateObject<InputManager>();
    TypeTree tree = TreeOf(*m);
    int data = tree.FindNodeByPath("m_Axes.Array.data");
    ASSERT_GE(data, 0);
    EXPECT_STREQ(tree.Type(data), "InputAxis");
    std::vector<std::string> fields;
    // Nodes after the data node with a deeper level form its subtree, so the loop stops at the
    // first node back at its level; keeping only nodes one level deeper collects the element's own
    // fields and leaves out what is nested inside them.
    for (int i = data + 1; i < tree.NodeCount() && tree.Node(i).m_Level > tree.Node(data).m_Level; ++i)
    {
        if (tree.Node(i).m_Level == tree.Node(data).m_Level + 1)
            fields.push_back(std::string(tree.Type(i)) + " " + tree.Name(i));
    }
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "string m_Name", "string descriptiveName", "string descriptiveNegativeName",
                          "string negativeButton", "string positiveButton", "string altNegativeButton",
                          "string altPositiveButton", "float gravity", "float dead", "float sensitivity",
                          "bool snap", "bool invert", "int type", "int axis", "int joyNum"}));
    DestroySingleObject(m);
}

TEST_F(InputManagerTest, NewAxisDefaultsAndRoundTrip)
{
    // A default-constructed axis has dead 0.001, sensitivity 0.1, no gravity and type 0.
    InputAxis fresh;
    EXPECT_EQ(fresh.dead, 0.001f);
    EXPECT_EQ(fresh.sensitivity, 0.1f);
    EXPECT_EQ(fresh.gravity, 0.0f);
    EXPECT_EQ(fresh.type, 0);

    InputManager* m = CreateObject<InputManager>();
    InputAxis horizontal;
    horizontal.m_Name = "Horizontal";
    horizontal.negativeButton = "left";
    horizontal.positiveButton = "right";
    horizontal.altPositiveButton = "d";
    horizontal.gravity = 3.0f;
    horizontal.sensitivity = 3.0f;
    horizontal.snap = true;
    InputAxis mouse;
    mouse.m_Name = "Mouse X";
    mouse.type = 1;
    mouse.axis = 0;
    mouse.invert = true;
    mouse.joyNum = 2;
    // The two axes set different fields, so a swapped or shifted field shows up in one of the
    // checks below.
    m->m_Axes = {horizontal, mouse};
    InputManager* copy = RoundTrip(*m);
    ASSERT_EQ(copy->m_Axes.size(), 2u);
    EXPECT_EQ(copy->m_Axes[0].m_Name, "Horizontal");
    EXPECT_EQ(copy->m_Axes[0].negativeButton, "left");
    EXPECT_EQ(copy->m_Axes[0].altPositiveButton, "d");
    EXPECT_EQ(copy->m_Axes[0].gravity, 3.0f);
    EXPECT_TRUE(copy->m_Axes[0].snap);
    // invert stays at its default on the first axis and is set on the second, so both bool values
    // are checked after reading.
    EXPECT_FALSE(copy->m_Axes[0].invert);
    EXPECT_EQ(copy->m_Axes[1].type, 1);
    EXPECT_TRUE(copy->m_Axes[1].invert);
    EXPECT_EQ(copy->m_Axes[1].joyNum, 2);
    DestroySingleObject(copy);
    DestroySingleObject(m);
}
