/*
 * Defines the manager destructor and instantiates the object and serialization macros for the
 * three manager classes. The destructor passes the manager to ClearManagerSlotsOf.
 */
#include "Serialization/BaseObjects/GameManager.h"
#include "Core/Managers/ManagerSlots.h"

GameManager::~GameManager()
{
    ClearManagerSlotsOf(this);
}

PLORN_IMPLEMENT_OBJECT(GameManager)
PLORN_IMPLEMENT_SERIALIZE(GameManager)
PLORN_IMPLEMENT_OBJECT(GlobalGameManager)
PLORN_IMPLEMENT_SERIALIZE(GlobalGameManager)
PLORN_IMPLEMENT_OBJECT(LevelGameManager)
PLORN_IMPLEMENT_SERIALIZE(LevelGameManager)
