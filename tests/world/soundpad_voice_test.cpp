// Sound pads playing through the sound core on the null sound output: a voice starts when the
// player walks into a pad, follows the pad's volume and stops when the player leaves.
#include "sound/sound_fixture.h"

#include "bg/bg.h"
#include "bg/bgtest.h"
#include "core/time.h"
#include "datakit/pad.h"
#include "world/soundpad.h"

namespace {

class SoundPadVoices : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        sineTableInit();
        const Bytes level = datakit::writeBgLevel(bgTestRowLevel());
        bgLoadLevelImage(gameCopy(level), static_cast<u32>(level.size()));
        bgResetRooms();
        datakit::SoundDataWriter w;
        oneSound(&w, 1, SOUNDDEF_LOOPED);
        writeDefs(w);
        soundPreload();
        // A fatal failure in SetUp keeps the test body from running, so the test never starts
        // without its sound sample in memory.
        ASSERT_NE(soundSampleLoaded(1), 0u);
        gameTicks = 1;
    }
    void TearDown() override {
        soundPadLoadText(nullptr, 0);
        bgLevelEnd();
        SoundFixture::TearDown();
    }
    // The sign is tested before the cast because a pad without a voice holds -1, which as a u32
    // would become 0xffffffff and be compared like a real handle.
    static const SoundVoice* voiceOf(i32 handle) {
        for (const SoundVoice& v : g_soundVoices)
            if (handle >= 0 && v.handle == static_cast<u32>(handle)) return &v;
        return nullptr;
    }
};

TEST_F(SoundPadVoices, AVoiceStartsFollowsTheVolumeAndStops) {
    datakit::SoundPadFileDesc f;
    datakit::SoundPadDesc hum;
    hum.extref = 1;
    hum.sound = 1;
    hum.pos[0] = 5, hum.pos[2] = 5;
    hum.radius = 2;
    hum.falloff = 3;
    hum.minvol = 20;
    hum.maxvol = 100;
    hum.pitch = 0.5f;
    f.sounds = {hum};
    const std::string text = datakit::writeSoundPadText(f);
    ASSERT_EQ(soundPadLoadText(text.data(), static_cast<u32>(text.size())), 1);
    const SoundPad* pad = soundPadGet(0);
    const f32 def = static_cast<f32>(soundDefVolume(1)) * 0.01f;

    const f32 halfway[3] = {8.5f, 0.5f, 5};  // half way through the fall-off: (20 + 80 / 2) %
    soundPadUpdateAt(halfway, 0);
    const SoundVoice* v = voiceOf(pad->voice);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->soundId, 1);
    EXPECT_NEAR(v->volume, def * 0.6f, 1e-4f);
    // Kept apart because the pad's own handle goes back to -1 when the player leaves, while the
    // voice still has to be looked up after that.
    const i32 first = pad->voice;

    const f32 inside[3] = {6, 0.5f, 5};
    soundPadUpdateAt(inside, 0);
    EXPECT_EQ(pad->voice, first) << "the same voice, turned up";
    // A change to a playing voice is expected in whole hundredths, with the rest cut off rather
    // than rounded, whereas the starting volume above is compared uncut.
    EXPECT_NEAR(voiceOf(first)->volume, static_cast<f32>(static_cast<i32>(def * 100.0f)) * 0.01f, 1e-4f);

    // 6.02 from the pad's centre, beyond the radius and fall-off together (2 + 3 = 5).
    const f32 away[3] = {1, 0.5f, 9.5f};
    soundPadUpdateAt(away, 0);
    EXPECT_EQ(pad->voice, -1);
    soundVoiceUpdate();
    EXPECT_EQ(soundIsActive(first), 0u) << "stopped: its voice is free at the next update";
}

}  // namespace
