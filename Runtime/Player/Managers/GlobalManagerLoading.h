#pragma once
// Filling the manager slots from the data files: the early managers at start-up, all global managers and
// the shared assets once graphics is up, and the four scene managers whenever a scene loads.
#include <array>
#include <cstdint>
#include <string>

// Loads slots 0, 1, 10, 6, 11 and 19 from the global managers file. Returns an error text (empty on success).
std::string LoadEarlyGlobalManagers(const std::string& managersPath);

// Loads every global slot whose bit is set in slotMask (bit s for slot s), then the PreloadData of the
// assets file, the objects it lists, and the rest of that file. Returns an error text (empty on success).
std::string LoadAllGlobalManagers(const std::string& managersPath, const std::string& assetsPath,
                                  uint32_t slotMask = 0x7FFFFF);

// Instance IDs of a scene's four managers in slot order (23 to 26); 0 where the scene names none.
using SceneManagerIDs = std::array<int32_t, 4>;
void LoadSceneManagers(const SceneManagerIDs& sceneManagers);

// Engine clean-up: slots 26 down to 1 are detached from their files, destroyed and cleared.
void CleanupGlobalManagers();

// Registers the names of the built-in resource files with the persistence registry's path remapping.
void RegisterBuiltinResourceFiles(const std::string& dataFolder);
