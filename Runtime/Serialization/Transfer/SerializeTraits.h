#pragma once
// How each C++ type takes part in the transfer protocol: its serialized type name, whether it is a
// primitive of the stream, and its field walk. Class routines call only `transfer.Transfer(field, name,
// metaFlags)`, `transfer.Align()`, `transfer.SetVersion(n)` and the version queries; the containers below
// call the visitor's array, map, pointer and typeless-data operations.
#include "Core/Object/PPtr.h"
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Structs and classes with a member `template <class TransferFunction> void Transfer(TransferFunction&)`
// and a static `GetTypeString()`.
template <class T> struct SerializeTraits
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return T::GetTypeString(); }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

#define PLORN_BASIC_SERIALIZE_TRAITS(CType, TypeName)                                                             \
    template <> struct SerializeTraits<CType>                                                                      \
    {                                                                                                              \
        static constexpr bool kIsBasicType = true;                                                                 \
        static const char* GetTypeString() { return TypeName; }                                                    \
    };

PLORN_BASIC_SERIALIZE_TRAITS(bool, "bool")
PLORN_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
PLORN_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
PLORN_BASIC_SERIALIZE_TRAITS(char, "char")
PLORN_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
PLORN_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
PLORN_BASIC_SERIALIZE_TRAITS(int32_t, "int")
PLORN_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
PLORN_BASIC_SERIALIZE_TRAITS(float, "float")
PLORN_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
PLORN_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
PLORN_BASIC_SERIALIZE_TRAITS(double, "double")
#undef PLORN_BASIC_SERIALIZE_TRAITS

// A string is an Array of "char", aligned to 4 after the characters.
template <> struct SerializeTraits<std::string>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "string"; }
    template <class TransferFunction> static void Transfer(std::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, 0);
        transfer.Align();
    }
};

template <class T, class A> struct SerializeTraits<std::vector<T, A>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> static void Transfer(std::vector<T, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, 0);
    }
};

template <class T, class C, class A> struct SerializeTraits<std::set<T, C, A>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "set"; }
    template <class TransferFunction> static void Transfer(std::set<T, C, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleSet(data, 0);
    }
};

template <class K, class V, class C, class A> struct SerializeTraits<std::map<K, V, C, A>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> static void Transfer(std::map<K, V, C, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data, 0);
    }
};

template <class First, class Second> struct SerializeTraits<std::pair<First, Second>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// "PPtr<" + registered class name + ">", built once per class.
template <class T> const char* PPtrTypeString()
{
    static const std::string name = std::string("PPtr<") + T::GetClassStringStatic() + ">";
    return name.c_str();
}

template <class T> struct SerializeTraits<PPtr<T>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return PPtrTypeString<T>(); }
    template <class TransferFunction> static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data);
    }
};

template <class T> struct SerializeTraits<ImmediatePtr<T>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return PPtrTypeString<T>(); }
    template <class TransferFunction> static void Transfer(ImmediatePtr<T>& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data);
    }
};

// Declares the two members SerializeTraits needs for a struct.
#define PLORN_DECLARE_SERIALIZE_STRUCT(TypeName)                                                                   \
    static const char* GetTypeString() { return #TypeName; }                                                       \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
