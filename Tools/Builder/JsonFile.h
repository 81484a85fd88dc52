#pragma once
// Reading the project's JSON files: "//" and "/* */" comments allowed, a parse error reported with the
// line it happened on, a missing file reported as such.
#include "BuildError.h"
#include <rapidjson/document.h>
#include <deque>
#include <string>

// Reads and parses path (shown as displayName in errors). False with the error filled in.
bool LoadJsonFile(const std::string& path, const std::string& displayName, rapidjson::Document& document,
                  BuildError& error);
// Parses text already in memory; the same rules and messages as LoadJsonFile.
bool ParseJsonText(const std::string& text, const std::string& displayName, rapidjson::Document& document,
                   BuildError& error);

// The name of a JSON value's kind for messages: "a string", "a number", "an object", ...
const char* JsonKindName(const rapidjson::Value& value);

// Values the builder makes itself (for fields it fills), kept at fixed addresses while a build runs.
class ScratchValues
{
public:
    rapidjson::Document::AllocatorType& Allocator() { return m_Document.GetAllocator(); }
    const rapidjson::Value* Keep(rapidjson::Value value)
    {
        m_Values.emplace_back(std::move(value));
        return &m_Values.back();
    }

private:
    rapidjson::Document m_Document;
    std::deque<rapidjson::Value> m_Values;
};
