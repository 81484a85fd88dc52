/*
 * Builds the class table from the shared row list and looks rows up by class ID with a binary
 * search.
 */
#include "Core/Object/ClassTable.h"

// Each row of the included list becomes one initializer, with the class name turned into a string
// literal.
#define PLORN_CLASS_ROW(id, name, base, abstract, flagged) ClassTableEntry{id, #name, base, abstract, flagged},
const ClassTableEntry kClassTable[] = {
#include "Core/Object/ClassTable.inc"
};
#undef PLORN_CLASS_ROW

const int kClassTableCount = int(sizeof(kClassTable) / sizeof(kClassTable[0]));

const ClassTableEntry* FindClassTableEntry(int32_t classID)
{
    // The table is sorted by class ID.
    int lo = 0, hi = kClassTableCount - 1;
    while (lo <= hi)
    {
        int mid = (lo + hi) / 2;
        if (kClassTable[mid].classID == classID)
            return &kClassTable[mid];
        if (kClassTable[mid].classID < classID)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}
