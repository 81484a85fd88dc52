/*
 * Only the base manager's fields are serialized; the class still gets its object and serialization
 * registration.
 */
#include "Player/Managers/RuntimeInitializeOnLoadManager.h"

template <class TransferFunction> void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

PLORN_IMPLEMENT_OBJECT(RuntimeInitializeOnLoadManager)
PLORN_IMPLEMENT_SERIALIZE(RuntimeInitializeOnLoadManager)
