#pragma once
// The fixed slots of the global and scene managers: for each slot number the manager object (null while
// empty) and the class ID the slot expects (-1 when that class is not registered). Slots 0 to 22 hold
// global managers, 23 to 26 the managers of the current scene. The slots are read and written on the main
// thread only; they have no lock.
#include <cstdint>

class Object;

enum ManagerSlot : int32_t
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kMonoManagerSlot = 5,
    kGraphicsSettingsSlot = 6,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerSlot = 9,
    kBuildSettingsSlot = 10,
    kQualitySettingsSlot = 11,
    kResourceManagerSlot = 12,
    kNetworkManagerSlot = 13,
    kMasterServerInterfaceSlot = 14,
    kNavMeshAreasSlot = 15,
    kPhysics2DSettingsSlot = 16,
    kOnlineServiceSettingsSlot = 17, // reserved: never filled
    kClusterInputManagerSlot = 18,
    kRuntimeInitializeOnLoadManagerSlot = 19,
    kOnlineServiceSlot20 = 20, // reserved: never filled
    kOnlineServiceSlot21 = 21, // reserved: never filled
    kOnlineServiceSlot22 = 22, // reserved: never filled
    kSceneSettingsSlot = 23,
    kRenderSettingsSlot = 24,
    kLightmapSettingsSlot = 25,
    kNavMeshSettingsSlot = 26,

    kGlobalManagerSlotCount = 23,
    kFirstSceneManagerSlot = 23,
    kManagerSlotCount = 27,
};

// The class name a slot expects; "" for the reserved slots 17, 20, 21 and 22 (their class IDs stay -1).
// Null for a number outside 0..26.
const char* GetManagerSlotClassName(int32_t slot);

// Sets every class ID to -1, then looks each slot's class name up in the class registry.
void InitializeManagerSlotClassIDs();
// The class ID a slot expects, -1 when unregistered or out of range.
int32_t GetManagerSlotClassID(int32_t slot);

// Null for an empty slot or a number outside 0..26.
Object* GetGlobalManager(int32_t slot);
bool HasGlobalManager(int32_t slot);
// For the loaders and the clean-up only. A number outside 0..26 is ignored.
void SetGlobalManager(int32_t slot, Object* object);
// Every slot that holds the object becomes empty. Managers call it from their destruction path.
void ClearManagerSlotsOf(const Object* object);
// Empties every slot and sets every class ID to -1 (engine teardown and tests).
void ResetManagerSlots();
