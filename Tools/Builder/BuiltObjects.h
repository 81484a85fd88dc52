#pragma once
// The engine objects one data file of the build is made from. They live only while the file is written:
// their hierarchy links are cut and they are destroyed when the set goes away.
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include "BuildError.h"
#include "ObjectLocations.h"
#include <cstdint>
#include <string>
#include <vector>

class Object;

class BuiltObjects
{
public:
    explicit BuiltObjects(std::string fileName) : m_FileName(std::move(fileName)) {}
    ~BuiltObjects();
    BuiltObjects(const BuiltObjects&) = delete;
    BuiltObjects& operator=(const BuiltObjects&) = delete;

    // A new object of the class in its default state (Reset), stored at pathID of this file. Null when the
    // class cannot be created in this build.
    Object* Create(int32_t classID, int64_t pathID, ObjectLocations& locations);

    // Writes every object in path-ID order through the serialized-file writer, with the externals its
    // references need. False with a reason when an object cannot be written or refers outside the build.
    bool Write(const SerializedFileWriterSettings& settings, const ObjectLocations& locations,
               std::vector<uint8_t>& bytes, std::string& reason) const;

    const std::string& FileName() const { return m_FileName; }

private:
    struct Entry
    {
        int64_t pathID;
        Object* object;
    };
    std::string m_FileName;
    std::vector<Entry> m_Objects;
};
