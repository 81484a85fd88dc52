/*
 * Builds the per-user persistent-data and cache folders of a game. The root of each kind comes
 * from an XDG variable or HOME and is kept once it is non-empty. Below the root, the
 * company/product name is tried in three sanitised forms against existing directories. Only when
 * none of them exists is a fourth form created. Kept roots stay until ResetPlayerFolderRoots
 * clears both.
 */
#include "Player/Startup/PlayerFolders.h"
#include "Core/Log/Log.h"
#include "Core/Files/PathNames.h"
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
// ASCII letter, digit or white space; bytes of 0x80 and above are none of these.
bool IsPlainNameCharacter(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' ||
           u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

bool IsReservedFileNameCharacter(char c)
{
    switch (c)
    {
    case '\0':
    case '"':
    case '%':
    case '*':
    case '.':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

std::string ReplaceAfterUnplain(const std::string& name)
{
    std::string result(name);
    // Starts at 1, so the first character is always kept. Each later character is replaced when
    // its predecessor, read from the unmodified input, is not plain. For "A&B" the '&' stays and
    // the 'B' becomes '_', giving "A&_".
    for (size_t i = 1; i < name.size(); ++i)
    {
        if (!IsPlainNameCharacter(name[i - 1]))
            result[i] = '_';
    }
    return result;
}

std::string ReplaceUnplain(const std::string& name)
{
    std::string result(name);
    for (char& c : result)
    {
        if (!IsPlainNameCharacter(c))
            c = '_';
    }
    return result;
}

std::string ReplaceReserved(const std::string& name)
{
    std::string result(name);
    for (char& c : result)
    {
        if (IsReservedFileNameCharacter(c))
            c = '_';
    }
    return result;
}

const char* EnvironmentValue(const char* name)
{
    const char* value = getenv(name);
    // An empty variable counts as unset, so an empty XDG_CONFIG_HOME falls through to HOME, and an
    // empty HOME falls through to the error.
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string& KeptRoot(PlayerFolderKind kind)
{
    static std::string persistentRoot;
    static std::string cacheRoot;
    return kind == PlayerFolderKind::kPersistentData ? persistentRoot : cacheRoot;
}

std::string GetPlayerFolderRoot(PlayerFolderKind kind)
{
    std::string& kept = KeptRoot(kind);
    // An empty root is never kept, so after a failed lookup every call reads the environment again
    // and logs the error again.
    if (kept.empty())
        kept = FindPlayerFolderRoot(kind);
    return kept;
}
} // namespace

std::string MakeGameFolderName(int form, const std::string& company, const std::string& product)
{
    switch (form)
    {
    case 1:
        return ReplaceAfterUnplain(company) + "/" + ReplaceAfterUnplain(product);
    case 2:
        return ReplaceUnplain(company) + "/" + ReplaceUnplain(product);
    case 3:
        return ReplaceReserved(company) + "/" + product;
    case 4:
        return ReplaceReserved(company) + "/" + ReplaceReserved(product);
    // Any form number outside 1 to 4 gives an empty name.
    default:
        return std::string();
    }
}

std::string FindPlayerFolderRoot(PlayerFolderKind kind)
{
    bool persistent = kind == PlayerFolderKind::kPersistentData;
    if (const char* xdg = EnvironmentValue(persistent ? "XDG_CONFIG_HOME" : "XDG_CACHE_HOME"))
        return AppendPathName(xdg, "plorn3d");
    if (const char* home = EnvironmentValue("HOME"))
        return AppendPathName(AppendPathName(home, persistent ? ".config" : ".cache"), "plorn3d");
    ErrorString("Can't get home directory!");
    return std::string();
}

std::string FindOrCreateGameFolder(const std::string& root, const std::string& company,
                                   const std::string& product)
{
    if (root.empty())
        return std::string();
    // Forms 1 to 3 are only looked for, never created, and an earlier form wins when several
    // exist. Example with company "A.B" and product "Game": form 1 gives "A._/Game", form 2 gives
    // "A_B/Game" and form 3 gives "A_B/Game".
    for (int form = 1; form <= 3; ++form)
    {
        std::string candidate = AppendPathName(root, MakeGameFolderName(form, company, product));
        if (IsDirectory(candidate))
            return candidate;
    }
    std::string created = AppendPathName(root, MakeGameFolderName(4, company, product));
    std::error_code error;
    // Missing parents are created too. The error_code overload reports failure instead of
    // throwing, and an already existing directory is not an error.
    std::filesystem::create_directories(created, error);
    // Any failure gives an empty path rather than a folder that may not exist.
    if (error || !IsDirectory(created))
        return std::string();
    return created;
}

std::string GetPersistentDataPath(const std::string& company, const std::string& product)
{
    return FindOrCreateGameFolder(GetPlayerFolderRoot(PlayerFolderKind::kPersistentData), company, product);
}

std::string GetTemporaryCachePath(const std::string& company, const std::string& product)
{
    return FindOrCreateGameFolder(GetPlayerFolderRoot(PlayerFolderKind::kTemporaryCache), company, product);
}

void ResetPlayerFolderRoots()
{
    KeptRoot(PlayerFolderKind::kPersistentData).clear();
    KeptRoot(PlayerFolderKind::kTemporaryCache).clear();
}
