#pragma once
// Rotation quaternion (x, y, z, w), w the scalar part. Rotating a vector v by q is q * v * conjugate(q);
// q1 * q2 rotates by q2 first, then by q1. All angles in this header are in radians.
#include "Math/MathUtility.h"
#include "Math/Vector3f.h"
#include <cmath>

struct Matrix3x3f;

struct Quaternionf
{
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    friend constexpr bool operator==(const Quaternionf&, const Quaternionf&) = default;

    constexpr Quaternionf operator+(const Quaternionf& o) const
    {
        return {x + o.x, y + o.y, z + o.z, w + o.w};
    }
    constexpr Quaternionf operator-(const Quaternionf& o) const
    {
        return {x - o.x, y - o.y, z - o.z, w - o.w};
    }
    constexpr Quaternionf operator-() const { return {-x, -y, -z, -w}; }
    constexpr Quaternionf operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Quaternionf operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    // Hamilton product: the rotation by o followed by the rotation by *this.
    constexpr Quaternionf operator*(const Quaternionf& o) const
    {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
                w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    constexpr Quaternionf& operator*=(const Quaternionf& o) { return *this = *this * o; }

    static constexpr Quaternionf identity() { return {0, 0, 0, 1}; }
};

constexpr float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
constexpr float SqrMagnitude(const Quaternionf& q)
{
    return Dot(q, q);
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(Dot(q, q));
}
constexpr Quaternionf Conjugate(const Quaternionf& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}
// Multiplicative inverse: conjugate over squared length (equals the conjugate for unit quaternions).
constexpr Quaternionf Inverse(const Quaternionf& q)
{
    return Conjugate(q) / SqrMagnitude(q);
}

// Divides by the length; a quaternion shorter than 1e-5 becomes the identity.
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float m = Magnitude(q);
    return m < 1e-5f ? Quaternionf::identity() : q / m;
}
// Divides by the length; the caller guarantees a non-zero quaternion.
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q / Magnitude(q);
}

// Rotates v by the unit quaternion q (q * v * conjugate(q), expanded).
constexpr Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    Vector3f u(q.x, q.y, q.z);
    Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}
constexpr Vector3f operator*(const Quaternionf& q, const Vector3f& v)
{
    return RotateVectorByQuat(q, v);
}

// Rotation by angle (radians) about the unit axis.
Quaternionf AngleAxisToQuaternion(float angle, const Vector3f& axis);
// Angle in [0, 2*pi] and unit axis of the unit quaternion q; the axis is +X for (near) identity.
void QuaternionToAngleAxis(const Quaternionf& q, float* angle, Vector3f* axis);

// Shortest rotation taking the direction from to the direction to (neither needs to be unit length).
// Opposite directions give a half turn about an axis perpendicular to from. A zero input gives the identity.
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);

// Rotation whose +Z axis points along forward and whose +Y axis lies in the plane of forward and up, on
// up's side. Returns false (and leaves *out unchanged) when forward is zero. When up is zero or parallel to
// forward, another up vector perpendicular to forward is chosen.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out);
// As above; a zero forward gives the identity.
Quaternionf LookRotation(const Vector3f& forward, const Vector3f& up = Vector3f::yAxis());

// Spherical interpolation along the shorter arc, t in [0, 1] (not clamped). Unit inputs give a unit result.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// Normalised linear interpolation along the shorter arc.
Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t);
// Angle in radians, in [0, pi], of the rotation that takes a to b (unit inputs).
float AngleBetween(const Quaternionf& a, const Quaternionf& b);

// Euler angles in radians, as (x, y, z). The rotation applies Z first, then X, then Y:
// q = AngleAxis(y, Y) * AngleAxis(x, X) * AngleAxis(z, Z). The result is normalised.
Quaternionf EulerToQuaternion(const Vector3f& eulerRadians);
// Inverse of EulerToQuaternion for the same order. Normalises q first. Each angle is then brought into
// range: 2*pi is added when it is below -1e-4 and subtracted when it is above 6.2830853, so the results lie
// in about [0, 2*pi). At gimbal lock (x = +-pi/2) z is 0 and y carries the whole rotation about the
// vertical axis.
Vector3f QuaternionToEuler(const Quaternionf& q);
// The same in degrees (each angle times 0.017453294 on the way in, times 57.295776 on the way out).
Quaternionf EulerDegreesToQuaternion(const Vector3f& eulerDegrees);
Vector3f QuaternionToEulerDegrees(const Quaternionf& q);

// Rotation matrix of the unit quaternion q, and the quaternion of a rotation matrix (orthonormal, det +1).
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& out);
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);

// Component-wise comparison.
constexpr bool CompareApproximately(const Quaternionf& a, const Quaternionf& b,
                                    float epsilon = kApproximateEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon) && CompareApproximately(a.w, b.w, epsilon);
}
// True when a and b describe the same rotation (q and -q are the same rotation).
constexpr bool CompareRotationApproximately(const Quaternionf& a, const Quaternionf& b,
                                            float epsilon = kApproximateEpsilon)
{
    return CompareApproximately(a, b, epsilon) || CompareApproximately(a, -b, epsilon);
}
