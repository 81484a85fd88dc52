#pragma once
// Column-major 4x4 matrix: element (row, column) lives at m[column * 4 + row]. Serialized as "Matrix4x4f"
// with the sixteen members "e00", "e01", ... in (row, column) order of the storage. Matrices act on column
// vectors (M * v), so the translation is the last column (m[12], m[13], m[14]) and A * B applies B first.
#include "Math/MathUtility.h"
#include "Math/Vector3f.h"
#include "Math/Vector4f.h"

struct Quaternionf;
struct Matrix3x3f;

struct Matrix4x4f
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr float Get(int row, int column) const { return m[column * 4 + row]; }
    constexpr float& Get(int row, int column) { return m[column * 4 + row]; }
    friend constexpr bool operator==(const Matrix4x4f&, const Matrix4x4f&) = default;

    static constexpr Matrix4x4f identity() { return Matrix4x4f(); }
    static constexpr Matrix4x4f zero()
    {
        Matrix4x4f r;
        for (float& v : r.m)
            v = 0;
        return r;
    }

    constexpr Vector4f GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
    constexpr Vector4f GetRow(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }
    constexpr void SetColumn(int c, const Vector4f& v)
    {
        m[c * 4] = v.x;
        m[c * 4 + 1] = v.y;
        m[c * 4 + 2] = v.z;
        m[c * 4 + 3] = v.w;
    }
    constexpr Vector3f GetAxisX() const { return {m[0], m[1], m[2]}; }
    constexpr Vector3f GetAxisY() const { return {m[4], m[5], m[6]}; }
    constexpr Vector3f GetAxisZ() const { return {m[8], m[9], m[10]}; }
    constexpr Vector3f GetPosition() const { return {m[12], m[13], m[14]}; }
    constexpr void SetPosition(const Vector3f& p)
    {
        m[12] = p.x;
        m[13] = p.y;
        m[14] = p.z;
    }

    constexpr Matrix4x4f& SetIdentity() { return *this = Matrix4x4f(); }
    // Pure translation, pure scale, pure rotation.
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetRotate(const Quaternionf& q);
    // Translation * Rotation * Scale: scales first, then rotates, then translates. q must be unit length.
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    // Translation * Rotation (SetTRS with unit scale).
    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    // Inverse of SetTRS(t, q, s): inverse(S) * inverse(R) * inverse(T). A scale component with |s| <= 1e-5
    // inverts to 0, so a flattened axis collapses instead of producing infinities.
    Matrix4x4f& SetTRSInverse(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    // Upper-left block from a 3x3 matrix, no translation.
    Matrix4x4f& SetFromMatrix3x3(const Matrix3x3f& m3);

    // *this = *this * T(t), *this * S(s), *this * R(q): the new operation applies before the existing ones.
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& Rotate(const Quaternionf& q);

    // OpenGL projections. View space looks down -Z (right-handed); clip-space depth runs from -1 at the near
    // plane to +1 at the far plane. fovYDegrees is the full vertical field of view in degrees.
    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // M * (p, 1) without the projective row: for affine matrices.
    constexpr Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // M * (v, 0): directions, no translation.
    constexpr Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }
    constexpr Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
    }
    // M * (p, 1) divided by the resulting w (projection matrices). Returns false, with *out unchanged,
    // when w is 0.
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f* out) const;
};

constexpr Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.Get(row, c) = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) +
                            a.Get(row, 2) * b.Get(2, c) + a.Get(row, 3) * b.Get(3, c);
    return r;
}
constexpr Matrix4x4f& operator*=(Matrix4x4f& a, const Matrix4x4f& b)
{
    return a = a * b;
}
constexpr Vector4f operator*(const Matrix4x4f& a, const Vector4f& v)
{
    return a.MultiplyVector4(v);
}

constexpr Matrix4x4f Transpose(const Matrix4x4f& a)
{
    Matrix4x4f r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.Get(row, c) = a.Get(c, row);
    return r;
}
float Determinant(const Matrix4x4f& a);
// General inverse (cofactors, computed in double). Returns false and sets out to the zero matrix when the
// matrix is singular: |det| <= 1e-12 times the product of the column lengths (a test that does not depend on
// the scale of the columns).
bool InvertFull(const Matrix4x4f& a, Matrix4x4f& out);
// Inverse of an affine matrix (last row 0, 0, 0, 1): inverts the 3x3 block and maps the translation back.
// Returns false and sets out to the zero matrix when the 3x3 block is singular.
bool InvertAffine(const Matrix4x4f& a, Matrix4x4f& out);

// Splits an affine matrix into translation, rotation and scale so that SetTRS(t, q, s) rebuilds it when the
// matrix has no skew. A negative determinant is expressed as a negative x scale. Returns false when an
// axis has zero length (then q is the identity).
bool DecomposeTRS(const Matrix4x4f& a, Vector3f* t, Quaternionf* q, Vector3f* s);

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = kApproximateEpsilon);
