#pragma once

struct Vector4f
{
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Vector4f() = default;
    constexpr Vector4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    friend constexpr bool operator==(const Vector4f&, const Vector4f&) = default;
};
