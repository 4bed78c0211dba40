// The sample level's lights: its rooms, started through the level start's own steps, run
// the objects' frame pass and draw through the model drawing. On the null backend the
// recorded draws carry the lights and texture matrices the effects read and come in their
// passes; on the sdl backend the lamp brightens the wall it hangs on and its flare shows.
#include "e2e/sample_bg_fixture.h"
#include "platform/dl_fixture.h"
#include "platform/dl_screen_helper.h"
#include "platform/sdl_device_helper.h"

#include "core/maths.h"
#include "host/null/null_output.h"
#include "model/obemitter.h"
#include "model/obinstance.h"

// The sample background's source is built into this program by its own test; its
// description is read from here.
#include "mkdata/sample_lights.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class LightsSample : public SampleBackground {
protected:
    void startLit(const char* name) {
        startIn(name);
        if (HasFatalFailure()) return;
        cam_->flags |= CAM_FLAG_SCREEN;  // the view that shows flares
    }
    // One frame of one tick: the objects' frame pass, the view, the rooms and the flares.
    void frame() {
        frameStep = gameTicks = 1;
        frameStepF = gameTicksF = 1.0f;
        ++stepTotal;
        flareFrameBegin();
        camUpdate();
        viewSetCurrent(&cam_->viewport);
        bgVisibilityUpdate();
        if (clearRecording_) nullOutputClearCalls();
        dlBeginScene();
        drawRooms();
        flareDraw();
        dlEndScene();
    }
    bool project(const std::array<float, 3>& p, i32* x, i32* y) const {
        return SampleBackground::project(Vector3{p[0], p[1], p[2]}, x, y);
    }
    bool clearRecording_ = false;
};

// ---- null backend ------------------------------------------------------------------------

class LightsSampleOnNull : public LightsSample {
protected:
    void SetUp() override {
        null_.enter();
        startLit("orvane_sample_lights_null_");
        clearRecording_ = true;
    }
    void TearDown() override {
        finish();
        null_.leave();
    }
    NullTestBackend null_;
};

// Position coordinate k of every vertex a draw's triangles use.
std::vector<f32> drawnCoordinates(const NullDraw& d, u32 k) {
    std::vector<f32> out;
    if (d.stride < 12) return out;
    if (d.indices.empty()) {
        for (u32 v = 0; v < d.vertexCount; ++v) out.push_back(d.vertexFloat(d.firstVertex + v, 4 * k));
    } else {
        for (u32 ix : d.indices) out.push_back(d.vertexFloat(static_cast<u32>(static_cast<i32>(ix) + d.baseVertex), 4 * k));
    }
    return out;
}

bool allNear(const std::vector<f32>& values, f32 v) {
    if (values.empty()) return false;
    for (f32 x : values)
        if (std::fabs(x - v) > 1e-3f) return false;
    return true;
}

// The room whose x range holds a draw's first vertex (rooms lie along x, 10 apart).
i32 roomOfDraw(const NullDraw& d) {
    const std::vector<f32> x = drawnCoordinates(d, 0);
    return x.empty() ? 0 : static_cast<i32>(std::floor(x[0] / 10.0f)) + 1;
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

TEST_F(LightsSampleOnNull, TheRoomsRegisterTheirEmittersAndTheSky) {
    const EmitterLightTable* t = obEmitterLightTable();
    // Room 1: the lamp's light and its flare; room 2: the flame and the glow; rooms 3, 4 a light;
    // the corridor's two strip lights and the storehall's two lamps.
    ASSERT_EQ(t->count, 10);
    const PropRecord* room1 = bgRoomGetProp(mkdata::SAMPLE_LAMP_ROOM);
    ASSERT_NE(room1, nullptr);
    ASSERT_TRUE(room1->model);
    EXPECT_EQ(t->rows[0].instance.get(), room1->model.get());
    EXPECT_EQ(t->rows[0].position[0], mkdata::SAMPLE_LAMP[0]);
    EXPECT_EQ(t->rows[0].emitter->kind, 1u);
    EXPECT_EQ(t->rows[1].emitter->kind, 0u);
    EXPECT_GT(obSkyLight()->colour[2], obSkyLight()->colour[0]) << "a blue sky";
}

TEST_F(LightsSampleOnNull, RoomsDrawLitInTheirPassesWithTextureMatricesAndTheFlare) {
    frame();
    frame();
    const std::vector<NullDraw>& draws = nullDraws();
    ASSERT_FALSE(draws.empty());
    Vector3 lamp = {mkdata::SAMPLE_LAMP[0], mkdata::SAMPLE_LAMP[1], mkdata::SAMPLE_LAMP[2]};
    f32 lampInView[4];
    mtxTransformPoint4(cam_->view.get(), &lamp, lampInView);

    i32 lit = 0, room1 = 0, scrolling = 0, pane = -1, decal = -1, lastOpaque = -1;
    std::vector<bool> roomSeen(5, false);
    for (size_t i = 0; i < draws.size(); ++i) {
        const NullDraw& d = draws[i];
        if (!startsWith(d.effect, "litbead")) continue;
        ++lit;
        EXPECT_NE(d.textures[0], nullptr) << "draw " << i << " is textured";
        const f32* clr = d.floats("lights_clr");
        const f32* pos = d.floats("lights_pos");
        ASSERT_TRUE(clr && pos) << "draw " << i << " has its lights";
        const i32 room = roomOfDraw(d);
        if (room >= 1 && room <= 4) roomSeen[static_cast<size_t>(room)] = true;
        if (allNear(drawnCoordinates(d, 0), 29.9f)) {
            pane = static_cast<i32>(i);
            EXPECT_NE(d.renderStates[GFXRS_ALPHABLENDENABLE], 0u) << "the pane adds to what lies behind it";
        } else if (allNear(drawnCoordinates(d, 1), 1.02f)) {
            decal = static_cast<i32>(i);
        } else {
            lastOpaque = static_cast<i32>(i);
        }
        if (room == mkdata::SAMPLE_LAMP_ROOM) {
            ++room1;
            // The lamp is the key light: warm, where the lamp hangs (in view space).
            EXPECT_GT(clr[0], 0.3f) << "draw " << i;
            EXPECT_GT(clr[0], clr[2]) << "draw " << i;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(pos[k], lampInView[k] / lampInView[3], 1e-3f) << "draw " << i;
        }
        if (d.technique == "litbead_tm" || d.effect == "litbead_tm") {
            ++scrolling;
            EXPECT_NE(d.floats("texmtx0"), nullptr) << "draw " << i;
        }
    }
    EXPECT_GT(lit, 0);
    EXPECT_GT(room1, 0);
    for (i32 r = 1; r <= 4; ++r) EXPECT_TRUE(roomSeen[static_cast<size_t>(r)]) << "room " << r << " draws lit";
    EXPECT_GT(scrolling, 0) << "room 4's scrolling floor draws with its texture matrix";
    // The middle pass after every opaque draw, the translucent one last.
    EXPECT_GT(decal, lastOpaque);
    EXPECT_GT(pane, decal);
    // The lamp's flare: seen whole on the null backend from the frame before.
    EXPECT_GE(flareSpriteCount(), 1);
}

// ---- sdl backend -------------------------------------------------------------------------

class LightsSampleOnSdl : public LightsSample {
protected:
    void SetUp() override {
        std::string why;
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        startLit("orvane_sample_lights_sdl_");
    }
    void TearDown() override {
        if (!sdl_.entered()) return;
        finish();
        sdl_.leave();
    }
    SdlTestBackend sdl_;
};

i32 brightness(u32 c) { return static_cast<i32>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

TEST_F(LightsSampleOnSdl, TheLampBrightensItsWallAndShowsItsFlare) {
    if (HasFatalFailure()) return;
    frame();
    dlTestBeginScreen(0xFF404040u);
    frame();
    std::vector<u32> px = dlTestReadScreen();
    auto at = [&](i32 x, i32 y) { return px[static_cast<size_t>(y) * 640 + x] & 0xFFFFFFu; };
    i32 lx = 0, ly = 0, nx = 0, ny = 0, fx = 0, fy = 0;
    // The wall beside the lamp and the same height at the wall's other end, and the lamp.
    ASSERT_TRUE(project({10.0f, 3.0f, 1.0f}, &nx, &ny));
    ASSERT_TRUE(project({10.0f, 3.0f, 9.0f}, &fx, &fy));
    ASSERT_TRUE(project(mkdata::SAMPLE_LAMP, &lx, &ly));
    const u32 near = at(nx, ny), far = at(fx, fy), flare = at(lx, ly);
    EXPECT_GT(brightness(near), brightness(far) + 60) << std::hex << near << " by the lamp, " << far << " away";
    EXPECT_GT(brightness(flare), brightness(near)) << std::hex << flare << " on the lamp";
    EXPECT_GE((flare >> 16) & 0xFF, 0xE0u) << std::hex << flare;
}

}  // namespace
