/*
 * Keeps, for each of the 27 manager slots, the object placed there and the class ID looked up from
 * the slot's fixed class name. IDs are resolved once by InitializeManagerSlotClassIDs and cached,
 * so a class registered later is not seen until it runs again. Each accessor checks the slot
 * number and returns null or -1 when it is out of range.
 */
#include "Core/Managers/ManagerSlots.h"
#include "Core/Object/ClassRegistry.h"

namespace
{
// Indexed by slot number, so its order must match the ManagerSlot enum; the empty names mark the
// reserved slots.
constexpr const char* kSlotClassNames[kManagerSlotCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshAreas",
    "Physics2DSettings",
    "", // settings of an online service
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "", // online services
    "",
    "",
    "SceneSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

struct ManagerSlotArrays
{
    Object* object[kManagerSlotCount] = {};
    // Has no initialiser here; the constructor sets each ID to -1.
    int32_t classID[kManagerSlotCount];
    ManagerSlotArrays()
    {
        for (int32_t& id : classID)
            id = -1;
    }
};

ManagerSlotArrays gSlots;

bool IsValidSlot(int32_t slot)
{
    return slot >= 0 && slot < kManagerSlotCount;
}
} // namespace

const char* GetManagerSlotClassName(int32_t slot)
{
    return IsValidSlot(slot) ? kSlotClassNames[slot] : nullptr;
}

void InitializeManagerSlotClassIDs()
{
    for (int32_t& id : gSlots.classID)
        id = -1;
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
    {
        // Slots with an empty name skip the lookup, so their ID keeps the -1 set just above.
        if (kSlotClassNames[slot][0] != '\0')
            gSlots.classID[slot] = NameToClassID(kSlotClassNames[slot]);
    }
}

int32_t GetManagerSlotClassID(int32_t slot)
{
    return IsValidSlot(slot) ? gSlots.classID[slot] : -1;
}

Object* GetGlobalManager(int32_t slot)
{
    return IsValidSlot(slot) ? gSlots.object[slot] : nullptr;
}

bool HasGlobalManager(int32_t slot)
{
    return GetGlobalManager(slot) != nullptr;
}

void SetGlobalManager(int32_t slot, Object* object)
{
    if (IsValidSlot(slot))
        gSlots.object[slot] = object;
}

// Clears every slot holding the object, not only the first; a null object returns early.
void ClearManagerSlotsOf(const Object* object)
{
    if (!object)
        return;
    for (Object*& slot : gSlots.object)
    {
        if (slot == object)
            slot = nullptr;
    }
}

void ResetManagerSlots()
{
    // Assigning a fresh instance resets both arrays: objects to null by their initialiser and IDs
    // to -1 by the constructor.
    gSlots = ManagerSlotArrays();
}
