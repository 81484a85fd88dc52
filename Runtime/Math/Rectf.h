#pragma once
#include "Math/MathUtility.h"
#include "Math/Vector2f.h"

// Rectangle by its minimum corner and size (serialized as "Rectf": x, y, width, height).
struct Rectf
{
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rectf() = default;
    constexpr Rectf(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    friend constexpr bool operator==(const Rectf&, const Rectf&) = default;

    static constexpr Rectf FromMinMax(float xMin, float yMin, float xMax, float yMax)
    {
        return {xMin, yMin, xMax - xMin, yMax - yMin};
    }

    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2f GetPosition() const { return {x, y}; }
    constexpr Vector2f GetSize() const { return {width, height}; }
    constexpr Vector2f GetCenter() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr bool IsEmpty() const { return width <= 0 || height <= 0; }

    // Minimum edges inside, maximum edges outside, so that adjacent rectangles share no point.
    constexpr bool Contains(const Vector2f& p) const
    {
        return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax();
    }
    // True when the interiors overlap (rectangles that only touch do not).
    constexpr bool Overlaps(const Rectf& o) const
    {
        return o.x < xMax() && o.xMax() > x && o.y < yMax() && o.yMax() > y;
    }
    // The overlapping part, or an empty rectangle of size 0 at the clamped corner when there is none.
    constexpr Rectf Intersection(const Rectf& o) const
    {
        float x0 = Max(x, o.x), y0 = Max(y, o.y);
        float x1 = Max(x0, Min(xMax(), o.xMax())), y1 = Max(y0, Min(yMax(), o.yMax()));
        return FromMinMax(x0, y0, x1, y1);
    }
};

constexpr bool CompareApproximately(const Rectf& a, const Rectf& b, float epsilon = kApproximateEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.width, b.width, epsilon) &&
           CompareApproximately(a.height, b.height, epsilon);
}
