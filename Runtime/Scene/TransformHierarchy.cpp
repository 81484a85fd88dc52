// The parent/child links of transforms: reparenting, sibling order, finding by path, scene root lists,
// loading and consistency repairs.
#include "Core/Log/Log.h"
#include "Scene/AwakeQueue.h"
#include "Scene/GameObject.h"
#include "Scene/SceneRoots.h"
#include "Scene/Transform.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The root list that parentless, non-persistent transforms join in SetParent and AwakeAfterLoad,
// and the fallback for "/" paths in Find.
SceneRoots* gCurrentSceneRoots = nullptr;
// Counts nested Find calls across all transforms. Each path segment re-enters Find, so beyond 2000
// levels Find returns null instead of going deeper.
int gFindNesting = 0;
constexpr int kMaxFindNesting = 2000;

// Pre-order walk: t's game object first, then each child's subtree. Null children are skipped.
void SendToGameObjectsOfSubtree(Transform& t, const MessageIdentifier& message)
{
    if (GameObject* go = t.GetGameObjectPtr())
        go->SendMessage(message);
    for (size_t i = 0; i < t.GetChildren().size(); ++i)
        if (Transform* child = t.GetChildren()[i])
            SendToGameObjectsOfSubtree(*child, message);
}

void SendToGameObjectOf(Transform* t, const MessageIdentifier& message)
{
    if (t)
        if (GameObject* go = t->GetGameObjectPtr())
            go->SendMessage(message);
}

bool IsGameObjectBeingDestroyed(const Transform* t)
{
    GameObject* go = t ? t->GetGameObjectPtr() : nullptr;
    return go && go->IsBeingDestroyed();
}

bool IsGameObjectActivating(const Transform* t)
{
    GameObject* go = t ? t->GetGameObjectPtr() : nullptr;
    return go && go->IsActivating();
}

// An exponent with all bits set means infinity or NaN, for example 0x7F800000 for positive
// infinity.
bool IsNonFinite(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits & 0x7F800000u) == 0x7F800000u;
}
} // namespace

SceneRoots* GetCurrentSceneRoots()
{
    return gCurrentSceneRoots;
}

void SetCurrentSceneRoots(SceneRoots* roots)
{
    gCurrentSceneRoots = roots;
}

SceneRoots::~SceneRoots()
{
    // Each LeaveRootList unlinks the head and advances m_First, so the loop ends once the list is
    // empty.
    while (m_First)
        m_First->LeaveRootList();
    if (gCurrentSceneRoots == this)
        gCurrentSceneRoots = nullptr;
}

void Transform::JoinRootList(SceneRoots& roots)
{
    // Joining the list it is already in does nothing. A transform in another list leaves that one
    // first, so it is never in two lists at once.
    if (m_Scene == &roots)
        return;
    LeaveRootList();
    m_Scene = &roots;
    // Appends at the end, so roots keep the order in which they joined.
    m_PrevRoot = roots.m_Last;
    m_NextRoot = nullptr;
    if (roots.m_Last)
        roots.m_Last->m_NextRoot = this;
    else
        roots.m_First = this;
    roots.m_Last = this;
    ++roots.m_Count;
}

void Transform::LeaveRootList()
{
    if (!m_Scene)
        return;
    // Unlinking a doubly linked node; the head and tail pointers of the list are updated when this
    // node was at either end.
    if (m_PrevRoot)
        m_PrevRoot->m_NextRoot = m_NextRoot;
    else
        m_Scene->m_First = m_NextRoot;
    if (m_NextRoot)
        m_NextRoot->m_PrevRoot = m_PrevRoot;
    else
        m_Scene->m_Last = m_PrevRoot;
    --m_Scene->m_Count;
    m_Scene = nullptr;
    m_PrevRoot = m_NextRoot = nullptr;
}

void Transform::CleanupBeforeDestroy()
{
    // Unlinked before the base cleanup, so the list never points at a destroyed transform.
    LeaveRootList();
    Super::CleanupBeforeDestroy();
}

Transform* Transform::GetChild(int32_t index) const
{
    // Negative or past-the-end indices give null.
    return (index >= 0 && size_t(index) < m_Children.size()) ? m_Children[size_t(index)].Get() : nullptr;
}

Transform* Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father)
        t = t->m_Father;
    return t;
}

bool Transform::IsChildOf(const Transform& other) const
{
    // The walk starts at this transform, so a transform counts as a child of itself.
    for (const Transform* t = this; t; t = t->m_Father)
        if (t == &other)
            return true;
    return false;
}

void Transform::RemoveFromParentChildren()
{
    Transform* parent = m_Father;
    if (!parent)
        return;
    auto& siblings = parent->m_Children;
    // Only the first matching entry is erased. m_Father is left for the caller to set.
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
        if (it->Get() == this)
        {
            siblings.erase(it);
            break;
        }
}

bool Transform::SetParent(Transform* newParent, uint32_t options)
{
    Transform* oldParent = m_Father;
    // Setting the same parent returns success with no messages.
    if (newParent == oldParent)
        return true;
    if (IsGameObjectBeingDestroyed(this) || IsGameObjectBeingDestroyed(newParent))
        return false;
    if (IsGameObjectActivating(oldParent) || IsGameObjectActivating(newParent))
    {
        ErrorStringObject(GetInstanceID(),
                          "Cannot change GameObject hierarchy while activating or deactivating the parent.");
        return false;
    }
    // Also refuses newParent == this, because IsChildOf includes the transform itself.
    if (newParent && newParent->IsChildOf(*this))
        return false;

    const bool messages = !(options & kSetParentNoMessages);
    if (messages)
        SendToGameObjectsOfSubtree(*this, Messages::kOnBeforeTransformParentChanged);

    const bool keepWorldPose = (options & kSetParentKeepWorldPose) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    // The world pose is captured before any relinking and is restored after the new parent is set.
    if (keepWorldPose)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }

    // A message handler may have changed the hierarchy above; take the links as they are now.
    oldParent = m_Father;
    // The old parent is dropped and the new one gains the child at the end of its list, before
    // m_Father changes.
    RemoveFromParentChildren();
    if (newParent)
        newParent->m_Children.push_back(this);
    m_Father = newParent;

    // A transform that had no parent was a root, so it leaves the root list; one that becomes
    // parentless joins the current list unless it is persistent.
    if (!oldParent)
        LeaveRootList();
    if (!newParent && !IsPersistent() && gCurrentSceneRoots)
        JoinRootList(*gCurrentSceneRoots);

    // The game objects below may have become active or inactive with their new parent.
    if (GameObject* go = m_GameObject)
    {
        AwakeQueue queue;
        go->ActivateAwakeRecursively(queue, 0);
        queue.AwakeAll(8);
    }

    // With kSetParentNoMessages the local values stay unchanged, even when kSetParentKeepWorldPose
    // is set.
    if (messages)
    {
        if (keepWorldPose)
        {
            m_LocalPosition = newParent ? newParent->InverseTransformPoint(worldPosition) : worldPosition;
            m_LocalRotation =
                NormalizeSafe(newParent ? Inverse(newParent->GetRotation()) * worldRotation : worldRotation);
            // The new world rotation-and-scale is measured with unit local scale, and the local
            // scale is then the diagonal of its inverse times the old world matrix. Example: an
            // unrotated parent scaled (2,2,2) and an old world scale of 1 give 0.5. Off-diagonal
            // terms are dropped.
            m_LocalScale = Vector3f::one();
            Matrix3x3f m = GetWorldRotationAndScale();
            Matrix3x3f inverse;
            Invert(m, inverse);
            Matrix3x3f s = inverse * worldRotationAndScale;
            m_LocalScale = Vector3f(s.Get(0, 0), s.Get(1, 1), s.Get(2, 2));
            UpdateScaleKind();
            SendTransformChanged(kTransformParentChanged);
        }
        else
            SendTransformChanged(kTransformParentChanged | kTransformTRSChanged);
        SendToGameObjectOf(oldParent, Messages::kOnTransformChildrenChanged);
        SendToGameObjectOf(newParent, Messages::kOnTransformChildrenChanged);
    }
    // Runs even without messages, so the cached matrices of the moved subtree are always rebuilt.
    InvalidateSubtree();
    return true;
}

int32_t Transform::GetSiblingIndex() const
{
    Transform* parent = m_Father;
    // Roots, and a child missing from its parent's list, report 0.
    if (!parent)
        return 0;
    const auto& siblings = parent->m_Children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].Get() == this)
            return int32_t(i);
    return 0;
}

void Transform::SetSiblingIndex(int32_t index)
{
    Transform* parent = m_Father;
    if (!parent)
        return;
    auto& siblings = parent->m_Children;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const ImmediatePtr<Transform>& p) { return p.Get() == this; });
    if (it == siblings.end())
        return;
    size_t current = size_t(it - siblings.begin());
    // Clamped to the valid range. Example: with 3 siblings, SetAsLastSibling's index 2147483647
    // becomes 2, and -5 becomes 0.
    size_t target = index < 0 ? 0 : std::min(size_t(index), siblings.size() - 1);
    if (target == current)
        return;
    // After the erase, inserting at target leaves the transform exactly at index target.
    siblings.erase(it);
    siblings.insert(siblings.begin() + ptrdiff_t(target), ImmediatePtr<Transform>(this));
    SendTransformChanged(kTransformSiblingOrderChanged);
}

void Transform::DetachChildren()
{
    // A child whose SetParent refuses would stay first forever; skip it and go on with the next one.
    size_t index = 0;
    while (index < m_Children.size())
    {
        Transform* child = m_Children[index];
        // A successful SetParent removes the child from m_Children, so the same index now holds
        // the next child.
        if (!child || !child->SetParent(nullptr, kSetParentKeepWorldPose))
            ++index;
    }
}

Transform* Transform::Find(const char* path)
{
    // A null path gives null.
    if (!path || gFindNesting > kMaxFindNesting)
        return nullptr;
    ++gFindNesting;
    Transform* result = FindRecursive(path, 0);
    --gFindNesting;
    return result;
}

Transform* Transform::FindRecursive(const char* path, int)
{
    // An empty path, including the remainder after a trailing slash, names this transform.
    if (*path == '\0')
        return this;
    if (*path == '/')
    {
        // A leading "/" names a root, looked up in the list of this transform's root, or in the
        // current list when that root is in none. The rest of the path is resolved from the
        // matching root.
        const char* rest = path + 1;
        const char* slash = std::strchr(rest, '/');
        size_t length = slash ? size_t(slash - rest) : std::strlen(rest);
        const char* after = slash ? slash + 1 : rest + length;
        SceneRoots* roots = GetRoot()->m_Scene ? GetRoot()->m_Scene : gCurrentSceneRoots;
        if (!roots)
            return nullptr;
        for (Transform* r = roots->First(); r; r = r->m_NextRoot)
        {
            std::string name = r->GetName();
            if (name.size() == length && std::memcmp(name.data(), rest, length) == 0)
                if (Transform* found = r->Find(after))
                    return found;
        }
        return nullptr;
    }
    const char* slash = std::strchr(path, '/');
    size_t length = slash ? size_t(slash - path) : std::strlen(path);
    const char* rest = slash ? slash + 1 : path + length;
    // ".." moves to the parent; from a root it gives null.
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        Transform* parent = m_Father;
        return parent ? parent->Find(rest) : nullptr;
    }
    // Names must match exactly in length and bytes. When several children share a name, each is
    // tried in order and the first whose remainder resolves wins.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (!child)
            continue;
        std::string name = child->GetName();
        if (name.size() == length && std::memcmp(name.data(), path, length) == 0)
            if (Transform* found = child->Find(rest))
                return found;
    }
    return nullptr;
}

void Transform::AwakeAfterLoad(int32_t loadMode)
{
    Super::AwakeAfterLoad(loadMode);
    if (loadMode != 8) // an activation pass leaves the pose alone
    {
        // The scale kind is refreshed from the loaded scale before the message, so the matrices
        // rebuilt in response use it.
        InvalidateSubtree();
        UpdateScaleKind();
        SendTransformChanged(kTransformFullRefresh | kTransformTRSChanged);
    }
    // Only parentless, non-persistent transforms that are in no list join the current one.
    if (!m_Father && !IsPersistent() && !m_Scene && gCurrentSceneRoots)
        JoinRootList(*gCurrentSceneRoots);
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    float* values[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                       &m_LocalScale.y,    &m_LocalScale.z};
    // Infinite and NaN components become 0 before the rotation is normalised.
    for (float* v : values)
        if (IsNonFinite(*v))
            *v = 0.0f;
    m_LocalRotation = NormalizeSafe(m_LocalRotation);

    // Repairs the upward link: a parent that does not list this transform gets it appended.
    if (Transform* parent = m_Father)
    {
        auto& siblings = parent->m_Children;
        if (std::none_of(siblings.begin(), siblings.end(), [this](const auto& p) { return p.Get() == this; }))
            siblings.push_back(this);
    }
    std::vector<Transform*> seen;
    // i advances only when the entry is kept; each erase brings the next entry to index i. Null
    // entries, entries whose parent is another transform, and repeated entries are removed.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (!child)
        {
            ErrorStringObject(GetInstanceID(), "CheckConsistency: Transform child can't be loaded");
            m_Children.erase(m_Children.begin() + ptrdiff_t(i));
            continue;
        }
        if (child->m_Father.Get() != this)
        {
            ErrorStringObject(GetInstanceID(), "CheckConsistency: Transform child has another parent");
            m_Children.erase(m_Children.begin() + ptrdiff_t(i));
            continue;
        }
        if (std::find(seen.begin(), seen.end(), child) != seen.end())
        {
            ErrorStringObject(GetInstanceID(),
                              "CheckConsistency: Transform child is linked multiple times to "
                              "parent; removed extraneous links from parent");
            m_Children.erase(m_Children.begin() + ptrdiff_t(i));
            continue;
        }
        seen.push_back(child);
        ++i;
    }
}
