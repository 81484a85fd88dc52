#pragma once
#include "Serialization/TypeTree/TypeTree.h"
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// One JSON object per node: name, type, byteSize, index, isArray, version, metaFlag and children.
void WriteTypeTreeNodeJson(JsonWriter& writer, const TypeTree& tree, int node);

// `plorn-inspect typetree CLASS_NAME`: the current type tree of a registered class. Returns the exit code.
int RunInspectTypeTree(const char* className);
