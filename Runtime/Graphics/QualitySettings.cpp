/*
 * Holds the list of quality levels and the index of the current one. The constructor calls Reset,
 * which fills the six standard levels and selects "Good"; a load then overwrites both fields
 * through Transfer. GetCurrent and SetCurrentIndex keep readers inside the list: the first by
 * falling back to a standard level, the second by clamping.
 */
#include "Graphics/QualitySettings.h"

namespace
{
QualityLevel MakeLevel(const char* name, int32_t pixelLights, int32_t shadows, int32_t resolution,
                       int32_t cascades, float distance, int32_t antiAliasing, int32_t vSync, float lodBias)
{
    QualityLevel level;
    level.name = name;
    level.pixelLightCount = pixelLights;
    level.shadows = shadows;
    level.shadowResolution = resolution;
    level.shadowCascades = cascades;
    level.shadowDistance = distance;
    level.antiAliasing = antiAliasing;
    level.vSyncCount = vSync;
    level.lodBias = lodBias;
    return level;
}

std::vector<QualityLevel> StandardLevels()
{
    // Arguments follow MakeLevel order: name, pixel lights, shadows, shadow resolution, cascades,
    // shadow distance, antialiasing samples, vSync count and LOD bias. The cascade splits and
    // upload fields keep their struct defaults.
    return {
        MakeLevel("Fastest", 0, 0, 0, 1, 15.0f, 0, 0, 0.3f),
        MakeLevel("Fast", 0, 0, 0, 1, 20.0f, 0, 0, 0.4f),
        MakeLevel("Simple", 1, 1, 0, 1, 20.0f, 0, 1, 0.7f),
        MakeLevel("Good", 2, 2, 1, 2, 40.0f, 0, 1, 1.0f),
        MakeLevel("Beautiful", 3, 2, 2, 2, 70.0f, 2, 1, 1.5f),
        MakeLevel("Fantastic", 4, 2, 2, 4, 150.0f, 2, 1, 2.0f),
    };
}
} // namespace

template <class TransferFunction> void QualityLevel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
}

QualitySettings::QualitySettings(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode)
{
    Reset();
}

void QualitySettings::Reset()
{
    m_QualitySettings = StandardLevels();
    m_CurrentQuality = 3;
}

const QualityLevel& QualitySettings::GetCurrent() const
{
    // Built on the first call as a copy of the standard "Good" level, so a reference to it stays
    // valid for the rest of the run.
    static const QualityLevel kFallback = StandardLevels()[3];
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetLevelCount())
        return kFallback;
    return m_QualitySettings[size_t(m_CurrentQuality)];
}

bool QualitySettings::SetCurrentIndex(int32_t index)
{
    if (m_QualitySettings.empty())
        return false;
    // With six levels, 9 is clamped to 5 and -2 to 0. The empty check above keeps count - 1 from
    // becoming -1.
    if (index < 0)
        index = 0;
    if (index >= GetLevelCount())
        index = GetLevelCount() - 1;
    m_CurrentQuality = index;
    return true;
}

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
}

PLORN_IMPLEMENT_OBJECT(QualitySettings)
PLORN_IMPLEMENT_SERIALIZE(QualitySettings)
