/*
 * Checks the Vector2f, Vector3f and Vector4f operations and the scalar helpers, mostly against glm
 * over random draws. A tolerance of 0 marks operations with no rounding, such as negation, Min,
 * Max and Abs. Separate cases cover zero vectors, which must give zero, a given fallback or an
 * angle of 0 instead of NaN.
 */
#include "Math/Vector2f.h"
#include "Math/Vector3f.h"
#include "Math/Vector4f.h"
#include "MathTestHelpers.h"
#include <glm/gtx/vector_angle.hpp>

TEST(Vector3f, ArithmeticMatchesGlm)
{
    MathRandom rnd(101);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Vector3f a = rnd.Vector(), b = rnd.Vector();
        // t runs from -0.5 to 1.5, and the glm::mix reference does not clamp, so Lerp must
        // extrapolate too.
        float s = rnd.Float(-4, 4), t = rnd.Float(-0.5f, 1.5f);
        glm::vec3 ga = ToGlm(a), gb = ToGlm(b);
        EXPECT_TRUE(VecNear(a + b, FromGlm(ga + gb), 1e-6f));
        EXPECT_TRUE(VecNear(a - b, FromGlm(ga - gb), 1e-6f));
        EXPECT_TRUE(VecNear(-a, FromGlm(-ga), 0));
        EXPECT_TRUE(VecNear(a * s, FromGlm(ga * s), 1e-6f));
        EXPECT_TRUE(VecNear(s * a, FromGlm(s * ga), 1e-6f));
        EXPECT_TRUE(VecNear(Scale(a, b), FromGlm(ga * gb), 1e-6f));
        EXPECT_TRUE(NearlyEqual(Dot(a, b), glm::dot(ga, gb), 1e-5f));
        EXPECT_TRUE(VecNear(Cross(a, b), FromGlm(glm::cross(ga, gb)), 1e-5f));
        EXPECT_TRUE(NearlyEqual(Magnitude(a), glm::length(ga), 1e-6f));
        EXPECT_TRUE(NearlyEqual(SqrMagnitude(a), glm::dot(ga, ga), 1e-6f));
        EXPECT_TRUE(NearlyEqual(Distance(a, b), glm::distance(ga, gb), 1e-6f));
        EXPECT_TRUE(VecNear(Normalize(a), FromGlm(glm::normalize(ga)), 1e-6f));
        EXPECT_TRUE(VecNear(NormalizeSafe(a), FromGlm(glm::normalize(ga)), 1e-6f));
        EXPECT_TRUE(VecNear(Lerp(a, b, t), FromGlm(glm::mix(ga, gb, t)), 1e-5f));
        EXPECT_TRUE(VecNear(Min(a, b), FromGlm(glm::min(ga, gb)), 0));
        EXPECT_TRUE(VecNear(Max(a, b), FromGlm(glm::max(ga, gb)), 0));
        EXPECT_TRUE(VecNear(Abs(a), FromGlm(glm::abs(ga)), 0));
        glm::vec3 n = glm::normalize(gb);
        // Reflect is given a unit normal, as glm::reflect expects.
        EXPECT_TRUE(VecNear(Reflect(a, FromGlm(n)), FromGlm(glm::reflect(ga, n)), 1e-5f));
        // The reference measures the angle between normalized inputs, so Angle must ignore the
        // lengths.
        EXPECT_TRUE(NearlyEqual(Angle(a, b), glm::angle(glm::normalize(ga), n), 1e-3f));
        Vector3f p = Project(a, b);
        EXPECT_TRUE(NearlyEqual(Magnitude(Cross(p, b)), 0, 1e-4f)); // parallel to b
        EXPECT_TRUE(NearlyEqual(Dot(a - p, b), 0, 1e-4f));          // remainder perpendicular to b
    }
}

TEST(Vector3f, IndexingAndCompoundAssignment)
{
    Vector3f v(1, 2, 3);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    v[1] = 5;
    EXPECT_EQ(v.y, 5);
    v += Vector3f(1, 1, 1);
    EXPECT_EQ(v, Vector3f(2, 6, 4));
    v -= Vector3f(2, 2, 2);
    EXPECT_EQ(v, Vector3f(0, 4, 2));
    v *= 0.5f;
    EXPECT_EQ(v, Vector3f(0, 2, 1));
    // The chain runs (1,5,3) + 1 = (2,6,4), then -2 = (0,4,2), then · 0.5 = (0,2,1), then / 2 =
    // (0,1,0.5).
    v /= 2;
    EXPECT_EQ(v, Vector3f(0, 1, 0.5f));
    // Cross and Dot are usable at compile time, and 1·4 + 2·5 + 3·6 = 32.
    static_assert(Cross(Vector3f::xAxis(), Vector3f::yAxis()) == Vector3f::zAxis());
    static_assert(Dot(Vector3f(1, 2, 3), Vector3f(4, 5, 6)) == 32);
}

TEST(Vector3f, ZeroVectorEdgeCases)
{
    Vector3f zero = Vector3f::zero();
    EXPECT_EQ(NormalizeSafe(zero), Vector3f::zero());
    // The second argument is returned as the fallback when the vector cannot be normalized.
    EXPECT_EQ(NormalizeSafe(zero, Vector3f::yAxis()), Vector3f::yAxis());
    // A length of 1e-7 is below the normalization threshold, so the result is zero.
    EXPECT_EQ(NormalizeSafe(Vector3f(1e-7f, 0, 0)), Vector3f::zero());
    EXPECT_EQ(Magnitude(zero), 0);
    EXPECT_EQ(Angle(zero, Vector3f(1, 0, 0)), 0);
    // Projecting onto a zero vector gives zero rather than dividing by zero.
    EXPECT_EQ(Project(Vector3f(1, 2, 3), zero), Vector3f::zero());
    EXPECT_TRUE(IsFinite(NormalizeSafe(zero)));
}

TEST(Vector3f, OrthoNormalVectorIsPerpendicularAndUnit)
{
    MathRandom rnd(102);
    // -X is included, so a negative axis is covered as well.
    Vector3f axes[] = {Vector3f::xAxis(), Vector3f::yAxis(), Vector3f::zAxis(), -Vector3f::xAxis()};
    for (const Vector3f& n : axes)
    {
        Vector3f p = OrthoNormalVector(n);
        EXPECT_NEAR(Dot(p, n), 0, 1e-6f);
        EXPECT_NEAR(Magnitude(p), 1, 1e-6f);
    }
    for (int i = 0; i < kRandomCases; ++i)
    {
        Vector3f n = rnd.UnitVector();
        Vector3f p = OrthoNormalVector(n);
        EXPECT_NEAR(Dot(p, n), 0, 1e-5f);
        EXPECT_NEAR(Magnitude(p), 1, 1e-5f);
    }
}

TEST(Vector2f, ArithmeticMatchesGlm)
{
    MathRandom rnd(103);
    for (int i = 0; i < kRandomCases; ++i)
    {
        // The 2D vectors have no glm conversion helper, so their components are copied by hand.
        Vector2f a(rnd.Float(-10, 10), rnd.Float(-10, 10)), b(rnd.Float(-10, 10), rnd.Float(-10, 10));
        float t = rnd.Float(0, 1);
        glm::vec2 ga(a.x, a.y), gb(b.x, b.y);
        // This uses the default tolerance of CompareApproximately.
        EXPECT_TRUE(CompareApproximately(a + b, Vector2f((ga + gb).x, (ga + gb).y)));
        EXPECT_TRUE(CompareApproximately(a - b, Vector2f((ga - gb).x, (ga - gb).y)));
        EXPECT_NEAR(Dot(a, b), glm::dot(ga, gb), 1e-4f);
        EXPECT_NEAR(Magnitude(a), glm::length(ga), 1e-5f);
        glm::vec2 l = glm::mix(ga, gb, t);
        EXPECT_TRUE(CompareApproximately(Lerp(a, b, t), Vector2f(l.x, l.y), 1e-5f));
        glm::vec2 n = glm::normalize(ga);
        EXPECT_TRUE(CompareApproximately(NormalizeSafe(a), Vector2f(n.x, n.y), 1e-5f));
        EXPECT_EQ(Min(a, b), Vector2f(std::min(a.x, b.x), std::min(a.y, b.y)));
        EXPECT_EQ(Max(a, b), Vector2f(std::max(a.x, b.x), std::max(a.y, b.y)));
    }
    EXPECT_EQ(NormalizeSafe(Vector2f::zero()), Vector2f::zero());
}

TEST(Vector4f, ArithmeticMatchesGlm)
{
    MathRandom rnd(104);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Vector4f a(rnd.Vector(), rnd.Float(-10, 10)), b(rnd.Vector(), rnd.Float(-10, 10));
        float t = rnd.Float(0, 1);
        glm::vec4 ga = ToGlm(a), gb = ToGlm(b);
        EXPECT_TRUE(Vec4Near(a + b, FromGlm(ga + gb), 1e-6f));
        EXPECT_TRUE(Vec4Near(a - b, FromGlm(ga - gb), 1e-6f));
        EXPECT_TRUE(Vec4Near(a * 3.0f, FromGlm(ga * 3.0f), 1e-6f));
        EXPECT_TRUE(Vec4Near(Scale(a, b), FromGlm(ga * gb), 1e-6f));
        EXPECT_TRUE(NearlyEqual(Dot(a, b), glm::dot(ga, gb), 1e-5f));
        EXPECT_TRUE(NearlyEqual(Magnitude(a), glm::length(ga), 1e-6f));
        EXPECT_TRUE(Vec4Near(Lerp(a, b, t), FromGlm(glm::mix(ga, gb, t)), 1e-5f));
        EXPECT_TRUE(Vec4Near(NormalizeSafe(a), FromGlm(glm::normalize(ga)), 1e-6f));
        EXPECT_TRUE(Vec4Near(Min(a, b), FromGlm(glm::min(ga, gb)), 0));
        EXPECT_TRUE(Vec4Near(Max(a, b), FromGlm(glm::max(ga, gb)), 0));
    }
    EXPECT_EQ(NormalizeSafe(Vector4f::zero()), Vector4f::zero());
    // xyz() drops w and returns the first three components.
    EXPECT_EQ(Vector4f(Vector3f(1, 2, 3), 4).xyz(), Vector3f(1, 2, 3));
}

TEST(MathUtility, ScalarHelpers)
{
    // Clamp also works on int arguments.
    EXPECT_EQ(Clamp(5, 0, 3), 3);
    EXPECT_EQ(Clamp(-1.0f, 0.0f, 3.0f), 0.0f);
    EXPECT_EQ(Clamp01(0.25f), 0.25f);
    EXPECT_EQ(Lerp(2.0f, 4.0f, 0.5f), 3.0f);
    // A difference of 1e-6 falls within the default tolerance and 1e-3 does not, which bounds that
    // tolerance between the two.
    EXPECT_TRUE(CompareApproximately(1.0f, 1.000001f));
    EXPECT_FALSE(CompareApproximately(1.0f, 1.001f));
    EXPECT_NEAR(Deg2Rad(180), glm::pi<float>(), 1e-6f);
    EXPECT_NEAR(Rad2Deg(glm::pi<float>()), 180, 1e-4f);
    EXPECT_FALSE(IsFinite(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(IsFinite(std::numeric_limits<float>::quiet_NaN()));
}
