/*
 * Runs shell commands for the builder tests and collects their exit code and output, using a
 * temporary folder for the captured streams that is deleted afterwards. RunCommand is the one path
 * to the shell: BuilderInstallation::Build and InspectFile both go through it and wrap their
 * executable paths with Quote. BuilderInstallation copies the build executable into its own
 * temporary folder and can put an executable player script beside it.
 */
#include "BuilderTestSupport.h"
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace btest
{
TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (fs::temp_directory_path() / "plorn-builder-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with a unique suffix; on failure m_Path stays empty and
    // the destructor removes nothing.
    if (mkdtemp(pattern.data()))
        m_Path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The error_code overload keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    if (!m_Path.empty())
        fs::remove_all(m_Path, ec);
}

void WriteTextFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    // A single quote cannot appear inside single quotes in sh, so each one closes the quote, adds
    // an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CommandResult RunCommand(const std::string& command)
{
    TemporaryFolder folder;
    fs::path output = folder.Path() / "output.txt";
    fs::path errors = folder.Path() / "errors.txt";
    int status = std::system((command + " > " + Quote(output.string()) + " 2> " + Quote(errors.string())).c_str());
    CommandResult result;
    // A command ended by a signal has no exit status and reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadWholeFile(output);
    result.errors = ReadWholeFile(errors);
    return result;
}

BuilderInstallation::BuilderInstallation(bool withPlayer)
{
    fs::copy_file(PLORN_BUILD_EXECUTABLE, m_Folder.Path() / "plorn-build");
    if (withPlayer)
    {
        WriteTextFile(m_Folder.Path() / "plorn-player", PlayerText());
        fs::permissions(m_Folder.Path() / "plorn-player", fs::perms(0755));
    }
}

CommandResult BuilderInstallation::Build(const std::string& arguments) const
{
    // Only the executable path is quoted; arguments reach the shell as written, so callers quote
    // their own paths.
    return RunCommand(Quote((m_Folder.Path() / "plorn-build").string()) + " " + arguments);
}

void WriteProject(const fs::path& folder, const std::map<std::string, std::string>& files)
{
    for (const auto& [path, text] : files)
        WriteTextFile(folder / path, text);
}

bool InspectFile(const fs::path& path, rapidjson::Document& out)
{
    CommandResult result = RunCommand(Quote(PLORN_INSPECT_EXECUTABLE) + " file " + Quote(path.string()));
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    out.Parse(result.output.c_str());
    EXPECT_FALSE(out.HasParseError()) << result.output;
    return result.exitCode == 0 && !out.HasParseError() && out.IsObject();
}
} // namespace btest
