#pragma once
// What the build contains (the global manager of slot 10): the scene paths in build order, the engine
// version that made the build, the graphics APIs in order of preference, whether any script uses mouse
// events, and the layout hashes of scripts and native classes that asset bundles are checked against.
#include "Core/Managers/ManagerSlots.h"
#include "Serialization/BaseObjects/GameManager.h"
#include <map>
#include <string>
#include <vector>

class BuildSettings : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(BuildSettings, 141, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(BuildSettings)
public:
    BuildSettings(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

    std::vector<std::string> scenes;     // scene asset paths; index = build index
    std::string m_Version;               // engine version of the build, e.g. "5.3.4f1"
    std::vector<int32_t> m_GraphicsAPIs; // renderers in order of preference; 0 legacy OpenGL
    bool usesOnMouseEvents = false;
    std::map<std::string, Hash128> scriptHashes;   // full script class name -> layout hash
    std::map<int32_t, Hash128> runtimeClassHashes; // native class ID -> layout hash

    // "level0", "level1", ...: one data file name per scene, built when the settings awake.
    const std::vector<std::string>& GetLevelFileNames() const { return m_LevelFileNames; }
    void AwakeAfterLoad(int32_t loadMode) override;

private:
    std::vector<std::string> m_LevelFileNames;
};

inline BuildSettings* GetBuildSettings()
{
    return static_cast<BuildSettings*>(GetGlobalManager(kBuildSettingsSlot));
}
