#pragma once
#include "Math/Vector3f.h"

// Axis-aligned box stored as centre and half extent (serialized as "m_Center", "m_Extent").
struct AABB
{
    Vector3f center;
    Vector3f extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& c, const Vector3f& e) : center(c), extent(e) {}
    friend constexpr bool operator==(const AABB&, const AABB&) = default;

    constexpr Vector3f GetMin() const { return center - extent; }
    constexpr Vector3f GetMax() const { return center + extent; }
};
