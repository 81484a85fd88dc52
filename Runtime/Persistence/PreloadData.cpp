/*
 * Serializes a preload record as its base fields, then the asset pointers, then the dependency
 * names, and turns the pointers into instance IDs for callers.
 */
#include "Persistence/PreloadData.h"

std::vector<int32_t> PreloadData::GetAssets() const
{
    std::vector<int32_t> ids;
    ids.reserve(m_Assets.size());
    for (const PPtr<Object>& asset : m_Assets)
        ids.push_back(asset.GetInstanceID());
    return ids;
}

template <class TransferFunction> void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

PLORN_IMPLEMENT_OBJECT(PreloadData)
PLORN_IMPLEMENT_SERIALIZE(PreloadData)
