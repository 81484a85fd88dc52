/*
 * Declares the base of named assets, whose one serialized field, the name string, is transferred
 * after EditorExtension's fields.
 */
#pragma once
// The base of assets with names: one serialized "m_Name" string.
#include "Serialization/BaseObjects/EditorExtension.h"
#include <string>

class NamedObject : public EditorExtension
{
    PLORN_DECLARE_OBJECT(NamedObject, 130, EditorExtension)
    PLORN_DECLARE_SERIALIZE(NamedObject)
public:
    NamedObject(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}

    std::string GetName() const override { return m_Name; }
    // A null argument is stored as the empty string, so std::string is never constructed from a
    // null pointer.
    void SetName(const char* name) override { m_Name = name ? name : ""; }

protected:
    std::string m_Name;
};

template <class TransferFunction> void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name");
}
