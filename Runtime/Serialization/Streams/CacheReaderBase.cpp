/*
 * Default for sources without in-memory data: logs an error and returns null.
 */
#include "Serialization/Streams/CacheReaderBase.h"
#include "Core/Log/Log.h"

const uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}
