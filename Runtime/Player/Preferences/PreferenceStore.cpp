/*
 * Keeps the preference entries in a key-ordered map and uses one dirty flag to record whether
 * anything has changed. Setters replace an entry whole and raise the flag. Getters read without
 * converting between kinds. Deletes raise the flag only when they actually remove something. The
 * single process store is created on first use.
 */
#include "Player/Preferences/PreferenceStore.h"

const char* PrefKindName(PrefKind kind)
{
    switch (kind)
    {
    case PrefKind::kInt:
        return "int";
    case PrefKind::kFloat:
        return "float";
    case PrefKind::kString:
        return "string";
    default:
        return "invalid";
    }
}

bool PreferenceStore::SetInt(const std::string& key, int32_t value)
{
    PrefValue& entry = m_Entries[key];
    // Assigning a fresh value resets the fields of any earlier kind, so a key that held a string
    // keeps no old text after it becomes an int. Setting always returns true.
    entry = PrefValue{PrefKind::kInt, std::string(), value, 0.0f};
    m_Dirty = true;
    return true;
}

bool PreferenceStore::SetFloat(const std::string& key, float value)
{
    PrefValue& entry = m_Entries[key];
    entry = PrefValue{PrefKind::kFloat, std::string(), 0, value};
    m_Dirty = true;
    return true;
}

bool PreferenceStore::SetString(const std::string& key, const std::string& value)
{
    PrefValue& entry = m_Entries[key];
    entry = PrefValue{PrefKind::kString, value, 0, 0.0f};
    m_Dirty = true;
    return true;
}

int32_t PreferenceStore::GetInt(const std::string& key, int32_t defaultValue) const
{
    auto it = m_Entries.find(key);
    // A key stored as another kind counts as missing. For example, after SetFloat("volume", 0.5f),
    // GetInt("volume", 7) returns 7.
    return it != m_Entries.end() && it->second.kind == PrefKind::kInt ? it->second.intValue : defaultValue;
}

float PreferenceStore::GetFloat(const std::string& key, float defaultValue) const
{
    auto it = m_Entries.find(key);
    return it != m_Entries.end() && it->second.kind == PrefKind::kFloat ? it->second.floatValue
                                                                        : defaultValue;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const
{
    auto it = m_Entries.find(key);
    return it != m_Entries.end() && it->second.kind == PrefKind::kString ? it->second.stringValue
                                                                         : defaultValue;
}

bool PreferenceStore::HasKey(const std::string& key) const
{
    return m_Entries.count(key) != 0;
}

void PreferenceStore::DeleteKey(const std::string& key)
{
    if (m_Entries.erase(key) != 0)
        m_Dirty = true;
}

void PreferenceStore::DeleteAll()
{
    // Clearing an empty store is not a change, so the dirty flag is left as it was.
    if (m_Entries.empty())
        return;
    m_Entries.clear();
    m_Dirty = true;
}

PreferenceStore& GetPreferenceStore()
{
    // A function-local static is constructed on the first call and lives until the program exits.
    static PreferenceStore store;
    return store;
}
