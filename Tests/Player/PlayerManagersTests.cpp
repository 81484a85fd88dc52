/*
 * Checks the engine's global manager objects: which class ID each manager slot resolves to once
 * the class registry is filled, that destroying a manager empties its slot, and, for TimeManager,
 * PlayerSettings, BuildSettings, ResourceManager, PreloadData and TagManager, the serialized field
 * layout, the defaults and a write-then-read copy. The fixture registers the engine classes once
 * per suite and clears every manager slot after each test, so no manager carries over into the
 * next test. The support helpers build type trees, list top-level fields, look up field types by
 * path and pass objects through serialization into a new object, which each test destroys.
 */
#include "Audio/AudioClasses.h"
#include "Core/Managers/ManagerSlots.h"
#include "Graphics/GraphicsClasses.h"
#include "ManagerTestSupport.h"
#include "Mono/MonoClasses.h"
#include "Physics/PhysicsClasses.h"
#include "Platform/Linux/PlatformLinuxClasses.h"
#include "Player/Managers/BuildSettings.h"
#include "Player/Managers/PlayerSettings.h"
#include "Persistence/PreloadData.h"
#include "Persistence/ResourceManager.h"
#include "Player/Managers/TimeManager.h"
#include "Persistence/PersistenceClasses.h"
#include "Player/PlayerClasses.h"
#include "Scene/SceneClasses.h"
#include "Scene/TagManager.h"
#include "Serialization/SerializationClasses.h"
#include <cstring>

using namespace mgrtest;

namespace
{
class PlayerManagersTest : public ::testing::Test
{
protected:
    // Registration runs once for the whole suite, before the first test, because every test here
    // creates registered engine objects.
    static void SetUpTestSuite()
    {
        RegisterEngineClassesForTests();
    }
    // Tests install managers into global slots; clearing them here keeps a stale manager from
    // being seen by the next test.
    void TearDown() override { ResetManagerSlots(); }
};
} // namespace

TEST_F(PlayerManagersTest, SlotClassIDsComeFromTheRegistry)
{
    // The slot table is filled from the class registry, so this must run after the suite setup has
    // registered the classes.
    InitializeManagerSlotClassIDs();
    // One expected pairing of a manager slot index with its class ID; -1 marks a reserved slot
    // with no class.
    struct Row
    {
        int32_t slot;
        int32_t classID;
    };
    // Classes whose behaviour is not built register from the class table too; the reserved slots stay -1.
    for (Row row :
         {Row{0, 129},  Row{1, 13},   Row{2, 78},  Row{3, 11},   Row{4, 94},   Row{5, 116},  Row{6, 30},
          Row{7, 5},    Row{8, 98},   Row{9, 55},  Row{10, 141}, Row{11, 47},  Row{12, 147}, Row{13, 149},
          Row{14, 155}, Row{15, 126}, Row{16, 19}, Row{17, -1},  Row{18, 236}, Row{19, 300}, Row{20, -1},
          Row{21, -1},  Row{22, -1},  Row{23, 29}, Row{24, 104}, Row{25, 157}, Row{26, 196}})
        EXPECT_EQ(GetManagerSlotClassID(row.slot), row.classID) << row.slot;
}

TEST_F(PlayerManagersTest, DestroyingAManagerEmptiesItsSlotAtOnce)
{
    TimeManager* time = CreateObject<TimeManager>();
    SetGlobalManager(kTimeManagerSlot, time);
    ASSERT_EQ(GetTimeManager(), time);
    // The slot must be cleared by the destruction itself, with no later cleanup step, so the
    // getter already returns null on the next line.
    DestroySingleObject(time);
    EXPECT_FALSE(HasGlobalManager(kTimeManagerSlot));
    EXPECT_EQ(GetTimeManager(), nullptr);
}

TEST_F(PlayerManagersTest, TimeManagerStreamsThreeFloatsAndClampsLoadedValues)
{
    TimeManager* time = CreateObject<TimeManager>();
    // The root of the type tree is named after the class, and exactly three float fields follow in
    // this order.
    TypeTree tree = TreeOf(*time);
    EXPECT_STREQ(tree.Type(0), "TimeManager");
    EXPECT_EQ(TopLevelFields(*time),
              (std::vector<std::string>{"float Fixed Timestep", "float Maximum Allowed Timestep",
                                        "float m_TimeScale"}));
    // Defaults of a freshly created manager, before any load.
    EXPECT_EQ(time->GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(time->GetMaximumDeltaTime(), 0.33333334f);
    EXPECT_EQ(time->GetTimeScale(), 1.0f);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*time, bytes, 0));
    // Three 4-byte floats with no header or padding give 12 bytes.
    EXPECT_EQ(bytes.size(), 12u);

    // One load: the raw fixed and maximum timesteps put into the stream, and the values expected
    // once AwakeAfterLoad has clamped them.
    struct Case
    {
        float fixed, maximum;
        float expectFixed, expectMaximum;
    };
    // The cases show the clamping: a fixed step of 0 rises to 0.0001 and 50 falls to 10; the
    // maximum is capped at 10 and raised to at least the fixed step, so 0.05 with 0.01 gives 0.05
    // for both, while an in-range pair such as 0.01 and 0.5 is kept.
    for (Case c : {Case{0.0f, 0.1f, 0.0001f, 0.1f}, Case{50.0f, 1.0f, 10.0f, 10.0f},
                   Case{0.05f, 0.01f, 0.05f, 0.05f}, Case{0.01f, 0.5f, 0.01f, 0.5f}})
    {
        std::vector<uint8_t> data(12);
        // The buffer mirrors the serialized layout: fixed step, maximum step, then time scale, in
        // host byte order.
        float values[3] = {c.fixed, c.maximum, 1.0f};
        std::memcpy(data.data(), values, 12);
        ASSERT_TRUE(ReadObjectFromBytes(*time, data, 0));
        // Clamping happens in AwakeAfterLoad, not in the read, so the call is needed before
        // checking the values.
        time->AwakeAfterLoad(0);
        EXPECT_EQ(time->GetFixedDeltaTime(), c.expectFixed) << c.fixed;
        EXPECT_EQ(time->GetMaximumDeltaTime(), c.expectMaximum) << c.maximum;
    }
    // 2 is accepted, while 101 and -1 are rejected and leave the scale at 2.
    time->SetTimeScale(2.0f);
    time->SetTimeScale(101.0f);
    time->SetTimeScale(-1.0f);
    EXPECT_EQ(time->GetTimeScale(), 2.0f);
    DestroySingleObject(time);
}

TEST_F(PlayerManagersTest, PlayerSettingsFieldsAndRoundTrip)
{
    PlayerSettings* p = CreateObject<PlayerSettings>();
    // The list is in serialized order; m_SupportedAspectRatios is a nested struct whose five bool
    // members are checked by path below.
    EXPECT_EQ(TopLevelFields(*p),
              (std::vector<std::string>{
                  "string companyName", "string productName", "int defaultScreenWidth",
                  "int defaultScreenHeight", "bool defaultIsFullScreen", "bool defaultIsNativeResolution",
                  "bool runInBackground", "bool forceSingleInstance", "bool resizableWindow",
                  "bool usePlayerLog", "int displayResolutionDialog", "AspectRatios m_SupportedAspectRatios",
                  "bool m_Stereoscopic3D", "int m_ActiveColorSpace"}));
    TypeTree tree = TreeOf(*p);
    for (const char* ratio : {"4:3", "5:4", "16:10", "16:9", "Others"})
        EXPECT_EQ(TypeAt(tree, (std::string("m_SupportedAspectRatios.") + ratio).c_str()), "bool") << ratio;

    // Only some fields change; defaultIsNativeResolution and aspect4by3 keep their default of
    // true, so the checks below also show that defaults survive the copy.
    p->companyName = "Acme";
    p->productName = "Rocket";
    p->defaultScreenWidth = 1920;
    p->defaultScreenHeight = 1080;
    p->defaultIsFullScreen = true;
    p->forceSingleInstance = true;
    p->usePlayerLog = false;
    p->displayResolutionDialog = 2;
    p->m_SupportedAspectRatios.aspect5by4 = false;
    p->m_SupportedAspectRatios.others = false;
    p->m_Stereoscopic3D = true;
    p->m_ActiveColorSpace = 1;
    PlayerSettings* copy = RoundTrip(*p);
    EXPECT_EQ(copy->companyName, "Acme");
    EXPECT_EQ(copy->productName, "Rocket");
    EXPECT_EQ(copy->defaultScreenWidth, 1920);
    EXPECT_EQ(copy->defaultScreenHeight, 1080);
    EXPECT_TRUE(copy->defaultIsFullScreen);
    EXPECT_TRUE(copy->defaultIsNativeResolution);
    EXPECT_TRUE(copy->forceSingleInstance);
    EXPECT_FALSE(copy->usePlayerLog);
    EXPECT_EQ(copy->displayResolutionDialog, 2);
    EXPECT_TRUE(copy->m_SupportedAspectRatios.aspect4by3);
    EXPECT_FALSE(copy->m_SupportedAspectRatios.aspect5by4);
    EXPECT_FALSE(copy->m_SupportedAspectRatios.others);
    EXPECT_TRUE(copy->m_Stereoscopic3D);
    // An m_ActiveColorSpace of 1 is what IsLinearColorSpace reports as linear.
    EXPECT_TRUE(copy->IsLinearColorSpace());
    DestroySingleObject(copy);
    DestroySingleObject(p);
}

TEST_F(PlayerManagersTest, BuildSettingsFieldsRoundTripAndLevelNames)
{
    BuildSettings* b = CreateObject<BuildSettings>();
    EXPECT_EQ(TopLevelFields(*b), (std::vector<std::string>{"vector scenes", "string m_Version",
                                                            "vector m_GraphicsAPIs", "bool usesOnMouseEvents",
                                                            "map scriptHashes", "map runtimeClassHashes"}));
    TypeTree tree = TreeOf(*b);
    // Maps serialize as an Array of pairs, so key and value types sit under data.first and
    // data.second.
    EXPECT_EQ(TypeAt(tree, "scriptHashes.Array.data.second"), "Hash128");
    EXPECT_EQ(TypeAt(tree, "runtimeClassHashes.Array.data.first"), "int");

    b->scenes = {"Assets/Main.plorn", "Assets/Second.plorn", "Assets/Third.plorn"};
    b->m_Version = "5.3.4f1";
    b->m_GraphicsAPIs = {0, 17};
    b->usesOnMouseEvents = true;
    // Only the last byte is set, giving one distinctive value to check in both maps after the
    // copy.
    Hash128 h;
    h.bytes[15] = 0xAB;
    b->scriptHashes["Game.Player"] = h;
    b->runtimeClassHashes[4] = h;
    BuildSettings* copy = RoundTrip(*b);
    // AwakeAfterLoad runs on the copy before GetLevelFileNames is queried.
    copy->AwakeAfterLoad(0);
    EXPECT_EQ(copy->scenes, b->scenes);
    EXPECT_EQ(copy->m_Version, "5.3.4f1");
    EXPECT_EQ(copy->m_GraphicsAPIs, (std::vector<int32_t>{0, 17}));
    EXPECT_TRUE(copy->usesOnMouseEvents);
    ASSERT_EQ(copy->scriptHashes.count("Game.Player"), 1u);
    EXPECT_EQ(copy->scriptHashes["Game.Player"].bytes[15], 0xAB);
    EXPECT_EQ(copy->runtimeClassHashes[4].bytes[15], 0xAB);
    // Level file names follow the scene positions, not the scene paths: three scenes give level0
    // to level2.
    EXPECT_EQ(copy->GetLevelFileNames(), (std::vector<std::string>{"level0", "level1", "level2"}));
    DestroySingleObject(copy);
    DestroySingleObject(b);
}

TEST_F(PlayerManagersTest, ResourceManagerKeepsEqualKeysAndDependencies)
{
    ResourceManager* r = CreateObject<ResourceManager>();
    EXPECT_EQ(TopLevelFields(*r), (std::vector<std::string>{"map m_Container", "vector m_DependentAssets"}));
    TypeTree tree = TreeOf(*r);
    EXPECT_EQ(TypeAt(tree, "m_Container.Array.data.second"), "PPtr<Object>");
    EXPECT_EQ(TypeAt(tree, "m_DependentAssets.Array.data"), "ResourceManager_Dependency");
    // ResourceManager reports itself exempt from the reference scan.
    EXPECT_TRUE(r->IsReferenceScanExempt());

    // Without a persistent-file remapper the file ID is carried as the instance ID.
    r->m_Container.emplace("textures/a", PPtr<Object>::FromInstanceID(2));
    // A second entry under the same key is kept rather than overwritten, so the container ends
    // with three entries, two of them for textures/a.
    r->m_Container.emplace("textures/a", PPtr<Object>::FromInstanceID(4));
    r->m_Container.emplace("sounds/b", PPtr<Object>::FromInstanceID(6));
    ResourceManagerDependency dep;
    dep.m_Object = PPtr<Object>::FromInstanceID(2);
    dep.m_Dependencies = {PPtr<Object>::FromInstanceID(8), PPtr<Object>::FromInstanceID(10)};
    r->m_DependentAssets.push_back(dep);
    ResourceManager* copy = RoundTrip(*r);
    EXPECT_EQ(copy->m_Container.count("textures/a"), 2u);
    EXPECT_EQ(copy->m_Container.size(), 3u);
    ASSERT_EQ(copy->m_DependentAssets.size(), 1u);
    EXPECT_EQ(copy->m_DependentAssets[0].m_Dependencies.size(), 2u);
    // Dependency order is kept through the copy: the second dependency is still instance ID 10.
    EXPECT_EQ(copy->m_DependentAssets[0].m_Dependencies[1].GetInstanceID(), 10);
    DestroySingleObject(copy);
    DestroySingleObject(r);
}

TEST_F(PlayerManagersTest, PreloadDataListsAssetsAfterItsName)
{
    PreloadData* p = CreateObject<PreloadData>();
    EXPECT_EQ(TopLevelFields(*p),
              (std::vector<std::string>{"string m_Name", "vector m_Assets", "vector m_Dependencies"}));
    // A null reference, instance ID 0, stays in place rather than being dropped, and the order is
    // preserved.
    p->m_Assets = {PPtr<Object>::FromInstanceID(12), PPtr<Object>::FromInstanceID(0),
                   PPtr<Object>::FromInstanceID(14)};
    EXPECT_EQ(p->GetAssets(), (std::vector<int32_t>{12, 0, 14}));
    DestroySingleObject(p);
}

TEST_F(PlayerManagersTest, TagManagerLayersAndSortingLayers)
{
    TagManager* t = CreateObject<TagManager>();
    TypeTree tree = TreeOf(*t);
    // The root node carries serialization version 2.
    EXPECT_EQ(tree.Node(0).m_Version, 2);
    EXPECT_EQ(TopLevelFields(*t),
              (std::vector<std::string>{"vector tags", "vector layers", "vector m_SortingLayers"}));
    EXPECT_EQ(TypeAt(tree, "m_SortingLayers.Array.data"), "SortingLayerEntry");
    EXPECT_EQ(TypeAt(tree, "m_SortingLayers.Array.data.uniqueID"), "unsigned int");
    // A new TagManager starts with 32 layer names, some built in and the rest empty, and a single
    // sorting layer.
    ASSERT_EQ(t->m_Layers.size(), 32u);
    EXPECT_EQ(t->m_Layers[2], "Ignore Raycast");
    EXPECT_EQ(t->m_Layers[3], "");
    ASSERT_EQ(t->m_SortingLayers.size(), 1u);
    EXPECT_EQ(t->m_SortingLayers[0].name, "Default");

    t->m_Tags = {"Enemy", "Pickup"};
    t->m_Layers[8] = "Ground";
    // The unique ID is given explicitly so it can be checked after the copy.
    t->m_SortingLayers.push_back(SortingLayerEntry{"Front", 77});
    TagManager* copy = RoundTrip(*t);
    EXPECT_EQ(copy->m_Tags, t->m_Tags);
    EXPECT_EQ(copy->m_Layers[8], "Ground");
    ASSERT_EQ(copy->m_SortingLayers.size(), 2u);
    EXPECT_EQ(copy->m_SortingLayers[1].uniqueID, 77u);
    DestroySingleObject(copy);
    DestroySingleObject(t);
}
