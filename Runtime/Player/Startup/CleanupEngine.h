#pragma once
// Tears the world and the engine down in a fixed order at quit: scene objects first (the ones marked not to
// be saved before the rest), then assets, then the managers, then the engine's singletons.
#include <cstdint>

class Object;

void CleanupEngine();

// Destroys every live object of the class (or derived) that passes the filter; by instance ID, so objects
// destroyed along the way by an earlier destroy are skipped.
using ObjectCleanupFilter = bool (*)(const Object& object);
void DestroyLiveObjects(int32_t classID, ObjectCleanupFilter filter, bool highLevel);
