/*
 * Checks AudioManager's serialized layout and its values. After the serialization and audio
 * classes are registered and initialized, the top-level fields must come in a fixed order with
 * their types and stored names. A new object must start from known defaults, and every changed
 * field must survive a RoundTrip copy.
 */
#include "../Player/ManagerTestSupport.h"
#include "Audio/AudioClasses.h"
#include "Audio/AudioManager.h"
#include "Serialization/SerializationClasses.h"

using namespace mgrtest;

namespace
{
class AudioManagerTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite, before any test. Registration comes before
    // InitializeAllClasses, so CreateObject<AudioManager> below finds the class ready.
    static void SetUpTestSuite()
    {
        RegisterSerializationClasses();
        RegisterAudioClasses();
        InitializeAllClasses();
    }
};

} // namespace

TEST_F(AudioManagerTest, FieldsInOrderWithTheirFileNames)
{
    AudioManager* m = CreateObject<AudioManager>();
    // Each entry is "type name" for one top-level field, in transfer order. Some stored names
    // differ from the members: m_RolloffScale is written as "Rolloff Scale", and
    // m_DefaultSpeakerMode as "Default Speaker Mode".
    EXPECT_EQ(TopLevelFields(*m),
              (std::vector<std::string>{"float m_Volume", "float Rolloff Scale", "float Doppler Factor",
                                        "int Default Speaker Mode", "int m_SampleRate", "int m_DSPBufferSize",
                                        "int m_VirtualVoiceCount", "int m_RealVoiceCount",
                                        "string m_SpatializerPlugin", "bool m_DisableAudio",
                                        "bool m_VirtualizeEffects"}));
    // Node 0 is the root of the tree, and its type is the class name itself.
    EXPECT_STREQ(TreeOf(*m).Type(0), "AudioManager");
    DestroySingleObject(m);
}

TEST_F(AudioManagerTest, DefaultsAndRoundTrip)
{
    AudioManager* m = CreateObject<AudioManager>();
    EXPECT_EQ(m->m_Volume, 1.0f);
    EXPECT_EQ(m->m_RolloffScale, 1.0f);
    EXPECT_EQ(m->m_DopplerFactor, 1.0f);
    EXPECT_EQ(m->m_DefaultSpeakerMode, 2);
    EXPECT_EQ(m->m_SampleRate, 0);
    EXPECT_EQ(m->m_VirtualVoiceCount, 512);
    EXPECT_EQ(m->m_RealVoiceCount, 32);
    EXPECT_TRUE(m->m_VirtualizeEffects);
    EXPECT_FALSE(m->m_DisableAudio);

    // Each field is set to a value unlike its default, so a field that the round trip drops or
    // resets to its default fails the matching check below.
    m->m_Volume = 0.5f;
    m->m_RolloffScale = 2.0f;
    m->m_DopplerFactor = 0.25f;
    m->m_DefaultSpeakerMode = 5;
    m->m_SampleRate = 48000;
    m->m_DSPBufferSize = 1024;
    m->m_VirtualVoiceCount = 100;
    m->m_RealVoiceCount = 16;
    m->m_SpatializerPlugin = "Spatial";
    m->m_DisableAudio = true;
    m->m_VirtualizeEffects = false;
    AudioManager* copy = RoundTrip(*m);
    EXPECT_EQ(copy->m_Volume, 0.5f);
    EXPECT_EQ(copy->m_RolloffScale, 2.0f);
    EXPECT_EQ(copy->m_DopplerFactor, 0.25f);
    EXPECT_EQ(copy->m_DefaultSpeakerMode, 5);
    EXPECT_EQ(copy->m_SampleRate, 48000);
    EXPECT_EQ(copy->m_DSPBufferSize, 1024);
    EXPECT_EQ(copy->m_VirtualVoiceCount, 100);
    EXPECT_EQ(copy->m_RealVoiceCount, 16);
    EXPECT_EQ(copy->m_SpatializerPlugin, "Spatial");
    EXPECT_TRUE(copy->m_DisableAudio);
    EXPECT_FALSE(copy->m_VirtualizeEffects);
    DestroySingleObject(copy);
    DestroySingleObject(m);
}
