#include "Core/Object/ObjectIDMap.h"
#include <cstdlib>

namespace
{
ObjectIDMap::Bucket* AllocateBuckets(uint32_t count)
{
    // Plain system memory: the map is created before the memory manager is active and lives until exit.
    auto* buckets = static_cast<ObjectIDMap::Bucket*>(malloc(sizeof(ObjectIDMap::Bucket) * count));
    if (!buckets)
        abort();
    for (uint32_t i = 0; i < count; ++i)
        buckets[i] = {ObjectIDMap::kEmptyKey, nullptr};
    return buckets;
}

uint32_t RoundUpToPowerOfTwo(uint32_t n)
{
    uint32_t p = ObjectIDMap::kMinBuckets;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

ObjectIDMap::ObjectIDMap(uint32_t bucketCount)
{
    uint32_t count = RoundUpToPowerOfTwo(bucketCount);
    m_Buckets = AllocateBuckets(count);
    m_Mask = count - 1;
}

ObjectIDMap::~ObjectIDMap()
{
    free(m_Buckets);
}

void ObjectIDMap::Insert(int32_t key, Object* value)
{
    // Negative keys -1 and -2 mark free buckets; instance IDs are even, so they never collide.
    if (Bucket* existing = const_cast<Bucket*>(FindBucket(key)))
    {
        existing->value = value;
        return;
    }
    // Shrinking is considered only after an erase, so a fresh table keeps its initial size.
    if (m_ConsiderShrink)
    {
        m_ConsiderShrink = false;
        if (BucketCount() > kMinBuckets && m_LiveCount * 5 < BucketCount())
            Rehash(BucketCount() / 2);
    }
    if ((m_UsedCount + 1) * 2 > BucketCount())
    {
        uint32_t newCount = BucketCount();
        while ((m_LiveCount + 1) * 2 > newCount)
            newCount *= 2;
        Rehash(newCount);
    }

    uint32_t index = Hash(key) & m_Mask;
    for (uint32_t step = 1;; ++step)
    {
        Bucket& b = m_Buckets[index];
        if (IsFree(b.key))
        {
            if (b.key == kEmptyKey)
                ++m_UsedCount;
            b.key = key;
            b.value = value;
            ++m_LiveCount;
            return;
        }
        index = (index + step) & m_Mask;
    }
}

bool ObjectIDMap::Erase(int32_t key)
{
    Bucket* b = const_cast<Bucket*>(FindBucket(key));
    if (!b)
        return false;
    b->key = kDeletedKey;
    b->value = nullptr;
    --m_LiveCount;
    m_ConsiderShrink = true;
    return true;
}

void ObjectIDMap::Clear()
{
    for (uint32_t i = 0; i <= m_Mask; ++i)
        m_Buckets[i] = {kEmptyKey, nullptr};
    m_LiveCount = 0;
    m_UsedCount = 0;
    m_ConsiderShrink = false;
}

void ObjectIDMap::Rehash(uint32_t newBucketCount)
{
    if (newBucketCount < kMinBuckets)
        newBucketCount = kMinBuckets;
    Bucket* old = m_Buckets;
    uint32_t oldCount = m_Mask + 1;
    m_Buckets = AllocateBuckets(newBucketCount);
    m_Mask = newBucketCount - 1;
    m_LiveCount = 0;
    m_UsedCount = 0;
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        if (!IsFree(old[i].key))
        {
            uint32_t index = Hash(old[i].key) & m_Mask;
            for (uint32_t step = 1; !IsFree(m_Buckets[index].key); ++step)
                index = (index + step) & m_Mask;
            m_Buckets[index] = old[i];
            ++m_LiveCount;
            ++m_UsedCount;
        }
    }
    free(old);
}
