#include "Serialization/BaseObjects/NamedObject.h"
#include "Serialization/SerializationClasses.h"

PLORN_IMPLEMENT_OBJECT(EditorExtension)
PLORN_IMPLEMENT_SERIALIZE(EditorExtension)
PLORN_IMPLEMENT_OBJECT(NamedObject)
PLORN_IMPLEMENT_SERIALIZE(NamedObject)

void RegisterSerializationClasses()
{
    RegisterLifecycleHooks(EditorExtension::kClassID, &EditorExtension::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
    RegisterLifecycleHooks(NamedObject::kClassID, &NamedObject::EnsureClassRegistered, nullptr, nullptr, nullptr);
}
