/*
 * Checks the global manager slot table: the class name each slot index maps to, that reserved and
 * out-of-range slots keep a class ID of -1, and that clearing an object empties only the slots
 * holding it. The fixture resets every slot after each test so registrations never carry over.
 */
#include "Core/Managers/ManagerSlots.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
class ManagerSlotsTest : public ::testing::Test
{
protected:
    // TearDown runs even after a failed expectation, so the next test always starts with empty
    // slots.
    void TearDown() override { ResetManagerSlots(); }
};
} // namespace

// Reserved slots 17 and 20 to 22 give an empty name, while indices outside 0..26 give null
// instead.
TEST_F(ManagerSlotsTest, SlotTableNamesAndReservedSlots)
{
    struct Row
    {
        int32_t slot;
        const char* name;
    };
    for (Row row :
         {Row{0, "PlayerSettings"}, Row{1, "InputManager"}, Row{7, "TimeManager"}, Row{9, "PhysicsManager"},
          Row{10, "BuildSettings"}, Row{11, "QualitySettings"}, Row{12, "ResourceManager"},
          Row{15, "NavMeshAreas"}, Row{19, "RuntimeInitializeOnLoadManager"}, Row{23, "SceneSettings"},
          Row{24, "RenderSettings"}, Row{26, "NavMeshSettings"}, Row{17, ""}, Row{20, ""}, Row{21, ""},
          Row{22, ""}})
        EXPECT_STREQ(GetManagerSlotClassName(row.slot), row.name) << row.slot;
    EXPECT_EQ(GetManagerSlotClassName(27), nullptr);
    EXPECT_EQ(GetManagerSlotClassName(-1), nullptr);
}

TEST_F(ManagerSlotsTest, ReservedSlotsKeepMinusOne)
{
    InitializeManagerSlotClassIDs();
    for (int32_t slot : {17, 20, 21, 22, -1, 27})
        EXPECT_EQ(GetManagerSlotClassID(slot), -1) << slot;
}

TEST_F(ManagerSlotsTest, ClearManagerSlotsOfEmptiesEverySlotHoldingTheObject)
{
    Object* a = reinterpret_cast<Object*>(uintptr_t(0x1000));
    Object* b = reinterpret_cast<Object*>(uintptr_t(0x2000));
    SetGlobalManager(3, a);
    SetGlobalManager(24, a);
    SetGlobalManager(7, b);
    SetGlobalManager(27, a); // outside the table: ignored
    SetGlobalManager(-1, a);
    EXPECT_TRUE(HasGlobalManager(3));
    ClearManagerSlotsOf(a);
    EXPECT_FALSE(HasGlobalManager(3));
    EXPECT_FALSE(HasGlobalManager(24));
    EXPECT_EQ(GetGlobalManager(7), b);
    // Clearing null must leave the slots holding b untouched.
    ClearManagerSlotsOf(nullptr);
    EXPECT_EQ(GetGlobalManager(7), b);
    EXPECT_EQ(GetGlobalManager(27), nullptr);
}
