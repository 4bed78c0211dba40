// Character bodies, spawn, set-up, the definition, weapons and drops, and the helpers.
#include "character/chrfixture.h"

#include "enemy/spawngen.h"

namespace {

// ---- Spawn ------------------------------------------------------------------------------------

TEST_F(ChrSpawnTest, SpawnPlacesAtAPadOrAPositionAndSetsTheObjectUp) {
    // A padId of -1 makes chrSpawn use x, y, z and yaw as given; with a pad id those four are
    // ignored and the pad supplies place and heading.
    struct Case {
        const char* what;
        i32 padId;
        f32 x, y, z, yaw;
        f32 wantPos[3], wantYaw;
        i32 wantSpawnPad, wantCurPad;
    };
    // Pad ids and pad numbers differ: id 1002 is number 1. Without a pad id spawnPad stays -1, but
    // curPad is still filled by a search: (3.5, 5) is 0.5 from pad 0 at (3, 5) and 4.5 from pad 1
    // at (8, 5), so 0 is wanted.
    const Case cases[] = {
        {"pad", 1002, 0, 0, 0, 0, {8, 0, 5}, 180, 1, 1},
        {"no pad: nearest pad found", -1, 3.5f, 0, 5, 30, {3.5f, 0, 5}, 30, -1, 0},
        {"second-array pad", 9001, 0, 0, 0, 0, {-4, 2, 1}, 45, PAD_SECOND_BASE, PAD_SECOND_BASE},
    };
    // A new slot for each case, so no record carries values over from the case before.
    i32 slot = 1;
    for (const Case& c : cases) {
        PropRecord* o = chrSpawn(0, 7, slot, c.x, c.y, c.z, c.yaw, c.padId, 0, 0, 0);
        ASSERT_NE(o, nullptr) << c.what;
        ChrRecord* chr = rec(o);
        ASSERT_EQ(chr, &chrRecords()[slot]) << c.what;
        EXPECT_EQ(chr->obj.get(), o);
        EXPECT_EQ(chr->slot, slot);
        EXPECT_EQ(chr->type, 7);
        for (i32 k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(o->position[k], c.wantPos[k]) << c.what;
        EXPECT_FLOAT_EQ(o->yaw, c.wantYaw) << c.what;
        EXPECT_EQ(chr->spawnPad, c.wantSpawnPad) << c.what;
        EXPECT_EQ(chr->curPad, c.wantCurPad) << c.what;
        // The mask checks only that these bits are set and lets others be set too. The two groups
        // overlap in 0x61, so they are joined with OR: 0x161 | 0x40001071 = 0x40001171.
        EXPECT_EQ(o->flags & 0x40001171u, 0x40001171u) << c.what;  // spawn 0x161 and set-up 0x40001071
        EXPECT_EQ(o->flags & 0x10000000u, 0u) << "an AI slot";
        EXPECT_EQ(o->mirrorModes, 0x80000000u);
        EXPECT_EQ(o->typeRange, 0.25f);
        EXPECT_EQ(o->health, o->maxHealth);
        EXPECT_EQ(chr->moveMode, CHR_MOVE_FORWARDS);
        EXPECT_EQ(chr->behaviour[0], 8u);
        EXPECT_EQ(chr->loopSound, -1);
        EXPECT_EQ(chr->aimHeading, -999.0f);
        EXPECT_EQ(chr->floorHeight, FLT_MAX);
        EXPECT_EQ(chr->routeFollower.distance, 1.0e9f);
        EXPECT_EQ(chr->headPos[1], o->position[1] + 1.8f);
        ++slot;
    }
}

TEST_F(ChrSpawnTest, ScaleSetsTheHeightColumnAndHeadPoint) {
    // The scale has to be in the definition before the spawn, which reads it to work out the
    // height: 1.8 * 0.5 = 0.9. The head point is then the spawn height plus that, 1.0 + 0.9.
    model(DEF_HUMAN, 0, 0.5f);
    PropRecord* o = chrSpawn(0, 0, 1, 0, 1, 0, 0, -1, 0, 0, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(rec(o)->modelScale, 0.5f);
    EXPECT_FLOAT_EQ(g_chrBodies[0].height, 0.9f);  // every later reader sees it
    EXPECT_FLOAT_EQ(rec(o)->headPos[1], 1.0f + 0.9f);
}

TEST_F(ChrSpawnTest, FirstAnimationBySkeletonKind) {
    // The skeleton kind, the body and the slot together choose the first animation. An anim of 0
    // means the spawn starts none, and the speed is then not compared.
    struct Case {
        const char* what;
        u16 kind;
        i32 body, slot;
        u32 anim;
        f32 speed;
    };
    const Case cases[] = {
        {"human, player slot", 0, 0, 0, 73, 2.0f},
        {"human, AI slot", 0, 0, 1, 54, 1.0f},
        {"kind 21", 21, 0, 2, 54, 1.0f},
        {"kind 21, sad body (kind 0x800)", 21, 19, 3, 725, 1.0f},
        {"kind 1, sad body", 1, 20, 4, 725, 1.0f},
        {"ape", 10, 0, 5, 953, 1.0f},
        {"other kinds: left alone", 7, 0, 6, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // Every case spawns through the same definition, so its kind is rewritten before each
        // spawn.
        model(DEF_HUMAN, c.kind, 1.0f);
        PropRecord* o = chrSpawn(c.body, 0, c.slot, 0, 0, 0, 0, 1001, 0, 0, 0);
        ASSERT_NE(o, nullptr) << c.what;
        EXPECT_EQ(o->model->trackA.animId, c.anim) << c.what;
        if (c.anim) {
            EXPECT_EQ(o->model->trackA.speed, c.speed) << c.what;
        }
        // Flag 0x10000000 marks slot 0 alone, whatever the skeleton kind.
        EXPECT_EQ((o->flags & 0x10000000u) != 0, c.slot == 0) << c.what;
    }
}

TEST_F(ChrSpawnTest, SkinsAndLowerDetailModels) {
    // Body 0 has two skins.
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 1, 0);
    // The mask has one bit for each skin, so variant 1 gives 1 << 1 = 2.
    EXPECT_EQ(o->model->partMask, 2u);
    EXPECT_EQ(rec(o)->variant, 1);
    // A variant past the skins wraps round them instead of shifting past the mask.
    o = chrSpawn(0, 0, 2, 0, 0, 0, 0, 1001, 0, 3, 0);
    EXPECT_EQ(o->model->partMask, 2u);
    EXPECT_EQ(rec(o)->variant, 1);
    // 33 % 2 = 1, the same skin as variants 1 and 3. Used directly as a shift count, 33 would lie
    // outside a 32-bit mask.
    o = chrSpawn(0, 0, 3, 0, 0, 0, 0, 1001, 0, 33, 0);
    EXPECT_EQ(o->model->partMask, 2u);
    // A negative variant draws the skin from the generator.
    randSeed(4);
    // Works out the skin the spawn should draw: seed 4, first number, modulo the two skins. This
    // holds only while the skin is the first thing the spawn takes from the generator; an earlier
    // draw added there would break the match.
    const u32 expect = [] {
        randSeed(4);
        return randNext() % 2;
    }();
    // The lambda has used up the first number, so the generator is seeded again for the spawn to
    // draw the same one.
    randSeed(4);
    o = chrSpawn(0, 0, 4, 0, 0, 0, 0, 1001, 0, -1, 0);
    EXPECT_EQ(o->model->partMask, 1u << expect);
    // A body of one skin: mask 1 and the variant word left as it was.
    ASSERT_EQ(g_chrBodies[6].variantCount, 1);
    // Cleared first, since the spawn below asks for variant 1: a 0 afterwards shows that a body
    // with one skin does not store the request.
    chrRecords()[5].variant = 0;
    o = chrSpawn(6, 0, 5, 0, 0, 0, 0, 1001, 0, 1, 0);
    EXPECT_EQ(o->model->partMask, 1u);
    EXPECT_EQ(rec(o)->variant, 0);

    // Body 60 has two lower-detail models: made on level 10, not on levels 101 and 81, nor for
    // a model whose header has bit 15.
    struct Case {
        i32 level;
        u32 headerFlags;
        bool made;
    };
    // Each refused case differs from the first in one thing, either the level or header bit 15, so
    // each condition is seen to be enough by itself.
    const Case cases[] = {{10, 0, true}, {LEVEL_MENUS, 0, false}, {81, 0, false}, {10, 0x8000, false}};
    for (const Case& c : cases) {
        // Level and header flags are both set before the spawn, because the lower-detail models
        // are made, or left out, while it runs.
        g_gameSetupCurrent.level = c.level;
        model(DEF_HUMAN, 0, 1.0f, c.headerFlags);
        o = chrSpawn(60, 0, 3, 0, 0, 0, 0, 1001, 0, 0, 0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->model->lowerDetail1.get() != nullptr, c.made) << c.level;
        EXPECT_EQ(o->model->lowerDetail2.get() != nullptr, c.made) << c.level;
        if (c.made) {
            EXPECT_EQ(o->model->lowerDetail1->model.get(), propGetDef(DEF_LOD1)->model.get());
        }
    }
}

TEST_F(ChrSpawnTest, BadBodyOrSlotMakesNoCharacter) {
    // A refused spawn must not leave a half-made object behind, so the object count is compared at
    // the end as well as the null answers.
    const i32 before = propGetCount();
    EXPECT_EQ(chrSpawn(81, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0), nullptr);
    EXPECT_EQ(chrSpawn(-1, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0), nullptr);
    EXPECT_EQ(chrSpawn(0, 0, 54, 0, 0, 0, 0, 1001, 0, 0, 0), nullptr);
    // Kept for last: from here on every spawn through this definition is refused, and the earlier
    // refusals would no longer prove anything about the body or the slot.
    propGetDef(DEF_HUMAN)->type = 1;  // not a character model
    EXPECT_EQ(chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0), nullptr);
    EXPECT_EQ(propGetCount(), before);
    // The readers answer row 0 for a bad body.
    EXPECT_EQ(chrBodyGetRating(200), chrBodyGetRating(0));
    // 14 is the accuracy class in row 0 of the tuning table, so a negative body falls back in the
    // same way as one that is too large.
    EXPECT_EQ(chrBodyGetAccuracyClass(-5), 14);
}

// ---- Body tables ---------------------------------------------------------------------------

TEST_F(ChrSpawnTest, TellingRowsOfTheBodyTables) {
    // These rows are written out as literals so that a shifted row or column in the tables shows
    // up at once. Exact float compares are right here, as nothing is calculated.
    const ChrBodyRow& b0 = g_chrBodies[0];
    EXPECT_EQ(b0.nameTextId, 517);
    EXPECT_EQ(b0.portraitSprite, 0xffff);
    EXPECT_EQ(b0.model, 0);
    EXPECT_EQ(b0.lodModel1, -1);
    EXPECT_EQ(b0.kindBits, 0x1u);
    EXPECT_EQ(b0.variantCount, 2);
    EXPECT_EQ(b0.radius, 0.5f);
    EXPECT_EQ(b0.lodDist1, 36.0f);
    EXPECT_EQ(b0.lodDist2, 256.0f);
    const ChrTuningRow& t0 = g_chrTuning[0];
    EXPECT_EQ(t0.accuracyClass, 14);
    EXPECT_EQ(t0.health, 0.55f);
    EXPECT_EQ(t0.runSpeed, 3.9f);
    EXPECT_EQ(t0.walkSpeed, 1.4f);
    EXPECT_EQ(t0.senseRange, 7.0f);
    EXPECT_EQ(t0.subtitleColour, 0x7f6e5a00u);
    EXPECT_EQ(t0.mouthScale, 0.7f);
    EXPECT_EQ(t0.tkResistTime, 0.4f);
    EXPECT_EQ(g_chrBodies[26].kindBits, 0x8u);
    EXPECT_EQ(g_chrBodies[26].radius, 0.25f);
    EXPECT_EQ(g_chrTuning[26].runSpeed, 4.0f);
    EXPECT_EQ(g_chrTuning[26].tuning24, 2);
    EXPECT_EQ(g_chrBodies[60].portraitSprite, 505);
    EXPECT_EQ(g_chrBodies[60].lodDist1, 100.0f);
    EXPECT_EQ(g_chrBodies[60].kindBits, 0x4000u);
    EXPECT_EQ(g_chrTuning[22].health, 2.5f);
    EXPECT_EQ(g_chrTuning[22].flags, 0x4000u);
    i32 small = 0, common = 0;
    // Each comparison adds 0 or 1. The kindBits test is equality, not a mask, so a row with bit 0
    // and further bits is not counted as common.
    for (const ChrBodyRow& r : g_chrBodies) small += r.radius == 0.25f, common += r.kindBits == 1;
    EXPECT_EQ(small, 10);
    EXPECT_EQ(common, 27);
}

TEST_F(ChrSpawnTest, HealthFollowsTheLevelsFactorForTheBody) {
    LevelDescriptor* d = fixedLevel();
    ASSERT_NE(d, nullptr);
    // Static, because the level descriptor refers to the list through a 32-bit pointer, which can
    // reach the program's data but not necessarily the stack.
    static LvSpawnPair pairs[3];
    static LvSpawnTypeList list{};
    // The list keeps a factor as a raw word. Copying the bytes gives its bit pattern, where a cast
    // would convert the number, turning 0.5 into 0.
    auto bits = [](f32 f) {
        u32 w;
        std::memcpy(&w, &f, sizeof w);
        return w;
    };
    Ptr32<LvSpawnTypeList> saved = d->spawnTypes;
    struct Case {
        const char* what;
        f32 first, second;
        i32 count;
        f32 want;
    };
    // Body 0 starts from 0.55, so a factor of 0.5 gives 0.275. A factor of 2.0 or -1.0 is passed
    // over and the search goes on to the next pair for the body; with no usable pair the health
    // stays 0.55.
    const Case cases[] = {
        {"factor 2.0 is passed over", 2.0f, -1.0f, 1, 0.55f},
        {"factor 0.5", 0.5f, -1.0f, 1, 0.275f},
        {"listed twice: the first usable", -1.0f, 0.5f, 2, 0.275f},
        {"no list", 0.5f, 0.5f, 0, 0.55f},
    };
    for (const Case& c : cases) {
        pairs[0] = {0, bits(c.first)};
        pairs[1] = {0, bits(c.second)};
        list.pairs = pairs;
        list.pairCount = c.count;
        // A count of 0 stands for a null list here, not for an empty one, so the last case checks
        // that a level without any list is accepted.
        d->spawnTypes = c.count ? &list : nullptr;
        EXPECT_FLOAT_EQ(chrBodyGetHealth(0), c.want) << c.what;
    }
    d->spawnTypes = saved;
}

TEST_F(ChrSpawnTest, BodyFlagsAndAccuracy) {
    // Body 2 has flag 1, body 0 none, body 22 0x4000.
    EXPECT_EQ(chrBodyHasFlag(2, 1), 1u);
    EXPECT_EQ(chrBodyHasFlag(22, 0x4000), 0u) << "option bit 19 clear";
    // The option only lets a flag through that the body has: body 22 now answers 0x4000, the
    // masked bit and not 1, while body 0 still answers 0.
    g_gameSetupCurrent.word19 = 1 << 19;
    EXPECT_EQ(chrBodyHasFlag(22, 0x4000), 0x4000u);
    EXPECT_EQ(chrBodyHasFlag(0, 0x4000), 0u);

    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ASSERT_EQ(rec(o)->accuracyClass, 14);
    // One row for each skill, from 0 to 2: the bonus on top of 2.5 falls by 0.5 a step, giving
    // 3.5, 3.0 and 2.5.
    const f32 skills[] = {2.5f + 1.0f, 2.5f + 0.5f, 2.5f};
    for (i32 s = 0; s < 3; ++s) {
        g_gameSetupCurrent.skill = s;
        EXPECT_FLOAT_EQ(chrGetAccuracy(o), skills[s]) << s;
    }
    // The skill is still 2 from the loop, yet the answer is 0.18 and not 2.5: in this mode the
    // skill bonus and its base do not apply.
    g_gameSetupCurrent.gameMode = 1;
    EXPECT_FLOAT_EQ(chrGetAccuracy(o), 0.18f);
}

TEST_F(ChrSpawnTest, CompanionNoticesByBody) {
    // -1 stands for no notice. The two functions cover different bodies, so a body known to one
    // may have nothing in the other.
    EXPECT_EQ(chrNoticeCompanionA(11), 680);
    EXPECT_EQ(chrNoticeCompanionB(65), 693);
    EXPECT_EQ(chrNoticeCompanionA(64), -1);
    EXPECT_EQ(chrNoticeCompanionA(70), -1);
    EXPECT_EQ(chrTypeAttachment(3, 5), -1);
    EXPECT_EQ(chrTypeIsSpecial(3), 0);
}

// ---- Definition ------------------------------------------------------------------------------

class ChrDefTest : public ChrSpawnTest {
protected:
    std::vector<uint32_t> words;
    // The record keeps a pointer to this definition, so it is a member that lives as long as the
    // test and not a local of apply().
    ChrSpawnDef def{};
    // Packs the description into the words of a definition, links it to the record and applies it.
    // The link has to come first, as chrApplyDef gets only the record and finds the definition
    // through it. The packed words must be at least as long as def.w, since the copy takes its
    // full size.
    void apply(const datakit::ChrSpawnDefDesc& desc, ChrRecord* chr) {
        words = datakit::chrSpawnDefWords(desc);
        std::memcpy(def.w, words.data(), sizeof def.w);
        chr->def = &def;
        chrApplyDef(chr);
    }
};

TEST_F(ChrDefTest, DefinitionFlagsOverridesAndGuardPost) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    datakit::ChrSpawnDefDesc d;
    // With every bit of flagsA set, the exact compares below show both which bits reach the record
    // and that no others do.
    d.flagsA = 0xffffffffu;
    d.flagsB = (1u << 12) | (1u << 13) | (1u << 16) | (1u << 17) | (1u << 18) | (1u << 21) | (1u << 23) | (1u << 28) |
               (1u << 30);
    d.flagsC = 1;
    d.behaviour[0] = 1u << 8;
    d.guardPad = 1002;
    d.alarmZone = 3;
    d.senseRange = datakit::floatWord(12.5f);
    d.viewCos = CHR_DEF_NONE_BITS;  // the pattern: kept
    d.float220 = 0.25f;
    d.one = 0.75f;
    // Set by hand so that the definition has something to clear; without this the check for a
    // cleared 0x20 could pass by itself.
    o->flags |= 0x20;
    apply(d, chr);
    EXPECT_EQ(chr->flags1, 0xbe008000u);
    EXPECT_EQ(chr->flags3, 0x800u | 0x400u | 0x1000u | 0x2000u | 0x80000u);
    EXPECT_EQ(chr->flags2, 0x20u);
    EXPECT_EQ(chr->fire.fireFlags, 0x4000u | 0x10000u | 0x1000000u | 0x8000000u);
    EXPECT_EQ(o->flags & 0x20u, 0u);
    EXPECT_EQ(chr->alarmZone, 3);
    EXPECT_EQ(chr->behaviour[0], 1u << 8);
    // The definition names the guard pad by its id, 1002, while the record and the guard post row
    // hold its number, 1.
    EXPECT_EQ(chr->homePad, 1);
    EXPECT_EQ(chr->senseRange, 12.5f);
    // An override replaces the base value along with the current one, so going back to the base
    // keeps 12.5 and not the body's 7.0.
    EXPECT_EQ(chr->senseRangeBase, 12.5f);
    EXPECT_EQ(chr->viewCos, 0.866f);
    EXPECT_EQ(chr->defFloat220[1], 0.25f);
    EXPECT_EQ(chr->weapon, 0) << "weapon -1: unarmed";
    ASSERT_EQ(aiGuardPostCount(), 1);
    EXPECT_EQ(aiGuardPostAt(0)->pad, 1);
    EXPECT_EQ(aiGuardPostAt(0)->handle, o->handle);

    // The most negative float written as a float is the same pattern: no override.
    chrSetup(chr, 0);
    d = {};
    const f32 lowest = -3.4028235e38f;
    d.senseRange = datakit::floatWord(lowest);
    d.guardPad = 0;
    d.behaviour[0] = 1u << 8;
    apply(d, chr);
    EXPECT_EQ(chr->senseRange, chrBodyGetSenseRange(0));
    // Guard pad 0 names no pad, so the home pad ends at -1. The single guard post counted below is
    // the one the first definition added; chrSetup did not remove it.
    EXPECT_EQ(chr->homePad, -1);
    EXPECT_EQ(aiGuardPostCount(), 1) << "no guard pad: no row";
}

TEST_F(ChrDefTest, WeaponFromTheLevelsSetUnlessOutOfRangeOrRestoring) {
    g_lvWeaponSets[0] = {};
    // Two weapons, so 0 and 1 are the only valid indexes; index 2 in the cases is the first one
    // past the end.
    g_lvWeaponSets[0].count = 2;
    g_lvWeaponSets[0].weapons[0] = 3;
    g_lvWeaponSets[0].weapons[1] = 5;
    LevelDescriptor* d = fixedLevel();
    ASSERT_NE(d, nullptr);
    const i32 savedSet = d->weaponSet;
    d->weaponSet = 0;
    ASSERT_EQ(lvGetWeaponSet(), &g_lvWeaponSets[0]);
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    struct Case {
        i32 index;
        i32 want;
    };
    // Index 1 picks weapon 5 and index 0 weapon 3; 2, -1 and -7 all leave the character unarmed.
    // Index 0 has to stay last, because the ammunition check after the loop reads what weapon 3
    // left in the record.
    for (const Case& c : {Case{1, 5}, Case{2, 0}, Case{-1, 0}, Case{-7, 0}, Case{0, 3}}) {
        // Without a fresh set-up a weapon from the case before could still be in the record, and
        // the unarmed cases would then not be telling.
        chrSetup(chr, 0);
        datakit::ChrSpawnDefDesc desc;
        desc.weapon = c.index;
        apply(desc, chr);
        EXPECT_EQ(chr->weapon, c.want) << c.index;
    }
    EXPECT_EQ(chr->ammo[4], 60u) << "row 3's ammunition (the sniper rifle's type 4), up to its maximum";
    d->weaponSet = -1;
    chrSetup(chr, 0);
    datakit::ChrSpawnDefDesc desc;
    // Index 0 was valid a moment ago and gave weapon 3, so the 0 expected now can come only from
    // the level having no weapon set.
    desc.weapon = 0;
    apply(desc, chr);
    EXPECT_EQ(chr->weapon, 0) << "no weapon set";
    d->weaponSet = savedSet;
    g_lvWeaponSets[0] = {};
}

// ---- Weapons and drops --------------------------------------------------------------------------

TEST_F(ChrSpawnTest, ResetInventoryAndOptionBit13) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    chrGiveGun(chr, 5, 30, 1);
    EXPECT_EQ(chrOwnsGun(chr, 5), 1u);
    EXPECT_EQ(chr->weapon, 5);
    EXPECT_EQ(chr->ammo[1], 30u) << "the pistol's ammunition";
    chrResetInventory(chr);
    // The reset takes gun 5 and its 30 rounds but gives back entry 0. With option bit 13 set, as
    // in the second reset below, not even entry 0 is owned.
    EXPECT_EQ(chrOwnsGun(chr, 0), 1u);
    EXPECT_EQ(chrOwnsGun(chr, 5), 0u);
    EXPECT_EQ(chr->ammo[1], 0u);
    EXPECT_EQ(chr->handA.gun, -1);
    g_gameSetupCurrent.word19 = 1 << 13;
    chrResetInventory(chr);
    EXPECT_EQ(chrOwnsGun(chr, 0), 0u);
}

TEST_F(ChrSpawnTest, DropWeaponsKeepsWhileAliveWithFlag26AndFreesHandProps) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    // Gives gun 2 with 10 rounds and puts it in hand B with 6 loaded and an object of its own, so
    // the drop has an inventory entry, a hand and an object to deal with.
    auto arm = [&] {
        chrGiveGun(chr, 2, 10, 1);
        chr->handB.gun = 2;
        chr->handB.loaded[2] = 6;
        chr->handB.gunProp = propCreate(DEF_LOD1, nullptr, nullptr, 0, 0);
    };
    arm();
    chr->flags1 |= 1u << 26;
    o->health = 10.0f;
    chrDropWeapons(chr);
    EXPECT_EQ(chr->weapon, 2) << "alive with flags1 bit 26: keeps everything";
    EXPECT_NE(chr->handB.gunProp.get(), nullptr);
    // Bit 26 is still set, so the loss of health alone lets the weapons go this time.
    o->health = 0.0f;
    // Taken before the drop, which clears the hand's pointer; the freed object could not be looked
    // at otherwise.
    PropRecord* gun = chr->handB.gunProp.get();
    chrDropWeapons(chr);
    EXPECT_EQ(chr->weapon, 0);
    EXPECT_EQ(chr->handB.gunProp.get(), nullptr);
    EXPECT_EQ(gun->model.get(), nullptr) << "the hand's prop is freed";
    EXPECT_EQ(chrOwnsGun(chr, 2), 0u);
    EXPECT_EQ(chr->flags1 & 2u, 0u);
}

TEST_F(ChrSpawnTest, DropItemsFreesTheEntryItWalksNotAnotherOfTheSameKind) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    ChrInventory* inv = &chr->inventory;
    // Element 19 of a row decides the drop: an item goes when that value is at least the limit
    // passed in. For a limit of 50, 100 goes and 5 stays.
    static f32 keepRow[20], dropRow[20];
    keepRow[19] = 5.0f;    // dropped only for a limit of at most 5
    dropRow[19] = 100.0f;
    static PropRecord items[3];
    // Two entries with the same kind and id: the newer (head) one has no row and stays.
    ChrInventoryEntry* dropping = chrInventoryAllocEntry(inv);
    dropping->kind = 4, dropping->id = 9, dropping->object = &items[0], dropping->row = dropRow;
    ChrInventoryEntry* same = chrInventoryAllocEntry(inv);
    same->kind = 4, same->id = 9, same->object = &items[1], same->row = nullptr;
    ChrInventoryEntry* kept = chrInventoryAllocEntry(inv);
    kept->kind = 5, kept->id = 1, kept->object = &items[2], kept->row = keepRow;
    chrDropItems(chr, 50.0f);
    EXPECT_EQ(inv->count, 2);
    EXPECT_EQ(chrInventoryFind(inv, 4, 9), same) << "the rowless entry of the same kind stays";
    EXPECT_EQ(chrInventoryFind(inv, 5, 1), kept);
    // With the lowest limit every entry that has a row goes, even the one with 5. The rowless
    // entry is still kept, which leaves a count of 1.
    chrDropItems(chr, -FLT_MAX);
    EXPECT_EQ(inv->count, 1);
    EXPECT_EQ(chrInventoryFind(inv, 5, 1), nullptr);
}

// ---- Helpers ---------------------------------------------------------------------------------------

TEST_F(ChrSpawnTest, ASpawnedCharacterHasAClearMovementStateUntilTheLevelEnds) {
    PropRecord* guard = chrSpawn(0, 0, 2, 0, 0, 0, 0, 1001, 0, 0, 0);
    ASSERT_NE(guard, nullptr);
    ChrMoveState* move = chrMoveState(2);
    ASSERT_NE(move, nullptr) << "the movement code keeps its state for the spawned slot";
    // A new state starts with nothing blocked and charHit at -1, as 0 is itself a slot number.
    EXPECT_EQ(move->blocked, 0u);
    EXPECT_EQ(move->charHit, -1);
    EXPECT_EQ(chrSlotProp(2), guard);
    EXPECT_EQ(chrSlotOfProp(guard), 2);
    // Slot 3 was never spawned, so it has no state: the answer is null and callers have to check
    // for it.
    EXPECT_EQ(chrMoveState(3), nullptr);
    chrLevelEnd();
    EXPECT_EQ(chrMoveState(2), nullptr) << "no state outlives the level's objects";
    EXPECT_EQ(chrSlotProp(2), nullptr);
}

TEST_F(ChrSpawnTest, AReusedSlotForgetsTheEventAndAlertTimeOfItsLastCharacter) {
    PropRecord* first = chrSpawn(0, 0, 2, 0, 0, 0, 0, 1001, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    ChrRecord* chr = rec(first);
    chr->words2016[0] = 0x00050003u;  // the handle of the event it posted
    chr->words2016[1] = 4321;         // the tick it posted at
    // The remaining two words get a value other than zero, so all four have something to lose when
    // the slot is used again.
    chr->words2016[2] = chr->words2016[3] = 7;
    PropRecord* second = chrSpawn(0, 0, 2, 1, 0, 1, 0, -1, 0, 0, 0);
    ASSERT_NE(second, nullptr);
    // Both characters share one record, so whatever the spawn does not clear is inherited by the
    // second.
    ASSERT_EQ(rec(second), chr);
    for (i32 k = 0; k < 4; ++k) EXPECT_EQ(chr->words2016[k], 0u) << "word " << k;
}

TEST_F(ChrSpawnTest, DrugNoticeOnceForAPlayerAndEveryHitOnLevel63) {
    const i32 savedPlayers = g_gameRunningPlayers;
    // The count is set before playerReset(), and the old one is put back only after
    // playerLevelEnd(), so that the player records are set up and ended under the same count.
    g_gameRunningPlayers = 1;
    playerReset();
    ASSERT_NE(playerGet(0), nullptr);
    // 7 is just a value other than zero: it shows whether a hit clears the word, and is written
    // again before the next hit.
    playerGet(0)->drugHitWord = 7;
    PropRecord* player = chrSpawn(0, 0, 0, 0, 0, 0, 0, 1001, 0, 0, 0);
    PropRecord* guard = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    DamageRecord hit{};
    hit.victim = player;
    hit.attacker = guard;
    hit.amount = 3.0f;
    hit.originType = 48;
    chrAccumulateDamage(&hit);
    // The amount of 3.0 is not added for a player, whose level becomes a small fixed value. The AI
    // character below adds up its hits: 3.0 + 3.0 = 6.0.
    EXPECT_EQ(rec(player)->drugLevel, 0.0002f);
    EXPECT_EQ(rec(player)->drugKind, 48u);
    EXPECT_EQ(rec(player)->drugSource, guard->handle);
    EXPECT_EQ(playerGet(0)->drugHitWord, 0u) << "the hit clears the player record's word";
    playerGet(0)->drugHitWord = 7;
    hit.victim = guard;
    hit.attacker = nullptr;
    chrAccumulateDamage(&hit);
    chrAccumulateDamage(&hit);
    EXPECT_EQ(rec(guard)->drugLevel, 6.0f);
    // Without an attacker the source is stored as 0, so a reader must not take the word for a
    // valid handle unchecked.
    EXPECT_EQ(rec(guard)->drugSource, 0u);
    EXPECT_EQ(playerGet(0)->drugHitWord, 7u) << "a hit on an AI character leaves the player record alone";
    g_gameSetupCurrent.level = 63;
    hit.victim = player;
    chrAccumulateDamage(&hit);
    EXPECT_EQ(rec(player)->drugLevel, 0.0f) << "level 63 keeps 0, so the notice shows on every hit";
    EXPECT_EQ(playerGet(0)->drugHitWord, 0u);
    playerLevelEnd();
    g_gameRunningPlayers = savedPlayers;
}

// The multiplier's inverse modulo 2^32, to choose the next random number.
u32 inverse(u32 a) {
    // Newton's iteration for an odd a. As a * a leaves 1 modulo 8, x = a is already right in its
    // low 3 bits, and each round doubles that: 6, 12, 24, 48, so five rounds are more than 32 bits
    // need. Unsigned wrap-around supplies the modulo. An even a has no inverse.
    u32 x = a;
    for (i32 i = 0; i < 5; ++i) x *= 2 - a * x;
    return x;
}
void nextRandomIs(u32 r) {
    // Solves r = state * 214013 + 2531011 modulo 2^32 for the state, so the next call of
    // randNext() returns r. It depends on the generator's two constants; the first assertion of
    // the test below fails if they change.
    randState = static_cast<u64>(static_cast<u32>((r - 2531011u) * inverse(214013u)));
}

TEST_F(ChrSpawnTest, RandomDelayStaysInsideHalfToAllOfTheFactor) {
    nextRandomIs(12345);
    ASSERT_EQ(randNext(), 12345u);
    for (i32 preset = 0; preset < 2; ++preset) {
        g_gameSetupCurrent.skill = preset;
        // Loads the tuning for the skill just chosen. The factor must be read after this call, or
        // it would belong to the previous preset.
        gameApplySkill();
        const f32 m = g_skillTuning.factor[28];
        nextRandomIs(0);
        // The smallest draw, 0, gives exactly half the factor, and the largest must stay just
        // under all of it. Turned directly into a 32-bit float, 0xffffffff rounds up to 2^32 and
        // would reach the factor itself, which the strict compare below catches.
        EXPECT_EQ(chrRandomDelay(nullptr), m / 2) << preset;
        nextRandomIs(0xffffffffu);
        const f32 top = chrRandomDelay(nullptr);
        EXPECT_LT(top, m);
        EXPECT_GT(top, m * 0.99f);
    }
}

TEST_F(ChrSpawnTest, TargetChoiceFallsBackOutsideStoryGames) {
    PropRecord* a = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    PropRecord* b = chrSpawn(0, 0, 2, 0, 0, 0, 0, 1001, 0, 0, 0);
    // In mode 1 the proposed target b is taken as it is. Mode 2 asks whether b is an enemy, and
    // the same two characters then give no target.
    g_gameSetupCurrent.gameMode = 1;
    EXPECT_EQ(aiChooseTarget(a, b, 0), b);
    g_gameSetupCurrent.gameMode = 2;
    EXPECT_EQ(aiChooseTarget(a, b, 0), nullptr) << "the story chooser: b is no enemy of a";
}

TEST_F(ChrSpawnTest, PlayerNearThePost) {
    const i32 savedPlayers = g_gameRunningPlayers;
    g_gameRunningPlayers = 1;
    playerReset();
    PropRecord* player = chrSpawn(0, 0, 0, 0, 0, 0, 0, 1001, 0, 0, 0);
    PropRecord* guard = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1002, 0, 0, 0);
    playerGet(0)->chrProp = player;  // the primary player: the guard's enemy
    rec(guard)->homePad = -1;
    EXPECT_EQ(chrPlayerNearPost(guard), 0) << "5 m apart";
    // The guard stands at x = 8 and the player moves from 3 to 5, so the distance falls from 5 to
    // 3; the limit lies somewhere between.
    player->position[0] = 5.0f;
    EXPECT_EQ(chrPlayerNearPost(guard), 1) << "3 m apart";
    // Back at 5 m, which was too far before. Now the guard's home pad is the pad the player is on,
    // and that counts as near whatever the distance; the player also becomes the guard's target.
    player->position[0] = 3.0f;
    rec(guard)->homePad = rec(player)->curPad;
    EXPECT_EQ(chrPlayerNearPost(guard), 1);
    EXPECT_EQ(rec(guard)->target.get(), player);
    // The player record must not go on pointing at an object of this test.
    playerGet(0)->chrProp = nullptr;
    playerLevelEnd();
    g_gameRunningPlayers = savedPlayers;
}

TEST_F(ChrSpawnTest, SteeringHoldOnlyForQuietUnseenCharacters) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    chr->behaviour[0] = 1u << 5;
    chr->curPad = chr->nextPad = -1;
    chrUpdateSteeringHold(o);
    EXPECT_EQ(chr->flags3 & 1u, 1u);
    o->viewMask = 1;
    chrUpdateSteeringHold(o);
    EXPECT_EQ(chr->flags3 & 1u, 0u) << "drawn in a view";
    // Put back to unseen, so that the changed behaviour word is the only thing that can end the
    // hold in the last check.
    o->viewMask = 0;
    chr->behaviour[0] = 1u << 3;
    chrUpdateSteeringHold(o);
    EXPECT_EQ(chr->flags3 & 1u, 0u) << "behaviour bit 3";
}

// ---- Look, head and placement ------------------------------------------------------------------

TEST_F(ChrSpawnTest, LookPointOwnColumnDefaultAndTargets) {
    PropRecord* o = chrSpawn(0, 0, 1, 2, 0, 3, 90, -1, 0, 0, 0);
    ChrRecord* chr = rec(o);
    // The point looked at by default: 10 ahead of (2, 0, 3) along yaw 90, which is +x, so x = 12
    // and z = 3, at a height of 1.3.
    auto expectDefault = [&](const char* what) {
        EXPECT_NEAR(chr->lookPos[0], 12.0f, 1e-4f) << what;  // 10 ahead along yaw 90
        EXPECT_NEAR(chr->lookPos[1], 1.3f, 1e-5f) << what;
        EXPECT_NEAR(chr->lookPos[2], 3.0f, 1e-4f) << what;
    };
    chr->targetKind = 0;
    chrUpdateLookPoint(chr);
    expectDefault("no target");
    // A mark that no update here would produce: if it is still there after the call, the look
    // point was not written.
    chr->lookPos[0] = 99.0f;
    reinterpret_cast<u8*>(o->model.get())[192] |= 0x04;
    chrUpdateLookPoint(chr);
    EXPECT_EQ(chr->lookPos[0], 99.0f) << "the instance holds its look";
    reinterpret_cast<u8*>(o->model.get())[192] = 0;

    // The body column: radius 0.5, from 0.1 below the feet to 0.1 above the head, ends included.
    struct Case {
        f32 x, y, z;
        bool own;
    };
    // The height limits belong to the column, so -0.1 and 1.9 are inside and 1.95 is not. The
    // radius does not: x = 2.5 is exactly 0.5 from the middle and counts as outside, while 2.4 is
    // inside.
    const Case cases[] = {{2, 0, 3, true},      {2, -0.1f, 3, true}, {2, 1.9f, 3, true},
                          {2, 1.95f, 3, false}, {2.5f, 1, 3, false}, {2.4f, 1, 3, true}};
    // With kind 2 the target is the point in targetPos. A point inside the character's own body
    // column is not looked at; the default point ahead is used instead.
    chr->targetKind = 2;
    for (const Case& c : cases) {
        chr->targetPos[0] = c.x, chr->targetPos[1] = c.y, chr->targetPos[2] = c.z;
        chr->lookPos[0] = -1.0f;
        chrUpdateLookPoint(chr);
        if (c.own) expectDefault("own column");
        else EXPECT_EQ(chr->lookPos[1], c.y) << c.x << " " << c.y;
    }
    // A target object of kind 1: a character looks at the target's head, an object at it.
    PropRecord* other = chrSpawn(0, 0, 2, 8, 0, 3, 0, -1, 0, 0, 0);
    rec(other)->headPos[1] = 1.7f;
    chr->target = other;
    chr->targetKind = 1;
    chr->targetPos[0] = 8, chr->targetPos[1] = 0, chr->targetPos[2] = 3;
    other->type = PROP_TYPE_CHR;
    chrUpdateLookPoint(chr);
    EXPECT_EQ(chr->lookPos[0], 8.0f);
    EXPECT_NEAR(chr->lookPos[1], 1.7f, 1e-6f);
    // Only the type changes: the same object at height 0 is now looked at 0.5 up and no longer at
    // its head point of 1.7.
    other->type = 0x100;  // type 0x100: the object raised by 0.5
    chrUpdateLookPoint(chr);
    EXPECT_EQ(chr->lookPos[1], 0.5f);
    other->type = PROP_TYPE_CHR;
}

TEST_F(ChrSpawnTest, HeadHeightFollowsByTwoHundredthsInStoryGames) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    o->flags |= 0x100;  // no skeleton: the head 1.8 above the feet
    chr->headHeight = 0.8f;
    // At most 0.02 a call: 49 calls bring 0.8 to 0.8 + 0.98 = 1.78, and the fiftieth closes the
    // rest without going past 1.8.
    for (i32 i = 0; i < 49; ++i) chrUpdateHeadPoint(o);
    EXPECT_NEAR(chr->headHeight, 1.78f, 1e-4f);
    chrUpdateHeadPoint(o);
    EXPECT_FLOAT_EQ(chr->headHeight, 1.8f) << "a jump of 1.0 takes 50 calls";
    // In this mode there is no limit on the change, and one call covers the whole way from 0 to
    // 1.8.
    g_gameSetupCurrent.gameMode = 1;
    chr->headHeight = 0.0f;
    chrUpdateHeadPoint(o);
    EXPECT_FLOAT_EQ(chr->headHeight, 1.8f);
}

TEST_F(ChrSpawnTest, TurningAndTeleportYaws) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    // One tick a frame, so the turns below show the step of a single tick.
    gameTicks = 1;
    gameTicksF = 1.0f;
    struct Turn {
        f32 yaw, turn, to;
        i32 instant;
        f32 wantTurn;
        i32 done;
    };
    // A tick turns by at most 6.5 degrees, the shorter way round. From 10 to 350 is -20, so 10 -
    // 6.5 = 3.5; from 350 to 10 is +20, giving 356.5. A rest within one step, such as 358 to 4,
    // lands on the goal and answers 1, and an instant turn always does.
    const Turn turns[] = {
        {0, 0, 90, 0, 6.5f, 0},     {0, 0, 5, 0, 5, 1},        {10, 10, 350, 0, 3.5f, 0},
        {0, 0, 200, 1, 200, 1},     {350, 350, 10, 0, 356.5f, 0}, {0, 358, 4, 0, 4, 1},
    };
    for (const Turn& t : turns) {
        o->yaw = t.yaw;
        o->yaw2 = t.turn;
        EXPECT_EQ(chrTurnToYaw(o, t.to, t.instant), t.done) << t.yaw << " to " << t.to;
        EXPECT_NEAR(o->yaw2, t.wantTurn, 1e-4f) << t.yaw << " to " << t.to;
    }
    // Towards a target object: the difference is kept.
    PropRecord* other = chrSpawn(0, 0, 2, -5, 0, 0, 0, -1, 0, 0, 0);
    o->position[0] = o->position[1] = o->position[2] = 0.0f;
    o->yaw = o->yaw2 = 0.0f;
    chr->target = other;
    chr->targetKind = 0;
    chrTurnToTarget(o, 0);
    // The target lies at -x and the character faces +z, so the difference is -90. It keeps its
    // sign, while yaw2 is wrapped: 0 - 6.5 becomes 353.5.
    EXPECT_FLOAT_EQ(chr->turnDiff, -90.0f + 0.0f);
    EXPECT_FLOAT_EQ(o->yaw2, 360.0f - 6.5f);
    chr->target = nullptr;
    o->yaw2 = 0.0f;
    chr->targetKind = 2;
    chrTurnToTarget(o, 1);
    EXPECT_EQ(o->yaw2, 0.0f) << "no target object: nothing";

    struct Yaw {
        f32 in, want;
    };
    // A yaw up to one turn out of range is wrapped: 370 gives 10 and -1 gives 359. 720 is too far
    // out and is ignored, so the 33 set before the call remains.
    for (const Yaw& y : {Yaw{370, 10}, Yaw{-1, 359}, Yaw{720, 33}, Yaw{0, 0}}) {
        o->yaw = 33.0f;
        chrTeleportToPad(o, 1, nullptr, y.in, 1);
        EXPECT_FLOAT_EQ(o->yaw, y.want) << y.in;
    }
    EXPECT_EQ(chr->curPad, 1);
    EXPECT_EQ(o->position[0], 8.0f);
    EXPECT_EQ(chr->homeValid, 1);
    EXPECT_EQ(chr->homePadIdx, 1);
    EXPECT_EQ(chr->destPad, -1);
}

TEST_F(ChrSpawnTest, RescueOnlyForTheRotatingSlotAndOnlyWithAPad) {
    // No level geometry is loaded: no room overlaps any box, so everyone is outside the level.
    PropRecord* o = chrSpawn(0, 0, 1, 50, 0, 50, 0, -1, 0, 0, 0);
    ChrRecord* chr = rec(o);
    // The spawn was given a position and no pad id, so the pad to return to is set by hand.
    chr->curPad = 1;
    aiSetRotatingSlot(2);
    chrUpdateRoom(o, 0);
    EXPECT_EQ(o->position[0], 50.0f) << "not this character's frame";
    // Now it is this slot's turn, but without a current pad the character must stay where it is
    // and not be sent to a made-up place.
    aiSetRotatingSlot(1);
    chr->curPad = -1;
    chrUpdateRoom(o, 0);
    EXPECT_EQ(o->position[0], 50.0f) << "no current pad: nowhere to go";
    chr->curPad = 1;
    chrUpdateRoom(o, 0);
    EXPECT_EQ(o->position[0], 8.0f) << "put back on its pad";
    // The same heading that chrTeleportToPad makes of a yaw of -1.
    EXPECT_EQ(o->yaw, 359.0f);
    aiSetRotatingSlot(-1);
}

// ---- Pad passages -----------------------------------------------------------------------------

class ChrPassageTest : public ChrSpawnTest {
protected:
    PadLink* narrow = nullptr;
    void SetUp() override {
        ChrSpawnTest::SetUp();
        // Passages belong to links of the level's pads, so they are cleared here after the base
        // class has set up, and in TearDown before it cleans up.
        chrPassageReset();
        narrow = padFindLink(0, 1);
        ASSERT_NE(narrow, nullptr);
    }
    void TearDown() override {
        chrPassageReset();
        ChrSpawnTest::TearDown();
    }
    // A character in slot `slot` at pad number `from` heading for `to`.
    ChrRecord* walker(i32 slot, i32 from, i32 to) {
        PropRecord* o = chrSpawn(0, 0, slot, 0, 0, 0, 0, from == 0 ? 1001 : 1002, 0, 0, 0);
        ChrRecord* chr = rec(o);
        chr->curPad = from;
        chr->nextPad = to;
        chr->passagePad = -1;
        return chr;
    }
    // A waiting character must ask again between two calls of chrPassageService(), which uses the
    // bit up; a waiter found without it is taken off the list.
    static void renew(ChrRecord* chr) { chr->flags2 |= 0x2; }
};

TEST_F(ChrPassageTest, OneDirectionAtATimeAndEightAtMost) {
    PadPassage* p = chrPassageForLink(narrow);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sides->clearance, 3.0f);
    EXPECT_EQ(chrPassageForLink(narrow), p) << "one passage per link";
    ChrRecord* a1 = walker(1, 0, 1);
    ChrRecord* a2 = walker(2, 0, 1);
    EXPECT_EQ(chrPassageRequest(a1, 1), p);
    EXPECT_EQ(p->state, PASSAGE_FROM_A);
    // The second character from the same side can follow only once busy is cleared; the first one
    // is still counted as passing, hence the 2 below.
    p->busy = 0;  // the first crosser is through
    EXPECT_EQ(chrPassageRequest(a2, 1), p);
    EXPECT_EQ(p->countPassing, 2) << "two from A without waiting";
    ChrRecord* b1 = walker(3, 1, 0);
    p->busy = 0;
    chrPassageRequest(b1, 1);
    EXPECT_EQ(p->countB, 1) << "B waits while A crosses";
    // Bit 0x2000 of flags1 is the character's own mark that it is queued; it goes again when the
    // place is lost, and a refused asker never gets it.
    EXPECT_NE(b1->flags1 & 0x2000u, 0u);
    // Fill the lists to 8: a ninth asker is neither queued nor let through.
    for (i32 s = 4; s < 9; ++s) chrPassageRequest(walker(s, 1, 0), 1);
    ASSERT_EQ(p->countA + p->countB + p->countPassing, 8);
    ChrRecord* ninth = walker(9, 1, 0);
    chrPassageRequest(ninth, 1);
    EXPECT_EQ(p->countA + p->countB + p->countPassing, 8);
    EXPECT_EQ(ninth->flags1 & 0x2000u, 0u);
    EXPECT_EQ(chrPassageTryEnter(p, ninth), 0);
}

TEST_F(ChrPassageTest, GrantsGoToTheWaitingSideAndUnrenewedRequestsLoseTheirPlace) {
    PadPassage* p = chrPassageForLink(narrow);
    ChrRecord* a = walker(1, 0, 1);
    ChrRecord* b = walker(2, 1, 0);
    chrPassageWait(p, a);
    chrPassageWait(p, b);
    // Both sides wait: a random bit (odd: side B) chooses.
    nextRandomIs(1);
    // Both are renewed, so neither side drops out and the random bit alone decides. A keeps its
    // place in the queue after losing the draw.
    renew(a), renew(b);
    chrPassageService();
    EXPECT_EQ(p->state, PASSAGE_FROM_B);
    ASSERT_EQ(p->countPassing, 1);
    EXPECT_EQ(p->passing[0], b->obj->handle);
    EXPECT_EQ(p->countA, 1);
    // A's request is not renewed before the next service: it loses its place.
    chrPassageService();
    EXPECT_EQ(p->countA, 0);
    EXPECT_EQ(a->flags1 & 0x2000u, 0u);
}

TEST_F(ChrPassageTest, ABlockedPassageStopsEntriesAndGrants) {
    PadPassage* p = chrPassageForLink(narrow);
    ChrRecord* waiter = walker(2, 1, 0);
    chrPassageWait(p, waiter);
    chrPassageBlock(p);  // what a player standing in it does
    EXPECT_EQ(chrPassageTryEnter(p, walker(1, 0, 1)), 0);
    // The waiter has renewed its request, so only the block can be what keeps it from being let
    // through; it stays in the queue.
    renew(waiter);
    chrPassageService();
    EXPECT_EQ(p->countPassing, 0);
    EXPECT_EQ(p->countB, 1);
    chrPassageUnblock(p);
    renew(waiter);
    chrPassageService();
    EXPECT_EQ(p->countPassing, 1);
    EXPECT_EQ(p->state, PASSAGE_FROM_B);
}

TEST_F(ChrPassageTest, TableLimitsDeclarationsAndDoorLinks) {
    EXPECT_EQ(chrPassageForLink(padFindLink(1, 2)), nullptr) << "a door link without a door";
    static PadPassageSides sides[PAD_PASSAGES + 1];
    sides[0] = {1.3f, {-1, -1}, {1002, 7777}, {1001, -1}};  // 7777 names no pad
    PadPassage* first = chrPassageDeclare(narrow, &sides[0]);
    ASSERT_NE(first, nullptr);
    // Angles are in degrees from +z towards +x. From (8, 5) to (3, 5) is straight along -x, which
    // is 270.
    EXPECT_NEAR(first->angleA[0], 270.0f, 1e-3f) << "pad A (3, 5) seen from the approach pad (8, 5)";
    EXPECT_EQ(first->angleA[1], 0.0f) << "an unknown approach pad leaves its angle unset";
    // Declarations always take a new passage, even for one and the same link, unlike
    // chrPassageForLink. One is taken above and the loop fills the rest.
    for (i32 i = 1; i < PAD_PASSAGES; ++i) ASSERT_NE(chrPassageDeclare(narrow, &sides[i]), nullptr);
    EXPECT_EQ(chrPassageDeclare(narrow, &sides[PAD_PASSAGES]), nullptr) << "the 76th declaration";
    EXPECT_EQ(chrPassageCount(), PAD_PASSAGES);
}

TEST_F(ChrPassageTest, TheSeventySixthPassageReusesTheFirstIdleOne) {
    // Passages are told apart by the address of their link, so equal links in an array still get
    // one each and fill the table.
    static PadLink links[PAD_PASSAGES + 1];
    for (PadLink& l : links) l = {0x40 | PAD_LINK_ENABLED, 0, 1, 1.0f, 5.0f};
    for (i32 i = 0; i < PAD_PASSAGES; ++i) ASSERT_NE(chrPassageForLink(&links[i]), nullptr);
    // A single waiter makes passage 0 busy, so the search for an idle one must pass over it and
    // take passage 1.
    chrPassageWait(chrPassageAt(0), walker(1, 0, 1));
    PadPassage* reused = chrPassageForLink(&links[PAD_PASSAGES]);
    EXPECT_EQ(reused, chrPassageAt(1)) << "passage 0 has a waiter";
    EXPECT_EQ(reused->link.get(), &links[PAD_PASSAGES]);
}

// ---- Routes ---------------------------------------------------------------------------------

TEST_F(ChrSpawnTest, RouteAcrossZonesIsPlannedOnDemandAndWalkedInReverse) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    ASSERT_EQ(chr->curPad, 0);
    chr->destPad = 2;  // pad 1003, zone 1, across the door link from 1002
    EXPECT_EQ(chrRouteAdvance(o, chr, 0), 1);
    ASSERT_EQ(chr->crossStepsLeft, 0) << "the crossing was taken";
    // Two steps, 0 to 1 and then the crossing 1 to 2. The path is stored last step first, so the
    // crossing is entry 0, and the step to take next is the one at zoneStepsLeft - 1.
    ASSERT_EQ(chr->zoneStepsLeft, 2);
    const PadLink& crossing = g_pads.links[chr->zonePath[0]];
    EXPECT_TRUE((crossing.padA == 1 && crossing.padB == 2) || (crossing.padA == 2 && crossing.padB == 1));
    EXPECT_EQ(chrRouteAdvance(o, chr, 0), 1) << "steps are consumed by the walk, not here";
    // Plays the part of the walk: arriving at pad 1 and using up a step. chrRouteAdvance only
    // reads the plan, so repeated calls give the same answer until both are changed.
    chr->curPad = 1;
    --chr->zoneStepsLeft;
    EXPECT_EQ(chrRouteAdvance(o, chr, 0), 2);
    // A blocked next pad: -2 with flags1 0x200 on every call, the plan kept.
    padBlockedAdd(2);
    EXPECT_EQ(chrRouteAdvance(o, chr, 0), -2);
    EXPECT_EQ(chrRouteAdvance(o, chr, 0), -2);
    EXPECT_NE(chr->flags1 & 0x200u, 0u);
    // The step is still there, so once the pad is free again the route goes on without new
    // planning.
    EXPECT_EQ(chr->zoneStepsLeft, 1);
    padBlockedRemove(2);
    EXPECT_EQ(chrRouteAdvance(o, chr, 0), 2);
    chr->curPad = 2;
    // The answer is a pad number when it is 0 or more. -1 means arrived, and -2 means no way on: a
    // blocked pad, no route, or no current pad.
    EXPECT_EQ(chrRouteAdvance(o, chr, 0), -1) << "at the destination";
    EXPECT_EQ(chr->zoneStepsLeft, 0);
    chr->curPad = -1;
    EXPECT_EQ(chrRouteAdvance(o, chr, 0), -2);
}

TEST_F(ChrSpawnTest, AnEmptyPlanInTheZoneAnswersNoRoute) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    chr->destPad = 3;  // pad 1004: same zone, nothing leads there
    chr->crossStepsLeft = 0;
    EXPECT_EQ(chrRouteAdvance(o, chr, 0), -2);
    EXPECT_EQ(chr->zoneStepsLeft, 0);
    EXPECT_EQ(chr->crossStepsLeft, 0);
    // The failed plan is not recorded as made from pad 0, so the follower does not take it for a
    // route it already has.
    EXPECT_EQ(chr->routeFollower.plannedFrom, -1);
}

TEST_F(ChrSpawnTest, NearestPadFollowsTheCharacterAndDoorsAreNoted) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    chr->nextPad = 7;
    EXPECT_EQ(chrUpdateNearestPad(o, nullptr), 0);
    EXPECT_EQ(chr->nextPad, 7) << "no goal: next pad kept";
    // Now 4 from pad 0 at x = 3 and only 1 from pad 1 at x = 8. The change of pad also throws away
    // the three steps left, since they were planned from the old one.
    o->position[0] = 7.0f;  // nearer pad 1002 now
    chr->zoneStepsLeft = 3;
    chrUpdateNearestPad(o, nullptr);
    EXPECT_EQ(chr->curPad, 1);
    EXPECT_EQ(chr->prevPad, 0);
    EXPECT_EQ(chr->zoneStepsLeft, 0) << "route reset";
    const f32 goal[3] = {20, 0, 5};
    EXPECT_EQ(chrUpdateNearestPad(o, goal), 2) << "the neighbour towards the goal";
    // One door more than the record has room for, as linkHandles holds three.
    PropRecord* doors[4];
    for (PropRecord*& d : doors) d = propCreate(DEF_LOD1, nullptr, nullptr, 0, 0);
    for (PropRecord* d : doors) {
        // Set again for each door, because noting a door drops the route every time, even for the
        // fourth, which is not stored.
        chr->zoneStepsLeft = 2;
        chrNoteRouteDoor(o, d);
        EXPECT_EQ(chr->zoneStepsLeft, 0);
    }
    EXPECT_EQ(chr->linkHandles[2], doors[2]->handle);
    for (u32 h : chr->linkHandles) EXPECT_NE(h, doors[3]->handle) << "a fourth door is not remembered";
}

TEST_F(ChrSpawnTest, PlaceLevelSpawnsEachEnabledDefinition) {
    LevelDescriptor* d = fixedLevel();
    ASSERT_NE(d, nullptr);
    static ChrSpawnDef defs[2];
    datakit::ChrSpawnDefDesc a;
    a.placementFlags = 0x80 | 0x100 | 0x200;
    a.padId = 1002;
    a.variant = 1;
    const std::vector<uint32_t> wa = datakit::chrSpawnDefWords(a);
    std::memcpy(defs[0].w, wa.data(), sizeof defs[0].w);
    // Everything else stays the same, so the placement flags alone keep the second definition out.
    a.placementFlags = 0;  // not in this game
    const std::vector<uint32_t> wb = datakit::chrSpawnDefWords(a);
    std::memcpy(defs[1].w, wb.data(), sizeof defs[1].w);
    const Ptr32<ChrSpawnDef> saved = d->spawnDefs;
    const Ptr32<LvSpawnTypeList> savedTypes = d->spawnTypes;
    const i32 savedCount = d->spawnDefCount;
    static LvSpawnPair bodyZero = {0, 0};
    static LvSpawnTypeList types{};
    types.pairs = &bodyZero;
    types.pairCount = 1;
    d->spawnTypes = &types;
    // As the loader leaves them: the activation index replaced by its test ("always").
    for (ChrSpawnDef& def : defs) def.w[GEN_TEST] = lvTableResolve(LVTAB_CHR_GENERATOR, def.w[GEN_TEST]);
    d->spawnDefs = defs;
    d->spawnDefCount = 2;
    // The generators start from the definitions now in the descriptor, so this comes after those
    // are set and before the placing. They are made to forget them before the old definitions are
    // put back.
    spawnGeneratorsLevelStart();
    chrPlaceLevel();
    spawnGeneratorsForget();
    d->spawnDefs = saved;
    d->spawnDefCount = savedCount;
    d->spawnTypes = savedTypes;
    // The character joins the active list on its first AI frame.
    EXPECT_EQ(aiActiveCount(), 0);
    // The first definition goes to slot 1 and the second would go to slot 2; slot 0 is the
    // player's.
    const ChrRecord* chr = &chrRecords()[1];
    ASSERT_NE(chr->obj.get(), nullptr);
    EXPECT_EQ(chrRecords()[2].obj.get(), nullptr) << "the definition not in this game";
    EXPECT_EQ(chr->def.get(), &defs[0]);
    EXPECT_EQ(chr->side, 1u);
    EXPECT_EQ(chr->obj->position[0], 8.0f);
    // Variant 1 of the definition reaches the model as skin mask 1 << 1 = 2.
    EXPECT_EQ(chr->obj->model->partMask, 2u);
    EXPECT_EQ(chrGetSpawnDef(chr->obj.get()), &defs[0]);
}

}  // namespace
