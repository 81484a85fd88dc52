#pragma once
// Where every object the builder writes or points to ends up: (data file name, path ID, class ID), by
// instance ID. Objects the build creates keep their own instance IDs; objects of files the build does not
// write (the built-in resources) get stand-in instance IDs here, so that a PPtr to them can travel through
// a class's transfer like any other reference.
#include "Serialization/SerializedFile/SerializedFileFormat.h"
#include "Serialization/Visitors/PersistentPointerRemapper.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ObjectLocation
{
    std::string file; // data file name as stored in externals, e.g. "sharedassets0.assets"
    int64_t pathID = 0;
    int32_t classID = 0;
};

class ObjectLocations
{
public:
    void Add(int32_t instanceID, const ObjectLocation& location) { m_ByInstanceID[instanceID] = location; }
    // The stand-in instance ID of an object in a file the build does not write (the same one each time).
    int32_t AddOutside(const ObjectLocation& location);
    const ObjectLocation* Find(int32_t instanceID) const;

private:
    std::map<int32_t, ObjectLocation> m_ByInstanceID;
    std::map<std::pair<std::string, int64_t>, int32_t> m_Outside;
    // Positive and even: the run-time IDs of created objects are negative, so these never collide.
    int32_t m_NextOutsideID = 2;
};

// The (file ID, path ID) form of references while one data file is written: file ID 0 for objects of that
// file, n for external n - 1, externals added in order of first use. A reference to an object the build
// does not know is written as null and remembered, so the caller can report it.
class FileReferenceMapping : public PersistentPointerRemapper
{
public:
    FileReferenceMapping(const ObjectLocations& locations, std::string fileName)
        : m_Locations(locations), m_FileName(std::move(fileName))
    {
    }

    int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID) override { return 0; }
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override;

    const std::vector<FileReference>& GetExternals() const { return m_Externals; }
    bool HadUnknownReference() const { return m_UnknownReference; }

private:
    const ObjectLocations& m_Locations;
    std::string m_FileName;
    std::vector<FileReference> m_Externals;
    bool m_UnknownReference = false;
};
