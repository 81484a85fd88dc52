#pragma once
// A named container of components with an active flag, a layer and a tag.
#include "Core/Object/PPtr.h"
#include "Scene/Component.h"
#include "Scene/MessageIdentifier.h"
#include "Serialization/BaseObjects/EditorExtension.h"
#include <string>
#include <utility>
#include <vector>

class AwakeQueue;
class Transform;

// Bit of GetSupportedMessages by which a component asks for "OnTransformChanged".
constexpr uint32_t kSupportsTransformChanged = 8;

class GameObject : public EditorExtension
{
    PLORN_DECLARE_OBJECT(GameObject, 1, EditorExtension)
    PLORN_DECLARE_SERIALIZE(GameObject)
public:
    // Class ID of the component's concrete class, and the component.
    using ComponentPair = std::pair<int32_t, ImmediatePtr<Component>>;

    GameObject(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}
    ~GameObject() override;

    std::string GetName() const override { return m_Name; }
    void SetName(const char* name) override { m_Name = name ? name : ""; }

    void AwakeAfterLoad(int32_t loadMode) override;
    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;

    // Components.
    const std::vector<ComponentPair>& GetComponentList() const { return m_Component; }
    std::vector<ComponentPair>& GetComponentListInternal() { return m_Component; }
    int32_t GetComponentCount() const { return int32_t(m_Component.size()); }
    Component* GetComponentAt(int32_t index) const { return m_Component[size_t(index)].second; }
    int32_t GetComponentClassIDAt(int32_t index) const { return m_Component[size_t(index)].first; }
    // The first component whose class is classID or derives from it.
    Component* QueryComponent(int32_t classID) const;
    template <class T> T* QueryComponent() const { return static_cast<T*>(QueryComponent(T::kClassID)); }
    int32_t FindComponentIndex(const Component* component) const;
    Transform* GetTransform() const;

    // Messages.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message)
    {
        MessageData none;
        SendMessageAny(message, none);
    }
    bool WillHandleMessage(const MessageIdentifier& message) const;
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void SetSupportedMessagesDirty();

    // Activation.
    bool IsActive() const; // active in the hierarchy
    bool IsSelfActive() const { return m_IsActive; }
    void SetActive(bool value);
    // SetActive with the deactivation operation passed to the components' Deactivate.
    void SetActiveWithOperation(bool value, int32_t deactivateOperation);
    // Legacy: sets the active flag on the whole hierarchy, then activates.
    void SetActiveRecursively(bool value);
    bool IsActivating() const { return m_Activating; }
    bool IsBeingDestroyed() const { return m_BeingDestroyed; }
    void SetBeingDestroyed(bool value) { m_BeingDestroyed = value; }
    // Marks the cached activity unset (after the hierarchy above changed).
    void InvalidateActiveCache() { m_ActiveInHierarchyCache = kActiveCacheUnset; }
    // The recursive activation change (children first); queues what becomes active.
    void ActivateAwakeRecursively(AwakeQueue& queue, int32_t deactivateOperation);

    // Layer and tag.
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    // Field setters without messages or list updates (copying and loading).
    void SetLayerInternal(uint32_t layer) { m_Layer = layer; }
    void SetTagInternal(uint16_t tag) { m_Tag = tag; }
    void SetSelfActiveInternal(bool value) { m_IsActive = value; }

    // Engine-wide lists of active game objects, for the find-by-tag queries.
    GameObject* GetNextActive() const { return m_NextActive; }

private:
    friend class ActiveGameObjectLists;
    static constexpr uint8_t kActiveCacheUnset = 255;
    void LinkIntoActiveList();
    void UnlinkFromActiveList();

protected:
    std::vector<ComponentPair> m_Component;
    uint32_t m_Layer = 0;
    std::string m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = true;

private:
    mutable uint8_t m_ActiveInHierarchyCache = kActiveCacheUnset;
    bool m_Activating = false;
    bool m_BeingDestroyed = false;
    uint32_t m_SupportedMessages = 0;
    // Membership in one of the two active lists (list 0 untagged, 1 tagged, -1 none).
    int8_t m_ActiveList = -1;
    GameObject* m_PrevActive = nullptr;
    GameObject* m_NextActive = nullptr;
};

// Heads of the active lists: objects with a non-zero tag, and the others.
GameObject* GetFirstTaggedActiveGameObject();
GameObject* GetFirstUntaggedActiveGameObject();
// The first / every active game object with the tag (searches the tagged list).
GameObject* FindGameObjectWithTag(uint16_t tag);
void FindGameObjectsWithTag(uint16_t tag, std::vector<GameObject*>& out);

// Creates a game object with a transform (and the given components) and activates it.
GameObject* CreateGameObject(const std::string& name, const std::vector<int32_t>& componentClassIDs = {});
