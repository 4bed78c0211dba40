// Cutscene actors: the CHR model file read back from the kit's writer, bone matrices at a
// known time, the posed mesh, the draws of the actor passes with their effects, shadow
// textures and the late (deferred) draw, and the props of prop actors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim.h"
#include "camera/camera.h"
#include "core/preload.h"
#include "core/time.h"
#include "game/game.h"
#include "core/rtpaint.h"
#include "cutscene/cs_place.h"
#include "cutscene/csactor.h"
#include "cutscene/cscamera.h"
#include "cutscene/cutscene.h"
#include "datakit/anim.h"
#include "datakit/csmodel.h"
#include "datakit/cutscene.h"
#include "datakit/figure.h"
#include "datakit/pak.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/dl_fixture.h"
#include "platform/mesh_place.h"
#include "platform/win32_em.h"
#include "platform/win32_mesh.h"
#include "props/prop.h"
#include "vm/script_cutscene.h"
#include "vm/vm.h"

namespace {

constexpr f32 PI = 3.14159265f;
const std::string ROOT = datakit::cutsceneRoot("x0");

class CsActors : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
        if (HasFatalFailure()) return;
        animClearDataTable();
        for (i32 id = 0; id < ANIM_FLAG_IDS; ++id) animSetFlags(id, 0, 0);
        preloadReset();
        obLevelReset2();
        propReset();
        meshLevelRelease();
        meshSetSkinnedDrawing(1);
        cutsceneOverlayClear();
        rtpaintClear();
        savedCamera_ = currentCamera;
        currentCamera = nullptr;  // no view: draws stay in world space
    }
    void TearDown() override {
        // The actors of this fixture go with it: no slot may keep pointing at them.
        csactorRelease();
        currentCamera = savedCamera_;
        meshLevelRelease();
        animClearDataTable();
        preloadReset();
        propReset();
        propDefsClear();
        DlDevice::TearDown();
    }

    static u8* place(const std::vector<uint8_t>& bytes) { return csTestPlace(bytes); }
    static i32 openPak(const datakit::PakWriter& pak) {
        const std::vector<uint8_t> image = pak.build();
        return packfileOpenImage(place(image), static_cast<u32>(image.size()), MEM_LEVEL);
    }
    static CsChrModel* loadChr(const datakit::CsModelIn& in) {
        const std::vector<uint8_t> bytes = datakit::writeCutsceneModel(in);
        return csactorChrLoad(place(bytes), static_cast<i32>(bytes.size()));
    }
    // A model actor of its own over a CHR model.
    CsModelActor* actorOf(CsChrModel* m, i32 slot) {
        CsModelActor* a = &actors_[slot];
        std::memset(a, 0, sizeof *a);
        a->model = reinterpret_cast<const u8*>(m);
        a->blendMode = a->depthMode = 255;
        csactorModelActorInit(a, slot);
        return a;
    }
    static void expectTranslation(const Matrix4& m, f32 x, f32 y, f32 z, const char* what) {
        EXPECT_NEAR(m.m[12], x, 1e-4f) << what;
        EXPECT_NEAR(m.m[13], y, 1e-4f) << what;
        EXPECT_NEAR(m.m[14], z, 1e-4f) << what;
    }
    static void registerFigureBindPose() {
        datakit::PakWriter pak;
        pak.add("anim/data/q7/human_23_bindpose.raw", datakit::writeAnim(datakit::figureBindPose()));
        ASSERT_GE(openPak(pak), 0);
        animBindPoseRegister(datakit::FIGURE_SKELETON_TYPE, ANIM_BINDPOSE_FIRST_ID, "human_23_bindpose.raw",
                             datakit::FIGURE_BONES, 0);
    }
    CsModelActor actors_[8];
    CameraRecord* savedCamera_ = nullptr;
};

// ---- The CHR file ----------------------------------------------------------------------------

TEST_F(CsActors, TheFigureWrittenAsACharacterReadsBackWithItsBoneTree) {
    CsChrModel* m = loadChr(datakit::figureCutsceneModel());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->skeletonType, datakit::FIGURE_SKELETON_TYPE);
    ASSERT_EQ(m->boneCount, static_cast<u32>(datakit::FIGURE_BONES));
    const datakit::ModelDesc figure = datakit::figureModel();
    for (u32 b = 0; b < m->boneCount; ++b) {
        EXPECT_EQ(m->bones[b].parent, figure.parts[b].parent) << b;
        EXPECT_EQ(m->bones[b].firstChild, figure.parts[b].child) << b;
        EXPECT_EQ(m->bones[b].nextSibling, figure.parts[b].sibling) << b;
    }
    EXPECT_EQ(m->mesh.vertexCount, static_cast<u32>(datakit::FIGURE_BONES * 24));
    ASSERT_EQ(m->mesh.groupCount, 1u);
    EXPECT_EQ(m->mesh.groups[0].stripCount, static_cast<u32>(datakit::FIGURE_BONES * 6));
    EXPECT_EQ(m->groupPasses[0], 1u);
    // Vertex 0 is the first corner of bone 0's top face; its bone byte names bone 0, the
    // last vertex's bone 22.
    const f32* p = reinterpret_cast<const f32*>(m->mesh.positions.get());
    std::array<float, 3> lo, hi;
    datakit::figureLimbBox(0, &lo, &hi);
    EXPECT_FLOAT_EQ(p[1], hi[1]);
    EXPECT_EQ(m->mesh.normals.get()[(m->mesh.vertexCount - 1) * 16 + 12], 22u << 3);
    // Loading again finds it relocated and leaves it as it is.
    EXPECT_EQ(csactorChrLoad(m, 80), m);
    // The mesh builder makes two triangles of every strip of four.
    SkinnedMeshRecord* r = csMeshBuild(&m->mesh, 0);
    ASSERT_NE(r, nullptr);
    u32 faces = 0;
    for (u32 c = 0; c < r->count; ++c) faces += r->combinations[c].faceCount;
    EXPECT_EQ(faces, static_cast<u32>(datakit::FIGURE_BONES * 12));
}

TEST_F(CsActors, ABrokenCharacterFileIsRefusedWithALogLine) {
    openLog();
    const std::vector<uint8_t> good = datakit::writeCutsceneModel(datakit::figureCutsceneModel());
    auto word = [&](const std::vector<uint8_t>& b, size_t at) {
        u32 v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    const u32 groups = word(good, 24), strips = word(good, groups + 4), bones = word(good, 40);
    struct Case {
        const char* what;
        size_t at;     // where a byte or word is changed, or the size it is cut to
        u32 value;
        int kind;      // 0 a word, 1 a byte, 2 cut short
        const char* logged;
    };
    const Case cases[] = {
        {"magic", 0, 0x12345678, 0, "not a CHR model"},
        {"cut to its header", 80, 0, 2, "bad vertex arrays"},
        {"too short for a header", 40, 0, 2, "too short"},
        {"vertex count", 32, 0x10000000, 0, "bad vertex arrays"},
        {"group count", 28, 0x01000000, 0, "bad groups"},
        {"strip past the vertices", strips + 4, 100000, 0, "bad strips"},
        {"bone count", 36, 200, 0, "bad bone count"},
        {"bone link", bones + 1, 40, 1, "bad bone rows"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.kind == 0) std::memcpy(b.data() + c.at, &c.value, 4);
        if (c.kind == 1) b[c.at] = static_cast<uint8_t>(c.value);
        if (c.kind == 2) b.resize(c.at);
        EXPECT_EQ(csactorChrLoad(place(b), static_cast<i32>(b.size())), nullptr) << c.what;
        EXPECT_NE(logText().find(c.logged), std::string::npos) << c.what << ": " << logText();
    }
}

// ---- Poses ---------------------------------------------------------------------------------

// Two bones: the root turns a quarter about y and moves (4, 2, 6) over keys at frames 0 and
// 10; bone 1 sits one unit along x from it.
datakit::AnimFileIn twoBoneTurn() {
    datakit::AnimFileIn in;
    in.keyFrames = {0, 10};
    datakit::AnimChannelIn root, arm;
    datakit::AnimKeyIn k0, k1, a;
    k1.pos[0] = 4, k1.pos[1] = 2, k1.pos[2] = 6;
    k1.rot[1] = std::sin(PI / 4), k1.rot[3] = std::cos(PI / 4);
    a.pos[0] = 1;
    root.keys = {k0, k1};
    arm.keys = {a, a};
    in.channels = {root, arm};
    return in;
}

datakit::CsModelIn twoBoneModel() {
    datakit::CsModelIn m;
    m.bones = datakit::csModelBoneRows({-1, 0});
    datakit::CsModelGroupIn g;
    datakit::CsModelStripIn s;
    for (int i = 0; i < 3; ++i) {
        datakit::CsModelVertexIn v;
        v.pos = {static_cast<float>(i & 1), static_cast<float>(i >> 1), 0};
        v.bone = 1;
        s.vertices.push_back(v);
    }
    g.strips.push_back(s);
    m.groups.push_back(g);
    return m;
}

TEST_F(CsActors, BonesAtAKnownTimeFollowTheKeysAndTheRootRule) {
    datakit::PakWriter pak;
    pak.add(ROOT + "turn.raw", datakit::writeAnim(twoBoneTurn()));
    ASSERT_GE(openPak(pak), 0);
    ASSERT_EQ(animFileRegister((ROOT + "turn.raw").c_str(), 5, 1), 1);
    CsChrModel* m = loadChr(twoBoneModel());
    ASSERT_NE(m, nullptr);
    CsModelActor* a = actorOf(m, 0);
    const f32 half = 5 * CS_FRAME_SECONDS, r = std::sqrt(0.5f);
    // Without root-motion flags only the height of the root moves.
    csactorPose(a, 5, half, 0);
    const Matrix4* bones = csactorBoneMatrices(a);
    ASSERT_NE(bones, nullptr);
    expectTranslation(bones[0], 0, 1, 0, "root, no root motion");
    expectTranslation(bones[1], r, 1, -r, "arm: turned 45 degrees by the root");
    EXPECT_NEAR(bones[1].m[0], r, 1e-4f);  // the arm's x axis turned as well
    // A camera cut snaps the fraction: below one half to the first key, from it to the next.
    csactorPose(a, 5, 4 * CS_FRAME_SECONDS, 1);
    expectTranslation(bones[1], 1, 0, 0, "cut before the half");
    csactorPose(a, 5, 6 * CS_FRAME_SECONDS, 1);
    expectTranslation(bones[1], 0, 2, -1, "cut after the half");
    // With the flags the whole root moves, and its change since the last pose is kept.
    animSetFlags(5, 0x82, 0);
    csactorPose(a, 5, 0.0f, 0);
    csactorPose(a, 5, half, 0);
    expectTranslation(bones[0], 2, 1, 3, "root with root motion");
    expectTranslation(bones[1], 2 + r, 1, 3 - r, "arm with root motion");
    const f32* motion = csactorRootMotion(a);
    EXPECT_NEAR(motion[0], 2.0f, 1e-4f);
    EXPECT_NEAR(motion[2], 3.0f, 1e-4f);
}

TEST_F(CsActors, ThePosedMeshTakesTheFirstFrameSoThatFramePosesAsIdentity) {
    registerFigureBindPose();
    if (HasFatalFailure()) return;
    // The first animation lifts the root half a unit above the bind pose.
    datakit::AnimFileIn first = datakit::figureBindPose();
    first.keyFrames = {0, 10};
    for (datakit::AnimChannelIn& c : first.channels) {
        c.type = 8;
        c.keys.push_back(c.keys[0]);
    }
    first.channels[0].keys[0].pos[1] = first.channels[0].keys[1].pos[1] = 1.5f;
    datakit::PakWriter pak;
    pak.add(ROOT + "lift.raw", datakit::writeAnim(first));
    ASSERT_GE(openPak(pak), 0);
    CsChrModel* m = loadChr(datakit::figureCutsceneModel());
    ASSERT_NE(m, nullptr);
    CsModelActor* a = actorOf(m, 1);
    csactorPosedMesh(a, (ROOT + "lift.raw").c_str(), 5);
    EXPECT_EQ(animGetFlags(CS_POSE_ANIM_ID), 0x82u | (u64{0x1800} << 32));
    const f32* p = reinterpret_cast<const f32*>(m->mesh.positions.get());
    std::array<float, 3> lo, hi;
    datakit::figureLimbBox(0, &lo, &hi);
    EXPECT_FLOAT_EQ(p[1], hi[1] + 0.5f);  // bone 0's top corner moved with the root
    EXPECT_NE(m->flags & CSCHR_PASS0, 0u);
    f32 top = 0.0f;
    for (i32 b = 0; b < datakit::FIGURE_BONES; ++b) {
        datakit::figureLimbBox(b, &lo, &hi);
        top = std::max(top, hi[1]);
    }
    EXPECT_NEAR(m->groupBounds[4], top + 0.5f, 1e-4f);  // the highest box, lifted
    EXPECT_NE(csMeshFind(&m->mesh), nullptr);
    // The longest chain runs from the root to the right hand's prop bone.
    f32 chain = 0.0f;
    for (i32 b = 22; datakit::figureParents()[b] >= 0; b = datakit::figureParents()[b]) {
        const auto& o = datakit::figureBindOffsets()[b];
        chain += std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
    }
    EXPECT_NEAR(m->radius, chain + 0.75f * datakit::figureCutsceneModel().extraRadius, 1e-4f);
    csactorPose(a, CS_POSE_ANIM_ID, 0.0f, 0);
    const Matrix4* bones = csactorBoneMatrices(a);
    for (i32 b = 0; b < datakit::FIGURE_BONES; ++b)
        for (i32 e = 0; e < 16; ++e) EXPECT_NEAR(bones[b].m[e], (e % 5 == 0) ? 1.0f : 0.0f, 1e-4f) << b << " " << e;
}

TEST_F(CsActors, AnAnimationWithoutDataLeavesTheCharacterInItsBindPose) {
    // A streamed actor whose stream holds no keys for it: the mesh stays as written, the
    // model still draws in its group's pass and the skinning leaves every vertex in place.
    registerFigureBindPose();
    if (HasFatalFailure()) return;
    CsChrModel* m = loadChr(datakit::figureCutsceneModel());
    ASSERT_NE(m, nullptr);
    CsModelActor* a = actorOf(m, 2);
    const f32 before = reinterpret_cast<const f32*>(m->mesh.positions.get())[1];
    csactorPosedMesh(a, nullptr, 30);
    EXPECT_EQ(reinterpret_cast<const f32*>(m->mesh.positions.get())[1], before);
    EXPECT_NE(m->flags & CSCHR_PASS0, 0u);
    csactorPose(a, 30, 1.0f, 0);
    const Matrix4* bones = csactorBoneMatrices(a);
    for (i32 b = 0; b < datakit::FIGURE_BONES; ++b)
        for (i32 e = 0; e < 16; ++e) EXPECT_NEAR(bones[b].m[e], (e % 5 == 0) ? 1.0f : 0.0f, 1e-4f) << b << " " << e;
}

// ---- Draws ---------------------------------------------------------------------------------

class CsActorDraws : public CsActors {
protected:
    // `count` characters, those in `deferred` drawn late, each visible with a distinct light.
    void make(i32 count, u32 deferredMask) {
        std::memset(&info_, 0, sizeof info_);
        info_.actorCount = static_cast<u32>(count);
        for (i32 i = 0; i < count; ++i) {
            datakit::CsModelIn in = datakit::figureCutsceneModel();
            in.skeletonType = -1;
            in.flags = CSCHR_PASS0 | ((deferredMask >> i & 1) ? CSCHR_DEFERRED : 0u);
            CsChrModel* m = loadChr(in);
            ASSERT_NE(m, nullptr);
            CsModelActor* a = actorOf(m, i);
            csactorPosedMesh(a, nullptr, 0);
            a->visible = 1;
            a->lights[0][0] = static_cast<f32>(i + 1);
            for (i32 k = 3; k < 7; ++k) a->lights[0][k] = 0.5f;
            info_.actors[i].model = a;
            info_.actors[i].end = 10.0f;
        }
        nullOutputClearCalls();
        cutsceneOverlayClear();
    }
    // The actor draws recorded: (actor, late) in order.
    static std::vector<std::pair<i32, u32>> recorded() {
        i32 n;
        const CsOverlayCall* c = cutsceneOverlayCalls(&n);
        std::vector<std::pair<i32, u32>> out;
        for (i32 i = 0; i < n; ++i)
            if (c[i].kind == CSDRAW_MODEL) out.push_back({c[i].a, c[i].colour});
        return out;
    }
    CsInfo info_;
};

TEST_F(CsActorDraws, AnActorIsDrawnLitByItsOwnLightsInTheCamerasView) {
    make(1, 0);
    if (HasFatalFailure()) return;
    // A camera turned a quarter about y and five units back: the light along x is seen
    // along -z, and the bones (the identity: no animation) become the view.
    static Matrix4 view;
    static CameraRecord camera;
    mtxRotationY(&view, PI / 2);
    view.m[14] = -5.0f;
    camera.view = &view;
    currentCamera = &camera;
    csactorPose(info_.actors[0].model.get(), 0, 0.0f, 0);
    csactorDrawPass(&info_, 0);
    csactorDrawPass(&info_, 1);  // the figure's group is drawn in pass 0 only
    currentCamera = nullptr;
    const std::vector<NullDraw>& d = nullDraws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].effect, "litdirfillet");
    const f32* dir = d[0].floats("light_dir0");
    const f32* clr = d[0].floats("light_dir_clr0");
    const f32* bones = d[0].floats("modelview_fillet");
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(clr, nullptr);
    ASSERT_NE(bones, nullptr);
    EXPECT_NEAR(dir[0], 0.0f, 1e-5f);
    EXPECT_NEAR(dir[2], -1.0f, 1e-5f);
    EXPECT_EQ(clr[3], 0.5f);
    for (i32 e = 0; e < 16; ++e) EXPECT_NEAR(bones[e], view.m[e], 1e-5f) << e;
}

TEST_F(CsActorDraws, LateActorsFollowTheOthersAndAThirdIsDrawnAtOnce) {
    // Actors 0, 2 and 3 are drawn late; only two are kept for the late draw.
    make(4, 0b1101);
    if (HasFatalFailure()) return;
    csactorDrawPass(&info_, 0);
    EXPECT_EQ(csactorDeferredCount(), 2);
    csactorDrawDeferred();
    const std::vector<std::pair<i32, u32>> order = {{1, 0}, {3, 0}, {0, 1}, {2, 1}};
    EXPECT_EQ(recorded(), order);
    const std::vector<NullDraw>& d = nullDraws();
    ASSERT_EQ(d.size(), 4u);  // every actor drawn once: none lost
    EXPECT_EQ(d[1].floats("light_dir0")[0], 4.0f);  // the third late actor, at once with its lights
    EXPECT_EQ(d[2].floats("light_dir0")[0], 1.0f);  // the late ones with their own lights
    EXPECT_EQ(d[3].floats("light_dir0")[0], 3.0f);
    // The late draws blend and test depth their own way, and the modes come back.
    EXPECT_NE(d[2].renderStates[GFXRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(dlSetDepthMode(-1), 0);
}

TEST_F(CsActorDraws, AShadowCasterPaintsIts512TextureWithTheShadowEffect) {
    make(2, 0);
    if (HasFatalFailure()) return;
    CsModelActor* a = info_.actors[1].model.get();
    a->castShadow = 1;
    const TextureEntry* e = emGetEntry(a->shadowTexture);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->allocWidth, CS_SHADOW_TEXTURE_SIZE);
    EXPECT_EQ(e->allocHeight, CS_SHADOW_TEXTURE_SIZE);
    csactorPoseAll(&info_);
    EXPECT_EQ(rtpaintCount(), 1);  // only the caster asks for a paint
    // The paint runs from the draw of the paints; the shadow is then projected.
    csactorDrawShadows(&info_);
    const std::vector<NullDraw>& d = nullDraws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].effect, "shadowgen_fillet");
    EXPECT_NE(d[0].target, 0u);
    EXPECT_EQ(g_state.renderTarget, -1);  // the back buffer again
    i32 n;
    const CsOverlayCall* c = cutsceneOverlayCalls(&n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(c[0].kind, CSDRAW_SHADOW);
    EXPECT_EQ(c[0].a, 1);
    EXPECT_EQ(c[0].b, a->shadowTexture);
}

// ---- From csinfo.txt ------------------------------------------------------------------------

TEST_F(CsActors, CharacterAndPropActorsComeFromTheInformationFile) {
    datakit::PakWriter pak;
    pak.add(ROOT + "x0_hero_chr.raw", datakit::writeCutsceneModel(datakit::figureCutsceneModel()));
    pak.add(ROOT + "walk.raw", datakit::writeAnim(datakit::figureWalk()));
    pak.add(ROOT + "spin.raw", datakit::writeAnim(twoBoneTurn()));
    ASSERT_GE(openPak(pak), 0);
    registerFigureBindPose();
    if (HasFatalFailure()) return;
    // The prop's model as the preload pass leaves it.
    const std::string propPath = ROOT + "x0_box_prop.raw";
    preloadAddModel(propPath.c_str(), nullptr);
    ModelHeader* box = meshTestPlace(datakit::figureModel());
    ASSERT_NE(box, nullptr);
    preloadFindModel(propPath.c_str())->data = box;
    const std::string text =
        "FRAMES 100 CHR x0_hero_chr.raw hero PROP x0_box_prop.raw box\n"
        "ANIM walk.raw x0_hero_chr.raw THIS ANIM spin.raw x0_box_prop.raw THIS";
    CsInfo info;
    csinfoRead(&info, text.data(), static_cast<u32>(text.size()), "x0", ROOT.c_str());
    ASSERT_EQ(info.actorCount, 2u);
    // The character: its model actor with a posed mesh and a shadow texture.
    CsModelActor* hero = info.actors[0].model.get();
    ASSERT_NE(hero, nullptr);
    EXPECT_NE(csMeshFind(&reinterpret_cast<const CsChrModel*>(hero->model.get())->mesh), nullptr);
    EXPECT_GE(hero->shadowTexture, 0);
    // The prop: made on the first prop slot with the preloaded model, playing its animation.
    PropRecord* p = info.actors[1].prop.get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->def, CS_PROP_SLOT_FIRST + 1);  // the second model entry
    ASSERT_NE(p->model.get(), nullptr);
    EXPECT_EQ(p->model->model.get(), box);
    EXPECT_EQ(p->model->trackA.animId, 6u);
    EXPECT_EQ(p->flags & CS_PROP_ACTOR_FLAGS, CS_PROP_ACTOR_FLAGS);
    // Once started, it plays at the cutscene's time inside its window, and leaves it after.
    info.actors[1].started = 1;
    info.actors[1].start = 0.25f;
    info.time = 1.0f;
    csactorPropsUpdate(&info);
    EXPECT_FLOAT_EQ(p->model->trackA.time, 0.75f);
    EXPECT_EQ(p->room, CS_PROP_ROOM_NONE);  // no floor and no camera room: the global list
    info.time = info.actors[1].end + 1.0f;
    csactorPropsUpdate(&info);
    EXPECT_EQ(p->flags & CS_PROP_ACTOR_FLAGS, 0u);
}

TEST_F(CsActors, APropWhoseModelIsNotLoadedLeavesAnActorOfTimeOnly) {
    openLog();
    const std::string text = "FRAMES 10 PROP x0_box_prop.raw box ANIM spin.raw x0_box_prop.raw THIS";
    CsInfo info;
    csinfoRead(&info, text.data(), static_cast<u32>(text.size()), "x0", ROOT.c_str());
    ASSERT_EQ(info.actorCount, 1u);
    EXPECT_EQ(info.actors[0].prop.get(), nullptr);
    EXPECT_NE(logText().find("is not loaded"), std::string::npos) << logText();
}

// ---- Playback ------------------------------------------------------------------------------

// The front end's looping cutscene of flow row 0 ("a0start"): the figure as its one character,
// walking, from the cutscene pak the kit writes with `info`'s lines; it runs at once, on game
// ticks.
class CsFrontendPlay : public CsActors {
protected:
    void start(const datakit::CsInfoIn& info) {
        datakit::CsFiles files = {{"a0start_hero_chr.raw", datakit::writeCutsceneModel(datakit::figureCutsceneModel())},
                                  {"walk.raw", datakit::writeAnim(datakit::figureWalk())}};
        const std::vector<uint8_t> image = datakit::writeCutscenePak("a0start", info, nullptr, files);
        ASSERT_GE(packfileOpenImage(place(image), static_cast<u32>(image.size()), MEM_LEVEL), 0);
        registerFigureBindPose();
        if (HasFatalFailure()) return;
        setup_ = g_gameSetupCurrent;
        level_ = g_gameRunningLevel;
        entered_ = true;
        g_gameRunningLevel = LEVEL_MENUS;
        g_gameSetupCurrent.flowRow = 0;
        g_gameSetupCurrent.flags |= GAMESETUP_FLAG_CUTSCENE;
        cutsceneResetAfter();
    }
    // One frame of `ticks` game ticks: the update, the actor pass and the draws.
    void frame(i32 ticks) {
        gameTicks = ticks;
        gameTicksF = static_cast<f32>(ticks);
        cutsceneUpdate();
        cutsceneTick();
        cutsceneDrawModels();
    }
    void TearDown() override {
        if (entered_) {
            cutsceneLevelEnd();
            g_gameRunningLevel = level_;
            g_gameSetupCurrent = setup_;
            gameTicks = 0;
            gameTicksF = 0.0f;
        }
        CsActors::TearDown();
    }
    // The walking figure of 601 frames, with `frames` as its animation's lines.
    static datakit::CsInfoIn walkingHero(const datakit::CsAnimFrames& frames = {}) {
        datakit::CsInfoIn in;
        in.frames = 601;
        in.models = {{true, "a0start_hero_chr.raw", "hero"}};
        in.anims = {{"walk.raw", "a0start_hero_chr.raw", "THIS"}};
        in.animFrames = {frames};
        return in;
    }
    GameSetup setup_;
    i32 level_ = 0;
    bool entered_ = false;
};

TEST_F(CsFrontendPlay, APlayingCutsceneDrawsItsCharacterPosedAtTheCutsceneTime) {
    start(walkingHero());
    if (HasFatalFailure()) return;
    frame(6);
    CsInfo* info = csinfoCurrent(0);
    ASSERT_NE(info, nullptr);
    const CsModelActor* hero = info->actors[0].model.get();
    ASSERT_NE(hero, nullptr);
    EXPECT_NEAR(hero->animTime, 0.1f, 1e-5f);
    // The mesh was posed at the walk's first frame: the root has not moved since, the legs
    // have swung.
    const Matrix4* bones = csactorBoneMatrices(hero);
    EXPECT_NEAR(bones[0].m[0], 1.0f, 1e-4f);
    EXPECT_NEAR(bones[0].m[13], 0.0f, 1e-4f);
    EXPECT_LT(bones[13].m[5], 0.9999f);
    size_t lit = 0;
    for (const NullDraw& d : nullDraws()) lit += d.effect == "litdirfillet";
    EXPECT_EQ(lit, 1u);
}

TEST_F(CsFrontendPlay, ALoopingAnimationWrapsItsTimeByItsLoopLength) {
    // The walk's 60 frames are its loop: past them the figure walks on from the cycle's start
    // instead of standing at the last key (which is the first key's pose).
    const i32 loopFrames = 60;
    start(walkingHero({{}, loopFrames}));
    if (HasFatalFailure()) return;
    const f32 loop = static_cast<f32>(loopFrames) * CS_FRAME_SECONDS;
    auto bonesNow = [](const CsModelActor* a) {
        const Matrix4* b = csactorBoneMatrices(a);
        return std::vector<Matrix4>(b, b + datakit::FIGURE_BONES);
    };
    auto largestDifference = [](const std::vector<Matrix4>& x, const std::vector<Matrix4>& y) {
        f32 d = 0.0f;
        for (size_t b = 0; b < x.size(); ++b)
            for (i32 e = 0; e < 16; ++e) d = std::max(d, std::fabs(x[b].m[e] - y[b].m[e]));
        return d;
    };
    // Frames of 13 ticks: the times run through more than two loops, and none of them falls
    // within a tenth of a second of a loop's end.
    i32 pastTheLoop = 0;
    for (i32 f = 1; f <= 10; ++f) {
        frame(13);
        CsInfo* info = csinfoCurrent(0);
        ASSERT_NE(info, nullptr);
        CsModelActor* hero = info->actors[0].model.get();
        ASSERT_NE(hero, nullptr);
        ASSERT_TRUE(hero->visible) << f;
        const f32 t = hero->animTime;
        EXPECT_NEAR(t, 13.0f / 60.0f * static_cast<f32>(f), 1e-4f);
        const std::vector<Matrix4> played = bonesNow(hero);
        csactorPose(hero, hero->animId, std::fmod(t, loop), 0);
        EXPECT_LT(largestDifference(played, bonesNow(hero)), 1e-5f) << "at " << t << " s: posed as at the wrapped time";
        if (t < loop) continue;
        ++pastTheLoop;
        csactorPose(hero, hero->animId, t, 0);
        EXPECT_GT(largestDifference(played, bonesNow(hero)), 0.05f) << "at " << t << " s the unwrapped time poses otherwise";
    }
    EXPECT_EQ(pastTheLoop, 6);
}

// ---- The script cutscene's blur -------------------------------------------------------------

TEST_F(CsActors, TheScriptZoomBlurIsClampedAndOnlyDrawnInAScriptCutscene) {
    auto copies = [] {
        i32 n, k = 0;
        const CsOverlayCall* c = cutsceneOverlayCalls(&n);
        for (i32 i = 0; i < n; ++i) k += c[i].kind == CSDRAW_ZOOM_COPY;
        cutsceneOverlayClear();
        return k;
    };
    struct Case {
        f32 level;
        i32 running;
        i32 copies;
    };
    const Case cases[] = {{3.0f, 1, 23}, {0.5f, 1, 11}, {-2.0f, 1, 0}, {0.5f, 0, 0}};
    ScriptCutscene cutscene;
    for (const Case& c : cases) {
        if (c.running) ASSERT_TRUE(cutscene.begin(0.0f));
        else cutscene.end();
        cutsceneSetScriptZoom(c.level);
        cutsceneDrawScript();
        EXPECT_EQ(copies(), c.copies) << c.level << " " << c.running;
    }
    cutscene.end();
    cutsceneSetScriptZoom(0.0f);
}

}  // namespace
