/*
 * Checks Quaternionf operations against glm: products, inverses, vector rotation, angle-axis,
 * from-to and look rotations, interpolation and matrix conversion. Components are passed in x, y,
 * z, w order, with w last. Where q and -q stand for the same rotation, SameRotation compares the
 * rotations rather than the raw components. Each edge case checks that a degenerate input, such as
 * a zero vector, opposite directions or a zero quaternion, yields a unit result or a reported
 * failure instead of NaN.
 */
#include "MathTestHelpers.h"
#include <glm/gtx/quaternion.hpp>

TEST(Quaternionf, MultiplyConjugateInverseMatchGlm)
{
    MathRandom rnd(201);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Quaternionf a = rnd.UnitQuaternion(), b = rnd.UnitQuaternion();
        // Because c is not unit length, Inverse must divide the conjugate by the squared
        // magnitude; the conjugate alone would fail.
        Quaternionf c = a * rnd.Float(0.5f, 2.0f); // not unit length
        EXPECT_TRUE(QuatNear(a * b, FromGlm(ToGlm(a) * ToGlm(b)), 1e-6f));
        // The conjugate only flips signs, so it matches exactly.
        EXPECT_TRUE(QuatNear(Conjugate(a), FromGlm(glm::conjugate(ToGlm(a))), 0));
        EXPECT_TRUE(QuatNear(Inverse(c), FromGlm(glm::inverse(ToGlm(c))), 1e-5f));
        EXPECT_TRUE(QuatNear(NormalizeSafe(c), FromGlm(glm::normalize(ToGlm(c))), 1e-6f));
        EXPECT_NEAR(Dot(a, b), glm::dot(ToGlm(a), ToGlm(b)), 1e-6f);
        EXPECT_NEAR(Magnitude(c), glm::length(ToGlm(c)), 1e-6f);
        EXPECT_TRUE(QuatNear(c * Inverse(c), Quaternionf::identity(), 1e-5f));
    }
}

TEST(Quaternionf, RotateVectorMatchesGlm)
{
    MathRandom rnd(202);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Quaternionf q = rnd.UnitQuaternion();
        Vector3f v = rnd.Vector();
        EXPECT_TRUE(VecNear(q * v, FromGlm(ToGlm(q) * ToGlm(v)), 1e-5f));
        // The operator and the named function must both match glm's rotation.
        EXPECT_TRUE(VecNear(RotateVectorByQuat(q, v), FromGlm(glm::rotate(ToGlm(q), ToGlm(v))), 1e-5f));
        // Rotating by a product is rotating by the right factor first.
        Quaternionf p = rnd.UnitQuaternion();
        EXPECT_TRUE(VecNear((p * q) * v, p * (q * v), 1e-5f));
    }
}

TEST(Quaternionf, AngleAxisMatchesGlm)
{
    MathRandom rnd(203);
    for (int i = 0; i < kRandomCases; ++i)
    {
        // The range covers both signs and angles past a half turn.
        float angle = rnd.Float(-2 * glm::pi<float>(), 2 * glm::pi<float>());
        Vector3f axis = rnd.UnitVector();
        Quaternionf q = AngleAxisToQuaternion(angle, axis);
        EXPECT_TRUE(QuatNear(q, FromGlm(glm::angleAxis(angle, ToGlm(axis))), 1e-6f));

        float backAngle;
        Vector3f backAxis;
        QuaternionToAngleAxis(q, &backAngle, &backAxis);
        // Only the rotation must match, since the angle comes back in 0..2π and the axis may flip
        // with it.
        EXPECT_TRUE(SameRotation(AngleAxisToQuaternion(backAngle, backAxis), q, 1e-4f));
        EXPECT_GE(backAngle, 0);
        EXPECT_LE(backAngle, 2 * glm::pi<float>() + 1e-5f);
    }
    float angle;
    Vector3f axis;
    QuaternionToAngleAxis(Quaternionf::identity(), &angle, &axis);
    // The identity has no defined axis, so the function reports angle 0 and falls back to +X.
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(axis, Vector3f::xAxis());
    // A quarter turn about +Y takes +Z to +X.
    EXPECT_TRUE(VecNear(AngleAxisToQuaternion(glm::half_pi<float>(), Vector3f::yAxis()) * Vector3f::zAxis(),
                        Vector3f::xAxis(), 1e-6f));
}

TEST(Quaternionf, FromToRotationMatchesGlm)
{
    MathRandom rnd(204);
    for (int i = 0; i < kRandomCases; ++i)
    {
        // The inputs are not normalized, while the reference is, so FromToRotation must remove the
        // lengths itself.
        Vector3f from = rnd.NonZeroVector(), to = rnd.NonZeroVector();
        Quaternionf q = FromToRotation(from, to);
        Quaternionf ref = FromGlm(glm::rotation(glm::normalize(ToGlm(from)), glm::normalize(ToGlm(to))));
        EXPECT_TRUE(SameRotation(q, ref, 1e-4f));
        EXPECT_TRUE(VecNear(q * Normalize(from), Normalize(to), 1e-4f));
        EXPECT_NEAR(Magnitude(q), 1, 1e-5f);
    }
}

TEST(Quaternionf, FromToRotationEdgeCases)
{
    MathRandom rnd(205);
    // Same direction: identity.
    EXPECT_TRUE(
        SameRotation(FromToRotation(Vector3f(1, 2, 3), Vector3f(2, 4, 6)), Quaternionf::identity(), 1e-6f));
    // Zero vectors: identity, no NaN.
    EXPECT_EQ(FromToRotation(Vector3f::zero(), Vector3f(1, 0, 0)), Quaternionf::identity());
    // A zero vector on either side yields exactly the identity.
    EXPECT_EQ(FromToRotation(Vector3f(1, 0, 0), Vector3f::zero()), Quaternionf::identity());
    // Opposite directions: a half turn about some axis perpendicular to from.
    Vector3f opposites[] = {Vector3f::xAxis(), Vector3f::yAxis(), Vector3f::zAxis(), Vector3f(1, 1, 0)};
    for (int i = 0; i < 20; ++i)
    {
        // The first four cases are fixed axes and the diagonal (1, 1, 0); the rest are random, and
        // the target is the opposite direction with three times the length.
        Vector3f from = i < 4 ? opposites[i] : rnd.NonZeroVector();
        Quaternionf q = FromToRotation(from, -from * 3.0f);
        EXPECT_NEAR(Magnitude(q), 1, 1e-5f);
        // A half turn has w = cos(π/2) = 0, and its axis, the xyz part, must be perpendicular to
        // from.
        EXPECT_NEAR(q.w, 0, 1e-5f) << "a half turn has w = 0";
        EXPECT_NEAR(Dot(Vector3f(q.x, q.y, q.z), Normalize(from)), 0, 1e-5f);
        EXPECT_TRUE(VecNear(q * Normalize(from), -Normalize(from), 1e-5f));
    }
}

TEST(Quaternionf, LookRotationMatchesGlmLeftHanded)
{
    // Our rotation maps +Z to forward and X = cross(up, forward), Y = cross(forward, X): the left-handed
    // convention of glm::quatLookAtLH (glm::quatLookAt itself maps -Z to the direction).
    MathRandom rnd(206);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Vector3f forward = rnd.UnitVector();
        Vector3f up = rnd.UnitVector();
        // Nearly parallel forward and up leave the reference ill-defined, so those draws are
        // skipped.
        if (Magnitude(Cross(forward, up)) < 0.05f)
            continue;
        // Scaling forward checks that LookRotation normalizes its input.
        Quaternionf q = LookRotation(forward * rnd.Float(0.5f, 3.0f), up);
        Quaternionf ref = FromGlm(glm::quatLookAtLH(ToGlm(forward), ToGlm(up)));
        EXPECT_TRUE(SameRotation(q, ref, 1e-4f));
        EXPECT_TRUE(VecNear(q * Vector3f::zAxis(), forward, 1e-5f));
        // The new up lies in the plane of forward and up, on up's side.
        Vector3f newUp = q * Vector3f::yAxis();
        EXPECT_NEAR(Dot(newUp, Cross(forward, up)), 0, 1e-4f);
        EXPECT_GT(Dot(newUp, up), 0);
    }
}

TEST(Quaternionf, LookRotationEdgeCases)
{
    Quaternionf q(1, 2, 3, 4);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f::zero(), Vector3f::yAxis(), &q));
    // A zero forward fails, and the output keeps its previous value.
    EXPECT_EQ(q, Quaternionf(1, 2, 3, 4));
    // The one-argument form yields the identity when the forward vector is zero.
    EXPECT_EQ(LookRotation(Vector3f::zero()), Quaternionf::identity());
    EXPECT_TRUE(SameRotation(LookRotation(Vector3f::zAxis()), Quaternionf::identity(), 1e-6f));
    // Forward parallel to up, and a zero up: still a valid rotation with +Z along forward.
    Vector3f forwards[] = {Vector3f::yAxis(), -Vector3f::yAxis(), Vector3f(0, 5, 0)};
    for (const Vector3f& f : forwards)
    {
        ASSERT_TRUE(LookRotationToQuaternion(f, Vector3f::yAxis(), &q));
        EXPECT_NEAR(Magnitude(q), 1, 1e-5f);
        EXPECT_TRUE(VecNear(q * Vector3f::zAxis(), Normalize(f), 1e-5f));
    }
    // A zero up still succeeds, with +Z turned onto the forward direction.
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f::zero(), &q));
    EXPECT_TRUE(VecNear(q * Vector3f::zAxis(), Vector3f::xAxis(), 1e-5f));
}

TEST(Quaternionf, SlerpMatchesGlm)
{
    MathRandom rnd(207);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Quaternionf a = rnd.UnitQuaternion(), b = rnd.UnitQuaternion();
        float t = rnd.Float(0, 1);
        Quaternionf s = Slerp(a, b, t);
        EXPECT_TRUE(QuatNear(s, FromGlm(glm::slerp(ToGlm(a), ToGlm(b), t)), 1e-5f));
        EXPECT_NEAR(Magnitude(s), 1, 1e-5f);
        // Constant angular speed along the shorter arc.
        EXPECT_NEAR(AngleBetween(a, s), t * AngleBetween(a, b), 1e-3f);
    }
    Quaternionf a = rnd.UnitQuaternion();
    EXPECT_TRUE(QuatNear(Slerp(a, a, 0.3f), a, 1e-6f));
    // -a is the same rotation as a, so taking the shorter arc leaves Slerp at a for every t.
    EXPECT_TRUE(QuatNear(Slerp(a, -a, 0.3f), a, 1e-6f)); // same rotation: no spin
}

TEST(Quaternionf, LerpTakesShorterArcAndIsUnit)
{
    MathRandom rnd(208);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Quaternionf a = rnd.UnitQuaternion(), b = rnd.UnitQuaternion();
        float t = rnd.Float(0, 1);
        // The reference flips b onto a's hemisphere when the dot product is negative and then
        // normalizes, which is the behaviour Lerp must match.
        glm::quat gb = glm::dot(ToGlm(a), ToGlm(b)) < 0 ? -ToGlm(b) : ToGlm(b);
        Quaternionf ref = FromGlm(glm::normalize(glm::lerp(ToGlm(a), gb, t)));
        Quaternionf l = Lerp(a, b, t);
        EXPECT_TRUE(QuatNear(l, ref, 1e-5f));
        EXPECT_NEAR(Magnitude(l), 1, 1e-5f);
    }
}

TEST(Quaternionf, AngleBetweenMatchesGlm)
{
    MathRandom rnd(209);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Quaternionf a = rnd.UnitQuaternion(), b = rnd.UnitQuaternion();
        // Flipping the relative rotation to w ≥ 0 keeps glm's angle at or below π; acos is
        // ill-conditioned near 1, hence the looser 2e-3.
        glm::quat rel = glm::inverse(ToGlm(a)) * ToGlm(b);
        if (rel.w < 0)
            rel = -rel;
        EXPECT_NEAR(AngleBetween(a, b), glm::angle(rel), 2e-3f);
        EXPECT_LE(AngleBetween(a, b), glm::pi<float>() + 1e-5f);
    }
    // A 1 radian turn about Z, measured from the identity, must read back as 1.
    EXPECT_NEAR(AngleBetween(Quaternionf::identity(), AngleAxisToQuaternion(1.0f, Vector3f::zAxis())), 1.0f,
                1e-4f);
}

TEST(Quaternionf, NormalizeSafeOfTinyQuaternionIsIdentity)
{
    EXPECT_EQ(NormalizeSafe(Quaternionf(0, 0, 0, 0)), Quaternionf::identity());
    // A tiny magnitude below the threshold also yields the identity instead of amplifying noise.
    EXPECT_EQ(NormalizeSafe(Quaternionf(1e-6f, 0, 0, 0)), Quaternionf::identity());
    EXPECT_TRUE(QuatNear(NormalizeSafe(Quaternionf(0, 0, 0, 2)), Quaternionf::identity(), 0));
    // (0, 3, 0, 4) has magnitude 5, so it normalizes to (0, 0.6, 0, 0.8).
    EXPECT_TRUE(QuatNear(NormalizeSafe(Quaternionf(0, 3, 0, 4)), Quaternionf(0, 0.6f, 0, 0.8f), 1e-6f));
}

TEST(Quaternionf, MatrixConversionsMatchGlm)
{
    MathRandom rnd(210);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Quaternionf q = rnd.UnitQuaternion();
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        EXPECT_TRUE(Mat3Near(m, FromGlm(glm::mat3_cast(ToGlm(q))), 1e-5f));
        // Conversion back may return -q, so the rotations are compared rather than the components.
        EXPECT_TRUE(SameRotation(MatrixToQuaternion(m), q, 1e-5f));
        EXPECT_TRUE(SameRotation(MatrixToQuaternion(m), FromGlm(glm::quat_cast(ToGlm(m))), 1e-5f));
    }
    // Half turns exercise every branch of the matrix-to-quaternion conversion.
    Vector3f axes[] = {Vector3f::xAxis(), Vector3f::yAxis(), Vector3f::zAxis(), Normalize(Vector3f(1, 1, 1))};
    for (const Vector3f& axis : axes)
    {
        // The angle is π about each axis.
        Quaternionf q = AngleAxisToQuaternion(glm::pi<float>(), axis);
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        EXPECT_TRUE(SameRotation(MatrixToQuaternion(m), q, 1e-5f));
    }
}
