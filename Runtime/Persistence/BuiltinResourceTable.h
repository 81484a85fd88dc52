#pragma once
// The engine's built-in resources: shaders, meshes, textures, fonts and skins stored in the built-in file
// "library/plorn default resources", reached by (name, class ID). The rows are fixed; the builder uses the
// same rows to turn a built-in reference of a project into a pointer into that file.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class Object;

struct BuiltinResourceRow
{
    const char* name;
    int32_t classID;
    int64_t pathID;
};

inline constexpr const char* kBuiltinResourcesFilePath = "library/plorn default resources";
inline constexpr const char* kBuiltinErrorShaderName = "Internal-ErrorShader.shader";

// Every row, in table order (grouped by class).
std::span<const BuiltinResourceRow> GetBuiltinResourceRows();
// The row with exactly this name and class, or nullptr.
const BuiltinResourceRow* FindBuiltinResourceRow(const std::string& name, int32_t classID);

class BuiltinResourceTable
{
public:
    struct Entry
    {
        std::string name;
        int32_t classID = 0;
        int64_t pathID = 0;
        int32_t instanceID = 0;
    };

    // Appends one entry per row with its instance ID in the built-in file, sorted by (name, class ID).
    void Fill();
    // Destroys every live object of the table and empties it.
    void DestroyResources();

    // The object (loaded from the built-in file when not live), or null with the resource error. Before the
    // table is filled only a few early names are answered, all with null and without a message.
    Object* GetResource(int32_t classID, const std::string& name) const;
    // The instance ID of the entry, or 0; loads nothing.
    int32_t GetResourceInstanceID(int32_t classID, const std::string& name) const;

    bool IsFilled() const { return m_Filled; }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    const Entry* Find(int32_t classID, const std::string& name) const;

    std::vector<Entry> m_Entries;
    bool m_Filled = false;
};

BuiltinResourceTable& GetBuiltinResourceTable();

// The engine-level operations named by the start-up and clean-up sequences.
void FillBuiltinResourceTable();
void DestroyBuiltinResources();
Object* GetBuiltinResource(int32_t classID, const std::string& name);
int32_t GetBuiltinResourceInstanceID(int32_t classID, const std::string& name);
