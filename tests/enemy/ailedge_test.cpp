// Ledges: a step that lowers the floor by more than 0.85 starts a fall; one of exactly 0.85
// is walked down. The character walks on its root motion from an upper room through an
// opening into a room whose floor lies lower; on a sliding slope its step is pushed downhill.
#include "world/movetest.h"

#include "character/chrrecord.h"
#include "enemy/aicore.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "sound/soundrecord.h"
#include "world/floor.h"

#include <cmath>
#include <cstring>

namespace {

class AiLedge : public MoveFixture {
protected:
    GameSetup savedSetup_{};
    void SetUp() override {
        MoveFixture::SetUp();
        savedSetup_ = g_gameSetupCurrent;
        g_gameState = GAME_STATE_LOADING;
        g_gameSetupCurrent.level = 10;
        g_gameSetupCurrent.playerCount = 1;
        g_gameSetupCurrent.gameMode = 2;
        chrAllocRecords();
        const u32 bytes = 2 * MODEL_PART_SIZE + sizeof(ModelHeader);
        u8* block = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
        std::memset(block, 0, bytes);
        auto* h = reinterpret_cast<ModelHeader*>(block + 2 * MODEL_PART_SIZE);
        h->partCount = 2;
        h->scale = 1.0f;
        PropDef* d = propGetDef(0);
        d->type = PROP_TYPE_CHR;
        d->model = h;
        d->animation = 0;
        d->modelName = nullptr;
    }
    void TearDown() override {
        chrActiveClear();
        chrLevelEnd();
        g_gameState = 0;
        g_gameSetupCurrent = savedSetup_;
        MoveFixture::TearDown();
    }
    // A character going home, falling at height y over the lower room.
    ChrRecord* fallingAt(f32 y) {
        ChrRecord* chr = chrRecordOf(chrSpawn(0, 0, 1, 15.0f, y, 5.0f, 0.0f, -1, 1, 0, 0));
        if (!chr) return nullptr;
        chrSetRoom(1, 2);
        chr->behaviour[0] = chr->pendingBehaviour[0] = aiMask(AIB_RETURN).lo;
        chr->moveMode |= CHR_MOVE_FALLING;
        return chr;
    }
    void loadLedge(f32 h) {
        datakit::BgLevelDesc level;
        level.textureRows = {{1, 0}};
        level.materials = {{0, 0, 0}};
        level.rooms = {datakit::bgBoxRoom({0, h, 0}, {10, h + 4, 10}, 0, 0, {{1, 3, 7, h, h + 2}}),
                       datakit::bgBoxRoom({10, 0, 0}, {20, 4, 10}, 0, 0, {{0, 3, 7, h, h + 2}})};
        datakit::BgPortalDesc p;
        p.roomA = 1;
        p.roomB = 2;
        p.normal = {1, 0, 0};
        p.verts = {{10, h, 3}, {10, h, 7}, {10, h + 2, 7}, {10, h + 2, 3}};
        level.portals = {p};
        level.rooms[0].portals = {1};
        level.rooms[1].portals = {1};
        loadLevel(level);
    }
};

TEST_F(AiLedge, ADropOfMoreThan085StartsAFall) {
    struct Case {
        f32 height;
        bool falls;
    };
    for (const Case& k : {Case{0.85f, false}, Case{0.86f, true}}) {
        SCOPED_TRACE(k.height);
        loadLedge(k.height);
        PropRecord* o = chrSpawn(0, 0, 1, 9.5f, k.height, 5.0f, 90.0f, -1, 1, 0, 0);
        ChrRecord* chr = chrRecordOf(o);
        ASSERT_NE(chr, nullptr);
        chrSetRoom(1, 1);
        o->yaw = o->yaw2 = 90.0f;  // facing +x
        chr->floorHeight = k.height;
        bool fell = false;
        for (i32 i = 0; i < 8 && !fell; ++i) {
            o->model->trackA.rootDelta[0] = o->model->trackA.rootDelta[1] = 0.0f;
            o->model->trackA.rootDelta[2] = 0.2f;
            aiMoveByAnimation(o);
            fell = chr->moveMode & CHR_MOVE_FALLING;
        }
        EXPECT_EQ(fell, k.falls);
        EXPECT_GT(o->position[0], 10.0f) << "over the edge";
        if (!k.falls) {
            EXPECT_NEAR(o->position[1], 0.0f, 1e-4f) << "walked down onto the lower floor";
        }
        propFree(o);
        chrResetRecords();
    }
}

// A fall that ends on a deadly floor kills; one on ordinary ground lands.
TEST_F(AiLedge, AFallOntoADeadlyFloorKills) {
    for (const bool deadly : {false, true}) {
        SCOPED_TRACE(deadly);
        loadLedge(3.0f);
        const Vector3 below = {15.0f, 1.0f, 5.0f};
        void* face = nullptr;
        floorGetHeight(&below, 0.5f, 0.0f, &face, nullptr, 1, 0);
        ASSERT_NE(face, nullptr);
        FloorFace* f = static_cast<FloorFace*>(face);
        if (deadly) f->flags |= 0x4;
        else f->flags &= ~0x4;
        ChrRecord* chr = fallingAt(2.0f);
        ASSERT_NE(chr, nullptr);
        PropRecord* o = chr->obj.get();
        for (i32 i = 0; i < 60 && !(chr->flags1 & 0x100) && (chr->moveMode & CHR_MOVE_FALLING); ++i) aiFallStep(o);
        EXPECT_EQ(aiWord(chr->pendingBehaviour) == aiBit(AIB_DEAD), deadly);
        EXPECT_EQ((chr->flags1 & 0x100) != 0, deadly);
        EXPECT_EQ((chr->moveMode & CHR_MOVE_FALLING) != 0, deadly) << "the living land";
        propFree(o);
        chrResetRecords();
    }
}

// A step on a sliding face is pushed downhill along the face's normal, by the frame's seconds
// over the normal's length; the same face without the slide flag only carries the step.
TEST_F(AiLedge, ASlidingSlopePushesTheStepDownhill) {
    // A face falling away towards +x at 45 degrees: its normal (1, 1, 0) has length sqrt 2.
    static struct {
        FloorFace face;
        FloorVertex v[3];
    } slope;
    slope.face = FloorFace{};
    slope.face.vertexCount = 3;
    slope.v[0] = {0, 0, 0, 0, 0, 0};
    slope.v[1] = {0, 0, 1, 0, 0, 0};
    slope.v[2] = {1, -1, 0, 0, 0, 0};
    const i32 savedTicks = gameTicks;
    gameTicks = 1;
    for (const bool slides : {false, true}) {
        SCOPED_TRACE(slides);
        loadLedge(0.5f);
        PropRecord* o = chrSpawn(0, 0, 1, 15.0f, 0.0f, 5.0f, 0.0f, -1, 1, 0, 0);
        ChrRecord* chr = chrRecordOf(o);
        ASSERT_NE(chr, nullptr);
        chrSetRoom(1, 2);
        o->yaw = o->yaw2 = 0.0f;  // facing +z
        chr->floorHeight = 0.0f;
        slope.face.flags = slides ? 0x2 : 0;
        chr->floor = &slope.face;
        o->model->trackA.rootDelta[0] = o->model->trackA.rootDelta[1] = 0.0f;
        o->model->trackA.rootDelta[2] = 0.1f;
        aiMoveByAnimation(o);
        EXPECT_NEAR(o->position[2], 5.1f, 1e-4f) << "the step itself";
        EXPECT_NEAR(o->position[0], 15.0f + (slides ? 1.0f / (60.0f * std::sqrt(2.0f)) : 0.0f), 1e-5f);
        propFree(o);
        chrResetRecords();
    }
    gameTicks = savedTicks;
}

// A body that was dying when it fell thuds down where it lands (not in a frame without ticks),
// then lies dead; the living land without the thud.
TEST_F(AiLedge, ADyingBodyThudsWhereItLandsInFramesWithTicks) {
    struct Case {
        bool dying;
        i32 ticks;
        i32 thuds;
    };
    const i32 savedTicks = gameTicks;
    for (const Case& k : {Case{true, 1, 1}, Case{true, 0, 0}, Case{false, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << "dying " << k.dying << " ticks " << k.ticks);
        loadLedge(3.0f);
        // Standing on the lower floor: the first fall step meets it.
        ChrRecord* chr = fallingAt(0.0f);
        ASSERT_NE(chr, nullptr);
        PropRecord* o = chr->obj.get();
        if (k.dying) chr->moveMode |= CHR_MOVE_DYING;
        gameTicks = k.ticks;
        soundRecordClear();
        aiFallStep(o);
        i32 thuds = 0;
        for (i32 i = 0; i < soundRecordCount(); ++i) thuds += soundRecordAt(i) == 2936;
        EXPECT_EQ(thuds, k.thuds);
        EXPECT_FALSE(chr->moveMode & CHR_MOVE_FALLING) << "landed";
        EXPECT_EQ(aiWord(chr->pendingBehaviour) == aiBit(AIB_DEAD), k.dying);
        EXPECT_EQ((chr->flags1 & 0x100) != 0, k.dying);
        propFree(o);
        chrResetRecords();
    }
    soundRecordClear();
    gameTicks = savedTicks;
}

}  // namespace
