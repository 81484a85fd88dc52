#pragma once
// The common base of game objects, components and named assets. It serializes no fields in the player.
#include "Core/Object/ObjectDefinition.h"
#include "Serialization/Transfer/SerializeMacros.h"

class EditorExtension : public Object
{
    PLORN_DECLARE_OBJECT(EditorExtension, 18, Object)
    PLORN_DECLARE_SERIALIZE(EditorExtension)
public:
    EditorExtension(MemoryLabel label, CreationMode mode) : Object(label, mode) {}
};

template <class TransferFunction> void EditorExtension::Transfer(TransferFunction&)
{
}
