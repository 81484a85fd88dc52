#include "Math/Quaternionf.h"
#include "Math/Matrix3x3f.h"
#include <cmath>

Quaternionf AngleAxisToQuaternion(float angle, const Vector3f& axis)
{
    float half = angle * 0.5f;
    float s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

void QuaternionToAngleAxis(const Quaternionf& q, float* angle, Vector3f* axis)
{
    float w = Clamp(q.w, -1.0f, 1.0f);
    *angle = 2.0f * std::acos(w);
    float s = std::sqrt(Max(0.0f, 1.0f - w * w));
    *axis = s > 1e-6f ? Vector3f(q.x, q.y, q.z) / s : Vector3f::xAxis();
}

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    if (fromLength < 1e-15f || toLength < 1e-15f)
        return Quaternionf::identity();
    Vector3f f = from / fromLength;
    Vector3f t = to / toLength;
    float d = Dot(f, t);
    if (d >= 1.0f - 1e-6f)
        return Quaternionf::identity();
    if (d <= -1.0f + 1e-6f)
        return AngleAxisToQuaternion(kPI, OrthoNormalVector(f));
    // Half-way quaternion: (cross, 1 + dot) normalised is the rotation by the angle between f and t.
    Vector3f c = Cross(f, t);
    return Normalize(Quaternionf(c.x, c.y, c.z, 1.0f + d));
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out)
{
    float forwardLength = Magnitude(forward);
    if (forwardLength < 1e-15f)
        return false;
    Vector3f z = forward / forwardLength;
    Vector3f x = Cross(NormalizeSafe(up), z);
    float xLength = Magnitude(x);
    x = xLength > 1e-6f ? x / xLength : OrthoNormalVector(z);
    Vector3f y = Cross(z, x);
    Matrix3x3f m;
    m.SetColumn(0, x);
    m.SetColumn(1, y);
    m.SetColumn(2, z);
    *out = MatrixToQuaternion(m);
    return true;
}

Quaternionf LookRotation(const Vector3f& forward, const Vector3f& up)
{
    Quaternionf q = Quaternionf::identity();
    LookRotationToQuaternion(forward, up, &q);
    return q;
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf end = b;
    float cosTheta = Dot(a, b);
    if (cosTheta < 0)
    {
        end = -b;
        cosTheta = -cosTheta;
    }
    // Nearly the same rotation: sin(theta) would vanish, and the straight line is as good as the arc.
    if (cosTheta > 1.0f - 1e-6f)
        return NormalizeSafe(a * (1.0f - t) + end * t);
    float theta = std::acos(cosTheta);
    float sinTheta = std::sin(theta);
    return a * (std::sin((1.0f - t) * theta) / sinTheta) + end * (std::sin(t * theta) / sinTheta);
}

Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf end = Dot(a, b) < 0 ? -b : b;
    return NormalizeSafe(a * (1.0f - t) + end * t);
}

float AngleBetween(const Quaternionf& a, const Quaternionf& b)
{
    float d = Min(Abs(Dot(a, b)), 1.0f);
    return 2.0f * std::acos(d);
}

Quaternionf EulerToQuaternion(const Vector3f& e)
{
    Quaternionf qx = AngleAxisToQuaternion(e.x, Vector3f::xAxis());
    Quaternionf qy = AngleAxisToQuaternion(e.y, Vector3f::yAxis());
    Quaternionf qz = AngleAxisToQuaternion(e.z, Vector3f::zAxis());
    return NormalizeSafe(qy * qx * qz);
}

static float WrapEulerAngle(float v)
{
    if (v < -1e-4f)
        v += kTwoPI;
    else if (v > 6.2830853f)
        v -= kTwoPI;
    return v;
}

Vector3f QuaternionToEuler(const Quaternionf& input)
{
    Quaternionf qf = NormalizeSafe(input);
    double x = qf.x, y = qf.y, z = qf.z, w = qf.w;
    // Elements of R = Ry(b) * Rx(a) * Rz(c) that determine the angles:
    //   m12 = -sin a, m02 = sin b cos a, m22 = cos b cos a, m10 = cos a sin c, m11 = cos a cos c.
    double m12 = 2.0 * (y * z - w * x);
    double m02 = 2.0 * (x * z + w * y);
    double m22 = 1.0 - 2.0 * (x * x + y * y);
    double m10 = 2.0 * (x * y + w * z);
    double m11 = 1.0 - 2.0 * (x * x + z * z);
    double a, b, c;
    if (std::fabs(m12) < 1.0 - 1e-7)
    {
        a = std::asin(-m12);
        b = std::atan2(m02, m22);
        c = std::atan2(m10, m11);
    }
    else
    {
        // Gimbal lock: X is +-90 degrees and Y and Z turn about the same axis. Put it all into Y;
        // with c = 0, m00 = cos b and m20 = -sin b.
        double m00 = 1.0 - 2.0 * (y * y + z * z);
        double m20 = 2.0 * (x * z - w * y);
        a = m12 < 0 ? 1.5707963267948966 : -1.5707963267948966;
        b = std::atan2(-m20, m00);
        c = 0;
    }
    return {WrapEulerAngle(float(a)), WrapEulerAngle(float(b)), WrapEulerAngle(float(c))};
}

Quaternionf EulerDegreesToQuaternion(const Vector3f& d)
{
    return EulerToQuaternion({Deg2Rad(d.x), Deg2Rad(d.y), Deg2Rad(d.z)});
}

Vector3f QuaternionToEulerDegrees(const Quaternionf& q)
{
    Vector3f r = QuaternionToEuler(q);
    return {Rad2Deg(r.x), Rad2Deg(r.y), Rad2Deg(r.z)};
}

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& out)
{
    float x2 = q.x * 2, y2 = q.y * 2, z2 = q.z * 2;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    out.Get(0, 0) = 1 - (yy + zz);
    out.Get(0, 1) = xy - wz;
    out.Get(0, 2) = xz + wy;
    out.Get(1, 0) = xy + wz;
    out.Get(1, 1) = 1 - (xx + zz);
    out.Get(1, 2) = yz - wx;
    out.Get(2, 0) = xz - wy;
    out.Get(2, 1) = yz + wx;
    out.Get(2, 2) = 1 - (xx + yy);
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    // Shepperd's method: start from the largest of w, x, y, z to keep the square root well away from 0.
    float m00 = m.Get(0, 0), m11 = m.Get(1, 1), m22 = m.Get(2, 2);
    float trace = m00 + m11 + m22;
    Quaternionf q;
    if (trace > 0)
    {
        float s = std::sqrt(trace + 1.0f) * 2.0f; // 4w
        q = {(m.Get(2, 1) - m.Get(1, 2)) / s, (m.Get(0, 2) - m.Get(2, 0)) / s,
             (m.Get(1, 0) - m.Get(0, 1)) / s, 0.25f * s};
    }
    else if (m00 > m11 && m00 > m22)
    {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f; // 4x
        q = {0.25f * s, (m.Get(0, 1) + m.Get(1, 0)) / s, (m.Get(0, 2) + m.Get(2, 0)) / s,
             (m.Get(2, 1) - m.Get(1, 2)) / s};
    }
    else if (m11 > m22)
    {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f; // 4y
        q = {(m.Get(0, 1) + m.Get(1, 0)) / s, 0.25f * s, (m.Get(1, 2) + m.Get(2, 1)) / s,
             (m.Get(0, 2) - m.Get(2, 0)) / s};
    }
    else
    {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f; // 4z
        q = {(m.Get(0, 2) + m.Get(2, 0)) / s, (m.Get(1, 2) + m.Get(2, 1)) / s, 0.25f * s,
             (m.Get(1, 0) - m.Get(0, 1)) / s};
    }
    return NormalizeSafe(q);
}
