/*
 * Registers each module's native classes, then runs class initialization, manager-slot class IDs
 * and message ID assignment, all at most once per process.
 */
#include "Player/EngineClasses.h"

#include "Audio/AudioClasses.h"
#include "Core/Managers/ManagerSlots.h"
#include "Core/Object/ClassRegistry.h"
#include "Graphics/GraphicsClasses.h"
#include "Mono/MonoClasses.h"
#include "Persistence/PersistenceClasses.h"
#include "Physics/PhysicsClasses.h"
#include "Platform/Linux/PlatformLinuxClasses.h"
#include "Player/PlayerClasses.h"
#include "Scene/MessageIdentifier.h"
#include "Scene/SceneClasses.h"
#include "Serialization/SerializationClasses.h"

void RegisterAllEngineClasses()
{
    // The flag is set before registering starts, so a repeat call, even one made during
    // registration, returns at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterSerializationClasses();
    RegisterSceneClasses();
    RegisterPersistenceClasses();
    RegisterAudioClasses();
    RegisterPhysicsClasses();
    RegisterMonoClasses();
    RegisterPlatformLinuxClasses();
    RegisterGraphicsClasses();
    RegisterPlayerClasses();
    // Initialization follows every module's registration, so it sees all registered classes.
    InitializeAllClasses();
    InitializeClasses();
    InitializeManagerSlotClassIDs();
    AssignMessageIDs();
}
