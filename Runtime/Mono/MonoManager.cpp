/*
 * Serializes the Mono manager at version 2: the base class's fields first, then the script set and
 * the assembly name list.
 */
#include "Mono/MonoManager.h"

template <class TransferFunction> void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}

PLORN_IMPLEMENT_OBJECT(MonoManager)
PLORN_IMPLEMENT_SERIALIZE(MonoManager)
