// Looking through the yard's camera from the hall's console on the sample level, run headless
// from fed keys: the view's eye is the lens the camera's turned head carries, and it looks the
// way the head points, frame after frame while the head sweeps. The players' camera updates come
// before the objects' late ticks in a frame, so a frame's view looks through the head as the
// frame before left it.
#include "player/player_fixture.h"

#include "camera/camera.h"
#include "core/maths.h"
#include "mkdata/sample_props.h"
#include "model/ob.h"
#include "model/obspace.h"
#include "props/propmodel.h"
#include "props/propuse.h"
#include "props/switch.h"
#include "props/watcher.h"

#include <cmath>

namespace {

constexpr u8 KEY_E = 0x12;

class PlayerWatcherLens : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        bindMoveKeys(r_);
        ctrlBindKeyToButton(KEY_E, JOY_DOWN2);
        playerLoadControlMap(r_);
        runFrames(2);
    }
    template <typename F> bool until(i32 n, F done) {
        for (i32 i = 0; i < n && !done(); ++i) runFrames(1);
        return done();
    }
    static PropRecord* console() {
        PropRecord* first = propNextOfType(nullptr, -1);
        for (PropRecord* p = first; p; p = propNextOfType(p, -1)) {
            const SwitchRecord* s = switchOf(p);
            if (s && s->id == static_cast<i32>(mkdata::SAMPLE_CAMERA_CONSOLE_ID)) return p;
            if (propNextOfType(p, -1) == first) break;
        }
        return nullptr;
    }
    // The lens (the second point of the model's first part) where the drawn head holds it: through
    // the head's bone of this frame's pose and the object's matrix.
    static Vector3 drawnLens(const PropRecord* camera) {
        const ModelInstance* in = camera->model.get();
        const ModelHeader* h = in->model.get();
        const f32* v = obPart(h, 0)->points.get()[1].pos;
        const Matrix4* bones = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
        Matrix4 m;
        propBuildMatrix(&m, camera, 1, 0);
        return obPointOut(&m, obPointOut(&bones[2], {v[0], v[1], v[2]}));
    }
    // Where the head points: the bone's turn of the model's +z, through the object's angles.
    static Vector3 headAhead(const PropRecord* camera) {
        const Matrix4* bones = reinterpret_cast<const Matrix4*>(camera->model->boneMatrices.get());
        Matrix4 m;
        propBuildMatrix(&m, camera, 0, 0);
        return obVectorOut(&m, obVectorOut(&bones[2], {0.0f, 0.0f, 1.0f}));
    }
};

TEST_F(PlayerWatcherLens, TheConsolesViewLooksOutOfTheTurningHeadsLens) {
    PropRecord* c = console();
    ASSERT_NE(c, nullptr);
    PropRecord* camera = propWatcherFindById(mkdata::SAMPLE_YARD_CAMERA_ID);
    ASSERT_NE(camera, nullptr);
    const WatcherRecord* w = propWatcherOf(camera);
    ASSERT_EQ(w->state, WATCHER_ACTIVE);
    ASSERT_EQ(camera->model->model->skin, 7) << "the sample camera's bracket and head bones";
    CameraRecord* view = playerGetView(r_);
    ASSERT_NE(view, nullptr);
    standAt(r_, {c->position[0] - 0.8f, 1.0f, c->position[2]});
    p_->yaw = p_->yaw2 = r_->facing = r_->turnAngle = 90.0f;
    r_->lookDir = {1.0f, 0.0f, 0.0f};
    runFrames(2);
    ASSERT_TRUE(until(10, [&] { return propFindUsable(p_) == c; }));
    runFrames({flowKeyDown(KEY_E)});
    runFrames({flowKeyUp(KEY_E)});
    ASSERT_TRUE(until(200, [&] { return r_->moveMode == PLAYER_MOVE_CONSOLE; }));
    ASSERT_EQ(propWatcherHeldBy(p_), camera);
    runFrames(2);
    const f32 firstYaw = w->yaw;
    bool turned = false;
    for (i32 f = 0; f < 40; ++f) {
        // The head as the last frame left it posed (turned by its late tick): the view of the
        // next frame's camera update looks out of that lens, that way.
        const Vector3 lens = drawnLens(camera), ahead = headAhead(camera);
        runFrames(1);
        EXPECT_NEAR(view->position.x, lens.x, 1e-4f) << f;
        EXPECT_NEAR(view->position.y, lens.y, 1e-4f) << f;
        EXPECT_NEAR(view->position.z, lens.z, 1e-4f) << f;
        EXPECT_NEAR(view->lookDirection.x, ahead.x, 1e-4f) << f;
        EXPECT_NEAR(view->lookDirection.y, ahead.y, 1e-4f) << f;
        EXPECT_NEAR(view->lookDirection.z, ahead.z, 1e-4f) << f;
        turned = turned || std::fabs(w->yaw - firstYaw) > 0.5f;
    }
    EXPECT_TRUE(turned) << "the head swept while it was watched";
    // The lens hangs below the pivot, ahead of it: not the object's own position.
    f32 eye[3];
    propWatcherEye(camera, eye);
    const f32 ex = view->position.x - eye[0], dy = view->position.y - eye[1], ez = view->position.z - eye[2];
    EXPECT_LT(dy, -0.01f);
    EXPECT_NEAR(std::sqrt(ex * ex + dy * dy + ez * ez), std::sqrt(0.04f * 0.04f + 0.18f * 0.18f), 1e-4f);
}

}  // namespace
