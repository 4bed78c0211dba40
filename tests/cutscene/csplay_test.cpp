// Cutscene playback of flow row 0 on its level: the clock, the end and its fade, the
// stream's ring while the cutscene runs, and what the overlay draws.
#include <string>

#include "anim/animtest.h"
#include "core/time.h"
#include "cutscene/csanim.h"
#include "cutscene/cscamera.h"
#include "cutscene/cutscene.h"
#include "datakit/cutscene.h"
#include "frontend/frontend_soundopts.h"
#include "sound/hwmusic.h"
#include "cutscene/cstest.h"

namespace {

class CsPlayTest : public AnimFixture {
protected:
    datakit::CsInfoIn info;
    datakit::CsStreamIn stream;
    bool streamed = false;
    i32 clock = 1000;

    void SetUp() override {
        AnimFixture::SetUp();
        info = {};
        stream = {};
        streamed = false;
        clock = 1000;
        info.frames = 601;
        info.anims = {{"a.raw", "NONE", "THIS"}};
        csTestEnterRowZero(clock);
    }
    void TearDown() override {
        csTestLeave();
        AnimFixture::TearDown();
    }
    // Frames of a streamed cutscene, `perChunk` a chunk; fade 1 holds the frame number.
    void withStream(int frames, int perChunk, float effect = 0.0f) {
        streamed = true;
        info.stream = "a0start_s.raw";
        info.frames = frames;
        stream.framesPerChunk = static_cast<uint32_t>(perChunk);
        for (int f = 0; f < frames; ++f) {
            datakit::CsFrameIn fr;
            fr.fade1 = static_cast<float>(f);
            fr.effect = effect;
            stream.frames.push_back(fr);
        }
    }
    // Writes the paks, opens them as the level load does and runs the first update.
    CsInfo* start() {
        put("pak/csa/s/a0start.pak", datakit::writeCutscenePak("a0start", info, streamed ? &stream : nullptr));
        if (streamed) put("pak/csa/s/a0start_s.raw.pak", datakit::writeCutsceneStreamPak("a0start", info, stream));
        cutscenePakOpen();
        cutsceneResetAfter();
        cutsceneUpdate();
        return csinfoCurrent(0);
    }
    // The clock moves by `ticks` and one frame runs.
    void step(i32 ticks) {
        clock += ticks;
        realTicks = clock;
        cutsceneUpdate();
    }
};

TEST_F(CsPlayTest, A601FrameCutsceneWithoutMusicLasts999SecondsAndHandsBack) {
    CsInfo* r = start();
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(cutsceneDuration(), 9.99f, 1e-4f);
    EXPECT_EQ(cutsceneTime(), 0.0f);  // no music plays here: it starts all the same
    step(3);
    EXPECT_NEAR(cutsceneTime(), 0.05f, 1e-6f);  // three clock ticks
    EXPECT_EQ(r->frame, 3);
    step(566);  // 569 ticks: 9.483 s
    EXPECT_EQ(r->state, 0u);
    step(1);  // 9.5 s, past 9.49
    EXPECT_EQ(r->state, 1u);
    step(100);
    EXPECT_NEAR(cutsceneTime(), 9.99f, 1e-4f);
    EXPECT_EQ(r->frame, 599);
    // The fade runs on game ticks, one a frame: half a second (30 frames from the state
    // change), then the game flow takes over.
    for (int i = 0; i < 26; ++i) step(1);
    EXPECT_NE(g_gameSetupPending.flags & GAMESETUP_FLAG_CUTSCENE, 0u);
    for (int i = 0; i < 4; ++i) step(1);
    EXPECT_EQ(g_gameSetupPending.flags & GAMESETUP_FLAG_CUTSCENE, 0u);
}

TEST_F(CsPlayTest, ActorsStartOnTheFirstRunningFrameOneFrameBehind) {
    info.models = {{true, "a0start_hero_chr.raw", "hero"}};
    info.anims = {{"a.raw", "a0start_hero_chr.raw", "THIS"}};
    CsInfo* r = start();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->actors[0].model.get(), nullptr);
    EXPECT_EQ(r->actors[0].started, 1u);
    EXPECT_NEAR(r->actors[0].model.get()->animTime, -1.0f / 60.0f, 1e-6f);
    EXPECT_NEAR(r->actors[0].end, 601 * 0.01665f, 1e-4f);
}

TEST_F(CsPlayTest, AnActorOutsideItsFrameRangesIsHidden) {
    info.models = {{true, "a0start_hero_chr.raw", "hero"}};
    info.anims = {{"a.raw", "a0start_hero_chr.raw", "THIS"}};
    info.animFrames = {{{{0, 10}, {60, 70}}, 0}};
    CsInfo* r = start();
    ASSERT_NE(r, nullptr);
    CsModelActor* m = r->actors[0].model.get();
    ASSERT_NE(m, nullptr);
    const struct {
        i32 ticks;
        u32 visible;
    } frames[] = {{5, 1}, {6, 1}, {1, 0}, {46, 0}, {1, 1}, {13, 0}};  // at 5, 11, 12, 58, 59, 72
    for (const auto& f : frames) {
        step(f.ticks);
        cutsceneTick();
        EXPECT_EQ(m->visible, f.visible) << "frame " << r->frame;
    }
}

TEST_F(CsPlayTest, TheEndFadeOfTheMusicKeepsTheEffectsVolume) {
    FrontendSoundOptions* o = frontendSoundOptions();
    const FrontendSoundOptions saved = *o;
    o->effectsOn = 1;
    o->effectsVolume = 8;
    CsInfo* r = start();
    ASSERT_NE(r, nullptr);
    step(60);
    cutsceneSetState(1);
    step(1);
    EXPECT_NEAR(g_hwmusic.volume, (0.5f - 1.0f / 60.0f) / 0.5f * 0.5f, 1e-5f) << "from half volume down";
    for (int i = 0; i < 14; ++i) step(1);
    EXPECT_NEAR(g_hwmusic.volume, 0.25f, 1e-5f);
    o->effectsOn = 0;
    step(1);
    EXPECT_EQ(g_hwmusic.volume, 0.0f);
    *o = saved;
}

TEST_F(CsPlayTest, ASkipEndsTheCutsceneThroughItsFade) {
    CsInfo* r = start();
    ASSERT_NE(r, nullptr);
    step(60);
    cutsceneSetState(1);
    for (int i = 0; i < 30; ++i) step(1);
    EXPECT_EQ(g_gameSetupPending.flags & GAMESETUP_FLAG_CUTSCENE, 0u);
    EXPECT_LT(cutsceneTime(), 2.0f);
}

// ---- The stream while the cutscene plays ---------------------------------------------------

TEST_F(CsPlayTest, AFrameWhoseChunkIsStillOnItsWayGivesFrameZero) {
    withStream(20 * 8, 8);  // 20 chunks, the first 12 read at the start
    CsInfo* r = start();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->streamed, 1u);
    // Into chunk 2: the slots of chunks 0 and 1 are consumed and chunk 12 goes into slot 0.
    step(9);
    step(8);
    EXPECT_EQ(csanimRingChunk(0), 12);
    const CsCameraFrame* f = csCameraFrame(12 * 8 + 3);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fade1, 0.0f);  // still being read
    for (int i = 0; i < 8; ++i) fileStreamService();
    step(0);
    EXPECT_EQ(csCameraFrame(12 * 8 + 3)->fade1, 99.0f);
    EXPECT_EQ(csCameraFrame(17)->fade1, 17.0f);
}

TEST_F(CsPlayTest, TheFrontEndStreamWrapsAndOtherLevelsStopReading) {
    for (const i32 level : {LEVEL_MENUS, 60}) {
        TearDown();
        SetUp();
        g_gameRunningLevel = level;
        withStream(14 * 4, 4);  // 14 chunks of 4 frames: 12 read at the start
        CsInfo* r = start();
        ASSERT_NE(r, nullptr);
        // Chunk by chunk, serving the file queue every frame: 12 and 13 refill slots 0 and 1,
        // then the front end starts again at chunk 0 in slot 2.
        for (i32 c = 1; c <= 4; ++c) {
            r->frame = c * 4;
            csanimStreamService();
            for (int i = 0; i < 8; ++i) fileStreamService();
            csanimStreamService();
        }
        EXPECT_EQ(csanimRingChunk(0), 12) << level;
        EXPECT_EQ(csanimRingChunk(1), 13) << level;
        EXPECT_EQ(csanimRingChunk(2), level == LEVEL_MENUS ? 0 : 2) << level;
        if (level == LEVEL_MENUS) {
            EXPECT_EQ(csCameraFrame(1)->fade1, 1.0f);
        }
        EXPECT_EQ(csCameraFrame(13 * 4 + 1)->fade1, 53.0f) << level;
    }
}

// ---- The overlay ---------------------------------------------------------------------------

// The overlay draws through a null device made as the game makes it (its effect files are
// in the source tree's data folder).
class CsOverlayTest : public CsPlayTest {
protected:
    void SetUp() override {
        CsPlayTest::SetUp();
        csTestCreateDevice();
        if (HasFatalFailure()) return;
    }
    void TearDown() override {
        CsPlayTest::TearDown();
        appShutdown();
    }
};

i32 countKind(CsOverlayKind kind) {
    i32 n;
    const CsOverlayCall* c = cutsceneOverlayCalls(&n);
    i32 found = 0;
    for (i32 i = 0; i < n; ++i) found += c[i].kind == kind;
    return found;
}

TEST_F(CsOverlayTest, TheStartFadeAndTheBarsAtAQuarterSecond) {
    ASSERT_NE(start(), nullptr);
    step(15);
    cutsceneOverlayClear();
    cutsceneDrawOverlay();
    i32 n;
    const CsOverlayCall* c = cutsceneOverlayCalls(&n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(c[0].kind, CSDRAW_RECT);
    EXPECT_EQ(c[0].colour, 63u);  // black, alpha 127 - 0.5 x 127
    const f32 h = c[0].y1, bar = h * 0.145f;
    EXPECT_FLOAT_EQ(c[1].y0, 0.0f);
    EXPECT_FLOAT_EQ(c[1].y1, bar);
    EXPECT_FLOAT_EQ(c[2].y0, h - bar);
    EXPECT_FLOAT_EQ(c[2].y1, h);
    EXPECT_EQ(c[1].colour, 0x7Fu);
    // Past half a second only the bars are left.
    step(30);
    cutsceneOverlayClear();
    cutsceneDrawOverlay();
    EXPECT_EQ(countKind(CSDRAW_RECT), 2);
}

TEST_F(CsOverlayTest, TheZoomBlurDrawsItsCopiesAndClampsItsLevel) {
    struct Case {
        float level;
        i32 copies;
    } cases[] = {{0.5f, 11}, {3.0f, 23}, {0.0f, 0}, {-1.0f, 0}};
    for (const Case& k : cases) {
        TearDown();
        SetUp();
        withStream(16, 16, k.level);
        ASSERT_NE(start(), nullptr);
        step(2);
        cutsceneOverlayClear();
        cutsceneDrawOverlay();
        EXPECT_EQ(countKind(CSDRAW_ZOOM_COPY), k.copies) << k.level;
        EXPECT_EQ(countKind(CSDRAW_ZOOM_EFFECT), k.copies > 0 ? 1 : 0) << k.level;
    }
}

TEST_F(CsOverlayTest, SubtitlesShowInclusiveOfTheirEndsInTheirColour) {
    ASSERT_NE(start(), nullptr);
    const GameFlowSubtitle line = {2.0f, 3.0f, 0x11223344u, 0x000000FFu, 1};
    struct Case {
        f32 time;
        i32 shown;
    } cases[] = {{1.99f, 0}, {2.0f, 1}, {3.5f, 1}, {5.0f, 1}, {5.01f, 0}};
    for (const Case& k : cases) {
        cutsceneOverlayClear();
        csDrawSubtitleLines(&line, 1, k.time);
        i32 n;
        const CsOverlayCall* c = cutsceneOverlayCalls(&n);
        ASSERT_EQ(n, k.shown) << k.time;
        if (!n) continue;
        EXPECT_EQ(c[0].kind, CSDRAW_TEXT);
        EXPECT_EQ(c[0].a, 21);                // the font
        EXPECT_EQ(c[0].colour, 0x11223380u);  // (c & ~127) | 128
        EXPECT_EQ(c[0].outline, 0x000000FFu);
    }
}

}  // namespace
