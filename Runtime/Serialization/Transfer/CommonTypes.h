#pragma once
// Small value types with fixed serialized forms.
#include "Serialization/Transfer/SerializeTraits.h"
#include <cstdint>
#include <string>

// 16 bytes, serialized as "bytes[0]" to "bytes[15]" ("UInt8").
struct Hash128
{
    uint8_t bytes[16] = {};

    PLORN_DECLARE_SERIALIZE_STRUCT(Hash128)
    friend bool operator==(const Hash128&, const Hash128&) = default;
};

template <class TransferFunction> void Hash128::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]", "bytes[4]",  "bytes[5]",
                                           "bytes[6]",  "bytes[7]",  "bytes[8]",  "bytes[9]", "bytes[10]", "bytes[11]",
                                           "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(bytes[i], kNames[i]);
}

// A reference to data stored in a separate resource file.
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string path;

    PLORN_DECLARE_SERIALIZE_STRUCT(StreamingInfo)
};

template <class TransferFunction> void StreamingInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(offset, "offset");
    transfer.Transfer(size, "size");
    transfer.Transfer(path, "path");
}
