/*
 * Checks default construction (identity quaternion and matrix), an AABB built from a centre and
 * extent, and the column-major layout of matrix storage.
 */
#include "Math/AABB.h"
#include "Math/Matrix4x4f.h"
#include "Math/Quaternionf.h"
#include <gtest/gtest.h>

TEST(MathTypes, DefaultsAreIdentityAndZero)
{
    EXPECT_EQ(Quaternionf(), Quaternionf(0, 0, 0, 1));
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.Get(r, c), r == c ? 1.0f : 0.0f);
    // Centre (1,2,3) with extent (1,1,1) spans (1,2,3) ± (1,1,1), so min is (0,1,2) and max is
    // (2,3,4).
    AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    EXPECT_EQ(box.GetMin(), Vector3f(0, 1, 2));
    EXPECT_EQ(box.GetMax(), Vector3f(2, 3, 4));
}

TEST(MathTypes, MatrixStorageIsColumnMajor)
{
    Matrix4x4f m;
    m.Get(0, 3) = 7; // translation x
    // Column-major storage puts row r, column c at m[c * 4 + r], so (0, 3) is 3 * 4 + 0 = 12.
    EXPECT_EQ(m.m[12], 7);
}
