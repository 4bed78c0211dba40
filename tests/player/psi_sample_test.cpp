// The powers played on the sample level through the real frame loop: the player starts with the
// chapter's powers, heals from half health to full while the reserve drains, recovers, and charms
// a guard.
#include "player/player_fixture.h"

#include "anim/anim.h"
#include "core/ctrl.h"
#include "hud/hud.h"
#include "player/psi.h"
#include "sound/music.h"
#include "sound/soundwin32.h"
#include "host/null/null_sound.h"

#include <cmath>

namespace {

// Drives the sample level with fed key events and checks the powers through what the whole frame
// loop leaves behind. The fixture boots a one-player level, binds KEY_POWER to the power button
// and keeps the player's record in r_ and his object in p_. A test selects a power, presses with
// hold, lets the key stay down through plain runFrames calls and lifts it with release, so the
// frame counts add up across calls. Results are read from the psi state, the animation, the sound
// voices and the music faders. TearDown must give back the sound clock taken in SetUp.
class PsiSample : public PlayerSample {
protected:
    static constexpr u8 KEY_POWER = 0x13;  // R
    void SetUp() override {
        PlayerSample::SetUp();
        // The sounds play on the game's clock, a tick's worth a frame, however slowly the
        // frames run: a short start sound is still playing two frames after it began.
        nullSoundTakeClock();
        nullSoundSetPumpStep(1.0 / 60.0);
        startOnePlayer();
        bindMoveKeys(r_);
        ctrlBindKeyToButton(KEY_POWER, JOY_R);
        runFrames(3);  // the level script has run its first commands
        r_ = playerGet(0);
        p_ = r_->chrProp;
    }
    void TearDown() override {
        currentPlayer = nullptr;
        PlayerSample::TearDown();
        nullSoundSetPumpStep(0.0);
        nullSoundReleaseClock();
    }
    void hold(i32 frames) {
        // Just the first frame carries an event; the rest are empty, and the key stays down until
        // a key-up is fed. hold(30) is thus one press and 29 quiet frames. frames must be at least
        // 1, as in[0] is written unconditionally.
        std::vector<FlowInput> in(static_cast<size_t>(frames));
        in[0] = flowKeyDown(KEY_POWER);
        runFrames(in);
    }
    static bool voicePlays(i32 id) {
        // A slot whose handle is 0xFFFFFFFF is skipped, so a sound number left in it does not
        // count as playing.
        for (const SoundVoice& v : g_soundVoices)
            if (v.handle != 0xFFFFFFFFu && v.soundId == id) return true;
        return false;
    }
    void release(i32 frames) {
        std::vector<FlowInput> in(static_cast<size_t>(frames));
        in[0] = flowKeyUp(KEY_POWER);
        runFrames(in);
    }
};

TEST_F(PsiSample, ThePlayerStartsWithTheChaptersPowers) {
    const i32 expected[PSI_POWERS] = {1, 0, 1, 1, 0, 0, 0, 1, 0, 0};
    for (i32 i = 0; i < PSI_POWERS; ++i) EXPECT_EQ(r_->psi.level[i], expected[i]) << "power " << i;
    EXPECT_EQ(r_->psi.power, PSI_TELEKINESIS) << "the lowest owned power";
    EXPECT_EQ(r_->psi.owner.get(), r_);
    EXPECT_TRUE(psiChapterHasPower(PSI_PROJECTION)) << "present at level 0: its sounds load";
    EXPECT_EQ(psiGetPowerNameText(PSI_CHARM), 695u);
}

TEST_F(PsiSample, HealingHeldSixSecondsHealsToFullWhileTheReserveDrains) {
    psiSelectPower(&r_->psi, PSI_HEALING);
    p_->health = 0.5f * p_->maxHealth;  // hurt, as the healing is for
    const f32 half = p_->health, full = p_->maxHealth;
    hold(30);
    EXPECT_EQ(p_->health, half) << "nothing for 30 ticks";
    EXPECT_EQ(r_->psi.energy, 1.0f);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_CHANNEL);
    EXPECT_TRUE(animIsCurrent(p_, 183) || animIsCurrent(p_, 184)) << "the channel's start or loop";
    runFrames(60);
    EXPECT_TRUE(animIsCurrent(p_, 184)) << "the channel's loop";
    EXPECT_NEAR(p_->health - half, 0.1f, 0.01f) << "0.1 per second";
    EXPECT_NEAR(1.0f - r_->psi.energy, 0.1f, 0.01f);
    EXPECT_EQ(psiActiveLoopSound() ? psiActiveLoopSound()->sound : -1, 149);
    runFrames(270);
    EXPECT_EQ(p_->health, full) << "healed to the maximum";
    // The key was down for 30 + 60 + 270 = 360 ticks, of which the first 30 cost nothing. The
    // remaining 330 ticks at 0.1 per second make 0.55.
    const f32 drained = 1.0f - r_->psi.energy;
    EXPECT_NEAR(drained, 0.1f * 330.0f / 60.0f, 0.01f) << "the reserve drains also at full health";
    release(2);
    EXPECT_TRUE(animIsCurrent(p_, 185) || animIsCurrent(p_, 186)) << "the channel's end";
    const f32 low = r_->psi.energy;
    runFrames(120);
    EXPECT_NEAR(r_->psi.energy - low, 0.12f, 0.005f) << "recovery 0.06 per second";
}

TEST_F(PsiSample, CharmingGuardABuildsFullStrengthAndDucksTheMusic) {
    ChrRecord* a = &chrRecords()[1];
    ASSERT_NE(a->obj.get(), nullptr);
    psiSelectPower(&r_->psi, PSI_CHARM);
    // playerSetPowerTarget takes no player argument, so the current player has to be set first.
    currentPlayer = r_;
    playerSetPowerTarget(a->obj.get());
    hold(2);
    EXPECT_EQ(r_->psi.state, 1);
    EXPECT_TRUE(voicePlays(164)) << "the start sound with the loop";
    EXPECT_TRUE(voicePlays(163));
    EXPECT_FALSE(voicePlays(165));
    // The press frame starts the charm without building strength, so after hold(2) and 36 more
    // frames 37 ticks count: 37 / 60 * 1.6 = 0.987. The next tick gives 1.013, which is capped at
    // 1.
    runFrames(36);
    EXPECT_LT(r_->psi.charmStrength, 1.0f);
    runFrames(1);
    EXPECT_FLOAT_EQ(r_->psi.charmStrength, 1.0f) << "full at 0.625 s of charming";
    EXPECT_EQ(psiActiveLoopSound() ? psiActiveLoopSound()->sound : -1, 163);
    EXPECT_FLOAT_EQ(g_musicFaders[MUSIC_FADER_POWER].target, 0.7f);
    runFrames(80);
    // The key has been down for 2 + 36 + 1 + 80 = 119 frames. The bounds are the plain rate of
    // 0.065 per second and the highest rate with a hostile close by, 0.1105, because the guard's
    // distance is not fixed here: about 0.129 to 0.221.
    const f32 spent = 1.0f - r_->psi.energy;
    EXPECT_GE(spent, 0.065f * 119.0f / 60.0f - 0.002f);
    EXPECT_LE(spent, 0.1105f * 120.0f / 60.0f + 0.002f);
    release(1);
    EXPECT_EQ(r_->psi.charmStrength, 0.0f) << "released: the strength is cleared";
    EXPECT_TRUE(voicePlays(165)) << "the stop sound as the fade-out begins";
    EXPECT_TRUE(voicePlays(163)) << "the loop fades out";
    runFrames(200);
    EXPECT_FALSE(voicePlays(163));
    EXPECT_EQ(psiActiveLoopSound(), nullptr);
    EXPECT_FLOAT_EQ(g_musicFaders[MUSIC_FADER_POWER].target, 1.0f);
}

}  // namespace
