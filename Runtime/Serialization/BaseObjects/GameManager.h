#pragma once
// The bases of the engine's managers. A manager lives in one of the fixed manager slots; when it is
// destroyed it empties every slot that holds it, so that no slot ever points to a destroyed object.
// Global managers come from "globalgamemanagers"; level managers come with every scene file.
#include "Core/Object/ObjectDefinition.h"
#include "Serialization/Transfer/SerializeMacros.h"

class GameManager : public Object
{
    PLORN_DECLARE_OBJECT(GameManager, 9, Object)
    PLORN_DECLARE_SERIALIZE(GameManager)
public:
    GameManager(MemoryLabel label, CreationMode mode) : Object(label, mode) {}
    ~GameManager() override;
};

class GlobalGameManager : public GameManager
{
    PLORN_DECLARE_OBJECT(GlobalGameManager, 6, GameManager)
    PLORN_DECLARE_SERIALIZE(GlobalGameManager)
public:
    GlobalGameManager(MemoryLabel label, CreationMode mode) : GameManager(label, mode) {}
};

class LevelGameManager : public GameManager
{
    PLORN_DECLARE_OBJECT(LevelGameManager, 3, GameManager)
    PLORN_DECLARE_SERIALIZE(LevelGameManager)
public:
    LevelGameManager(MemoryLabel label, CreationMode mode) : GameManager(label, mode) {}
};

template <class TransferFunction> void GameManager::Transfer(TransferFunction&) {}

template <class TransferFunction> void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void LevelGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
