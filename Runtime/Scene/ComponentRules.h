#pragma once
// The fixed rules of which component classes need others on the same game object, which cannot share one,
// and which may occur several times. A requirement or conflict of a class holds for its derived classes.
#include <cstdint>
#include <vector>

struct ComponentRequirements
{
    std::vector<int32_t> requires_;
    std::vector<int32_t> conflicts;
};

// The rules that hold for the class (its own and those of its bases), built on first use.
const ComponentRequirements& GetComponentRules(int32_t classID);
// The exact class may occur several times on one game object.
bool AllowsMultipleComponents(int32_t classID);
