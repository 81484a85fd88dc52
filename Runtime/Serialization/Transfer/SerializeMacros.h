/*
 * Two macros pair up. PLORN_DECLARE_SERIALIZE goes in the class body and declares the template
 * walk plus one VirtualTransfer override per visitor type. PLORN_IMPLEMENT_SERIALIZE goes in a
 * source file after the walk's definition, because each generated body calls Transfer with a
 * concrete visitor and needs the template body to instantiate it. The includes bring in the
 * visitor headers and the trait specializations for common and math types, so a class's walk can
 * transfer such fields directly.
 */
#pragma once
// Connects a class's one field walk to the object's transfer entry points.
//
//   class Transform : public Component {
//       PLORN_DECLARE_OBJECT(Transform, 4, Component)
//       PLORN_DECLARE_SERIALIZE(Transform)
//   };
//   template <class TransferFunction> void Transform::Transfer(TransferFunction& transfer) { ... }
//   PLORN_IMPLEMENT_SERIALIZE(Transform)   // in the .cpp, after the routine
//
// Each entry point instantiates the walk for one visitor kind, so no visitor call inside the walk is virtual.
// The type-tree and converting entry points wrap the walk in the root node "Base" whose type is the class's
// registered name.
#include "Serialization/Transfer/CommonTypes.h"
#include "Serialization/Transfer/MathTransfer.h"
#include "Serialization/Transfer/SerializeTraits.h"
#include "Serialization/Transfer/TransferOptions.h"
#include "Serialization/Visitors/BinaryReadVisitor.h"
#include "Serialization/Visitors/BinaryWriteVisitor.h"
#include "Serialization/Visitors/ConvertingReadVisitor.h"
#include "Serialization/Visitors/PointerRemapVisitor.h"
#include "Serialization/Visitors/TypeTreeBuilder.h"

// Every overload is marked override, so the base class must declare the same six virtual
// VirtualTransfer signatures or the class will not compile. The macro ends at private access, so
// members written after it are private unless another access label follows.
#define PLORN_DECLARE_SERIALIZE(ClassName)                                                                         \
public:                                                                                                            \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);                                   \
    void VirtualTransfer(TypeTreeBuilder& transfer) override;                                                      \
    void VirtualTransfer(BinaryWriteVisitor& transfer) override;                                                   \
    void VirtualTransfer(BinaryReadVisitor& transfer) override;                                                    \
    void VirtualTransfer(SwappingBinaryReadVisitor& transfer) override;                                            \
    void VirtualTransfer(PointerRemapVisitor& transfer) override;                                                  \
    void VirtualTransfer(ConvertingReadVisitor& transfer) override;                                                \
                                                                                                                   \
private:

// The binary read, binary write, swapping read and pointer-remap overloads run the walk with no
// root node, so the byte stream carries only the fields. The type-tree and converting overloads
// call BeginTransfer before the walk and EndTransfer after it, so each node the walk adds nests
// under "Base". The class also needs a static GetClassStringStatic for the root's type.
#define PLORN_IMPLEMENT_SERIALIZE(ClassName)                                                                       \
    void ClassName::VirtualTransfer(TypeTreeBuilder& transfer)                                                     \
    {                                                                                                              \
        transfer.BeginTransfer("Base", ClassName::GetClassStringStatic(), this, 0);                                \
        Transfer(transfer);                                                                                        \
        transfer.EndTransfer();                                                                                    \
    }                                                                                                              \
    void ClassName::VirtualTransfer(ConvertingReadVisitor& transfer)                                               \
    {                                                                                                              \
        transfer.BeginTransfer("Base", ClassName::GetClassStringStatic(), nullptr, true);                          \
        Transfer(transfer);                                                                                        \
        transfer.EndTransfer();                                                                                    \
    }                                                                                                              \
    void ClassName::VirtualTransfer(BinaryWriteVisitor& transfer) { Transfer(transfer); }                          \
    void ClassName::VirtualTransfer(BinaryReadVisitor& transfer) { Transfer(transfer); }                           \
    void ClassName::VirtualTransfer(SwappingBinaryReadVisitor& transfer) { Transfer(transfer); }                   \
    void ClassName::VirtualTransfer(PointerRemapVisitor& transfer) { Transfer(transfer); }
