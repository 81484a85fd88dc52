// Local and world state of transforms: setters, change notification, the cached world matrices.
#include "Scene/Transform.h"
#include "Scene/GameObject.h"
#include "Scene/SceneRoots.h"
#include <cmath>

// Classifies a local scale with a tolerance of 1e-4 per comparison. Examples: (1,1,1) gives
// kNoScale, (2,2,2) gives kUniformScale, (-1,-1,-1) gives non-uniform plus mirror, (1,2,3) gives
// non-uniform, and (1,-2,3) gives non-uniform plus mirror because the product of the components is
// negative.
uint8_t ComputeScaleKind(const Vector3f& s)
{
    const float e = 1e-4f;
    if (std::fabs(s.x - s.y) <= e && std::fabs(s.y - s.z) <= e)
    {
        if (std::fabs(s.x - 1.0f) <= e)
            return kNoScale;
        return s.x < 0.0f ? uint8_t(kNonUniformScale | kMirrorScale) : uint8_t(kUniformScale);
    }
    return (s.x * s.y * s.z < 0.0f) ? uint8_t(kNonUniformScale | kMirrorScale) : uint8_t(kNonUniformScale);
}

// Mirror bits combine by XOR, so two mirroring scales cancel, while the other bits combine by OR.
// Example: uniform (1) with non-uniform mirrored (6) gives 4 | 3 = 7, and the uniform bit is then
// dropped, leaving 6. Two kinds of 6 give 2. kNoScale combined with any kind returns that kind.
uint8_t CombineScaleKinds(uint8_t a, uint8_t b)
{
    uint8_t r = uint8_t(((a ^ b) & kMirrorScale) | ((a | b) & ~kMirrorScale));
    // Non-uniform wins over uniform, so the result never carries both bits.
    if (r & kNonUniformScale)
        r = uint8_t(r & ~kUniformScale);
    return r;
}

namespace
{
// a * b for affine matrices (last row 0, 0, 0, 1).
inline void MultiplyAffine(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& r)
{
    const float* A = a.m;
    const float* B = b.m;
    // Column-major: column c of r is the 3x3 part of a applied to column c of b. The four values
    // of column c are read into locals first, but r must still be a different matrix from a,
    // because later columns keep reading A.
    for (int c = 0; c < 4; ++c)
    {
        const float b0 = B[c * 4], b1 = B[c * 4 + 1], b2 = B[c * 4 + 2];
        r.m[c * 4 + 0] = A[0] * b0 + A[4] * b1 + A[8] * b2;
        r.m[c * 4 + 1] = A[1] * b0 + A[5] * b1 + A[9] * b2;
        r.m[c * 4 + 2] = A[2] * b0 + A[6] * b1 + A[10] * b2;
        r.m[c * 4 + 3] = 0.0f;
    }
    // For column 3, the loop has already rotated and scaled b's translation; adding a's
    // translation completes it.
    r.m[12] += A[12];
    r.m[13] += A[13];
    r.m[14] += A[14];
    r.m[15] = 1.0f;
}

// T * R * S of a unit quaternion, written out so that the world-matrix walk needs no calls.
inline void ComposeTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s, Matrix4x4f& out)
{
    // The doubled components let each entry be a single product, as in the usual unit-quaternion
    // to matrix expansion. Each column is then multiplied by one scale component, which gives R *
    // S.
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    float* m = out.m;
    m[0] = (1.0f - (yy + zz)) * s.x;
    m[1] = (xy + wz) * s.x;
    m[2] = (xz - wy) * s.x;
    m[3] = 0.0f;
    m[4] = (xy - wz) * s.y;
    m[5] = (1.0f - (xx + zz)) * s.y;
    m[6] = (yz + wx) * s.y;
    m[7] = 0.0f;
    m[8] = (xz + wy) * s.z;
    m[9] = (yz - wx) * s.z;
    m[10] = (1.0f - (xx + yy)) * s.z;
    m[11] = 0.0f;
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    m[15] = 1.0f;
}

inline float SafeInverse(float s)
{
    // Components within 1e-5 of zero invert to 0 rather than to a huge value. Example: a scale of
    // 0 makes that coordinate 0 in the inverse transforms.
    return std::fabs(s) <= 1e-5f ? 0.0f : 1.0f / s;
}
} // namespace

// ---- Change notification -------------------------------------------------------------------------------

void Transform::SendTransformChanged(uint32_t mask)
{
    // The cached world matrix is dropped first, so a handler that asks for the matrix during the
    // message gets it recomputed.
    m_MatrixValid = false;
    // Changes stored by the quiet setters are drained here and sent together with this mask. Each
    // child's own call drains that child's pending bits as well.
    const uint32_t pending = m_PendingChanges;
    m_PendingChanges = 0;
    m_HasChanged = true;
    const uint32_t combined = mask | pending;
    // Children always get the ancestor bit and the position bit, because any change to an ancestor
    // moves their world position.
    const uint32_t childMask = combined | kTransformChangedByAncestor | kTransformPositionChanged;
    // When pending bits were drained, the ancestor bit is removed from this transform's own
    // message.
    const uint32_t messageMask =
        pending != 0 ? (combined & ~uint32_t(kTransformChangedByAncestor)) : combined;

    if (GameObject* go = m_GameObject)
    {
        // A sibling-order change causes a parent-changed message only when the game object wants
        // change messages; a parent change causes one in either case.
        if (m_WantsChangedMessage)
        {
            MessageData data = MessageData::Int(int32_t(messageMask));
            go->SendMessageAny(Messages::kOnTransformChanged, data);
            if (messageMask & (kTransformParentChanged | kTransformSiblingOrderChanged))
            {
                go->InvalidateActiveCache();
                go->SendMessage(Messages::kOnTransformParentChanged);
            }
        }
        else if (messageMask & kTransformParentChanged)
        {
            go->InvalidateActiveCache();
            go->SendMessage(Messages::kOnTransformParentChanged);
        }
    }
    // The walk always visits the whole subtree, even where the matrices are already invalid.
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->SendTransformChanged(childMask);
}

// Unlike SendTransformChanged, this sends no messages and leaves pending bits alone.
void Transform::InvalidateSubtree()
{
    m_MatrixValid = false;
    m_HasChanged = true;
    for (Transform* child : m_Children)
        if (child)
            child->InvalidateSubtree();
}

// ---- Local setters -------------------------------------------------------------------------------------

void Transform::SetLocalPosition(const Vector3f& p)
{
    // Exact comparison: any difference at all notifies.
    if (p == m_LocalPosition)
        return;
    m_LocalPosition = p;
    SendTransformChanged(kTransformPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& q)
{
    if (q == m_LocalRotation)
        return;
    m_LocalRotation = q;
    SendTransformChanged(kTransformRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& s)
{
    if (s == m_LocalScale)
        return;
    m_LocalScale = s;
    // The scale kind must be refreshed before the message, because the matrix rebuild reads it.
    UpdateScaleKind();
    SendTransformChanged(kTransformTRSChanged);
}

Vector3f Transform::GetLocalEulerAngles() const
{
    return QuaternionToEulerDegrees(m_LocalRotation);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    SetLocalRotation(EulerDegreesToQuaternion(degrees));
}

void Transform::SetLocalPositionAndRotation(const Vector3f& p, const Quaternionf& q)
{
    if (p == m_LocalPosition && q == m_LocalRotation)
        return;
    m_LocalPosition = p;
    m_LocalRotation = q;
    SendTransformChanged(kTransformPositionChanged | kTransformRotationChanged);
}

void Transform::SetLocalTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    // The rotation is normalised before the comparison, so a non-unit copy of the current rotation
    // counts as no change.
    const Quaternionf n = NormalizeSafe(q);
    if (p == m_LocalPosition && n == m_LocalRotation && s == m_LocalScale)
        return;
    const bool scaleChanged = !(s == m_LocalScale);
    m_LocalPosition = p;
    m_LocalRotation = n;
    m_LocalScale = s;
    if (scaleChanged)
    {
        UpdateScaleKind();
        SendTransformChanged(kTransformTRSChanged);
    }
    else
        SendTransformChanged(kTransformPositionChanged | kTransformRotationChanged);
}

void Transform::SetLocalPositionWithoutNotification(const Vector3f& p)
{
    // Differences up to 1e-10 in squared length are ignored. Until SendPendingChanges runs,
    // m_MatrixValid is left as it was.
    if (SqrMagnitude(p - m_LocalPosition) <= 1e-10f)
        return;
    m_LocalPosition = p;
    m_PendingChanges |= kTransformPositionChanged;
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& q)
{
    // q and -q describe the same rotation, so a value close to either is ignored.
    if (SqrMagnitude(q - m_LocalRotation) <= 1e-10f || SqrMagnitude(q + m_LocalRotation) <= 1e-10f)
        return;
    m_LocalRotation = q;
    m_PendingChanges |= kTransformRotationChanged;
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& s)
{
    if (SqrMagnitude(s - m_LocalScale) <= 1e-10f)
        return;
    m_LocalScale = s;
    UpdateScaleKind();
    m_PendingChanges |= kTransformScaleChanged;
}

void Transform::SendPendingChanges()
{
    // SendTransformChanged already drains the pending bits of the whole subtree, so the walk only
    // goes deeper where this transform has nothing pending.
    if (m_PendingChanges != 0)
    {
        SendTransformChanged(m_PendingChanges);
        return;
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->SendPendingChanges();
}

void Transform::Reset()
{
    Super::Reset();
    m_LocalPosition = Vector3f::zero();
    m_LocalRotation = Quaternionf::identity();
    m_LocalScale = Vector3f::one();
    UpdateScaleKind();
    m_MatrixValid = false;
    m_HasChanged = true;
    // A transform without a game object gets its fields and flags reset but sends no message.
    if (m_GameObject)
        SendTransformChanged(kTransformTRSChanged);
}

// ---- World state ---------------------------------------------------------------------------------------

uint8_t Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    Vector3f p = m_LocalPosition;
    Quaternionf q = m_LocalRotation;
    uint8_t kind = m_ScaleKind;
    // Each ancestor applies its own scale, then rotation, then translation, so the position is
    // exact. The rotation composes only the ancestors' rotations and does not reflect their scale.
    for (const Transform* a = m_Father; a; a = a->m_Father)
    {
        p = a->m_LocalRotation * Scale(a->m_LocalScale, p) + a->m_LocalPosition;
        q = a->m_LocalRotation * q;
        kind = CombineScaleKinds(kind, a->m_ScaleKind);
    }
    position = p;
    rotation = q;
    return kind;
}

Vector3f Transform::GetPosition() const
{
    Vector3f p = m_LocalPosition;
    for (const Transform* a = m_Father; a; a = a->m_Father)
        p = a->m_LocalRotation * Scale(a->m_LocalScale, p) + a->m_LocalPosition;
    return p;
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf q = m_LocalRotation;
    for (const Transform* a = m_Father; a; a = a->m_Father)
        q = a->m_LocalRotation * q;
    return q;
}

void Transform::SetPosition(const Vector3f& p)
{
    // The parent's inverse point transform undoes the parent and all its ancestors, including zero
    // scales mapped through SafeInverse.
    Transform* parent = m_Father;
    SetLocalPosition(parent ? parent->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternionf& q)
{
    Transform* parent = m_Father;
    // The result is not normalised; SetRotationSafe is the variant that normalises.
    SetLocalRotation(parent ? Inverse(parent->GetRotation()) * q : q);
}

void Transform::SetRotationSafe(const Quaternionf& q)
{
    Transform* parent = m_Father;
    SetLocalRotation(NormalizeSafe(parent ? Inverse(parent->GetRotation()) * q : q));
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f r;
    QuaternionToMatrix(m_LocalRotation, r);
    Matrix3x3f local = r * Matrix3x3f::FromScale(m_LocalScale);
    Transform* parent = m_Father;
    // Recurses to the root and multiplies top-down, so the result is R*S of the root times each
    // descendant's R*S, down to this one.
    return parent ? parent->GetWorldRotationAndScale() * local : local;
}

Vector3f Transform::GetLossyScale() const
{
    return ::GetLossyScale(GetWorldRotationAndScale(), GetRotation());
}

Matrix4x4f Transform::GetLocalMatrix() const
{
    Matrix4x4f m;
    // A scale within 1e-4 of (1,1,1) is classified as kNoScale, and the matrix then uses exactly
    // one. Example: (1.00005, 1.00005, 1.00005) is built as 1.
    ComposeTRS(m_LocalPosition, m_LocalRotation, m_ScaleKind == kNoScale ? Vector3f::one() : m_LocalScale, m);
    return m;
}

void Transform::ComputeWorldMatrixChain() const
{
    // This transform and up to 30 invalid ancestors, computed from the top down without recursion; a longer
    // invalid chain computes its upper part first.
    const Transform* chain[31];
    int count = 0;
    const Transform* t = this;
    // The walk stops at the first valid ancestor, at the root, or after 31 entries.
    while (t && !t->m_MatrixValid && count < 31)
    {
        chain[count++] = t;
        t = t->m_Father;
    }
    // Example: with 40 invalid transforms, the first 31 are collected, the recursive call builds
    // the remaining 9, and this loop then starts from the 31st ancestor's fresh matrix.
    if (t && !t->m_MatrixValid)
        t->ComputeWorldMatrixChain();
    // The fields are mutable, so this const method can fill every collected transform's cache.
    const Matrix4x4f* parentMatrix = t ? &t->m_LocalToWorld : nullptr;
    uint8_t parentKind = t ? t->m_MatrixKind : 0;
    for (int i = count - 1; i >= 0; --i)
    {
        const Transform* c = chain[i];
        if (parentMatrix)
        {
            MultiplyAffine(*parentMatrix, c->GetLocalMatrix(), c->m_LocalToWorld);
            c->m_MatrixKind = CombineScaleKinds(parentKind, c->m_ScaleKind);
        }
        else
        {
            c->m_LocalToWorld = c->GetLocalMatrix();
            c->m_MatrixKind = c->m_ScaleKind;
        }
        // Each transform is marked valid as soon as its matrix is built, so the next one down can
        // use that matrix as its parent.
        c->m_MatrixValid = true;
        parentMatrix = &c->m_LocalToWorld;
        parentKind = c->m_MatrixKind;
    }
}

const Matrix4x4f& Transform::GetLocalToWorldMatrix() const
{
    if (!m_MatrixValid)
        ComputeWorldMatrixChain();
    return m_LocalToWorld;
}

uint8_t Transform::GetLocalToWorldMatrixKind() const
{
    // Called only for its side effect of making m_MatrixKind current.
    GetLocalToWorldMatrix();
    return m_MatrixKind;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f inverseLocal;
    inverseLocal.SetTRSInverse(m_LocalPosition, m_LocalRotation, m_LocalScale);
    Transform* parent = m_Father;
    // The local inverse is on the left; each call recurses to the root and does not use the cached
    // matrix.
    return parent ? inverseLocal * parent->GetWorldToLocalMatrix() : inverseLocal;
}

Vector3f Transform::TransformPoint(const Vector3f& p) const
{
    Vector3f r = p;
    // Starts with this transform's own local TRS, unlike GetPosition, and so maps a point given in
    // this transform's local space.
    for (const Transform* a = this; a; a = a->m_Father)
        r = a->m_LocalRotation * Scale(a->m_LocalScale, r) + a->m_LocalPosition;
    return r;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& p) const
{
    Transform* parent = m_Father;
    // Undoes the ancestors from the root down, then this transform's translation, rotation and
    // scale, in that order.
    Vector3f r = parent ? parent->InverseTransformPoint(p) : p;
    r = Inverse(m_LocalRotation) * (r - m_LocalPosition);
    return {r.x * SafeInverse(m_LocalScale.x), r.y * SafeInverse(m_LocalScale.y),
            r.z * SafeInverse(m_LocalScale.z)};
}

Vector3f Transform::TransformDirection(const Vector3f& d) const
{
    // Rotation only; scale is ignored, so the length of d is kept.
    return GetRotation() * d;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& d) const
{
    return Inverse(GetRotation()) * d;
}

Vector3f Transform::TransformVector(const Vector3f& v) const
{
    // Scale and rotation of each level, but no translation.
    Vector3f r = v;
    for (const Transform* a = this; a; a = a->m_Father)
        r = a->m_LocalRotation * Scale(a->m_LocalScale, r);
    return r;
}

Vector3f Transform::InverseTransformVector(const Vector3f& v) const
{
    Transform* parent = m_Father;
    Vector3f r = parent ? parent->InverseTransformVector(v) : v;
    r = Inverse(m_LocalRotation) * r;
    return {r.x * SafeInverse(m_LocalScale.x), r.y * SafeInverse(m_LocalScale.y),
            r.z * SafeInverse(m_LocalScale.z)};
}

void Transform::RotateAroundLocal(const Vector3f& localAxis, float angleRadians)
{
    // Right-multiplying rotates about the axis as seen in this transform's own frame. Normalising
    // keeps repeated rotations from drifting off unit length. A message is sent even for a zero
    // angle.
    m_LocalRotation = NormalizeSafe(m_LocalRotation * AngleAxisToQuaternion(angleRadians, localAxis));
    SendTransformChanged(kTransformRotationChanged);
}

void Transform::RotateAround(const Vector3f& worldAxis, float angleRadians)
{
    // The world axis is expressed in local space through the inverse world rotation.
    Vector3f localAxis = Inverse(GetRotation()) * worldAxis;
    // An axis with a squared length up to 1e-5 leaves the rotation and sends nothing.
    if (SqrMagnitude(localAxis) <= 1e-5f)
        return;
    localAxis = Normalize(localAxis);
    m_LocalRotation = NormalizeSafe(m_LocalRotation * AngleAxisToQuaternion(angleRadians, localAxis));
    SendTransformChanged(kTransformRotationChanged);
}
