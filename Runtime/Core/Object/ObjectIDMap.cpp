/*
 * Implements the instance-ID map on two parallel malloc'd arrays. Erase leaves a tombstone and
 * flags a possible shrink, Insert resizes first and then probes, and Rehash rebuilds both arrays
 * without tombstones.
 */
#include "Core/Object/ObjectIDMap.h"
#include <cstdlib>

namespace
{
// Plain system memory: the map is created before the memory manager is active and lives until exit.
template <class T> T* AllocateArray(uint32_t count)
{
    auto* array = static_cast<T*>(malloc(sizeof(T) * count));
    if (!array)
        abort();
    return array;
}

uint32_t RoundUpToPowerOfTwo(uint32_t n)
{
    // Starts at 32 and doubles, so 100 becomes 128 and 0 becomes 32; the mask arithmetic needs
    // this power of two.
    uint32_t p = ObjectIDMap::kMinBuckets;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

ObjectIDMap::ObjectIDMap(uint32_t bucketCount)
{
    uint32_t count = RoundUpToPowerOfTwo(bucketCount);
    m_Keys = AllocateArray<int32_t>(count);
    m_Values = AllocateArray<Object*>(count);
    m_Mask = count - 1;
    Clear();
}

ObjectIDMap::~ObjectIDMap()
{
    free(m_Keys);
    free(m_Values);
}

void ObjectIDMap::Insert(int32_t key, Object* value)
{
    // Negative keys -1 and -2 mark free buckets; instance IDs are even, so they never collide.
    int64_t existing = FindIndex(key);
    if (existing >= 0)
    {
        m_Values[existing] = value;
        return;
    }
    // Shrinking is considered only after an erase, so a fresh table keeps its initial size.
    if (m_ConsiderShrink)
    {
        m_ConsiderShrink = false;
        // With 128 buckets and 20 live entries, 100 < 128, so the table halves to 64.
        if (BucketCount() > kMinBuckets && m_LiveCount * 5 < BucketCount())
            Rehash(BucketCount() / 2);
    }
    // The used count includes tombstones but the new size is chosen from live entries: with 64
    // buckets, 32 used and 10 live, 33*2 > 64 triggers a rehash that stays at 64 and only sweeps
    // tombstones.
    if ((m_UsedCount + 1) * 2 > BucketCount())
    {
        uint32_t newCount = BucketCount();
        while ((m_LiveCount + 1) * 2 > newCount)
            newCount *= 2;
        Rehash(newCount);
    }

    uint32_t index = Hash(key) & m_Mask;
    // With a power-of-two size, triangular steps reach every bucket and the half-full limit
    // guarantees a free one; a reused tombstone does not raise the used count.
    for (uint32_t step = 1; !IsFree(m_Keys[index]); ++step)
        index = (index + step) & m_Mask;
    if (m_Keys[index] == kEmptyKey)
        ++m_UsedCount;
    m_Keys[index] = key;
    m_Values[index] = value;
    ++m_LiveCount;
}

bool ObjectIDMap::Erase(int32_t key)
{
    int64_t index = FindIndex(key);
    if (index < 0)
        return false;
    // A tombstone rather than an empty key keeps later keys of the probe chain reachable, since
    // FindIndex stops only at an empty bucket.
    m_Keys[index] = kDeletedKey;
    m_Values[index] = nullptr;
    --m_LiveCount;
    m_ConsiderShrink = true;
    return true;
}

void ObjectIDMap::Clear()
{
    for (uint32_t i = 0; i <= m_Mask; ++i)
    {
        m_Keys[i] = kEmptyKey;
        m_Values[i] = nullptr;
    }
    m_LiveCount = 0;
    m_UsedCount = 0;
    m_ConsiderShrink = false;
}

void ObjectIDMap::Rehash(uint32_t newBucketCount)
{
    if (newBucketCount < kMinBuckets)
        newBucketCount = kMinBuckets;
    int32_t* oldKeys = m_Keys;
    Object** oldValues = m_Values;
    uint32_t oldCount = m_Mask + 1;
    m_Keys = AllocateArray<int32_t>(newBucketCount);
    m_Values = AllocateArray<Object*>(newBucketCount);
    m_Mask = newBucketCount - 1;
    // Clear resets both counts and the loop adds one to each per moved entry, so afterwards used
    // equals live.
    Clear();
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        if (IsFree(oldKeys[i]))
            continue;
        uint32_t index = Hash(oldKeys[i]) & m_Mask;
        for (uint32_t step = 1; !IsFree(m_Keys[index]); ++step)
            index = (index + step) & m_Mask;
        m_Keys[index] = oldKeys[i];
        m_Values[index] = oldValues[i];
        ++m_LiveCount;
        ++m_UsedCount;
    }
    free(oldKeys);
    free(oldValues);
}
