#pragma once
// The one failure a build reports: the project file it concerns, where in that file (a JSON path such as
// "/gameObjects/2/components/0", or "line 12"), and the reason. The builder stops at the first one.
#include <string>

struct BuildError
{
    std::string file;
    std::string where;
    std::string reason;

    // "FILE: WHERE: REASON", leaving out empty parts.
    std::string Format() const;
};

// JSON paths in the form of JSON pointers: "" is the document, "/scenes/1" the second scene entry.
std::string JsonPathMember(const std::string& path, const std::string& member);
std::string JsonPathIndex(const std::string& path, size_t index);
