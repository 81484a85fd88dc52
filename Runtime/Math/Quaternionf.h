#pragma once

struct Quaternionf
{
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    friend constexpr bool operator==(const Quaternionf&, const Quaternionf&) = default;

    static constexpr Quaternionf identity() { return {0, 0, 0, 1}; }
};
