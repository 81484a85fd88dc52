#pragma once
// The reference mapping of a self-contained test file: every object the test binds is written as (file 0,
// its path ID), anything else as null. Reading back never resolves through it.
#include "Core/Object/Object.h"
#include "Serialization/Visitors/PersistentPointerRemapper.h"
#include <cstdint>
#include <map>

namespace sertest
{
class LocalFileMapping : public PersistentPointerRemapper
{
public:
    void Bind(const Object& object, int64_t pathID) { m_PathIDs[object.GetInstanceID()] = pathID; }

    int32_t FileAndPathIDToInstanceID(int32_t, int64_t) override { return 0; }
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        auto it = m_PathIDs.find(instanceID);
        fileID = 0;
        pathID = it == m_PathIDs.end() ? 0 : it->second;
    }

private:
    std::map<int32_t, int64_t> m_PathIDs;
};
} // namespace sertest
