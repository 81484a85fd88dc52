/*
 * Gives TagManager its default names and its field walk, and enters its lifecycle hooks.
 */
#include "Scene/TagManager.h"

template <class TransferFunction> void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(uniqueID, "uniqueID");
}

TagManager::TagManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode)
{
    // Sized to 32 so that the index equals the layer number; indices 3 and 6 to 31 stay empty.
    m_Layers.resize(kLayerCount);
    m_Layers[0] = "Default";
    m_Layers[1] = "TransparentFX";
    m_Layers[2] = "Ignore Raycast";
    m_Layers[4] = "Water";
    m_Layers[5] = "UI";
    // ID 0 is the one TagTable::GetSortingLayerName answers with Default.
    m_SortingLayers.push_back(SortingLayerEntry{"Default", 0});
}

template <class TransferFunction> void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Tags, "tags");
    transfer.Transfer(m_Layers, "layers");
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

PLORN_IMPLEMENT_OBJECT(TagManager)
PLORN_IMPLEMENT_SERIALIZE(TagManager)

void RegisterTagManagerClass()
{
    RegisterLifecycleHooks(TagManager::kClassID, &TagManager::EnsureClassRegistered, nullptr, nullptr, nullptr);
}
