/*
 * Floating-point and 8-bit RGBA colour types, with arithmetic, interpolation, approximate
 * comparison and conversion between the two forms.
 */
#pragma once
#include "Math/MathUtility.h"
#include <cstdint>

// Linear floating-point colour, serialized as "ColorRGBA" with the members r, g, b, a.
struct ColorRGBAf
{
    // Default construction gives all zeros, the same as clear(): transparent black.
    float r = 0, g = 0, b = 0, a = 0;

    constexpr ColorRGBAf() = default;
    // Alpha defaults to 1, so three-argument colours are opaque.
    constexpr ColorRGBAf(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    friend constexpr bool operator==(const ColorRGBAf&, const ColorRGBAf&) = default;

    constexpr ColorRGBAf operator+(const ColorRGBAf& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr ColorRGBAf operator-(const ColorRGBAf& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    // Component-wise product (modulation).
    constexpr ColorRGBAf operator*(const ColorRGBAf& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr ColorRGBAf operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr ColorRGBAf operator/(float s) const { return {r / s, g / s, b / s, a / s}; }

    // black and white are opaque; only clear has alpha 0.
    static constexpr ColorRGBAf white() { return {1, 1, 1, 1}; }
    static constexpr ColorRGBAf black() { return {0, 0, 0, 1}; }
    static constexpr ColorRGBAf clear() { return {0, 0, 0, 0}; }
};

// t is not clamped: t = 2 from black to white gives (2, 2, 2, 1).
constexpr ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return a + (b - a) * t;
}
constexpr ColorRGBAf Clamp01(const ColorRGBAf& c)
{
    return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), Clamp01(c.a)};
}
constexpr bool CompareApproximately(const ColorRGBAf& x, const ColorRGBAf& y,
                                    float epsilon = kApproximateEpsilon)
{
    return CompareApproximately(x.r, y.r, epsilon) && CompareApproximately(x.g, y.g, epsilon) &&
           CompareApproximately(x.b, y.b, epsilon) && CompareApproximately(x.a, y.a, epsilon);
}

// Eight bits per channel, in memory order r, g, b, a.
struct ColorRGBA32
{
    uint8_t r = 0, g = 0, b = 0, a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_)
    {
    }
    friend constexpr bool operator==(const ColorRGBA32&, const ColorRGBA32&) = default;
};

// Each channel clamped to [0, 1], scaled to 255 and rounded to the nearest integer.
constexpr ColorRGBA32 ToColorRGBA32(const ColorRGBAf& c)
{
    // Adding 0.5 before the truncating cast rounds to the nearest value, and the clamp keeps the
    // result within 0..255.5 so that it fits the byte. For example, 0.5 gives 127.5 + 0.5, which
    // becomes 128.
    auto q = [](float v) { return uint8_t(Clamp01(v) * 255.0f + 0.5f); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}
constexpr ColorRGBAf ToColorRGBAf(const ColorRGBA32& c)
{
    // For example, 128 gives about 0.50196, and converting that back with ToColorRGBA32 returns
    // 128 again.
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}
