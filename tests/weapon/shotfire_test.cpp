// Projectile creation and set-up, flight and hit tests on the row of rooms, the queries on
// the last model hit, near misses and the impact alerts.
#include "weapon/shottest.h"

#include "character/chrrecord.h"
#include "character/chrshotlink.h"
#include "game/game.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "weapon/mark.h"

#include <cstring>

using ShotCreation = ShotFixture;

// The length of the direction carries the throw strength: 0.055 of it is lost and the rest is
// scaled by 7.142857 and 0.55. For 0.2 that is 0.145 x 7.142857 x 0.55, about 0.57. Lengths at or
// below 0.055 are held at speed 0 instead of turning negative, and the zero vector has to pass
// without a division by its own length.
TEST_F(ShotCreation, AThrownKnifeTakesItsSpeedFromTheThrowStrength) {
    struct Case {
        f32 length, speed;
    };
    const Case cases[] = {{0.055f, 0.0f}, {0.2f, (0.2f - 0.055f) * 7.142857f * 0.55f}, {0.01f, 0.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        const Vector3 start = {5, 1, 5}, dir = {0, 0, c.length};
        ProjectileRecord* r = shotFire(SHOT_TYPE_KNIFE, nullptr, &start, &dir, nullptr, nullptr, nullptr, 3, 0, 0, 0);
        ASSERT_TRUE(r) << c.length;
        EXPECT_NEAR(r->speed, c.speed, 1e-5f) << c.length;
        // The direction lies along z, so the whole speed must show up in vel.z. A NaN from
        // normalising the zero vector would fail this comparison too.
        EXPECT_NEAR(r->vel.z, c.speed, 1e-5f) << c.length;
        EXPECT_GE(r->vel.z, 0.0f) << "the knife never flies back at the thrower";
    }
}

// With a null block the record falls back to speed 1, damage scale 0 and weapon id -1. The 0x40
// argument is joined to 0x98 by OR, giving 0xD8, and the last argument arrives unchanged in extra.
TEST_F(ShotCreation, AShotWithoutABlockOrOwnerGetsTheNeutralWordsAndNoRoom) {
    const Vector3 start = {5, 1, 5}, dir = {0, 0, 1};
    ProjectileRecord* r = shotFire(3, nullptr, &start, &dir, nullptr, nullptr, nullptr, 2, 0, 0x40, 77);
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->speed, 1.0f);
    EXPECT_FLOAT_EQ(r->damageScale, 0.0f);
    EXPECT_EQ(r->weaponId, -1);
    EXPECT_EQ(r->room, SHOT_NO_ROOM);
    EXPECT_EQ(r->flags, 0x98u | 0x40u);
    EXPECT_EQ(r->extra, 77u);
    EXPECT_EQ(r->fromSource, 1u);
    EXPECT_EQ(r->keepAlive, 1u);
    EXPECT_EQ(r->stuckPart, -1);
    EXPECT_EQ(r->loopSound, -1);
    // The aim point lies 100 units from the start along the direction: 5 + 100 = 105.
    EXPECT_FLOAT_EQ(r->aimPoint.z, 105.0f);
    // The first hit test finds the room under the shot.
    Vector3 p, n;
    const Vector3 step = {0, 0, 0.5f};
    shotTraceSegment(r, &step, &p, &n, 0);
    EXPECT_EQ(r->room, 1);

    // The block is an array of 32-bit words that keeps its floats as bit patterns, hence the
    // memcpy; a plain assignment would convert 0.75 to the integer 0. The damage type is an
    // integer word, so it is assigned directly, and it comes back as weaponId.
    u32 block[43] = {};
    const f32 scale = 0.75f, speed = 2.5f;
    std::memcpy(&block[SHOT_BLOCK_DAMAGE_SCALE], &scale, 4);
    std::memcpy(&block[SHOT_BLOCK_SPEED], &speed, 4);
    block[SHOT_BLOCK_DAMAGE_TYPE] = 5;
    // With a muzzle point given, pos and prevPos both begin there (z 6) while origin keeps the
    // start point (z 5). A prevPos left at the start would describe a stretch the shot did not
    // fly.
    const Vector3 muzzle = {5, 1, 6};
    r = shotFire(3, &muzzle, &start, &dir, block, nullptr, nullptr, 2, 0, 0, 0);
    EXPECT_FLOAT_EQ(r->speed, 2.5f);
    EXPECT_FLOAT_EQ(r->vel.z, 2.5f);
    EXPECT_FLOAT_EQ(r->damageScale, 0.75f);
    EXPECT_EQ(r->weaponId, 5);
    EXPECT_FLOAT_EQ(r->pos.z, 6.0f);
    EXPECT_FLOAT_EQ(r->origin.z, 5.0f);
    EXPECT_FLOAT_EQ(r->prevPos.z, 6.0f);
}

TEST_F(ShotCreation, ATracerWithoutAViewPlayerTrailsInEveryView) {
    const Vector3 start = {5, 1, 5}, dir = {0, 0, 1};
    ProjectileRecord* r = shotFire(2, nullptr, &start, &dir, nullptr, nullptr, nullptr, 2, 0, 0, 0);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->fx[0]);
    ASSERT_TRUE(r->fx[2]);
    EXPECT_FALSE(r->fx[1]);
    EXPECT_FALSE(r->fx[3]);
    EXPECT_EQ(r->fx[0]->viewMask, 0xFFFFu);
    EXPECT_EQ(r->fx[2]->viewMask, 0xFFFFu);
    EXPECT_FLOAT_EQ(r->fx[2]->rate, 1.0f);
    EXPECT_EQ(shotFiredByViewPlayer(r), 0);
    // Types 3 and 5 make no effects; other types are left to their handlers.
    EXPECT_TRUE(shotFire(5, nullptr, &start, &dir, nullptr, nullptr, nullptr, 2, 0, 0, 0));
    // A null result does not mean that no record was taken. The three shots of this test draw on
    // the same class, whose slots are handed out from 19 down: type 2 took 19, type 5 took 18, and
    // type 29 sits in 17.
    EXPECT_FALSE(shotFire(29, nullptr, &start, &dir, nullptr, nullptr, nullptr, 2, 0, 0, 0));
    EXPECT_EQ(shotPool[17].type, 29) << "the record stays live";
}

TEST_F(ShotCreation, APlayersFlameSprayMakesTenMarksInOneCall) {
    static ChrRecord owner;
    // Static storage survives a repeated run of the test, so the record is reset before its slot
    // is set.
    owner = ChrRecord{};
    owner.slot = 10;
    const Vector3 start = {5, 1, 5}, dir = {0, 0, 1};
    struct Case {
        i32 type, source, sprayArg, marks;
    };
    // The spray argument changes the count: type 21 makes ten marks with 0 but one with 1. Type 40
    // makes twenty with 0, and type 22 with source 6 makes none.
    const Case cases[] = {{21, 1, 0, 10}, {21, 1, 1, 1}, {40, 1, 0, 20}, {22, 6, 0, 0}};
    markInit();
    for (const Case& c : cases) {
        // Clearing the marks brings the cursor back to 0, so that it counts this case alone: the
        // second case reads 1, not 11.
        markClear(-1);
        shotSprayBurst(c.type, nullptr, &start, &dir, 1.0f, &owner, c.source, c.sprayArg);
        EXPECT_EQ(markCursor(), c.marks) << c.type << " " << c.source;
    }
    EXPECT_EQ(shotSprayBurst(21, nullptr, &start, &dir, 1.0f, nullptr, 1, 0), 0) << "no owner: no spray test";
    // Type 3 is not a spray type, so it gives 0 even with the owner and source that worked for
    // type 21.
    EXPECT_EQ(shotSprayBurst(3, nullptr, &start, &dir, 1.0f, &owner, 1, 0), 0);
    // Frames of 0 and of more than 10 ticks still have a divisor.
    for (i32 ticks : {0, 11}) {
        setTicks(ticks);
        EXPECT_EQ(shotSprayBurst(21, nullptr, &start, &dir, 1.0f, &owner, 1, 1), 1) << ticks;
    }
}

// ---- Flight and hit tests --------------------------------------------------------------------------
using ShotTrace = ShotFixture;

namespace {
// Builds the record through shotCreate instead of shotFire, so the caller chooses the room and the
// trace tests can start in a known one. It also clears fromSource, which is 1 on a shot made by
// shotFire.
ProjectileRecord* bulletAt(Vector3 pos, Vector3 vel, i32 room) {
    ProjectileRecord* r = shotCreate(3, &pos, &vel, 1.0f, nullptr, nullptr, 0, 0, room, 0, -1, 0.0f);
    r->fromSource = 0;
    return r;
}
}  // namespace

// Two stages work together here. The look-ahead finds the wall on the flight line at any distance
// and stores it in modelHit, hitPoint and lastHit; the trace then reports it once the step gets
// that far. The wall stands at z = 10: a step of 1 from z = 5 ends at 6 and returns null, while
// the same step from 9.5 would end at 10.5 and returns the room's prop.
TEST_F(ShotTrace, TheLookAheadReportsTheWallOnlyWhenTheStepReachesIt) {
    ProjectileRecord* r = bulletAt({5, 2, 5}, {0, 0, 1}, 1);
    shotModelLookAhead(r);
    ASSERT_EQ(r->modelHit.get(), bgRoomGetProp(1));
    EXPECT_NEAR(r->hitPoint.z, 10.0f, 1e-3f);
    EXPECT_EQ(r->lastHit.instance.get(), bgRoomGetProp(1)->model.get());
    Vector3 p, n;
    const Vector3 step = {0, 0, 1};
    EXPECT_EQ(shotTraceSegment(r, &step, &p, &n, 0), nullptr);
    r->pos.z = 9.5f;
    EXPECT_EQ(shotTraceSegment(r, &step, &p, &n, 0), bgRoomGetProp(1));
    EXPECT_NEAR(p.z, 10.0f, 1e-3f);
    // The normal points back against the flight, out of the wall.
    EXPECT_NEAR(n.z, -1.0f, 1e-3f);
    ModelHitRecord last;
    // A hit that the trace reports also becomes the global last hit, which the colour, texture and
    // sound queries read.
    obGetLastHit(&last);
    EXPECT_EQ(last.instance.get(), bgRoomGetProp(1)->model.get());
}

TEST_F(ShotTrace, TheLookAheadLeavesTheSavedLastHitAlone) {
    ModelHitRecord mark = {};
    // The 7 is just a marker: if the look-ahead let its own test overwrite the global last hit,
    // the part read back below would differ. Its result belongs in the record's lastHit until the
    // shot really arrives.
    mark.part = 7;
    obSaveLastHit(&mark);
    ProjectileRecord* r = bulletAt({5, 2, 5}, {0, 0, 1}, 1);
    shotModelLookAhead(r);
    ASSERT_TRUE(r->modelHit);
    ModelHitRecord now;
    obGetLastHit(&now);
    EXPECT_EQ(now.part, 7);
}

TEST_F(ShotTrace, AShotOutsideEveryRoomHitsNothing) {
    ProjectileRecord* r = bulletAt({-50, 2, -50}, {0, 0, 1}, SHOT_NO_ROOM);
    // Plants a stale look-ahead result. The trace must drop it when no room is found, or the shot
    // could still strike a wall of a room it is not in.
    r->modelHit = bgRoomGetProp(1);
    Vector3 p, n;
    const Vector3 step = {0, 0, 1};
    EXPECT_EQ(shotTraceSegment(r, &step, &p, &n, 0), nullptr);
    EXPECT_EQ(r->room, SHOT_NO_ROOM);
    EXPECT_FALSE(r->modelHit);
}

TEST_F(ShotTrace, CrossingIntoAnotherRoomLooksAheadThere) {
    // Through the portal at x = 20 (z 3..7, y 1..3) from room 2 into room 3.
    ProjectileRecord* r = bulletAt({19.5f, 2, 5}, {1, 0, 0.3f}, 2);
    shotModelLookAhead(r);
    EXPECT_FALSE(r->modelHit) << "room 2's walls leave the opening free";
    Vector3 p, n;
    const Vector3 step = {1, 0, 0.3f};
    // The step hits nothing but ends in room 3, so the trace must change the record's room and
    // repeat the look-ahead there. Without the repeat, modelHit would stay empty and the shot
    // would miss the far wall.
    EXPECT_EQ(shotTraceSegment(r, &step, &p, &n, 0), nullptr);
    EXPECT_EQ(r->room, 3);
    ASSERT_EQ(r->modelHit.get(), bgRoomGetProp(3));
    EXPECT_NEAR(r->hitPoint.x, 30.0f, 1e-3f) << "room 3's far wall, beside its own portal";
    EXPECT_NEAR(r->hitPoint.z, 8.15f, 1e-3f);
}

// ---- The last model hit ----------------------------------------------------------------------------
TEST(ShotQueries, ImpactSoundListsByClass) {
    struct Case {
        i32 soundClass;
        // The head holds the first ids in order and count is the full length without the closing
        // zero.
        std::vector<i32> head;
        size_t count;
    };
    const Case cases[] = {
        {0, {2859, 2860}, 20}, {3, {2954, 2978, 2859}, 14}, {12, {2963, 2974, 2975}, 3},
        {14, {2965, 2977}, 2},  {27, {2978, 2954, 2859}, 14}, {34, {2985}, 1},
        {1, {2952}, 1},
    };
    for (const Case& c : cases) {
        // The lists end with a zero entry, so the loop below finds the length by walking to it; a
        // list without one would be read past its end.
        const i32* list = shotImpactSoundList(c.soundClass);
        ASSERT_TRUE(list) << c.soundClass;
        size_t n = 0;
        while (list[n]) ++n;
        EXPECT_EQ(n, c.count) << c.soundClass;
        for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(list[i], c.head[i]) << c.soundClass;
    }
    // These are the last entries of the two lists: index 19 of 20 and index 13 of 14. They fit
    // unbroken runs, 2859 + 19 = 2878 and, after two leading ids, 2859 + 11 = 2870.
    EXPECT_EQ(shotImpactSoundList(0)[19], 2878);
    EXPECT_EQ(shotImpactSoundList(3)[13], 2870);
    // The valid classes end at 34, so -1 and 35 are the nearest values outside on either side. A
    // null list has to be checked for before it is walked.
    for (i32 outside : {-1, 35}) {
        EXPECT_EQ(shotImpactSoundList(outside), nullptr) << outside;
        const Vector3 p = {0, 0, 0};
        shotImpactSound(outside, 0, &p);  // plays nothing, reads nothing
    }
}

namespace {
// One rigid part of one pass-0 batch with a three-vertex collision polygon, laid out as a
// model file keeps it (the part before the header).
struct ColourModel {
    // The order of these two members matters, because the part is expected in memory ahead of the
    // header that counts it.
    ModelPart part;
    ModelHeader header;
};
alignas(16) ColourModel s_model;
ModelInstance s_instance;
ModelCollision s_collision;
ModelPolygon s_polygon;
// The second entry, with -1 in its last field, closes the batch list.
ModelBatch s_batches[2];
i8 s_indices[3] = {0, 1, 2};
// Each row is one vertex of four bytes. The sums are 61, 121, 181 and 241, chosen so that dividing
// by 3 leaves a remainder: the averages drop to 20, 40, 60 and 80.
u8 s_colours[3][4] = {{10, 20, 30, 40}, {20, 40, 60, 80}, {31, 61, 91, 121}};

// Rebuilds the static model and returns a hit on its only part and polygon. The index and colour
// tables are not rebuilt, so a test that changes them has to put them back itself.
ModelHitRecord colourModelHit() {
    std::memset(&s_model, 0, sizeof s_model);
    s_model.header.partCount = 1;
    s_batches[0] = {0, 0, 0, 3, 0};
    s_batches[1] = {0, 0, 0, 0, -1};
    s_model.part.batches[0] = s_batches;
    s_model.part.streams[0].colours = &s_colours[0][0];
    s_model.part.collision = &s_collision;
    s_collision = {};
    s_collision.polygonCount = 1;
    s_collision.polygons = &s_polygon;
    s_collision.indices = s_indices;
    s_polygon = {};
    s_polygon.vertexCount = 3;
    s_instance.model = &s_model.header;
    ModelHitRecord h = {};
    h.instance = &s_instance;
    h.part = 0;
    h.polygon = 0;
    h.texture = -1;
    return h;
}
}  // namespace

TEST(ShotQueries, TheHitColourAveragesThePolygonsVertexColours) {
    ModelHitRecord h = colourModelHit();
    obSaveLastHit(&h);
    // The first colour byte lands in the lowest byte of the word: 20, 40, 60 and 80 are 0x14,
    // 0x28, 0x3C and 0x50, read from the right.
    EXPECT_EQ(shotSampleHitColour(), 0x503C2814u) << "(10+20+31)/3 = 20, ...";
    s_polygon.vertexCount = 0;
    EXPECT_EQ(shotSampleHitColour(), 0x5f5f5f5fu) << "a polygon without vertices divides by nothing";
    s_polygon.vertexCount = 3;
    // A model without a colour stream gets the same grey 0x5f5f5f5f as an empty polygon, while an
    // index or polygon out of range gives 0. Callers can meet both values.
    s_model.part.streams[0].colours = nullptr;
    EXPECT_EQ(shotSampleHitColour(), 0x5f5f5f5fu);
    s_model.part.streams[0].colours = &s_colours[0][0];
    s_indices[2] = 9;
    EXPECT_EQ(shotSampleHitColour(), 0u) << "an index past the batch";
    s_indices[2] = 2;
    // The part has one polygon, so number 4 does not exist. The hit is saved again after each
    // change so that the queries see the new values.
    h.polygon = 4;
    obSaveLastHit(&h);
    EXPECT_EQ(shotSampleHitColour(), 0u);
    h.part = -1;
    obSaveLastHit(&h);
    EXPECT_EQ(shotSampleHitColour(), 0u);
    EXPECT_EQ(shotHitTexture(), -1);
    EXPECT_EQ(shotHitSoundClass(), 0);
    EXPECT_EQ(shotHitTakesDecals(), 0);
    // The last hit is global and outlives this test, so an empty one with part -1 replaces the hit
    // that points at the static model.
    ModelHitRecord none = {};
    none.part = -1;
    obSaveLastHit(&none);
}

// ---- Near misses and alerts -------------------------------------------------------------------------
class ShotNearMiss : public ShotFixture {
protected:
    // The base fixture goes first, since the characters are set up on top of it. If enter fails,
    // the ASSERT ends the set-up and the test body is skipped, so no test runs on records that
    // were not prepared. The three heads stand at z 5, 6 and 7, and their near misses are cleared
    // to frame 0.
    void SetUp() override {
        ShotFixture::SetUp();
        ASSERT_TRUE(chrs_.enter(props_, 3));
        ChrRecord* chrs = chrRecords();
        for (i32 i = 0; i < 3; ++i) {
            chrs[i].flags1 = 0x100;
            chrs[i].headPos[0] = 5.0f;
            chrs[i].headPos[1] = 1.7f;
            chrs[i].headPos[2] = 5.0f + static_cast<f32>(i);
            chrSetNearMiss(&chrs[i], 0, 0);
        }
        chrs[2].flags1 = 0;  // neither alert nor a civilian: never told
    }
    // Undoes the set-up in reverse: the characters leave while the base fixture still stands.
    void TearDown() override {
        chrs_.leave();
        ShotFixture::TearDown();
    }
    // A result of 0 means that the character was told nothing since the last clear, because the
    // tests use a level tick other than 0.
    static u32 nearMissFrame(i32 slot) {
        u32 f;
        chrGetNearMiss(&chrRecords()[slot], &f, nullptr);
        return f;
    }
    // Declared ahead of chrs_, which is handed this array, and so destroyed after it.
    PropRecord props_[3];
    ShotChrs chrs_;
};

TEST_F(ShotNearMiss, OnlyAlertAiCharactersInStoryModeAreTold) {
    // Any value but 0 would do; this is the frame stamp that a told character receives.
    gameLevelTicks = 500;
    ProjectileRecord* r = shotAlloc(3);
    // Halfway between the heads of characters 0 and 1, 0.5 from each, so distance cannot be why
    // character 0 is left out.
    r->pos = {5, 1.7f, 5.5f};
    g_gameSetupCurrent.gameMode = 1;
    shotNearMissHere(r);
    EXPECT_EQ(nearMissFrame(1), 0u) << "outside story mode";
    g_gameSetupCurrent.gameMode = 2;
    shotNearMissHere(r);
    EXPECT_EQ(nearMissFrame(0), 0u) << "players are never told";
    EXPECT_EQ(nearMissFrame(1), 500u);
    EXPECT_EQ(nearMissFrame(2), 0u);
    // A segment passing 0.85 from the head is near enough (0.9 for a bullet), one at 0.95 not.
    chrSetNearMiss(&chrRecords()[1], 0, 0);
    // The segment runs at head height from z 3 to 9, past the head at z 6, so the nearest distance
    // is the difference in x alone: 5 - 4.15 = 0.85.
    const Vector3 a = {4.15f, 1.7f, 3.0f}, b = {4.15f, 1.7f, 9.0f};
    shotNearMissCheck(&a, &b, r);
    EXPECT_EQ(nearMissFrame(1), 500u);
    const Vector3 c = {4.05f, 1.7f, 3.0f}, d = {4.05f, 1.7f, 9.0f};
    // Without this clear the 500 of the previous check would still stand and hide the result.
    chrSetNearMiss(&chrRecords()[1], 0, 0);
    shotNearMissCheck(&c, &d, r);
    EXPECT_EQ(nearMissFrame(1), 0u);
    // An explosion reaches 1.5 x its kind's radius: kind 23 (radius 1) 1.5.
    ProjectileRecord* e = shotAlloc(SHOT_TYPE_EXPLOSION);
    e->kind = 23;
    // The distance to character 1's head is 7.4 - 6 = 1.4, beyond the 0.9 of a bullet but inside
    // the 1.5 of this explosion, so the check passes just when the kind's radius is used.
    e->pos = {5, 1.7f, 7.4f};
    shotNearMissHere(e);
    EXPECT_EQ(nearMissFrame(1), 500u);
    i32 type;
    chrGetNearMiss(&chrRecords()[1], nullptr, &type);
    EXPECT_EQ(type, SHOT_TYPE_EXPLOSION);
}

using ShotAlerts = ShotFixture;

// shotAlertImpact and shotImpactAlert are two different functions with the same argument order,
// and both are called here. The event list is not emptied between the steps, so a size that stays
// at 1 shows that the step added nothing.
TEST_F(ShotAlerts, ImpactsOfPlayersShotsAlertButCharacterHitsDoNot) {
    ProjectileRecord* r = shotAlloc(3);
    const Vector3 wall = {5, 2, 10};
    r->fireSource = SHOT_SOURCE_PLAYER_GUN;
    shotAlertImpact(r, 2, &wall, 6.0f);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].kind, 0x2000u);
    EXPECT_FLOAT_EQ(events()[0].radius, 6.0f);
    EXPECT_FLOAT_EQ(events()[0].seconds, 0.3f);
    EXPECT_FLOAT_EQ(events()[0].position.z, 10.0f);
    shotImpactAlert(r, 8, &wall, 6.0f);
    EXPECT_EQ(events().size(), 1u) << "a character hit";
    r->fireSource = SHOT_SOURCE_ENEMY_GUN;
    shotImpactAlert(r, 2, &wall, 6.0f);
    EXPECT_EQ(events().size(), 1u) << "an AI character's shot";
    // The explosion is given no fire source, yet it raises its event; the player test above does
    // not hold it back.
    ProjectileRecord* e = shotAlloc(SHOT_TYPE_EXPLOSION);
    e->kind = 7;
    shotExplosionAlert(e);
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[1].kind, 8u);
    EXPECT_FLOAT_EQ(events()[1].radius, 45.0f);
}

TEST_F(ShotAlerts, AShieldedCharacterShowsOnlyItsShield) {
    static ChrRecord chr;
    static PropRecord body;
    chr = ChrRecord{};
    body = PropRecord{};
    body.type = 8;
    body.ext = &chr;
    // The two records refer to each other: the prop reaches the character through ext, the
    // character its prop through obj.
    chr.obj = &body;
    chr.flags3 = 0x1000;
    const Vector3 p = {5, 1, 5}, d = {0, 0, 1};
    // Without a struck prop nothing special happens, even for type 43. A result of 1 means that
    // the impact was dealt with as a special one.
    EXPECT_EQ(shotImpactSpecial(43, nullptr, &p, &d), 0);
    EXPECT_EQ(shotImpactSpecial(43, &body, &p, &d), 1);
    EXPECT_TRUE(events().empty()) << "the shield wins over type 43's own reaction";
    // The same bit of the first flag word is a character positioning itself: no shield.
    chr.flags3 = 0;
    chr.flags1 = 0x1000;
    EXPECT_EQ(shotImpactSpecial(3, &body, &p, &d), 0);
    chr.flags1 = 0;
    EXPECT_EQ(shotImpactSpecial(3, &body, &p, &d), 0);
    // With both flag words clear, type 43 gets its own reaction: the same call that raised no
    // event behind the shield now raises one.
    EXPECT_EQ(shotImpactSpecial(43, &body, &p, &d), 1);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].kind, 2u);
    EXPECT_FLOAT_EQ(events()[0].radius, 10.0f);
}
