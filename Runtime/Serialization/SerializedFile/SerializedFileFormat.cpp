#include "Serialization/SerializedFile/SerializedFileFormat.h"

bool IsCompatibleTargetPlatform(int32_t platform)
{
    static const int32_t kAccepted[] = {2, 3, 4, 5, 6, 7, 14, 17, 19, 21, 24, 25, 27};
    for (int32_t accepted : kAccepted)
        if (platform == accepted)
            return true;
    return false;
}

const char* GetEngineVersionString()
{
    return "5.6.0f1";
}
