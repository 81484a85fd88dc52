#pragma once
// An object's state to and from bytes in memory, and the copy of one object's state into another.
#include <cstdint>
#include <vector>

class Object;
class PersistentPointerRemapper;

// Writes the object through its write transfer. False (after "Error while writing serialized data.") when
// the bytes could not be completed.
bool WriteObjectToBytes(Object& object, std::vector<uint8_t>& bytes, uint32_t options,
                        PersistentPointerRemapper* remapper = nullptr);
// Reads the object through its read transfer. False (after "Error while reading serialized data.") when
// the read went past the bytes.
bool ReadObjectFromBytes(Object& object, const std::vector<uint8_t>& bytes, uint32_t options,
                         PersistentPointerRemapper* remapper = nullptr);
// Copies the serialized state of source into destination (same class), leaving out the hierarchy links,
// then wakes the destination with load mode 4.
bool CopySerializedState(Object& source, Object& destination);
