#pragma once

struct Rectf
{
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rectf() = default;
    constexpr Rectf(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    friend constexpr bool operator==(const Rectf&, const Rectf&) = default;
};
