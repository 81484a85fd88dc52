#pragma once
#include "Math/MathUtility.h"
#include "Math/Vector3f.h"

struct Matrix4x4f;
struct Matrix3x3f;

// Axis-aligned box stored as centre and half extent (serialized as "m_Center", "m_Extent"). Boxes are
// closed: points on the faces are inside, and boxes that touch intersect.
struct AABB
{
    Vector3f center;
    Vector3f extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& c, const Vector3f& e) : center(c), extent(e) {}
    friend constexpr bool operator==(const AABB&, const AABB&) = default;

    static constexpr AABB FromMinMax(const Vector3f& min, const Vector3f& max)
    {
        return {(min + max) * 0.5f, (max - min) * 0.5f};
    }

    constexpr Vector3f GetMin() const { return center - extent; }
    constexpr Vector3f GetMax() const { return center + extent; }
    constexpr Vector3f GetSize() const { return extent * 2.0f; }
    constexpr void SetMinMax(const Vector3f& min, const Vector3f& max) { *this = FromMinMax(min, max); }

    // Grows the box just enough to hold the point or the other box.
    constexpr void Encapsulate(const Vector3f& p) { SetMinMax(Min(GetMin(), p), Max(GetMax(), p)); }
    constexpr void Encapsulate(const AABB& b)
    {
        SetMinMax(Min(GetMin(), b.GetMin()), Max(GetMax(), b.GetMax()));
    }
    // Adds amount to the half extent on every axis.
    constexpr void Expand(float amount) { extent += Vector3f(amount, amount, amount); }

    constexpr bool Contains(const Vector3f& p) const
    {
        Vector3f lo = GetMin(), hi = GetMax();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    constexpr bool Intersects(const AABB& b) const
    {
        Vector3f d = Abs(center - b.center);
        Vector3f e = extent + b.extent;
        return d.x <= e.x && d.y <= e.y && d.z <= e.z;
    }
    // Squared distance from p to the nearest point of the box (0 inside).
    constexpr float SqrDistance(const Vector3f& p) const
    {
        Vector3f closest = Max(GetMin(), Min(GetMax(), p));
        return SqrMagnitude(p - closest);
    }
};

// Smallest axis-aligned box around the transformed box (the transform is affine). The box of the eight
// transformed corners: the centre maps as a point and each new half extent is the sum of
// |M(i, j)| * extent[j].
AABB TransformAABB(const AABB& box, const Matrix4x4f& m);
// The same for a rotation-and-scale matrix followed by a translation.
AABB TransformAABB(const AABB& box, const Vector3f& translation, const Matrix3x3f& rotationAndScale);

constexpr bool CompareApproximately(const AABB& a, const AABB& b, float epsilon = kApproximateEpsilon)
{
    return CompareApproximately(a.center, b.center, epsilon) &&
           CompareApproximately(a.extent, b.extent, epsilon);
}
