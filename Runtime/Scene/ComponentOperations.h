#pragma once
// Adding and removing components with the rules of ComponentRules.h. Refusals write their message into the
// error text and change nothing.
#include <cstdint>
#include <string>

class Component;
class GameObject;

// What the script runtime supplies for script components (class MonoBehaviour); until it registers, a
// script component cannot be added.
struct ScriptComponentHooks
{
    // The usability check of the script: 0 usable, else the check's result code.
    int32_t (*checkScript)(void* script) = nullptr;
    bool (*isEditorScript)(void* script) = nullptr;
    const char* (*scriptClassName)(void* script) = nullptr;
    // The script class disallows several instances.
    bool (*disallowsMultiple)(void* script) = nullptr;
    // The script of an existing script component (to compare classes), or null.
    void* (*scriptOf)(Component* component) = nullptr;
    // Class IDs named by the script's required-component attributes; writes at most maxCount.
    int32_t (*requiredClasses)(void* script, int32_t* out, int32_t maxCount) = nullptr;
    // Attaches the script, which creates the script instance.
    void (*attachScript)(Component* component, void* script) = nullptr;
};
ScriptComponentHooks& GetScriptComponentHooks();

// Adds a component of the class (a script component also names its script). Null on refusal.
Component* AddComponent(GameObject& gameObject, int32_t classID, std::string* error, void* script = nullptr);
// The same for a class given by name.
Component* AddComponentByName(GameObject& gameObject, const char* className, std::string* error);

void RemoveComponentAtIndex(GameObject& gameObject, int32_t index);
