/*
 * Loads and parses the builder's JSON input with comments allowed, and turns rapidjson failures
 * into BuildError values naming the file, the line and the cause. LoadJsonFile only reads the
 * bytes and hands them to ParseJsonText, so both report parse errors the same way.
 */
#include "JsonFile.h"
#include <rapidjson/error/en.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

bool ParseJsonText(const std::string& text, const std::string& displayName, rapidjson::Document& document,
                   BuildError& error)
{
    // Comments may also follow the value; anything else after it is an error.
    document.Parse<rapidjson::kParseCommentsFlag>(text.data(), text.size());
    if (!document.HasParseError())
        return true;
    size_t offset = document.GetErrorOffset();
    size_t line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        line += text[i] == '\n' ? 1 : 0;
    error.file = displayName;
    error.where = "line " + std::to_string(line);
    error.reason = std::string("malformed JSON: ") + rapidjson::GetParseError_En(document.GetParseError());
    return false;
}

bool LoadJsonFile(const std::string& path, const std::string& displayName, rapidjson::Document& document,
                  BuildError& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        // The message wraps strerror(errno) after the failed open, e.g. "missing file (No such
        // file or directory)".
        error = {displayName, "", std::string("missing file (") + std::strerror(errno) + ")"};
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseJsonText(text.str(), displayName, document, error);
}

const char* JsonKindName(const rapidjson::Value& value)
{
    switch (value.GetType())
    {
    case rapidjson::kNullType: return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return "a boolean";
    case rapidjson::kObjectType: return "an object";
    case rapidjson::kArrayType: return "an array";
    case rapidjson::kStringType: return "a string";
    case rapidjson::kNumberType: return "a number";
    }
    // Reached only for a type outside rapidjson's seven kinds.
    return "a value";
}
