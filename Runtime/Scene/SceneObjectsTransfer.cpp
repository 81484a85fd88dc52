// The field walks of the scene object classes.
#include "Scene/Behaviour.h"
#include "Scene/GameObject.h"
#include "Scene/MessageHandlerTable.h"
#include "Scene/SceneClasses.h"
#include "Scene/TagManager.h"
#include "Scene/Transform.h"

namespace
{
constexpr uint32_t kOwnedReferenceFlags = 0x10041; // owning list: followed by the owned-object collector
// Differs from kOwnedReferenceFlags only by the 0x40 bit, which the owning lists carry and the
// parent link does not.
constexpr uint32_t kParentReferenceFlags = 0x10001;
constexpr uint32_t kEnabledFlags = 0x101;
} // namespace

// Every walk calls Super::Transfer first, so base-class fields precede the class's own in the
// order each visitor sees them. The binary writer and readers instantiated below share this one
// walk, so they stay in step only while the order is the same on both sides.
template <class TransferFunction> void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // With kTransferSkipHierarchyLinks the link to the game object is left out, as are the
    // component list and the transform's children and parent below.
    if (!transfer.HasOption(kTransferSkipHierarchyLinks))
        transfer.Transfer(m_GameObject, "m_GameObject", kHideInEditorMask);
}

template <class TransferFunction> void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if (!transfer.HasOption(kTransferSkipHierarchyLinks))
    {
        // Each PushMetaFlag is matched by a PopMetaFlag right after the one field, so the pushed
        // flags surround only that field and not m_Layer and the rest.
        transfer.PushMetaFlag(kOwnedReferenceFlags);
        transfer.Transfer(m_Component, "m_Component", kOwnedReferenceFlags);
        transfer.PopMetaFlag();
    }
    // Layer, name, tag and active state are walked even when hierarchy links are skipped.
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    transfer.Align();
}

template <class TransferFunction> void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledFlags);
    transfer.Align();
}

template <class TransferFunction> void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation");
    transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    transfer.Transfer(m_LocalScale, "m_LocalScale");
    // Only the local rotation, position and scale are walked when links are skipped; otherwise the
    // children come before the parent link.
    if (!transfer.HasOption(kTransferSkipHierarchyLinks))
    {
        transfer.PushMetaFlag(kOwnedReferenceFlags);
        transfer.Transfer(m_Children, "m_Children", kOwnedReferenceFlags);
        transfer.PopMetaFlag();
        transfer.PushMetaFlag(kParentReferenceFlags);
        transfer.Transfer(m_Father, "m_Father", kParentReferenceFlags);
        transfer.PopMetaFlag();
    }
}

template <class TransferFunction> void RectTransform::Transfer(TransferFunction& transfer)
{
    // RectTransform adds no fields of its own here, so its walk is Transform's.
    Super::Transfer(transfer);
}

PLORN_IMPLEMENT_OBJECT(Component)
PLORN_IMPLEMENT_SERIALIZE(Component)
PLORN_IMPLEMENT_OBJECT(GameObject)
PLORN_IMPLEMENT_SERIALIZE(GameObject)
PLORN_IMPLEMENT_OBJECT(Behaviour)
PLORN_IMPLEMENT_SERIALIZE(Behaviour)
PLORN_IMPLEMENT_OBJECT(Transform)
PLORN_IMPLEMENT_SERIALIZE(Transform)
PLORN_IMPLEMENT_OBJECT(RectTransform)
PLORN_IMPLEMENT_SERIALIZE(RectTransform)

void RegisterSceneClasses()
{
    // The message table is built once every class has registered its handlers.
    RegisterLifecycleHooks(GameObject::kClassID, &GameObject::EnsureClassRegistered, nullptr,
                           &BuildMessageHandlerTable, nullptr);
    // Only GameObject's hooks carry BuildMessageHandlerTable; the other classes pass null in that
    // slot.
    RegisterLifecycleHooks(Component::kClassID, &Component::EnsureClassRegistered, nullptr, nullptr, nullptr);
    RegisterLifecycleHooks(Transform::kClassID, &Transform::EnsureClassRegistered, nullptr, nullptr, nullptr);
    RegisterLifecycleHooks(Behaviour::kClassID, &Behaviour::EnsureClassRegistered, nullptr, nullptr, nullptr);
    RegisterLifecycleHooks(RectTransform::kClassID, &RectTransform::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
    RegisterTagManagerClass();
}

// Components and behaviours of other libraries walk their base fields through these.
#define PLORN_INSTANTIATE_BASE_TRANSFER(ClassName)                                                           \
    template void ClassName::Transfer<BinaryWriteVisitor>(BinaryWriteVisitor&);                              \
    template void ClassName::Transfer<BinaryReadVisitor>(BinaryReadVisitor&);                                \
    template void ClassName::Transfer<SwappingBinaryReadVisitor>(SwappingBinaryReadVisitor&);                \
    template void ClassName::Transfer<PointerRemapVisitor>(PointerRemapVisitor&);                            \
    template void ClassName::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);                                    \
    template void ClassName::Transfer<ConvertingReadVisitor>(ConvertingReadVisitor&);
// Only these three get the explicit instantiations; GameObject and RectTransform are not listed
// here.
PLORN_INSTANTIATE_BASE_TRANSFER(Component)
PLORN_INSTANTIATE_BASE_TRANSFER(Behaviour)
PLORN_INSTANTIATE_BASE_TRANSFER(Transform)
