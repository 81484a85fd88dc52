#pragma once
// Scalar helpers and constants shared by the vector, quaternion and matrix code.
#include <cmath>

inline constexpr float kPI = 3.14159265358979323846f;
inline constexpr float kTwoPI = 2.0f * kPI;
inline constexpr float kHalfPI = 0.5f * kPI;
// Degree/radian factors used everywhere the engine converts angles (Euler angles, field of view).
inline constexpr float kDeg2Rad = 0.017453294f;
inline constexpr float kRad2Deg = 57.295776f;
// Default tolerance of the approximate comparisons below.
inline constexpr float kApproximateEpsilon = 1e-5f;

constexpr float Deg2Rad(float degrees)
{
    return degrees * kDeg2Rad;
}
constexpr float Rad2Deg(float radians)
{
    return radians * kRad2Deg;
}

template <class T> constexpr T Min(T a, T b)
{
    return b < a ? b : a;
}
template <class T> constexpr T Max(T a, T b)
{
    return a < b ? b : a;
}
template <class T> constexpr T Clamp(T v, T lo, T hi)
{
    return v < lo ? lo : (hi < v ? hi : v);
}
constexpr float Clamp01(float v)
{
    return Clamp(v, 0.0f, 1.0f);
}
constexpr float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}
constexpr float Abs(float v)
{
    return v < 0 ? -v : v;
}

// True when |a - b| <= epsilon (absolute tolerance; the values the engine compares are of order 1).
constexpr bool CompareApproximately(float a, float b, float epsilon = kApproximateEpsilon)
{
    return Abs(a - b) <= epsilon;
}

// True when the float is neither infinite nor not-a-number.
inline bool IsFinite(float v)
{
    return std::isfinite(v);
}
