/*
 * Hands out and resolves the instance IDs of objects stored in files. An ordinary location gets a
 * fresh even ID from a rising counter and is recorded in both maps. While one file is
 * preallocated, its locations are computed from the base instead and are never stored. Erase and
 * EraseFile remove entries from both maps, and preallocation reserves a block of the counter
 * range.
 */
#include "Persistence/InstanceIDRemapper.h"
#include <climits>

int32_t InstanceIDRemapper::InstanceIDFor(const ObjectLocation& location)
{
    if (location.serializedFileIndex < 0)
        return 0;
    // Example: base 10002 and path ID 3 give 10008, with no map entry.
    if (IsPreallocatedLocation(location))
        return m_PreallocBase + int32_t(location.pathID * 2);
    auto it = m_ByLocation.find(location);
    if (it != m_ByLocation.end())
        return it->second;
    // IDs step by 2 from the highest, so they stay even; e.g. a highest of 10000 gives 10002.
    int32_t id = m_HighestInstanceID + 2;
    m_HighestInstanceID = id;
    m_ByLocation.emplace(location, id);
    m_ByInstanceID.emplace(id, location);
    return id;
}

int32_t InstanceIDRemapper::FindInstanceID(const ObjectLocation& location) const
{
    if (location.serializedFileIndex < 0)
        return 0;
    if (IsPreallocatedLocation(location))
        return m_PreallocBase + int32_t(location.pathID * 2);
    auto it = m_ByLocation.find(location);
    return it != m_ByLocation.end() ? it->second : 0;
}

bool InstanceIDRemapper::LocationOf(int32_t instanceID, ObjectLocation& location) const
{
    if (IsPreallocatedID(instanceID))
    {
        // The inverse of the preallocated formula: (10008 - 10002) / 2 gives path ID 3.
        location = ObjectLocation{m_PreallocFile, (int64_t(instanceID) - m_PreallocBase) / 2};
        return true;
    }
    auto it = m_ByInstanceID.find(instanceID);
    if (it == m_ByInstanceID.end())
        return false;
    location = it->second;
    return true;
}

bool InstanceIDRemapper::Erase(int32_t instanceID)
{
    auto it = m_ByInstanceID.find(instanceID);
    if (it == m_ByInstanceID.end())
        return false;
    auto byLocation = m_ByLocation.find(it->second);
    // The location entry is removed only when it still points back to this ID, so a location
    // remapped to a newer ID keeps its entry.
    if (byLocation != m_ByLocation.end() && byLocation->second == instanceID)
        m_ByLocation.erase(byLocation);
    m_ByInstanceID.erase(it);
    return true;
}

bool InstanceIDRemapper::EraseFile(int32_t serializedFileIndex)
{
    bool agreed = true;
    // Starts at the file's smallest possible path ID; the map order keeps all of a file's entries
    // next to each other.
    auto it = m_ByLocation.lower_bound(ObjectLocation{serializedFileIndex, INT64_MIN});
    while (it != m_ByLocation.end() && it->first.serializedFileIndex == serializedFileIndex)
    {
        auto byID = m_ByInstanceID.find(it->second);
        // A mismatch is recorded, but erasing goes on so that every location of the file is still
        // removed.
        if (byID == m_ByInstanceID.end() || byID->second.serializedFileIndex != serializedFileIndex)
            agreed = false;
        else
            m_ByInstanceID.erase(byID);
        it = m_ByLocation.erase(it);
    }
    return agreed;
}

void InstanceIDRemapper::RaiseHighestInstanceID(int32_t atLeast)
{
    // An odd value is rounded up to even, e.g. 9999 becomes 10000.
    if (atLeast & 1)
        ++atLeast;
    if (atLeast > m_HighestInstanceID)
        m_HighestInstanceID = atLeast;
}

bool InstanceIDRemapper::CanPreallocate(int64_t highestPathID) const
{
    // Checks that base + 2 * highestPathID stays within INT32_MAX; with a highest ID of 0, path
    // IDs up to (INT32_MAX - 2) / 2 fit.
    return highestPathID >= 0 && highestPathID <= (int64_t(INT32_MAX) - 2 - m_HighestInstanceID) / 2;
}

int32_t InstanceIDRemapper::BeginPreallocation(int32_t serializedFileIndex, int64_t highestPathID)
{
    m_PreallocFile = serializedFileIndex;
    m_PreallocBase = m_HighestInstanceID + 2;
    // Reserves the whole block; e.g. a highest of 10000 and a highest path ID of 5 give base 10002
    // and counter and end 10012, so path 5 maps to 10012.
    m_HighestInstanceID = m_HighestInstanceID + int32_t(2 * highestPathID) + 2;
    m_PreallocEnd = m_HighestInstanceID;
    return m_PreallocBase;
}

void InstanceIDRemapper::EndPreallocation()
{
    // A file of -1 makes IsPreallocating false; the reserved IDs stay used because the counter is
    // not lowered.
    m_PreallocFile = -1;
    m_PreallocBase = 0;
    m_PreallocEnd = 0;
}

void InstanceIDRemapper::Clear()
{
    // The highest-ID counter is kept, so IDs handed out after Clear never repeat earlier ones.
    m_ByLocation.clear();
    m_ByInstanceID.clear();
    EndPreallocation();
}
