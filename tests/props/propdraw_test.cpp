// The objects' frame pass (flags, per-frame words, fresh bones), the draw lists by room, the
// preparation of an object once per view and the background's cull and draw calls.
#include "model/obinstance_fixture.h"
#include "platform/mesh_fixture.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "core/maths.h"
#include "model/obemitter.h"
#include "model/obinstance.h"
#include "model/oblight.h"
#include "props/prop.h"
#include "props/propmodel.h"
#include "props/propmirror.h"
#include "core/view.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The current camera: view `index`, ten units behind the origin, in game memory.
CameraRecord* testCamera(i32 index, Matrix4** view) {
    auto* cam = static_cast<CameraRecord*>(memAlloc(sizeof(CameraRecord), MEM_LEVEL));
    std::memset(cam, 0, sizeof *cam);
    *view = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4), MEM_LEVEL));
    mtxTranslation(*view, 0, 0, -10);
    cam->view = *view;
    cam->index = index;
    currentCamera = cam;
    return cam;
}

class PropDraw : public ObInstanceFixture {
protected:
    void SetUp() override {
        ObInstanceFixture::SetUp();
        propReset();
        cam_ = testCamera(2, &view_);
        cam_->room = 1;
    }
    void TearDown() override {
        currentCamera = nullptr;
        ObInstanceFixture::TearDown();
    }
    // An object with a model of `parts` parts and `skin` bones, standing in `room`.
    PropRecord* object(i32 room, i32 parts = 2, i32 skin = 0) {
        const i32 def = 100 + defs_++;
        propDefSetModel(def, makeModel(parts, 0, skin));
        propGetDef(def)->defFlags = 0x200;  // always active
        const f32 at[3] = {1, 2, 3};
        PropRecord* p = propCreate(def, at, nullptr, 0, 0);
        EXPECT_TRUE(p && p->model);
        p->room = room;
        p->rooms[0] = room;
        p->roomCount = 1;
        return p;
    }
    // One frame's object pass, then the current view's lists.
    static void frame() {
        memdbFlip();
        memsbFrameReset();
        propUpdate();
        propBuildRoomLists();
    }
    static std::vector<PropRecord*> listOf(i32 room) {
        i32 n = 0;
        PropRecord* const* l = propRoomDrawList(room, &n);
        return std::vector<PropRecord*>(l, l + n);
    }
    static const Matrix4* slot0(const PropRecord* p) {
        return reinterpret_cast<const Matrix4*>(static_cast<uptr>(p->model->frameWords[0]));
    }
    // The cull tests' 640 x 480 viewport and view-projection, and a posed object in the
    // global list; `endCull` puts the viewport back.
    PropRecord* beginCull(Matrix4** clip) {
        viewSetRect(&cullView_, 0, 0, 639, 479);
        savedView_ = g_viewCurrent;
        viewSetCurrent(&cullView_);
        *clip = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4), MEM_LEVEL));
        cam_->viewProjection = *clip;
        PropRecord* p = object(PROP_ROOM_LISTS - 1);
        p->flags |= PROP_FLAG_POSED;
        return p;
    }
    void endCull() {
        cam_->viewProjection = nullptr;
        viewSetCurrent(savedView_);
    }
    Viewport cullView_{};
    Viewport* savedView_ = nullptr;
    CameraRecord* cam_ = nullptr;
    Matrix4* view_ = nullptr;
    i32 defs_ = 0;
};

void expectMatrixNear(const Matrix4& a, const Matrix4& b, const char* what) {
    for (i32 k = 0; k < 16; ++k) EXPECT_NEAR(a.m[k], b.m[k], 1e-5f) << what << " element " << k;
}

TEST_F(PropDraw, TheFramePassFlagsEveryLiveObjectAndMovesItsPerFrameWords) {
    PropRecord* p = object(1);
    PropRecord* bare = propCreate(1, nullptr, nullptr, 0, 0);  // no model
    // Both active while seen: last frame's views keep them in the pass.
    propGetDef(p->def)->defFlags = propGetDef(1)->defFlags = 0x40;
    for (PropRecord* o : {p, bare}) {
        o->flags |= PROP_FLAG_POSED;
        o->viewMask = 0x5 | PROP_VIEW_LIGHTS_DONE | PROP_VIEW_AMBIENT_DONE;
        o->frameFlags = PROP_FRAME_HIDE_SLOT0;
        o->viewMatrixMask = 0x3;
    }
    p->model->frameWords[0] = 0x1234;
    p->model->frameWords[3] = 0x5678;
    frame();
    for (PropRecord* o : {p, bare}) {
        EXPECT_NE(o->flags & PROP_FLAG_FRAME_LIVE, 0u);
        EXPECT_EQ(o->prevViewMask, 0x5u | PROP_VIEW_LIGHTS_DONE | PROP_VIEW_AMBIENT_DONE);
        EXPECT_EQ(o->viewMask, 0u);
        EXPECT_EQ(o->prevFrameFlags, PROP_FRAME_HIDE_SLOT0);
        EXPECT_EQ(o->frameFlags, 0u);
        EXPECT_EQ(o->viewMatrixMask, 0u);
    }
    EXPECT_NE(p->flags & PROP_FLAG_POSED, 0u) << "a model without bones is posed by its matrix update";
    EXPECT_NE(bare->flags & PROP_FLAG_POSED, 0u) << "an object without bones is posed at once";
    for (u32 w : p->model->frameWords) EXPECT_EQ(w, 0u);
    // The next frame's pass moves this frame's words on again.
    p->viewMask = 0x1;
    frame();
    EXPECT_EQ(p->prevViewMask, 0x1u);
    EXPECT_EQ(p->prevFrameFlags, 0u);
}

TEST_F(PropDraw, SkinnedObjectsGetFreshBonesAndTheMatrixHookPosesThem) {
    PropRecord* skinned = object(1, 2, 3);
    PropRecord* rigid = object(1, 2, 0);
    skinned->flags |= PROP_FLAG_NOT_DRAWN;
    rigid->flags |= PROP_FLAG_NOT_DRAWN;
    frame();
    ModelInstance* in = skinned->model;
    ASSERT_TRUE(in->boneMatrices);
    EXPECT_EQ(in->boneMatrices.get(), in->frameBoneBlock.get());
    const u8* arena = memsbGetBuffer();
    const u8* bones = reinterpret_cast<const u8*>(in->boneMatrices.get());
    EXPECT_TRUE(bones >= arena && bones + 3 * sizeof(Matrix4) <= arena + memsbGetSize()) << "per-frame memory";
    EXPECT_EQ(reinterpret_cast<uptr>(bones) % 64, 0u);
    Matrix4 identity;
    mtxIdentity(&identity);
    for (i32 b = 0; b < 3; ++b) expectMatrixNear(reinterpret_cast<const Matrix4*>(bones)[b], identity, "fresh bone");
    EXPECT_EQ(skinned->flags & PROP_FLAG_NOT_DRAWN, 0u) << "fresh bones clear the not-drawn bit";
    EXPECT_NE(skinned->flags & PROP_FLAG_POSED, 0u);
    EXPECT_FALSE(rigid->model->boneMatrices);
    EXPECT_EQ(rigid->flags & PROP_FLAG_NOT_DRAWN, 0u) << "a rigid model draws from its model matrix alone";

    // A hook that writes the bones owns the posed flag; one that writes nothing leaves the
    // identity pose, posed.
    struct Case {
        PropCallbackFn hook;
        bool posed;
        f32 bone1x;
    };
    static const Case cases[] = {
        {[](PropRecord* o, i32) {
             Matrix4* m = reinterpret_cast<Matrix4*>(o->model->boneMatrices.get());
             for (i32 b = 0; b < 3; ++b) mtxTranslation(&m[b], 5, 0, 0);
         },
         false, 5.0f},
        {[](PropRecord*, i32) {}, true, 0.0f},
    };
    for (const Case& c : cases) {
        propSetCallback(skinned, PROP_CALLBACK_MATRIX, c.hook);
        skinned->marks = 0;
        frame();
        EXPECT_EQ((skinned->flags & PROP_FLAG_POSED) != 0, c.posed);
        EXPECT_EQ(skinned->marks & 1u, 1u);
        const Matrix4* m = reinterpret_cast<const Matrix4*>(skinned->model->boneMatrices.get());
        EXPECT_EQ(m[1].m[12], c.bone1x);
        EXPECT_EQ(m[0].m[0], 1.0f) << "the marker never stays";
    }
}

// A model file's bone count is outside input: one that no frame block can hold gives the
// object no matrices at all.
TEST_F(PropDraw, ABoneCountPastAnyFrameBlockGivesNoMatrices) {
    PropRecord* p = object(1, 1, 1);
    p->model->model->skin = 0x4000001;  // 64 bytes each would wrap a 32-bit size
    frame();
    EXPECT_FALSE(p->model->boneMatrices);
    propPrepareDraw(p);
    EXPECT_EQ(p->model->frameWords[0], 0u);
}

TEST_F(PropDraw, LastFramesOverridesAreResetBeforeTheNextFrame) {
    PropRecord* p = object(1);
    obSetInstanceDrawModes(p->model, 3, 0, 2, 9);
    ASSERT_NE(p->frameFlags & PROP_FRAME_RESET_DRAW_STATE, 0u);
    frame();
    EXPECT_EQ(p->model->blendMode, OB_MODE_NONE);
    EXPECT_EQ(p->model->depthMode, OB_MODE_NONE);
}

TEST_F(PropDraw, RoomListsHoldTheLiveVisibleObjectsOfEachRoom) {
    PropRecord* a = object(1);
    PropRecord* b = object(1);
    PropRecord* c = object(2);
    PropRecord* global = object(273);
    PropRecord* hidden = object(1);
    hidden->flags |= PROP_FLAG_HIDDEN;
    PropRecord* invisible = object(2);
    invisible->flags &= ~PROP_FLAG_VISIBLE;
    PropRecord* outside = object(300);
    PropRecord* freed = object(2);
    freed->flags |= PROP_FLAG_FREE;
    PropRecord* bare = propCreate(1, nullptr, nullptr, 0, 0);
    bare->room = 1;
    // Attached objects show only while their holder is visible and posed.
    PropRecord* holder = object(3);
    PropRecord* held = object(3);
    held->parentModel = holder->model;
    frame();
    EXPECT_EQ(listOf(1), (std::vector<PropRecord*>{a, b}));
    EXPECT_EQ(listOf(2), (std::vector<PropRecord*>{c}));
    EXPECT_EQ(listOf(273), (std::vector<PropRecord*>{global}));
    EXPECT_EQ(listOf(3), (std::vector<PropRecord*>{holder, held}));
    EXPECT_TRUE(listOf(300).empty());
    EXPECT_TRUE(listOf(-1).empty());
    (void)outside;
    (void)hidden;
    (void)invisible;
    holder->flags &= ~PROP_FLAG_VISIBLE;
    propBuildRoomLists();
    EXPECT_TRUE(listOf(3).empty()) << "the holder is not visible";
    // A visible holder whose pose was not built this frame: the held object waits for it.
    holder->flags |= PROP_FLAG_VISIBLE;
    holder->flags &= ~PROP_FLAG_POSED;
    propBuildRoomLists();
    EXPECT_EQ(listOf(3), (std::vector<PropRecord*>{holder})) << "the holder is not posed";
    holder->flags |= PROP_FLAG_POSED;
    propBuildRoomLists();
    EXPECT_EQ(listOf(3), (std::vector<PropRecord*>{holder, held}));
}

TEST_F(PropDraw, NewObjectsAreVisibleAndRoomObjectsListedInTheirOwnRoom) {
    propDefSetModel(BG_ROOM_PROP_BASE + 4, makeModel(1));
    PropRecord* room = propCreateOfType(PROP_TYPE_ROOM, BG_ROOM_PROP_BASE + 4, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(room && room->model);
    EXPECT_EQ(room->room, 4);
    EXPECT_NE(room->flags & PROP_FLAG_VISIBLE, 0u);
    EXPECT_EQ(static_cast<i16>(room->word88 & 0xFFFF), -1) << "no preview rig: lit by the level";
    frame();
    EXPECT_EQ(listOf(4), (std::vector<PropRecord*>{room}));
}

// A later view whose objects go to the same rooms keeps the lists of the one before, its
// slot words cleared all the same; an object in another room, or a new layout of the pool,
// lists them again.
TEST_F(PropDraw, ALaterViewKeepsTheListsOrListsAgainWhatMoved) {
    PropRecord* a = object(1);
    PropRecord* b = object(2);
    PropRecord* c = object(1);
    frame();
    EXPECT_EQ(listOf(1), (std::vector<PropRecord*>{a, c}));
    const u32 layout = propRoomListsLayout();
    a->model->frameWords[1] = 0x1234;
    propBuildRoomLists();
    EXPECT_EQ(propRoomListsLayout(), layout) << "the lists are kept";
    EXPECT_EQ(listOf(1), (std::vector<PropRecord*>{a, c}));
    EXPECT_EQ(a->model->frameWords[1], 0u) << "a listed object's slot words are cleared every view";
    c->room = 2;
    propBuildRoomLists();
    EXPECT_NE(propRoomListsLayout(), layout);
    EXPECT_EQ(listOf(1), (std::vector<PropRecord*>{a}));
    EXPECT_EQ(listOf(2), (std::vector<PropRecord*>{b, c}));
    // The early tick lays the pool out for its collision lists: the next view lists again.
    propRebuildRoomLists();
    propBuildRoomLists();
    EXPECT_EQ(listOf(1), (std::vector<PropRecord*>{a}));
    EXPECT_EQ(listOf(2), (std::vector<PropRecord*>{b, c}));
    b->flags |= PROP_FLAG_HIDDEN;
    propBuildRoomLists();
    EXPECT_EQ(listOf(2), (std::vector<PropRecord*>{c}));
    // After the draw pass's walk to the best rooms: a moves to its one room, 2, and c back to
    // its one room, 1.
    a->rooms[0] = 2;
    propPickDrawRooms();
    EXPECT_EQ(a->room, 2);
    EXPECT_EQ(c->room, 1);
    propBuildRoomLists();
    EXPECT_EQ(listOf(1), (std::vector<PropRecord*>{c}));
    EXPECT_EQ(listOf(2), (std::vector<PropRecord*>{a}));
}

// Whether the pool was laid out since the last view (the lists built as the rooms are found)
// or not (the last lists kept, or built again when a room changed), the draw lists hold what
// a plain walk of the rules gives: every live, visible, unhidden object with a model in its
// room's list, in array order, an attached one only while its holder is visible and posed
// (a character or weapon then in its best room); each listed object's slot words cleared.
TEST_F(PropDraw, TheDrawListsHoldWhatAPlainWalkOfTheListingRulesGives) {
    std::vector<PropRecord*> objects;
    for (i32 i = 0; i < 36; ++i) objects.push_back(object(1 + i % 6));
    for (i32 r = 1; r <= 8; ++r) {
        cam_->roomVisible[r] = r % 3 != 0;
        cam_->roomRects[r] = {9 - r, 0, 0, 640, 480};
    }
    u32 seed = 4242u;
    auto pick = [&seed](u32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const u32 notListed = 0x5A5A5A5Au;
    auto listed = [](PropRecord* p) -> i32 {
        if (p->handle == 0 || (p->flags & (PROP_FLAG_FREE | PROP_FLAG_HIDDEN)) || !(p->flags & PROP_FLAG_VISIBLE)) return -1;
        if (!p->model || !p->model->model) return -1;
        i32 room = p->room;
        if (p->parentModel) {
            const PropRecord* holder = p->parentModel->owner.get();
            if (!holder || holder == p || (holder->flags & (PROP_FLAG_VISIBLE | PROP_FLAG_POSED)) != (PROP_FLAG_VISIBLE | PROP_FLAG_POSED))
                return -1;
            if (p->type == 8 || p->type == 32) room = propPickDrawRoom(p);
        }
        return room >= 0 && room < PROP_ROOM_LISTS ? room : -1;
    };
    i32 mismatches = 0, listedSeen = 0, heldSeen = 0;
    for (i32 step = 0; step < 300; ++step) {
        PropRecord* p = objects[pick(static_cast<u32>(objects.size()))];
        switch (pick(7)) {
        case 0: p->flags ^= PROP_FLAG_VISIBLE; break;
        case 1: p->flags ^= PROP_FLAG_HIDDEN; break;
        case 2: {
            const i32 rooms[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 273, 300};
            p->room = p->rooms[0] = rooms[pick(12)];
            break;
        }
        case 3: p->parentModel = pick(3) ? objects[pick(static_cast<u32>(objects.size()))]->model.get() : nullptr; break;
        case 4: p->flags ^= PROP_FLAG_POSED; break;
        case 5: {
            const u32 types[] = {1, 8, 32};
            p->type = types[pick(3)];
            p->roomCount = 2;
            p->rooms[0] = p->room >= 1 && p->room <= 8 ? p->room : 1;
            p->rooms[1] = 1 + static_cast<i32>(pick(8));
            break;
        }
        default: break;  // nothing changed: a later view keeps the lists
        }
        if (pick(4) == 0) {  // the early tick lays the pool out for its collision lists
            propRoomListsBegin(PROP_ROOM_LISTS_COLLISION);
            propRoomListsEnd(PROP_ROOM_LISTS_COLLISION);
        }
        for (PropRecord* o : objects) o->model->frameWords[2] = notListed;
        propBuildRoomLists();
        std::vector<std::vector<PropRecord*>> want(PROP_ROOM_LISTS);
        for (PropRecord* o : objects) {
            const i32 room = listed(o);
            if (room >= 0) want[static_cast<size_t>(room)].push_back(o);
            if ((o->model->frameWords[2] == 0) != (room >= 0)) ++mismatches;
            listedSeen += room >= 0;
            heldSeen += room >= 0 && o->parentModel;
        }
        for (i32 room : {0, 1, 2, 3, 4, 5, 6, 7, 8, 273})
            if (listOf(room) != want[static_cast<size_t>(room)]) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(listedSeen, 2000);
    EXPECT_GT(heldSeen, 100);
}

TEST_F(PropDraw, AnObjectIsPreparedOncePerViewWithItsSlotMatrices) {
    PropRecord* p = object(1, 3, 0);
    p->rotationMode = 1;
    p->yaw = 90;
    frame();
    EXPECT_EQ(p->model->frameWords[0], 0u);
    propPrepareDraw(p);
    EXPECT_EQ(p->viewMatrixMask, 1u << 2);
    const Matrix4* m = slot0(p);
    ASSERT_NE(m, nullptr);
    Matrix4 model, expected;
    mtxTranslationRotY(&model, 1, 2, 3, 90 * MATHS_DEG_TO_RAD);
    mtxMul(&expected, &model, view_);
    for (i32 k = 0; k < 3; ++k) expectMatrixNear(m[k], expected, "model x view");
    // A point of the model: rotated, placed and seen from ten units back.
    Vector3 v = {1, 0, 0};
    mtxTransformPoint(&m[0], &v);
    EXPECT_NEAR(v.x, 1.0f, 1e-5f);
    EXPECT_NEAR(v.y, 2.0f, 1e-5f);
    EXPECT_NEAR(v.z, 3.0f - 1.0f - 10.0f, 1e-5f);

    // The same view again changes nothing, even when the object moved.
    p->position[0] = 50;
    propPrepareDraw(p);
    EXPECT_EQ(slot0(p), m);
    EXPECT_EQ(slot0(p)[0].m[12], expected.m[12]);
    // Another view prepares it afresh.
    cam_->index = 3;
    propPrepareDraw(p);
    EXPECT_EQ(p->viewMatrixMask, (1u << 2) | (1u << 3));
    EXPECT_NE(slot0(p), m);
    EXPECT_NEAR(slot0(p)[0].m[12], expected.m[12] + 49.0f, 1e-4f);
    // The next frame's lists start the view's matrices again.
    frame();
    EXPECT_EQ(p->model->frameWords[0], 0u);
    EXPECT_EQ(p->viewMatrixMask, 0u);
}

TEST_F(PropDraw, SkinnedSlotMatricesAreEachBoneTimesModelTimesView) {
    PropRecord* p = object(1, 2, 4);
    frame();
    Matrix4* bones = reinterpret_cast<Matrix4*>(p->model->boneMatrices.get());
    mtxTranslation(&bones[3], 0, 1, 0);
    propPrepareDraw(p);
    const Matrix4* m = slot0(p);
    ASSERT_NE(m, nullptr);
    Matrix4 model, modelView, expected;
    propBuildMatrix(&model, p, 1, 0);
    mtxMul(&modelView, &model, view_);
    mtxMul(&expected, &bones[3], &modelView);
    expectMatrixNear(m[3], expected, "bone 3");
    expectMatrixNear(m[0], modelView, "bone 0");
    EXPECT_NEAR(m[3].m[13], 2.0f + 1.0f, 1e-5f);
}

TEST_F(PropDraw, CullingSeesEveryListedObjectOfTheRoom) {
    PropRecord* here = object(1);
    PropRecord* there = object(2);
    here->flags |= PROP_FLAG_CULLED;
    frame();
    propCullRoom(1);
    EXPECT_EQ(here->viewMask & PROP_VIEW_BITS, 1u << 2);
    EXPECT_EQ(here->flags & PROP_FLAG_CULLED, 0u);
    EXPECT_EQ(there->viewMask, 0u) << "room 2 was not culled";
    // Rooms outside the lists do nothing.
    propCullRoom(-1);
    propCullRoom(PROP_ROOM_LISTS);
}

// The view culling of one object against a projection whose clip coordinates are the world's
// (w = 1), on a 640 x 480 viewport: x and y inside the clip rectangle, or reaching past both
// of its sides; a corner past twice |w| sets the guard-band bit; every corner behind the eye
// culls even a box around the camera.
TEST_F(PropDraw, CullingTable) {
    Matrix4* proj = nullptr;
    PropRecord* p = beginCull(&proj);  // in the global list: the whole viewport clips it
    struct Case {
        const char* what;
        f32 centre[3], half[3];
        f32 w;
        bool seen, guard;
    };
    static const Case cases[] = {
        {"inside", {0, 0, 0}, {0.1f, 0.1f, 0.1f}, 1, true, false},
        {"across both x sides", {0, 0, 0}, {1.5f, 0.1f, 0.1f}, 1, true, false},
        {"left of the rectangle", {-3, 0, 0}, {0.1f, 0.1f, 0.1f}, 1, false, false},
        {"below it", {0, -3, 0}, {0.1f, 0.1f, 0.1f}, 1, false, false},
        {"past the guard band", {0, 0, 0}, {2.5f, 0.1f, 0.1f}, 1, true, true},
        {"in front of the near plane", {0, 0, -1.5f}, {0.1f, 0.1f, 0.1f}, 1, true, true},
        {"every corner behind the eye, around it", {0, 0, 0}, {1, 1, 1}, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mtxIdentity(proj);
        proj->m[15] = c.w;
        for (i32 k = 0; k < 3; ++k) {
            p->position[k] = 0;
            p->centreOffset[k] = c.centre[k];
            p->halfExtents[k] = c.half[k];
        }
        p->flags = (p->flags & ~0x400000u) | PROP_FLAG_CULLED;
        p->viewMask = 0;
        EXPECT_EQ(propCullOne(p), c.seen ? 1 : 0);
        EXPECT_EQ((p->flags & PROP_FLAG_CULLED) == 0, c.seen);
        EXPECT_EQ((p->viewMask & (1u << 2)) != 0, c.seen);
        if (c.seen) {
            EXPECT_EQ((p->flags & 0x400000u) != 0, c.guard);
        }
    }
    // An object whose rooms are unknown and that meets no room is culled.
    p->roomCount = 0;
    p->room = 3;
    p->flags &= ~PROP_FLAG_CULLED;
    EXPECT_EQ(propCullOne(p), 0);
    EXPECT_NE(p->flags & PROP_FLAG_CULLED, 0u);
    endCull();
}

// The cull answer corner by corner: each corner projected, then counted against the eye, the
// guard band and each side of the clip rectangle. 1 seen, 0 culled; `guard` the guard-band bit.
i32 cullCornerByCorner(const Matrix4& vp, const PropRecord* p, bool* guard) {
    const f32* e = vp.m;
    f32 X[8], Y[8], Z[8], W[8];
    for (i32 i = 0; i < 8; ++i) {
        const f32 c[3] = {p->position[0] + p->centreOffset[0] + (i & 1 ? 1 : -1) * p->halfExtents[0],
                          p->position[1] + p->centreOffset[1] + (i & 2 ? 1 : -1) * p->halfExtents[1],
                          p->position[2] + p->centreOffset[2] + (i & 4 ? 1 : -1) * p->halfExtents[2]};
        f32* out[4] = {&X[i], &Y[i], &Z[i], &W[i]};
        for (i32 j = 0; j < 4; ++j) *out[j] = c[0] * e[j] + c[1] * e[4 + j] + c[2] * e[8 + j] + e[12 + j];
    }
    i32 inFront = 0, ahead = 0, outside = 0;
    for (i32 i = 0; i < 8; ++i) {
        const f32 aw = std::fabs(W[i]);
        inFront += W[i] < 0.0f ? 0 : 1;
        ahead += W[i] > 0.0f ? 1 : 0;
        outside += (Z[i] < -aw) | (std::fabs(X[i]) >= 2.0f * aw) | (std::fabs(Y[i]) >= 2.0f * aw);
    }
    *guard = outside != 0;
    if (inFront == 0) return 0;
    if (ahead < 8) return 1;
    const Viewport& v = *g_viewCurrent;
    bool xIn = false, xLeft = false, xRight = false, yIn = false, yAbove = false, yBelow = false;
    for (i32 i = 0; i < 8; ++i) {
        const f32 sx = static_cast<f32>(v.centreX) + X[i] / W[i] * static_cast<f32>(v.halfWidth);
        const f32 sy = static_cast<f32>(v.centreY) - Y[i] / W[i] * static_cast<f32>(v.halfHeight);
        (sx < p->clipRect[0] ? xLeft : sx > p->clipRect[2] ? xRight : xIn) = true;
        (sy < p->clipRect[1] ? yAbove : sy > p->clipRect[3] ? yBelow : yIn) = true;
    }
    return (xIn || (xLeft && xRight)) && (yIn || (yAbove && yBelow)) ? 1 : 0;
}

// Many boxes seen through many perspective views and clip rectangles: the cull gives the
// corner-by-corner answer, and the guard-band bit with it, for boxes wholly ahead, reaching
// behind the eye and wholly behind it.
TEST_F(PropDraw, CullingAnswersAsEveryCornerDoes) {
    Matrix4* clip = nullptr;
    PropRecord* p = beginCull(&clip);
    u32 seed = 12345u;
    auto uniform = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    i32 seen = 0, culled = 0, guarded = 0, mismatches = 0;
    for (i32 view = 0; view < 40; ++view) {
        Matrix4 turn, move, proj;
        mtxRotationEuler(&turn, uniform(-1.2f, 1.2f), uniform(-3.1f, 3.1f), uniform(-0.3f, 0.3f));
        mtxTranslation(&move, uniform(-5, 5), uniform(-2, 2), uniform(-5, 5));
        mtxPerspective(&proj, uniform(0.6f, 1.8f), uniform(0.5f, 1.6f), 0.15f, 1800.0f);
        mtxMul(clip, &move, &turn);
        mtxMul(clip, clip, &proj);
        for (i32 box = 0; box < 500; ++box) {
            // Room 1 is seen through a rectangle of the viewport: the object's clip rectangle.
            const i16 x0 = static_cast<i16>(uniform(0, 400)), y0 = static_cast<i16>(uniform(0, 300));
            cam_->roomRects[1] = {0, x0, y0, static_cast<i16>(x0 + 1 + static_cast<i16>(uniform(0, 240))),
                                  static_cast<i16>(y0 + 1 + static_cast<i16>(uniform(0, 180)))};
            p->room = p->rooms[0] = 1;
            p->roomCount = 1;
            bgPropClipRect(p);
            for (i32 k = 0; k < 3; ++k) {
                p->position[k] = uniform(-20, 20);
                p->centreOffset[k] = 0;
                p->halfExtents[k] = uniform(0.01f, box % 5 == 0 ? 8.0f : 1.0f);
            }
            bool guard = false;
            const i32 want = cullCornerByCorner(*clip, p, &guard);
            p->flags &= ~0x400000u;
            const i32 got = propCullOne(p);
            if (got != want || (got && ((p->flags & 0x400000u) != 0) != guard)) ++mismatches;
            (got ? seen : culled) += 1;
            guarded += got && guard ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(seen, 2000);
    EXPECT_GT(culled, 2000);
    EXPECT_GT(guarded, 500);
    endCull();
}

// The rooms of a view's walk keep the cull set-up the last room made while the camera, its
// view-projection, its planes and the viewport stay the same: whatever changes between two
// rooms (a matrix element in place, a plane, the viewport, the camera's index, the camera
// itself), a room's cull answers as a one-object cull set up afresh. Where the processor has
// AVX the room's cull runs its three-operand build and the one-object cull the SSE one: the
// two agree bit for bit.
TEST_F(PropDraw, ARoomsCullAnswersAsAFreshCullWhateverChangedSinceTheLastRoom) {
    Matrix4* clip = nullptr;
    beginCull(&clip);
    PropRecord* p = object(1);
    frame();
    ASSERT_EQ(listOf(1).size(), 1u);
    CameraRecord* other = static_cast<CameraRecord*>(memAlloc(sizeof(CameraRecord), MEM_LEVEL));
    std::memcpy(other, cam_, sizeof *other);
    u32 seed = 777u;
    auto uniform = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    Matrix4 turn, proj;
    mtxRotationEuler(&turn, 0.1f, 0.2f, 0.0f);
    mtxPerspective(&proj, 1.0f, 1.33f, 0.15f, 1800.0f);
    mtxMul(clip, &turn, &proj);
    i32 seen = 0, culled = 0, mismatches = 0;
    for (i32 step = 0; step < 400; ++step) {
        CameraRecord* cam = currentCamera;
        switch (step % 6) {
        case 0: clip->m[static_cast<i32>(uniform(0, 15.99f))] += uniform(-0.3f, 0.3f); break;
        case 1: {  // one plane of the six, the others open
            std::memset(cam->frustum, 0, sizeof cam->frustum);
            f32* plane = cam->frustum[static_cast<i32>(uniform(0, 5.99f))];
            for (i32 k = 0; k < 3; ++k) plane[k] = uniform(-1, 1);
            plane[3] = uniform(-10, 3);
            break;
        }
        case 2: viewSetRect(&cullView_, static_cast<i32>(uniform(0, 300)), static_cast<i32>(uniform(0, 200)), 639, 479); break;
        case 3: cam->index = static_cast<i32>(uniform(0, 3.99f)); break;
        case 4: currentCamera = currentCamera == cam_ ? other : cam_; break;
        default: break;  // nothing: the kept set-up serves
        }
        currentCamera->viewProjection = clip;
        currentCamera->roomRects[1] = {0, 0, 0, 640, 480};
        for (i32 k = 0; k < 3; ++k) {
            p->position[k] = uniform(-6, 6);
            p->halfExtents[k] = uniform(0.05f, 1.5f);
        }
        p->position[2] = uniform(-12, 12);
        auto answer = [p] { return p->flags & (PROP_FLAG_CULLED | 0x400000u); };
        p->flags |= PROP_FLAG_CULLED;
        p->viewMask = 0;
        propCullRoom(1);
        const u32 room = answer(), roomBits = p->viewMask;
        p->flags |= PROP_FLAG_CULLED;
        p->viewMask = 0;
        propCullOne(p);
        if (answer() != room || p->viewMask != roomBits) ++mismatches;
        (room & PROP_FLAG_CULLED ? culled : seen) += 1;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(seen, 40);
    EXPECT_GT(culled, 40);
    currentCamera = cam_;
    endCull();
}

// A room's cull gives each object of that room alone the clip rectangle the background gives
// it, bit for bit: the room's rectangle within the viewport, or an empty one when the room
// is not seen (not reached, or an empty rectangle).
TEST_F(PropDraw, ARoomsCullGivesItsObjectsTheBackgroundsClipRectangle) {
    Matrix4* clip = nullptr;
    beginCull(&clip);
    mtxIdentity(clip);
    PropRecord* a = object(1);
    PropRecord* b = object(1);
    frame();
    ASSERT_EQ(listOf(1).size(), 2u);
    struct Case { CamRoomViewRect room; i32 x0, y0, x1, y1; };
    const Case cases[] = {
        {{0, 0, 0, 640, 480}, 0, 0, 639, 479},
        {{2, 100, 50, 300, 200}, 0, 0, 639, 479},
        {{0, -40, -30, 700, 900}, 10, 20, 600, 400},     // wider than the viewport
        {{1, 500, 300, 800, 470}, 120, 60, 519, 359},    // across its far corner
        {{0, 700, 500, 900, 600}, 0, 0, 639, 479},       // wholly outside it
        {{-1, 100, 50, 300, 200}, 0, 0, 639, 479},       // not reached
        {{0, 300, 50, 300, 200}, 5, 7, 639, 479},        // empty in x
        {{0, 100, 200, 300, 200}, 0, 0, 320, 240},       // empty in y
        {{3, -32768, -32768, 32767, 32767}, -5, -6, 639, 479},
    };
    for (const Case& c : cases) {
        viewSetRect(&cullView_, c.x0, c.y0, c.x1, c.y1);
        cam_->roomRects[1] = c.room;
        propCullRoom(1);
        for (PropRecord* p : {a, b}) {
            f32 culled[4];
            std::memcpy(culled, p->clipRect, sizeof culled);
            std::memset(p->clipRect, 0xAB, sizeof p->clipRect);
            bgPropClipRect(p);
            EXPECT_EQ(std::memcmp(culled, p->clipRect, sizeof culled), 0)
                << c.room.depth << " " << c.room.x0 << "," << c.room.y0 << " " << c.room.x1 << "," << c.room.y1 << ": "
                << culled[0] << " " << culled[1] << " " << culled[2] << " " << culled[3] << " against " << p->clipRect[0]
                << " " << p->clipRect[1] << " " << p->clipRect[2] << " " << p->clipRect[3];
        }
    }
    endCull();
}

// Each reflection slot's matrix places every model point at the mirror image of where slot
// 0 places it: across the floor, a plane of constant x and one of constant z.
TEST_F(PropDraw, SlotMatricesMirrorAcrossTheirPlanes) {
    PropRecord* p = object(1);
    p->rotationMode = 1;
    p->yaw = 30;
    p->position[0] = 1, p->position[1] = 2, p->position[2] = 3;
    p->mirrorModes = (PROP_MIRROR_FLOOR << 2) | (PROP_MIRROR_X << 4) | (PROP_MIRROR_Z << 6);
    p->mirrorPlanes[1] = 0.5f, p->mirrorPlanes[2] = 4.0f, p->mirrorPlanes[3] = -2.0f;
    const i32 axis[4] = {-1, 1, 0, 2};
    Matrix4 direct;
    propBuildMatrix(&direct, p, 1, 0);
    for (i32 slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        Matrix4 m;
        propBuildMatrix(&m, p, 1, slot);
        for (Vector3 v : {Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0.3f, -2, 5}}) {
            Vector3 a = v, b = v;
            mtxTransformPoint(&direct, &a);
            mtxTransformPoint(&m, &b);
            f32* pa = &a.x;
            pa[axis[slot]] = 2.0f * p->mirrorPlanes[slot] - pa[axis[slot]];
            EXPECT_NEAR(a.x, b.x, 1e-4f);
            EXPECT_NEAR(a.y, b.y, 1e-4f);
            EXPECT_NEAR(a.z, b.z, 1e-4f);
        }
        Vector3 c;
        propMirrorPoint(&c, p, slot, 0);
        EXPECT_NEAR((&c.x)[axis[slot]], 2.0f * p->mirrorPlanes[slot] - p->position[axis[slot]], 1e-5f);
        propMirrorPoint(&c, p, slot, 1);
        EXPECT_NEAR((&c.x)[axis[slot]], -p->centreOffset[axis[slot]], 1e-5f);
    }
    // Slot 0 is hidden by bit 30; a prop without a rotation mode has no reflections.
    p->mirrorModes |= PROP_MIRROR_HIDDEN;
    EXPECT_FALSE(propVisibleInSlot(p, 0));
    p->rotationMode = 0;
    EXPECT_FALSE(propVisibleInSlot(p, 1));
}

TEST_F(PropDraw, TheLateTickMovesTheEmitterRowsWithTheirObjects) {
    obEmitterLightsReset();
    obEmitterLightsNewLevel();
    PropRecord* p = object(1);
    p->rotationMode = 1;
    auto* e = static_cast<ModelEmitter*>(memAlloc(sizeof(ModelEmitter), MEM_LEVEL));
    std::memset(e, 0, sizeof *e);
    e->kind = 1;
    e->points[0][1] = 1;
    e->radius = 5;
    const i32 row = obAddEmitterLight(e, p->model, 0, 0);
    ASSERT_GE(row, 0);
    const EmitterLightRow& r = obEmitterLightTable()->rows[row];
    propTick();
    EXPECT_EQ(r.position[0], 1.0f);
    EXPECT_EQ(r.position[1], 3.0f);
    EXPECT_EQ(r.position[2], 3.0f);
    p->position[0] = 7;
    propTick();
    EXPECT_EQ(r.position[0], 7.0f);
    EXPECT_NE(r.flags & OB_EMROW_MOVED, 0);
    propTick();
    EXPECT_EQ(r.flags & OB_EMROW_MOVED, 0) << "still since the last tick";
    obEmitterLightsReset();
}

// Drawn through the background's calls on the null device: each listed object is prepared
// once per view on its first draw and drawn with its slot matrices; an object the frame
// left not drawn is only seen.
class PropRoomDraw : public MeshDevice {
protected:
    void SetUp() override {
        MeshDevice::SetUp();
        resetFrameMemory(true);
        createDevice();
        obInstancesInit();
        propReset();
        cam_ = testCamera(1, &view_);
        cam_->room = 1;
        cam_->roomRects[1] = {0, 100, 60, 540, 420};  // the camera sees room 1 through a doorway: the widened scissor stays on screen
        viewSetRect(&viewport_, 0, 0, 639, 479);
        savedView_ = g_viewCurrent;
        viewSetCurrent(&viewport_);
        dlSetBlendMode(0);
        dlSetDepthMode(4);
    }
    void TearDown() override {
        currentCamera = nullptr;
        viewSetCurrent(savedView_);
        propReset();
        MeshDevice::TearDown();
    }
    Viewport viewport_{};
    Viewport* savedView_ = nullptr;
    // An object of a one-part model with one quad in pass 0, in room 1.
    PropRecord* object(f32 x) {
        datakit::ModelDesc m;
        m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
        datakit::ModelPartDesc part;
        part.passes[0].push_back(datakit::stripPrimitive(
            0, 0, datakit::quadStrip({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0x80808080u)));
        m.parts = {part};
        m.flags = 1;
        const i32 def = 200 + defs_++;
        propDefSetModel(def, place(m));
        propGetDef(def)->defFlags = 0x200;  // always active
        const f32 at[3] = {x, 0, 0};
        PropRecord* p = propCreate(def, at, nullptr, 0, 0);
        EXPECT_TRUE(p && p->model);
        p->room = 1;
        p->rooms[0] = 1;
        p->roomCount = 1;
        return p;
    }
    CameraRecord* cam_ = nullptr;
    Matrix4* view_ = nullptr;
    i32 defs_ = 0;
};

TEST_F(PropRoomDraw, ListedObjectsArePreparedOncePerViewAndDrawnWithTheirMatrices) {
    PropRecord* shown = object(4);
    PropRecord* notDrawn = object(8);
    memsbFrameReset();
    propUpdate();
    notDrawn->flags |= PROP_FLAG_NOT_DRAWN;  // its pose frozen after the frame's pass
    propBuildRoomLists();
    propCullRoom(1);
    size_t from = nullDraws().size();
    propDrawRoom(1, 0);
    std::vector<const NullDraw*> d = drawsOf(from);
    ASSERT_EQ(d.size(), 1u) << "the object left not drawn is skipped";
    EXPECT_EQ(d[0]->scissor.left, static_cast<i32>(shown->clipRect[0]) - 2) << "the clip rectangle widened by 2";
    const f32* mv = d[0]->floats("modelview");
    ASSERT_NE(mv, nullptr);
    EXPECT_FLOAT_EQ(mv[12], 4.0f);
    EXPECT_FLOAT_EQ(mv[14], -10.0f);
    for (const PropRecord* p : {shown, notDrawn}) {
        EXPECT_EQ(p->viewMatrixMask, 1u << 1);
        EXPECT_NE(p->viewMask & (1u << 1), 0u) << "seen by the view";
        EXPECT_NE(p->viewMask & PROP_VIEW_LISTED, 0u);
        EXPECT_NE(p->viewMask & PROP_VIEW_CAMERA_ROOM, 0u) << "room 1 is the camera's";
        EXPECT_NE(p->viewMask & OB_FRAME_LIGHTS_DONE, 0u) << "lit when prepared";
    }
    const u32 matrices = shown->model->frameWords[0];
    ASSERT_NE(matrices, 0u);
    // The other passes of the view use what the first draw prepared.
    propDrawRoom(1, 2);
    propDrawRoom(1, 1);
    EXPECT_EQ(shown->model->frameWords[0], matrices);
    // A second view lists the objects again and prepares them for itself.
    cam_->index = 2;
    mtxTranslation(view_, 0, -1, -10);
    propBuildRoomLists();
    propCullRoom(1);
    from = nullDraws().size();
    propDrawRoom(1, 0);
    d = drawsOf(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FLOAT_EQ(d[0]->floats("modelview")[13], -1.0f);
    EXPECT_EQ(shown->viewMatrixMask, (1u << 1) | (1u << 2));
}

}  // namespace
