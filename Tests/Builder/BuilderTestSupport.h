#pragma once
// Helpers of the tests that run plorn-build and plorn-inspect: temporary folders, files, and commands with
// their exit code and output.
#include <rapidjson/document.h>
#include <filesystem>
#include <map>
#include <string>

namespace btest
{
// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};

void WriteTextFile(const std::filesystem::path& path, const std::string& text);
std::string ReadWholeFile(const std::filesystem::path& path);

struct CommandResult
{
    int exitCode = -1;
    std::string output; // standard output
    std::string errors; // standard error
};
CommandResult RunCommand(const std::string& command);
std::string Quote(const std::string& text);

// A folder holding a copy of plorn-build with a stand-in player beside it (a small shell script), so the
// builder's own tests do not depend on the player executable being built.
class BuilderInstallation
{
public:
    explicit BuilderInstallation(bool withPlayer = true);
    CommandResult Build(const std::string& arguments) const;
    std::string PlayerText() const { return "#!/bin/sh\necho stand-in player\n"; }

private:
    TemporaryFolder m_Folder;
};

// Writes the files of a project (relative path -> text) into folder.
void WriteProject(const std::filesystem::path& folder, const std::map<std::string, std::string>& files);

// plorn-inspect file PATH, parsed; false (with a test failure) when it does not run or print JSON.
bool InspectFile(const std::filesystem::path& path, rapidjson::Document& out);
} // namespace btest
