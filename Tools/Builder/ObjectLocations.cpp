#include "ObjectLocations.h"
#include "Persistence/BuiltinResourceTable.h"
#include <cstring>

int32_t ObjectLocations::AddOutside(const ObjectLocation& location)
{
    auto key = std::make_pair(location.file, location.pathID);
    auto found = m_Outside.find(key);
    if (found != m_Outside.end())
        return found->second;
    // IDs go 2, 4, 6 and so on. A repeated (file, pathID) returns its first ID, and the location
    // first given for it, class ID included, is the one kept.
    int32_t id = m_NextOutsideID;
    m_NextOutsideID += 2;
    m_Outside[key] = id;
    m_ByInstanceID[id] = location;
    return id;
}

const ObjectLocation* ObjectLocations::Find(int32_t instanceID) const
{
    auto found = m_ByInstanceID.find(instanceID);
    return found == m_ByInstanceID.end() ? nullptr : &found->second;
}

void FileReferenceMapping::InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    // Zeroed first, so an unknown instance ID is written as the null reference (0, 0).
    fileID = 0;
    pathID = 0;
    const ObjectLocation* location = m_Locations.Find(instanceID);
    if (!location)
    {
        m_UnknownReference = true;
        return;
    }
    pathID = location->pathID;
    if (location->file == m_FileName)
        return;
    // File IDs are 1-based indexes into m_Externals, so the first external seen is file ID 1.
    for (size_t i = 0; i < m_Externals.size(); ++i)
    {
        if (m_Externals[i].pathName == location->file)
        {
            fileID = int32_t(i) + 1;
            return;
        }
    }
    FileReference reference;
    reference.pathName = location->file;
    if (location->file == kBuiltinResourcesFilePath)
    {
        // The identifier by which readers recognise the built-in resources file without its path.
        const uint32_t builtinGuid[4] = {0, 0, 14, 0};
        std::memcpy(reference.guid, builtinGuid, sizeof(builtinGuid));
    }
    // A new external is appended, and its file ID is the new size.
    m_Externals.push_back(reference);
    fileID = int32_t(m_Externals.size());
}
