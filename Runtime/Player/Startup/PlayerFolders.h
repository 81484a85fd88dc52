#pragma once
// The per-user folders of a game: the persistent data folder and the temporary cache folder.
//
// Root: $XDG_CONFIG_HOME/plorn3d, else $HOME/.config/plorn3d (persistent); $XDG_CACHE_HOME/plorn3d, else
// $HOME/.cache/plorn3d (cache). An unset or empty variable counts as absent. With neither variable the
// error "Can't get home directory!" is logged and the folder is "". A non-empty root is kept for the process.
//
// Inside the root the game's folder is company + "/" + product in one of four name forms: the first of
// forms 1 to 3 that names an existing directory is taken as it is; otherwise form 4 is created (with missing
// parents) and used.
#include <string>

enum class PlayerFolderKind
{
    kPersistentData,
    kTemporaryCache,
};

// The four name forms of company + "/" + product:
//   1: every character after the first whose preceding character is not an ASCII letter, digit or
//      white-space character (bytes 0x80 and above count as not) becomes "_", in each name;
//   2: every character that is not an ASCII letter, digit or white-space character becomes "_", in each name;
//   3: in the company name only, NUL, '"', '%', '*', '.', '/', ':', '<', '>', '?', '\\' and '|' become "_";
//   4: the replacement of form 3 in both names.
std::string MakeGameFolderName(int form, const std::string& company, const std::string& product);

// The root of `kind` from the environment, not kept; "" (with the error logged) when there is none.
std::string FindPlayerFolderRoot(PlayerFolderKind kind);

// The game's folder below `root` (see above); "" when `root` is empty or the folder cannot be created.
std::string FindOrCreateGameFolder(const std::string& root, const std::string& company,
                                   const std::string& product);

// The folders the script side asks for, from PlayerSettings' company and product names.
std::string GetPersistentDataPath(const std::string& company, const std::string& product);
std::string GetTemporaryCachePath(const std::string& company, const std::string& product);

// Forgets the kept roots (tests).
void ResetPlayerFolderRoots();
