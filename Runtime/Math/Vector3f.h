#pragma once
#include "Math/MathUtility.h"
#include <cmath>

struct Vector3f
{
    float x = 0, y = 0, z = 0;

    constexpr Vector3f() = default;
    constexpr Vector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    friend constexpr bool operator==(const Vector3f&, const Vector3f&) = default;

    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vector3f operator+(const Vector3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3f operator-(const Vector3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3f operator-() const { return {-x, -y, -z}; }
    constexpr Vector3f operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3f operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3f& operator+=(const Vector3f& o) { return *this = *this + o; }
    constexpr Vector3f& operator-=(const Vector3f& o) { return *this = *this - o; }
    constexpr Vector3f& operator*=(float s) { return *this = *this * s; }
    constexpr Vector3f& operator/=(float s) { return *this = *this / s; }

    static constexpr Vector3f zero() { return {0, 0, 0}; }
    static constexpr Vector3f one() { return {1, 1, 1}; }
    static constexpr Vector3f xAxis() { return {1, 0, 0}; }
    static constexpr Vector3f yAxis() { return {0, 1, 0}; }
    static constexpr Vector3f zAxis() { return {0, 0, 1}; }
};

constexpr Vector3f operator*(float s, const Vector3f& v)
{
    return v * s;
}
constexpr float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(Dot(v, v));
}
inline float Distance(const Vector3f& a, const Vector3f& b)
{
    return Magnitude(a - b);
}
// Component-wise product.
constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
constexpr Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}
constexpr Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return {Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z)};
}
constexpr Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return {Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z)};
}
constexpr Vector3f Abs(const Vector3f& v)
{
    return {Abs(v.x), Abs(v.y), Abs(v.z)};
}
// Divides by the length; the caller guarantees a non-zero vector.
inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}
// Unit vector in the direction of v, or fallback when v is shorter than 1e-5.
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f::zero())
{
    float m = Magnitude(v);
    return m > 1e-5f ? v / m : fallback;
}
// Projection of v onto the line through the origin along onto (zero when onto is zero).
constexpr Vector3f Project(const Vector3f& v, const Vector3f& onto)
{
    float d = Dot(onto, onto);
    return d > 0 ? onto * (Dot(v, onto) / d) : Vector3f::zero();
}
// Mirror of the incoming direction about the plane with the unit normal n.
constexpr Vector3f Reflect(const Vector3f& v, const Vector3f& n)
{
    return v - n * (2.0f * Dot(v, n));
}
// Angle in radians between two vectors; 0 when either is zero.
inline float Angle(const Vector3f& a, const Vector3f& b)
{
    float d = std::sqrt(SqrMagnitude(a) * SqrMagnitude(b));
    if (d < 1e-15f)
        return 0;
    return std::acos(Clamp(Dot(a, b) / d, -1.0f, 1.0f));
}
// Some unit vector perpendicular to the unit vector n.
inline Vector3f OrthoNormalVector(const Vector3f& n)
{
    // Cross with the coordinate axis least aligned with n.
    Vector3f a = Abs(n);
    Vector3f axis = (a.x <= a.y && a.x <= a.z) ? Vector3f::xAxis()
                    : (a.y <= a.z)             ? Vector3f::yAxis()
                                               : Vector3f::zAxis();
    return Normalize(Cross(n, axis));
}
constexpr bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = kApproximateEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon);
}
inline bool IsFinite(const Vector3f& v)
{
    return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}
