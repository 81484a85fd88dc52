/*
 * Keeps one process-wide table that maps a (stored type name, requested type name) pair to a
 * function. Each function reads a stored primitive through a ConvertingReadVisitor and writes it
 * into the caller's storage as the requested type. The table is built on first use with numeric
 * and bool conversions, and RegisterConversion can extend it. FindConversion returns nullptr for a
 * pair with no entry.
 */
#include "Serialization/Visitors/ConversionTable.h"
#include "Serialization/Visitors/ConvertingReadVisitor.h"
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace
{
using ConversionMap = std::map<std::pair<std::string, std::string>, ConversionFunction, std::less<>>;

// Integers keep the low bits of the stored value, sign- or zero-extended by the stored type; a bool
// becomes 1 for any non-zero value.
template <class From, class To> void ConvertValue(void* data, ConvertingReadVisitor& visitor)
{
    From stored{};
    // This reads exactly the stored type's width, and the conversion happens in memory afterwards.
    visitor.ReadStoredPrimitive(stored);
    // A stored SInt16 -1 widens through int64 to all ones and becomes 0xFFFFFFFF as unsigned int.
    // A stored UInt16 0xFFFF widens through uint64 and keeps its low byte 0xFF, which reads as -1
    // as SInt8.
    if constexpr (std::is_same_v<To, bool>)
        *static_cast<bool*>(data) = stored != From(0);
    else if constexpr (std::is_integral_v<From> && std::is_integral_v<To>)
    {
        using Wide = std::conditional_t<std::is_signed_v<From>, int64_t, uint64_t>;
        *static_cast<To*>(data) = To(uint64_t(Wide(stored)));
    }
    else
        *static_cast<To*>(data) = static_cast<To>(stored);
}

// A stored bool is one byte; any non-zero byte counts as true.

template <class To> void ConvertFromBool(void* data, ConvertingReadVisitor& visitor)
{
    uint8_t stored = 0;
    visitor.ReadStoredPrimitive(stored);
    // The byte is normalized first, so a stored byte 2 becomes 1 in every target type, not 2.
    uint8_t value = stored != 0 ? 1 : 0;
    if constexpr (std::is_same_v<To, bool>)
        *static_cast<bool*>(data) = value != 0;
    else
        *static_cast<To*>(data) = To(value);
}

template <class From> void RegisterFromInteger(ConversionMap& map, const char* from)
{
    // Each integer from-type gets all nine targets, including itself, so a same-type lookup also
    // finds an entry.
    map[{from, "UInt64"}] = &ConvertValue<From, uint64_t>;
    map[{from, "SInt64"}] = &ConvertValue<From, int64_t>;
    map[{from, "int"}] = &ConvertValue<From, int32_t>;
    map[{from, "unsigned int"}] = &ConvertValue<From, uint32_t>;
    map[{from, "UInt16"}] = &ConvertValue<From, uint16_t>;
    map[{from, "SInt16"}] = &ConvertValue<From, int16_t>;
    map[{from, "UInt8"}] = &ConvertValue<From, uint8_t>;
    map[{from, "SInt8"}] = &ConvertValue<From, int8_t>;
    map[{from, "bool"}] = &ConvertValue<From, bool>;
}

void RegisterFromBool(ConversionMap& map)
{
    map[{"bool", "UInt64"}] = &ConvertFromBool<uint64_t>;
    map[{"bool", "SInt64"}] = &ConvertFromBool<int64_t>;
    map[{"bool", "int"}] = &ConvertFromBool<int32_t>;
    map[{"bool", "unsigned int"}] = &ConvertFromBool<uint32_t>;
    map[{"bool", "UInt16"}] = &ConvertFromBool<uint16_t>;
    map[{"bool", "SInt16"}] = &ConvertFromBool<int16_t>;
    map[{"bool", "UInt8"}] = &ConvertFromBool<uint8_t>;
    map[{"bool", "SInt8"}] = &ConvertFromBool<int8_t>;
    map[{"bool", "bool"}] = &ConvertFromBool<bool>;
}

ConversionMap& Conversions()
{
    // A function-local static is built once on first call, and the language makes that
    // initialization thread-safe. The 3 float, double and int entries, plus 7 integer from-types
    // with 9 targets each, plus 9 bool entries, give 75 built-in pairs.
    static ConversionMap map = [] {
        ConversionMap m;
        m[{"float", "double"}] = &ConvertValue<float, double>;
        m[{"double", "float"}] = &ConvertValue<double, float>;
        m[{"int", "float"}] = &ConvertValue<int32_t, float>;
        RegisterFromInteger<uint64_t>(m, "UInt64");
        RegisterFromInteger<int32_t>(m, "int");
        RegisterFromInteger<uint32_t>(m, "unsigned int");
        RegisterFromInteger<uint16_t>(m, "UInt16");
        RegisterFromInteger<int16_t>(m, "SInt16");
        RegisterFromInteger<uint8_t>(m, "UInt8");
        RegisterFromInteger<int8_t>(m, "SInt8");
        RegisterFromBool(m);
        return m;
    }();
    return map;
}

std::mutex& RegistrationMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

void RegisterConversion(const char* storedType, const char* requestedType, ConversionFunction function)
{
    // Registering replaces any existing entry for the same pair, so the count grows only for new
    // pairs.
    std::lock_guard<std::mutex> guard(RegistrationMutex());
    Conversions()[{storedType, requestedType}] = function;
}

ConversionFunction FindConversion(const char* storedType, const char* requestedType)
{
    const ConversionMap& map = Conversions();
    // Both names must match exactly, case included, and there is no fallback through other types.
    auto it = map.find(std::make_pair(std::string(storedType), std::string(requestedType)));
    return it == map.end() ? nullptr : it->second;
}

int GetConversionCount()
{
    // The count includes built-in and registered pairs together.
    return int(Conversions().size());
}
