// Spark streaks on the null device: their life, their cameras, the ring's wrap and the
// frustum test.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/camera.h"
#include "core/time.h"
#include "fx/streak.h"
#include "platform/dl_fixture.h"

namespace {

// The tests put streaks into the ring with add(), move the streak clock with tick() and count what
// is drawn from the vertices that reach the null device. SetUp swaps in its own camera and
// viewport and resets the streaks before each test. TearDown puts the saved pointers back, since
// viewport_ ends with the fixture.
class FxStreaks : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
        if (HasFatalFailure()) return;
        dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
        savedCamera_ = currentCamera;
        cam_ = static_cast<CameraRecord*>(memAlloc(sizeof(CameraRecord), MEM_LEVEL));
        std::memset(cam_, 0, sizeof *cam_);
        // x and y as they are, w = z: points ahead of the camera lie in view.
        cam_->matrices[0] = Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0}};
        cam_->viewProjection = &cam_->matrices[0];
        // The bit of a streak's mask that this camera answers to: 1u << 2 is drawn, 1u << 1 is
        // not.
        cam_->index = 2;
        currentCamera = cam_;
        viewSetRect(&viewport_, 0, 0, 639, 479);
        savedView_ = g_viewCurrent;
        g_viewCurrent = &viewport_;
        fxStreakReset();
    }
    void TearDown() override {
        g_viewCurrent = savedView_;
        currentCamera = savedCamera_;
        DlDevice::TearDown();
    }
    static void tick(i32 ticks) {
        gameTicks = ticks;
        fxStreakTick();
    }
    // The streaks drawn: one batch for all, six vertices a streak.
    static size_t drawn() {
        // The null device's list can hold earlier draws, so only those from this index on are
        // counted.
        const size_t from = nullDraws().size();
        fxStreakDrawAll();
        EXPECT_LE(nullDraws().size() - from, 1u) << "one batch";
        size_t vertices = 0;
        for (size_t i = from; i < nullDraws().size(); ++i) vertices += nullDraws()[i].vertexCount;
        return vertices / 6;
    }
    static void add(u32 mask, f32 z = 4.0f, f32 duration = 0.1f, u32 colour = 0xFF8040C8u) {
        fxStreakAdd(1, mask, 0, 0, z, 0.5f, 0.2f, 0, 1.0f, 0.2f, duration, colour);
    }
    CameraRecord* cam_ = nullptr;
    CameraRecord* savedCamera_ = nullptr;
    Viewport viewport_{};
    Viewport* savedView_ = nullptr;
};

TEST_F(FxStreaks, AStreakLivesItsDurationAndFades) {
    add(0xFFFFFFFFu);
    EXPECT_EQ(drawn(), 1u);
    const NullDraw& d = nullDraws().back();
    EXPECT_EQ(d.vertexCount, 6u);
    EXPECT_EQ(d.vertexWord(d.firstVertex, 16), 0xC8FF8040u) << "stored as 0xAARRGGBB, full at birth";
    EXPECT_EQ(dlGetBlendMode(), 2);
    tick(3);  // 0.05 s: half way
    ASSERT_EQ(drawn(), 1u);
    const NullDraw& half = nullDraws().back();
    const f32 f = fxStreakClock() / 0.1f;
    EXPECT_NEAR(f, 0.5f, 1e-5f);
    // 200 is the alpha at birth, 0xC8. The expected value uses the clock's own fraction because
    // the cast truncates: a hair over 0.5 gives 99, not 100.
    EXPECT_EQ(half.vertexWord(half.firstVertex, 16) >> 24, static_cast<u32>(static_cast<i32>(200 - f * 200)));
    tick(3);  // 0.1 s
    EXPECT_EQ(drawn(), 0u);
    tick(60);
    EXPECT_EQ(drawn(), 0u) << "it stays in the ring, undrawn";
}

TEST_F(FxStreaks, OnlyTheCamerasOfItsMaskDrawIt) {
    add(1u << 1);
    add(1u << 2);
    add(0xFFFFFFFFu);
    EXPECT_EQ(drawn(), 2u);
}

TEST_F(FxStreaks, TheRingOverwritesItsOldest) {
    // One add more than the ring holds: the last, with x = FX_STREAKS, wraps to slot 0 and leaves
    // the cursor at 1.
    for (i32 i = 0; i < FX_STREAKS + 1; ++i) fxStreakAdd(1, 0xFFFFFFFFu, static_cast<f32>(i), 0, 4, 0, 0, 0, 1, 0.2f, 1, 0xFF);
    EXPECT_EQ(fxStreakCursor(), 1);
    EXPECT_EQ(fxStreakRing()[0].position.x, static_cast<f32>(FX_STREAKS)) << "the first replaced by the last";
    EXPECT_EQ(fxStreakRing()[1].position.x, 1.0f);
}

TEST_F(FxStreaks, AStreakBehindTheCameraIsNotDrawn) {
    // The camera's matrix copies z into w, so this streak has w = -4.
    add(0xFFFFFFFFu, -4.0f);
    add(0xFFFFFFFFu, 0.0f);  // w = 0: on the camera plane
    EXPECT_EQ(drawn(), 0u);
    // Shows that the zero above came from where the streaks lie, not from a scene that draws
    // nothing.
    add(0xFFFFFFFFu, 4.0f);
    EXPECT_EQ(drawn(), 1u);
}

}  // namespace
