#pragma once
// The project's physics settings (the global manager of slot 9): gravity, the default material, contact
// thresholds, solver iterations and the collision-layer matrix. The scene bridge to the physics kit grows
// here.
#include "Core/Managers/ManagerSlots.h"
#include "Math/Vector3f.h"
#include "Serialization/BaseObjects/GameManager.h"
#include <vector>

// The physic material asset is referenced here by persistent pointer only.
class PhysicMaterial;
template <> inline const char* PPtrTypeString<PhysicMaterial>()
{
    return "PPtr<PhysicMaterial>";
}

class PhysicsManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(PhysicsManager, 55, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(PhysicsManager)
public:
    static constexpr int kLayerCount = 32;

    PhysicsManager(MemoryLabel label, CreationMode mode);

    // Whether layers a and b collide: bit b of entry a. Layers outside 0..31 never collide.
    bool GetLayerCollision(int32_t a, int32_t b) const;

    // Registers the old field names of the settings with the converting reader.
    static void InitializeClass();

    Vector3f m_Gravity{0.0f, -9.81f, 0.0f};
    PPtr<PhysicMaterial> m_DefaultMaterial;
    float m_BounceThreshold = 2.0f;
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = 0.01f;
    int32_t m_SolverIterationCount = 6;
    bool m_QueriesHitTriggers = true;
    bool m_EnableAdaptiveForce = false;
    std::vector<uint32_t> m_LayerCollisionMatrix; // 32 entries; bit j of entry i: layers i and j collide
};

inline PhysicsManager* GetPhysicsManager()
{
    return static_cast<PhysicsManager*>(GetGlobalManager(kPhysicsManagerSlot));
}
