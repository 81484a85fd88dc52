/*
 * Checks QualitySettings and GraphicsSettings as serialized managers: their type-tree layout, the
 * default quality levels, the clamping of the index, and whether values survive RoundTrip. The
 * suite registers the serialization and graphics classes once, before its tests run, because
 * CreateObject and the type trees need them. Each test frees the objects it made with
 * DestroySingleObject.
 */
#include "../Player/ManagerTestSupport.h"
#include "Graphics/GraphicsClasses.h"
#include "Graphics/GraphicsSettings.h"
#include "Graphics/QualitySettings.h"
#include "Serialization/SerializationClasses.h"

using namespace mgrtest;

namespace
{
class GraphicsManagersTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so class registration is not repeated for each test.
    static void SetUpTestSuite()
    {
        RegisterSerializationClasses();
        RegisterGraphicsClasses();
        InitializeAllClasses();
    }
};
} // namespace

TEST_F(GraphicsManagersTest, QualityLevelFieldsInOrder)
{
    QualitySettings* q = CreateObject<QualitySettings>();
    TypeTree tree = TreeOf(*q);
    EXPECT_EQ(TopLevelFields(*q),
              (std::vector<std::string>{"int m_CurrentQuality", "vector m_QualitySettings"}));
    int data = tree.FindNodeByPath("m_QualitySettings.Array.data");
    ASSERT_GE(data, 0);
    std::vector<std::string> fields;
    // Walks the nodes after the array element while they lie deeper than it, and keeps only the
    // direct children (one level deeper). Nested members, such as the components of the Vector3f,
    // are therefore left out.
    for (int i = data + 1; i < tree.NodeCount() && tree.Node(i).m_Level > tree.Node(data).m_Level; ++i)
    {
        if (tree.Node(i).m_Level == tree.Node(data).m_Level + 1)
            fields.push_back(std::string(tree.Type(i)) + " " + tree.Name(i));
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"string name", "int pixelLightCount", "int shadows",
                                                "int shadowResolution", "int shadowCascades",
                                                "float shadowDistance", "float shadowCascade2Split",
                                                "Vector3f shadowCascade4Split", "int antiAliasing",
                                                "int vSyncCount", "float lodBias", "int maximumLODLevel",
                                                "int asyncUploadTimeSlice", "int asyncUploadBufferSize"}));
    DestroySingleObject(q);
}

TEST_F(GraphicsManagersTest, StandardLevelsAndClampedSelection)
{
    QualitySettings* q = CreateObject<QualitySettings>();
    ASSERT_EQ(q->GetLevelCount(), 6);
    EXPECT_EQ(q->m_QualitySettings[0].name, "Fastest");
    EXPECT_EQ(q->m_QualitySettings[5].name, "Fantastic");
    struct Case
    {
        int32_t request;
        int32_t expected;
    };
    // -3 clamps to 0 and 7 clamps to the last index 5; SetCurrentIndex still reports success when
    // it clamps.
    for (Case c : {Case{-3, 0}, Case{0, 0}, Case{4, 4}, Case{7, 5}})
    {
        EXPECT_TRUE(q->SetCurrentIndex(c.request));
        EXPECT_EQ(q->GetCurrentIndex(), c.expected) << c.request;
        // GetCurrent is checked by address, which proves it refers to the stored element at the
        // clamped index.
        EXPECT_EQ(&q->GetCurrent(), &q->m_QualitySettings[size_t(c.expected)]);
    }
    DestroySingleObject(q);
}

TEST_F(GraphicsManagersTest, LoadedLevelsRoundTripAndABadIndexNeverReadsOutside)
{
    QualitySettings* q = CreateObject<QualitySettings>();
    // Shrinking to two keeps the first default level and frees slot 1 for the custom values.
    q->m_QualitySettings.resize(2);
    q->m_QualitySettings[1].name = "Custom";
    q->m_QualitySettings[1].vSyncCount = 2;
    q->m_QualitySettings[1].shadowCascade4Split = Vector3f{0.1f, 0.2f, 0.3f};
    q->m_QualitySettings[1].asyncUploadBufferSize = 16;
    q->m_CurrentQuality = 1;
    QualitySettings* copy = RoundTrip(*q);
    ASSERT_EQ(copy->GetLevelCount(), 2);
    EXPECT_EQ(copy->GetCurrent().name, "Custom");
    EXPECT_EQ(copy->GetCurrent().vSyncCount, 2);
    EXPECT_EQ(copy->GetCurrent().shadowCascade4Split.z, 0.3f);
    EXPECT_EQ(copy->GetCurrent().asyncUploadBufferSize, 16);

    copy->m_CurrentQuality = 9; // as damaged data would leave it
    // With index 9 and only two levels, GetCurrent returns a level named Good, a name that neither
    // stored level carries (index 0 is still Fastest).
    EXPECT_EQ(copy->GetCurrent().name, "Good");
    copy->m_QualitySettings.clear();
    // With no levels left, SetCurrentIndex fails and GetCurrent still returns the same Good level.
    EXPECT_FALSE(copy->SetCurrentIndex(0));
    EXPECT_EQ(copy->GetCurrent().name, "Good");
    DestroySingleObject(copy);
    DestroySingleObject(q);
}

TEST_F(GraphicsManagersTest, GraphicsSettingsShaderSettingsRoundTrip)
{
    GraphicsSettings* g = CreateObject<GraphicsSettings>();
    // TypeAt takes a dotted path, so nested members can be checked as well.
    EXPECT_EQ(TypeAt(TreeOf(*g), "m_ShaderSettings"), "PlatformShaderSettings");
    EXPECT_EQ(TypeAt(TreeOf(*g), "m_ShaderSettings.useScreenSpaceShadows"), "bool");
    EXPECT_TRUE(g->m_ShaderSettings.useScreenSpaceShadows);
    // The default is true, so flipping it makes the round trip carry a value that differs from the
    // default.
    g->m_ShaderSettings.useScreenSpaceShadows = false;
    GraphicsSettings* copy = RoundTrip(*g);
    EXPECT_FALSE(copy->m_ShaderSettings.useScreenSpaceShadows);
    DestroySingleObject(copy);
    DestroySingleObject(g);
}
