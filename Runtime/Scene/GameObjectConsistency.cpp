// Repairs of loaded game objects and components whose links do not agree.
#include "Core/Log/Log.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"
#include <algorithm>

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    const int32_t id = GetInstanceID();
    std::vector<Component*> seen;
    // The index is advanced only when an entry is kept. Each erase leaves i on the entry that
    // moved into its place.
    for (size_t i = 0; i < m_Component.size();)
    {
        Component* c = m_Component[i].second;
        if (!c)
        {
            ErrorStringObject(id, "Component %s could not be loaded when loading game object. Cleaning up!",
                              ClassIDToNameCString(m_Component[i].first));
            m_Component.erase(m_Component.begin() + ptrdiff_t(i));
            continue;
        }
        // Duplicates are detected by pointer. The first entry is kept and any later ones are
        // removed.
        if (std::find(seen.begin(), seen.end(), c) != seen.end())
        {
            ErrorStringObject(
                id, "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                GetClassName(), m_Name.c_str(), c->GetClassName());
            m_Component.erase(m_Component.begin() + ptrdiff_t(i));
            continue;
        }
        seen.push_back(c);
        // The stored class ID is refreshed from the component's actual class, which the transform
        // search below uses.
        m_Component[i].first = c->GetClassID();
        if (c->GetGameObjectPtr() != this)
        {
            ErrorStringObject(id, "Component (%s) has a broken GameObject reference. Fixing!",
                              c->GetClassName());
            c->SetGameObjectInternal(this);
        }
        ++i;
    }

    std::vector<size_t> transforms;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (IsClassDerivedFrom(m_Component[i].first, Transform::kClassID))
            transforms.push_back(i);
    // With no transform, a new one is inserted at the front.
    if (transforms.empty())
    {
        ErrorStringObject(id, "Transform component could not be found on game object. Adding one!");
        if (Transform* t = CreateObject<Transform>())
        {
            t->SetGameObjectInternal(this);
            m_Component.insert(m_Component.begin(), {Transform::kClassID, ImmediatePtr<Component>(t)});
        }
    }
    else if (transforms.size() > 1)
    {
        // A persistent object with several transforms is only logged and left unchanged.
        if (IsPersistent())
        {
            ErrorStringObject(
                id, "Prefab has multiple Transform components! Removing them automatically would not be "
                    "safe.");
            return;
        }
        ErrorStringObject(id, "GameObject has multiple Transform components! Merged into single one.");
        // The first transform is kept.
        Transform* keep = static_cast<Transform*>(m_Component[transforms[0]].second.Get());
        std::vector<Transform*> extra;
        // Extras are erased from the highest index down so that the lower stored indices stay
        // valid. For example, with indices 1, 3 and 5, entry 5 is erased, then 3, and 1 is kept.
        for (size_t n = transforms.size(); n-- > 1;)
        {
            extra.push_back(static_cast<Transform*>(m_Component[transforms[n]].second.Get()));
            m_Component.erase(m_Component.begin() + ptrdiff_t(transforms[n]));
        }
        for (Transform* t : extra)
        {
            // The children of each extra transform are moved under the kept one, so they are not
            // lost when it is destroyed.
            for (Transform* child : t->GetChildren())
                if (child)
                {
                    child->SetParentInternal(keep);
                    keep->GetChildrenInternal().push_back(child);
                }
            t->GetChildrenInternal().clear();
            // The extra is also removed from its parent's child list before it is detached and
            // destroyed.
            if (Transform* parent = t->GetParent())
            {
                auto& siblings = parent->GetChildrenInternal();
                siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                              [t](const ImmediatePtr<Transform>& p) { return p.Get() == t; }),
                               siblings.end());
                t->SetParentInternal(nullptr);
            }
            t->SetGameObjectInternal(nullptr);
            DestroySingleObject(t);
        }
    }
}

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    GameObject* go = m_GameObject;
    // A component that points at a game object missing it from its list is appended to the end of
    // that list, with the component's own class ID.
    if (go && go->FindComponentIndex(this) < 0)
    {
        ErrorStringObject(GetInstanceID(),
                          "CheckConsistency: GameObject does not reference component %s. Fixing.",
                          GetClassName());
        go->GetComponentListInternal().push_back({GetClassID(), ImmediatePtr<Component>(this)});
    }
}
