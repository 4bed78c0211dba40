// A cutscene character on the sdl backend: its skinned mesh drawn by the lit effect with
// the actor's bones, read back from a real back buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/anim.h"
#include "camera/camera.h"
#include "cutscene/cs_place.h"
#include "cutscene/csactor.h"
#include "cutscene/cscamera.h"
#include "datakit/anim.h"
#include "datakit/csmodel.h"
#include "datakit/pak.h"
#include "host/gfxx.h"
#include "platform/dl_screen_helper.h"
#include "platform/win32_fx.h"
#include "platform/sdl_dl_fixture.h"
#include "platform/win32_mesh.h"
#include "platform/win32_resman.h"

namespace {

constexpr u32 W = 640;

class CsDrawSdl : public SdlDlDevice {
protected:
    void SetUp() override {
        SdlDlDevice::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        meshLevelRelease();
        animClearDataTable();
        saved_ = currentCamera;
        currentCamera = nullptr;
    }
    void TearDown() override {
        if (sdl_.entered()) {
            currentCamera = saved_;
            resmanClean();
            meshLevelRelease();
            animClearDataTable();
        }
        SdlDlDevice::TearDown();
    }
    static u8* place(const std::vector<uint8_t>& bytes) { return csTestPlace(bytes); }
    CameraRecord* saved_ = nullptr;
};

TEST_F(CsDrawSdl, ACharactersSquareIsDrawnWhereItsBoneIsPosed) {
    // Two bones; the square (half size 0.1, facing the viewer) hangs on bone 1, which the
    // animation places half a unit right of the root.
    datakit::CsModelIn in;
    in.flags = CSCHR_PASS0 | CSCHR_BONE_RELATIVE;
    in.bones = datakit::csModelBoneRows({-1, 0});
    datakit::CsModelGroupIn g;
    datakit::CsModelStripIn s;
    for (int i = 0; i < 4; ++i) {
        datakit::CsModelVertexIn v;
        v.pos = {(i & 1) ? 0.1f : -0.1f, (i & 2) ? 0.1f : -0.1f, 0.5f};
        v.normal = {0, 0, 1};
        v.bone = 1;
        s.vertices.push_back(v);
    }
    g.strips.push_back(s);
    in.groups.push_back(g);
    const std::vector<uint8_t> file = datakit::writeCutsceneModel(in);
    CsChrModel* m = csactorChrLoad(place(file), static_cast<i32>(file.size()));
    ASSERT_NE(m, nullptr);

    datakit::AnimFileIn anim;
    anim.keyFrames = {0};
    datakit::AnimChannelIn root, arm;
    datakit::AnimKeyIn k;
    root.keys = {k};
    k.pos[0] = 0.5f;
    arm.keys = {k};
    anim.channels = {root, arm};
    datakit::PakWriter pak;
    pak.add("cs/arm.raw", datakit::writeAnim(anim));
    const std::vector<uint8_t> image = pak.build();
    ASSERT_GE(packfileOpenImage(place(image), static_cast<u32>(image.size()), MEM_LEVEL), 0);
    ASSERT_EQ(animFileRegister("cs/arm.raw", 5, 1), 1);

    static CsModelActor actor;
    std::memset(&actor, 0, sizeof actor);
    actor.model = reinterpret_cast<const u8*>(m);
    actor.blendMode = actor.depthMode = 255;
    actor.visible = 1;
    csactorModelActorInit(&actor, 0);
    csactorPosedMesh(&actor, nullptr, 5);
    csactorPose(&actor, 5, 0.0f, 0);
    static CsInfo info;
    std::memset(&info, 0, sizeof info);
    info.actorCount = 1;
    info.actors[0].model = &actor;
    info.actors[0].end = 1.0f;

    dlTestBeginScreen(0xFF000000u);
    dlSetDepthMode(0);
    dlSetCullMode(0);
    const Matrix4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    dlSetProjection(&identity);
    csactorDrawPass(&info, 0);
    const std::vector<u32> px = dlTestReadScreen();
    ASSERT_EQ(dlPresent(), 1);
    auto at = [&](u32 x, u32 y) { return px[y * W + x] & 0x00FFFFFFu; };
    // Clip x 0.5 is pixel 480, y 0 row 240; 0.1 is 32 pixels across and 24 down.
    EXPECT_PRED3(dlTestNearRgbBy, at(480, 240), 0xFFFFFFu, 8);
    EXPECT_PRED3(dlTestNearRgbBy, at(480 + 28, 240 + 20), 0xFFFFFFu, 8);
    EXPECT_PRED3(dlTestNearRgbBy, at(480 + 40, 240), 0x000000u, 8);
    EXPECT_PRED3(dlTestNearRgbBy, at(320, 240), 0x000000u, 8);  // not at the root

    // Without ambient light the square takes its colour from the actor's first light, which
    // travels straight at it; a light from behind adds nothing.
    GfxxEffect* lit = fxfileFind("litdirfillet");
    ASSERT_NE(lit, nullptr);
    const f32 none[4] = {0, 0, 0, 1}, full[4] = {1, 1, 1, 1};
    lit->SetVector("lights_amb", none);
    const f32 lights[2][7] = {{0, 0, -1, 1, 0, 0, 1}, {0, 0, 1, 0, 1, 0, 1}};
    std::memcpy(actor.lights, lights, sizeof lights);
    dlTestBeginScreen(0xFF000000u);
    dlSetDepthMode(0);
    dlSetCullMode(0);
    dlSetProjection(&identity);
    csactorDrawPass(&info, 0);
    const std::vector<u32> lit1 = dlTestReadScreen();
    ASSERT_EQ(dlPresent(), 1);
    lit->SetVector("lights_amb", full);
    EXPECT_PRED3(dlTestNearRgbBy, lit1[240 * W + 480] & 0x00FFFFFFu, 0xFF0000u, 8);
}

}  // namespace
