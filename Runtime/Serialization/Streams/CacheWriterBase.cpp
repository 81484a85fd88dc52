/*
 * Default for sinks without in-memory data: logs an error and returns null.
 */
#include "Serialization/Streams/CacheWriterBase.h"
#include "Core/Log/Log.h"

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
