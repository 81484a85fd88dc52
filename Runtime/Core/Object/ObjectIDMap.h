#pragma once
// Instance ID -> live object. Open addressing with a power-of-two bucket count (at least 32), the Jenkins
// 32-bit integer hash and triangular probing (h, h+1, h+3, h+6, ...). The table doubles before an insert
// would make it more than half full and halves (not below 32) when fewer than 20% of the buckets hold live
// entries (checked at the first insert after an erase); resizing drops deleted entries.
#include <cstddef>
#include <cstdint>

class Object;

class ObjectIDMap
{
public:
    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kDeletedKey = -2;
    static constexpr uint32_t kMinBuckets = 32;
    static constexpr uint32_t kDefaultBuckets = 131072;

    explicit ObjectIDMap(uint32_t bucketCount = kDefaultBuckets);
    ~ObjectIDMap();
    ObjectIDMap(const ObjectIDMap&) = delete;
    ObjectIDMap& operator=(const ObjectIDMap&) = delete;

    static uint32_t Hash(int32_t key)
    {
        uint32_t a = uint32_t(key);
        a = (a + 0x7ed55d16) + (a << 12);
        a = (a ^ 0xc761c23c) ^ (a >> 19);
        a = (a + 0x165667b1) + (a << 5);
        a = (a + 0xd3a2646c) ^ (a << 9);
        a = (a + 0xfd7046c5) + (a << 3);
        a = (a ^ 0xb55a4f09) ^ (a >> 16);
        return a;
    }

    // Null when the ID is not in the map.
    Object* Find(int32_t key) const
    {
        int64_t index = FindIndex(key);
        return index >= 0 ? m_Values[index] : nullptr;
    }
    bool Contains(int32_t key) const { return FindIndex(key) >= 0; }

    // Inserts or replaces.
    void Insert(int32_t key, Object* value);
    // Returns whether the key was present.
    bool Erase(int32_t key);
    void Clear();

    uint32_t Size() const { return m_LiveCount; }
    uint32_t BucketCount() const { return m_Mask + 1; }

    // Visits every live entry in bucket order.
    template <class Function> void ForEach(Function&& f) const
    {
        for (uint32_t i = 0; i <= m_Mask; ++i)
            if (!IsFree(m_Keys[i]))
                f(m_Keys[i], m_Values[i]);
    }

private:
    static bool IsFree(int32_t key) { return key == kEmptyKey || key == kDeletedKey; }

    // Keys and values live in separate arrays, so probing touches only the densely packed keys.
    int64_t FindIndex(int32_t key) const
    {
        uint32_t index = Hash(key) & m_Mask;
        for (uint32_t step = 1;; ++step)
        {
            int32_t k = m_Keys[index];
            if (k == key)
                return index;
            if (k == kEmptyKey)
                return -1;
            index = (index + step) & m_Mask;
        }
    }

    void Rehash(uint32_t newBucketCount);

    int32_t* m_Keys = nullptr;
    Object** m_Values = nullptr;
    uint32_t m_Mask = 0;
    uint32_t m_LiveCount = 0;
    uint32_t m_UsedCount = 0; // live + deleted
    bool m_ConsiderShrink = false;
};
