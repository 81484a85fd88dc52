/*
 * Checks Matrix4x4f and Matrix3x3f against glm as the reference, mostly over random draws from
 * MathRandom. The helpers ToGlm and FromGlm convert between the two libraries, and MatNear,
 * VecNear and NearlyEqual compare them within a tolerance. A tolerance of 0 marks operations that
 * only move values, such as transpose, translation or a stored position. Looser tolerances mark
 * results that add up many products, such as determinants and inverses. Separate cases pin the
 * contracts on singular input: inversion and decomposition report failure and write defined values
 * instead of infinities or NaN.
 */
#include "MathTestHelpers.h"
#include <glm/gtc/matrix_transform.hpp>

TEST(Matrix4x4f, MultiplyMatchesGlm)
{
    MathRandom rnd(401);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Matrix4x4f a = rnd.Matrix(), b = rnd.Matrix();
        EXPECT_TRUE(MatNear(a * b, FromGlm(ToGlm(a) * ToGlm(b)), 1e-5f));
        Vector4f v(rnd.Vector(), rnd.Float(-3, 3));
        EXPECT_TRUE(Vec4Near(a * v, FromGlm(ToGlm(a) * ToGlm(v)), 1e-5f));
        EXPECT_TRUE(MatNear(Transpose(a), FromGlm(glm::transpose(ToGlm(a))), 0));
        // The determinant sums many signed products of random entries, so rounding grows and the
        // tolerance is looser than for the product.
        EXPECT_TRUE(NearlyEqual(Determinant(a), glm::determinant(ToGlm(a)), 1e-3f));
    }
}

TEST(Matrix4x4f, InverseMatchesGlm)
{
    MathRandom rnd(402);
    // This counts the draws that survive the determinant filter.
    int compared = 0;
    for (int i = 0; i < kRandomCases; ++i)
    {
        Matrix4x4f a = rnd.Matrix();
        // Skip badly conditioned draws, where float references disagree with each other anyway.
        if (std::fabs(Determinant(a)) < 1.0f)
            continue;
        Matrix4x4f inv;
        // ASSERT stops the case on failure, because the comparisons that follow would only test a
        // meaningless output.
        ASSERT_TRUE(InvertFull(a, inv));
        EXPECT_TRUE(MatNear(inv, FromGlm(glm::inverse(ToGlm(a))), 1e-3f));
        // Multiplying back checks the inverse directly, independent of glm's own rounding.
        EXPECT_TRUE(MatNear(a * inv, Matrix4x4f::identity(), 1e-4f));
        ++compared;
    }
    // Requiring more than half of the cases keeps the test from passing while the filter skips
    // almost every draw.
    EXPECT_GT(compared, kRandomCases / 2);
}

TEST(Matrix4x4f, SingularInverseReportsFailure)
{
    // A zero Y scale leaves rank 3 even with a rotation and a translation, so the matrix is
    // singular.
    Matrix4x4f zeroScale;
    zeroScale.SetTRS(Vector3f(1, 2, 3), AngleAxisToQuaternion(0.7f, Normalize(Vector3f(1, 2, 3))),
                     Vector3f(2, 0, 1));
    Matrix4x4f repeatedRow;
    for (int c = 0; c < 4; ++c)
    {
        // Row 0 is 0.3, 1.3, 2.3, 3.3, and row 2 repeats it exactly, so the determinant is zero
        // while no entry is zero.
        repeatedRow.Get(0, c) = 0.3f + c;
        repeatedRow.Get(1, c) = float(c * c) - 1.7f;
        repeatedRow.Get(2, c) = 0.3f + c; // same as row 0
        repeatedRow.Get(3, c) = 2.0f * c + 0.1f;
    }
    const Matrix4x4f singular[] = {Matrix4x4f::zero(), zeroScale, repeatedRow};
    for (const Matrix4x4f& m : singular)
    {
        Matrix4x4f out;
        EXPECT_FALSE(InvertFull(m, out));
        // out starts as the identity from default construction, so reading zero here proves that
        // the failed inversion wrote the zero matrix.
        EXPECT_EQ(out, Matrix4x4f::zero());
    }
    Matrix4x4f out;
    // The affine path must refuse the same zero-scale matrix and also leave zero in out.
    EXPECT_FALSE(InvertAffine(zeroScale, out));
    EXPECT_EQ(out, Matrix4x4f::zero());
    // A tiny but regular scale still inverts.
    Matrix4x4f tiny;
    // The determinant is 1e-12 here, yet inversion must succeed and give 1 / 1e-4 = 1e4 on the
    // diagonal, within 1.
    tiny.SetScale(Vector3f(1e-4f, 1e-4f, 1e-4f));
    ASSERT_TRUE(InvertFull(tiny, out));
    EXPECT_NEAR(out.Get(0, 0), 1e4f, 1);
}

TEST(Matrix4x4f, TRSMatchesGlmComposition)
{
    MathRandom rnd(403);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Vector3f t = rnd.Vector(), s = rnd.ScaleVector();
        Quaternionf q = rnd.UnitQuaternion();
        Matrix4x4f m;
        m.SetTRS(t, q, s);
        // The glm reference is T * R * S, so SetTRS scales a point first, then rotates it, then
        // translates it.
        glm::mat4 ref = glm::translate(glm::mat4(1), ToGlm(t)) * glm::mat4_cast(ToGlm(q)) *
                        glm::scale(glm::mat4(1), ToGlm(s));
        EXPECT_TRUE(MatNear(m, FromGlm(ref), 1e-5f));
        // The translation is stored unchanged in the last column, so it compares exactly.
        EXPECT_TRUE(VecNear(m.GetPosition(), t, 0));

        Vector3f p = rnd.Vector();
        // Written out, the composition is t + q * (s ∘ p), with component-wise scale first.
        EXPECT_TRUE(VecNear(m.MultiplyPoint3(p), t + q * Scale(s, p), 1e-4f));
        EXPECT_TRUE(VecNear(m.MultiplyPoint3(p), FromGlm(glm::vec3(ref * glm::vec4(ToGlm(p), 1))), 1e-4f));
        // MultiplyVector3 matches the reference with w = 0, so translation does not affect
        // directions.
        EXPECT_TRUE(VecNear(m.MultiplyVector3(p), FromGlm(glm::vec3(ref * glm::vec4(ToGlm(p), 0))), 1e-4f));

        Matrix4x4f tr;
        tr.SetTR(t, q);
        EXPECT_TRUE(
            MatNear(tr, FromGlm(glm::translate(glm::mat4(1), ToGlm(t)) * glm::mat4_cast(ToGlm(q))), 1e-5f));
    }
}

TEST(Matrix4x4f, TranslateRotateScaleMatchGlm)
{
    MathRandom rnd(404);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Matrix4x4f base = rnd.Matrix();
        Vector3f t = rnd.Vector(), s = rnd.ScaleVector(), axis = rnd.UnitVector();
        float angle = rnd.Float(-3, 3);

        Matrix4x4f m = base;
        // glm::translate(base, t) is base * T, so Translate multiplies on the right and the
        // translation acts in the matrix's local space; Scale and Rotate follow the same order.
        m.Translate(t);
        EXPECT_TRUE(MatNear(m, FromGlm(glm::translate(ToGlm(base), ToGlm(t))), 1e-5f));
        m = base;
        m.Scale(s);
        EXPECT_TRUE(MatNear(m, FromGlm(glm::scale(ToGlm(base), ToGlm(s))), 1e-5f));
        m = base;
        m.Rotate(AngleAxisToQuaternion(angle, axis));
        // Rotation goes through a quaternion here and through axis-angle in glm, so it is given a
        // looser 1e-4.
        EXPECT_TRUE(MatNear(m, FromGlm(glm::rotate(ToGlm(base), angle, ToGlm(axis))), 1e-4f));

        // The Set* builders return the matrix itself, so they can be used inline; translation and
        // scale only place values and match exactly.
        EXPECT_TRUE(
            MatNear(Matrix4x4f().SetTranslate(t), FromGlm(glm::translate(glm::mat4(1), ToGlm(t))), 0));
        EXPECT_TRUE(MatNear(Matrix4x4f().SetScale(s), FromGlm(glm::scale(glm::mat4(1), ToGlm(s))), 0));
        EXPECT_TRUE(MatNear(Matrix4x4f().SetRotate(AngleAxisToQuaternion(angle, axis)),
                            FromGlm(glm::rotate(glm::mat4(1), angle, ToGlm(axis))), 1e-5f));
    }
}

TEST(Matrix4x4f, AffineInverseMatchesFullInverse)
{
    MathRandom rnd(405);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Matrix4x4f m;
        m.SetTRS(rnd.Vector(), rnd.UnitQuaternion(), rnd.ScaleVector());
        Matrix4x4f affine, full;
        // For a TRS matrix the affine inverse must agree with the general one and with glm.
        ASSERT_TRUE(InvertAffine(m, affine));
        ASSERT_TRUE(InvertFull(m, full));
        EXPECT_TRUE(MatNear(affine, full, 1e-4f));
        EXPECT_TRUE(MatNear(affine, FromGlm(glm::inverse(ToGlm(m))), 1e-3f));
        EXPECT_TRUE(MatNear(m * affine, Matrix4x4f::identity(), 1e-4f));
    }
}

TEST(Matrix4x4f, TRSInverseInvertsTRS)
{
    MathRandom rnd(406);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Vector3f t = rnd.Vector(), s = rnd.ScaleVector();
        Quaternionf q = rnd.UnitQuaternion();
        Matrix4x4f m, inv;
        m.SetTRS(t, q, s);
        // SetTRSInverse builds the inverse straight from t, q and s, without inverting the forward
        // matrix.
        inv.SetTRSInverse(t, q, s);
        EXPECT_TRUE(MatNear(inv, FromGlm(glm::inverse(ToGlm(m))), 1e-3f));
        Vector3f p = rnd.Vector();
        EXPECT_TRUE(VecNear(inv.MultiplyPoint3(m.MultiplyPoint3(p)), p, 1e-3f));
    }
    // A flattened axis inverts to 0 instead of infinity.
    Matrix4x4f inv;
    // With scale (2, 1e-6, 4), identity rotation and translation (1, 2, 3), the expected inverse
    // has diagonal 1/2, 0 and 1/4, and translation -(1/2 · 1, 0 · 2, 1/4 · 3) = (-0.5, 0, -0.75).
    inv.SetTRSInverse(Vector3f(1, 2, 3), Quaternionf::identity(), Vector3f(2, 1e-6f, 4));
    for (float v : inv.m)
        EXPECT_TRUE(IsFinite(v));
    EXPECT_EQ(inv.Get(1, 1), 0);
    EXPECT_EQ(inv.Get(1, 3), 0);
    EXPECT_FLOAT_EQ(inv.Get(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(inv.Get(0, 3), -0.5f);
    EXPECT_FLOAT_EQ(inv.Get(2, 3), -0.75f);
}

TEST(Matrix4x4f, PerspectiveAndOrthoMatchGlm)
{
    MathRandom rnd(407);
    for (int i = 0; i < kRandomCases; ++i)
    {
        // The field of view is in degrees, as the glm::radians call on the reference shows, and
        // zFar always lies at least 1 beyond zNear.
        float fov = rnd.Float(10, 150), aspect = rnd.Float(0.3f, 3), zNear = rnd.Float(0.01f, 2);
        float zFar = zNear + rnd.Float(1, 1000);
        Matrix4x4f p;
        p.SetPerspective(fov, aspect, zNear, zFar);
        EXPECT_TRUE(
            MatNear(p, FromGlm(glm::perspectiveRH_NO(glm::radians(fov), aspect, zNear, zFar)), 1e-5f));

        // l < 0 < r and b < 0 < t, so the width and height are never zero.
        float l = rnd.Float(-10, -0.1f), r = rnd.Float(0.1f, 10), b = rnd.Float(-10, -0.1f),
              t = rnd.Float(0.1f, 10);
        Matrix4x4f o;
        o.SetOrtho(l, r, b, t, zNear, zFar);
        EXPECT_TRUE(MatNear(o, FromGlm(glm::orthoRH_NO(l, r, b, t, zNear, zFar)), 1e-5f));
        Matrix4x4f f;
        f.SetFrustum(l, r, b, t, zNear, zFar);
        EXPECT_TRUE(MatNear(f, FromGlm(glm::frustumRH_NO(l, r, b, t, zNear, zFar)), 1e-5f));
    }
}

TEST(Matrix4x4f, ProjectionMapsNearAndFarToMinusOneAndOne)
{
    Matrix4x4f p;
    p.SetPerspective(60, 16.0f / 9.0f, 0.3f, 1000);
    Vector3f out;
    // The camera looks down -Z, so the near plane at z = -0.3 must land at depth -1.
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3(Vector3f(0, 0, -0.3f), &out));
    EXPECT_NEAR(out.z, -1, 1e-5f);
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3(Vector3f(0, 0, -1000), &out));
    // The far plane is 1000 units away, where depth precision is coarse, so the tolerance is
    // looser.
    EXPECT_NEAR(out.z, 1, 1e-4f);
    // The top edge of the view at distance d is d * tan(fov / 2).
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3(Vector3f(0, 5 * std::tan(glm::radians(30.0f)), -5), &out));
    EXPECT_NEAR(out.y, 1, 1e-5f);
    // A point in the eye plane has w = 0.
    Vector3f unchanged(7, 7, 7);
    EXPECT_FALSE(p.PerspectiveMultiplyPoint3(Vector3f(1, 1, 0), &unchanged));
    // On w = 0 the call returns false and leaves the output untouched.
    EXPECT_EQ(unchanged, Vector3f(7, 7, 7));

    Matrix4x4f o;
    o.SetOrtho(0, 1, 0, 1, -1, 100);
    // With x and y over 0..1 and depth from -1 to 100, the point (1, 1) maps to (1, 1), and view z
    // = +1 lies at distance -1, the near plane, which maps to depth -1.
    ASSERT_TRUE(o.PerspectiveMultiplyPoint3(Vector3f(1, 1, 1), &out));
    EXPECT_TRUE(VecNear(out, Vector3f(1, 1, -1), 1e-6f));
    ASSERT_TRUE(o.PerspectiveMultiplyPoint3(Vector3f(0, 0, -100), &out));
    // The point (0, 0) maps to (-1, -1), and z = -100 lies at the far plane, which maps to depth
    // 1.
    EXPECT_TRUE(VecNear(out, Vector3f(-1, -1, 1), 1e-6f));
}

TEST(Matrix4x4f, DecomposeRebuildsTRS)
{
    MathRandom rnd(408);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Vector3f t = rnd.Vector(), s = rnd.ScaleVector();
        Quaternionf q = rnd.UnitQuaternion();
        Matrix4x4f m;
        m.SetTRS(t, q, s);
        Vector3f dt, ds;
        Quaternionf dq;
        ASSERT_TRUE(DecomposeTRS(m, &dt, &dq, &ds));
        Matrix4x4f rebuilt;
        rebuilt.SetTRS(dt, dq, ds);
        // Rebuilding from the decomposed parts must give back the same matrix, even where the
        // parts differ from the inputs.
        EXPECT_TRUE(MatNear(rebuilt, m, 1e-4f));
        EXPECT_TRUE(VecNear(dt, t, 0));
        // A negative scale may come back with its sign on another axis, with the rotation
        // absorbing pairs of flips, so only magnitudes and the sign of the product, the
        // handedness, are compared.
        EXPECT_TRUE(VecNear(Abs(ds), Abs(s), 1e-4f));
        EXPECT_EQ(ds.x * ds.y * ds.z < 0, s.x * s.y * s.z < 0);
    }
    Matrix4x4f flat;
    flat.SetScale(Vector3f(1, 0, 1));
    Vector3f dt, ds;
    Quaternionf dq(1, 0, 0, 0);
    EXPECT_FALSE(DecomposeTRS(flat, &dt, &dq, &ds));
    EXPECT_EQ(dq, Quaternionf::identity());
}

TEST(Matrix4x4f, AccessorsFollowColumnMajorStorage)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(i);
    // With m[i] = i, Get(1, 2) reads m[2 * 4 + 1] = 9, a column holds four consecutive values, and
    // a row takes every fourth one.
    EXPECT_EQ(m.Get(1, 2), 9);
    EXPECT_EQ(m.GetColumn(2), Vector4f(8, 9, 10, 11));
    EXPECT_EQ(m.GetRow(1), Vector4f(1, 5, 9, 13));
    // The Y axis is the xyz of column 1, and the position is the xyz of column 3.
    EXPECT_EQ(m.GetAxisY(), Vector3f(4, 5, 6));
    EXPECT_EQ(m.GetPosition(), Vector3f(12, 13, 14));
    m.SetColumn(0, Vector4f(-1, -2, -3, -4));
    EXPECT_EQ(m.Get(3, 0), -4);
    // identity() and Get are usable at compile time.
    static_assert(Matrix4x4f::identity().Get(3, 3) == 1);
    // No padding means the storage can be handed on as a plain float array.
    static_assert(sizeof(Matrix4x4f) == 16 * sizeof(float));
    static_assert(sizeof(Matrix3x3f) == 9 * sizeof(float));
}

TEST(Matrix3x3f, OperationsMatchGlm)
{
    MathRandom rnd(409);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Matrix3x3f a = Matrix3x3f::FromMatrix4x4(rnd.Matrix()), b = Matrix3x3f::FromMatrix4x4(rnd.Matrix());
        Vector3f v = rnd.Vector();
        EXPECT_TRUE(Mat3Near(a * b, FromGlm(ToGlm(a) * ToGlm(b)), 1e-5f));
        EXPECT_TRUE(VecNear(a * v, FromGlm(ToGlm(a) * ToGlm(v)), 1e-5f));
        EXPECT_TRUE(Mat3Near(Transpose(a), FromGlm(glm::transpose(ToGlm(a))), 0));
        EXPECT_TRUE(NearlyEqual(Determinant(a), glm::determinant(ToGlm(a)), 1e-3f));
        // Only well-conditioned draws are inverted, as in the 4x4 test.
        if (std::fabs(Determinant(a)) > 1.0f)
        {
            Matrix3x3f inv;
            ASSERT_TRUE(Invert(a, inv));
            EXPECT_TRUE(Mat3Near(inv, FromGlm(glm::inverse(ToGlm(a))), 1e-3f));
            EXPECT_TRUE(Mat3Near(a * inv, Matrix3x3f::identity(), 1e-4f));
        }
    }
    Matrix3x3f out;
    // A zero Y scale is singular, and on failure out is set to the zero matrix.
    EXPECT_FALSE(Invert(Matrix3x3f::FromScale(Vector3f(1, 0, 2)), out));
    EXPECT_EQ(out, Matrix3x3f::zero());
    Matrix3x3f dependent;
    dependent.SetColumn(0, Vector3f(1.5f, -2.25f, 3));
    dependent.SetColumn(1, Vector3f(0.5f, 4, 1));
    // Column 2 is twice column 0, so the columns are linearly dependent although no entry is zero.
    dependent.SetColumn(2, Vector3f(1.5f, -2.25f, 3) * 2.0f);
    EXPECT_FALSE(Invert(dependent, out));
}

TEST(Matrix3x3f, LossyScaleOfRotatedScale)
{
    MathRandom rnd(410);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Quaternionf q = rnd.UnitQuaternion();
        Vector3f s = rnd.ScaleVector();
        Matrix3x3f r;
        QuaternionToMatrix(q, r);
        // R * S scales before rotating, so removing the same rotation must recover s.
        Matrix3x3f m = r * Matrix3x3f::FromScale(s);
        EXPECT_TRUE(VecNear(GetLossyScale(m, q), s, 1e-4f));
    }
    // A parent with non-uniform scale over a rotated child: the rotation is taken out, the skew dropped.
    Quaternionf child = AngleAxisToQuaternion(glm::half_pi<float>(), Vector3f::zAxis());
    Matrix3x3f rc;
    QuaternionToMatrix(child, rc);
    // Rz(90°) sends local X to world Y, where the parent scales by 3, and local Y to world -X,
    // where it scales by 2, so the scale seen in the child's frame is (3, 2, 4).
    Matrix3x3f world = Matrix3x3f::FromScale(Vector3f(2, 3, 4)) * rc;
    EXPECT_TRUE(VecNear(GetLossyScale(world, child), Vector3f(3, 2, 4), 1e-5f));
}
