/*
 * Formats a build error by joining its non-empty parts with ": ", and builds JSON-pointer paths
 * one step at a time.
 */
#include "BuildError.h"

std::string BuildError::Format() const
{
    std::string text = file;
    // For example, an empty file, where "/a" and reason "bad" give "/a: bad", with no leading
    // separator.
    if (!where.empty())
        text += (text.empty() ? "" : ": ") + where;
    if (!reason.empty())
        text += (text.empty() ? "" : ": ") + reason;
    return text;
}

std::string JsonPathMember(const std::string& path, const std::string& member)
{
    // Pointer escaping: "~" becomes "~0" and "/" becomes "~1", so every member name stays one step.
    std::string escaped;
    for (char c : member)
    {
        if (c == '~')
            escaped += "~0";
        else if (c == '/')
            escaped += "~1";
        else
            escaped += c;
    }
    return path + "/" + escaped;
}

std::string JsonPathIndex(const std::string& path, size_t index)
{
    return path + "/" + std::to_string(index);
}
