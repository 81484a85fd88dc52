#pragma once
// The fixed table of native classes: persistent class ID, registered name, base class ID, and flags.
// Class IDs are written into serialized files, so every number here is part of the file format.
#include <cstdint>
#include <string_view>

struct ClassTableEntry
{
    int32_t classID;
    std::string_view name;
    int32_t baseClassID; // -1 for Object, which has no base
    bool isAbstract;
    bool scriptFlag;
};

extern const ClassTableEntry kClassTable[];
extern const int kClassTableCount;

// Entry for a class ID, or null when the ID is not a registered class.
const ClassTableEntry* FindClassTableEntry(int32_t classID);

// The same table, usable at compile time: class declarations check their ID, name and base against it.
namespace class_table_detail
{
struct Row
{
    int32_t classID;
    const char* name;
    int32_t baseClassID;
};
#define PLORN_CLASS_ROW(id, name, base, abstract, flagged) Row{id, #name, base},
inline constexpr Row kRows[] = {
#include "Core/Object/ClassTable.inc"
};
#undef PLORN_CLASS_ROW

constexpr bool Equal(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}
} // namespace class_table_detail

constexpr bool ClassTableHas(int32_t classID, const char* name, int32_t baseClassID)
{
    for (const auto& row : class_table_detail::kRows)
        if (row.classID == classID)
            return class_table_detail::Equal(row.name, name) && row.baseClassID == baseClassID;
    return false;
}
