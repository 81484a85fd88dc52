#pragma once
// project.json: product and company names, the scene files in build order, and field values of global
// managers by class name.
#include "BuildError.h"
#include <rapidjson/document.h>
#include <string>
#include <vector>

struct ProjectScene
{
    std::string path;  // project-relative, "/"-separated, as written
    std::string where; // JSON path of the entry in project.json
};

struct ProjectFile
{
    rapidjson::Document document;
    std::string productName = "DefaultProduct";
    std::string companyName = "DefaultCompany";
    const rapidjson::Value* productNameValue = nullptr; // null when project.json leaves it out
    const rapidjson::Value* companyNameValue = nullptr;
    std::vector<ProjectScene> scenes;
    const rapidjson::Value* managers = nullptr; // an object, or null
};

inline constexpr const char* kProjectFileName = "project.json";

// Reads PROJECT_DIR/project.json and checks its shape (not yet the manager fields).
bool ReadProjectFile(const std::string& projectDir, ProjectFile& project, BuildError& error);

// A project-relative path that stays inside the project: not absolute, no "." or ".." steps, no empty
// steps, no backslashes.
bool IsSafeProjectPath(const std::string& path);
