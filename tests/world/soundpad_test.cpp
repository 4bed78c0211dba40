// Sound pads on the kit's row of rooms (room 1: x and z 0..10, floor 0).
#include "bg/bgtest.h"

#include "core/time.h"
#include "datakit/pad.h"
#include "world/soundpad.h"

namespace {

class SoundPads : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        sineTableInit();
        load(bgTestRowLevel());
    }
    void TearDown() override {
        soundPadLoadText(nullptr, 0);
        BgFixture::TearDown();
    }
    static i32 loadText(const std::string& text) { return soundPadLoadText(text.data(), static_cast<u32>(text.size())); }
    static i32 loadFile(const datakit::SoundPadFileDesc& f) { return loadText(datakit::writeSoundPadText(f)); }
    // Each call runs a real update at the given position, so switch pads carry their state from
    // one call to the next and the order of calls matters. The answer -1 means not playing, which
    // is different from 0: a pad on the outer edge of its margin still plays, at volume 0.
    static f32 volumeAt(i32 pad, f32 x, f32 z, f32 y = 0.5f) {
        const f32 p[3] = {x, y, z};
        soundPadUpdateAt(p, 0);
        const SoundPad* s = soundPadGet(pad);
        return (s->flags & SOUNDPAD_PLAYING) ? s->volume : -1.0f;
    }
};

datakit::SoundPadDesc circle(int extref, float x, float z, float radius, float falloff) {
    datakit::SoundPadDesc p;
    p.extref = extref;
    p.pos[0] = x;
    p.pos[2] = z;
    p.radius = radius;
    p.falloff = falloff;
    return p;
}

TEST_F(SoundPads, CircularAndRectangularVolumesFallOffOverTheMargin) {
    datakit::SoundPadFileDesc f;
    f.sounds.push_back(circle(1, 1, 5, 2, 3));
    datakit::SoundPadDesc rect = circle(2, 5, 5, 0, 0);
    rect.flags = SOUNDPAD_RECT;
    // The limits are offsets from the pad's position, in the order min u, max u, min v, max v.
    // Around (5, 5) they cover x 4..6 and z 3..7.
    rect.rect[0] = -1, rect.rect[1] = 1, rect.rect[2] = -2, rect.rect[3] = 2;
    f.sounds.push_back(rect);
    datakit::SoundPadDesc faded = rect;
    faded.extref = 3;
    faded.falloffxz[1] = 2;   // 2 more beyond max u
    faded.minvol = 20;
    faded.maxvol = 60;
    f.sounds.push_back(faded);
    ASSERT_EQ(loadFile(f), 1);
    ASSERT_EQ(soundPadCount(), 3);
    struct Case {
        const char* what;
        i32 pad;
        f32 x, z, y;
        f32 volume;   // -1: not playing
    };
    // The circle at x 1 is full up to 2 away and fades over the next 3, so x 4.5 is 3.5 away and
    // 1.5 into the margin: half. The faded rectangle's margin covers x 6..8, so x 7 is half way
    // between 20 % and 60 %, which is 0.4.
    const Case cases[] = {
        {"circle, 1 away: full", 0, 2, 5, 0.5f, 1.0f},
        {"circle, 3.5 away: half", 0, 4.5f, 5, 0.5f, 0.5f},
        {"circle, 5 away: on the margin's edge, volume 0", 0, 6, 5, 0.5f, 0.0f},
        {"circle, beyond the margin", 0, 6.1f, 5, 0.5f, -1.0f},
        {"circle, above the roof", 0, 2, 5, 3.5f, -1.0f},
        {"rectangle without margins, inside", 1, 5.9f, 6.9f, 0.5f, 1.0f},
        {"rectangle without margins, outside", 1, 6.1f, 5, 0.5f, -1.0f},
        {"margin beyond max u, half way", 2, 7, 5, 0.5f, 0.2f + 0.4f * 0.5f},
        {"margin beyond max u, inside the rectangle", 2, 5, 5, 0.5f, 0.6f},
        {"no margin beyond min u", 2, 3.9f, 5, 0.5f, -1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(volumeAt(c.pad, c.x, c.z, c.y), c.volume, 1e-4f) << c.what;
}

TEST_F(SoundPads, SwitchPadsTurnTheirSoundPadsOnAndOffTogether) {
    datakit::SoundPadFileDesc f;
    // The radius of 5 covers every position tried below, the farthest from the centre being (8,
    // 8.5) at 4.61. Silence can therefore only come from the switches, not from distance.
    f.sounds.push_back(circle(10, 5, 5, 5, 0));
    datakit::SwitchPadDesc a, b;
    a.extref = 1, a.pos[0] = 2, a.pos[2] = 2, a.radius = 1, a.roty = 90;   // forward side: +x
    b.extref = 2, b.pos[0] = 8, b.pos[2] = 8, b.radius = 1, b.roty = 0;    // forward side: +z
    f.switches = {a, b};
    // Links name their ends by extref: switch 2 drives sound pad 10, and switch 1 reaches it only
    // through switch 2.
    f.switchToSound = {{2, 10}};
    f.switchToSwitch = {{1, 2}};
    ASSERT_EQ(loadFile(f), 1);
    EXPECT_TRUE(soundPadGet(0)->flags & SOUNDPAD_SWITCHED);
    EXPECT_EQ(volumeAt(0, 5, 5), -1.0f) << "off until a switch is crossed";
    EXPECT_EQ(volumeAt(0, 2.5f, 2), 1.0f) << "forward over switch 1 turns on switch 2 and its pad";
    EXPECT_EQ(switchPadGet(1)->insideMask, 1u);
    EXPECT_EQ(volumeAt(0, 2.0f, 2), -1.0f) << "exactly on the line counts as behind";
    EXPECT_EQ(switchPadGet(1)->insideMask, 0u);
    EXPECT_EQ(volumeAt(0, 8, 8.5f), 1.0f) << "crossing switch 2 itself";
    // The link was written as 1 to 2, yet crossing 2 also marks 1: linked switches change together
    // whichever one is crossed.
    EXPECT_EQ(switchPadGet(0)->insideMask, 1u);
}

TEST_F(SoundPads, BrokenFilesLoadWhatTheyCanOrNothing) {
    datakit::SoundPadFileDesc three;
    for (int i = 0; i < 3; ++i) three.sounds.push_back(circle(5 + i * 5, 5, 5, 1, 0));
    datakit::SwitchPadDesc s;
    for (int i = 0; i < 3; ++i) s.extref = 1 + i, three.switches.push_back(s);
    // Switch 4 and sound pad 99 do not exist. The third link does name sound pad 10, so that pad
    // staying unswitched shows the whole link is dropped when one end is missing.
    three.switchToSound = {{1, 5}, {3, 15}, {4, 10}, {2, 99}};  // the first and last ends; two unknown
    ASSERT_EQ(loadFile(three), 1);
    EXPECT_TRUE(soundPadGet(0)->flags & SOUNDPAD_SWITCHED) << "extref of the first element found";
    EXPECT_TRUE(soundPadGet(2)->flags & SOUNDPAD_SWITCHED) << "extref of the last element found";
    EXPECT_FALSE(soundPadGet(1)->flags & SOUNDPAD_SWITCHED) << "a link with an unknown end is ignored";

    datakit::SoundPadFileDesc fewer = three;
    fewer.numSoundPads = 2;
    ASSERT_EQ(loadFile(fewer), 1);
    EXPECT_EQ(soundPadCount(), 2) << "records beyond the header's count are ignored";

    const std::string body = datakit::writeSoundPadText(three);
    const std::string early = "soundPadBegin extref 1 radius 3 soundPadEnd\n" + body;
    ASSERT_EQ(loadText(early), 1);
    EXPECT_EQ(soundPadCount(), 3);
    EXPECT_EQ(soundPadGet(0)->extref, 5) << "a record before the header is ignored";

    struct Case {
        const char* what;
        int sounds, switches, s2s, w2w;
        const char* logged;
    };
    // Only the header's count is changed in each row; the records stay those of the valid file.
    // Three pads are still loaded when the first row runs, so a count of 0 afterwards shows that a
    // refused file also clears what was there before.
    const Case cases[] = {
        {"too many sound pads", 1001, 3, 4, 0, "sound pads 1001"},
        {"too many switch pads", 3, 1001, 4, 0, "switch pads 1001"},
        {"too many switch-to-sound links", 3, 3, 501, 0, "switch-to-sound links 501"},
        {"a negative count", -5, 3, 4, 0, "sound pads -5"},
    };
    for (const Case& c : cases) {
        datakit::SoundPadFileDesc f = three;
        f.numSoundPads = c.sounds, f.numSwitchPads = c.switches, f.numSwitch2SoundLinks = c.s2s, f.numSwitch2SwitchLinks = c.w2w;
        EXPECT_EQ(loadFile(f), 0) << c.what;
        EXPECT_EQ(soundPadCount(), 0) << c.what;
        EXPECT_NE(logText().find(c.logged), std::string::npos) << c.what;
    }

    // Environment values beyond an i16 are held at its limits.
    datakit::SoundPadFileDesc one;
    one.sounds.push_back(circle(5, 5, 5, 1, 0));
    std::string text = datakit::writeSoundPadText(one);
    const size_t end = text.find("soundPadEnd");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, "env 40000 -1e30 2147483648 -7 nan\n");
    ASSERT_EQ(loadText(text), 1);
    // 2147483648 is one more than an i32 can hold, so the value has to be limited before it is
    // converted to an integer. The nan has no nearest limit and becomes 0.
    const i16 expected[5] = {32767, -32768, 32767, -7, 0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(soundPadGet(0)->env[k], expected[k]) << k;

    datakit::SoundPadFileDesc outside;
    // The level's rooms start at x 0. The file still loads, with the pad marked, and the volume is
    // taken at the pad's own x and z so that distance cannot explain the silence.
    outside.sounds.push_back(circle(1, -20, 5, 1, 0));
    ASSERT_EQ(loadFile(outside), 1);
    EXPECT_TRUE(soundPadGet(0)->flags & SOUNDPAD_OUTSIDE);
    EXPECT_EQ(volumeAt(0, -20, 5), -1.0f) << "a pad outside the level never plays";
}

TEST_F(SoundPads, ResetReadsTheLevelFileAndLevelEndForgetsIt) {
    datakit::SoundPadFileDesc f;
    f.sounds.push_back(circle(1, 5, 5, 1, 0));
    putText(datakit::soundPadFileName(7), datakit::writeSoundPadText(f));
    g_gameRunningLevel = 7;
    soundPadReset();
    EXPECT_EQ(soundPadCount(), 1);
    soundPadReset();
    EXPECT_EQ(soundPadCount(), 1) << "a restart reads it again into the same arrays";
    // With the restart flag clear, the level end is a real one and the pads must go.
    g_gameRestart = 0;
    soundPadLevelEnd();
    EXPECT_EQ(soundPadCount(), 0);
}

}  // namespace
