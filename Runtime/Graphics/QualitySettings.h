#pragma once
// The project's quality levels and the current level (the global manager of slot 11). Each level carries
// the light, shadow, antialiasing, vertical-sync, level-of-detail and upload settings that the renderer,
// the window and the frame pacing read from the current level.
#include "Core/Managers/ManagerSlots.h"
#include "Math/Vector3f.h"
#include "Serialization/BaseObjects/GameManager.h"
#include <string>
#include <vector>

struct QualityLevel
{
    PLORN_DECLARE_SERIALIZE_STRUCT(QualitySetting)

    std::string name;
    int32_t pixelLightCount = 2;  // per-pixel lights per object in the forward path
    int32_t shadows = 2;          // 0 none, 1 hard only, 2 hard and soft
    int32_t shadowResolution = 1; // 0 low .. 3 very high
    int32_t shadowCascades = 2;   // 1, 2 or 4
    float shadowDistance = 40.0f; // world units
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split{0.0667f, 0.2f, 0.467f};
    int32_t antiAliasing = 0; // samples: 0, 2, 4 or 8
    int32_t vSyncCount = 1;   // 0 off, N: one frame per N refreshes
    float lodBias = 1.0f;
    int32_t maximumLODLevel = 0;
    int32_t asyncUploadTimeSlice = 2;  // milliseconds per frame for asynchronous texture and mesh uploads
    int32_t asyncUploadBufferSize = 4; // megabytes of the upload ring buffer
};

class QualitySettings : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(QualitySettings, 47, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(QualitySettings)
public:
    QualitySettings(MemoryLabel label, CreationMode mode);

    // The six standard levels "Fastest" to "Fantastic", current level 3.
    void Reset() override;

    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    int32_t GetLevelCount() const { return int32_t(m_QualitySettings.size()); }
    const std::vector<QualityLevel>& GetLevels() const { return m_QualitySettings; }
    // The current level; a standard level when the list is empty or the index is out of range (after a
    // load of damaged data), so callers never read outside the list.
    const QualityLevel& GetCurrent() const;
    // Clamps the index to 0..count-1 (a negative request gives 0); false when there are no levels.
    bool SetCurrentIndex(int32_t index);

    int32_t m_CurrentQuality = 3;
    std::vector<QualityLevel> m_QualitySettings;
};

inline QualitySettings* GetQualitySettings()
{
    return static_cast<QualitySettings*>(GetGlobalManager(kQualitySettingsSlot));
}
