#include "Serialization/SerializedFile/SerializedFileFormat.h"

bool IsCompatibleTargetPlatform(int32_t platform)
{
    static const int32_t kAccepted[] = {2, 3, 4, 5, 6, 7, 14, 17, 19, 21, 24, 25, 27};
    for (int32_t accepted : kAccepted)
        if (platform == accepted)
            return true;
    return false;
}

// Written into every serialized file; files without type trees open only with the same string.
const char* GetEngineVersionString()
{
    return "0.1.0p1";
}
