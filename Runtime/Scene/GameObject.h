#pragma once
// A named container of components with an active flag, a layer and a tag.
#include "Core/Object/PPtr.h"
#include "Scene/Component.h"
#include "Serialization/BaseObjects/EditorExtension.h"
#include <string>
#include <utility>
#include <vector>

class GameObject : public EditorExtension
{
    PLORN_DECLARE_OBJECT(GameObject, 1, EditorExtension)
    PLORN_DECLARE_SERIALIZE(GameObject)
public:
    // Class ID of the component's concrete class, and the component.
    using ComponentPair = std::pair<int32_t, ImmediatePtr<Component>>;

    GameObject(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}

    std::string GetName() const override { return m_Name; }
    void SetName(const char* name) override { m_Name = name ? name : ""; }

    const std::vector<ComponentPair>& GetComponentList() const { return m_Component; }
    uint32_t GetLayer() const { return m_Layer; }
    uint16_t GetTag() const { return m_Tag; }
    bool IsSelfActive() const { return m_IsActive; }

protected:
    std::vector<ComponentPair> m_Component;
    uint32_t m_Layer = 0;
    std::string m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = true;
};
