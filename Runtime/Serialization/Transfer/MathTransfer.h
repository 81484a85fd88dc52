/*
 * Specializes SerializeTraits for each math value type, so the value is transferred as a composite
 * node whose children are its components. The components are visited in a fixed order, each by
 * calling transfer.Transfer with a field name. That order sets both the byte layout in the stream
 * and the child order in the type tree, so reordering or renaming fields breaks matching with data
 * written before. Some stored names differ from the C++ ones: ColorRGBAf is stored as "ColorRGBA",
 * and the AABB members center and extent as "m_Center" and "m_Extent".
 */
#pragma once
// Serialized forms of the math value types.
#include "Math/AABB.h"
#include "Math/ColorRGBA.h"
#include "Math/Matrix4x4f.h"
#include "Math/Quaternionf.h"
#include "Math/Rectf.h"
#include "Math/Vector2f.h"
#include "Math/Vector3f.h"
#include "Math/Vector4f.h"
#include "Serialization/Transfer/SerializeTraits.h"

// The variadic part becomes the body of the static Transfer, where data names the value and
// transfer names the visitor. Because it is variadic, it can contain commas, such as the
// Matrix4x4f name table.
#define PLORN_MATH_SERIALIZE_TRAITS(CType, TypeName, ...)                                                         \
    template <> struct SerializeTraits<CType>                                                                      \
    {                                                                                                              \
        static constexpr bool kIsBasicType = false;                                                                \
        static const char* GetTypeString() { return TypeName; }                                                    \
        template <class TransferFunction> static void Transfer(CType& data, TransferFunction& transfer)            \
        {                                                                                                          \
            __VA_ARGS__                                                                                            \
        }                                                                                                          \
    };

// For Matrix4x4f, row 1 and column 2 use name index 1 * 4 + 2 = 6, which is "e12". kIsBasicType is
// false for every type here, so none of them is treated as a stream primitive.
PLORN_MATH_SERIALIZE_TRAITS(Vector2f, "Vector2f", transfer.Transfer(data.x, "x"); transfer.Transfer(data.y, "y");)
PLORN_MATH_SERIALIZE_TRAITS(Vector3f, "Vector3f", transfer.Transfer(data.x, "x"); transfer.Transfer(data.y, "y");
                            transfer.Transfer(data.z, "z");)
PLORN_MATH_SERIALIZE_TRAITS(Vector4f, "Vector4f", transfer.Transfer(data.x, "x"); transfer.Transfer(data.y, "y");
                            transfer.Transfer(data.z, "z"); transfer.Transfer(data.w, "w");)
PLORN_MATH_SERIALIZE_TRAITS(Quaternionf, "Quaternionf", transfer.Transfer(data.x, "x");
                            transfer.Transfer(data.y, "y"); transfer.Transfer(data.z, "z");
                            transfer.Transfer(data.w, "w");)
PLORN_MATH_SERIALIZE_TRAITS(ColorRGBAf, "ColorRGBA", transfer.Transfer(data.r, "r"); transfer.Transfer(data.g, "g");
                            transfer.Transfer(data.b, "b"); transfer.Transfer(data.a, "a");)
PLORN_MATH_SERIALIZE_TRAITS(Rectf, "Rectf", transfer.Transfer(data.x, "x"); transfer.Transfer(data.y, "y");
                            transfer.Transfer(data.width, "width"); transfer.Transfer(data.height, "height");)
PLORN_MATH_SERIALIZE_TRAITS(AABB, "AABB", transfer.Transfer(data.center, "m_Center");
                            transfer.Transfer(data.extent, "m_Extent");)
// Sixteen floats "e00" ... "e33" in row order; the storage is column by column.
PLORN_MATH_SERIALIZE_TRAITS(Matrix4x4f, "Matrix4x4f", static const char* const kNames[16] = {
                                "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
                            for (int row = 0; row < 4; ++row) for (int column = 0; column < 4; ++column)
                                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);)
#undef PLORN_MATH_SERIALIZE_TRAITS
