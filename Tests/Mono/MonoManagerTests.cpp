/*
 * Checks the serialized form of MonoManager, at version 2 with a set of script pointers followed
 * by a vector of assembly names, and that a round trip keeps both. The suite registers the
 * serialization and Mono classes once, before any of its tests.
 */
#include "../Player/ManagerTestSupport.h"
#include "Mono/MonoClasses.h"
#include "Mono/MonoManager.h"
#include "Serialization/SerializationClasses.h"

using namespace mgrtest;

namespace
{
class MonoManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterSerializationClasses();
        RegisterMonoClasses();
        InitializeAllClasses();
    }
};
} // namespace

TEST_F(MonoManagerTest, VersionTwoWithScriptSetAndAssemblyNames)
{
    MonoManager* m = CreateObject<MonoManager>();
    TypeTree tree = TreeOf(*m);
    EXPECT_EQ(tree.Node(0).m_Version, 2);
    EXPECT_EQ(TopLevelFields(*m), (std::vector<std::string>{"set m_Scripts", "vector m_AssemblyNames"}));
    EXPECT_EQ(TypeAt(tree, "m_Scripts.Array.data"), "PPtr<MonoScript>");
    EXPECT_EQ(TypeAt(tree, "m_AssemblyNames.Array.data"), "string");
    DestroySingleObject(m);
}

TEST_F(MonoManagerTest, AssemblyNamesRoundTripInOrder)
{
    MonoManager* m = CreateObject<MonoManager>();
    // The empty name in the middle checks that empty entries survive and that the order is kept.
    m->m_AssemblyNames = {"PlornEngine.dll", "", "Assembly-CSharp.dll"};
    // A single entry lets the set's size be checked after the round trip.
    m->m_Scripts.insert(PPtr<MonoScript>::FromInstanceID(0));
    MonoManager* copy = RoundTrip(*m);
    EXPECT_EQ(copy->m_AssemblyNames, m->m_AssemblyNames);
    EXPECT_EQ(copy->m_Scripts.size(), 1u);
    // The copy and the original are separate objects, and each must be destroyed.
    DestroySingleObject(copy);
    DestroySingleObject(m);
}
