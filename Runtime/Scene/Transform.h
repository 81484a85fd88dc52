#pragma once
// Position, rotation and scale relative to the parent, and the parent/child links of the scene hierarchy.
// World values compose the chain of ancestors; the local-to-world matrix is cached per transform.
#include "Core/Object/PPtr.h"
#include "Math/Matrix3x3f.h"
#include "Math/Matrix4x4f.h"
#include "Math/Quaternionf.h"
#include "Math/Vector3f.h"
#include "Scene/Component.h"
#include <string>
#include <vector>

class SceneRoots;

// Bits of the change mask passed to SendTransformChanged and "OnTransformChanged".
enum TransformChangeMask : uint32_t
{
    kTransformPositionChanged = 0x1,
    kTransformRotationChanged = 0x2,
    kTransformScaleChanged = 0x8,
    kTransformParentChanged = 0x20,
    kTransformFullRefresh = 0x40,
    kTransformSiblingOrderChanged = 0x80,
    kTransformChangedByAncestor = 0x100,
    kTransformTRSChanged = 0x1 | 0x2 | 0x8,
};

// Scale kinds: 0 none, bit 1 uniform, bit 2 non-uniform, bit 4 mirroring.
enum TransformScaleKind : uint8_t
{
    kNoScale = 0,
    kUniformScale = 1,
    kNonUniformScale = 2,
    kMirrorScale = 4,
};
uint8_t ComputeScaleKind(const Vector3f& scale);
uint8_t CombineScaleKinds(uint8_t a, uint8_t b);

// Options of SetParent.
enum SetParentOption : uint32_t
{
    kSetParentKeepWorldPose = 1,
    kSetParentNoMessages = 8,
};

class Transform : public Component
{
    PLORN_DECLARE_OBJECT(Transform, 4, Component)
    PLORN_DECLARE_SERIALIZE(Transform)
public:
    Transform(MemoryLabel label, CreationMode mode) : Component(label, mode) {}

    void AwakeAfterLoad(int32_t loadMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    uint32_t GetSupportedMessages() override { return 0; }

    // Local state.
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& p);
    void SetLocalRotation(const Quaternionf& q); // stored as given
    void SetLocalScale(const Vector3f& s);
    Vector3f GetLocalEulerAngles() const;
    void SetLocalEulerAngles(const Vector3f& degrees);
    void SetLocalPositionAndRotation(const Vector3f& p, const Quaternionf& q);
    void SetLocalTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s);
    // Quiet setters: no message now; the change is remembered until SendPendingChanges.
    void SetLocalPositionWithoutNotification(const Vector3f& p);
    void SetLocalRotationWithoutNotification(const Quaternionf& q);
    void SetLocalScaleWithoutNotification(const Vector3f& s);
    void SendPendingChanges();
    // Stores the values without a message (copying); the matrix cache is invalidated.
    void SetLocalTRSInternal(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
    {
        m_LocalPosition = p;
        m_LocalRotation = q;
        m_LocalScale = s;
        UpdateScaleKind();
        m_MatrixValid = false;
    }
    uint8_t GetPendingChanges() const { return m_PendingChanges; }
    uint8_t GetScaleKind() const { return m_ScaleKind; }

    // World state.
    Vector3f GetPosition() const;
    void SetPosition(const Vector3f& p);
    Quaternionf GetRotation() const;
    void SetRotation(const Quaternionf& q);
    void SetRotationSafe(const Quaternionf& q); // normalises the local result
    // Both in one walk; returns the combined scale kind of the chain.
    uint8_t GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f GetLossyScale() const;
    Matrix3x3f GetWorldRotationAndScale() const;
    const Matrix4x4f& GetLocalToWorldMatrix() const;
    uint8_t GetLocalToWorldMatrixKind() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Vector3f TransformPoint(const Vector3f& p) const;
    Vector3f InverseTransformPoint(const Vector3f& p) const;
    Vector3f TransformDirection(const Vector3f& d) const;
    Vector3f InverseTransformDirection(const Vector3f& d) const;
    Vector3f TransformVector(const Vector3f& v) const;
    Vector3f InverseTransformVector(const Vector3f& v) const;
    void RotateAround(const Vector3f& worldAxis, float angleRadians);
    void RotateAroundLocal(const Vector3f& localAxis, float angleRadians);

    // Hierarchy.
    Transform* GetParent() const { return m_Father; }
    const std::vector<ImmediatePtr<Transform>>& GetChildren() const { return m_Children; }
    std::vector<ImmediatePtr<Transform>>& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* parent) { m_Father = parent; }
    int32_t GetChildCount() const { return int32_t(m_Children.size()); }
    Transform* GetChild(int32_t index) const;
    Transform* GetRoot();
    bool SetParent(Transform* newParent, uint32_t options = kSetParentKeepWorldPose);
    int32_t GetSiblingIndex() const;
    void SetSiblingIndex(int32_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(2147483647); }
    // Detaches every child keeping its world pose. A child that refuses stays, and the loop moves on to the
    // next child instead of retrying it.
    void DetachChildren();
    Transform* Find(const char* path);
    bool IsChildOf(const Transform& other) const;
    bool GetHasChanged() const { return m_HasChanged; }
    void SetHasChanged(bool value) { m_HasChanged = value; }

    // Change notification: invalidates the cached matrices of the subtree and tells the game objects.
    void SendTransformChanged(uint32_t mask);
    // Whether "OnTransformChanged" goes to the game object (a component reports bit 8 of its messages).
    void SetWantsChangedMessage(bool value) { m_WantsChangedMessage = value; }
    bool WantsChangedMessage() const { return m_WantsChangedMessage; }

    // Root list of the scene.
    SceneRoots* GetSceneRoots() const { return m_Scene; }
    void JoinRootList(SceneRoots& roots);
    void LeaveRootList();
    Transform* GetNextRoot() const { return m_NextRoot; }

protected:
    void UpdateScaleKind() { m_ScaleKind = ComputeScaleKind(m_LocalScale); }
    void InvalidateSubtree();
    Matrix4x4f GetLocalMatrix() const;
    void ComputeWorldMatrixChain() const;
    Transform* FindRecursive(const char* path, int depth);
    void RemoveFromParentChildren();

    Quaternionf m_LocalRotation = Quaternionf::identity();
    Vector3f m_LocalPosition = Vector3f::zero();
    Vector3f m_LocalScale = Vector3f::one();
    std::vector<ImmediatePtr<Transform>> m_Children;
    ImmediatePtr<Transform> m_Father;

private:
    friend class SceneRoots;
    // The flags read by the change walk sit next to the links, ahead of the matrix.
    mutable uint8_t m_MatrixKind = 0;
    mutable bool m_MatrixValid = false;
    bool m_HasChanged = true;
    uint8_t m_PendingChanges = 0x0B;
    uint8_t m_ScaleKind = 0;
    bool m_WantsChangedMessage = false;
    mutable Matrix4x4f m_LocalToWorld;
    Transform* m_PrevRoot = nullptr;
    Transform* m_NextRoot = nullptr;
    SceneRoots* m_Scene = nullptr;
};

// A transform laid out by the user-interface system; its layout values are not part of this player yet.
class RectTransform : public Transform
{
    PLORN_DECLARE_OBJECT(RectTransform, 224, Transform)
    PLORN_DECLARE_SERIALIZE(RectTransform)
public:
    RectTransform(MemoryLabel label, CreationMode mode) : Transform(label, mode) {}
};
