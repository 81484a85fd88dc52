/*
 * Builds, queries and serializes the physics settings: the constructor fills the layer matrix,
 * GetLayerCollision reads single bits of it, InitializeClass maps two older field names to current
 * ones, and Transfer writes the settings in a fixed order.
 */
#include "Physics/PhysicsManager.h"
#include "Serialization/Visitors/RenamedFieldTable.h"

// Each of the 32 entries starts as 0xFFFFFFFF, with all 32 bits set, so a new manager has every
// pair of layers colliding.
PhysicsManager::PhysicsManager(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kLayerCount, 0xFFFFFFFFu)
{
}

bool PhysicsManager::GetLayerCollision(int32_t a, int32_t b) const
{
    // Only entry a is read, so (a, b) and (b, a) agree only if the stored matrix is symmetric;
    // e.g. a = 3, b = 5 tests bit 5 of entry 3. The size check covers a loaded matrix with fewer
    // than 32 entries.
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount || size_t(a) >= m_LayerCollisionMatrix.size())
        return false;
    return (m_LayerCollisionMatrix[size_t(a)] >> b) & 1u;
}

void PhysicsManager::InitializeClass()
{
    // Data that names a field m_BounceTreshold or m_RaycastsHitTriggers is read into the field
    // with the second name.
    AddRenamedField("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    AddRenamedField("PhysicsManager", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
}

template <class TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
    transfer.Transfer(m_SolverIterationCount, "m_SolverIterationCount");
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

PLORN_IMPLEMENT_OBJECT(PhysicsManager)
PLORN_IMPLEMENT_SERIALIZE(PhysicsManager)
