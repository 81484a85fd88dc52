#pragma once
// The project's player settings (the global manager of slot 0): the names that place the preference and
// log folder, the start-up window, single-instance and background behaviour, the resolution dialog, the
// aspect ratios offered in full screen, stereo rendering and the colour space.
#include "Core/Managers/ManagerSlots.h"
#include "Serialization/BaseObjects/GameManager.h"
#include <string>

struct AspectRatioFlags
{
    PLORN_DECLARE_SERIALIZE_STRUCT(AspectRatios)
    bool aspect4by3 = true;   // "4:3"
    bool aspect5by4 = true;   // "5:4"
    bool aspect16by10 = true; // "16:10"
    bool aspect16by9 = true;  // "16:9"
    bool others = true;       // "Others"
};

enum class ColorSpace : int32_t
{
    kGamma = 0,
    kLinear = 1,
};

class PlayerSettings : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(PlayerSettings, 129, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(PlayerSettings)
public:
    PlayerSettings(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

    std::string companyName = "DefaultCompany";
    std::string productName = "DefaultProduct";
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    bool defaultIsFullScreen = false;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool usePlayerLog = true;
    int32_t displayResolutionDialog = 1; // 0 never, 1 always, 2 only with -show-screen-selector
    AspectRatioFlags m_SupportedAspectRatios;
    bool m_Stereoscopic3D = false;
    int32_t m_ActiveColorSpace = int32_t(ColorSpace::kGamma);

    bool IsLinearColorSpace() const { return m_ActiveColorSpace == int32_t(ColorSpace::kLinear); }
};

inline PlayerSettings* GetPlayerSettings()
{
    return static_cast<PlayerSettings*>(GetGlobalManager(kPlayerSettingsSlot));
}
