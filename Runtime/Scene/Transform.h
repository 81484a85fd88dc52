#pragma once
// Position, rotation and scale relative to the parent, and the parent/child links of the scene hierarchy.
#include "Core/Object/PPtr.h"
#include "Math/Quaternionf.h"
#include "Math/Vector3f.h"
#include "Scene/Component.h"
#include <vector>

class Transform : public Component
{
    PLORN_DECLARE_OBJECT(Transform, 4, Component)
    PLORN_DECLARE_SERIALIZE(Transform)
public:
    Transform(MemoryLabel label, CreationMode mode) : Component(label, mode) {}

    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    Transform* GetParent() const { return m_Father; }
    const std::vector<ImmediatePtr<Transform>>& GetChildren() const { return m_Children; }

protected:
    Quaternionf m_LocalRotation = Quaternionf::identity();
    Vector3f m_LocalPosition = Vector3f::zero();
    Vector3f m_LocalScale = Vector3f::one();
    std::vector<ImmediatePtr<Transform>> m_Children;
    ImmediatePtr<Transform> m_Father;
};

// A transform laid out by the user-interface system; its layout values are not part of this player yet.
class RectTransform : public Transform
{
    PLORN_DECLARE_OBJECT(RectTransform, 224, Transform)
    PLORN_DECLARE_SERIALIZE(RectTransform)
public:
    RectTransform(MemoryLabel label, CreationMode mode) : Transform(label, mode) {}
};
