/*
 * Plain 2D float vector with value-type arithmetic and free helpers (dot, length, component-wise
 * min, max and abs, interpolation, normalisation, approximate comparison) that follow the same
 * pattern as the 3D and 4D vectors.
 */
#pragma once
#include "Math/MathUtility.h"
#include <cmath>

struct Vector2f
{
    float x = 0, y = 0;

    constexpr Vector2f() = default;
    constexpr Vector2f(float x_, float y_) : x(x_), y(y_) {}
    friend constexpr bool operator==(const Vector2f&, const Vector2f&) = default;

    // Any index other than 0 selects y, so v[1], v[2] and v[-1] all return y.
    constexpr float operator[](int i) const { return i == 0 ? x : y; }
    constexpr float& operator[](int i) { return i == 0 ? x : y; }

    constexpr Vector2f operator+(const Vector2f& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2f operator-(const Vector2f& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2f operator-() const { return {-x, -y}; }
    constexpr Vector2f operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2f operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2f& operator+=(const Vector2f& o) { return *this = *this + o; }
    constexpr Vector2f& operator-=(const Vector2f& o) { return *this = *this - o; }
    constexpr Vector2f& operator*=(float s) { return *this = *this * s; }
    constexpr Vector2f& operator/=(float s) { return *this = *this / s; }

    static constexpr Vector2f zero() { return {0, 0}; }
    static constexpr Vector2f one() { return {1, 1}; }
};

// Lets the scalar come first, as in 2 * v, with the same result as v * 2.
constexpr Vector2f operator*(float s, const Vector2f& v)
{
    return v * s;
}
constexpr float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
constexpr float SqrMagnitude(const Vector2f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector2f& v)
{
    return std::sqrt(Dot(v, v));
}
// Component-wise product: Scale((2, 3), (4, 5)) is (8, 15).
constexpr Vector2f Scale(const Vector2f& a, const Vector2f& b)
{
    return {a.x * b.x, a.y * b.y};
}
// t is not clamped: from (0, 0) to (1, 1) with t = 2 gives (2, 2), and t = -1 gives (-1, -1).
constexpr Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t)
{
    return a + (b - a) * t;
}
constexpr Vector2f Min(const Vector2f& a, const Vector2f& b)
{
    return {Min(a.x, b.x), Min(a.y, b.y)};
}
constexpr Vector2f Max(const Vector2f& a, const Vector2f& b)
{
    return {Max(a.x, b.x), Max(a.y, b.y)};
}
constexpr Vector2f Abs(const Vector2f& v)
{
    return {Abs(v.x), Abs(v.y)};
}
// Unit vector in the direction of v, or fallback when v is shorter than 1e-5.
inline Vector2f NormalizeSafe(const Vector2f& v, const Vector2f& fallback = Vector2f::zero())
{
    // The test is strict, so a length of exactly 1e-5 also returns fallback; (3, 4) has length 5
    // and gives (0.6, 0.8).
    float m = Magnitude(v);
    return m > 1e-5f ? v / m : fallback;
}
// Each component is compared separately with the same epsilon, and both must pass.
constexpr bool CompareApproximately(const Vector2f& a, const Vector2f& b, float epsilon = kApproximateEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon);
}
