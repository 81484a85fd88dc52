#pragma once
// The built-in common string buffer. Type trees refer to these strings by offset (with bit 31 set), so the
// buffer's exact content and order are part of the file format.
#include <cstdint>

constexpr uint32_t kCommonStringBufferSize = 1043;
constexpr int32_t kCommonStringReferenceBit = int32_t(0x80000000u);
constexpr uint32_t kEmptyCommonStringOffset = 0x412; // the empty string that ends the buffer

const char* GetCommonStringBuffer();

// Offset of an equal string in the common buffer, or -1. A pointer that already points into the buffer
// at the start of an entry is used directly.
int32_t FindCommonStringOffset(const char* text);
