/*
 * Checks the class registry against kClassTable: derivation queries that follow the base chain,
 * lookups from name to ID and back, lists of derived classes with or without abstract ones, and
 * what happens when a class or its lifecycle hooks are registered twice. The fixture registers the
 * test classes before every test, so each query runs against the full table. The last test reads
 * the derivation bit matrix directly, which pins its row-major layout and its size.
 */
#include "ObjectTestClasses.h"
#include "Core/Object/ClassTable.h"
#include <gtest/gtest.h>

using namespace core_test;

class ClassRegistryTest : public ::testing::Test
{
protected:
    // Registration runs before each test because every query here, including the lookups of
    // unknown IDs, is checked against the registered table.
    void SetUp() override { RegisterTestClasses(); }
};

TEST_F(ClassRegistryTest, DerivationFollowsTheBaseChain)
{
    // Derivation is directional (4 derives from 2, not the reverse), reaches the root ID 0 through
    // the chain, and gives false rather than failing for an unregistered ID (7), a negative ID or
    // one past the table (5000).
    EXPECT_TRUE(IsClassDerivedFrom(4, 2));
    EXPECT_FALSE(IsClassDerivedFrom(2, 4));
    EXPECT_TRUE(IsClassDerivedFrom(224, 0));
    EXPECT_TRUE(IsClassDerivedFrom(224, 4));
    EXPECT_FALSE(IsClassDerivedFrom(28, 2));
    EXPECT_FALSE(IsClassDerivedFrom(7, 0)) << "7 is not a registered class";
    EXPECT_FALSE(IsClassDerivedFrom(-1, 0));
    EXPECT_FALSE(IsClassDerivedFrom(5000, 0));
    // Every row, abstract or not, counts as derived from itself.
    for (int i = 0; i < kClassTableCount; ++i)
        EXPECT_TRUE(IsClassDerivedFrom(kClassTable[i].classID, kClassTable[i].classID)) << kClassTable[i].name;
}

TEST_F(ClassRegistryTest, EveryTableRowIsRegisteredWithItsBaseAndFlags)
{
    for (int i = 0; i < kClassTableCount; ++i)
    {
        const ClassTableEntry& row = kClassTable[i];
        const ClassInfo* info = GetClassInfo(row.classID);
        ASSERT_NE(info, nullptr) << row.name;
        EXPECT_EQ(info->name, row.name);
        EXPECT_EQ(info->isAbstract, row.isAbstract) << row.name;
        EXPECT_EQ(info->scriptFlag, row.scriptFlag) << row.name;
        // A row with a negative base is reported with base 0, the ID whose info has no base.
        EXPECT_EQ(GetBaseClassID(row.classID), row.baseClassID < 0 ? 0 : row.baseClassID) << row.name;
        EXPECT_EQ(NameToClassID(std::string(row.name)), row.classID);
        if (row.baseClassID >= 0)
        {
            // Only rows with a real base are checked against ID 0, since a row with a negative
            // base stands outside the chain.
            EXPECT_TRUE(IsClassDerivedFrom(row.classID, 0)) << row.name;
        }
    }
    // The row count is fixed at 180, so adding or removing a class in the table fails this test
    // until the number is updated.
    EXPECT_EQ(kClassTableCount, 180);
    EXPECT_EQ(GetClassInfo(0)->base, nullptr);
}

TEST_F(ClassRegistryTest, DerivedClassListsSkipAbstractClassesWhenAsked)
{
    std::vector<int32_t> ids;
    // With the flag set, 27 and 237 are left out of the result, while 27 is present when the flag
    // is clear; the list comes out in ascending ID order and includes the queried class itself.
    FindDerivedClassIDs(27, ids, true);
    EXPECT_EQ(ids, (std::vector<int32_t>{28, 84, 89, 117, 152, 158, 171, 186}));
    ids.clear();
    FindDerivedClassIDs(27, ids, false);
    EXPECT_EQ(ids, (std::vector<int32_t>{27, 28, 84, 89, 117, 152, 158, 171, 186, 237}));
}

TEST_F(ClassRegistryTest, NameLookups)
{
    // The ignore-case lookup accepts any casing, while NameToClassID matches exactly; an unknown
    // ID gives an empty name and base 0, and the script flag is read per ID.
    EXPECT_EQ(NameToClassIDIgnoreCase("transform"), 4);
    EXPECT_EQ(NameToClassIDIgnoreCase("MESHRENDERER"), 23);
    EXPECT_EQ(NameToClassID("transform"), -1);
    EXPECT_EQ(NameToClassID("Transform"), 4);
    EXPECT_EQ(NameToClassIDIgnoreCase("NoSuchClass"), -1);
    EXPECT_EQ(ClassIDToName(4), "Transform");
    EXPECT_EQ(ClassIDToName(7), "");
    EXPECT_EQ(GetBaseClassID(7), 0);
    EXPECT_TRUE(GetScriptFlag(20));
    EXPECT_FALSE(GetScriptFlag(4));
}

TEST_F(ClassRegistryTest, SecondRegistrationOfAnIDIsIgnoredButANameMovesToTheNewID)
{
    // The second registration of ID 4 changes neither its name nor its base, and its new name is
    // not added to the name lookup either.
    RegisterClass(4, 2, "SomethingElse", 1, nullptr, true, true);
    EXPECT_EQ(ClassIDToName(4), "Transform");
    EXPECT_EQ(NameToClassID("SomethingElse"), -1);
    // A new ID that reuses a registered name takes the name over (byte-wise comparison).
    RegisterClass(326, 0, "Transform", 1, nullptr, true, false);
    // The name lookup now gives 326 for "Transform", while ID 4 keeps that name in the ID-to-name
    // direction.
    EXPECT_EQ(NameToClassID("Transform"), 326);
    RegisterClass(4, 2, "Transform", 1, nullptr, false, false); // ignored: ID 4 exists
    EXPECT_EQ(NameToClassID("Transform"), 326);
}

TEST_F(ClassRegistryTest, DuplicateLifecycleRegistrationIsReportedAndOverwrites)
{
    // Stdout is captured because the duplicate is reported by printing. The counter is static
    // because the hooks are lambdas without captures, used as plain function pointers;
    // InitializeClasses then runs only the second hook, so the result is 10 and not 11.
    testing::internal::CaptureStdout();
    static int calls = 0;
    RegisterLifecycleHooks(300, nullptr, [] { calls += 1; }, nullptr, nullptr);
    RegisterLifecycleHooks(300, nullptr, [] { calls += 10; }, nullptr, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ClassID: 300 is already registered. ClassID's have to be unique"), std::string::npos);
    InitializeClasses();
    EXPECT_EQ(calls, 10);
}

TEST_F(ClassRegistryTest, MatrixLayoutIsRowMajorOverThreeHundredTwentySevenIDs)
{
    // Bit derived * 327 + base; the top 15 bits of the last word stay zero.
    uint32_t bit = 224u * 327u + 4u;
    EXPECT_TRUE((gDerivationMatrix[bit >> 5] >> (bit & 31)) & 1u);
    EXPECT_EQ(kDerivationMatrixWords, 3342);
    EXPECT_EQ(gDerivationMatrix[kDerivationMatrixWords - 1] >> 17, 0u);
}
