#pragma once

struct Vector2f
{
    float x = 0, y = 0;

    constexpr Vector2f() = default;
    constexpr Vector2f(float x_, float y_) : x(x_), y(y_) {}
    friend constexpr bool operator==(const Vector2f&, const Vector2f&) = default;
    constexpr Vector2f operator+(const Vector2f& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2f operator-(const Vector2f& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2f operator*(float s) const { return {x * s, y * s}; }
};
