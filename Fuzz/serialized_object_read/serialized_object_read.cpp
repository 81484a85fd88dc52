// Objects read from serialized files made of untrusted bytes: every object of a registered class is read
// (binary or converting reader) without crashing and without reading outside the file.
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/SceneClasses.h"
#include "Serialization/SerializationClasses.h"
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include "Serialization/Streams/MemoryBlockSource.h"
#include <cstdlib>

namespace
{
void RegisterOnce()
{
    static bool done = [] {
        RegisterSerializationClasses();
        RegisterSceneClasses();
        InitializeAllClasses();
        return true;
    }();
    (void)done;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegisterOnce();
    auto* file = new SerializedAssetFile();
    int result = file->OpenFromSource(std::make_unique<MemoryBlockSource>(data, size, 64, "fuzz"), kMemBaseObject, 0);
    if (result == 0)
    {
        std::vector<int64_t> ids;
        file->ListProducibleObjects(ids);
        if (ids.size() > 64)
            ids.resize(64);
        for (int64_t id : ids)
        {
            const ObjectInfo* info = file->FindObject(id);
            Object* object = CreateObjectOfClass(info->classID, 0, kMemBaseObject, CreationMode::Normal);
            if (!object)
                continue;
            file->ReadObject(id, CreationMode::Normal, true, nullptr, nullptr, *object);
            DestroySingleObject(object);
        }
    }
    file->Release();
    return 0;
}
