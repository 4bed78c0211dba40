// The sample level's guard speaking his line in a window of the sdl backend (Xvfb; SDL's
// offscreen driver where there is none), the game run in this process: the player stands in
// front of him and looks at his face through its own eyes. On the frame of the line where the
// jaw is turned widest the chin has dropped on screen; on a frame of the line where it is shut
// the chin is back where it is at rest. Both pictures are copied to the test's output folder.
#include "core/lang_fresh.h"
#include "e2e/flow_window.h"
#include "e2e/screen_point.h"

#include "camera/camera.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/lang.h"
#include "core/maths.h"
#include "datakit/figure.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_main.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "props/prop.h"
#include "props/propmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr i32 GUARD_SLOT = 1;
constexpr i32 HAIL_TEXT = 1209;
constexpr f32 DEG = 0.017453292f;

class JawWindow : public FlowWindowTest {
protected:
    void SetUp() override {
        FlowWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        winLanguage = 0;
        textLoadLanguageFresh();  // as the boot does: the lines' texts make their curves
        startLevel(setupFor(10));
        windowFrames(150);  // the level's fade-in is over
    }
    void TearDown() override {
        FlowWindowTest::TearDown();
        winLanguage = -1;
    }
    // The chin in the world: through the character's model matrix.
    static Vector3 chinInWorld(PropRecord* o) {
        Matrix4 model;
        propBuildMatrix(&model, o, 1, 0);
        Vector3 v = chin(o);
        mtxTransformPoint(&model, &v);
        return v;
    }
    // The chin (the jaw part's centre) in the model's space, from the posed bones.
    static Vector3 chin(const PropRecord* o) {
        const Matrix4* m = reinterpret_cast<const Matrix4*>(o->model->boneMatrices.get());
        const f32* c = obPart(o->model->model.get(), datakit::FIGURE_JAW_BONE)->centre;
        const Matrix4& j = m[datakit::FIGURE_JAW_BONE];
        return {c[0] * j.m[0] + c[1] * j.m[4] + c[2] * j.m[8] + j.m[12], c[0] * j.m[1] + c[1] * j.m[5] + c[2] * j.m[9] + j.m[13],
                c[0] * j.m[2] + c[1] * j.m[6] + c[2] * j.m[10] + j.m[14]};
    }
    // Its height in the head's frame: lower as the mouth opens.
    static f32 chinHeight(const PropRecord* o) {
        const Matrix4* m = reinterpret_cast<const Matrix4*>(o->model->boneMatrices.get());
        const Vector3 w = chin(o);
        Matrix4 head;
        mtxInverseAffine(&head, &m[datakit::FIGURE_HEAD_BONE]);
        return w.x * head.m[1] + w.y * head.m[5] + w.z * head.m[9] + head.m[13];
    }
    static void keep(const PpmShot& shot, const char* name, const char* what) {
        if (std::FILE* f = std::fopen("shot.ppm", "wb")) {
            const std::string header = "P6\n640 480\n255\n";
            std::fwrite(header.data(), 1, header.size(), f);
            std::fwrite(shot.rgb.data(), 1, shot.rgb.size(), f);
            std::fclose(f);
            keepShot(name, what);
        }
    }
    // Screen position of a world point in the player's view (640 x 480).
    static bool screenPoint(const Vector3& v, i32* x, i32* y) {
        return viewScreenPoint(playerGet(0)->view.get(), v, x, y);
    }
};

TEST_F(JawWindow, TheGuardsChinDropsOnScreenWhileHeSpeaksAndComesBack) {
    ChrRecord* guard = &chrRecords()[GUARD_SLOT];
    PropRecord* g = guard->obj.get();
    ASSERT_NE(g, nullptr);
    // In front of his face, a little over a unit away, looking back at him.
    const f32 yaw = g->yaw * DEG;
    const f32 x = g->position[0] + std::sin(yaw) * 1.1f, z = g->position[2] + std::cos(yaw) * 1.1f;
    const f32 facing = g->yaw + 180.0f;
    const f32 rest = chinHeight(g);
    PpmShot open, shut;
    f32 widest = rest;
    i32 openX = 0, openY = 0, shutX = 0, shutY = 0, spoken = 0;
    bool haveShut = false;
    for (i32 i = 0; i < 700; ++i) {
        PlayerRecord* r = playerGet(0);
        PropRecord* c = r->chrProp.get();
        r->pos = {x, g->position[1], z};
        c->position[0] = x, c->position[1] = g->position[1], c->position[2] = z;
        c->yaw = c->yaw2 = r->facing = r->turnAngle = facing;
        if (i == 5) playerEnterFirstPerson(r);
        windowFrames(1);
        if (guard->speech.textId != HAIL_TEXT) {
            if (spoken > 0) break;
            continue;
        }
        // The view settles into first person before the pictures count.
        if (i < 20 || !(g->flags & PROP_FLAG_POSED)) continue;
        ++spoken;
        const f32 h = chinHeight(g);
        if (h < widest - 1e-4f) {
            ASSERT_TRUE(lastFrame(&open));
            widest = h;
            ASSERT_TRUE(screenPoint(chinInWorld(g), &openX, &openY));
        } else if (widest < rest - 0.01f && !haveShut && h > rest - 0.002f) {
            // Shut again after the mouth has been open.
            ASSERT_TRUE(lastFrame(&shut));
            haveShut = true;
            ASSERT_TRUE(screenPoint(chinInWorld(g), &shutX, &shutY));
        }
    }
    ASSERT_GT(spoken, 100) << "he spoke his line";
    ASSERT_LT(widest, rest - 0.01f) << "his mouth opened";
    ASSERT_TRUE(haveShut) << "and shut again during the line";
    keep(open, "jaw_open.ppm", "the guard's open jaw");
    keep(shut, "jaw_shut.ppm", "the guard's shut jaw");
    // About the chin: from a little above where it is shut to a little below where it hung open.
    const int around = ppmDiffering(open, shut, std::max(openX - 30, 0), std::max(shutY - 30, 0), std::min(openX + 30, 640),
                                    std::min(openY + 30, 480), 40);
    EXPECT_GT(openY, shutY) << "the open chin lower on screen";
    EXPECT_GT(around, 200) << "the chin's pixels change";
    EXPECT_LT(ppmDiffering(open, shut, 0, 0, 200, 150, 40), 20) << "the room behind him stays as it was";
}

}  // namespace
