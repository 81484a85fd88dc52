/*
 * Gives the test component classes their serialization order and registers them with the engine.
 * Each Transfer visits fields in declaration order, ParticleAnimator after its base's fields,
 * while GUILayer adds nothing beyond its base. RegisterBuilderTestClasses installs lifecycle hooks
 * for both test class IDs and then registers every engine class, once per process however many
 * tests call it.
 */
#include "BuilderTestClasses.h"
#include "Player/EngineClasses.h"
#include "Core/Object/ClassRegistry.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"

namespace btest
{
template <class TransferFunction> void NestedValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(number, "number");
    transfer.Transfer(text, "text");
    transfer.Transfer(direction, "direction");
}

template <class TransferFunction> void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flag, "m_Flag");
    transfer.Transfer(m_Small, "m_Small");
    transfer.Transfer(m_Tiny, "m_Tiny");
    // The Align calls follow the run of one-byte fields and the 16-bit field, so where they sit is
    // part of the layout the builder writes; the field assignment tests check that neighbours of
    // these fields keep their values.
    transfer.Align();
    transfer.Transfer(m_Short, "m_Short");
    transfer.Align();
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Big, "m_Big");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Precise, "m_Precise");
    transfer.Transfer(m_Label, "m_Label");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Turn, "m_Turn");
    transfer.Transfer(m_Numbers, "m_Numbers");
    transfer.Transfer(m_Names, "m_Names");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_ByID, "m_ByID");
    transfer.Transfer(m_Nested, "m_Nested");
    transfer.Transfer(m_NestedList, "m_NestedList");
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Owner, "m_Owner");
    transfer.Transfer(m_Anything, "m_Anything");
    transfer.Transfer(m_Links, "m_Links");
}

template <class TransferFunction> void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

PLORN_IMPLEMENT_OBJECT(ParticleAnimator)
PLORN_IMPLEMENT_SERIALIZE(ParticleAnimator)
PLORN_IMPLEMENT_OBJECT(GUILayer)
PLORN_IMPLEMENT_SERIALIZE(GUILayer)
} // namespace btest

void RegisterBuilderTestClasses()
{
    // A static flag makes repeated calls, one per test fixture set-up, return without registering
    // anything again.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterLifecycleHooks(btest::ParticleAnimator::kClassID, &btest::ParticleAnimator::EnsureClassRegistered,
                           nullptr, nullptr, nullptr);
    RegisterLifecycleHooks(btest::GUILayer::kClassID, &btest::GUILayer::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
    RegisterAllEngineClasses();
}
