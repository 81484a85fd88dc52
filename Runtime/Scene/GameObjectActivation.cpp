// Activation and deactivation of game objects and their hierarchies.
#include "Core/Log/Log.h"
#include "Scene/AwakeQueue.h"
#include "Scene/Behaviour.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"

bool GameObject::IsActive() const
{
    // The cached answer holds until InvalidateActiveCache or an activation pass resets it.
    if (m_ActiveInHierarchyCache != kActiveCacheUnset)
        return m_ActiveInHierarchyCache != 0;
    // An object is active only if its own flag is set, it is not persistent, and its parent's game
    // object is active. The parent's answer is computed and cached recursively, so one query
    // caches the whole chain above.
    bool active = m_IsActive && !IsPersistent();
    if (active)
        if (Transform* t = GetTransform())
            if (Transform* parent = t->GetParent())
                if (GameObject* parentGO = parent->GetGameObjectPtr())
                    active = parentGO->IsActive();
    m_ActiveInHierarchyCache = active ? 1 : 0;
    return active;
}

void GameObject::SetActive(bool value)
{
    SetActiveWithOperation(value, 0);
}

void GameObject::SetActiveWithOperation(bool value, int32_t deactivateOperation)
{
    if (value)
    {
        if (IsActive())
            return;
        m_IsActive = true;
    }
    else
    {
        // Even when the object is already inactive (for example, because of a parent), its own
        // flag is still cleared, but no pass runs.
        if (!IsActive())
        {
            m_IsActive = false;
            return;
        }
        m_IsActive = false;
    }
    AwakeQueue queue;
    // The flag alone does not notify anything. This pass brings the components and the list
    // membership up to date.
    ActivateAwakeRecursively(queue, deactivateOperation);
    queue.AwakeAll(8);
}

void GameObject::ActivateAwakeRecursively(AwakeQueue& queue, int32_t deactivateOperation)
{
    // Guards against re-entry when a handler during this pass activates or deactivates the same
    // object.
    if (m_Activating)
    {
        ErrorStringObject(GetInstanceID(), "GameObject is already being activated or deactivated.");
        return;
    }
    m_Activating = true;
    const uint8_t oldCache = m_ActiveInHierarchyCache;
    m_ActiveInHierarchyCache = kActiveCacheUnset;
    const bool nowActive = IsActive();
    // An unset old cache counts as a change, so the first pass over an object queues its
    // components and links it.
    const bool changed = oldCache == kActiveCacheUnset || (oldCache != 0) != nowActive;

    if (Transform* t = GetTransform())
    {
        // Children first. The list is copied: a component's handler may change the hierarchy.
        std::vector<Transform*> children;
        for (Transform* child : t->GetChildren())
            children.push_back(child);
        for (Transform* child : children)
            if (GameObject* childGO = child ? child->GetGameObjectPtr() : nullptr)
                childGO->ActivateAwakeRecursively(queue, deactivateOperation);
    }

    // Children are handled first, so their components are queued before this object's.
    if (changed && nowActive)
    {
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (Component* c = m_Component[i].second)
            {
                // The back-pointer is set again before the component is queued for awake.
                c->SetGameObjectInternal(this);
                queue.Add(*c);
            }
        LinkIntoActiveList();
    }
    else if (changed && !nowActive)
    {
        // Each component gets the deactivation operation before the object leaves its active list.
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (Component* c = m_Component[i].second)
                c->Deactivate(deactivateOperation);
        UnlinkFromActiveList();
    }
    else if (nowActive && m_ActiveList < 0)
    {
        // Active before its first pass (a component added beforehand asked and cached the answer, and
        // woke up then): only the list membership is missing.
        LinkIntoActiveList();
    }
    m_Activating = false;
}

void GameObject::SetActiveRecursively(bool value)
{
    // An explicit stack sets the own flag on the whole subtree without recursion. A single
    // activation pass from this object then follows.
    std::vector<GameObject*> pending{this};
    while (!pending.empty())
    {
        GameObject* go = pending.back();
        pending.pop_back();
        go->m_IsActive = value;
        if (Transform* t = go->GetTransform())
            for (Transform* child : t->GetChildren())
                if (GameObject* childGO = child ? child->GetGameObjectPtr() : nullptr)
                    pending.push_back(childGO);
    }
    AwakeQueue queue;
    ActivateAwakeRecursively(queue, 0);
    queue.AwakeAll(8);
}
