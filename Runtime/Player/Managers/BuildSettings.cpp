/*
 * Stores what the build contains and, once loaded, derives one level data file name per scene from
 * the scene list; Transfer reads and writes the fields in a fixed order.
 */
#include "Player/Managers/BuildSettings.h"

void BuildSettings::AwakeAfterLoad(int32_t loadMode)
{
    // The list is rebuilt from scratch on each awake, so a reload with 3 scenes gives exactly
    // "level0", "level1" and "level2".
    m_LevelFileNames.clear();
    m_LevelFileNames.reserve(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
        m_LevelFileNames.push_back("level" + std::to_string(i));
}

template <class TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Align();
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
}

PLORN_IMPLEMENT_OBJECT(BuildSettings)
PLORN_IMPLEMENT_SERIALIZE(BuildSettings)
