/*
 * Checks the engine's box, color and rectangle types against hand-worked values and, for boxes,
 * against randomized references. For those, GLM transforms the eight corners of each box, and
 * plain component comparisons of min and max stand in for Contains, Intersects and Encapsulate.
 * The random tests draw from MathRandom with fixed seeds, kRandomCases times each.
 */
#include "Math/AABB.h"
#include "Math/ColorRGBA.h"
#include "Math/Rectf.h"
#include "MathTestHelpers.h"
#include <array>

namespace
{
// Bit 0 of i picks the sign of x, bit 1 of y, bit 2 of z; for example i = 5 (binary 101) gives
// center + (+ex, -ey, +ez), so the eight values of i cover every corner once.
std::array<Vector3f, 8> Corners(const AABB& b)
{
    std::array<Vector3f, 8> c;
    for (int i = 0; i < 8; ++i)
        c[i] = b.center + Vector3f(i & 1 ? b.extent.x : -b.extent.x, i & 2 ? b.extent.y : -b.extent.y,
                                   i & 4 ? b.extent.z : -b.extent.z);
    return c;
}
} // namespace

TEST(AABB, TransformEqualsBoxOfTransformedCorners)
{
    MathRandom rnd(501);
    for (int i = 0; i < kRandomCases; ++i)
    {
        // Abs keeps every extent non-negative; ScaleVector in the matrix below may still be
        // negative, which mirrors the box.
        AABB box(rnd.Vector(), Abs(rnd.Vector(-3, 3)));
        Matrix4x4f m;
        m.SetTRS(rnd.Vector(), rnd.UnitQuaternion(), rnd.ScaleVector());
        glm::mat4 gm = ToGlm(m);
        // Reference: the min/max of the eight corners transformed by GLM.
        glm::vec3 lo(INFINITY), hi(-INFINITY);
        for (const Vector3f& c : Corners(box))
        {
            glm::vec3 p = glm::vec3(gm * glm::vec4(ToGlm(c), 1));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        AABB t = TransformAABB(box, m);
        EXPECT_TRUE(VecNear(t.GetMin(), FromGlm(lo), 1e-4f));
        EXPECT_TRUE(VecNear(t.GetMax(), FromGlm(hi), 1e-4f));

        AABB t3 = TransformAABB(box, m.GetPosition(), Matrix3x3f::FromMatrix4x4(m));
        // Tolerance 0: the position-and-3x3 overload must give the same box as the 4x4 one.
        EXPECT_TRUE(CompareApproximately(t, t3, 0));
    }
}

TEST(AABB, EncapsulateContainsIntersects)
{
    AABB box = AABB::FromMinMax(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    EXPECT_EQ(box.center, Vector3f::zero());
    EXPECT_EQ(box.extent, Vector3f::one());
    EXPECT_EQ(box.GetSize(), Vector3f(2, 2, 2));
    EXPECT_TRUE(box.Contains(Vector3f(0, 0, 0)));
    EXPECT_TRUE(box.Contains(Vector3f(1, 1, 1))); // faces are inside
    EXPECT_FALSE(box.Contains(Vector3f(1.001f, 0, 0)));

    box.Encapsulate(Vector3f(3, 0, 0));
    EXPECT_EQ(box.GetMin(), Vector3f(-1, -1, -1));
    EXPECT_EQ(box.GetMax(), Vector3f(3, 1, 1));
    box.Encapsulate(Vector3f(0, 0, 0)); // already inside: unchanged
    EXPECT_EQ(box.GetMax(), Vector3f(3, 1, 1));
    box.Encapsulate(AABB(Vector3f(0, 5, 0), Vector3f(1, 1, 1)));
    EXPECT_EQ(box.GetMax(), Vector3f(3, 6, 1));
    EXPECT_EQ(box.GetMin(), Vector3f(-1, -1, -1));

    AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(a.Intersects(AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_TRUE(a.Intersects(AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)))); // touching
    EXPECT_FALSE(a.Intersects(AABB(Vector3f(2.01f, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_FALSE(a.Intersects(AABB(Vector3f(0, 0, -3), Vector3f(1, 1, 1))));
    EXPECT_TRUE(a.Intersects(AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)))); // inside

    EXPECT_EQ(a.SqrDistance(Vector3f(0.5f, 0, 0)), 0);
    // The nearest point of the box is (1, 0, 0), 2 away, so the squared distance is 4.
    EXPECT_EQ(a.SqrDistance(Vector3f(3, 0, 0)), 4);
    a.Expand(0.5f);
    // Expand(0.5) grows each extent from 1 to 1.5, so the size grows by 1 per axis.
    EXPECT_EQ(a.extent, Vector3f(1.5f, 1.5f, 1.5f));
}

TEST(AABB, RandomContainsAndIntersectsAgreeWithMinMax)
{
    MathRandom rnd(502);
    for (int i = 0; i < kRandomCases; ++i)
    {
        AABB a(rnd.Vector(-3, 3), Abs(rnd.Vector(0, 2))), b(rnd.Vector(-3, 3), Abs(rnd.Vector(0, 2)));
        Vector3f p = rnd.Vector(-5, 5);
        // Inclusive comparisons on both sides, matching the touching cases above.
        bool inside = glm::all(glm::greaterThanEqual(ToGlm(p), ToGlm(a.GetMin()))) &&
                      glm::all(glm::lessThanEqual(ToGlm(p), ToGlm(a.GetMax())));
        EXPECT_EQ(a.Contains(p), inside);
        bool overlap = glm::all(glm::lessThanEqual(ToGlm(a.GetMin()), ToGlm(b.GetMax()))) &&
                       glm::all(glm::lessThanEqual(ToGlm(b.GetMin()), ToGlm(a.GetMax())));
        EXPECT_EQ(a.Intersects(b), overlap);
        AABB u = a;
        u.Encapsulate(b);
        EXPECT_TRUE(VecNear(u.GetMin(), Min(a.GetMin(), b.GetMin()), 1e-5f));
        EXPECT_TRUE(VecNear(u.GetMax(), Max(a.GetMax(), b.GetMax()), 1e-5f));
    }
}

TEST(ColorRGBA, ArithmeticAndConversions)
{
    ColorRGBAf a(0.2f, 0.4f, 0.6f, 0.8f), b(1, 0, 0.5f, 1);
    EXPECT_TRUE(CompareApproximately(a + b, ColorRGBAf(1.2f, 0.4f, 1.1f, 1.8f)));
    EXPECT_TRUE(CompareApproximately(a * b, ColorRGBAf(0.2f, 0, 0.3f, 0.8f)));
    EXPECT_TRUE(CompareApproximately(a * 0.5f, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f)));
    EXPECT_TRUE(CompareApproximately(Lerp(a, b, 0.5f), ColorRGBAf(0.6f, 0.2f, 0.55f, 0.9f)));
    EXPECT_EQ(Clamp01(ColorRGBAf(-1, 2, 0.5f, 1)), ColorRGBAf(0, 1, 0.5f, 1));
    EXPECT_EQ(ToColorRGBA32(ColorRGBAf(1, 0, 0.5f, 2)), ColorRGBA32(255, 0, 128, 255));
    EXPECT_EQ(ToColorRGBA32(ColorRGBAf(-0.5f, 0.999f, 0.0019f, 0.002f)), ColorRGBA32(0, 255, 0, 1));
    for (int v = 0; v < 256; ++v)
    {
        ColorRGBA32 c(uint8_t(v), uint8_t(255 - v), uint8_t(v / 2), uint8_t(v));
        // Every byte value survives the trip to float and back.
        EXPECT_EQ(ToColorRGBA32(ToColorRGBAf(c)), c);
    }
    static_assert(sizeof(ColorRGBA32) == 4);
    static_assert(sizeof(ColorRGBAf) == 16);
}

TEST(Rectf, EdgesContainsOverlaps)
{
    Rectf r(1, 2, 3, 4);
    EXPECT_EQ(r.xMax(), 4);
    EXPECT_EQ(r.yMax(), 6);
    EXPECT_EQ(r.GetCenter(), Vector2f(2.5f, 4));
    EXPECT_TRUE(r.Contains(Vector2f(1, 2)));
    EXPECT_FALSE(r.Contains(Vector2f(4, 3))); // maximum edge is outside
    EXPECT_TRUE(r.Contains(Vector2f(3.99f, 5.99f)));
    EXPECT_TRUE(r.Overlaps(Rectf(3, 5, 2, 2)));
    EXPECT_FALSE(r.Overlaps(Rectf(4, 2, 1, 1))); // touching only
    // Rectf takes x, y, width, height: r spans x 1..4 and y 2..6, so the overlap with (3, 5, 2, 2)
    // runs from 3 to 4 and 5 to 6.
    EXPECT_EQ(r.Intersection(Rectf(3, 5, 2, 2)), Rectf(3, 5, 1, 1));
    EXPECT_TRUE(r.Intersection(Rectf(10, 10, 1, 1)).IsEmpty());
    EXPECT_EQ(Rectf::FromMinMax(1, 2, 4, 6), r);
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_TRUE(Rectf().IsEmpty());
}
