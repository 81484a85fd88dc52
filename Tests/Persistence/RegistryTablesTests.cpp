// The registry's tables on their own: the pending-load hash table, the instance-ID remapper with
// preallocation, and the choice of awake queue by class.
#include "Core/Object/ClassRegistry.h"
#include "Persistence/AwakeQueues.h"
#include "Persistence/InstanceIDRemapper.h"
#include "Persistence/PendingLoadTable.h"
#include "PersistenceTestClasses.h"
#include <algorithm>
#include <gtest/gtest.h>

namespace
{
PendingLoad Entry(int32_t id)
{
    PendingLoad e;
    e.instanceID = id;
    return e;
}
} // namespace

TEST(PendingLoadTable, StartsWithThirtyTwoBucketsAndGrowsBeforeItIsMoreThanHalfFull)
{
    PendingLoadTable table;
    EXPECT_EQ(table.BucketCount(), 32u);
    EXPECT_TRUE(table.Empty());
    for (int32_t i = 1; i <= 16; ++i)
        table.Insert(Entry(i * 2));
    EXPECT_EQ(table.BucketCount(), 32u);
    table.Insert(Entry(34));
    EXPECT_EQ(table.BucketCount(), 64u);
    EXPECT_EQ(table.Size(), 17u);
    for (int32_t i = 1; i <= 17; ++i)
    {
        ASSERT_NE(table.Find(i * 2), nullptr) << i;
        EXPECT_EQ(table.Find(i * 2)->instanceID, i * 2);
    }
    EXPECT_EQ(table.Find(36), nullptr);
}

TEST(PendingLoadTable, UsesTheObjectIDMapHashAndTriangularProbes)
{
    // Keys that hash to the same bucket of 32 land on h, h+1, h+3 in insertion order.
    std::vector<int32_t> colliding;
    uint32_t home = ObjectIDMap::Hash(2) & 31;
    for (int32_t key = 2; colliding.size() < 3; key += 2)
        if ((ObjectIDMap::Hash(key) & 31) == home)
            colliding.push_back(key);
    PendingLoadTable table;
    for (int32_t key : colliding)
        table.Insert(Entry(key));
    // ForEach visits the buckets in order.
    std::vector<int32_t> inBucketOrder;
    table.ForEach([&](PendingLoad& e) { inBucketOrder.push_back(e.instanceID); });
    ASSERT_EQ(inBucketOrder.size(), 3u);
    // The three occupied buckets are home, home+1 and home+3 (mod 32): sort the expected keys by bucket.
    std::vector<std::pair<uint32_t, int32_t>> expected = {
        {home, colliding[0]}, {(home + 1) & 31, colliding[1]}, {(home + 3) & 31, colliding[2]}};
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(inBucketOrder[i], expected[i].second);
    // Erasing the middle one leaves a deleted marker: the third is still found.
    EXPECT_TRUE(table.Erase(colliding[1]));
    EXPECT_FALSE(table.Erase(colliding[1]));
    ASSERT_NE(table.Find(colliding[2]), nullptr);
    EXPECT_EQ(table.Size(), 2u);
}

TEST(PendingLoadTable, ResetReturnsToThirtyTwoEmptyBucketsAndShrinksAfterErasing)
{
    PendingLoadTable table;
    for (int32_t i = 1; i <= 100; ++i)
        table.Insert(Entry(i * 2));
    EXPECT_EQ(table.BucketCount(), 256u);
    for (int32_t i = 1; i <= 95; ++i)
        table.Erase(i * 2);
    table.Insert(Entry(1000)); // fewer than 20% live: halves before inserting
    EXPECT_EQ(table.BucketCount(), 128u);
    EXPECT_NE(table.Find(200), nullptr);
    table.Reset();
    EXPECT_EQ(table.BucketCount(), 32u);
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.Find(200), nullptr);
}

TEST(PendingLoadTable, InsertReplacesAnExistingEntry)
{
    PendingLoadTable table;
    PendingLoad e = Entry(4);
    table.Insert(e);
    e.readDone = true;
    table.Insert(e);
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_TRUE(table.Find(4)->readDone);
}

TEST(InstanceIDRemapper, HandsOutPositiveEvenIDsFromTwo)
{
    InstanceIDRemapper remapper;
    EXPECT_EQ(remapper.InstanceIDFor({0, 1}), 2);
    EXPECT_EQ(remapper.InstanceIDFor({0, 7}), 4);
    EXPECT_EQ(remapper.InstanceIDFor({1, 1}), 6);
    EXPECT_EQ(remapper.InstanceIDFor({0, 1}), 2);
    EXPECT_EQ(remapper.InstanceIDFor({-1, 1}), 0);
    EXPECT_EQ(remapper.FindInstanceID({3, 3}), 0);
    ObjectLocation location;
    ASSERT_TRUE(remapper.LocationOf(4, location));
    EXPECT_EQ(location, (ObjectLocation{0, 7}));
    EXPECT_FALSE(remapper.LocationOf(8, location));
    EXPECT_EQ(remapper.GetHighestInstanceID(), 6);
}

TEST(InstanceIDRemapper, RaisingTheCounterAfterTheManagersGivesIDsFrom10002)
{
    InstanceIDRemapper remapper;
    remapper.InstanceIDFor({0, 1});
    remapper.InstanceIDFor({0, 2});
    remapper.RaiseHighestInstanceID(10000);
    EXPECT_EQ(remapper.InstanceIDFor({1, 1}), 10002);
    remapper.RaiseHighestInstanceID(10000); // never goes down
    EXPECT_EQ(remapper.InstanceIDFor({1, 2}), 10004);
    remapper.RaiseHighestInstanceID(20001); // rounded up to even
    EXPECT_EQ(remapper.InstanceIDFor({1, 3}), 20004);
}

TEST(InstanceIDRemapper, PreallocationMapsPathIDsWithoutEntries)
{
    InstanceIDRemapper remapper;
    remapper.InstanceIDFor({0, 1}); // 2
    int32_t base = remapper.BeginPreallocation(5, 10);
    EXPECT_EQ(base, 4);
    EXPECT_EQ(remapper.GetPreallocEnd(), 24);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 24);
    EXPECT_EQ(remapper.InstanceIDFor({5, 5}), base + 10);
    ObjectLocation location;
    ASSERT_TRUE(remapper.LocationOf(base + 10, location));
    EXPECT_EQ(location, (ObjectLocation{5, 5}));
    EXPECT_EQ(remapper.Size(), 1u); // no entries for the preallocated file
    // Other files and path IDs outside the range still get ordinary IDs.
    EXPECT_EQ(remapper.InstanceIDFor({6, 1}), 26);
    EXPECT_EQ(remapper.InstanceIDFor({5, 11}), 28);
    remapper.EndPreallocation();
    EXPECT_FALSE(remapper.LocationOf(base + 10, location));
    EXPECT_EQ(remapper.InstanceIDFor({5, 5}), 30);
}

TEST(InstanceIDRemapper, EraseFileForgetsEveryEntryOfTheFile)
{
    InstanceIDRemapper remapper;
    remapper.InstanceIDFor({0, 1});
    remapper.InstanceIDFor({1, -5});
    remapper.InstanceIDFor({1, 9});
    remapper.InstanceIDFor({2, 1});
    std::vector<int64_t> paths;
    remapper.ForEachInFile(1, [&](int32_t, const ObjectLocation& l) { paths.push_back(l.pathID); });
    EXPECT_EQ(paths, (std::vector<int64_t>{-5, 9})); // signed path-ID order
    EXPECT_TRUE(remapper.EraseFile(1));
    EXPECT_EQ(remapper.Size(), 2u);
    EXPECT_EQ(remapper.FindInstanceID({1, 9}), 0);
    EXPECT_EQ(remapper.FindInstanceID({2, 1}), 8);
}

TEST(AwakeQueues, QueueByClassInTheStatedOrderOfTests)
{
    ptest::RegisterTestClasses();
    EXPECT_EQ(AwakeQueues::QueueForClass(5), 0);   // TimeManager: a GameManager
    EXPECT_EQ(AwakeQueues::QueueForClass(129), 0); // PlayerSettings
    EXPECT_EQ(AwakeQueues::QueueForClass(156), 1); // TerrainData
    EXPECT_EQ(AwakeQueues::QueueForClass(49), 2);  // TextAsset
    EXPECT_EQ(AwakeQueues::QueueForClass(28), 2);  // Texture2D
    EXPECT_EQ(AwakeQueues::QueueForClass(115), 2); // MonoScript
    EXPECT_EQ(AwakeQueues::QueueForClass(223), 3); // Canvas
    EXPECT_EQ(AwakeQueues::QueueForClass(224), 4); // RectTransform, before its base's queue
    EXPECT_EQ(AwakeQueues::QueueForClass(50), 5);  // Rigidbody2D
    EXPECT_EQ(AwakeQueues::QueueForClass(54), 5);  // Rigidbody
    EXPECT_EQ(AwakeQueues::QueueForClass(61), 6);  // BoxCollider2D
    EXPECT_EQ(AwakeQueues::QueueForClass(58), 6);  // CircleCollider2D
    EXPECT_EQ(AwakeQueues::QueueForClass(1), 7);   // GameObject
    EXPECT_EQ(AwakeQueues::QueueForClass(4), 7);   // Transform
    EXPECT_EQ(AwakeQueues::QueueForClass(20), 7);  // Camera
    EXPECT_EQ(AwakeQueues::QueueForClass(65), 7);  // BoxCollider (3D colliders are ordinary components)
    EXPECT_EQ(AwakeQueues::QueueForClass(95), 8);  // Animator
    EXPECT_EQ(AwakeQueues::QueueForClass(114), 9); // MonoBehaviour
    EXPECT_EQ(AwakeQueues::QueueForClass(999), 2); // unknown classes are assets
}
