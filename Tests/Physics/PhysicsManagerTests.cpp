/*
 * Checks PhysicsManager's serialized form: the order and types of its top-level fields, its
 * constructed defaults, which edited values survive a write and read through RoundTrip, and the
 * old field names the renamed-field table knows for it. Serialization and physics classes are
 * registered once for the suite, before any test creates a manager, and each test destroys the
 * objects it creates.
 */
#include "../Player/ManagerTestSupport.h"
#include "Physics/PhysicsClasses.h"
#include "Physics/PhysicsManager.h"
#include "Serialization/SerializationClasses.h"
#include "Serialization/Visitors/RenamedFieldTable.h"

using namespace mgrtest;

namespace
{
class PhysicsManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterSerializationClasses();
        RegisterPhysicsClasses();
        InitializeAllClasses();
        InitializeClasses();
    }
};
} // namespace

TEST_F(PhysicsManagerTest, FieldsInOrder)
{
    PhysicsManager* m = CreateObject<PhysicsManager>();
    EXPECT_EQ(TopLevelFields(*m),
              (std::vector<std::string>{"Vector3f m_Gravity", "PPtr<PhysicMaterial> m_DefaultMaterial",
                                        "float m_BounceThreshold", "float m_SleepThreshold",
                                        "float m_DefaultContactOffset", "int m_SolverIterationCount",
                                        "bool m_QueriesHitTriggers", "bool m_EnableAdaptiveForce",
                                        "vector m_LayerCollisionMatrix"}));
    // The layer matrix is serialized as an array of unsigned int, one bitmask per layer.
    EXPECT_EQ(TypeAt(TreeOf(*m), "m_LayerCollisionMatrix.Array.data"), "unsigned int");
    DestroySingleObject(m);
}

TEST_F(PhysicsManagerTest, DefaultsCollideEverythingAndSurviveARoundTrip)
{
    PhysicsManager* m = CreateObject<PhysicsManager>();
    EXPECT_EQ(m->m_Gravity.y, -9.81f);
    EXPECT_EQ(m->m_BounceThreshold, 2.0f);
    EXPECT_EQ(m->m_SleepThreshold, 0.005f);
    EXPECT_EQ(m->m_DefaultContactOffset, 0.01f);
    EXPECT_EQ(m->m_SolverIterationCount, 6);
    EXPECT_TRUE(m->m_QueriesHitTriggers);
    ASSERT_EQ(m->m_LayerCollisionMatrix.size(), 32u);
    EXPECT_TRUE(m->GetLayerCollision(0, 31));

    m->m_Gravity = Vector3f{1.0f, 2.0f, 3.0f};
    m->m_SolverIterationCount = 9;
    m->m_EnableAdaptiveForce = true;
    // Row 3 clears only bit 7, so after the round trip layer 3 no longer collides with 7 but still
    // collides with 6.
    m->m_LayerCollisionMatrix[3] = ~(1u << 7);
    PhysicsManager* copy = RoundTrip(*m);
    EXPECT_EQ(copy->m_Gravity.z, 3.0f);
    EXPECT_EQ(copy->m_SolverIterationCount, 9);
    EXPECT_TRUE(copy->m_EnableAdaptiveForce);
    EXPECT_FALSE(copy->GetLayerCollision(3, 7));
    EXPECT_TRUE(copy->GetLayerCollision(3, 6));
    // Layers outside 0 to 31, such as 32 or -1, report no collision.
    EXPECT_FALSE(copy->GetLayerCollision(3, 32));
    EXPECT_FALSE(copy->GetLayerCollision(-1, 0));
    DestroySingleObject(copy);
    DestroySingleObject(m);
}

TEST_F(PhysicsManagerTest, OldFieldNamesAreRegisteredWithTheConvertingReader)
{
    // Each call pairs a current field name with an older spelling that PhysicsManager data may
    // still use.
    EXPECT_TRUE(GetRenamedFieldTable().IsOldName("PhysicsManager", "m_BounceThreshold", "m_BounceTreshold"));
    EXPECT_TRUE(
        GetRenamedFieldTable().IsOldName("PhysicsManager", "m_QueriesHitTriggers", "m_RaycastsHitTriggers"));
}
