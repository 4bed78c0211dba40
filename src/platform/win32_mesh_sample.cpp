/*
 * Loads up to three models into level memory, gives each an instance with its own bone matrices,
 * and draws them each frame with a flare, a spark burst and a flash. meshSampleResetAfter must run
 * in every new level before meshSampleDraw, because the static pointers outlive the level memory
 * they name. The model count is the shared switch: at zero the draw returns before it touches the
 * effect objects, which exist only once a model has loaded. Each draw rebuilds the bone matrices
 * from the clock and the camera's view, then hands the parts to meshDrawPart.
 */
#include "platform/win32_mesh_sample.h"

#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/time.h"
#include "core/view.h"
#include "fx/fxobj.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "platform/win32_flare.h"
#include "platform/win32_fxdraw.h"
#include "platform/win32_mesh.h"

const char* const MESH_SAMPLE_FILES[MESH_SAMPLE_MODELS] = {
    "assets/q7/models/mesh_crate/win32/output/mesh_crate.raw",
    "assets/q7/models/mesh_pillar/win32/output/mesh_pillar.raw",
    "assets/q7/models/mesh_chain/win32/output/mesh_chain.raw",
};

namespace {

// One placed model. The instance's boneMatrices points at the same block as bones, so matrices
// written here are what the draw reads.
struct SampleModel {
    ModelInstance* instance;
    Matrix4* bones;            // level memory, one per bone (or part)
    i32 boneCount;
    f32 x, y, z;
};

// Where the models stand: in the first room of the sample level, in front of its camera.
const f32 SAMPLE_PLACES[MESH_SAMPLE_MODELS][3] = {{6.0f, 0.0f, 3.5f}, {7.0f, 0.0f, 6.5f}, {8.0f, 0.0f, 5.0f}};
const f32 SAMPLE_LIGHT[3] = {6.0f, 3.2f, 5.0f};  // the flare's light

SampleModel s_models[MESH_SAMPLE_MODELS];
i32 s_modelCount;
FxObject* s_sparks;
FxObject* s_flash;

// The object and its extra block are both zeroed, so the callers fill in only what differs from
// zero. The caller casts extra to the record type whose size it passed as bytes.
FxObject* sampleObject(u32 bytes, i32 count) {
    auto* o = static_cast<FxObject*>(memAlloc(sizeof(FxObject), MEM_LEVEL));
    std::memset(o, 0, sizeof *o);
    o->flags = FXF_UPDATED | 0xFFFF;
    o->viewMask = 0xFFFF;
    o->preset = -1;
    o->count = count;
    o->extra = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
    std::memset(o->extra.get(), 0, bytes);
    return o;
}

}  // namespace

void meshSampleResetAfter() {
    s_modelCount = 0;
    s_sparks = s_flash = nullptr;
    for (i32 i = 0; i < MESH_SAMPLE_MODELS; ++i) {
        if (packfileGetSize(MESH_SAMPLE_FILES[i]) <= 0) continue;
        ModelHeader* h = obLoad(MESH_SAMPLE_FILES[i]);
        if (!h) continue;
        // Slots are filled without gaps while places go by file number: if only the first file is
        // absent, the second model takes slot 0 but still stands at SAMPLE_PLACES[1].
        SampleModel& m = s_models[s_modelCount++];
        // The larger of the two counts, so that one array serves both forms: skin 0 with 3 parts
        // gives 3 matrices, skin 6 with 1 part gives 6.
        m.boneCount = h->skin > h->partCount ? h->skin : h->partCount;
        m.bones = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4) * static_cast<u32>(m.boneCount), MEM_LEVEL));
        m.instance = static_cast<ModelInstance*>(memAlloc(sizeof(ModelInstance), MEM_LEVEL));
        std::memset(m.instance, 0, sizeof *m.instance);
        m.instance->model = h;
        m.instance->boneMatrices = reinterpret_cast<f32*>(m.bones);
        m.instance->partMask = 0xFFFFFFFFu;
        m.x = SAMPLE_PLACES[i][0];
        m.y = SAMPLE_PLACES[i][1];
        m.z = SAMPLE_PLACES[i][2];
        meshCreateForModel(h, h->skin > 1 ? 1 : 0);
    }
    if (s_modelCount == 0) return;
    s_sparks = sampleObject(sizeof(FxSparkRecord), 12);
    auto* sparks = reinterpret_cast<FxSparkRecord*>(s_sparks->extra.get());
    sparks->origin = {5.0f, 2.0f, 5.0f};
    for (i32 i = 0; i < 12; ++i) {
        // 0.5236 is a twelfth of a full turn in radians, so the 12 sparks leave evenly in a ring,
        // each with the same upward speed.
        const f32 a = static_cast<f32>(i) * 0.5236f;
        sparks->velocity[i] = {std::cos(a) * 2.0f, 3.0f, std::sin(a) * 2.0f};
    }
    s_flash = sampleObject(sizeof(FxFlashRecord), 0);
    s_flash->position = {5.0f, 1.2f, 6.5f};
    auto* flash = reinterpret_cast<FxFlashRecord*>(s_flash->extra.get());
    flash->kind = 1;
    flash->velocity = {0.05f, 0.0f, 0.0f};
    flash->direction = {-1.0f, 0.0f, 0.0f};
    flash->sideA = {0.0f, 1.0f, 0.0f};
    flash->sideB = {0.0f, 0.0f, 1.0f};
}

void meshSampleDraw() {
    if (s_modelCount == 0 || !currentCamera || !currentCamera->view) return;
    const Matrix4* view = currentCamera->view;
    const f32 t = realTicksF / 60.0f;
    const i32 blend = dlSetBlendMode(1);
    const i32 depth = dlSetDepthMode(1);
    for (i32 i = 0; i < s_modelCount; ++i) {
        SampleModel& m = s_models[i];
        ModelHeader* h = m.instance->model;
        for (i32 b = 0; b < m.boneCount; ++b) {
            // The rigid models turn; the skinned chain sways, more towards its top.
            Matrix4 place;
            // The sway grows with the bone number: bone 0 stands still and bone 5 moves at most
            // 0.1 to either side.
            if (h->skin > 1) mtxTranslation(&place, m.x + std::sin(t * 2.0f) * 0.02f * static_cast<f32>(b), m.y, m.z);
            else mtxTranslationRotY(&place, m.x, m.y, m.z, t * 0.5f + static_cast<f32>(i));
            // The view is multiplied in here, so the matrices depend on the camera and must be
            // rebuilt for each draw.
            mtxMul(&m.bones[b], &place, view);
        }
        for (i32 p = 0; p < h->partCount; ++p) meshDrawPart(m.instance, static_cast<u32>(p), 0, 0, 0);
    }
    dlSetDepthMode(depth);
    dlSetBlendMode(blend);

    // The flare of a light above the crate.
    if (const Matrix4* vp = currentCamera->viewProjection) {
        const Vector3 light = {SAMPLE_LIGHT[0], SAMPLE_LIGHT[1], SAMPLE_LIGHT[2]};
        f32 c[4];
        mtxTransformPoint4(vp, &light, c);
        const Viewport* v = g_viewCurrent;
        // A positive c[3] keeps out points behind the camera and makes the divisions below valid;
        // the other two tests keep the light inside the view's sides.
        if (c[3] > 0.0f && std::fabs(c[0]) < c[3] && std::fabs(c[1]) < c[3]) {
            const f32 x = static_cast<f32>(v->centreX) + static_cast<f32>(v->halfWidth) * c[0] / c[3];
            // Subtracted because screen y grows downwards while clip y grows upwards.
            const f32 y = static_cast<f32>(v->centreY) - static_cast<f32>(v->halfHeight) * c[1] / c[3];
            const u32 view = static_cast<u32>(currentCamera->index);
            if (flareBegin(view, 1, 0x5A4D504Cu)) {
                flareAddSample(x, y, c[2] / c[3], 100);
                flareEnd();
            }
            const u32 seen = flareQuery(view, 1, 0x5A4D504Cu);
            // A result of 100 gives 25.4, cut to alpha 25; below 4 the product stays under 1 and
            // no sprite is added.
            const u32 alpha = static_cast<u32>(static_cast<f32>(seen) * 0.002f * 127.0f);
            if (alpha > 0)
                flareAddSprite(view, -1, 0, static_cast<i32>(x), static_cast<i32>(y), 24.0f, 24.0f, 0x7F6A3000u | alpha);
        }
    }

    // Sparks bursting every second and a flash that keeps growing and restarting.
    s_sparks->age = std::fmod(t, 1.0f) * 0.4f;
    fxdrawSparks(s_sparks);
    s_flash->age = std::fmod(t, 0.75f);
    fxdrawFlash(s_flash);
    dlSetDepthMode(depth);
    dlSetBlendMode(blend);
}
