// The object core's registry side: type handlers, callback slots and their lists, walks that
// survive frees, handles and ids, definition preloads, the geometry pool, moving objects and
// the debug projection.
#include "model/obinstance_fixture.h"

#include "camera/camera.h"
#include "core/maths.h"
#include "core/preload.h"
#include "game/game.h"
#include "game/gameticks.h"
#include "model/obinstance.h"
#include "props/nullmod.h"
#include "props/prop.h"
#include "props/propint.h"
#include "props/propvel.h"

#include <cstring>
#include <vector>

namespace {

// Handlers get no test context, so they report through this vector. SetUp empties it, which lets a
// test compare the whole list and so check both who ran and how often.
std::vector<const char*> g_calls;
// Returns 0 on purpose: the registry tests expect propCallHandler to answer 1 after a handler has
// run, so that answer means "something was called" and is not the handler's own result.
u32 handlerA(PropRecord*, uptr) {
    g_calls.push_back("A");
    return 0;
}
u32 handlerB(PropRecord*, uptr) {
    g_calls.push_back("B");
    return 0;
}
// Does nothing when called. The tests need only a non-null address to store, compare and call
// through a slot.
void slotFn(PropRecord*, i32) {}

// Gives each test an empty handler registry, reset props and definition 5 ready for make(). The
// base SetUp runs first and the base TearDown last, so the steps here work inside the base
// fixture's lifetime.
class PropReg : public ObInstanceFixture {
protected:
    void SetUp() override {
        ObInstanceFixture::SetUp();
        g_calls.clear();
        propRegistryClear();
        propReset();
        propGetDef(5)->defFlags = 0x200;  // always active
    }
    void TearDown() override {
        propRegistryClear();
        // The camera pointer is global, so one set by a test would otherwise still be there for
        // the next.
        currentCamera = nullptr;
        ObInstanceFixture::TearDown();
    }
    // The type is written only after propCreate has returned, so creation cannot act on it. A test
    // that needs the type's create handler calls PROP_SLOT_CREATE itself.
    static PropRecord* make(u32 type = 1) {
        PropRecord* p = propCreate(5, nullptr, nullptr, 0, 0);
        if (p) p->type = type;
        return p;
    }
};

// A type is a bit mask and its row is the number of the highest set bit: 6 has bits 1 and 2 and
// gives row 2. No bits at all, or bit 31, gives -1, so callers must expect a type without a row.
TEST_F(PropReg, RowIsTheHighestBit) {
    const struct {
        u32 type;
        i32 row;
    } cases[] = {{1, 0}, {4, 2}, {0x4000000, 26}, {0x40000000, 30}, {6, 2}, {0, -1}, {0x80000000u, -1}};
    for (const auto& c : cases) EXPECT_EQ(propTypeRow(c.type), c.row) << std::hex << c.type;
}

TEST_F(PropReg, RegistrationReplacesAndEmptySlotsAnswerZero) {
    PropRecord* p = make(4);
    EXPECT_EQ(propCallHandler(p, 3, 0), 0u);
    EXPECT_FALSE(propHasHandler(4, 3));
    propRegisterHandler(4, 3, handlerA);
    // Same type and slot as the line before, so B takes A's place. The two calls below then log B
    // twice and A not at all.
    propRegisterHandler(4, 3, handlerB);
    EXPECT_TRUE(propHasHandler(4, 3));
    EXPECT_EQ(propCallHandler(p, 3, 0), 1u);
    EXPECT_EQ(propCallTypeHandler(4, 3, nullptr), 1u);
    EXPECT_EQ(g_calls, (std::vector<const char*>{"B", "B"}));
    EXPECT_EQ(propCallTypeHandler(8, 3, nullptr), 0u);
    propRegistryClear();
    EXPECT_FALSE(propHasHandler(4, 3));
}

// Per-prop slots past the type's eight never read the next row's words; 13 and 11 stand for
// the type's animation-ended and bounds slots.
TEST_F(PropReg, HasCallbackConsultsOnlyMatchingTypeSlots) {
    PropRecord* p = make(4);
    propRegisterHandler(8, 0, handlerA);   // row 3: the words just past row 2's slot 7
    propRegisterHandler(4, 7, handlerA);
    propRegisterHandler(4, 5, handlerA);
    // With eight handlers to a row, row 3 slot 0 is word 3 * 8 + 0 = 24, the same word as row 2
    // slot 8. A lookup without a bound on the type's slots would therefore wrongly answer true for
    // slot 8.
    for (i32 slot = 8; slot < PROP_CALLBACK_SLOTS; ++slot)
        EXPECT_EQ(propHasCallback(p, slot), slot == 13 || slot == 11) << slot;
    EXPECT_TRUE(propHasCallback(p, 7));
    // Slot 3 has neither a type handler nor a callback of the prop's own. Setting the latter is
    // enough to turn the answer.
    EXPECT_FALSE(propHasCallback(p, 3));
    propSetCallback(p, 3, slotFn);
    EXPECT_TRUE(propHasCallback(p, 3));
    EXPECT_EQ(propCallSlot(p, 3, 0), 1u);
    EXPECT_EQ(propCallSlot(p, 4, 0), 0u);
}

TEST_F(PropReg, CallbackListsKeepInsertionOrder) {
    PropRecord* a = make();
    PropRecord* b = make();
    PropRecord* c = make();
    gameLevelTicks = 77;
    propSetCallback(a, PROP_CALLBACK_USE, slotFn);
    // Setting the callback a second time must not list the prop twice: a, b and c together still
    // count 3.
    propSetCallback(a, PROP_CALLBACK_USE, slotFn);
    EXPECT_EQ(a->stampFrame, 77u);
    propSetCallback(b, PROP_CALLBACK_USE, slotFn);
    propSetCallback(c, PROP_CALLBACK_USE, slotFn);
    ASSERT_EQ(propUsableListCount(), 3);
    // A null callback takes the prop off the list, and those behind it move up in order: a, b, c
    // becomes a, c.
    propSetCallback(b, PROP_CALLBACK_USE, nullptr);
    ASSERT_EQ(propUsableListCount(), 2);
    EXPECT_EQ(propUsableListGet(0), a);
    EXPECT_EQ(propUsableListGet(1), c);
    // The camera list is separate from the usable list, so c may stand in both.
    propSetCallback(c, PROP_CALLBACK_CAMERA, slotFn);
    EXPECT_EQ(propCameraListCount(), 1);
    EXPECT_EQ(propCameraListGet(0), c);
    EXPECT_EQ(propCameraListGet(1), nullptr);
    gameLevelTicks = 0;
}

TEST_F(PropReg, FullOverlayListRefusesButStoresTheSlot) {
    std::vector<PropRecord*> props;
    for (i32 i = 0; i < PROP_OVERLAY_MAX + 1; ++i) {
        // The last prop of this loop is one more than the list holds. Its callback is still stored
        // in the record, so a stored callback does not prove that the prop is listed.
        props.push_back(make());
        propSetCallback(props.back(), PROP_CALLBACK_OVERLAY, slotFn);
    }
    EXPECT_EQ(propOverlayListCount(), PROP_OVERLAY_MAX);
    EXPECT_EQ(propGetCallback(props.back(), PROP_CALLBACK_OVERLAY), &slotFn);
    propRestart();
    EXPECT_EQ(propOverlayListCount(), 0);
}

// Unlinks like the core does when a prop leaves the active list.
void unlink(PropRecord* p) {
    // The walks are told before the list changes. This function leaves p's own next link alone, so
    // the code below can still use it to join up the list.
    propIterUnlink(p);
    PropRecord* head = propActiveListHead();
    // The head has no predecessor whose link could be changed, so the list's start moves on
    // instead.
    if (head == p) {
        propActiveListSet(p->next);
        return;
    }
    for (PropRecord* q = head; q; q = q->next.get())
        if (q->next.get() == p) {
            q->next = p->next;
            return;
        }
}

// The inner walk starts while the outer one stands on prop 2, then unlinks 2 and 3, which are the
// current and next of both. Each walk must go on at 4: prop 2 was already counted, 3 is never
// reached.
TEST_F(PropReg, NestedWalksSurviveTheInnerFreeingCurrentAndNext) {
    std::vector<PropRecord*> props;
    for (i32 i = 0; i < 6; ++i) props.push_back(make());
    propBuildActiveList();
    std::vector<i32> outer(6), inner(6);
    IterSlot* so = nullptr;
    for (PropRecord* p = propIterFirst(&so); p; p = propIterNext(so)) {
        // The pointer difference serves as the prop's number, which holds because the six records
        // were made one after another in the record array.
        ++outer[p - props[0]];
        if (p == props[2]) {
            IterSlot* si = nullptr;
            for (PropRecord* q = propIterFirst(&si); q; q = propIterNext(si)) {
                ++inner[q - props[0]];
                if (q == props[2]) {
                    unlink(props[2]);  // the outer walk's current
                    unlink(props[3]);  // and its next
                }
            }
            // A walk holds one of a few slots until it is ended, so the inner one gives its slot
            // back before the outer goes on.
            propIterEnd(si);
        }
    }
    propIterEnd(so);
    EXPECT_EQ(outer, (std::vector<i32>{1, 1, 1, 0, 1, 1}));
    EXPECT_EQ(inner, (std::vector<i32>{1, 1, 1, 0, 1, 1}));
}

TEST_F(PropReg, FifthWalkHasNoSlot) {
    make();
    propBuildActiveList();
    IterSlot* slots[5] = {};
    // These four walks are left open on purpose to use up the slots. The fifth gets neither a prop
    // nor a slot, though the list is not empty; ending one walk makes room again.
    for (i32 i = 0; i < 4; ++i) EXPECT_NE(propIterFirst(&slots[i]), nullptr);
    EXPECT_EQ(propIterFirst(&slots[4]), nullptr);
    EXPECT_EQ(slots[4], nullptr);
    propIterEnd(slots[1]);
    EXPECT_NE(propIterFirst(&slots[4]), nullptr);
    // Four walks are still open here; without this they would keep their slots.
    propIterReleaseAll();
}

TEST_F(PropReg, HandlesAndIds) {
    PropRecord* a = make();
    PropRecord* b = make();
    u32 zero = 0;
    EXPECT_EQ(propResolveHandle(&zero), nullptr);
    u32 h = b->handle;
    EXPECT_EQ(propResolveHandle(&h), b);
    // Flipping the lowest bit leaves the index field alone, so the handle still points at b's
    // place but no longer matches b's handle. Resolving it answers null and also zeroes the
    // caller's copy.
    u32 stale = b->handle ^ 1u;
    EXPECT_EQ(propResolveHandle2(&stale), nullptr);
    EXPECT_EQ(stale, 0u);
    // The index field reaches 1023; the array holds 600.
    u32 far = (700u << PROP_HANDLE_SHIFT) | 1u;
    EXPECT_EQ(propResolveHandle(&far), nullptr);
    EXPECT_EQ(far, 0u);
    EXPECT_EQ(propFindById(-1), nullptr);
    // A new prop's id starts as its place in order of creation: a has 0, b has 1. Once a is given
    // 40, nobody answers to 0.
    EXPECT_EQ(propFindById(1), b);
    a->levelId = 40;
    EXPECT_EQ(propFindById(40), a);
    EXPECT_EQ(propFindById(0), nullptr);
    // Free ids are looked for from the top down, so taking PROP_MAX - 1 makes PROP_MAX - 2 the
    // next answer.
    EXPECT_EQ(propFindFreeId(), PROP_MAX - 1);
    b->levelId = PROP_MAX - 1;
    EXPECT_EQ(propFindFreeId(), PROP_MAX - 2);
    a->word88 = PROP_MAX - 1;
    a->word89 = 0x41424344;
    EXPECT_EQ(propFindChildByKey(PROP_MAX - 1, 0x41424344), a);
    // Both words must match; the right parent id with another key finds nothing.
    EXPECT_EQ(propFindChildByKey(PROP_MAX - 1, 0), nullptr);
    EXPECT_EQ(propCount(), 2);
    EXPECT_EQ(propGetByIndex(PROP_MAX), nullptr);
}

TEST_F(PropReg, ObjectFlagsMarkThePartsChanged) {
    propDefSetModel(7, makeModel(1));
    PropRecord* p = propCreate(7, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(p && p->model);
    // The three calls build on one another: 0x5, then 0x5 | 0x8 = 0xD, then 0xD without 0x1 = 0xC.
    propSetObjFlags(p, 0x5);
    propOrObjFlags(p, 0x8);
    propClearObjFlags(p, 0x1);
    EXPECT_EQ(p->model->partMask, 0xCu);
    EXPECT_EQ(p->frameFlags & 0x80, 0x80u);
    PropRecord* head = p;
    // Cuts the prop off from whatever followed it, so the list popped below holds just this one.
    p->next = nullptr;
    EXPECT_EQ(propListPop(&head), p);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(propListPop(&head), nullptr);
}

TEST_F(PropReg, PreloadByTypeStateAndFlags) {
    preloadReset();
    propPreloadDef(1225);
    propPreloadDef(-1);
    EXPECT_EQ(preloadGetCount(), 0);
    // The first two rows differ in game state and the first and third in type, and only the first
    // asks for the reload kind: it takes type 8 and state 0 together. The last row shows the flag
    // stopping the request altogether.
    const struct {
        i32 def;
        u32 type, flags;
        i32 state;
        const char* name;
        u16 kind;  // 0: nothing registered
    } cases[] = {
        {10, 8, 0, 0, "chr_a", PRELOAD_MODEL_RELOAD},
        {11, 8, 0, 5, "chr_b", PRELOAD_MODEL},
        {12, 64, 0, 0, "crate", PRELOAD_MODEL},
        {13, 2, PROPDEF_FLAG_NO_PRELOAD, 0, "room", 0},
    };
    // The game state is global, so the loop's changes are undone afterwards.
    const i32 saved = g_gameState;
    for (const auto& c : cases) {
        PropDef* d = propGetDef(c.def);
        d->type = c.type;
        d->defFlags = c.flags;
        d->modelName = c.name;
        g_gameState = c.state;
        propPreloadDef(c.def);
        const PreloadRequest* r = preloadFindModel(c.name);
        EXPECT_EQ(r ? r->kind : 0, c.kind) << c.name;
    }
    g_gameState = saved;
    preloadReset();
}

TEST_F(PropReg, GeometryPoolBlocks) {
    // A request larger than a block is refused, not spread over several.
    EXPECT_EQ(propGeomAlloc(PROP_GEOM_BLOCK_BYTES + 1), nullptr);
    u8* a = static_cast<u8*>(propGeomAlloc(60000));
    u8* b = static_cast<u8*>(propGeomAlloc(60000));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(propGeomBlockCount(), 2);
    // Dirties the second area so that the zero read after the reset proves it was cleared when
    // handed out again.
    std::memset(b, 0xAB, 60000);
    // A reset keeps the blocks and starts handing them out from the first again, hence the same
    // two addresses and a count still at 2. Dropping the pool, further down, leaves one block.
    propGeomPoolReset();
    EXPECT_EQ(propGeomAlloc(60000), a);
    u8* again = static_cast<u8*>(propGeomAlloc(60000));
    EXPECT_EQ(again, b);
    EXPECT_EQ(again[59999], 0);  // handed out zeroed
    EXPECT_EQ(propGeomBlockCount(), 2);
    propGeomPoolDrop();
    EXPECT_EQ(propGeomBlockCount(), 1);
}

TEST_F(PropReg, MovingObjectsMeasureTheirModelRoot) {
    // SetUp emptied the registry, so the moving type has no handlers until this setup has run; the
    // propCallHandler calls below depend on it.
    propVelMake();
    propVelReset();
    propDefSetModel(9, makeModel(1, 0, 1));
    PropRecord* p = propCreate(9, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(p && p->model);
    p->type = PROP_TYPE_MOVING;
    propCallHandler(p, PROP_SLOT_CREATE, 0);
    auto* r = static_cast<PropVelRecord*>(p->ext.get());
    ASSERT_NE(r, nullptr);
    auto* root = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4), MEM_LEVEL));
    mtxTranslation(root, 2, 3, 4);
    p->model->boneMatrices = root->m;
    // The delta is the root's position less the one kept from the last update. The first goes from
    // 0 to (2, 3, 4); the second finds the root unmoved and gives 0, while the kept position
    // stays.
    propCallHandler(p, PROP_SLOT_EARLY_UPDATE, 0);
    EXPECT_EQ(r->delta[0], 2.0f);
    EXPECT_EQ(r->delta[2], 4.0f);
    propCallHandler(p, PROP_SLOT_EARLY_UPDATE, 0);
    EXPECT_EQ(r->delta[0], 0.0f);
    EXPECT_EQ(r->delta[1], 0.0f);
    EXPECT_EQ(r->position[1], 3.0f);
    // The free handler clears the prop's link and returns the record, so the pool is full again
    // for the loop below.
    propCallHandler(p, PROP_SLOT_FREE, 0);
    EXPECT_EQ(p->ext.get(), nullptr);
    EXPECT_EQ(propVelFreeCount(), PROPVEL_MAX);
    propVelFree(nullptr, 0);
    // The eleventh finds the pool empty: no record, and the update leaves it alone.
    std::vector<PropRecord*> movers;
    for (i32 i = 0; i < PROPVEL_MAX + 1; ++i) {
        movers.push_back(make(PROP_TYPE_MOVING));
        propCallHandler(movers.back(), PROP_SLOT_CREATE, 0);
    }
    EXPECT_NE(movers[PROPVEL_MAX - 1]->ext.get(), nullptr);
    EXPECT_EQ(movers[PROPVEL_MAX]->ext.get(), nullptr);
    propCallHandler(movers[PROPVEL_MAX], PROP_SLOT_EARLY_UPDATE, 0);
}

TEST_F(PropReg, WorldToScreenThroughTheActiveCamera) {
    auto* cam = static_cast<CameraRecord*>(memAlloc(sizeof(CameraRecord), MEM_LEVEL));
    std::memset(cam, 0, sizeof *cam);
    auto* vp = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4), MEM_LEVEL));
    Matrix4 view, proj;
    mtxTranslation(&view, 0, 0, 0);
    mtxPerspective(&proj, 4.0f / 3.0f, 1.0f, 0.1f, 100.0f);
    mtxMul(vp, &view, &proj);
    cam->viewProjection = vp;
    // Clip x and y run from -1 to 1, so a pixel is the centre plus clip times the half size. A
    // point straight ahead gives 320 + 0 * 320 = 320 and 240 + 0 * 240 = 240.
    cam->viewport.centreX = 320;
    cam->viewport.centreY = 240;
    cam->viewport.halfWidth = 320;
    cam->viewport.halfHeight = 240;
    currentCamera = cam;
    // Which way the projection looks: the centre of the view is the point that projects to
    // clip x = y = 0 with a positive w.
    Vector3 ahead = {0, 0, -10};
    f32 c[4];
    mtxTransformPoint4(vp, &ahead, c);
    if (c[3] < 0) ahead.z = 10;
    Vector3 behind = {0, 0, -ahead.z};
    f32 x = 0, y = 0, depth = 0;
    EXPECT_TRUE(dbgWorldToScreen(&ahead, &x, &y, &depth));
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(y, 240.0f);
    EXPECT_GT(depth, 0.0f);
    // Each output is optional; a caller may ask only whether the point is in front.
    EXPECT_TRUE(dbgWorldToScreen(&ahead, nullptr, nullptr, nullptr));
    EXPECT_FALSE(dbgWorldToScreen(&behind, &x, &y, &depth));
    EXPECT_EQ(nullmodPoke(nullptr, nullptr, 1.0f, 5), 0);
    EXPECT_EQ(nullmodExplosionQuery(&ahead, 4.0f), 0);
    EXPECT_EQ(nullmodEffectQuery(&ahead, 120.0f, 1), 0);
}

TEST_F(PropReg, BoxHelpers) {
    const f32 mn[3] = {-1, 0, 2}, mx[3] = {3, 2, 4};
    f32 half[3], centre[3];
    // Half is (max - min) / 2 and centre (max + min) / 2: in x, (3 + 1) / 2 = 2 and (3 - 1) / 2 =
    // 1.
    propBoxFromMinMax(mn, mx, half, centre);
    EXPECT_EQ(half[0], 2.0f);
    EXPECT_EQ(centre[0], 1.0f);
    EXPECT_EQ(centre[2], 3.0f);
    // A quarter turn about y swaps the x and z extents; the rotation's signs do not matter.
    Matrix4 m;
    mtxRotationY(&m, MATHS_DEG_TO_RAD * 90.0f);
    mtxAddTranslation(&m, 10, 0, 0);
    f32 h[3] = {1, 2, 3}, c[3] = {0, 0, 0};
    // Both arrays are read and overwritten. The new x half is |cos| * 1 + |sin| * 3 = 3 at 90
    // degrees; the cosine is not exactly 0 in floats, hence the tolerance.
    propBoxTransform(&m, h, c);
    EXPECT_NEAR(h[0], 3.0f, 1e-5f);
    EXPECT_NEAR(h[2], 1.0f, 1e-5f);
    EXPECT_NEAR(c[0], 10.0f, 1e-5f);
    // Character bounds: other types answer 0; a frozen pose sits at 0.8.
    PropRecord* chr = make(8);
    PropRecord* crate = make(64);
    EXPECT_EQ(propBoundsForChr(crate), 0);
    chr->flags |= PROP_FLAG_POSE_FROZEN;
    EXPECT_EQ(propBoundsForChr(chr), 1);
    EXPECT_EQ(chr->centreOffset[1], 0.8f);
}

}  // namespace

// The byte a record keeps beside the records answers what its point function, default point and
// type say (its own points; a character or a body), through random sets and clears, records
// made of every kind, frees, records taken again by another kind and a restart; a record that
// is not one of the records is asked directly.
TEST_F(PropReg, ThePointsMarkAnswersTheRecordsWordsAndTypeThroughFreesAndReuse) {
    auto ownPoints = [](const PropRecord* p) { return (propPointMarkOf(p) & PROP_MARK_OWN_POINTS) != 0; };
    const PropPointFn fn = [](PropRecord*, i32, i32, f32*) { return -1; };
    // Works the answer out afresh from the record's own words to compare with the mark. Default
    // points of 0 and -1 both count as none.
    auto agrees = [&](const PropRecord* p) {
        const bool own = p->pointFn.raw() != 0 || p->defaultPoint > 0;
        const bool figure = p->type == PROP_TYPE_CHR || p->type == PROP_TYPE_BODY;
        return ownPoints(p) == own && propTriedAtMorePoints(p) == (own || figure);
    };
    static constexpr u32 KINDS[4] = {1, PROP_TYPE_CHR, PROP_TYPE_BODY, 64};
    i32 figures = 0;
    std::vector<PropRecord*> live;
    // A fixed seed repeats the same steps on each run. The draw uses the upper bits, as the low
    // bits of such a generator repeat after few steps.
    u32 seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    i32 marked = 0;
    for (i32 step = 0; step < 3000; ++step) {
        if (step == 1500) {
            // The restart ends all the records at once, so the list is only cleared; freeing its
            // old pointers afterwards would be wrong.
            propRestart();
            live.clear();
        }
        // 0 creates, 1 frees, 2 and 3 switch the point function on or off, 4 and 5 set a default
        // point from -1 to 3. With nothing live, the step creates whatever was drawn.
        const u32 what = next() % 6;
        if (what == 0 || live.empty()) {
            if (PropRecord* p = propCreateOfType(KINDS[next() % 4], 5, nullptr, nullptr, nullptr, 0, 0)) live.push_back(p);
        } else {
            const size_t at = next() % live.size();
            PropRecord* p = live[at];
            if (what == 1) {
                propFree(p);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (what <= 3) {
                propSetPointFn(p, p->pointFn ? nullptr : fn);
            } else {
                propSetDefaultPoint(p, static_cast<i32>(next() % 5) - 1);
            }
        }
        // Checks all live records, not just the one changed, so a mark written to the wrong record
        // shows at that very step.
        for (const PropRecord* p : live) {
            ASSERT_TRUE(agrees(p)) << "step " << step;
            marked += ownPoints(p) ? 1 : 0;
            figures += propTriedAtMorePoints(p) && !ownPoints(p) ? 1 : 0;
        }
    }
    // Without these two counts the loop could pass having never met a marked record, or a figure
    // without points of its own.
    EXPECT_GT(marked, 0);
    EXPECT_GT(figures, 0);
    PropRecord standIn{};
    EXPECT_FALSE(ownPoints(&standIn));
    // Written straight to the field, past propSetDefaultPoint, and still seen: for a record
    // outside the array the answer comes from its words.
    standIn.defaultPoint = 2;
    EXPECT_TRUE(ownPoints(&standIn));
    standIn.defaultPoint = 0;
    propSetPointFn(&standIn, fn);
    EXPECT_TRUE(ownPoints(&standIn));
    PropRecord figure{};
    figure.type = PROP_TYPE_BODY;
    EXPECT_FALSE(ownPoints(&figure));
    EXPECT_TRUE(propTriedAtMorePoints(&figure));
}
