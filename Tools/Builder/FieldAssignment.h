#pragma once
// Setting an object's serialized fields from JSON values, for every registered class without code per
// class: the object's default state is written through its own transfer, the named fields are replaced in
// those bytes by walking the class's type tree, and the result is read back through the same transfer.
// Fields left out keep their values; alignment follows the tree's flags.
//
// Values by field type: numbers for integer and floating-point fields (integers must fit the type),
// booleans for bool (and UInt8 flags), strings for string fields, arrays for vectors and sets, objects
// (string keys) or arrays of [key, value] for maps, objects by field name or arrays in field order for
// structs (so a vector is [x, y, z] or {"x": .., "y": .., "z": ..}), and a reference or null for PPtrs.
#include "BuildError.h"
#include <rapidjson/document.h>
#include <cstdint>
#include <string>
#include <vector>

class Object;

// Turns the JSON form of a reference into the instance ID and class of the object it names.
class ReferenceResolver
{
public:
    virtual ~ReferenceResolver() = default;
    // False with the reason filled in when the value names nothing the build knows.
    virtual bool Resolve(const rapidjson::Value& value, int32_t& instanceID, int32_t& classID,
                         std::string& reason) = 0;
};

struct FieldAssignment
{
    std::string field;              // serialized name of a top-level field
    const rapidjson::Value* value;  // the JSON value to write into it
    std::string where;              // JSON path of the value, for messages
};

// Writes the values into the object's fields. On failure the object is unchanged and error.where and
// error.reason say why (error.file is left to the caller). resolver may be null when no value can hold a
// reference; a reference then fails with a reason.
bool AssignFields(Object& object, const std::vector<FieldAssignment>& fields, ReferenceResolver* resolver,
                  BuildError& error);
