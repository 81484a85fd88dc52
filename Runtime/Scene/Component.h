#pragma once
// A part of a game object. Serializes the reference to its game object.
#include "Core/Object/PPtr.h"
#include "Serialization/BaseObjects/EditorExtension.h"

class GameObject;

class Component : public EditorExtension
{
    PLORN_DECLARE_OBJECT(Component, 2, EditorExtension)
    PLORN_DECLARE_SERIALIZE(Component)
public:
    Component(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }
    // A component's name is its game object's name.
    std::string GetName() const override;
    void SetName(const char* name) override;
    // The game object exists and is active in the hierarchy.
    bool IsActive() const;
    void CheckConsistency() override;

    // Operations appended after those of Object.
    virtual uint32_t GetSupportedMessages() { return 0; }
    virtual void SupportedMessagesDidChange(uint32_t) {}
    virtual void WillDestroyComponent() {}
    virtual void Deactivate(int32_t operation) {}

protected:
    ImmediatePtr<GameObject> m_GameObject;
};
