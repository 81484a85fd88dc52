#pragma once
// The list of objects a data file wants loaded as one batch before the rest of it, and the names of the
// asset bundles that must be loaded first.
#include "Serialization/BaseObjects/NamedObject.h"
#include <string>
#include <vector>

class PreloadData : public NamedObject
{
    PLORN_DECLARE_OBJECT(PreloadData, 150, NamedObject)
    PLORN_DECLARE_SERIALIZE(PreloadData)
public:
    PreloadData(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}

    bool IsReferenceScanExempt() const override { return true; }

    // The instance IDs of m_Assets, in order.
    std::vector<int32_t> GetAssets() const;

    std::vector<PPtr<Object>> m_Assets;
    std::vector<std::string> m_Dependencies;
};
