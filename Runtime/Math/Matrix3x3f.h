#pragma once
// Column-major 3x3 matrix: element (row, column) lives at m[column * 3 + row]. Used for rotation-and-scale
// parts of transforms. Matrices act on column vectors: M * v.
#include "Math/MathUtility.h"
#include "Math/Vector3f.h"

struct Matrix4x4f;
struct Quaternionf;

struct Matrix3x3f
{
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    constexpr float Get(int row, int column) const { return m[column * 3 + row]; }
    constexpr float& Get(int row, int column) { return m[column * 3 + row]; }
    friend constexpr bool operator==(const Matrix3x3f&, const Matrix3x3f&) = default;

    constexpr Vector3f GetColumn(int column) const
    {
        return {m[column * 3], m[column * 3 + 1], m[column * 3 + 2]};
    }
    constexpr void SetColumn(int column, const Vector3f& v)
    {
        m[column * 3] = v.x;
        m[column * 3 + 1] = v.y;
        m[column * 3 + 2] = v.z;
    }

    static constexpr Matrix3x3f identity() { return Matrix3x3f(); }
    static constexpr Matrix3x3f zero()
    {
        Matrix3x3f r;
        for (float& v : r.m)
            v = 0;
        return r;
    }
    // Diagonal matrix of the scale s.
    static constexpr Matrix3x3f FromScale(const Vector3f& s)
    {
        Matrix3x3f r;
        r.m[0] = s.x;
        r.m[4] = s.y;
        r.m[8] = s.z;
        return r;
    }
    // Upper-left 3x3 block of a 4x4 matrix.
    static Matrix3x3f FromMatrix4x4(const Matrix4x4f& m4);

    constexpr Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                m[2] * v.x + m[5] * v.y + m[8] * v.z};
    }
    // Same as MultiplyVector3: a 3x3 matrix has no translation.
    constexpr Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
};

constexpr Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.Get(row, c) =
                a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) + a.Get(row, 2) * b.Get(2, c);
    return r;
}
constexpr Vector3f operator*(const Matrix3x3f& a, const Vector3f& v)
{
    return a.MultiplyVector3(v);
}

constexpr Matrix3x3f Transpose(const Matrix3x3f& a)
{
    Matrix3x3f r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.Get(row, c) = a.Get(c, row);
    return r;
}
constexpr float Determinant(const Matrix3x3f& a)
{
    return a.Get(0, 0) * (a.Get(1, 1) * a.Get(2, 2) - a.Get(1, 2) * a.Get(2, 1)) -
           a.Get(0, 1) * (a.Get(1, 0) * a.Get(2, 2) - a.Get(1, 2) * a.Get(2, 0)) +
           a.Get(0, 2) * (a.Get(1, 0) * a.Get(2, 1) - a.Get(1, 1) * a.Get(2, 0));
}
// Inverse by the adjugate, computed in double. Returns false and sets out to the zero matrix when the matrix
// is singular: |det| <= 1e-12 times the product of the column lengths (a test that does not depend on scale).
bool Invert(const Matrix3x3f& a, Matrix3x3f& out);

// The diagonal of inverse(R) * M, R the rotation matrix of the unit quaternion worldRotation and M a world
// rotation-and-scale matrix: the scale that remains once the rotation is taken out ("lossy" because a
// skewed M has no exact scale).
Vector3f GetLossyScale(const Matrix3x3f& rotationAndScale, const Quaternionf& worldRotation);

constexpr bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b,
                                    float epsilon = kApproximateEpsilon)
{
    for (int i = 0; i < 9; ++i)
        if (!CompareApproximately(a.m[i], b.m[i], epsilon))
            return false;
    return true;
}
