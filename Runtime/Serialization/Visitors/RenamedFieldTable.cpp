/*
 * Stores, for each (type name, new field name) pair, the set of its old names, both in
 * per-instance tables and in one process-wide instance. Derived registration copies an entry to
 * every class that the class registry reports as derived.
 */
#include "Serialization/Visitors/RenamedFieldTable.h"
#include "Core/Object/ClassRegistry.h"
#include <vector>

void RenamedFieldTable::Add(const char* typeName, const char* oldName, const char* newName)
{
    // Several old names per field are kept; adding the same one twice leaves one entry.
    m_Names[{typeName, newName}].insert(oldName);
}

bool RenamedFieldTable::IsOldName(const char* typeName, const char* newName, const char* storedName) const
{
    // The empty check avoids building two strings on lookups when no renames are registered.
    if (m_Names.empty())
        return false;
    auto it = m_Names.find(std::make_pair(std::string(typeName), std::string(newName)));
    return it != m_Names.end() && it->second.count(storedName) != 0;
}

RenamedFieldTable& GetRenamedFieldTable()
{
    static RenamedFieldTable table;
    return table;
}

void AddRenamedField(const char* typeName, const char* oldName, const char* newName)
{
    GetRenamedFieldTable().Add(typeName, oldName, newName);
}

void AddRenamedFieldForDerived(const char* className, const char* oldName, const char* newName)
{
    AddRenamedField(className, oldName, newName);
    int32_t classID = NameToClassID(className);
    // Unknown or unregistered classes get only their own entry. The class itself is skipped below
    // because it was added first.
    if (classID < 0 || !IsClassRegistered(classID))
        return;
    std::vector<int32_t> derived;
    FindDerivedClassIDs(classID, derived, true);
    for (int32_t id : derived)
        if (id != classID)
            AddRenamedField(ClassIDToNameCString(id), oldName, newName);
}
