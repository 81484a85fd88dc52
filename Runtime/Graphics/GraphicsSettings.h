#pragma once
// The project's graphics settings (the global manager of slot 6). So far the shader settings that the
// shadow code reads.
#include "Core/Managers/ManagerSlots.h"
#include "Serialization/BaseObjects/GameManager.h"

struct PlatformShaderSettings
{
    PLORN_DECLARE_SERIALIZE_STRUCT(PlatformShaderSettings)
    bool useScreenSpaceShadows = true; // directional shadows collected in screen space, with cascades
};

class GraphicsSettings : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(GraphicsSettings, 30, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(GraphicsSettings)
public:
    GraphicsSettings(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

    const PlatformShaderSettings& GetShaderSettings() const { return m_ShaderSettings; }

    PlatformShaderSettings m_ShaderSettings;
};

inline GraphicsSettings* GetGraphicsSettings()
{
    return static_cast<GraphicsSettings*>(GetGlobalManager(kGraphicsSettingsSlot));
}
