#pragma once
// Small named values (ints, floats, strings) kept for one game across runs. One store per process, used on
// the main thread only; it is written to or re-read from the per-game file "prefs" by Sync.
#include <cstdint>
#include <map>
#include <string>

enum class PrefKind : int32_t
{
    kInvalid = 0,
    kInt = 1,
    kFloat = 2,
    kString = 3,
};

// The kind names used in the file, by kind: "invalid", "int", "float", "string".
const char* PrefKindName(PrefKind kind);

struct PrefValue
{
    PrefKind kind = PrefKind::kInvalid;
    std::string stringValue;
    int32_t intValue = 0;
    float floatValue = 0.0f;
};

class PreferenceStore
{
public:
    // Keys are ordered by plain byte comparison (a key that is a prefix of another comes first).
    using Entries = std::map<std::string, PrefValue>;

    bool SetInt(const std::string& key, int32_t value);
    bool SetFloat(const std::string& key, float value);
    bool SetString(const std::string& key, const std::string& value);
    // A get never converts between kinds: a key of another kind gives the default.
    int32_t GetInt(const std::string& key, int32_t defaultValue) const;
    float GetFloat(const std::string& key, float defaultValue) const;
    std::string GetString(const std::string& key, const std::string& defaultValue) const;
    bool HasKey(const std::string& key) const;
    // Set dirty only when something was removed.
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Dirty is raised by every change and never cleared; it decides whether Sync writes or re-reads.
    bool IsDirty() const { return m_Dirty; }
    const Entries& GetEntries() const { return m_Entries; }
    // Used by the file reader: insert or overwrite without touching dirty.
    void PutFromFile(const std::string& key, const PrefValue& value) { m_Entries[key] = value; }

private:
    Entries m_Entries;
    bool m_Dirty = false;
};

// The process's store, created on first use.
PreferenceStore& GetPreferenceStore();
