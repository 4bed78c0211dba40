// The sample data set's opening cutscene: played frame by frame on level 60 with the clock
// fed by the test, what its overlay drew; then the program on the whole sample data set with
// -gameflow, which plays it and goes on into level 60.
#include "anim/animtest.h"
#include "core/time.h"
#include "cutscene/csactor.h"
#include "datakit/anim.h"
#include "datakit/pak.h"
#include "cutscene/csanim.h"
#include "cutscene/cscamera.h"
#include "cutscene/cutscene.h"
#include "cutscene/cstest.h"
#include "platform/tempdir.h"
#include "e2e/sample_run.h"

#include <filesystem>
#include <string>

// mkdata's own sources are not in a library; the cutscene's writer is small enough to build
// into this test.
#include "mkdata/sample_cutscene.cpp"

namespace {

class SampleCutscene : public AnimFixture {
protected:
    i32 clock = 5000;
    void SetUp() override {
        AnimFixture::SetUp();
        csTestCreateDevice();
        if (HasFatalFailure()) return;
        // The figure's bind pose, as the level's animations bring it.
        datakit::PakWriter pak;
        pak.add("anim/data/q7/human_23_bindpose.raw", datakit::writeAnim(datakit::figureBindPose()));
        ASSERT_GE(openPak("pak/anim/bindpose.pak", pak), 0);
        animBindPoseRegister(datakit::FIGURE_SKELETON_TYPE, ANIM_BINDPOSE_FIRST_ID, "human_23_bindpose.raw",
                             datakit::FIGURE_BONES, 0);
        std::string error;
        ASSERT_TRUE(mkdata::writeSampleCutscene(".", &error)) << error;
        csTestEnterRowZero(clock);
        cutscenePakOpen();
        cutsceneResetAfter();
    }
    void TearDown() override {
        csTestLeave();
        AnimFixture::TearDown();
        appShutdown();
    }
};

struct FrameSeen {
    i32 fadeAlpha = -1;  // the black full-screen fade, -1 none
    i32 bars = 0;
    bool flash = false;  // the additive colour of the camera frame
    i32 zoomCopies = 0;
    bool title = false;
    i32 figureDraws = 0;  // actor 1, the figure
    f32 handY = 0.0f;     // the height of the figure's right hand, as its bones carry it
};

// The figure's right hand, posed by the stream's animation: its place in the first frame
// (the arms held out) through the hand bone's skinning matrix.
f32 figureHandHeight(const CsModelActor* figure) {
    const Matrix4* skin = figure ? csactorBoneMatrices(figure) : nullptr;
    if (!skin) return 0.0f;
    const auto at = datakit::figureBindPosition(12);
    const f32* m = skin[12].m;
    return at[0] * m[1] + at[1] * m[5] + at[2] * m[9] + m[13];
}

FrameSeen seen() {
    FrameSeen s;
    i32 n;
    const CsOverlayCall* c = cutsceneOverlayCalls(&n);
    for (i32 i = 0; i < n; ++i) {
        if (c[i].kind == CSDRAW_RECT && c[i].a == 1 && c[i].y0 == 0.0f && c[i].x1 > 0 && (c[i].colour & ~255u) == 0) {
            if (c[i].colour == 0x7Fu && c[i].y1 < 200.0f) ++s.bars;
            else if (c[i].y1 > 400.0f) s.fadeAlpha = static_cast<i32>(c[i].colour);
        }
        if (c[i].kind == CSDRAW_RECT && c[i].y0 > 0.0f && c[i].colour == 0x7Fu) ++s.bars;
        if (c[i].kind == CSDRAW_RECT && c[i].a == 2 && c[i].colour == 0x606060FFu) s.flash = true;
        if (c[i].kind == CSDRAW_ZOOM_COPY) ++s.zoomCopies;
        if (c[i].kind == CSDRAW_TEXT && c[i].a == 24) s.title = true;
        if (c[i].kind == CSDRAW_MODEL && c[i].a == 1) ++s.figureDraws;
    }
    return s;
}

TEST_F(SampleCutscene, PlaysWithItsFadesFlashCutBlurAndLightsThenHandsBack) {
    FrameSeen at[300];
    i32 cutFrame = -1, endTick = -1;
    f32 ambient = 0.0f;
    u8 shadow = 0;
    for (i32 tick = 0; tick < 300 && endTick < 0; ++tick) {
        realTicks = clock + tick;
        fileStreamService();  // as the frame loop does: the ring's refills arrive
        cutsceneUpdate();
        cutsceneTick();
        const CsInfo* info = csinfoCurrent(0);
        ASSERT_NE(info, nullptr);
        if (cutFrame < 0 && csCameraIsCut(info)) cutFrame = info->frame;
        if (info->actorCount > 1 && info->actors[1].model.get()) {
            ambient = info->actors[1].model.get()->ambient[3];
            shadow = info->actors[1].model.get()->castShadow;
        }
        cutsceneOverlayClear();
        cutsceneDrawModels();
        cutsceneDrawOverlay();
        cutsceneDrawCaption();
        at[tick] = seen();
        if (info->actorCount > 1) at[tick].handY = figureHandHeight(info->actors[1].model.get());
        if (!(g_gameSetupPending.flags & GAMESETUP_FLAG_CUTSCENE)) endTick = tick;
    }
    const CsInfo* info = csinfoCurrent(0);
    EXPECT_EQ(info->streamed, 1u);
    EXPECT_EQ(info->actorCount, 2u);
    EXPECT_EQ(at[15].fadeAlpha, 63);  // 0.25 s
    EXPECT_EQ(at[60].fadeAlpha, -1);
    for (i32 tick : {1, 60, 200}) {
        EXPECT_EQ(at[tick].bars, 2) << tick;
        EXPECT_TRUE(at[tick].title) << tick;
    }
    EXPECT_EQ(at[60].figureDraws, 1);  // in pass 0 only
    EXPECT_EQ(at[200].figureDraws, 1);
    // The stream poses the figure: the arm held out at first, raised and waving in the middle.
    EXPECT_NEAR(at[10].handY, 1.5f, 0.05f);
    EXPECT_GT(at[100].handY, 1.85f);
    EXPECT_NE(at[100].handY, at[104].handY);
    EXPECT_NEAR(at[235].handY, 1.5f, 0.05f);
    EXPECT_FALSE(at[100].flash);
    EXPECT_TRUE(at[121].flash);
    EXPECT_EQ(cutFrame, mkdata::SAMPLE_CUTSCENE_CUT - 1);
    EXPECT_EQ(at[100].zoomCopies, 0);
    EXPECT_GT(at[230].zoomCopies, 5);
    EXPECT_FLOAT_EQ(ambient, 64.0f);  // the ambient track: intensity 0.5 x 128
    EXPECT_EQ(shadow, 1);
    // The end: the fade closes over half a second, then the game flow takes over.
    ASSERT_GT(endTick, 230);
    EXPECT_LT(endTick, 250);
    EXPECT_GT(at[endTick - 3].fadeAlpha, 100);
}

TEST(SampleCutsceneRun, TheGameFlowPlaysTheOpeningCutsceneThenLevelSixty) {
    TempDir dir;
    writeWholeSampleDataSet("data", "mkdata.out");
    ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    std::filesystem::current_path("data");
    ASSERT_EQ(sampleRun("ORVANE_HOST=null ORVANE_QUIT_AFTER_FRAMES=420 " ORVANE_BINARY " -gameflow -log >game.out 2>&1"), 0)
        << TempDir::read("game.out");
    const std::string log = TempDir::read("orvane_pc.log");
    expectInOrder(log, {"begin cpuMainInit()", "end cpuMainInit()",
                        "cutscene: \"a0start\" starts: 240 frames, 2 actors, streamed",
                        "cutscene: ends at", "begin cpuMainInit()", "begin profileRestart()", "end cpuMainInit()",
                        "Shutdown"});
    EXPECT_EQ(log.find("no pak"), std::string::npos) << log;
    EXPECT_EQ(log.find("stream pak"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be read"), std::string::npos) << log;
    // Level 60 then runs without its cutscene until the frames are up: no level ends before
    // the shutdown, and the cutscene does not start again.
    const size_t restart = log.find("end cpuMainInit()", log.find("begin profileRestart()"));
    ASSERT_NE(restart, std::string::npos);
    const std::string after = log.substr(restart, log.find("Shutdown", restart) - restart);
    EXPECT_EQ(after.find("begin cpuMainEnd()"), std::string::npos) << after;
    EXPECT_EQ(after.find("cutscene: "), std::string::npos) << after;
}

}  // namespace
