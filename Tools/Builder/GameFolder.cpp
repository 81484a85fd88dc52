/*
 * Turns the built data files and the player executable into a game folder on disk, and provides
 * the name and path checks that go with it. WriteGameFolder checks the output path, fills a folder
 * made by mkdtemp beside it with NAME_Data and NAME.x86_64, and only then swaps it into place by
 * renaming. TemporaryFolder guards remove whatever has not been handed over on every early return.
 * OutputWouldReplaceProject and IsUsableGameName are separate checks; WriteGameFolder does not
 * call them itself.
 */
#include "GameFolder.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Works byte by byte, so each byte of a multi-byte UTF-8 character becomes its own "_" and the
// length never changes; e.g. "My Game!" gives "My_Game_". An empty product name gives an empty
// name, which IsUsableGameName rejects.
std::string DefaultGameName(const std::string& productName)
{
    std::string name = productName;
    for (char& c : name)
    {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!keep)
            c = '_';
    }
    return name;
}

// Checks only for emptiness, "/", NUL and the two dot names, so spaces and other characters pass
// when the name did not come from DefaultGameName.
bool IsUsableGameName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Resolves the running binary through the Linux /proc/self/exe link. When that fails, the bare
// name is returned, and a later copy_file resolves it against the current working directory.
std::string PlayerBesideThisExecutable()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "plorn-player";
    return (self.parent_path() / "plorn-player").string();
}

// Both paths are made absolute and their existing prefix is resolved on disk before comparing
// component by component, so symlinks and ".." do not hide a match. For out "/home/a" and project
// "/home/a/game", "/", "home" and "a" all match and the result is true. For out "/home/ab", the
// comparison of "ab" with "a" gives false.
bool OutputWouldReplaceProject(const std::string& outDir, const std::string& projectDir)
{
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(outDir, ec), ec);
    fs::path project = fs::weakly_canonical(fs::absolute(projectDir, ec), ec);
    // A path that cannot be resolved counts as no overlap, so the answer is false.
    if (out.empty() || project.empty())
        return false;
    auto outEnd = out.end();
    // A trailing separator leaves an empty last component, which is left out of the comparison.
    if (!out.has_filename())
        --outEnd;
    auto projectIt = project.begin();
    for (auto it = out.begin(); it != outEnd; ++it, ++projectIt)
        if (projectIt == project.end() || *it != *projectIt)
            return false;
    return true;
}

namespace
{
// Success is read from the stream state after close, so a failed open, a short write or a failed
// flush all return false. An empty vector writes an empty file.
bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

// Removes a temporary folder when the build does not get as far as renaming it.
struct TemporaryFolder
{
    fs::path path;
    // Set once the folder has been handed over: renamed into place, or an old game that could not
    // be restored. The destructor then leaves it alone.
    bool keep = false;
    ~TemporaryFolder()
    {
        if (!keep && !path.empty())
        {
            std::error_code ec;
            // Errors are ignored here, so cleanup on a failure path never replaces the error
            // already reported.
            fs::remove_all(path, ec);
        }
    }
};
} // namespace

bool WriteGameFolder(const std::string& outDir, const std::string& name, const std::vector<DataFile>& files,
                     const std::string& playerPath, BuildError& error)
{
    std::error_code ec;
    // lexically_normal keeps a trailing slash as an empty filename. Dropping it makes "out/" and
    // "out" the same folder, so filename() below is the folder's own name.
    fs::path out = fs::absolute(fs::path(outDir), ec).lexically_normal();
    if (out.has_filename() == false)
        out = out.parent_path();
    // ec from absolute is checked here. The filesystem root is refused because it has no parent
    // folder to build beside.
    if (ec || out.empty() || out == out.root_path())
    {
        error = {outDir, "", "not usable as the output folder"};
        return false;
    }
    // A missing OUT_DIR is accepted, because the final rename creates it.
    fs::file_status status = fs::status(out, ec);
    if (fs::exists(status) && !fs::is_directory(status))
    {
        error = {outDir, "", "exists and is not a folder"};
        return false;
    }
    // Only the last component is ever created, so its parent must already exist.
    fs::path parent = out.parent_path();
    if (!fs::is_directory(parent, ec))
    {
        error = {outDir, "", "the folder it would be created in does not exist"};
        return false;
    }

    TemporaryFolder temporary;
    // The temporary folder sits in the same parent, so the final rename stays within one folder.
    // The leading dot hides it, and mkdtemp replaces the six X's with a unique suffix.
    std::string pattern = (parent / ("." + out.filename().string() + ".plorn-build-XXXXXX")).string();
    // mkdtemp rewrites its argument in place, so it needs a writable, NUL-terminated copy rather
    // than pattern.c_str().
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
    {
        error = {outDir, "", std::string("cannot create a temporary folder beside it: ") + std::strerror(errno)};
        return false;
    }
    temporary.path = buffer.data();
    // mkdtemp creates the folder with mode 0700. Widening it to 0755 gives the folder that ends up
    // as OUT_DIR the usual folder permissions.
    fs::permissions(temporary.path, fs::perms(0755), ec);

    fs::path data = temporary.path / (name + "_Data");
    if (!fs::create_directory(data, ec))
    {
        error = {outDir, "", "cannot create " + name + "_Data: " + ec.message()};
        return false;
    }
    // Every file goes directly into NAME_Data. Because WriteBytes truncates, a name listed twice
    // ends up with the later bytes.
    for (const DataFile& file : files)
    {
        if (!WriteBytes(data / file.name, file.bytes))
        {
            error = {outDir, "", "cannot write " + name + "_Data/" + file.name};
            return false;
        }
    }
    fs::path executable = temporary.path / (name + ".x86_64");
    // The error names playerPath as its file, because the copy's source is what the message is
    // about.
    if (!fs::copy_file(playerPath, executable, ec))
    {
        error = {playerPath, "", "cannot copy the player: " + ec.message()};
        return false;
    }
    fs::permissions(executable, fs::perms(0755), ec);
    if (ec)
    {
        error = {outDir, "", "cannot make " + name + ".x86_64 executable: " + ec.message()};
        return false;
    }

    // Replace an existing folder only now: move it aside, move the new one in, then delete the old one.
    TemporaryFolder previous;
    // previous.path is set before the rename so that, once the new folder is in place, previous's
    // destructor deletes the old game. Both renames stay inside the parent folder.
    if (fs::exists(out, ec))
    {
        previous.path = temporary.path.string() + "-previous";
        fs::rename(out, previous.path, ec);
        if (ec)
        {
            // Cleared so the destructor removes nothing, since the failed rename moved nothing
            // there.
            previous.path.clear();
            error = {outDir, "", "cannot replace the existing folder: " + ec.message()};
            return false;
        }
    }
    fs::rename(temporary.path, out, ec);
    if (ec)
    {
        // Tries to put the old game back. On success, nothing is left at previous.path. On
        // failure, keep stops the destructor from deleting the only copy.
        if (!previous.path.empty())
        {
            std::error_code restore;
            fs::rename(previous.path, out, restore);
            if (!restore)
                previous.path.clear();
            else
                previous.keep = true; // the old game stays beside OUT_DIR rather than being lost
        }
        error = {outDir, "", "cannot move the new game folder into place: " + ec.message()};
        return false;
    }
    // Marks the temporary folder as handed over so its destructor skips remove_all. previous,
    // declared later, is destroyed first and deletes the old game.
    temporary.keep = true;
    return true;
}
