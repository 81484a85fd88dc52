/*
 * Provides the Transfer bodies, shared call logs and one-time registration for the small test
 * classes. Each Transfer calls its base's Transfer first, so a derived object's fields follow its
 * base's fields in the order and under the keys written here. AwakeLog and PrepareLog are
 * process-wide statics that the recording overrides append to, and ClearLogs empties both between
 * tests. RegisterTestClasses registers the two outside bases and every class implemented below,
 * then calls InitializeAllClasses, and does all of this at most once per process.
 */
#include "PersistenceTestClasses.h"
#include <type_traits>

namespace ptest
{
std::vector<AwakeRecord>& AwakeLog()
{
    // A function-local static is built on first use and then shared by every test in the process,
    // so entries pile up across tests unless ClearLogs runs first.
    static std::vector<AwakeRecord> log;
    return log;
}

std::vector<int32_t>& PrepareLog()
{
    static std::vector<int32_t> log;
    return log;
}

void ClearLogs()
{
    // Both logs must be emptied together, because tests compare awake order against prepare order
    // and a leftover entry in either would shift the comparison.
    AwakeLog().clear();
    PrepareLog().clear();
}

template <class TransferFunction> void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The owner link comes after every field of the base, so in a Transform its data sits between
    // the base's fields and m_Value.
    transfer.Transfer(m_GameObject, "m_GameObject");
}

template <class TransferFunction> void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The key is the singular "m_Component" while the member is m_Components. The string names the
    // field in the data, so renaming the member leaves files unaffected, but changing the string
    // does not.
    transfer.Transfer(m_Components, "m_Component");
    transfer.Transfer(m_Name, "m_Name");
}

template <class TransferFunction> void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Children, "m_Children");
    transfer.Transfer(m_Father, "m_Father");
}

template <class TransferFunction> void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    // The alignment step follows the one-byte m_Enabled, so fields added by subclasses
    // (MonoBehaviour's m_Script and m_Value) come after it.
    transfer.Align();
}

template <class TransferFunction> void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Ref, "m_Ref");
    // The kIsReading check is resolved at compile time, so writing transfers never dereference
    // m_Ref. Only a reading transfer with the static flag set resolves it in the middle of the
    // read.
    if constexpr (TransferFunction::kIsReading)
        if (dereferenceWhileReading)
            dereferencedWhileReading = m_Ref.Get();
}

template <class TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_Value, "m_Value");
}

// This body neither calls a base nor transfers anything. GameManager therefore adds no fields, and
// TimeManager's only field is m_FixedTimestep.
template <class TransferFunction> void GameManager::Transfer(TransferFunction&) {}

template <class TransferFunction> void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTimestep, "m_FixedTimestep");
}

template <class TransferFunction> void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void DirectorPlayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// Every class listed here also needs a matching PTEST_REGISTER line below, or it gets implemented
// without being registered.
#define PTEST_IMPLEMENT(ClassName)                                                                           \
    PLORN_IMPLEMENT_OBJECT(ClassName)                                                                        \
    PLORN_IMPLEMENT_SERIALIZE(ClassName)

PTEST_IMPLEMENT(Component)
PTEST_IMPLEMENT(GameObject)
PTEST_IMPLEMENT(Transform)
PTEST_IMPLEMENT(RectTransform)
PTEST_IMPLEMENT(Behaviour)
PTEST_IMPLEMENT(TextAsset)
PTEST_IMPLEMENT(MonoScript)
PTEST_IMPLEMENT(MonoBehaviour)
PTEST_IMPLEMENT(GameManager)
PTEST_IMPLEMENT(GlobalGameManager)
PTEST_IMPLEMENT(TimeManager)
PTEST_IMPLEMENT(TerrainData)
PTEST_IMPLEMENT(Canvas)
PTEST_IMPLEMENT(Rigidbody)
PTEST_IMPLEMENT(Rigidbody2D)
PTEST_IMPLEMENT(Collider2D)
PTEST_IMPLEMENT(BoxCollider2D)
PTEST_IMPLEMENT(DirectorPlayer)
PTEST_IMPLEMENT(Animator)

void RegisterTestClasses()
{
    // The flag makes repeated calls return at once, whether from each fixture's SetUp or from the
    // AwakeQueues test, so hooks are registered and classes initialized only once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The two outside bases get registered too, because every test class derives from ::Object
    // through them or directly. The three nullptr arguments leave their other hooks unset.
    RegisterLifecycleHooks(::EditorExtension::kClassID, &::EditorExtension::EnsureClassRegistered, nullptr,
                           nullptr, nullptr);
    RegisterLifecycleHooks(::NamedObject::kClassID, &::NamedObject::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
#define PTEST_REGISTER(ClassName)                                                                            \
    RegisterLifecycleHooks(ClassName::kClassID, &ClassName::EnsureClassRegistered, nullptr, nullptr, nullptr);
    PTEST_REGISTER(Component)
    PTEST_REGISTER(GameObject)
    PTEST_REGISTER(Transform)
    PTEST_REGISTER(RectTransform)
    PTEST_REGISTER(Behaviour)
    PTEST_REGISTER(TextAsset)
    PTEST_REGISTER(MonoScript)
    PTEST_REGISTER(MonoBehaviour)
    PTEST_REGISTER(GameManager)
    PTEST_REGISTER(GlobalGameManager)
    PTEST_REGISTER(TimeManager)
    PTEST_REGISTER(TerrainData)
    PTEST_REGISTER(Canvas)
    PTEST_REGISTER(Rigidbody)
    PTEST_REGISTER(Rigidbody2D)
    PTEST_REGISTER(Collider2D)
    PTEST_REGISTER(BoxCollider2D)
    PTEST_REGISTER(DirectorPlayer)
    PTEST_REGISTER(Animator)
#undef PTEST_REGISTER
    InitializeAllClasses();
}
} // namespace ptest
