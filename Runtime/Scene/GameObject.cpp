// Game objects: their components, message delivery, layer and tag, and the active-object lists.
#include "Scene/GameObject.h"
#include "Core/Log/Log.h"
#include "Scene/AwakeQueue.h"
#include "Scene/ComponentOperations.h"
#include "Scene/MessageHandlerTable.h"
#include "Scene/Transform.h"

namespace
{
// Heads of the active lists: index 0 untagged, 1 tagged.
GameObject* gActiveListHeads[2] = {nullptr, nullptr};
} // namespace

// Keeps two intrusive doubly linked lists threaded through GameObject fields, one for untagged and
// one for tagged objects. An object is in at most one list, recorded in m_ActiveList.
class ActiveGameObjectLists
{
public:
    static void Link(GameObject& go)
    {
        // Unlinking first makes Link safe to call on an object already in a list. A tag change
        // then moves the object instead of linking it twice.
        Unlink(go);
        int list = go.m_Tag != 0 ? 1 : 0;
        go.m_ActiveList = int8_t(list);
        go.m_PrevActive = nullptr;
        // Insertion is at the head, so the most recently linked object is found first by the tag
        // searches.
        go.m_NextActive = gActiveListHeads[list];
        if (go.m_NextActive)
            go.m_NextActive->m_PrevActive = &go;
        gActiveListHeads[list] = &go;
    }
    static void Unlink(GameObject& go)
    {
        // A negative m_ActiveList means the object is in no list, which makes Unlink safe to
        // repeat.
        if (go.m_ActiveList < 0)
            return;
        // With no previous node the object is the head, so the head of its own list moves to the
        // next node.
        if (go.m_PrevActive)
            go.m_PrevActive->m_NextActive = go.m_NextActive;
        else
            gActiveListHeads[go.m_ActiveList] = go.m_NextActive;
        if (go.m_NextActive)
            go.m_NextActive->m_PrevActive = go.m_PrevActive;
        go.m_ActiveList = -1;
        go.m_PrevActive = go.m_NextActive = nullptr;
    }
};

GameObject::~GameObject()
{
    // Unlinking here keeps the lists from holding a pointer to a destroyed object.
    ActiveGameObjectLists::Unlink(*this);
}

void GameObject::LinkIntoActiveList()
{
    ActiveGameObjectLists::Link(*this);
}

void GameObject::UnlinkFromActiveList()
{
    ActiveGameObjectLists::Unlink(*this);
}

GameObject* GetFirstTaggedActiveGameObject()
{
    return gActiveListHeads[1];
}

GameObject* GetFirstUntaggedActiveGameObject()
{
    return gActiveListHeads[0];
}

GameObject* FindGameObjectWithTag(uint16_t tag)
{
    // Only the tagged list is searched, so tag 0 is never found. Objects in no list, such as
    // inactive ones, are not found either.
    for (GameObject* go = gActiveListHeads[1]; go; go = go->GetNextActive())
        if (go->GetTag() == tag)
            return go;
    return nullptr;
}

void FindGameObjectsWithTag(uint16_t tag, std::vector<GameObject*>& out)
{
    // Matches are appended to out, which is not cleared first.
    for (GameObject* go = gActiveListHeads[1]; go; go = go->GetNextActive())
        if (go->GetTag() == tag)
            out.push_back(go);
}

Component* GameObject::QueryComponent(int32_t classID) const
{
    // A linear scan in component order. Because derived classes match, asking for a base class
    // returns the first component of any class derived from it.
    for (const ComponentPair& p : m_Component)
        if (IsClassDerivedFrom(p.first, classID))
            return p.second;
    return nullptr;
}

int32_t GameObject::FindComponentIndex(const Component* component) const
{
    // Compares by pointer identity. Returns -1 when the component is not in this object's list.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].second.Get() == component)
            return int32_t(i);
    return -1;
}

Transform* GameObject::GetTransform() const
{
    return static_cast<Transform*>(QueryComponent(Transform::kClassID));
}

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    const int32_t id = message.messageID;
    // The count is read again each step: components added during delivery are reached too.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int32_t classID = m_Component[i].first;
        if (ClassHandlesMessage(classID, id))
            DispatchMessage(classID, m_Component[i].second, id, data);
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message) const
{
    // A component counts if its class has a class-specific handler for the message. Failing that,
    // the class's script query is asked for that component.
    const int32_t id = message.messageID;
    for (const ComponentPair& p : m_Component)
    {
        if (!ClassHandlesMessage(p.first, id))
            continue;
        if (GetMessageHandler(p.first, id))
            return true;
        ScriptMessageQuery query = GetScriptMessageQuery(p.first);
        if (query && query(p.second, id))
            return true;
    }
    return false;
}

void GameObject::SetSupportedMessagesDirty()
{
    uint32_t previous = m_SupportedMessages;
    m_SupportedMessages = 0;
    // An object being destroyed keeps 0, and neither the transform nor the components are told.
    if (m_BeingDestroyed)
        return;
    for (const ComponentPair& p : m_Component)
        if (Component* c = p.second)
            m_SupportedMessages |= c->GetSupportedMessages();
    // Bit 8 asks the transform for "OnTransformChanged".
    if (Transform* t = GetTransform())
        t->SetWantsChangedMessage((m_SupportedMessages & kSupportsTransformChanged) != 0);
    // Components are notified only when the combined mask actually changed. A recompute with the
    // same result calls no one.
    if (m_SupportedMessages != previous)
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (Component* c = m_Component[i].second)
                c->SupportedMessagesDidChange(m_SupportedMessages);
}

void GameObject::SetLayer(uint32_t layer)
{
    // An out-of-range layer is logged and the old layer stays. A valid layer sends the message
    // even if it is unchanged.
    if (layer >= 32)
    {
        ErrorStringObject(
            GetInstanceID(),
            "A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = layer;
    SendMessage(Messages::kOnLayersChanged);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // Only an object already in a list is relinked. An inactive object just stores the tag until
    // it is linked on activation.
    if (m_ActiveList >= 0)
        LinkIntoActiveList(); // moves it between the tagged and untagged lists
}

void GameObject::AwakeAfterLoad(int32_t loadMode)
{
    Super::AwakeAfterLoad(loadMode);
    if (loadMode == 8)
        return; // the activation pass has linked it already
    // Resetting the cache makes IsActive work out the answer again from the loaded flag and
    // parents.
    m_ActiveInHierarchyCache = kActiveCacheUnset;
    if (IsActive())
        LinkIntoActiveList();
    else
        UnlinkFromActiveList();
    SetSupportedMessagesDirty();
}

void GameObject::CleanupBeforeDestroy()
{
    // Leaves the active list before the base cleanup runs.
    UnlinkFromActiveList();
    Super::CleanupBeforeDestroy();
}

GameObject* CreateGameObject(const std::string& name, const std::vector<int32_t>& componentClassIDs)
{
    // Returns null if the object cannot be created.
    GameObject* go = CreateObject<GameObject>();
    if (!go)
        return nullptr;
    go->SetName(name.c_str());
    std::string error;
    // The transform is added before the requested components, so it comes first in the list. Its
    // error text is not reported.
    AddComponent(*go, Transform::kClassID, &error);
    for (int32_t classID : componentClassIDs)
    {
        error.clear();
        // A component that cannot be added is logged and skipped. The rest are still added.
        if (!AddComponent(*go, classID, &error))
            ErrorStringObject(go->GetInstanceID(), "%s", error.c_str());
    }
    AwakeQueue queue;
    // One activation pass, followed by one awake of everything it queued.
    go->ActivateAwakeRecursively(queue, 0);
    queue.AwakeAll(8);
    return go;
}
