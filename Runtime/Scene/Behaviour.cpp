// Run-time behaviour of components and behaviours.
#include "Scene/Behaviour.h"
#include "Scene/GameObject.h"

std::string Component::GetName() const
{
    GameObject* go = m_GameObject;
    return go ? go->GetName() : std::string();
}

void Component::SetName(const char* name)
{
    if (GameObject* go = m_GameObject)
        go->SetName(name);
}

// A component without a game object counts as inactive.
bool Component::IsActive() const
{
    GameObject* go = m_GameObject;
    return go && go->IsActive();
}

bool Behaviour::IsActiveAndEnabled() const
{
    return m_Enabled != 0 && IsActive();
}

void Behaviour::UpdateManagerState()
{
    bool shouldBeAdded = IsActiveAndEnabled();
    // Acts only on a change, so repeated calls never add or remove twice.
    if (shouldBeAdded == m_IsAdded)
        return;
    m_IsAdded = shouldBeAdded;
    if (shouldBeAdded)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::SetEnabled(bool value)
{
    if ((m_Enabled != 0) == value)
        return;
    m_Enabled = value ? 1 : 0;
    UpdateManagerState();
}

void Behaviour::AwakeAfterLoad(int32_t loadMode)
{
    // The base awake runs first; then an enabled behaviour on an active object joins its manager.
    Super::AwakeAfterLoad(loadMode);
    UpdateManagerState();
}

void Behaviour::Deactivate(int32_t operation)
{
    if (!m_IsAdded)
        return;
    // Clearing the flag lets a later UpdateManagerState add the behaviour again; the enabled flag
    // is left unchanged.
    m_IsAdded = false;
    RemoveFromManager();
}
