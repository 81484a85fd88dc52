/*
 * An open-addressing hash map from instance ID to PendingLoad, held in two parallel vectors of
 * keys and values. Lookups, inserts and rehashes all probe with growing steps from the hashed
 * bucket. A deleted key keeps probe chains intact for lookups, and Insert may reuse it. Erase only
 * marks a bucket deleted and flags the table, so the next insert of a new key may shrink it first;
 * growth is checked on every insert of a new key.
 */
#include "Persistence/PendingLoadTable.h"

int64_t PendingLoadTable::FindIndex(int32_t key) const
{
    // The bucket count is used as a power of two, so that `& mask` wraps the index around the
    // table.
    uint32_t mask = BucketCount() - 1;
    uint32_t index = ObjectIDMap::Hash(key) & mask;
    // Steps 1, 2, 3, ... give the offsets h, h+1, h+3, h+6 (triangular numbers), which on a
    // power-of-two table reach every bucket within BucketCount steps; the bound stops a table with
    // no empty bucket from looping forever.
    for (uint32_t step = 1; step <= mask + 1; ++step)
    {
        int32_t k = m_Keys[index];
        if (k == key)
            return index;
        // An empty bucket ends the chain, because no insert ever placed this key beyond it; a
        // deleted bucket is stepped over.
        if (k == kEmptyKey)
            return -1;
        index = (index + step) & mask;
    }
    return -1;
}

PendingLoad* PendingLoadTable::Find(int32_t instanceID)
{
    int64_t index = FindIndex(instanceID);
    return index >= 0 ? &m_Values[size_t(index)] : nullptr;
}

const PendingLoad* PendingLoadTable::Find(int32_t instanceID) const
{
    int64_t index = FindIndex(instanceID);
    return index >= 0 ? &m_Values[size_t(index)] : nullptr;
}

PendingLoad& PendingLoadTable::Insert(const PendingLoad& entry)
{
    // Replacing an existing key leaves the live and used counts unchanged.
    int64_t existing = FindIndex(entry.instanceID);
    if (existing >= 0)
    {
        m_Values[size_t(existing)] = entry;
        return m_Values[size_t(existing)];
    }
    if (m_ConsiderShrink)
    {
        m_ConsiderShrink = false;
        // Example: 128 buckets holding 20 live entries gives 20*5 = 100 < 128, so the table halves
        // to 64, provided 128 is above kMinBuckets.
        if (BucketCount() > ObjectIDMap::kMinBuckets && m_LiveCount * 5 < BucketCount())
            Rehash(BucketCount() / 2);
    }
    // The check counts deleted buckets, but the new size counts only live ones. Example: 32
    // buckets with 15 used, 5 of them live: 16*2 > 32 triggers, but 6*2 <= 32 keeps the count at
    // 32, so the rehash just purges the deleted buckets.
    if ((m_UsedCount + 1) * 2 > BucketCount())
    {
        uint32_t count = BucketCount();
        while ((m_LiveCount + 1) * 2 > count)
            count *= 2;
        Rehash(count);
    }
    uint32_t mask = BucketCount() - 1;
    uint32_t index = ObjectIDMap::Hash(entry.instanceID) & mask;
    // Stops at the first empty or deleted bucket; reusing a deleted bucket does not raise
    // m_UsedCount, since it was already counted.
    for (uint32_t step = 1; !IsFree(m_Keys[index]); ++step)
        index = (index + step) & mask;
    if (m_Keys[index] == kEmptyKey)
        ++m_UsedCount;
    m_Keys[index] = entry.instanceID;
    m_Values[index] = entry;
    ++m_LiveCount;
    return m_Values[index];
}

bool PendingLoadTable::Erase(int32_t instanceID)
{
    int64_t index = FindIndex(instanceID);
    if (index < 0)
        return false;
    m_Keys[size_t(index)] = kDeletedKey;
    // The value is reset so that the bucket keeps no object or type-tree pointers.
    m_Values[size_t(index)] = PendingLoad();
    --m_LiveCount;
    m_ConsiderShrink = true;
    return true;
}

void PendingLoadTable::Reset()
{
    m_Keys.assign(kInitialBuckets, kEmptyKey);
    m_Values.assign(kInitialBuckets, PendingLoad());
    m_LiveCount = 0;
    m_UsedCount = 0;
    m_ConsiderShrink = false;
}

void PendingLoadTable::Rehash(uint32_t bucketCount)
{
    // Deleted buckets are dropped, so afterwards the used count equals the live count.
    if (bucketCount < ObjectIDMap::kMinBuckets)
        bucketCount = ObjectIDMap::kMinBuckets;
    // Built at the new size and then swapped in, so after the swaps these hold the previous
    // contents.
    std::vector<int32_t> oldKeys(bucketCount, kEmptyKey);
    std::vector<PendingLoad> oldValues(bucketCount);
    oldKeys.swap(m_Keys);
    oldValues.swap(m_Values);
    m_LiveCount = 0;
    m_UsedCount = 0;
    uint32_t mask = bucketCount - 1;
    for (size_t i = 0; i < oldKeys.size(); ++i)
    {
        if (IsFree(oldKeys[i]))
            continue;
        uint32_t index = ObjectIDMap::Hash(oldKeys[i]) & mask;
        for (uint32_t step = 1; !IsFree(m_Keys[index]); ++step)
            index = (index + step) & mask;
        m_Keys[index] = oldKeys[i];
        m_Values[index] = oldValues[i];
        ++m_LiveCount;
        ++m_UsedCount;
    }
}
