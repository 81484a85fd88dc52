// Writes small serialized files of every format version and both byte orders, with and without type
// trees, as seeds of the serialized-file fuzz targets: make_serialized_seeds OUT_DIR
#include "Core/Object/ObjectStore.h"
#include "Scene/GameObject.h"
#include "Scene/SceneClasses.h"
#include "Scene/Transform.h"
#include "Serialization/SerializationClasses.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    // A wrong argument count prints usage and exits with 2.
    if (argc != 2)
    {
        fprintf(stderr, "usage: make_serialized_seeds OUT_DIR\n");
        return 2;
    }
    RegisterSerializationClasses();
    RegisterSceneClasses();
    InitializeAllClasses();
    GameObject* go = CreateObject<GameObject>();
    Transform* t = CreateObject<Transform>();
    // 10 versions by 2 byte orders by 2 tree settings, minus the skipped cases, give 31 files.
    for (int version : {5, 8, 9, 10, 11, 13, 14, 15, 16, 17})
        for (bool bigEndian : {false, true})
            for (bool trees : {true, false})
            {
                // Big-endian files without type trees are written only for version 17.
                if (bigEndian && !trees && version != 17)
                    continue;
                SerializedFileWriterSettings settings;
                settings.formatVersion = version;
                settings.bigEndian = bigEndian;
                settings.typeTrees = trees;
                SerializedFileWriter writer(settings);
                writer.AddObject(1, *go);
                writer.AddObject(2, *t);
                writer.AddExternal({"library/plorn default resources", 0, {0, 0, 14, 0}});
                // Names look like OUT_DIR/v9_be_trees or OUT_DIR/v17_le.
                std::string name = std::string(argv[1]) + "/v" + std::to_string(version) + (bigEndian ? "_be" : "_le") +
                                   (trees ? "_trees" : "");
                // A failed write exits with 1, leaving the files written so far.
                if (!writer.WriteToFile(name))
                    return 1;
            }
    return 0;
}
