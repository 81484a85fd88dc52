#pragma once

// Column-major 4x4 matrix: element (row, column) lives at m[column * 4 + row]. Serialized as "Matrix4x4f"
// with the sixteen members "e00", "e01", ... in (row, column) order of the storage.
struct Matrix4x4f
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr float Get(int row, int column) const { return m[column * 4 + row]; }
    constexpr float& Get(int row, int column) { return m[column * 4 + row]; }
    friend constexpr bool operator==(const Matrix4x4f&, const Matrix4x4f&) = default;

    static constexpr Matrix4x4f identity() { return Matrix4x4f(); }
};
