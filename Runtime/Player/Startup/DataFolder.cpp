/*
 * Finds the game's data folder next to the application, caches it once the application path is
 * known, and picks the script runtime subfolder inside a data folder. FindDataFolder tries the
 * candidates in order and returns the first that holds a marker file. GetDataFolder runs that
 * search at most once per cache lifetime. ResetDataFolder empties the cache so the next call
 * searches again.
 */
#include "Player/Startup/DataFolder.h"
#include "Player/Startup/ApplicationPaths.h"
#include "Core/Files/PathNames.h"

namespace
{
struct DataFolderCache
{
    bool searched = false;
    std::string folder;
};

DataFolderCache& Cache()
{
    static DataFolderCache cache;
    return cache;
}

bool IsAcceptedDataFolder(const std::string& folder)
{
    return IsRegularFile(AppendPathName(folder, "globalgamemanagers")) ||
           IsRegularFile(AppendPathName(folder, "data.plorn3d"));
}
} // namespace

std::string FindDataFolder(const std::string& applicationPath)
{
    if (applicationPath.empty())
        return std::string();

    std::string beside = applicationPath;
    size_t dot = beside.rfind('.');
    size_t slash = beside.rfind('/');
    // The extension is stripped only when the last dot lies in the final path component.
    // "/games/My.Game/run" keeps its name, while "/games/run.x86_64" becomes "/games/run" and then
    // "/games/run_Data".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        beside.erase(dot);
    beside += "_Data";
    if (IsAcceptedDataFolder(beside))
        return beside;

    std::string applicationFolder = DeleteLastPathComponent(applicationPath);
    for (const char* name : {"DataSource", "Data"})
    {
        std::string candidate = AppendPathName(applicationFolder, name);
        if (IsAcceptedDataFolder(candidate))
            return candidate;
    }
    return std::string();
}

const std::string& GetDataFolder()
{
    DataFolderCache& cache = Cache();
    // Not kept before start-up knows the application path, so an early question cannot fix "none".
    if (!cache.searched && !GetApplicationPath().empty())
    {
        cache.folder = FindDataFolder(GetApplicationPath());
        cache.searched = true;
    }
    return cache.folder;
}

void ResetDataFolder()
{
    // Replaces the whole cache, so searched goes back to false together with the folder.
    Cache() = DataFolderCache();
}

std::string GetMonoFolder(const std::string& dataFolder)
{
    std::string mono = AppendPathName(dataFolder, "Mono");
    std::string x86_64 = AppendPathName(mono, "x86_64");
    // x86_64 wins over x86. With neither present, the bare Mono path is returned without checking
    // that it exists.
    if (IsDirectory(x86_64))
        return x86_64;
    std::string x86 = AppendPathName(mono, "x86");
    if (IsDirectory(x86))
        return x86;
    return mono;
}

std::string GetMonoFolder()
{
    return GetMonoFolder(GetDataFolder());
}
