#include "MathTestHelpers.h"
#include <glm/gtx/euler_angles.hpp>

namespace
{
// Reference composition for the engine's order: Z is applied first, then X, then Y.
glm::quat ReferenceEuler(const Vector3f& e)
{
    return glm::angleAxis(e.y, glm::vec3(0, 1, 0)) * glm::angleAxis(e.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(e.z, glm::vec3(0, 0, 1));
}
} // namespace

TEST(Euler, ToQuaternionMatchesReferenceComposition)
{
    MathRandom rnd(301);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Vector3f e = rnd.Vector(-7, 7);
        Quaternionf q = EulerToQuaternion(e);
        EXPECT_TRUE(QuatNear(q, FromGlm(ReferenceEuler(e)), 1e-5f));
        // The same as GLM's Y * X * Z matrix composition.
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        EXPECT_TRUE(Mat3Near(m, FromGlm(glm::mat3(glm::eulerAngleYXZ(e.y, e.x, e.z))), 1e-5f));
    }
}

TEST(Euler, RotationOrderIsZThenXThenY)
{
    // (90, 90, 0) degrees: X first takes +Y to +Z, then Y takes +Z to +X.
    Quaternionf q = EulerDegreesToQuaternion(Vector3f(90, 90, 0));
    EXPECT_TRUE(VecNear(q * Vector3f::yAxis(), Vector3f::xAxis(), 1e-5f));
    // (0, 90, 90): Z first takes +X to +Y, which Y leaves alone.
    q = EulerDegreesToQuaternion(Vector3f(0, 90, 90));
    EXPECT_TRUE(VecNear(q * Vector3f::xAxis(), Vector3f::yAxis(), 1e-5f));
    // (90, 0, 90): Z takes +X to +Y, then X takes +Y to +Z.
    q = EulerDegreesToQuaternion(Vector3f(90, 0, 90));
    EXPECT_TRUE(VecNear(q * Vector3f::xAxis(), Vector3f::zAxis(), 1e-5f));
}

TEST(Euler, RoundTripOverRandomRotations)
{
    MathRandom rnd(302);
    for (int i = 0; i < kRandomCases; ++i)
    {
        Quaternionf q = rnd.UnitQuaternion();
        Vector3f e = QuaternionToEuler(q);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_GE(e[k], -1e-4f);
            EXPECT_LE(e[k], 6.2830853f);
        }
        EXPECT_TRUE(SameRotation(EulerToQuaternion(e), q, 1e-4f));
        // GLM's extraction for the same order gives the same rotation (its angles may differ by 2*pi).
        float gy, gx, gz;
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        glm::extractEulerAngleYXZ(glm::mat4(ToGlm(m)), gy, gx, gz);
        EXPECT_TRUE(SameRotation(EulerToQuaternion(Vector3f(gx, gy, gz)), q, 1e-4f));
    }
}

TEST(Euler, AnglesInRangeComeBackUnchanged)
{
    MathRandom rnd(303);
    for (int i = 0; i < kRandomCases; ++i)
    {
        // X within (-90, 90) degrees keeps the decomposition unique; negative X comes back plus 360.
        Vector3f e(rnd.Float(-85, 85), rnd.Float(0, 359), rnd.Float(0, 359));
        Vector3f back = QuaternionToEulerDegrees(EulerDegreesToQuaternion(e));
        Vector3f expected(e.x < 0 ? e.x + 360 : e.x, e.y, e.z);
        for (int k = 0; k < 3; ++k)
        {
            float d = std::fmod(std::fabs(back[k] - expected[k]), 360.0f);
            EXPECT_LT(std::min(d, 360 - d), 0.05f) << Describe(e) << " -> " << Describe(back);
        }
    }
}

TEST(Euler, NegativeAnglesComeBackBetweenZeroAnd360)
{
    Vector3f back = QuaternionToEulerDegrees(EulerDegreesToQuaternion(Vector3f(-10, 0, 0)));
    EXPECT_NEAR(back.x, 350, 1e-3f);
    EXPECT_NEAR(back.y, 0, 1e-3f);
    EXPECT_NEAR(back.z, 0, 1e-3f);
    back = QuaternionToEulerDegrees(EulerDegreesToQuaternion(Vector3f(0, -45, -120)));
    EXPECT_NEAR(back.y, 315, 1e-3f);
    EXPECT_NEAR(back.z, 240, 1e-3f);
    EXPECT_EQ(QuaternionToEulerDegrees(Quaternionf::identity()), Vector3f::zero());
}

TEST(Euler, GimbalLockKeepsTheRotation)
{
    MathRandom rnd(304);
    for (float x : {90.0f, -90.0f, 270.0f})
    {
        for (int i = 0; i < 100; ++i)
        {
            Vector3f e(x, rnd.Float(-180, 180), rnd.Float(-180, 180));
            Quaternionf q = EulerDegreesToQuaternion(e);
            Vector3f back = QuaternionToEulerDegrees(q);
            EXPECT_TRUE(IsFinite(back));
            EXPECT_NEAR(back.x, x < 0 ? x + 360 : x, 0.05f);
            EXPECT_TRUE(SameRotation(EulerDegreesToQuaternion(back), q, 1e-4f))
                << Describe(e) << " -> " << Describe(back);
        }
    }
    // Exactly locked: all of the vertical turn goes into Y, Z stays 0.
    Vector3f back = QuaternionToEulerDegrees(EulerDegreesToQuaternion(Vector3f(90, 30, 0)));
    EXPECT_NEAR(back.x, 90, 1e-3f);
    EXPECT_NEAR(back.y, 30, 1e-3f);
    EXPECT_EQ(back.z, 0);
}

TEST(Euler, DegreeConversionUsesEngineConstants)
{
    Vector3f e(12.5f, -33, 270);
    Quaternionf fromDegrees = EulerDegreesToQuaternion(e);
    Quaternionf fromRadians =
        EulerToQuaternion(Vector3f(e.x * 0.017453294f, e.y * 0.017453294f, e.z * 0.017453294f));
    EXPECT_EQ(fromDegrees, fromRadians);
    Vector3f radians = QuaternionToEuler(fromDegrees);
    Vector3f degrees = QuaternionToEulerDegrees(fromDegrees);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(degrees[k], radians[k] * 57.295776f);
}

TEST(Euler, UnnormalisedInputIsNormalisedFirst)
{
    Quaternionf q = EulerDegreesToQuaternion(Vector3f(20, 40, 60));
    Vector3f a = QuaternionToEulerDegrees(q);
    Vector3f b = QuaternionToEulerDegrees(q * 3.0f);
    EXPECT_TRUE(VecNear(a, b, 1e-4f));
    EXPECT_TRUE(VecNear(a, Vector3f(20, 40, 60), 1e-3f));
}
