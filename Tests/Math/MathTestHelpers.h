/*
 * MathRandom produces the inputs, ToGlm and FromGlm carry values across to GLM and back, and the
 * Near and SameRotation checks return gtest AssertionResults so that a failing EXPECT_TRUE prints
 * both values through Describe. Matrices cross element by element in memory order, which needs
 * both libraries to store them the same way.
 */
#pragma once
// Shared helpers of the math tests: seeded random inputs and conversions to and from GLM, which serves as
// the reference implementation. Only the tests include GLM; the engine library does not.
#define GLM_ENABLE_EXPERIMENTAL
#include "Math/Matrix3x3f.h"
#include "Math/Matrix4x4f.h"
#include "Math/Quaternionf.h"
#include "Math/Vector3f.h"
#include "Math/Vector4f.h"
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>
#include <random>

// Number of draws each randomized test loops over.
inline constexpr int kRandomCases = 1000;

class MathRandom
{
public:
    // Each test seeds its own generator, so one test's draws do not shift another's.
    explicit MathRandom(uint32_t seed) : m_Engine(seed) {}

    // Draws from the half-open range [lo, hi).
    float Float(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_Engine); }
    Vector3f Vector(float lo = -10, float hi = 10) { return {Float(lo, hi), Float(lo, hi), Float(lo, hi)}; }
    // A vector of length 0.1 .. 10 in a random direction.
    Vector3f NonZeroVector()
    {
        for (;;)
        {
            Vector3f v = Vector(-10, 10);
            // Rejection: redraws until the length exceeds 0.1, so Normalize in UnitVector never
            // gets a near-zero vector.
            if (Magnitude(v) > 0.1f)
                return v;
        }
    }
    Vector3f UnitVector() { return Normalize(NonZeroVector()); }
    // Scale components of magnitude 0.1 .. 5 with random signs.
    Vector3f ScaleVector()
    {
        Vector3f s;
        for (int i = 0; i < 3; ++i)
            s[i] = Float(0.1f, 5.0f) * (Float(0, 1) < 0.5f ? -1.0f : 1.0f);
        return s;
    }
    Quaternionf UnitQuaternion()
    {
        for (;;)
        {
            Quaternionf q(Float(-1, 1), Float(-1, 1), Float(-1, 1), Float(-1, 1));
            float m = Magnitude(q);
            // Keeps only draws inside the unit 4D ball and outside the 0.1 shell, then normalizes.
            // Drawing in the ball rather than the cube gives every direction the same chance, and
            // the lower bound avoids dividing by a tiny length.
            if (m > 0.1f && m <= 1.0f)
                return q / m;
        }
    }
    Matrix4x4f Matrix(float lo = -5, float hi = 5)
    {
        Matrix4x4f m;
        // Each of the 16 elements, in memory order, gets its own draw, so the matrix is generally
        // not an affine transform.
        for (float& v : m.m)
            v = Float(lo, hi);
        return m;
    }

private:
    std::mt19937 m_Engine;
};

inline glm::vec3 ToGlm(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}
inline glm::vec4 ToGlm(const Vector4f& v)
{
    return {v.x, v.y, v.z, v.w};
}
// glm::quat's constructor takes w first; its members are x, y, z, w like ours.
inline glm::quat ToGlm(const Quaternionf& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}
inline glm::mat4 ToGlm(const Matrix4x4f& m)
{
    return glm::make_mat4(m.m);
} // both column-major
inline glm::mat3 ToGlm(const Matrix3x3f& m)
{
    return glm::make_mat3(m.m);
}

inline Vector3f FromGlm(const glm::vec3& v)
{
    return {v.x, v.y, v.z};
}
inline Vector4f FromGlm(const glm::vec4& v)
{
    return {v.x, v.y, v.z, v.w};
}
inline Quaternionf FromGlm(const glm::quat& q)
{
    return {q.x, q.y, q.z, q.w};
}
inline Matrix4x4f FromGlm(const glm::mat4& g)
{
    Matrix4x4f m;
    const float* p = glm::value_ptr(g);
    // value_ptr exposes GLM's column-major storage, copied element for element into m.m.
    for (int i = 0; i < 16; ++i)
        m.m[i] = p[i];
    return m;
}
inline Matrix3x3f FromGlm(const glm::mat3& g)
{
    Matrix3x3f m;
    const float* p = glm::value_ptr(g);
    for (int i = 0; i < 9; ++i)
        m.m[i] = p[i];
    return m;
}

// Relative-or-absolute closeness: |a - b| <= eps * max(1, |a|, |b|). Large matrix products need it.
inline bool NearlyEqual(float a, float b, float eps)
{
    // For a = 1000, b = 1000.05, eps = 1e-4: scale 1000.05 allows 0.1, so they match; near zero
    // the scale stays 1 and the test becomes absolute.
    float scale = std::max({1.0f, std::fabs(a), std::fabs(b)});
    return std::fabs(a - b) <= eps * scale;
}

inline std::string Describe(const Vector3f& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}
inline std::string Describe(const Vector4f& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ", " +
           std::to_string(v.w) + ")";
}
inline std::string Describe(const Quaternionf& q)
{
    return "(" + std::to_string(q.x) + ", " + std::to_string(q.y) + ", " + std::to_string(q.z) + ", " +
           std::to_string(q.w) + ")";
}
template <size_t N> inline std::string DescribeArray(const float (&m)[N])
{
    std::string s = "[";
    for (size_t i = 0; i < N; ++i)
        s += std::to_string(m[i]) + (i + 1 < N ? ", " : "]");
    return s;
}

inline ::testing::AssertionResult VecNear(const Vector3f& a, const Vector3f& b, float eps)
{
    // Stops at the first component out of tolerance and reports both whole vectors.
    for (int i = 0; i < 3; ++i)
        if (!NearlyEqual(a[i], b[i], eps))
            return ::testing::AssertionFailure() << Describe(a) << " vs " << Describe(b);
    return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult Vec4Near(const Vector4f& a, const Vector4f& b, float eps)
{
    for (int i = 0; i < 4; ++i)
        if (!NearlyEqual(a[i], b[i], eps))
            return ::testing::AssertionFailure() << Describe(a) << " vs " << Describe(b);
    return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult QuatNear(const Quaternionf& a, const Quaternionf& b, float eps)
{
    // Closeness is left to the engine's CompareApproximately; only the failure message is built
    // here.
    if (CompareApproximately(a, b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(a) << " vs " << Describe(b);
}
// Same rotation: q and -q are equal.
inline ::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float eps)
{
    if (CompareRotationApproximately(a, b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(a) << " vs " << Describe(b) << " (up to sign)";
}
inline ::testing::AssertionResult MatNear(const Matrix4x4f& a, const Matrix4x4f& b, float eps)
{
    for (int i = 0; i < 16; ++i)
        if (!NearlyEqual(a.m[i], b.m[i], eps))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << DescribeArray(a.m) << " vs " << DescribeArray(b.m);
    return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult Mat3Near(const Matrix3x3f& a, const Matrix3x3f& b, float eps)
{
    for (int i = 0; i < 9; ++i)
        if (!NearlyEqual(a.m[i], b.m[i], eps))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << DescribeArray(a.m) << " vs " << DescribeArray(b.m);
    return ::testing::AssertionSuccess();
}
