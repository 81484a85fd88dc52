/*
 * Instantiates the object and serialization macros for EditorExtension and NamedObject. It then
 * passes the EnsureClassRegistered function of each of the five base classes to
 * RegisterLifecycleHooks, under that class's kClassID.
 */
#include "Serialization/BaseObjects/GameManager.h"
#include "Serialization/BaseObjects/NamedObject.h"
#include "Serialization/SerializationClasses.h"

PLORN_IMPLEMENT_OBJECT(EditorExtension)
PLORN_IMPLEMENT_SERIALIZE(EditorExtension)
PLORN_IMPLEMENT_OBJECT(NamedObject)
PLORN_IMPLEMENT_SERIALIZE(NamedObject)

void RegisterSerializationClasses()
{
    // Only the first hook is supplied; the other four hook arguments are null for every class
    // registered here.
    RegisterLifecycleHooks(EditorExtension::kClassID, &EditorExtension::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
    RegisterLifecycleHooks(NamedObject::kClassID, &NamedObject::EnsureClassRegistered, nullptr, nullptr, nullptr);
    RegisterLifecycleHooks(GameManager::kClassID, &GameManager::EnsureClassRegistered, nullptr, nullptr, nullptr);
    RegisterLifecycleHooks(GlobalGameManager::kClassID, &GlobalGameManager::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
    RegisterLifecycleHooks(LevelGameManager::kClassID, &LevelGameManager::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
}
