#pragma once
// Old field names: data stored under an old name of a field of a type belongs to the field's new name.
// The global table is filled by the classes' initialize hooks; a converting reader may carry a second one.
#include <map>
#include <set>
#include <string>
#include <utility>

class RenamedFieldTable
{
public:
    void Add(const char* typeName, const char* oldName, const char* newName);
    // Whether storedName is an old name of (typeName, newName).
    bool IsOldName(const char* typeName, const char* newName, const char* storedName) const;
    bool IsEmpty() const { return m_Names.empty(); }
    void Clear() { m_Names.clear(); }

private:
    std::map<std::pair<std::string, std::string>, std::set<std::string>, std::less<>> m_Names;
};

RenamedFieldTable& GetRenamedFieldTable();

// Records in the global table that data stored under oldName in typeName belongs to newName.
void AddRenamedField(const char* typeName, const char* oldName, const char* newName);
// The same for the class and every non-abstract registered class derived from it.
void AddRenamedFieldForDerived(const char* className, const char* oldName, const char* newName);
