// The object records' life (allocation with and without fixed handles, initialisation,
// release), the prop table file and the tick's passes.
#include "model/obinstance_fixture.h"

#include "core/file.h"
#include "core/filetest.h"
#include "core/maths.h"
#include "core/time.h"
#include "datakit/proptable.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class PropCore : public ObInstanceFixture {
protected:
    void SetUp() override {
        ObInstanceFixture::SetUp();
        savedLevel_ = g_gameSetupCurrent.level;
        g_gameSetupCurrent.level = 10;
        propRegistryClear();
        propReset();
    }
    void TearDown() override {
        g_gameSetupCurrent.level = savedLevel_;
        propRegistryClear();
        ObInstanceFixture::TearDown();
    }
    i32 savedLevel_ = 0;
};

TEST_F(PropCore, FixedHandleFarAboveTheMarkFreesTheSkippedRecords) {
    propCreate(1, nullptr, nullptr, 0, 0);
    const u32 handle = (10u << PROP_HANDLE_SHIFT) | 77u;
    PropRecord* fixed = propCreateOfType(1, 1, nullptr, nullptr, nullptr, 0, handle);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->handle, handle);
    EXPECT_EQ(propCount(), 11);
    EXPECT_FALSE(propHasRoomFor(PROP_MAX - 11 - 4 + 9 + 1));
    // The skipped records 1..9 are reused first, in index order, with serials above 77.
    PropRecord* next = propCreate(1, nullptr, nullptr, 0, 0);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next - propGetArray(), 1);
    EXPECT_GT(next->handle & 0x3FFFFF, 77u);
    // A live occupant is destroyed first and the free count ends where it was.
    const i32 freeBefore = propRelease(propCreate(1, nullptr, nullptr, 0, 0)) - 1;
    PropRecord* again = propCreateOfType(1, 1, nullptr, nullptr, nullptr, 0, (1u << PROP_HANDLE_SHIFT) | 500u);
    ASSERT_EQ(again, next);
    EXPECT_EQ(again->handle & 0x3FFFFF, 500u);
    EXPECT_EQ(propRelease(propCreate(1, nullptr, nullptr, 0, 0)) - 1, freeBefore);
}

TEST_F(PropCore, RefusedAllocationsGiveNull) {
    EXPECT_EQ(propCreate(-1, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(propCreate(PROPDEF_COUNT, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(propCreateOfType(1, 1, nullptr, nullptr, nullptr, 0, (700u << PROP_HANDLE_SHIFT) | 1u), nullptr);
    g_gameSetupCurrent.level = LEVEL_MENUS;
    propReset();
    for (i32 i = 0; i < PROP_MAX_MENUS; ++i) ASSERT_NE(propCreate(1, nullptr, nullptr, 0, 0), nullptr) << i;
    EXPECT_EQ(propCreate(1, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(propCreateOfType(1, 1, nullptr, nullptr, nullptr, 0, (20u << PROP_HANDLE_SHIFT) | 1u), nullptr);
}

TEST_F(PropCore, SerialWrapsToOneNeverZero) {
    PropRecord* a = propCreateOfType(1, 1, nullptr, nullptr, nullptr, 0, (0u << PROP_HANDLE_SHIFT) | 0x3FFFFEu);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(propCreate(1, nullptr, nullptr, 0, 0)->handle & 0x3FFFFF, 0x3FFFFFu);
    EXPECT_EQ(propCreate(1, nullptr, nullptr, 0, 0)->handle & 0x3FFFFF, 1u);
}

TEST_F(PropCore, InitialisationByAnglesAndType) {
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
        propGetDef(30)->type = c.type;
        PropRecord* p = propCreate(30, nullptr, c.angles, 0, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->rotationMode, c.mode) << c.angles[0];
        EXPECT_EQ(p->flags, c.flags) << c.type;
        EXPECT_EQ(p->useRangeSq, c.range) << c.type;
        EXPECT_EQ(p->yaw2, c.angles[1]);
        EXPECT_EQ(p->mirrorModes, 0x80000000u);
        EXPECT_EQ(p->usePrompt, 644);
        EXPECT_EQ(p->breakPieceSet, -1);
    }
}

// ---- The prop table file -------------------------------------------------------------------

class PropTable : public FileFixture {
protected:
    void SetUp() override {
        FileFixture::SetUp();
        propDefsClear();
    }
    void TearDown() override {
        propDefsClear();
        FileFixture::TearDown();
    }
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
    EXPECT_TRUE(datakit::writePropTable(std::vector<datakit::PropTableRow>(3)).empty());
    for (u32 fault : {datakit::PROP_TABLE_FAULT_SHORT, datakit::PROP_TABLE_FAULT_NAME_OUTSIDE,
                      datakit::PROP_TABLE_FAULT_CREATE_35, datakit::PROP_TABLE_FAULT_UNTERMINATED,
                      datakit::PROP_TABLE_FAULT_ROW_OFFSET}) {
        EXPECT_FALSE(load(rows, fault)) << fault;
        EXPECT_FALSE(propDefTableLoaded());
        EXPECT_EQ(propDefGetType(1000), 0u) << fault;
    }
    EXPECT_TRUE(load(rows));
}

TEST_F(PropTable, KeyFileListsEveryDefinitionAndKeepsTheOldOne) {
    ASSERT_TRUE(load(datakit::propTableDefaultRows()));
    propWriteKeyHeader();
    propWriteKeyHeader();
    for (const char* name : {"propsetup/data/prop_key.h", "propsetup/data/prop_key.h.bak"}) {
        const Bytes bytes = get(name);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.rfind("prop_0=0\n", 0), 0u) << name;
        EXPECT_NE(text.find("room_250=1224\n"), std::string::npos) << name;
    }
}

// ---- The passes ------------------------------------------------------------------------------

class PropPasses : public PropCore {
protected:
    PropRecord* object(u32 defFlags, i32 skin = 0) {
        const i32 def = 100 + defs_++;
        propDefSetModel(def, makeModel(1, 0, skin));
        propGetDef(def)->defFlags = defFlags;
        PropRecord* p = propCreate(def, nullptr, nullptr, 0, 0);
        EXPECT_TRUE(p && p->model);
        return p;
    }
    static void tick(i32 ticks = 1) {
        gameTicks = ticks;
        memdbFlip();
        memsbFrameReset();
        propUpdate();
        propTick();
    }
    i32 defs_ = 0;
};

u32 g_order;
void slot3Frees(PropRecord* p, i32) {
    g_order = g_order * 10 + 3;
    propFree(p);
}
void slot5(PropRecord*, i32) { g_order = g_order * 10 + 5; }
void noMatrix(PropRecord*, i32) {}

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
    EXPECT_EQ(propActiveListHead()->next.get()->next.get(), nullptr);
    EXPECT_EQ(propActiveListHead()->next.get(), forced);
}

TEST_F(PropPasses, MatrixHookWritingNothingGivesIdentityAndAValidMatrix) {
    PropRecord* p = object(0x200, 2);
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
    tick();
    p->mirrorModes = 0;
    p->position[1] += 1.0f;
    tick(2);
    EXPECT_EQ(p->mirrorModes, 0u) << "a vertical move keeps the reflections";
    EXPECT_EQ(p->moveVelocity[1], 0.5f);
    EXPECT_NE(p->frameFlags & 0x100, 0u);
    p->position[0] += 1.0f;
    tick(0);
    EXPECT_NE(p->mirrorModes & 0x80000000u, 0u);
    EXPECT_EQ(p->moveVelocity[0], 0.0f) << "no ticks, no velocity";
    EXPECT_EQ(p->prevPosition[0], p->position[0]);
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
    propFollowParent(held);
    EXPECT_EQ(held->position[1], 1.75f);
    // Detach at the end of a tick.
    held->frameFlags |= 1;
    propTick();
    EXPECT_EQ(held->parentModel.get(), nullptr);
}

}  // namespace
