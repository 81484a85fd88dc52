/*
 * Transforms axis-aligned boxes by affine matrices without visiting the eight corners.
 */
#include "Math/AABB.h"
#include "Math/Matrix3x3f.h"
#include "Math/Matrix4x4f.h"

AABB TransformAABB(const AABB& box, const Vector3f& translation, const Matrix3x3f& m)
{
    Vector3f center = m.MultiplyVector3(box.center) + translation;
    Vector3f extent;
    // For example, a 90-degree turn about z has |M| rows (0,1,0), (1,0,0), (0,0,1), so extent
    // (2,1,3) becomes (1,2,3).
    for (int row = 0; row < 3; ++row)
        extent[row] = Abs(m.Get(row, 0)) * box.extent.x + Abs(m.Get(row, 1)) * box.extent.y +
                      Abs(m.Get(row, 2)) * box.extent.z;
    return {center, extent};
}

AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    return TransformAABB(box, m.GetPosition(), Matrix3x3f::FromMatrix4x4(m));
}
