/*
 * Serializes the audio settings: Transfer lets the GlobalGameManager base transfer its own fields
 * first, then visits each setting under its stored name in a fixed order and aligns the stream at
 * the end. Because one template visits the fields for any transfer function, this order and these
 * names define how the settings are stored.
 */
#include "Audio/AudioManager.h"

template <class TransferFunction> void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    // Align comes after the two bool fields, padding the stream before whatever is transferred
    // next.
    transfer.Align();
}

PLORN_IMPLEMENT_OBJECT(AudioManager)
PLORN_IMPLEMENT_SERIALIZE(AudioManager)
