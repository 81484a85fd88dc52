#pragma once

// Linear floating-point colour, serialized as "ColorRGBA" with the members r, g, b, a.
struct ColorRGBAf
{
    float r = 0, g = 0, b = 0, a = 0;

    constexpr ColorRGBAf() = default;
    constexpr ColorRGBAf(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    friend constexpr bool operator==(const ColorRGBAf&, const ColorRGBAf&) = default;
};
