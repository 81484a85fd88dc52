/*
 * Serializes the resource table: each dependency record writes its object then its list, and the
 * manager writes its base fields, then the path-to-object multimap, then the dependency records.
 */
#include "Persistence/ResourceManager.h"

template <class TransferFunction> void ResourceManagerDependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Object, "m_Object");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

template <class TransferFunction> void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
}

PLORN_IMPLEMENT_OBJECT(ResourceManager)
PLORN_IMPLEMENT_SERIALIZE(ResourceManager)
