#pragma once
// The global manager that will list the script methods to run at load time. It has no serialized fields
// in this player yet; the early manager loading requires its slot to be filled.
#include "Serialization/BaseObjects/GameManager.h"

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(RuntimeInitializeOnLoadManager, 300, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(RuntimeInitializeOnLoadManager)
public:
    RuntimeInitializeOnLoadManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}
};
