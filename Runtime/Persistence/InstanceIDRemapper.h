#pragma once
// The two-way map between instance IDs of objects that live in files and their locations (file index, path
// ID). New locations get positive even IDs: highestInstanceID + 2 (2, 4, 6, ...). While a whole file is
// loaded with preallocation, every location of that file maps to preallocBase + 2 * path ID and back without
// entries in the two maps.
#include <cstddef>
#include <cstdint>
#include <map>

struct ObjectLocation
{
    int32_t serializedFileIndex = -1;
    int64_t pathID = 0;

    friend bool operator==(const ObjectLocation&, const ObjectLocation&) = default;
    // By file index, then path ID as signed 64-bit.
    friend bool operator<(const ObjectLocation& a, const ObjectLocation& b)
    {
        if (a.serializedFileIndex != b.serializedFileIndex)
            return a.serializedFileIndex < b.serializedFileIndex;
        return a.pathID < b.pathID;
    }
};

class InstanceIDRemapper
{
public:
    // The ID of a location, created when new; a file index of -1 gives 0.
    int32_t InstanceIDFor(const ObjectLocation& location);
    // The ID of a location without creating one; 0 when it has none.
    int32_t FindInstanceID(const ObjectLocation& location) const;
    // False when the ID has no location.
    bool LocationOf(int32_t instanceID, ObjectLocation& location) const;

    // Erases the ID from both maps; returns whether it was there.
    bool Erase(int32_t instanceID);
    // Erases every entry of the file from both maps. Returns false (after the caller's message) when the two
    // maps disagreed about one of them.
    bool EraseFile(int32_t serializedFileIndex);
    // Every (ID, location) of the file in path-ID order.
    template <class Function> void ForEachInFile(int32_t serializedFileIndex, Function&& f) const
    {
        auto it = m_ByLocation.lower_bound(ObjectLocation{serializedFileIndex, INT64_MIN});
        for (; it != m_ByLocation.end() && it->first.serializedFileIndex == serializedFileIndex; ++it)
            f(it->second, it->first);
    }

    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    // Raises the counter to at least the value (rounded up to even); it never goes down. The global managers
    // raise it to 10000 after they are loaded, so the next file object gets 10002 or more.
    void RaiseHighestInstanceID(int32_t atLeast);

    // Turns preallocation on for the file: IDs preallocBase + 2 * p for path IDs p in [1, highestPathID].
    // Returns the base.
    int32_t BeginPreallocation(int32_t serializedFileIndex, int64_t highestPathID);
    void EndPreallocation();
    bool IsPreallocating() const { return m_PreallocFile != -1; }
    int32_t GetPreallocFile() const { return m_PreallocFile; }
    int32_t GetPreallocBase() const { return m_PreallocBase; }
    int32_t GetPreallocEnd() const { return m_PreallocEnd; }
    // Whether preallocation can cover the path IDs (they fit the positive 32-bit ID range).
    bool CanPreallocate(int64_t highestPathID) const;

    size_t Size() const { return m_ByInstanceID.size(); }
    void Clear();

private:
    bool IsPreallocatedLocation(const ObjectLocation& location) const
    {
        return location.serializedFileIndex == m_PreallocFile && m_PreallocFile != -1 &&
               location.pathID > 0 && location.pathID <= (int64_t(m_PreallocEnd) - m_PreallocBase) / 2;
    }
    bool IsPreallocatedID(int32_t instanceID) const
    {
        return m_PreallocFile != -1 && instanceID > m_PreallocBase && instanceID <= m_PreallocEnd &&
               ((instanceID - m_PreallocBase) & 1) == 0;
    }

    std::map<ObjectLocation, int32_t> m_ByLocation;
    std::map<int32_t, ObjectLocation> m_ByInstanceID;
    int32_t m_HighestInstanceID = 0;
    int32_t m_PreallocFile = -1;
    int32_t m_PreallocBase = 0;
    int32_t m_PreallocEnd = 0;
};
