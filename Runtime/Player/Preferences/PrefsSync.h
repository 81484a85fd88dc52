#pragma once
// The per-game preference folder and the synchronisation of the store with its file.
#include "Player/Preferences/PreferenceStore.h"
#include <string>

// "$XDG_CONFIG_HOME/plorn3d/<company>/<product>", else "$HOME/.config/plorn3d/<company>/<product>", created
// when missing (each created folder is reported with "PlayerPrefs - Creating folder: %s\n"). Company and
// product come from the player settings, "unknown" before they exist; such a result is not cached. Without
// either variable "Can't get home directory!" is logged and the result is empty.
std::string GetPrefsFolder();
// Forgets the cached folder (tests, or after the player settings changed).
void ResetPrefsFolderCache();

// Joins two path parts with exactly one "/".
std::string JoinPrefsPath(const std::string& left, const std::string& right);

// Writes the whole store when it is dirty, otherwise merges the file into it.
void SyncPreferences(PreferenceStore& store);
inline void SyncPreferences()
{
    SyncPreferences(GetPreferenceStore());
}
