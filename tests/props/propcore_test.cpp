// The object records' life (allocation with and without fixed handles, initialisation,
// release), the prop table file and the tick's passes.
#include "props/proplevel_fixture.h"

#include "core/file.h"
#include "core/filetest.h"
#include "core/maths.h"
#include "core/time.h"
#include "datakit/model.h"
#include "datakit/model_mesh.h"
#include "datakit/modeltex.h"
#include "datakit/proptable.h"
#include "core/preload.h"
#include "game/stats.h"
#include "game/statshooks.h"
#include "lv/lvservices.h"
#include "model/ob.h"
#include "weapon/gungrip.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "props/propheldcopy.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Does nothing; it only fills a callback slot so that the release test can see the slot emptied.
void noteCallback(PropRecord*, i32) {}

class PropCore : public PropLevelFixture {
protected:
};

// A handle is the record's index above PROP_HANDLE_SHIFT with a 22-bit serial below it. Asking for
// index 10 when only record 0 is in use moves the mark to 11, and the records jumped over have to
// become free, not lost.
TEST_F(PropCore, FixedHandleFarAboveTheMarkFreesTheSkippedRecords) {
    propCreate(1, nullptr, nullptr, 0, 0);
    const u32 handle = (10u << PROP_HANDLE_SHIFT) | 77u;
    PropRecord* fixed = propCreateOfType(1, 1, nullptr, nullptr, nullptr, 0, handle);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->handle, handle);
    EXPECT_EQ(propCount(), 11);
    // The nine skipped records count as room on top of the PROP_MAX - 11 above the mark, less 4.
    // The request is one more than that sum, so it is just refused.
    EXPECT_FALSE(propHasRoomFor(PROP_MAX - 11 - 4 + 9 + 1));
    // The skipped records 1..9 are reused first, in index order, with serials above 77.
    PropRecord* next = propCreate(1, nullptr, nullptr, 0, 0);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next - propGetArray(), 1);
    EXPECT_GT(next->handle & 0x3FFFFF, 77u);
    // A live occupant is destroyed first and the free count ends where it was.
    const i32 freeBefore = propRelease(propCreate(1, nullptr, nullptr, 0, 0)) - 1;
    // Index 1 is still held by next, so the same record comes back under serial 500. Anyone still
    // holding the old handle no longer matches it.
    PropRecord* again = propCreateOfType(1, 1, nullptr, nullptr, nullptr, 0, (1u << PROP_HANDLE_SHIFT) | 500u);
    ASSERT_EQ(again, next);
    EXPECT_EQ(again->handle & 0x3FFFFF, 500u);
    EXPECT_EQ(propRelease(propCreate(1, nullptr, nullptr, 0, 0)) - 1, freeBefore);
}

TEST_F(PropCore, RefusedAllocationsGiveNull) {
    // Definition numbers are valid from 0 up to PROPDEF_COUNT - 1; both neighbours of that range
    // are tried.
    EXPECT_EQ(propCreate(-1, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(propCreate(PROPDEF_COUNT, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(propCreateOfType(1, 1, nullptr, nullptr, nullptr, 0, (700u << PROP_HANDLE_SHIFT) | 1u), nullptr);
    // The level is chosen before propReset, and from then on the menus' smaller limit applies.
    // Exactly PROP_MAX_MENUS props fit, and a fixed handle does not get round the limit.
    g_gameSetupCurrent.level = LEVEL_MENUS;
    propReset();
    for (i32 i = 0; i < PROP_MAX_MENUS; ++i) ASSERT_NE(propCreate(1, nullptr, nullptr, 0, 0), nullptr) << i;
    EXPECT_EQ(propCreate(1, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(propCreateOfType(1, 1, nullptr, nullptr, nullptr, 0, (20u << PROP_HANDLE_SHIFT) | 1u), nullptr);
}

// The serial is 22 bits wide, so after 0x3FFFFF it has to wrap. It skips 0 because record 0 with
// serial 0 would make the handle 0, the value a released record carries.
TEST_F(PropCore, SerialWrapsToOneNeverZero) {
    PropRecord* a = propCreateOfType(1, 1, nullptr, nullptr, nullptr, 0, (0u << PROP_HANDLE_SHIFT) | 0x3FFFFEu);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(propCreate(1, nullptr, nullptr, 0, 0)->handle & 0x3FFFFF, 0x3FFFFFu);
    EXPECT_EQ(propCreate(1, nullptr, nullptr, 0, 0)->handle & 0x3FFFFF, 1u);
}

TEST_F(PropCore, InitialisationByAnglesAndType) {
    // Mode 1 is for a prop turned about y at most; the smallest x or z angle, even 0.001, gives
    // mode 2. The ranges are squares: 1.5 squared is 2.25, and type 4 gets 1.8 squared, 3.24. A
    // room differs from the others by lacking flag 0x100.
    const struct {
        f32 angles[3];
        u32 type;
        u8 mode;
        u32 flags;
        f32 range;
    } cases[] = {
        {{0, 90, 0}, 1, 1, 0x1161, 2.25f},
        {{0.001f, 90, 0}, 1, 2, 0x1161, 2.25f},
        {{0, 0, -0.5f}, 4, 2, 0x1161, 3.24f},
        {{0, 0, 0}, PROP_TYPE_ROOM, 1, 0x1061, 2.25f},
    };
    for (const auto& c : cases) {
        // The type is written into the definition before the prop is made, because creation takes
        // it from there. All cases reuse row 30, so each must set it anew.
        propGetDef(30)->type = c.type;
        PropRecord* p = propCreate(30, nullptr, c.angles, 0, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->rotationMode, c.mode) << c.angles[0];
        EXPECT_EQ(p->flags, c.flags) << c.type;
        EXPECT_EQ(p->useRangeSq, c.range) << c.type;
        EXPECT_EQ(p->yaw2, c.angles[1]);
        // The top bit is the one that a sideways move sets again later, so a new prop starts in
        // the same state as one that has just moved.
        EXPECT_EQ(p->mirrorModes, 0x80000000u);
        EXPECT_EQ(p->usePrompt, 644);
        EXPECT_EQ(p->breakPieceSet, -1);
    }
}

// ---- Release ------------------------------------------------------------------------------

std::vector<std::string> g_steps;
// Called by the release code with the name of each step as it is reached; the order of the calls
// is what the test compares.
void recordStep(const char* step) { g_steps.push_back(step); }

PropRecord* g_freeInWalk;
// The pointer is cleared after the free, so a second call in the same walk does nothing instead of
// freeing the record twice.
void freesAnother(PropRecord*, i32) {
    if (g_freeInWalk) propFree(g_freeInWalk);
    g_freeInWalk = nullptr;
}

// Each case gives the prop something for every step to undo: a linked prop, a tag, a parent, a
// body and a callback. The level and the shots flag then decide which optional steps take part.
TEST_F(PropCore, ReleaseRunsItsStepsInOrder) {
    const struct {
        i32 level;
        bool shots;
        std::vector<std::string> steps;
    } cases[] = {
        {10, true, {"linked", "tag", "unlink", "glass", "retarget", "emitters", "slots", "shots", "decals", "models",
                    "motion", "water", "detach", "sounds", "events"}},
        {10, false, {"linked", "tag", "unlink", "glass", "retarget", "emitters", "slots", "decals", "models", "motion",
                     "water", "detach", "sounds", "events"}},
        // The front-end menus and the levels above them keep no shots or decals.
        {LEVEL_MENUS, true, {"linked", "tag", "unlink", "glass", "retarget", "emitters", "slots", "models", "motion",
                             "water", "detach", "sounds", "events"}},
    };
    for (const auto& c : cases) {
        // The level must be in place before the props are made and released, since it decides
        // whether the shots and decals steps run. In the menus case the shots flag is set, yet
        // neither step appears.
        g_gameSetupCurrent.level = c.level;
        propReset();
        propDefSetModel(40, makeModel(1));
        PropRecord* parent = propCreate(40, nullptr, nullptr, 0, 0);
        PropRecord* p = propCreate(40, nullptr, nullptr, 0, 0);
        PropRecord* linked = propCreate(40, nullptr, nullptr, 0, 0);
        ASSERT_TRUE(parent && p && linked);
        ASSERT_TRUE(parent->model && p->model);
        p->linkedProp = linked;
        lvTagObject(7, p);
        propAttach(p, parent->model, 0, 0);
        if (c.shots) p->flags |= 0x10000;
        // No body was allocated for this number; it is set by hand so that the motion step has a
        // nonzero handle to deal with, and the step must leave 0 behind.
        p->motion = 1;
        p->loopSound = -1;
        propSetCallback(p, PROP_CALLBACK_EARLY_UPDATE, noteCallback);
        g_steps.clear();
        // The trace is switched on after the setup and off right after the release, so the list
        // holds the steps of this one call and nothing from creating the props.
        propSetReleaseTrace(recordStep);
        propRelease(p);
        propSetReleaseTrace(nullptr);
        // The linked prop's own release runs inside the first step.
        std::vector<std::string> expected = {"linked", "tag", "unlink", "glass", "retarget", "emitters", "slots"};
        if (c.level < LEVEL_MENUS) expected.push_back("decals");
        // The linked prop has no link, shots flag, body or parent of its own, so its part of the
        // trace lacks the linked, shots, motion and detach steps.
        for (const char* step : {"models", "water", "sounds", "events"}) expected.push_back(step);
        // The outer prop's list is added from its second entry on, because its linked step already
        // stands at the head, before the nested release.
        expected.insert(expected.end(), c.steps.begin() + 1, c.steps.end());
        EXPECT_EQ(g_steps, expected) << c.level << " " << c.shots;
        EXPECT_FALSE(propIsLive(linked));
        EXPECT_FALSE(propIsLive(p));
        EXPECT_EQ(lvFindTagged(7), nullptr);
        // The record stays readable after its release, so its fields can be checked: pointers,
        // body and handle must be zero for the next user of the slot.
        EXPECT_EQ(p->model.get(), nullptr);
        EXPECT_EQ(p->parentModel.get(), nullptr);
        EXPECT_EQ(p->motion, 0u);
        EXPECT_FALSE(propGetCallback(p, PROP_CALLBACK_EARLY_UPDATE));
        EXPECT_EQ(p->handle, 0u);
    }
}

TEST_F(PropCore, AFreeDuringAWalkMovesTheWalkOn) {
    propDefSetModel(40, makeModel(1));
    // Flag 0x200 keeps all three on the active list without any view or forced move, so the walk
    // would visit a, b and c if nothing were freed.
    propGetDef(40)->defFlags = 0x200;
    PropRecord* a = propCreate(40, nullptr, nullptr, 0, 0);
    PropRecord* b = propCreate(40, nullptr, nullptr, 0, 0);
    PropRecord* c = propCreate(40, nullptr, nullptr, 0, 0);
    propSetCallback(a, PROP_CALLBACK_EARLY_UPDATE, freesAnother);
    propBuildActiveList();
    // b is the very next prop when a's callback runs, the hardest case for the walk: a next
    // pointer taken beforehand would lead into a freed record.
    g_freeInWalk = b;
    std::vector<PropRecord*> walked;
    IterSlot* it = nullptr;
    // The iterator slot is known to the prop code, so freeing b can push the walk on to c. Keep
    // the order of first, next and end; the slot is given back by propIterEnd once the walk is
    // over.
    for (PropRecord* p = propIterFirst(&it); p; p = propIterNext(it)) {
        walked.push_back(p);
        propCallSlot(p, PROP_CALLBACK_EARLY_UPDATE, 0);
    }
    propIterEnd(it);
    EXPECT_EQ(walked, (std::vector<PropRecord*>{a, c}));
    EXPECT_EQ(propActiveListHead(), a);
    EXPECT_EQ(a->next.get(), c);
}

// ---- The prop table file -------------------------------------------------------------------

class PropTable : public FileFixture {
protected:
    // The definition rows are global, so they are cleared both before and after each test; rows
    // from one table would otherwise show up in the next.
    void SetUp() override {
        FileFixture::SetUp();
        propDefsClear();
    }
    void TearDown() override {
        propDefsClear();
        FileFixture::TearDown();
    }
    // Builds a table file in memory, with the chosen faults, and hands it to the loader as a copy
    // in level memory. The result is false when the writer produces no bytes or when the loader
    // refuses them.
    bool load(const std::vector<datakit::PropTableRow>& rows, u32 faults = 0) {
        const std::vector<uint8_t> bytes = datakit::writePropTable(rows, faults);
        if (bytes.empty()) return false;
        u8* image = static_cast<u8*>(memAlloc(static_cast<u32>(bytes.size()), MEM_LEVEL));
        std::memcpy(image, bytes.data(), bytes.size());
        return propDefLoadTableImage(image, static_cast<u32>(bytes.size()));
    }
};

TEST_F(PropTable, RowsAndTextsFromTheFile) {
    auto rows = datakit::propTableDefaultRows();
    // The fields are, in order, type, name, model name, animation, update period, definition flags
    // and create index. An animation of 0xFFFF marks a static prop, and a create index of 0 means
    // no create function.
    rows[12] = {64, "crate", "mesh_crate", 0xFFFF, 30, 0x41, 0};
    rows[13] = {1, "lamp", "mesh_lamp", 4, 0, 0, 8};
    ASSERT_TRUE(load(rows));
    EXPECT_EQ(propDefGetType(12), 64u);
    EXPECT_STREQ(propDefGetName(12), "crate");
    EXPECT_STREQ(propDefGetModelId(12), "mesh_crate");
    EXPECT_EQ(propDefGetFlags(12), 0x41u);
    EXPECT_EQ(propGetDef(12)->updatePeriod, 30);
    EXPECT_FALSE(propGetDef(12)->create);  // create index 0: none
    EXPECT_TRUE(propGetDef(13)->create);
    EXPECT_EQ(propGetDef(13)->animation, 4);
    EXPECT_EQ(propDefGetType(1000), PROP_TYPE_ROOM);
    EXPECT_EQ(propDefGetModelId(1000), nullptr);  // room rows carry no model name
    EXPECT_EQ(propDefGetType(100), 128u);
}

TEST_F(PropTable, BadFilesLeaveTheRowsStatic) {
    const auto rows = datakit::propTableDefaultRows();
    // The writer gives nothing for a list of only three rows, so a short table is made through a
    // fault flag and not by passing fewer rows.
    EXPECT_TRUE(datakit::writePropTable(std::vector<datakit::PropTableRow>(3)).empty());
    for (u32 fault : {datakit::PROP_TABLE_FAULT_SHORT, datakit::PROP_TABLE_FAULT_NAME_OUTSIDE,
                      datakit::PROP_TABLE_FAULT_CREATE_35, datakit::PROP_TABLE_FAULT_UNTERMINATED,
                      datakit::PROP_TABLE_FAULT_ROW_OFFSET}) {
        // A refused file must leave nothing half applied: the table does not count as loaded, and
        // row 1000, a room in a good file, still has type 0.
        EXPECT_FALSE(load(rows, fault)) << fault;
        EXPECT_FALSE(propDefTableLoaded());
        EXPECT_EQ(propDefGetType(1000), 0u) << fault;
    }
    // The last load uses the same rows without a fault, which shows that the refusals came from
    // the faults and that a failed load does not block a later one.
    EXPECT_TRUE(load(rows));
}

TEST_F(PropTable, KeyFileListsEveryDefinitionAndKeepsTheOldOne) {
    ASSERT_TRUE(load(datakit::propTableDefaultRows()));
    propWriteKeyHeader();
    // The second call finds the file written by the first and moves it to the .bak name. Both
    // calls write the same rows, so the two files can be held to the same checks.
    propWriteKeyHeader();
    for (const char* name : {"propsetup/data/prop_key.h", "propsetup/data/prop_key.h.bak"}) {
        const Bytes bytes = get(name);
        const std::string text(bytes.begin(), bytes.end());
        // rfind with position 0 can match only at the very start, so this tests that the text
        // begins with the first row. In the check after it the room's number is its row less 974:
        // 1224 - 974 = 250.
        EXPECT_EQ(text.rfind("prop_0=0\n", 0), 0u) << name;
        EXPECT_NE(text.find("room_250=1224\n"), std::string::npos) << name;
    }
}

// Only static, preloaded, not yet loaded rows below 944 get their model from the preload.
TEST_F(PropTable, CreatePropsLoadsOnlyStaticPreloadedRows) {
    datakit::ModelDesc box;
    box.materials = {datakit::MaterialDesc{-1, 0x400000u, 0}};
    datakit::ModelPartDesc part;
    part.passes[0] = datakit::boxPrimitives({0, 0, 0}, {1, 1, 1}, 0, 3, 0x7F7F7F7Fu);
    box.parts = {part};
    put(datakit::modelPreloadPath("mesh_box"), datakit::writeModel(box));
    put(datakit::modelPreloadPath("mesh_late"), datakit::writeModel(box));
    // Both model files exist, but only this one is queued and preloaded. Row 8 therefore stays
    // empty because its model was not preloaded, not because the file is missing.
    preloadAddModel("mesh_box", nullptr);
    preloadExec();
    auto rows = datakit::propTableDefaultRows();
    rows[5] = {1, "static_box", "mesh_box", 0xFFFF, 0, 0, 0};
    rows[6] = {1, "animated_box", "mesh_box", 4, 0, 0, 0};
    rows[7] = {1, "loaded_box", "mesh_box", 0xFFFF, 0, 0, 0};
    rows[8] = {1, "late_box", "mesh_late", 0xFFFF, 0, 0, 0};
    // Rows 943 and 944 are identical apart from their place, so they pin the end of the range: the
    // last row inside gets a model and the first one outside does not.
    rows[943] = {1, "last_box", "mesh_box", 0xFFFF, 0, 0, 0};
    rows[944] = {1, "high_box", "mesh_box", 0xFFFF, 0, 0, 0};
    ASSERT_TRUE(load(rows));
    // Only the address of this header is compared. Row 7 must keep it even though its model name
    // is preloaded and would otherwise qualify.
    ModelHeader* already = reinterpret_cast<ModelHeader*>(memAlloc(sizeof(ModelHeader), MEM_LEVEL));
    propDefSetModel(7, already);
    propCreateProps();
    EXPECT_NE(propDefGetModel(5), nullptr);
    EXPECT_EQ(propDefGetModel(5), propDefGetModel(943)) << "one model per file";
    EXPECT_EQ(propDefGetModel(6), nullptr) << "animated";
    EXPECT_EQ(propDefGetModel(7), already) << "loaded before";
    EXPECT_EQ(propDefGetModel(8), nullptr) << "not preloaded";
    EXPECT_EQ(propDefGetModel(944), nullptr) << "above the preloaded range";
}

// ---- The passes ------------------------------------------------------------------------------

class PropPasses : public PropCore {
protected:
    // Each prop gets a definition of its own, from row 100 up, so changing one prop's flags or
    // model does not touch another. The model is set before propCreate, which builds the instance
    // from it.
    PropRecord* object(u32 defFlags, i32 skin = 0) {
        const i32 def = 100 + defs_++;
        propDefSetModel(def, makeModel(1, 0, skin));
        propGetDef(def)->defFlags = defFlags;
        PropRecord* p = propCreate(def, nullptr, nullptr, 0, 0);
        // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that
        // returns void.
        EXPECT_TRUE(p && p->model);
        return p;
    }
    // One whole frame. The frame memory is flipped and reset before the passes and not after them,
    // so the matrices they leave can still be read by the checks that follow.
    static void tick(i32 ticks = 1) {
        gameTicks = ticks;
        memdbFlip();
        memsbFrameReset();
        propUpdate();
        propTick();
    }
    i32 defs_ = 0;
};

// Each callback shifts the number one decimal place and adds its slot, so the digits read from
// left to right give the order of the calls.
u32 g_order;
void slot3Frees(PropRecord* p, i32) {
    g_order = g_order * 10 + 3;
    propFree(p);
}
void slot5(PropRecord*, i32) { g_order = g_order * 10 + 5; }
void noMatrix(PropRecord*, i32) {}

// Flag 0x200 keeps a prop active, 0x20 keeps it out even when 0x200 is set, and 0x40 lets it in
// only when a view saw it. With no flags it needs a forced move, frame flag 2. The list keeps the
// order of creation.
TEST_F(PropPasses, ActiveListByDefinitionFlags) {
    PropRecord* always = object(0x200);
    PropRecord* never = object(0x20 | 0x200);
    PropRecord* seen = object(0x40);
    PropRecord* unseen = object(0x40);
    PropRecord* idle = object(0);
    PropRecord* forced = object(0);
    seen->viewMask = 1;
    forced->frameFlags = 2;
    propBuildActiveList();
    std::vector<PropRecord*> active;
    for (PropRecord* p = propActiveListHead(); p; p = p->next.get()) active.push_back(p);
    EXPECT_EQ(active, (std::vector<PropRecord*>{always, seen, forced}));
    (void)never, (void)unseen, (void)idle;
    // A forced move keeps the prop active a second frame.
    forced->prevFrameFlags = forced->frameFlags;
    forced->frameFlags = 0;
    propBuildActiveList();
    // Two props remain. The forced one stays through its previous frame's flags, while seen has
    // dropped out although the test did not touch its viewMask, so being seen counts for one build
    // only.
    EXPECT_EQ(propActiveListHead()->next.get()->next.get(), nullptr);
    EXPECT_EQ(propActiveListHead()->next.get(), forced);
}

TEST_F(PropPasses, MatrixHookWritingNothingGivesIdentityAndAValidMatrix) {
    PropRecord* p = object(0x200, 2);
    // The hook takes over the posing but writes no matrix. Both bones must still read as identity,
    // and the prop must be marked posed, since attached props rely on that flag.
    propSetCallback(p, PROP_CALLBACK_MATRIX, noMatrix);
    tick();
    ASSERT_TRUE(p->model->boneMatrices);
    const Matrix4* bones = reinterpret_cast<const Matrix4*>(p->model->boneMatrices.get());
    EXPECT_EQ(bones[1].m[0], 1.0f);
    EXPECT_EQ(bones[0].m[5], 1.0f);
    EXPECT_NE(p->flags & PROP_FLAG_POSED, 0u);
    EXPECT_NE(p->marks & 1u, 0u);
}

TEST_F(PropPasses, AFreeDuringSlot3SkipsSlots5And6) {
    PropRecord* p = object(0x200);
    PropRecord* q = object(0x200);
    // p also has a slot 5 callback, so calling it after the free would give 355 instead of 35.
    propSetCallback(p, PROP_CALLBACK_EARLY_UPDATE, slot3Frees);
    propSetCallback(p, PROP_CALLBACK_AFTER_UPDATE1, slot5);
    propSetCallback(q, PROP_CALLBACK_AFTER_UPDATE1, slot5);
    g_order = 0;
    tick();
    EXPECT_EQ(g_order, 35u);  // p's slot 3, then only q's slot 5
    EXPECT_FALSE(propIsLive(p));
}

TEST_F(PropPasses, MovesFlagMirrorsAndVelocity) {
    PropRecord* p = object(0x200);
    // This first tick records where the prop stands, so that the later ticks measure only the
    // moves made here. Clearing mirrorModes then makes a newly set bit visible.
    tick();
    p->mirrorModes = 0;
    p->position[1] += 1.0f;
    // One unit over two ticks gives 0.5: the velocity is per tick, not per frame.
    tick(2);
    EXPECT_EQ(p->mirrorModes, 0u) << "a vertical move keeps the reflections";
    EXPECT_EQ(p->moveVelocity[1], 0.5f);
    EXPECT_NE(p->frameFlags & 0x100, 0u);
    p->position[0] += 1.0f;
    // A sideways move in a paused frame: the reflections are still marked, the velocity is 0
    // instead of a division by zero ticks, and the previous position catches up, so the move is
    // not counted again later.
    tick(0);
    EXPECT_NE(p->mirrorModes & 0x80000000u, 0u);
    EXPECT_EQ(p->moveVelocity[0], 0.0f) << "no ticks, no velocity";
    EXPECT_EQ(p->prevPosition[0], p->position[0]);
}

// A held prop's bone 0 is the parent's part with the grip correction its type asks.
TEST_F(PropPasses, HeldPropsHangByTheirGrip) {
    // Weapon 3 gets part 0 in its first grip column and none, -1, in its second. Attach flag 1
    // picks the first column and 2 the second.
    gunSetHeldWeaponGripForTests(3, 0, 0);
    gunSetHeldWeaponGripForTests(3, 1, -1);
    const f32 PI = 3.14159265f, HALF_PI = 1.5707964f;
    const struct {
        u32 type;
        u32 attachFlags;
        bool gripped;
    } cases[] = {
        {16, 1, true},   // first grip column: part 0
        {32, 1, true},
        {32, 2, false},                                // the second column names no part
        {32, 0, false},                                // not held by a grip
        {1, 1, false},                                 // type 1 hangs by its second grip only
        {2048, 1, false},
    };
    PropRecord* parent = object(0x200);
    for (const auto& c : cases) {
        PropRecord* held = object(0x200, 1);
        ModelPart* part = obPart(held->model->model.get(), 0);
        // Three different coordinates make a swapped or missing axis show up. The grip brings this
        // centre to the origin, hence the negated offsets in the expected matrix.
        part->centre[0] = 0.1f;
        part->centre[1] = 0.2f;
        part->centre[2] = 0.3f;
        held->type = c.type;
        held->heldWeapon = 3;
        propAttach(held, parent->model, 0, c.attachFlags);
        // A weapon on a parent is posed by its holder's pass: pose it here.
        static Matrix4 bones[1];
        held->model->boneMatrices = reinterpret_cast<f32*>(bones);
        // The parent has to count as posed, or the held prop would not take its place from the
        // parent's matrix.
        parent->flags |= PROP_FLAG_POSED;
        propAttachedMatrix(held);
        Matrix4 expected;
        if (c.gripped) mtxTranslationEuler(&expected, -0.1f, -0.2f, -0.3f, PI, -HALF_PI, 0.0f);
        else mtxIdentity(&expected);
        for (i32 k = 0; k < 16; ++k) EXPECT_NEAR(bones[0].m[k], expected.m[k], 1e-5f) << c.type << " word " << k;
        propFree(held);
    }
    // The grip table outlives the test, so the first column goes back to -1; the second is already
    // there.
    gunSetHeldWeaponGripForTests(3, 0, -1);
}

// A character's move adds its length to its distance statistic when over the square root
// of 0.001.
TEST_F(PropPasses, CharacterMovesAddToTheDistanceStatistic) {
    static u8 chr[64];
    // These globals are put back at the end. The test uses no fatal assertion, so a failed check
    // does not skip that.
    const i32 savedState = g_gameState, savedPlayers = g_gameSetupCurrent.playerCount;
    g_gameState = GAME_STATE_PLAYING;
    g_gameSetupCurrent.playerCount = 3;
    // The hook sends every character to row 2, so the statistic is read from that row and no real
    // character record is needed behind chr.
    g_statsHooks.chrRow = [](const ChrRecord*) { return 2; };
    statsClearAll();
    PropRecord* p = object(0);
    p->type = 8;
    p->ext = chr;
    gameTicks = 1;
    // The move is 0.3 by 0.4, so its length is 0.5. The step of 0.03 that follows has a square of
    // 0.0009, under the limit of 0.001, and adds nothing.
    p->position[0] += 0.3f;
    p->position[2] += 0.4f;
    propRefreshMoved(p);
    EXPECT_NEAR(statsGet(42, 2), 0.5f, 1e-6f);
    p->position[0] += 0.03f;  // below the threshold
    propRefreshMoved(p);
    EXPECT_NEAR(statsGet(42, 2), 0.5f, 1e-6f);
    p->type = 1;  // not a character
    // A full unit is far above the limit, so only the changed type can keep it out of the
    // statistic.
    p->position[0] += 1.0f;
    propRefreshMoved(p);
    EXPECT_NEAR(statsGet(42, 2), 0.5f, 1e-6f);
    statsHooksReset();
    statsClearAll();
    g_gameState = savedState;
    g_gameSetupCurrent.playerCount = savedPlayers;
}

TEST_F(PropPasses, AttachedPropsFollowTheirParent) {
    PropRecord* parent = object(0x200);
    PropRecord* held = object(0x200, 1);
    parent->position[0] = 5;
    parent->position[1] = 1;
    parent->yaw = 30;
    propAttach(held, parent->model, 0, 0);
    tick();
    EXPECT_EQ(held->position[0], 5.0f);
    EXPECT_EQ(held->yaw, 30.0f);
    EXPECT_NE(held->flags & PROP_FLAG_POSED, 0u);
    // A parent whose matrix is not valid this frame: 0.75 above it.
    parent->flags &= ~PROP_FLAG_POSED;
    // Called directly because a whole tick would pose the parent again. The parent stands at
    // height 1, so the held prop ends at 1 + 0.75 = 1.75.
    propFollowParent(held);
    EXPECT_EQ(held->position[1], 1.75f);
    // Detach at the end of a tick.
    held->frameFlags |= 1;
    propTick();
    EXPECT_EQ(held->parentModel.get(), nullptr);
}

}  // namespace

namespace {

// The copy of a put-away gun worn on a character goes by its definition: only the one hung on
// that character, and only once.
TEST_F(PropPasses, AWornCopyIsFreedByItsDefinitionFromItsWearerOnly) {
    PropRecord* wearer = object(0x200);
    PropRecord* other = object(0x200);
    PropRecord* gun = object(0x200, 1);
    PropRecord* knife = object(0x200, 1);
    // Made from the same definition as gun, so the two differ only in who wears them. A free that
    // went by definition alone would take this one too.
    PropRecord* othersGun = propCreate(gun->def, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(othersGun && othersGun->model);
    propAttach(gun, wearer->model, 0, 0);
    propAttach(knife, wearer->model, 0, 0);
    propAttach(othersGun, other->model, 0, 0);
    // The return value is the number of copies freed. The knife hangs on the same wearer and
    // survives because its definition differs.
    EXPECT_EQ(propChrFreeHeldOfDef(wearer, gun->def), 1);
    EXPECT_FALSE(propIsLive(gun));
    EXPECT_TRUE(propIsLive(knife));
    EXPECT_TRUE(propIsLive(othersGun));
    EXPECT_EQ(propChrFreeHeldOfDef(wearer, othersGun->def), 0) << "the wearer has none left";
    EXPECT_EQ(propChrFreeHeldOfDef(nullptr, knife->def), 0);
}

}  // namespace
