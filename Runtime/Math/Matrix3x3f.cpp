/*
 * Implements the 3x3 operations that need more than the header: extracting the block from a 4x4,
 * inversion with a singularity test that does not depend on scale, and the lossy scale, which
 * builds a rotation matrix from the quaternion and takes dot products of its columns with the
 * transform's columns.
 */
#include "Math/Matrix3x3f.h"
#include "Math/Matrix4x4f.h"
#include "Math/Quaternionf.h"
#include <cmath>

Matrix3x3f Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m4)
{
    Matrix3x3f r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.Get(row, c) = m4.Get(row, c);
    return r;
}

bool Invert(const Matrix3x3f& a, Matrix3x3f& out)
{
    // Working in double keeps the cofactor products accurate until the final rounding to float.
    double m[3][3]; // [row][column]
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = a.Get(r, c);
    double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // By Hadamard's inequality, |det| never exceeds the product of the column lengths, so the
    // ratio does not depend on scale. For example, diag(0.001, 0.001, 0.001) has det 1e-9 and
    // bound 1e-9, and it still inverts.
    double bound = 1.0;
    for (int c = 0; c < 3; ++c)
        bound *= std::sqrt(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]);
    // Written as a negated greater-than so that a NaN determinant also counts as singular.
    if (!(std::fabs(det) > 1e-12 * bound))
    {
        out = Matrix3x3f::zero();
        return false;
    }
    double inv = 1.0 / det;
    // inverse = adjugate / det; the adjugate is the transposed cofactor matrix.
    out.Get(0, 0) = float(c00 * inv);
    out.Get(1, 0) = float(c01 * inv);
    out.Get(2, 0) = float(c02 * inv);
    out.Get(0, 1) = float((m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv);
    out.Get(1, 1) = float((m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv);
    out.Get(2, 1) = float((m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv);
    out.Get(0, 2) = float((m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv);
    out.Get(1, 2) = float((m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv);
    out.Get(2, 2) = float((m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv);
    return true;
}

Vector3f GetLossyScale(const Matrix3x3f& rotationAndScale, const Quaternionf& worldRotation)
{
    // inverse(R) = transpose(R), so diagonal element i of inverse(R) * M is dot(column i of R, column i of
    // M).
    Matrix3x3f r;
    QuaternionToMatrix(worldRotation, r);
    return {Dot(r.GetColumn(0), rotationAndScale.GetColumn(0)),
            Dot(r.GetColumn(1), rotationAndScale.GetColumn(1)),
            Dot(r.GetColumn(2), rotationAndScale.GetColumn(2))};
}
