#pragma once
// The project's audio settings (the global manager of slot 3): master volume, rolloff and Doppler factors,
// speaker mode, sample rate, buffer size and voice counts. The mixer it configures grows here.
#include "Core/Managers/ManagerSlots.h"
#include "Serialization/BaseObjects/GameManager.h"
#include <string>

class AudioManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(AudioManager, 11, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(AudioManager)
public:
    AudioManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

    // The settings are plain values; the mixer reads them when it starts.
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;      // "Rolloff Scale"
    float m_DopplerFactor = 1.0f;     // "Doppler Factor"
    int32_t m_DefaultSpeakerMode = 2; // "Default Speaker Mode": 0 raw, 1 mono, 2 stereo, ... 7 prologic
    int32_t m_SampleRate = 0;         // 0: the output driver's rate
    int32_t m_DSPBufferSize = 0;      // 0: the driver's buffer length
    int32_t m_VirtualVoiceCount = 512;
    int32_t m_RealVoiceCount = 32;
    std::string m_SpatializerPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;
};

inline AudioManager* GetAudioManager()
{
    return static_cast<AudioManager*>(GetGlobalManager(kAudioManagerSlot));
}
