// Arbitrary project text never crashes the builder: it either builds the data files or reports an error.
// Input: project.json, optionally followed by scene files, each after a line "@@scene@@"; the scenes are
// saved as scenes/0.json, scenes/1.json, ... so a project can name them.
#include "Player/EngineClasses.h"
#include "ProjectBuild.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
const fs::path& ProjectFolder()
{
    static fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "plorn-fuzz-project-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegisterAllEngineClasses();
    const fs::path& folder = ProjectFolder();
    std::error_code ec;
    fs::remove_all(folder / "scenes", ec);
    fs::create_directories(folder / "scenes", ec);

    const std::string separator = "\n@@scene@@\n";
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int part = -1; start <= input.size() && part < 8; ++part)
    {
        size_t end = input.find(separator, start);
        std::string text = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Write(part < 0 ? folder / "project.json" : folder / "scenes" / (std::to_string(part) + ".json"), text);
        if (end == std::string::npos)
            break;
        start = end + separator.size();
    }

    BuiltProject project;
    BuildError error;
    BuildProjectData(folder.string(), (size & 1) != 0, project, error);
    return 0;
}
