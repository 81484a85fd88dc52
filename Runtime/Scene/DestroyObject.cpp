/*
 * Destroys objects at the level of the scene graph. DestroyObjectHighLevel sends components to
 * DestroyComponent, which refuses while immediate destruction is disallowed or while the game
 * object is being destroyed or activated, and, unless forced, refuses for transforms and for
 * components that others depend on; it then deactivates, notifies, unlinks and removes the
 * component before destroying it. Game objects go to DestroyGameObject, which deactivates the
 * object, marks its whole hierarchy, collects the instance IDs, detaches it from the parent and
 * destroys each collected object. DestroyObjectDelayed queues the same path on the delayed-call
 * manager.
 */
#include "Scene/DestroyObject.h"
#include "Core/Log/Log.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/Behaviour.h"
#include "Scene/ComponentOperations.h"
#include "Scene/ComponentRules.h"
#include "Scene/DelayedCallManager.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"
#include <string>
#include <vector>

namespace
{
// Nesting depth of Begin/EndImmediateDestructionDisallowed; any value above zero refuses immediate
// destruction of components and game objects.
int gDisallowImmediateDestruction = 0;
constexpr int32_t kAssetBundleClassID = 142;
constexpr int32_t kRectTransformClassID = 224;

const char* kMultipleTimes =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in "
    "OnDisable or OnDestroy.";

// Script behaviours get a " (Script)" suffix in the dependency message.
std::string DisplayName(const Component& c)
{
    std::string name = c.GetClassName();
    if (c.IsScriptBehaviour())
        name += " (Script)";
    return name;
}

// The components of g, other than c, that need a class that only c provides.
std::vector<Component*> FindDependents(GameObject& g, Component& c)
{
    // For each other component, every required class that c derives from is checked against all
    // remaining components. The other component is listed only when none of them provides that
    // class, and at most once because of the break. Example: a Joint that requires Rigidbody
    // depends on the only Rigidbody being removed, but not if a second Rigidbody is present.
    std::vector<Component*> dependents;
    for (int32_t i = 0; i < g.GetComponentCount(); ++i)
    {
        Component* other = g.GetComponentAt(i);
        if (!other || other == &c)
            continue;
        for (int32_t required : GetComponentRules(g.GetComponentClassIDAt(i)).requires_)
        {
            if (!IsObjectDerivedFrom(&c, required))
                continue;
            bool satisfiedElsewhere = false;
            for (int32_t j = 0; j < g.GetComponentCount(); ++j)
            {
                Component* candidate = g.GetComponentAt(j);
                if (candidate && candidate != &c && IsClassDerivedFrom(g.GetComponentClassIDAt(j), required))
                    satisfiedElsewhere = true;
            }
            if (!satisfiedElsewhere)
            {
                dependents.push_back(other);
                break;
            }
        }
    }
    return dependents;
}

// force skips only the transform and dependency refusals; the other refusals and all destruction
// steps apply either way.
void DestroyComponent(Component& c, bool force)
{
    // Work goes through the ID because Deactivate, WillDestroyComponent and the removal message
    // can run code that destroys c; each FindLoadedObject(id) check ends the work once that has
    // happened.
    const int32_t id = c.GetInstanceID();
    GameObject* g = c.GetGameObjectPtr();
    // A component without a game object skips the checks and the list removal; it is only notified
    // and destroyed.
    if (!g)
    {
        c.WillDestroyComponent();
        if (Object* still = FindLoadedObject(id))
            DestroySingleObject(still);
        return;
    }
    if (gDisallowImmediateDestruction > 0)
    {
        ErrorStringObject(
            id, "Destroying components immediately is not permitted during physics trigger/contact, "
                "animation event callbacks or OnValidate. You must use Destroy instead.");
        return;
    }
    if (g->IsBeingDestroyed())
    {
        ErrorStringObject(id, "%s", kMultipleTimes);
        return;
    }
    if (g->IsActivating())
    {
        ErrorStringObject(id, "Cannot destroy Component while GameObject is being activated or deactivated.");
        return;
    }
    if (!force)
    {
        if (IsObjectDerivedFrom(&c, Transform::kClassID))
        {
            const char* kind = c.GetClassID() == kRectTransformClassID ? "RectTransform" : "Transform";
            ErrorStringObject(
                id,
                "Can't destroy %s component of '%s'. If you want to destroy the game object, please call "
                "'Destroy' on the game object instead. Destroying the transform component is not "
                "allowed.",
                kind, g->GetName().c_str());
            return;
        }
        std::vector<Component*> dependents = FindDependents(*g, c);
        if (!dependents.empty())
        {
            std::string names;
            for (Component* d : dependents)
            {
                if (!names.empty())
                    names += ", ";
                names += DisplayName(*d);
            }
            ErrorStringObject(id, "Can't remove %s because %s depends on it", DisplayName(c).c_str(),
                              names.c_str());
            return;
        }
    }
    // On an active game object the component is deactivated first, and WillDestroyComponent runs
    // only if the component survived that; on an inactive one only the notice runs.
    if (g->IsActive())
    {
        c.Deactivate(1);
        if (FindLoadedObject(id))
            c.WillDestroyComponent();
    }
    else
        c.WillDestroyComponent();
    if (!FindLoadedObject(id))
        return;
    // A forced transform removal leaves no dangling links: it leaves its parent, and its children become
    // roots.
    if (IsObjectDerivedFrom(&c, Transform::kClassID))
    {
        Transform& t = static_cast<Transform&>(c);
        if (Transform* parent = t.GetParent())
        {
            auto& siblings = parent->GetChildrenInternal();
            for (auto it = siblings.begin(); it != siblings.end(); ++it)
                if (it->Get() == &t)
                {
                    siblings.erase(it);
                    break;
                }
            t.SetParentInternal(nullptr);
        }
        // Children are left without a parent, and the list is then cleared so the removed
        // transform keeps no child links.
        for (Transform* child : t.GetChildren())
            if (child)
                child->SetParentInternal(nullptr);
        t.GetChildrenInternal().clear();
    }
    // Removal goes through RemoveComponentAtIndex, which also clears the back-link and sends
    // kOnDidRemoveComponent.
    int32_t index = g->FindComponentIndex(&c);
    if (index < 0)
        ErrorStringObject(id, "Component Removing internal failure");
    else
        RemoveComponentAtIndex(*g, index);
    if (Object* still = FindLoadedObject(id))
        DestroySingleObject(still);
}

// Depth first: each game object's ID comes before its components' IDs and then its children's, and
// every component gets WillDestroyComponent once while it is marked. Children are walked over a
// copy of the list, and a child that is already marked is skipped, so no object is visited twice.
void MarkHierarchyBeingDestroyed(GameObject& g, std::vector<int32_t>& ids)
{
    g.SetBeingDestroyed(true);
    ids.push_back(g.GetInstanceID());
    for (int32_t i = 0; i < g.GetComponentCount(); ++i)
        if (Component* c = g.GetComponentAt(i))
        {
            c->WillDestroyComponent();
            ids.push_back(c->GetInstanceID());
        }
    if (Transform* t = g.GetTransform())
    {
        std::vector<Transform*> children(t->GetChildren().begin(), t->GetChildren().end());
        for (Transform* child : children)
            if (GameObject* childGO = child ? child->GetGameObjectPtr() : nullptr)
                if (!childGO->IsBeingDestroyed())
                    MarkHierarchyBeingDestroyed(*childGO, ids);
    }
}

void DestroyGameObject(GameObject& g)
{
    const int32_t id = g.GetInstanceID();
    if (gDisallowImmediateDestruction > 0)
    {
        ErrorStringObject(
            id, "Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                "animation event callbacks or OnValidate. You must use Destroy instead.");
        return;
    }
    if (g.IsBeingDestroyed())
    {
        ErrorStringObject(id, "%s", kMultipleTimes);
        return;
    }
    Transform* t = g.GetTransform();
    // A parent that is in the middle of activation also blocks destruction of this object.
    GameObject* parentGO = (t && t->GetParent()) ? t->GetParent()->GetGameObjectPtr() : nullptr;
    if (g.IsActivating() || (parentGO && parentGO->IsActivating()))
    {
        ErrorStringObject(id, "Cannot destroy GameObject while it is being activated or deactivated.");
        return;
    }
    // Deactivation can run handlers, so existence, activation and the being-destroyed flag are
    // checked again after it.
    g.SetActiveWithOperation(false, 2);
    if (!FindLoadedObject(id))
        return;
    if (g.IsActivating())
    {
        ErrorStringObject(id, "Cannot destroy GameObject while it is being activated or deactivated.");
        return;
    }
    if (g.IsBeingDestroyed())
        return; // a deactivation handler destroyed it already
    std::vector<int32_t> ids;
    MarkHierarchyBeingDestroyed(g, ids);

    // Detach from the parent directly: SetParent refuses objects being destroyed.
    t = g.GetTransform();
    if (t && t->GetParent())
    {
        Transform* parent = t->GetParent();
        auto& siblings = parent->GetChildrenInternal();
        for (auto it = siblings.begin(); it != siblings.end(); ++it)
            if (it->Get() == t)
            {
                siblings.erase(it);
                break;
            }
        t->SetParentInternal(nullptr);
        // Only the former parent's game object gets kOnTransformChildrenChanged; the detached
        // hierarchy is destroyed next.
        if (GameObject* pgo = parent->GetGameObjectPtr())
            pgo->SendMessage(Messages::kOnTransformChildrenChanged);
    }
    // Each ID is looked up again because destroying one object may already have removed others in
    // the list; the order is the marking order, with parents before their children.
    for (int32_t objectID : ids)
        if (Object* o = FindLoadedObject(objectID))
            DestroySingleObject(o);
}

// Runs the non-forced path, so a delayed component destruction can still be refused for transforms
// and dependencies.
void DestroyDelayedCallback(Object* object, void*)
{
    DestroyObjectHighLevel(object, false);
}

// Disables every Behaviour on g and, recursively, on all descendants, walking a copy of each child
// list.
void DisableBehavioursOfHierarchy(GameObject& g)
{
    for (int32_t i = 0; i < g.GetComponentCount(); ++i)
        if (Component* c = g.GetComponentAt(i))
            if (IsObjectDerivedFrom(c, Behaviour::kClassID))
                static_cast<Behaviour*>(c)->SetEnabled(false);
    if (Transform* t = g.GetTransform())
    {
        std::vector<Transform*> children(t->GetChildren().begin(), t->GetChildren().end());
        for (Transform* child : children)
            if (GameObject* childGO = child ? child->GetGameObjectPtr() : nullptr)
                DisableBehavioursOfHierarchy(*childGO);
    }
}
} // namespace

void BeginImmediateDestructionDisallowed()
{
    ++gDisallowImmediateDestruction;
}

// An unmatched End leaves the depth at zero instead of going negative.
void EndImmediateDestructionDisallowed()
{
    if (gDisallowImmediateDestruction > 0)
        --gDisallowImmediateDestruction;
}

bool IsImmediateDestructionDisallowed()
{
    return gDisallowImmediateDestruction > 0;
}

// Component is tested before GameObject, and anything that is neither and not an AssetBundle is
// destroyed as a single object. A null object is ignored.
void DestroyObjectHighLevel(Object* object, bool force)
{
    if (!object)
        return;
    if (IsObjectDerivedFrom(object, Component::kClassID))
        DestroyComponent(*static_cast<Component*>(object), force);
    else if (IsObjectDerivedFrom(object, GameObject::kClassID))
        DestroyGameObject(*static_cast<GameObject*>(object));
    else if (IsObjectDerivedFrom(object, kAssetBundleClassID))
        ErrorStringObject(object->GetInstanceID(), "Destroying AssetBundle directly is not permitted.\nUse "
                                                   "AssetBundle.UnloadBundle to destroy an AssetBundle.");
    else
        DestroySingleObject(object);
}

// Even with a zero or negative delay the object is not destroyed here. Behaviours, or every
// behaviour in a game object's hierarchy, are disabled at once, and destruction waits for a run of
// the queue whose mask shares one of the entry's three mode bits. The entry stores the object's
// instance ID, so if the object is destroyed earlier the run drops the entry.
void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    if (!object)
        return;
    if (delaySeconds <= 0.0f)
    {
        if (IsObjectDerivedFrom(object, Behaviour::kClassID))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (IsObjectDerivedFrom(object, GameObject::kClassID))
            DisableBehavioursOfHierarchy(*static_cast<GameObject*>(object));
    }
    GetDelayedCallManager().CallDelayed(&DestroyDelayedCallback, object, delaySeconds, nullptr, 0.0f, nullptr,
                                        kRunInFixedStep | kRunInFrame | kRunNeverByFrameLoop);
}
