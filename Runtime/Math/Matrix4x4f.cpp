/*
 * Builds, combines, inverts and decomposes 4x4 transform and projection matrices. Each Set method
 * overwrites all sixteen elements and returns *this for chaining. Translate, Scale and Rotate
 * instead multiply the current matrix on the right, so the new step acts on points before the
 * existing transform. The position sits in m[12..14]. Rotation comes from QuaternionToMatrix and
 * goes back through MatrixToQuaternion. Determinant and full inversion share one double-precision
 * cofactor routine, while InvertAffine goes through the 3x3 Invert.
 */
#include "Math/Matrix4x4f.h"
#include "Math/Matrix3x3f.h"
#include "Math/Quaternionf.h"
#include <cmath>

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m[0] = s.x;
    m[5] = s.y;
    m[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetRotate(const Quaternionf& q)
{
    // With translation zero and scale one, SetTRS reduces to the rotation alone.
    return SetTRS(Vector3f::zero(), q, Vector3f::one());
}

Matrix4x4f& Matrix4x4f::SetFromMatrix3x3(const Matrix3x3f& m3)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m3.Get(r, c);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    Matrix3x3f r;
    QuaternionToMatrix(q, r);
    // Column c becomes column c of R scaled by s[c], which is R * S: points are scaled, then
    // rotated, then moved by t.
    for (int c = 0; c < 3; ++c)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, c) = r.Get(row, c) * s[c];
        Get(3, c) = 0;
    }
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    m[15] = 1;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    return SetTRS(t, q, Vector3f::one());
}

Matrix4x4f& Matrix4x4f::SetTRSInverse(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    Vector3f invScale;
    // Scales whose magnitude is at or below 1e-5 invert to 0, so that axis collapses instead of
    // producing a huge factor.
    for (int i = 0; i < 3; ++i)
        invScale[i] = Abs(s[i]) > 1e-5f ? 1.0f / s[i] : 0.0f;
    Matrix3x3f r;
    QuaternionToMatrix(q, r);
    // inverse(S) * transpose(R): row i of transpose(R) (column i of R) scaled by 1/s_i.
    for (int row = 0; row < 3; ++row)
    {
        for (int c = 0; c < 3; ++c)
            Get(row, c) = r.Get(c, row) * invScale[row];
        Get(3, row) = 0;
    }
    // Computed after the block above because it multiplies t by that inverse block; the result,
    // -inverse(S) * transpose(R) * t, undoes the translation.
    Vector3f p = -MultiplyVector3(t);
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
    m[15] = 1;
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Post-multiplies by a translation: column 3 gains M * (t, 0), so t acts in the matrix's local
    // space. Row 3 is included, so projective matrices are treated the same way.
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * t.x + Get(row, 1) * t.y + Get(row, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Scaling the first three columns equals *this * S, so the scale applies before the existing
    // transform.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 4; ++row)
            Get(row, c) *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::Rotate(const Quaternionf& q)
{
    Matrix4x4f r;
    r.SetRotate(q);
    // The rotation is on the right, so it applies before the existing transform, in local space.
    return *this = *this * r;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // For example, fovY 90 gives f = 1, so with aspect 2 the x scale is 0.5.
    float f = 1.0f / std::tan(Deg2Rad(fovYDegrees) * 0.5f);
    float depth = zNear - zFar;
    *this = zero();
    Get(0, 0) = f / aspect;
    Get(1, 1) = f;
    // With depth = near - far, eye-space z = -near maps to clip depth -1 and z = -far maps to +1
    // after the divide by w = -z.
    Get(2, 2) = (zFar + zNear) / depth;
    Get(2, 3) = 2.0f * zFar * zNear / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    float width = right - left, height = top - bottom, depth = zFar - zNear;
    *this = zero();
    Get(0, 0) = 2.0f * zNear / width;
    Get(1, 1) = 2.0f * zNear / height;
    // These terms shear x and y toward an off-centre window; they are zero when left = -right and
    // bottom = -top.
    Get(0, 2) = (right + left) / width;
    Get(1, 2) = (top + bottom) / height;
    Get(2, 2) = -(zFar + zNear) / depth;
    Get(3, 2) = -1.0f;
    Get(2, 3) = -2.0f * zFar * zNear / depth;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    float width = right - left, height = top - bottom, depth = zFar - zNear;
    SetIdentity();
    Get(0, 0) = 2.0f / width;
    Get(1, 1) = 2.0f / height;
    Get(2, 2) = -2.0f / depth;
    // For example, left 0 and right 10 give scale 0.2 and offset -1, mapping x = 0 to -1 and x =
    // 10 to +1.
    Get(0, 3) = -(right + left) / width;
    Get(1, 3) = -(top + bottom) / height;
    Get(2, 3) = -(zFar + zNear) / depth;
    return *this;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f* out) const
{
    Vector4f r = MultiplyVector4(Vector4f(p, 1.0f));
    // Only an exact zero w is rejected, and *out is then left as it was.
    if (r.w == 0)
        return false;
    *out = r.xyz() / r.w;
    return true;
}

namespace
{
// Cofactor expansion of a 4x4 matrix held as doubles in the same column-major order as Matrix4x4f.
// Fills inv with the adjugate and returns the determinant.
double Adjugate4x4(const double* a, double* inv)
{
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Row 0 of the adjugate times column 0 of a is entry (0, 0) of adj(A) * A, which is the
    // determinant.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}
} // namespace

float Determinant(const Matrix4x4f& m)
{
    double a[16], adj[16];
    for (int i = 0; i < 16; ++i)
        a[i] = m.m[i];
    return float(Adjugate4x4(a, adj));
}

bool InvertFull(const Matrix4x4f& m, Matrix4x4f& out)
{
    double a[16], adj[16];
    for (int i = 0; i < 16; ++i)
        a[i] = m.m[i];
    double det = Adjugate4x4(a, adj);
    // This is the same scale-independent singularity test as the 3x3 Invert, taken over the four
    // column lengths.
    double bound = 1.0;
    for (int c = 0; c < 4; ++c)
        bound *= std::sqrt(a[c * 4] * a[c * 4] + a[c * 4 + 1] * a[c * 4 + 1] + a[c * 4 + 2] * a[c * 4 + 2] +
                           a[c * 4 + 3] * a[c * 4 + 3]);
    if (!(std::fabs(det) > 1e-12 * bound))
    {
        out = Matrix4x4f::zero();
        return false;
    }
    double inv = 1.0 / det;
    for (int i = 0; i < 16; ++i)
        out.m[i] = float(adj[i] * inv);
    return true;
}

bool InvertAffine(const Matrix4x4f& m, Matrix4x4f& out)
{
    Matrix3x3f inv3;
    // Reads only the 3x3 block and the position, using inverse([A t]) = [inverse(A), -inverse(A) *
    // t]; the bottom row of m is not read.
    if (!Invert(Matrix3x3f::FromMatrix4x4(m), inv3))
    {
        out = Matrix4x4f::zero();
        return false;
    }
    Matrix4x4f r;
    r.SetFromMatrix3x3(inv3);
    Vector3f t = -r.MultiplyVector3(m.GetPosition());
    r.SetPosition(t);
    out = r;
    return true;
}

bool DecomposeTRS(const Matrix4x4f& a, Vector3f* t, Quaternionf* q, Vector3f* s)
{
    *t = a.GetPosition();
    Vector3f axes[3] = {a.GetAxisX(), a.GetAxisY(), a.GetAxisZ()};
    Vector3f scale(Magnitude(axes[0]), Magnitude(axes[1]), Magnitude(axes[2]));
    // A negative triple product means a mirrored basis. The sign goes on x, so dividing column 0
    // by it leaves a proper rotation. For example, mirrored column lengths 2, 3 and 4 give s =
    // (-2, 3, 4).
    if (Dot(Cross(axes[0], axes[1]), axes[2]) < 0)
        scale.x = -scale.x;
    *s = scale;
    // With a near-zero scale the columns cannot be normalised. t and s are already written, q
    // becomes identity and the function returns false.
    if (Abs(scale.x) < 1e-8f || Abs(scale.y) < 1e-8f || Abs(scale.z) < 1e-8f)
    {
        *q = Quaternionf::identity();
        return false;
    }
    Matrix3x3f r;
    for (int c = 0; c < 3; ++c)
        r.SetColumn(c, axes[c] / scale[c]);
    *q = MatrixToQuaternion(r);
    return true;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
        if (!CompareApproximately(a.m[i], b.m[i], epsilon))
            return false;
    return true;
}
