#pragma once
// Objects read (or produced for reading) but not yet integrated: instance ID -> PendingLoad. The same open
// addressing as ObjectIDMap (Jenkins 32-bit hash, probes h, h+1, h+3, h+6, ..., empty key -1, deleted key -2,
// doubling before an insert would make the table more than half full, halving (not below 32) when fewer
// than 20% of the buckets hold live entries), but starting at 32 buckets; Reset returns it to 32 empty
// buckets after every integration.
#include "Core/Object/ObjectIDMap.h"
#include <cstdint>
#include <vector>

class Object;
class SerializedAssetFile;
class TypeTree;

struct PendingLoad
{
    int32_t instanceID = 0;
    Object* object = nullptr; // created, not yet registered in ObjectIDMap
    // The stored tree the object was read through when it differed from the class's own, else null. It
    // belongs to typeTreeOwner, which the entry retains while it holds the tree.
    const TypeTree* typeTree = nullptr;
    SerializedAssetFile* typeTreeOwner = nullptr;
    bool readDone = false;
    bool convertedRead = false;
    // Produced by a synchronous request on the thread that holds the registry lock.
    bool requestedHere = false;
};

class PendingLoadTable
{
public:
    static constexpr int32_t kEmptyKey = ObjectIDMap::kEmptyKey;
    static constexpr int32_t kDeletedKey = ObjectIDMap::kDeletedKey;
    static constexpr uint32_t kInitialBuckets = 32;

    PendingLoadTable() { Reset(); }

    // Null when absent. The pointer stays valid until the next Insert, Erase or Reset.
    PendingLoad* Find(int32_t instanceID);
    const PendingLoad* Find(int32_t instanceID) const;
    // Inserts or replaces; returns the stored entry.
    PendingLoad& Insert(const PendingLoad& entry);
    bool Erase(int32_t instanceID);
    // Back to 32 empty buckets.
    void Reset();

    uint32_t Size() const { return m_LiveCount; }
    bool Empty() const { return m_LiveCount == 0; }
    uint32_t BucketCount() const { return uint32_t(m_Keys.size()); }

    // Visits every live entry in bucket order.
    template <class Function> void ForEach(Function&& f)
    {
        for (size_t i = 0; i < m_Keys.size(); ++i)
            if (!IsFree(m_Keys[i]))
                f(m_Values[i]);
    }

private:
    static bool IsFree(int32_t key) { return key == kEmptyKey || key == kDeletedKey; }
    int64_t FindIndex(int32_t key) const;
    void Rehash(uint32_t bucketCount);

    std::vector<int32_t> m_Keys;
    std::vector<PendingLoad> m_Values;
    uint32_t m_LiveCount = 0;
    uint32_t m_UsedCount = 0; // live + deleted
    bool m_ConsiderShrink = false;
};
