#pragma once
// A component that can be enabled and disabled; enabled, active behaviours sit in their update lists
// (joined in AddToManager, left in RemoveFromManager).
#include "Scene/Component.h"

class Behaviour : public Component
{
    PLORN_DECLARE_OBJECT(Behaviour, 8, Component)
    PLORN_DECLARE_SERIALIZE(Behaviour)
public:
    Behaviour(MemoryLabel label, CreationMode mode) : Component(label, mode) {}

    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_IsAdded; }
    // The game object exists, is active in the hierarchy, and the behaviour is enabled.
    bool IsActiveAndEnabled() const;

    void AwakeAfterLoad(int32_t loadMode) override;
    void Deactivate(int32_t operation) override;

    // Operations appended after those of Component.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool value);
    virtual void AddToManager() {}
    virtual void RemoveFromManager() {}

protected:
    // Brings isAdded in line with isActiveAndEnabled, calling AddToManager or RemoveFromManager.
    void UpdateManagerState();

    uint8_t m_Enabled = 1;

private:
    bool m_IsAdded = false;
};
