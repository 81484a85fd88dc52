// Serialized files from untrusted bytes: they open (0) or fail (-1, 1); an opened file's tables stay
// inside the bytes.
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include "Serialization/Streams/MemoryBlockSource.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input is opened twice, once plain and once with the builtin-resources flag.
    for (uint32_t options : {0u, uint32_t(kSerializedFileBuiltinResources)})
    {
        auto* file = new SerializedAssetFile();
        int result = file->OpenFromSource(std::make_unique<MemoryBlockSource>(data, size, 7168, "fuzz"),
                                          kMemBaseObject, options);
        if (result != 0 && result != -1 && result != 1)
            abort();
        if (result == 0)
        {
            // The sum is taken in 64 bits; every object's byte range must end within the input.
            for (const ObjectInfo& info : file->GetObjects())
                if (uint64_t(info.byteStart) + info.byteSize > size)
                    abort();
            // Path IDs must never decrease through the object list; equal neighbours pass.
            int64_t previous = INT64_MIN;
            for (const ObjectInfo& info : file->GetObjects())
            {
                if (info.pathID < previous)
                    abort();
                previous = info.pathID;
            }
        }
        // The file is released rather than deleted.
        file->Release();
    }
    return 0;
}
