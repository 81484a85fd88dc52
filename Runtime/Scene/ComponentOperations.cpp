/*
 * Adds components to a game object in two phases. Schedule checks every rule for the asked-for
 * class and, recursively, for each required class that is neither present nor already planned,
 * appending class IDs so that requirements come before the classes that need them. Only when the
 * whole plan passes does AddComponent create the classes in that order through CreateAndAttach,
 * and only the last class gets the script. Script components use the hooks from
 * GetScriptComponentHooks for their checks and for extra requirements. RemoveComponentAtIndex
 * takes out the list entry and back-link and notifies the game object.
 */
#include "Scene/ComponentOperations.h"
#include "Core/Log/Log.h"
#include "Scene/ComponentRules.h"
#include "Scene/GameObject.h"
#include "Scene/MessageIdentifier.h"
#include "Scene/Transform.h"
#include <algorithm>

namespace
{
constexpr int32_t kMonoBehaviourClassID = 114;

const char* Name(int32_t classID)
{
    return ClassIDToNameCString(classID);
}

// The first existing component whose class derives from base, or null.
Component* FindDerived(const GameObject& g, int32_t base)
{
    return g.QueryComponent(base);
}

// Scans the classes planned so far in this call; found, when given, receives the first planned
// class that derives from base, which the conflict message names.
bool ScheduledDerived(const std::vector<int32_t>& scheduled, int32_t base, int32_t* found = nullptr)
{
    for (int32_t k : scheduled)
        if (IsClassDerivedFrom(k, base))
        {
            if (found)
                *found = k;
            return true;
        }
    return false;
}

// Each refusal writes error and returns false before push_back, and nothing is created, because
// AddComponent creates only after the top call succeeds. Example: if class A requires B and C and
// the game object already has B, Schedule(A) recurses into C first, so scheduled becomes [C, A].
bool Schedule(GameObject& g, int32_t k, void* script, std::vector<int32_t>& scheduled, std::string& error)
{
    const std::string goName = g.GetName();
    if (!IsClassDerivedFrom(k, Component::kClassID))
    {
        error = FormatString("Can't add component because '%s' is not derived from Component.", Name(k));
        return false;
    }
    const ComponentRequirements& rules = GetComponentRules(k);
    for (int32_t conflict : rules.conflicts)
    {
        if (Component* existing = FindDerived(g, conflict))
        {
            error = FormatString(
                "Can't add component '%s' to %s because it conflicts with the existing '%s' derived "
                "component!",
                Name(k), goName.c_str(), existing->GetClassName());
            return false;
        }
        int32_t scheduledClass = 0;
        // Conflicts are also checked against classes planned earlier in this call, so a
        // requirement planned for another class can block k.
        if (ScheduledDerived(scheduled, conflict, &scheduledClass))
        {
            error = FormatString(
                "Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                Name(k), goName.c_str(), Name(scheduledClass));
            return false;
        }
    }
    // AllowsMultipleComponents looks at the exact class, while the presence checks also match
    // derived classes, so an existing subclass of k also blocks a second k.
    if (!AllowsMultipleComponents(k) && (FindDerived(g, k) || ScheduledDerived(scheduled, k)))
    {
        error = FormatString(
            "Can't add component '%s' to %s because such a component is already added to the game "
            "object!",
            Name(k), goName.c_str());
        return false;
    }
    const ClassInfo* info = GetClassInfo(k);
    if (info && info->isAbstract)
    {
        error = FormatString(
            "Cannot add component of type '%s' because it is abstract. Add component of type that is "
            "derived from '%s' instead.",
            Name(k), Name(k));
        return false;
    }
    // A game object has one transform: refused before anything is created.
    if (IsClassDerivedFrom(k, Transform::kClassID) &&
        (FindDerived(g, Transform::kClassID) || ScheduledDerived(scheduled, Transform::kClassID)))
    {
        error = FormatString("Can't add a %s component because one is already added.", Name(k));
        return false;
    }
    // Requirements are scheduled recursively without a script; one that is already present or
    // planned, even through a derived class, is skipped.
    for (int32_t required : rules.requires_)
    {
        if (FindDerived(g, required) || ScheduledDerived(scheduled, required))
            continue;
        if (!Schedule(g, required, nullptr, scheduled, error))
            return false;
    }
    if (k == kMonoBehaviourClassID)
    {
        ScriptComponentHooks& hooks = GetScriptComponentHooks();
        const char* scriptName = hooks.scriptClassName ? hooks.scriptClassName(script) : "";
        // With no checkScript hook, check is 1, so the add is refused with the
        // derive-from-MonoBehaviour message unless isEditorScript reports an editor script.
        int32_t check = hooks.checkScript ? hooks.checkScript(script) : 1;
        if (check != 0)
        {
            if (hooks.isEditorScript && hooks.isEditorScript(script))
                error = FormatString(
                    "Can't add script behaviour %s because it is an editor script. To attach a script "
                    "it needs to be outside the 'Editor' folder.",
                    scriptName);
            else if (check == -1)
                error = FormatString(
                    "Script %s has not finished compilation yet. Please wait until compilation of the "
                    "script has finished and try again.",
                    scriptName);
            else if (check == -4)
                error = FormatString("Can't add script behaviour %s. The script class can't be abstract!",
                                     scriptName);
            else if (check == -6)
                error = FormatString(
                    "Can't add script behaviour %s. Generic MonoBehaviours are not supported!", scriptName);
            else
                error = FormatString(
                    "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!",
                    scriptName);
            return false;
        }
        // Every existing script component is compared. The same script is refused, and so is any
        // other script whose class also disallows multiples; the one-per-GameObject sentence is
        // added only when the two scripts differ.
        if (hooks.disallowsMultiple && hooks.disallowsMultiple(script) && hooks.scriptOf)
        {
            for (int32_t i = 0; i < g.GetComponentCount(); ++i)
            {
                void* other = hooks.scriptOf(g.GetComponentAt(i));
                if (!other)
                    continue;
                const char* otherName = hooks.scriptClassName(other);
                if (other == script || (hooks.disallowsMultiple(other)))
                {
                    error = FormatString(
                        "Can't add '%s' to %s because a '%s' is already added to the game object!",
                        scriptName, goName.c_str(), otherName);
                    if (other != script)
                        error +=
                            FormatString("\nA GameObject can only contain one '%s' component.", otherName);
                    return false;
                }
            }
        }
        if (hooks.requiredClasses)
        {
            // The buffer holds 16 IDs, and the loop also stops at 16 if the hook returns a larger
            // count.
            int32_t required[16];
            int32_t count = hooks.requiredClasses(script, required, 16);
            for (int32_t i = 0; i < count && i < 16; ++i)
            {
                if (FindDerived(g, required[i]) || ScheduledDerived(scheduled, required[i]))
                    continue;
                if (!Schedule(g, required[i], nullptr, scheduled, error))
                    return false;
            }
        }
    }
    // Pushed after all of its requirements, which sets the creation order.
    scheduled.push_back(k);
    return true;
}

// The instance ID is captured first because the script attach, the OnDidAddComponent message and
// AwakeAfterLoad can each run code that destroys c. After each one, FindLoadedObject(id) decides
// whether c may still be used, and a null return means it is gone.
Component* CreateAndAttach(GameObject& g, int32_t k, void* script, std::string& error)
{
    Object* o = CreateObjectOfClass(k, 0, kMemBaseObject, CreationMode::Normal);
    if (!o)
    {
        error = FormatString("Can't add component because the component '%s' can't be produced.", Name(k));
        return nullptr;
    }
    Component* c = static_cast<Component*>(o);
    const int32_t id = c->GetInstanceID();
    c->Reset();
    // The component enters the list before its back-link is set, and the supported-message set is
    // marked dirty because the component list has changed.
    g.GetComponentListInternal().push_back({k, ImmediatePtr<Component>(c)});
    c->SetGameObjectInternal(&g);
    g.SetSupportedMessagesDirty();
    if (k == kMonoBehaviourClassID)
    {
        if (GetScriptComponentHooks().attachScript)
            GetScriptComponentHooks().attachScript(c, script);
        if (!FindLoadedObject(id))
            return nullptr; // the script instance destroyed its own component while it was created
    }
    c->Reset();
    c->ResetForNewInstance();
    MessageData data = MessageData::ObjectOfClass(c, Component::kClassID);
    g.SendMessageAny(Messages::kOnDidAddComponent, data);
    if (!FindLoadedObject(id))
        return nullptr;
    c->AwakeAfterLoad(4);
    return FindLoadedObject(id) ? c : nullptr;
}
} // namespace

// Created on the first call and shared by every caller; each hook starts as null until the script
// runtime fills it in.
ScriptComponentHooks& GetScriptComponentHooks()
{
    static ScriptComponentHooks hooks;
    return hooks;
}

// The error text is copied to errorOut whenever one is given, even when it is empty, so a caller's
// earlier text is replaced.
Component* AddComponent(GameObject& g, int32_t classID, std::string* errorOut, void* script)
{
    std::string error;
    Component* result = nullptr;
    if (g.IsBeingDestroyed())
        error = "Can't add component to object that is being destroyed.";
    else
    {
        std::vector<int32_t> scheduled;
        if (Schedule(g, classID, script, scheduled, error))
        {
            // Requirements first, the asked-for class last.
            for (size_t i = 0; i < scheduled.size(); ++i)
            {
                // Only the last planned class is the one asked for, so only it gets the script and
                // becomes the result. A null from any creation stops the loop, and the result then
                // stays null.
                bool last = i + 1 == scheduled.size();
                Component* c = CreateAndAttach(g, scheduled[i], last ? script : nullptr, error);
                if (!c)
                    break;
                if (last)
                    result = c;
            }
        }
    }
    if (errorOut)
        *errorOut = error;
    return result;
}

Component* AddComponentByName(GameObject& g, const char* className, std::string* error)
{
    if (!className)
    {
        if (error)
            *error = "AddComponent asking for invalid type";
        return nullptr;
    }
    int32_t classID = NameToClassID(className);
    if (classID < 0 || !IsClassRegistered(classID))
    {
        if (error)
            *error = FormatString("Can't add component because class '%s' doesn't exist!", className);
        return nullptr;
    }
    return AddComponent(g, classID, error);
}

// An out-of-range index is ignored without notice. The entry is erased before the back-link is
// cleared and before kOnDidRemoveComponent is sent, so handlers of that message no longer find the
// component in the list. The component itself is not destroyed here.
void RemoveComponentAtIndex(GameObject& g, int32_t index)
{
    auto& list = g.GetComponentListInternal();
    if (index < 0 || size_t(index) >= list.size())
        return;
    Component* c = list[size_t(index)].second;
    list.erase(list.begin() + index);
    if (c)
        c->SetGameObjectInternal(nullptr);
    MessageData data = MessageData::ObjectOfClass(c, Component::kClassID);
    g.SendMessageAny(Messages::kOnDidRemoveComponent, data);
    g.SetSupportedMessagesDirty();
}
