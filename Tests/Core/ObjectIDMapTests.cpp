/*
 * Tests the hash table that maps signed 32-bit instance IDs to Object pointers. One test checks
 * its hash against an independent copy of the six steps. Others check that the table doubles as
 * soon as more than half its buckets would be used, and that erasing alone never shrinks it; the
 * next insert does, but never below 32 buckets. A long run of random inserts and erases must agree
 * with std::unordered_map at every checkpoint. The pointers come from Fake and are only compared,
 * never followed.
 */
#include "Core/Object/ObjectIDMap.h"
#include <gtest/gtest.h>
#include <random>
#include <unordered_map>

namespace
{
// Turns an ID into a distinct, non-null, 16-byte-aligned pointer value: id 1 gives 0x20, and
// negative IDs go through uint32_t first, so they map to large values that don't collide with
// positive ones.
Object* Fake(int32_t id)
{
    return reinterpret_cast<Object*>(uintptr_t(uint32_t(id)) * 16 + 16);
}
} // namespace

TEST(ObjectIDMap, JenkinsHashMatchesThePublishedSixStepVersion)
{
    // The six add/xor/shift steps, written out independently of the map.
    auto reference = [](uint32_t a) {
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    };
    // The keys cover zero, negatives and a value near the int32 minimum, so the signed-to-unsigned
    // conversion is checked as well as the mixing.
    for (int32_t k : {0, 1, -12, 2, 123456, -2147483647})
        EXPECT_EQ(ObjectIDMap::Hash(k), reference(uint32_t(k)));
}

TEST(ObjectIDMap, GrowsBeforeMoreThanHalfFullAndShrinksAfterErases)
{
    ObjectIDMap map;
    // A default-constructed map starts with 131072 buckets.
    EXPECT_EQ(map.BucketCount(), 131072u);
    // 65536 entries in 131072 buckets is exactly half.
    for (int32_t i = 1; i <= 65536; ++i)
        map.Insert(i * 2, Fake(i));
    EXPECT_EQ(map.BucketCount(), 131072u) << "exactly half full is allowed";
    // The 65537th entry would pass half, so the table doubles to 262144 before storing it.
    map.Insert(65537 * 2, Fake(65537));
    EXPECT_EQ(map.BucketCount(), 262144u);
    EXPECT_EQ(map.Size(), 65537u);

    // Erases keys 202 through 131074, which leaves the 100 keys 2 through 200.
    for (int32_t i = 101; i <= 65537; ++i)
        ASSERT_TRUE(map.Erase(i * 2));
    EXPECT_EQ(map.BucketCount(), 262144u) << "erasing alone never resizes";
    // With 101 entries the table goes from 262144 to 131072, and every surviving key must still be
    // found after the rehash.
    map.Insert(-12, Fake(-12));
    EXPECT_EQ(map.BucketCount(), 131072u) << "the next insert shrinks the table";
    for (int32_t i = 1; i <= 100; ++i)
        EXPECT_EQ(map.Find(i * 2), Fake(i));
    EXPECT_EQ(map.Find(-12), Fake(-12));
    // 202 was the key for i = 101, which was erased.
    EXPECT_EQ(map.Find(202), nullptr);
}

TEST(ObjectIDMap, NeverShrinksBelowThirtyTwoBuckets)
{
    // The constructor argument sets the starting bucket count, here already the lower bound.
    ObjectIDMap map(32);
    map.Insert(2, Fake(2));
    map.Erase(2);
    // This is the insert that would shrink after an erase, but 32 buckets is the floor.
    map.Insert(4, Fake(4));
    EXPECT_EQ(map.BucketCount(), 32u);
}

TEST(ObjectIDMap, RandomOperationsAgreeWithAReferenceMap)
{
    ObjectIDMap map(32);
    std::unordered_map<int32_t, Object*> reference;
    std::mt19937 rng(1234);
    for (int step = 0; step < 200000; ++step)
    {
        // Draws even keys in [-4000, 3996]. Draws of -2 are turned into 0, so -2 is never used and
        // 0 comes up twice as often as the other keys.
        int32_t key = int32_t(rng() % 4000) * 2 - 4000; // positive and negative even IDs
        if (key == -2)
            key = 0;
        // Two of three steps insert, so the map grows overall. Inserting a key that is already
        // present must overwrite it, which the Size comparison checks.
        switch (rng() % 3)
        {
        case 0:
        case 1:
            map.Insert(key, Fake(key));
            reference[key] = Fake(key);
            break;
        case 2:
            // Erase reports true only when the key was present, matching unordered_map's erase
            // count of 1.
            EXPECT_EQ(map.Erase(key), reference.erase(key) == 1);
            break;
        }
        // A full comparison runs every 997 steps, step 0 included, so the check stays cheap over
        // 200000 steps.
        if (step % 997 == 0)
        {
            ASSERT_EQ(map.Size(), reference.size());
            for (const auto& [k, v] : reference)
                ASSERT_EQ(map.Find(k), v);
            // This is the load rule at every checkpoint: entries never exceed half the buckets.
            ASSERT_LE(map.Size() * 2, map.BucketCount());
        }
    }
    size_t visited = 0;
    // at() throws for keys the reference lacks, and the count must equal its size, so ForEach
    // visits each stored entry exactly once.
    map.ForEach([&](int32_t k, Object* v) {
        ++visited;
        EXPECT_EQ(reference.at(k), v);
    });
    EXPECT_EQ(visited, reference.size());
}
