/*
 * Four-component float vector used for homogeneous coordinates and matrix columns and rows. It
 * builds from a Vector3f plus w, and xyz() drops w again. It offers the same value-type arithmetic
 * and free helpers as the 2D and 3D vectors, all of which treat w as an ordinary fourth component.
 */
#pragma once
#include "Math/MathUtility.h"
#include "Math/Vector3f.h"
#include <cmath>

struct Vector4f
{
    // Unlike Quaternionf, w defaults to 0, so a default Vector4f is the zero vector.
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Vector4f() = default;
    constexpr Vector4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Matrix4x4f multiplies points as (p, 1) and directions as (v, 0); this constructor builds
    // either from a Vector3f.
    constexpr Vector4f(const Vector3f& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    friend constexpr bool operator==(const Vector4f&, const Vector4f&) = default;

    // Index 3 and any index outside 0 to 2 select w.
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    // Drops w without dividing by it; Matrix4x4f::PerspectiveMultiplyPoint3 performs the divide
    // for projected points.
    constexpr Vector3f xyz() const { return {x, y, z}; }

    constexpr Vector4f operator+(const Vector4f& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4f operator-(const Vector4f& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vector4f operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vector4f operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4f operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    constexpr Vector4f& operator+=(const Vector4f& o) { return *this = *this + o; }
    constexpr Vector4f& operator-=(const Vector4f& o) { return *this = *this - o; }
    constexpr Vector4f& operator*=(float s) { return *this = *this * s; }

    static constexpr Vector4f zero() { return {0, 0, 0, 0}; }
    static constexpr Vector4f one() { return {1, 1, 1, 1}; }
};

constexpr Vector4f operator*(float s, const Vector4f& v)
{
    return v * s;
}
constexpr float Dot(const Vector4f& a, const Vector4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
constexpr float SqrMagnitude(const Vector4f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector4f& v)
{
    return std::sqrt(Dot(v, v));
}
constexpr Vector4f Scale(const Vector4f& a, const Vector4f& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
// t is not clamped, and w is interpolated like the other components.
constexpr Vector4f Lerp(const Vector4f& a, const Vector4f& b, float t)
{
    return a + (b - a) * t;
}
constexpr Vector4f Min(const Vector4f& a, const Vector4f& b)
{
    return {Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z), Min(a.w, b.w)};
}
constexpr Vector4f Max(const Vector4f& a, const Vector4f& b)
{
    return {Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z), Max(a.w, b.w)};
}
// Unit vector in the direction of v, or fallback when v is shorter than 1e-5.
inline Vector4f NormalizeSafe(const Vector4f& v, const Vector4f& fallback = Vector4f::zero())
{
    // The length includes w: (3, 0, 0, 4) has length 5 and becomes (0.6, 0, 0, 0.8). A length of
    // exactly 1e-5 still returns fallback.
    float m = Magnitude(v);
    return m > 1e-5f ? v / m : fallback;
}
// All four components, w included, must lie within epsilon.
constexpr bool CompareApproximately(const Vector4f& a, const Vector4f& b, float epsilon = kApproximateEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon) && CompareApproximately(a.w, b.w, epsilon);
}
