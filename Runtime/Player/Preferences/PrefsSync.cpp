/*
 * Locates the per-game preference folder and keeps the store in step with the file "prefs" inside
 * it. GetPrefsFolder builds the path from the environment and the player settings, creates each
 * level, and caches the result once the settings exist. SyncPreferences then either writes or
 * merges, depending on the store's dirty flag.
 */
#include "Player/Preferences/PrefsSync.h"
#include "Core/Log/Log.h"
#include "Player/Managers/PlayerSettings.h"
#include "Player/Preferences/PrefsFile.h"
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
// Set together with gHasCachedFolder, and only for a folder built from real player settings.
std::string gCachedFolder;
bool gHasCachedFolder = false;

// Creates the folder (missing parents first) when it does not exist yet.
void EnsureFolder(const std::string& folder)
{
    // The error_code overloads report failure instead of throwing. A folder that cannot be created
    // is not reported here.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return;
    ConsolePrint("PlayerPrefs - Creating folder: %s\n", folder.c_str());
    std::filesystem::create_directories(folder, error);
}
} // namespace

std::string JoinPrefsPath(const std::string& left, const std::string& right)
{
    if (left.empty())
        return right;
    if (right.empty())
        return left;
    size_t end = left.size();
    // Trailing slashes are dropped, but the root keeps its one: "/home/a//" + "/x" gives
    // "/home/a/x", and "/" + "x" gives "/x".
    while (end > 1 && left[end - 1] == '/')
        --end;
    size_t begin = 0;
    while (begin < right.size() && right[begin] == '/')
        ++begin;
    std::string joined = left.substr(0, end);
    if (joined != "/")
        joined += '/';
    joined += right.substr(begin);
    return joined;
}

std::string GetPrefsFolder()
{
    if (gHasCachedFolder)
        return gCachedFolder;

    std::string root;
    // XDG_CONFIG_HOME is used whenever it is set; HOME is only the fallback.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
        root = JoinPrefsPath(xdg, "plorn3d");
    else if (const char* home = std::getenv("HOME"))
        root = JoinPrefsPath(JoinPrefsPath(home, ".config"), "plorn3d");
    else
    {
        ErrorString("Can't get home directory!");
        return std::string();
    }

    const PlayerSettings* settings = GetPlayerSettings();
    std::string company = settings ? settings->companyName : "unknown";
    std::string product = settings ? settings->productName : "unknown";

    std::string folder = JoinPrefsPath(root, company);
    EnsureFolder(folder);
    folder = JoinPrefsPath(folder, product);
    EnsureFolder(folder);

    if (settings)
    {
        gCachedFolder = folder;
        gHasCachedFolder = true;
    }
    return folder;
}

void ResetPrefsFolderCache()
{
    gCachedFolder.clear();
    gHasCachedFolder = false;
}

void SyncPreferences(PreferenceStore& store)
{
    std::string folder = GetPrefsFolder();
    if (folder.empty())
    {
        ConsolePrint("Unable to synchronize player prefs\n");
        return;
    }
    std::string path = JoinPrefsPath(folder, "prefs");
    // The dirty flag is never cleared, so once anything has changed every later sync writes and
    // the file is no longer re-read. The results of both calls are dropped.
    if (store.IsDirty())
        WritePrefsFile(path, BuildPrefsText(store));
    else
        ReadPrefsFile(path, store);
}
