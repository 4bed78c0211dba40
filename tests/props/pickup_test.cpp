// Pickups on a model fixture: the dropped table's eviction, presets, definitions, the take
// rules for characters, the toss and bounce, and the guards against bad ids and pads.
#include "props/proplevel_fixture.h"

#include "character/chrrecord.h"
#include "core/maths.h"
#include "core/time.h"
#include "props/door.h"
#include "props/pickup.h"

#include <cmath>
#include <cstring>

namespace {

class Pickups : public PropLevelFixture {
protected:
    void SetUp() override {
        PropLevelFixture::SetUp();
        pickupInit();
        pickupResetAfter();
        doorMake();
        doorPoolAlloc();
        gameTicks = 1;
        gameTicksF = 1.0f;
        gameLevelTicks = 500;
    }
    static PropRecord* weapon(u32 flags = 0, i32 preset = 0, f32 x = 0.0f) {
        const Vector3 at = {x, 0.0f, 0.0f};
        return pickupCreate(flags, PICKUP_KIND_WEAPON, 3, &at, preset, 1, 10, 2, 4, 0);
    }
    // A character with its record, unarmed unless told.
    static PropRecord* chr(ChrRecord* rec, i32 held = 0) {
        const f32 at[3] = {0, 0, 0};
        PropRecord* p = propCreateOfType(8, 40, at, nullptr, nullptr, 0, 0);
        std::memset(rec, 0, sizeof *rec);
        rec->weapon = held;
        rec->slot = 5;
        chrInventoryReset(&rec->inventory);
        p->ext = rec;
        rec->obj = p;
        return p;
    }
};

// With 30 dropped pickups alive the next one replaces the oldest stamp; all stamps equal to
// now: slot 0.
TEST_F(Pickups, TheThirtyFirstDropEvictsTheOldest) {
    PropRecord* first[PICKUP_DROPPED_MAX];
    for (i32 i = 0; i < PICKUP_DROPPED_MAX; ++i) {
        gameLevelTicks = 100 + static_cast<u32>((i * 7) % 30);  // slot of stamp 100 is 0; stamp 101 at i = 13
        first[i] = weapon(PICKUP_DROPPED);
        ASSERT_NE(first[i], nullptr);
    }
    gameLevelTicks = 200;
    PropRecord* extra = weapon(PICKUP_DROPPED);
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(propIsLive(first[0]));  // stamp 100, the oldest
    EXPECT_TRUE(propIsLive(first[13]));
    PropRecord* next = weapon(PICKUP_DROPPED);
    EXPECT_FALSE(propIsLive(first[13]));  // stamp 101 next
    EXPECT_NE(next, nullptr);
    // All the same stamp as now: slot 0 goes.
    pickupReset();
    gameLevelTicks = 300;
    for (i32 i = 0; i < PICKUP_DROPPED_MAX; ++i) first[i] = weapon(PICKUP_DROPPED);
    PropRecord* same = weapon(PICKUP_DROPPED);
    EXPECT_EQ(pickupOf(same)->droppedSlot, 0);
}

TEST_F(Pickups, PresetsAndDefinitions) {
    PropRecord* hidden = weapon(0, 47);
    EXPECT_EQ(hidden->flags & 3u, 0u);
    PropRecord* shown = weapon(0, 0);
    EXPECT_EQ(shown->flags & 2u, 2u);
    EXPECT_EQ(pickupOf(shown)->state, PICKUP_RESTING);
    EXPECT_EQ(pickupOf(shown)->activity, 3);
    // Preset 2 turns the pickup to its angles.
    PropRecord* turned = weapon(0, 2);
    EXPECT_FLOAT_EQ(turned->yaw2, 90.0f);
    // An ammunition pickup without rounds of its first type shows the second type's model.
    const PickupItemDef* own = pickupGetItemDef(PICKUP_KIND_AMMO, 3);
    const PickupItemDef* other = pickupGetAmmoItemDef(PICKUP_KIND_AMMO, 3, 1, 0, 7);
    EXPECT_NE(other, nullptr);
    EXPECT_NE(own, other);
    EXPECT_EQ(pickupGetAmmoItemDef(PICKUP_KIND_AMMO, 3, 1, 5, 7), own);
    // Ids past their rows and bounce rows past the table.
    EXPECT_EQ(pickupGetItemDef(PICKUP_KIND_WEAPON, 23), nullptr);
    EXPECT_EQ(pickupGetItemDef(PICKUP_KIND_ITEM, 20), nullptr);
    EXPECT_EQ(pickupGetItemDef(7, 1), nullptr);
    const Vector3 at = {0, 0, 0};
    EXPECT_EQ(pickupCreate(0, PICKUP_KIND_WEAPON, 40, &at, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(pickupCreate(0, PICKUP_KIND_WEAPON, 3, &at, 48, 0, 0, 0, 0, 0), nullptr);
    PickupItemDef wild{};
    wild.bounceRow = 9;
    EXPECT_FLOAT_EQ(pickupBounceFactor(&wild), 1.0f);
    wild.bounceRow = 7;
    EXPECT_FLOAT_EQ(pickupBounceFactor(&wild), 0.5f);
    // A pad that does not exist puts the pickup at the origin.
    PropRecord* gift = pickupCreateAtPad(0, PICKUP_KIND_ITEM, 2, -1, 0, -1, 0, -1, 0);
    ASSERT_NE(gift, nullptr);
    EXPECT_FLOAT_EQ(gift->position[0], 0.0f);
    EXPECT_EQ(pickupOf(gift)->pad, -1);
}

TEST_F(Pickups, CharactersTakeOnlyUnarmedAndOnlyRestingWeapons) {
    static ChrRecord armedRec, bareRec;
    PropRecord* armed = chr(&armedRec, 5);
    PropRecord* bare = chr(&bareRec, 0);
    PropRecord* p = weapon();
    EXPECT_EQ(pickupTryTake(p, armed), 0);
    pickupOf(p)->state = PICKUP_TOSSED;
    EXPECT_EQ(pickupTryTake(p, bare), 0);
    pickupOf(p)->state = PICKUP_RESTING;
    // Busy with a behaviour that keeps its hands full: 24 (low word) or 36 (high word).
    const u32 busyWords[][2] = {{1u << 24, 0}, {0, 1u << (36 - 32)}};
    for (const auto& w : busyWords) {
        bareRec.behaviour[0] = w[0], bareRec.behaviour[1] = w[1];
        EXPECT_EQ(pickupTryTake(p, bare), 0) << w[0] << " " << w[1];
    }
    bareRec.behaviour[0] = bareRec.behaviour[1] = 0;
    EXPECT_EQ(pickupTryTake(p, bare), 1);
    EXPECT_EQ(pickupOf(p)->state, PICKUP_TAKEN);
    EXPECT_EQ(pickupOf(p)->holder.get(), bare);
    EXPECT_FALSE(p->flags & 1u);
    EXPECT_EQ(bareRec.ammo[1], 60u) << "1000 rounds cut to the type's maximum";
    EXPECT_EQ(bareRec.ammo[2], 10u);
    EXPECT_EQ(bareRec.gunOwned[3], 1u);
    EXPECT_EQ(bareRec.weapon, 3) << "a character of the AI takes up the weapon at once";
    EXPECT_EQ(pickupTryTake(p, bare), 0);  // one holder
    // Ammunition never goes to a character of the AI.
    const Vector3 at = {0, 0, 0};
    PropRecord* ammo = pickupCreate(0, PICKUP_KIND_AMMO, 3, &at, 0, 1, 10, -1, 0, 0);
    static ChrRecord otherRec;
    EXPECT_EQ(pickupTryTake(ammo, chr(&otherRec)), 0);
}

// The touch test: the first listed living character within the preset's reach (a squared
// distance below 1.0 for preset 0) and height band takes the weapon, both outside the props pass
// and inside it, where the characters are taken once and sorted by x.
TEST_F(Pickups, TheFirstListedCharacterInReachTakesIt) {
    struct Case {
        const char* what;
        f32 at[4][3];
        f32 health[4];
        i32 taker;  // index into at, -1 none
    };
    const Case cases[] = {
        {"listed order, not the nearest", {{0.9f, 0, 0}, {0.1f, 0, 0}, {5, 0, 0}, {-3, 0, 0}}, {1, 1, 1, 1}, 0},
        {"the dead are skipped", {{0.1f, 0, 0}, {0.5f, 0, 0.5f}, {5, 0, 0}, {-3, 0, 0}}, {0, 1, 1, 1}, 1},
        {"reach is strict, height banded", {{1.0f, 0, 0}, {0, 5, 0}, {0.3f, 0, -0.9f}, {-0.7f, 0, 0.7f}}, {1, 1, 1, 1}, 2},
        {"nobody near", {{2, 0, 0}, {-2, 0, 0}, {0, 0, 2}, {0, -5, 0}}, {1, 1, 1, 1}, -1},
    };
    static ChrRecord recs[4];
    for (const Case& c : cases) {
        for (i32 inPass = 0; inPass < 2; ++inPass) {
            chrActiveClear();
            for (i32 i = 0; i < 4; ++i) {
                PropRecord* p = chr(&recs[i]);
                p->position[0] = c.at[i][0], p->position[1] = c.at[i][1], p->position[2] = c.at[i][2];
                p->maxHealth = 1.0f;
                p->health = c.health[i];
                recs[i].slot = 10 + i;
                aiActiveAdd(&recs[i]);
            }
            PropRecord* w = weapon();
            ASSERT_NE(w, nullptr);
            if (inPass) pickupTouchPassBegin();
            const i32 slot = pickupCheckTouch(w);
            if (inPass) pickupTouchPassEnd();
            EXPECT_EQ(slot, c.taker < 0 ? -1 : 10 + c.taker) << c.what << (inPass ? ", in the pass" : "");
            propFree(w);
        }
    }
}

// Preset 10 is takeable only while door 6 is open.
TEST_F(Pickups, PresetTenWaitsForItsDoor) {
    static ChrRecord rec;
    PropRecord* c = chr(&rec);
    PropRecord* p = weapon(0, 10);
    EXPECT_EQ(pickupTryTake(p, c), 0);
    u32 row[31] = {};
    row[0] = 6;
    row[3] = 8;
    row[5] = static_cast<u32>(-5);
    row[7] = static_cast<u32>(-1);
    const DoorCreateArg arg = {row, 0};
    propGetDef(30)->type = 4;
    PropRecord* door = propCreateOfType(4, 30, nullptr, nullptr, &arg, 0, 0);
    ASSERT_NE(doorOf(door), nullptr);
    EXPECT_EQ(pickupTryTake(p, c), 0);
    doorOf(door)->state = DOOR_OPEN;
    EXPECT_EQ(pickupTryTake(p, c), 1);
}

// A tossed pickup tumbles through two bounces, then its angles settle on pose A as it comes
// to rest.
TEST_F(Pickups, ATossBouncesTwiceAndSettles) {
    PropRecord* p = weapon(PICKUP_DROPPED);
    p->position[1] = 4.0f;  // high enough for both bounces
    ASSERT_NE(pickupToss(p, 0.0f, 0, 0, -1), nullptr);
    PickupRecord* r = pickupOf(p);
    EXPECT_EQ(r->state, PICKUP_TOSSED);
    // No floor in this fixture: land it on y = 0, as a floor under it would.
    r->target[1] = 0.0f;
    r->height = p->position[1];
    EXPECT_EQ(r->bouncesLeft, 2);
    i32 frames = 0, rebounds = 0;
    while (r->state == PICKUP_TOSSED && frames < 2000) {
        const f32 before = r->vspeed;
        pickupUpdateMotion(p);
        if (before < 0.0f && r->vspeed > 0.0f) ++rebounds;
        ++frames;
    }
    EXPECT_EQ(r->state, PICKUP_RESTING) << frames;
    EXPECT_GE(rebounds, 2);  // tumbling for two bounces, then settling on pose A
    EXPECT_LT(r->bouncesLeft, 1);
    EXPECT_NEAR(p->position[1], r->target[1], 1e-4f);
    EXPECT_NEAR(p->pitch, 0.0f, 0.5f);
    EXPECT_NEAR(p->roll, 0.0f, 0.5f);
}

}  // namespace

namespace {

// A character lets go of the gun in its hand: a dropped weapon pickup with 0.8 to 1.0 of the
// drop rounds, tossed; nothing for an unarmed hand; a carried item is tossed itself.
TEST_F(Pickups, DroppedFromTheHand) {
    static ChrRecord rec;
    PropRecord* c = chr(&rec, 3);
    c->position[1] = 0.0f;
    ChrGunHand hand{};
    hand.gun = 2;  // any gun the hand holds
    ASSERT_GE(gunAmmoType(3), 1);
    pickupDropFromHand(nullptr, &rec, &hand);
    PropRecord* p = nullptr;
    for (PropRecord* q = propNextOfType(nullptr, PROP_TYPE_PICKUP); q; q = propNextOfType(q, PROP_TYPE_PICKUP)) p = q;
    ASSERT_NE(p, nullptr);
    const PickupRecord* r = pickupOf(p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, PICKUP_KIND_WEAPON);
    EXPECT_EQ(r->id, 3);
    EXPECT_EQ(r->preset, 11);
    EXPECT_GE(r->droppedSlot, 0);
    EXPECT_EQ(r->ammoTypeA, gunAmmoType(3));
    EXPECT_GE(r->roundsA, 8);
    EXPECT_LE(r->roundsA, 10);
    EXPECT_EQ(r->state, PICKUP_TOSSED);
    EXPECT_EQ(r->bouncesLeft, 2);

    rec.weapon = 0;
    i32 before = 0;
    for (PropRecord* q = propNextOfType(nullptr, PROP_TYPE_PICKUP); q; q = propNextOfType(q, PROP_TYPE_PICKUP)) ++before;
    pickupDropFromHand(nullptr, &rec, &hand);
    i32 after = 0;
    for (PropRecord* q = propNextOfType(nullptr, PROP_TYPE_PICKUP); q; q = propNextOfType(q, PROP_TYPE_PICKUP)) ++after;
    EXPECT_EQ(after, before) << "an unarmed hand drops nothing";

    const Vector3 at = {5.0f, 0.0f, 5.0f};
    PropRecord* item = pickupCreate(0, PICKUP_KIND_ITEM, 1, &at, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(item, nullptr);
    pickupDropFromHand(item, &rec, nullptr);
    EXPECT_EQ(pickupOf(item)->state, PICKUP_TOSSED);
    EXPECT_NEAR(item->position[0], c->position[0], 1e-5f) << "tossed from the character";
}

}  // namespace

// A pickup shown at another scale than its model's: every bone becomes a pure scaling each
// update; at scale 1, hidden or with a frozen pose the bones are left alone.
TEST_F(Pickups, AScaledPoseScalesEveryBone) {
    auto* row = const_cast<PickupItemDef*>(pickupGetItemDef(PICKUP_KIND_WEAPON, 3));
    ASSERT_NE(row, nullptr);
    const PickupItemDef saved = *row;
    ModelHeader* model = makeModel(2, 0, 3);
    propDefSetModel(row->propDef, model);
    row->poseB[0] = 0.5f;
    PropRecord* p = weapon();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->model, nullptr);
    static Matrix4 bones[3];
    p->model->boneMatrices = reinterpret_cast<f32*>(bones);
    const auto reset = [] {
        for (Matrix4& m : bones) mtxIdentity(&m);
    };
    const struct {
        u32 flags;
        f32 scale;
        f32 expected;
    } cases[] = {{PROP_FLAG_VISIBLE, 0.5f, 0.5f},
                 {PROP_FLAG_VISIBLE, 1.00005f, 1.0f},
                 {0, 0.5f, 1.0f},
                 {PROP_FLAG_VISIBLE | PROP_FLAG_POSE_FROZEN, 0.5f, 1.0f}};
    for (const auto& c : cases) {
        reset();
        row->poseB[0] = c.scale;
        p->flags = (p->flags & ~(PROP_FLAG_VISIBLE | PROP_FLAG_POSE_FROZEN)) | c.flags;
        p->frameFlags = 0;
        pickupApplyDisplay(p);
        for (const Matrix4& m : bones) {
            EXPECT_FLOAT_EQ(m.m[0], c.expected) << "flags " << c.flags << " scale " << c.scale;
            EXPECT_FLOAT_EQ(m.m[5], c.expected);
            EXPECT_FLOAT_EQ(m.m[10], c.expected);
            EXPECT_FLOAT_EQ(m.m[15], 1.0f);
        }
        EXPECT_EQ(p->frameFlags & 1u, c.expected != 1.0f ? 1u : 0u);
    }
    p->model->boneMatrices = nullptr;
    *row = saved;
}
