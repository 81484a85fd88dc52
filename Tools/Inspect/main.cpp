// plorn-inspect: a read-only look inside the engine's classes and data files, printed as JSON.
#include "InspectFile.h"
#include "InspectTypeTree.h"
#include "Core/Object/ClassRegistry.h"
#include "Scene/SceneClasses.h"
#include "Serialization/SerializationClasses.h"
#include <cstdio>
#include <cstring>

namespace
{
void PrintUsage()
{
    // Printed on stderr; both callers exit with code 2.
    fprintf(stderr, "usage:\n"
                    "  plorn-inspect typetree CLASS_NAME   the current type tree of a registered class\n"
                    "  plorn-inspect file PATH              header, types, objects and fields of a serialized file\n");
}

void RegisterEngineClasses()
{
    // Both class groups are registered before the initialization calls, and this runs before
    // either command, because both resolve classes through the registry.
    RegisterSerializationClasses();
    RegisterSceneClasses();
    InitializeAllClasses();
    InitializeClasses();
}
} // namespace

int main(int argc, char** argv)
{
    // Too few arguments exits before any class is registered.
    if (argc < 2)
    {
        PrintUsage();
        return 2;
    }
    RegisterEngineClasses();
    if (strcmp(argv[1], "typetree") == 0 && argc == 3)
        return RunInspectTypeTree(argv[2]);
    if (strcmp(argv[1], "file") == 0 && argc == 3)
        return RunInspectFile(argv[2]);
    // An unknown command or a wrong argument count falls through to usage and exit code 2.
    PrintUsage();
    return 2;
}
