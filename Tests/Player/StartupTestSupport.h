#pragma once
// Helpers of the start-up tests: argument lists that outlive the command line, a temporary working
// directory, files and links in temporary folders.
#include "Core/LogTestSupport.h"
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

namespace StartupTest
{
// Owns the argument texts and an argv array pointing at them.
class Arguments
{
public:
    Arguments(std::initializer_list<const char*> arguments) : m_Texts(arguments.begin(), arguments.end())
    {
        for (const std::string& text : m_Texts)
            m_Pointers.push_back(text.c_str());
        m_Pointers.push_back(nullptr);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    int Argc() const { return int(m_Texts.size()); }
    const char* const* Argv() const { return m_Pointers.data(); }

private:
    std::vector<std::string> m_Texts;
    std::vector<const char*> m_Pointers;
};

// Changes the process's working directory and puts the old one back.
class ScopedWorkingDirectory
{
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& path)
    {
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~ScopedWorkingDirectory() { std::filesystem::current_path(m_Previous); }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path m_Previous;
};

// Creates the parent folders and writes `content`.
inline void MakeFile(const std::filesystem::path& path, const std::string& content = "x")
{
    std::filesystem::create_directories(path.parent_path());
    LogTest::WriteFile(path, content);
}

// The texts printed through the print hook, joined.
inline std::string JoinedText(const std::vector<LogTest::PrintedText>& printed)
{
    std::string joined;
    for (const LogTest::PrintedText& text : printed)
        joined += text.text;
    return joined;
}

// The canonical form of a temporary folder (the system temporary folder may itself be a link).
inline std::string Canonical(const std::filesystem::path& path)
{
    return std::filesystem::canonical(path).string();
}
} // namespace StartupTest
