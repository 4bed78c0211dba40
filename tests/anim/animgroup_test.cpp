// Animation groups: the generated table row by row, the weighted pick with a fixed random
// value, its anti-repetition options and weapon variations, playing from a group, the group
// tests and the climb-height bands.
#include "anim/animgroup.h"
#include "animlayertest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

// Each row as written in the group description: "id:weight" pairs (an empty string: no entries).
const char* const EXPECTED_ROWS[ANIM_GROUPS] = {
        "576:1 475:1 476:1 477:0.5 478:0.5",
        "477:1 478:1",
        "479:1 181:1",
        "474:1 473:1",
        "568:1 569:1 570:1 567:1 566:1 549:1 571:1",
        "444:1 445:1 455:1 456:1 458:1 459:1",
        "426:1 446:1 447:1",
        "568:1 569:1 570:1 567:1 566:1 571:1",
        "548:1 540:1",
        "123:1 124:1 125:1 127:1",
        "128:1",
        "633:0.4 634:0.2 635:0.2 636:0.2",
        "550:0.8 551:0.8 552:0.08 553:0.9 554:0.02 555:0.02 556:0.02 557:0.02 558:0.02 559:0.02 560:0.02 561:0.02",
        "572:1 573:1 574:1 575:1 480:1 481:1",
        "692:0.3 693:0.4 694:0.3 695:0.2",
        "729:1",
        "714:1 712:0.3 718:0.3 719:0.3 717:0.2 716:0.3 715:0.03 713:0.03",
        "450:1 451:1 452:1",
        "440:1 441:1 453:1 457:1",
        "454:1 457:1 458:1 459:1",
        "458:1 459:1",
        "457:1",
        "386:1 398:1 96:1 99:1 108:1 410:1 110:1 409:1 115:1 113:1 157:1 119:1 842:1 158:1 160:1",
        "388:1 400:1 98:1 101:1 109:1 349:1 744:1 116:1",
        "387:1 399:1 97:1 100:1 107:1 348:1 130:1 111:1 112:1 114:1 154:1 155:1 156:1 153:1 161:1 159:1 118:1 841:1 840:1 843:1 851:1 913:1 914:1 915:1 916:1",
        "386:1 343:1 344:1 201:1 401:1 350:1 798:1 799:1 800:1",
        "388:1 363:1 182:1",
        "387:1 768:1 362:1",
        "109:5 96:3 108:2",
        "409:5 96:3 108:2",
        "107:5 97:3 98:2",
        "115:9 116:1",
        "647:1 648:1 643:1 644:1 640:1 639:1 649:1 650:1 645:1 646:1 642:1 641:1 651:1 652:1 655:1 656:1 653:1 654:1 658:1 657:1 385:1",
        "102:1 103:1 104:1 386:1 387:1 388:1",
        "688:1 687:1",
        "176:1 177:1 178:1 179:1",
        "747:1 746:1 748:1 750:1 749:1",
        "740:0.1 741:1",
        "",
        "440:1 441:1 453:1 457:1 350:1 401:1 362:1 363:1 364:1 365:1 366:1",
        "350:1 401:1 366:1",
        "362:1 363:1 364:1 365:1",
        "954:0.4 943:0.2 944:0.4",
        "550:0.8 551:0.8 552:0.08 1252:0.8 1253:0.8 1254:0.8",
        "1255:1 1256:1 1257:1",
        "1258:1",
        "1261:1 1262:1 1263:1 1264:1 1265:1",
        "1259:1 1260:1",
        "1246:1 1247:1 1248:1 1250:1",
        "1249:1 1251:1",
        "623:1 622:1",
        "624:1 602:1",
        "403:1 404:1 405:1 406:1",
        "729:1",
};

}  // namespace

TEST(AnimGroupTable, EveryRowItsEntriesNormalisedAndItsTerminator) {
    animGroupsNormalise();
    const AnimGroup* table = animGroupTable();
    for (i32 g = 0; g < ANIM_GROUPS; ++g) {
        std::istringstream in(EXPECTED_ROWS[g]);
        std::vector<std::pair<u32, f32>> rows;
        std::string item;
        f32 sum = 0.0f;
        while (in >> item) {
            const size_t colon = item.find(':');
            rows.emplace_back(std::stoul(item.substr(0, colon)), std::stof(item.substr(colon + 1)));
            sum += rows.back().second;
        }
        // An assertion that ends the test, because the loop below indexes the table's entries by
        // the expected row's length.
        ASSERT_EQ(animGroupCount(g), static_cast<i32>(rows.size())) << g;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(table[g].entries[i].id, rows[i].first) << g << " " << i;
            EXPECT_NEAR(table[g].entries[i].weight, rows[i].second / sum, 1e-6f) << g << " " << i;
            EXPECT_EQ(animGroupEntry(g, static_cast<i32>(i)), static_cast<i32>(rows[i].first));
        }
        // The raw table holds the end marker right after the last entry, while the accessor turns
        // that same position into -1.
        EXPECT_EQ(table[g].entries[rows.size()].id, ANIM_GROUP_END) << g;
        EXPECT_EQ(animGroupEntry(g, static_cast<i32>(rows.size())), -1) << g;
    }
    // Normalising again leaves the weights as they are.
    const f32 w = table[12].entries[0].weight;
    animGroupsNormalise();
    EXPECT_FLOAT_EQ(table[12].entries[0].weight, w);
}

TEST(AnimGroupTable, CountsAndEntriesOutsideTheTable) {
    animGroupsNormalise();
    struct Case { i32 group, index, entry; };
    // Group 38 is the empty one and 54 is one past the last group. Group 0 has five entries, so
    // index 4 is its last animation and index 6 lies beyond even the terminator at 5.
    const Case cases[] = {{38, 0, -1}, {12, -1, -1}, {-1, 0, -1}, {54, 0, -1}, {0, 6, -1}, {0, 4, 478}};
    for (const Case& c : cases) EXPECT_EQ(animGroupEntry(c.group, c.index), c.entry) << c.group << " " << c.index;
    EXPECT_EQ(animGroupCount(38), 0);
    EXPECT_EQ(animGroupCount(54), 0);
    EXPECT_EQ(animGroupCount(-1), 0);
    EXPECT_EQ(animGroupCount(53), 1);
}

TEST(AnimGroupTable, MembershipAndClimbBands) {
    animGroupsNormalise();
    struct In { i32 id, group, in; };
    // 562 is one past the last id of group 12. The empty group and the group numbers outside the
    // table answer 0 for whatever id is asked.
    const In members[] = {{550, 12, 1}, {561, 12, 1}, {562, 12, 0}, {1, 38, 0}, {550, 54, 0}, {550, -1, 0}, {729, 53, 1}};
    for (const In& c : members) EXPECT_EQ(animIsInGroup(c.id, c.group), c.in) << c.id << " " << c.group;

    struct Band { f32 height; i32 variant, id; };
    // Heights between bands give 0. The first band includes its lower edge and excludes its upper
    // one: 0.25 gives 411, 0.75 gives nothing. The variant selects a different animation at the
    // same height, as with 413 and 417 at 1.2 or 415 and 418 at 2.0.
    const Band bands[] = {
        {0.2f, 0, 0},    {0.25f, 0, 411}, {0.74f, 0, 411}, {0.75f, 0, 0},   {0.95f, 0, 0},   {1.0f, 0, 412},
        {1.05f, 0, 0},   {1.2f, 0, 413},  {1.2f, 1, 417},  {1.3f, 0, 0},    {1.5f, 1, 414},  {1.55f, 0, 0},
        {2.0f, 0, 415},  {2.0f, 1, 418},  {2.15f, 0, 416}, {2.5f, 1, 419},  {2.75f, 0, 0},   {3.0f, 1, 0},
    };
    for (const Band& b : bands) EXPECT_EQ(animClimbAnimForHeight(b.height, b.variant), b.id) << b.height << " " << b.variant;
}

class AnimGroupPick : public AnimLayerFixture {};

// Picks with a fixed random fraction. Group 0's weights normalise to 0.25, 0.25, 0.25, 0.125,
// 0.125; group 12's running sums (as stored) reach 2.7 before 560 and 2.72 before 561 of 2.74.
TEST_F(AnimGroupPick, WeightedChoiceOptionsAndSpecialCases) {
    PropRecord* self = makeObject(ANIM_OBJ_CHARACTER);
    PropRecord* others[3] = {makeObject(ANIM_OBJ_CHARACTER), makeObject(ANIM_OBJ_CHARACTER), makeObject(ANIM_OBJ_CHARACTER)};
    for (PropRecord* o : others) inst(o)->trackA.animId = 576;
    // The picking object is left out of this list, so the three characters playing 576 are the
    // same in each case, whatever the picker itself plays.
    g_ext.active = {others[0], others[1], others[2]};
    // The shipped guns: 3 (knife A) has neither flag, 5 (the baton) 0x800, 1 (the machine gun) 4.

    struct Case {
        const char* what;
        i32 group;
        u32 options;
        // Must stay below 1, since it is scaled by 2^32 and converted to a u32 further down.
        f64 fraction;
        u32 selfPlays;  // track A of the picking object
        // Weapon index in the hand, -1 for none. 25 stands for an index with no known weapon.
        i32 handB;
        bool player;
        // A group outside the table gives 54, which differs from the 0 of a group that exists but
        // is empty.
        i32 pick;
    };
    // A fraction is a share of the total weight left after the options have reduced entries. With
    // 576 cut to 0.025, the share 0.03 / 0.775 lands at 0.03, just past it, and gives 475. In
    // group 8 the draw alone would give 548 at 0.1 and 540 at 0.9, but the weapon decides the
    // result in both cases. In group 31 the entry 115 covers the first 0.9, so 0.95 draws 116.
    const Case cases[] = {
        {"first entry", 0, 0, 0.0, 0, -1, false, 576},
        {"second band", 0, 0, 0.3, 0, -1, false, 475},
        {"last entry by fall-through", 0, 0, 0.999, 0, -1, false, 478},
        // Option 0: the entry the object plays counts 0.1 (0.025 of a total 0.775).
        {"own entry counts a tenth", 0, ANIMPICK_AVOID_OWN, 0.02 / 0.775, 576, -1, false, 576},
        {"past own entry", 0, ANIMPICK_AVOID_OWN, 0.03 / 0.775, 576, -1, false, 475},
        {"option 0 without playing", 0, ANIMPICK_AVOID_OWN, 0.2, 0, -1, false, 576},
        // Option 1: three characters play 576, so it counts 0.001 (0.00025 of 0.75025).
        {"three players: a thousandth", 0, ANIMPICK_AVOID_ALL, 0.0002, 0, -1, false, 576},
        {"three players: past it", 0, ANIMPICK_AVOID_ALL, 0.001, 0, -1, false, 475},
        // Option 1 wins over option 0.
        {"both options", 0, ANIMPICK_AVOID_ALL | ANIMPICK_AVOID_OWN, 0.0002, 576, -1, false, 576},
        {"group 54", 54, 0, 0.5, 0, -1, false, 54},
        {"group -1", -1, 0, 0.5, 0, -1, false, 54},
        {"empty group", 38, 0, 0.5, 0, -1, false, 0},
        // Patrol search: a gun without the hand-to-hand flag plays 548, none or hand-to-hand 540.
        {"patrol 540 with a gun", 8, 0, 0.9, 0, 3, false, 548},
        {"patrol 540 unknown weapon", 8, 0, 0.9, 0, 25, false, 548},
        {"patrol 548 without a gun", 8, 0, 0.1, 0, -1, false, 540},
        {"patrol 548 hand-to-hand", 8, 0, 0.1, 0, 5, false, 540},
        {"patrol 548 with a gun", 8, 0, 0.1, 0, 3, false, 548},
        {"patrol 540 without a gun", 8, 0, 0.9, 0, -1, false, 540},
        // Idles: 561 needs a gun with flag 4; without a gun 560 and 561 become 553.
        {"561 with a flag-4 gun", 12, 0, 0.9999, 0, 1, false, 561},
        {"561 with another gun", 12, 0, 0.9999, 0, 3, false, 552},
        {"561 with an unknown weapon", 12, 0, 0.9999, 0, 25, false, 552},
        {"561 without a gun", 12, 0, 0.9999, 0, -1, false, 553},
        {"560 without a gun", 12, 0, 2.71 / 2.74, 0, -1, false, 553},
        {"560 with a gun", 12, 0, 2.71 / 2.74, 0, 3, false, 560},
        {"550 without a gun", 12, 0, 0.0, 0, -1, false, 550},
        // Groin deaths: a player's character never plays 116.
        {"116 for a player", 31, 0, 0.95, 0, -1, true, 115},
        {"116 for an AI", 31, 0, 0.95, 0, -1, false, 116},
    };
    // Only 16 bytes back this pointer and the test fills none of them, so it serves as a non-null
    // owner mark and not as a usable player record.
    PlayerRecord* someone = reinterpret_cast<PlayerRecord*>(memAlloc(16, MEM_LEVEL));
    for (const Case& c : cases) {
        // Each input is written again for every case, so no case depends on the one before it.
        inst(self)->trackA.animId = c.selfPlays;
        g_ext.handB = c.handB;
        self->ownerPlayer = c.player ? someone : nullptr;
        // Turns the fraction into the generator's next 32-bit value, for example 0.5 into
        // 0x80000000. It is set again before each pick because a pick may use it up.
        nextRandomIs(static_cast<u32>(c.fraction * 4294967296.0));
        EXPECT_EQ(animPickFromGroup(self, c.group, c.options), c.pick) << c.what;
    }
}

// With a total weight of zero no entry can claim the random value, so the pick falls through to
// the last entry, 478, whatever the fraction.
TEST_F(AnimGroupPick, ZeroWeightsGiveTheLastEntry) {
    // A reference into the shared table, so the zeroed weights are what the pick sees. The copy
    // below is needed to put them back.
    AnimGroup& g = animGroupTable()[1];
    const AnimGroup saved = g;
    g.entries[0].weight = g.entries[1].weight = 0.0f;
    PropRecord* o = makeObject(ANIM_OBJ_CHARACTER);
    for (f64 f : {0.0, 0.5, 0.999}) {
        nextRandomIs(static_cast<u32>(f * 4294967296.0));
        EXPECT_EQ(animPickFromGroup(o, 1, 0), 478) << f;
    }
    // Later tests read the same table. The checks above are non-fatal, so this line is reached
    // even when one of them fails.
    g = saved;
}

// Covers both ways of using the speed pointer: varying the speed writes the result back through
// it, while keeping the current animation applies the given speed without a restart.
TEST_F(AnimGroupPick, PlayFromGroupVariesTheSpeedOrKeepsWhatPlays) {
    PropRecord* o = makeObject(ANIM_OBJ_CHARACTER);
    // Group 13's first entry is the quarter turn the fixture loads.
    const u32 first = static_cast<u32>(0.01 * 4294967296.0);
    nextRandomIs(first);
    // One step of the linear congruential generator, wrapping at 32 bits. The pick consumes the
    // first value and the speed variation the one after it, so this order of draws is part of what
    // is checked.
    const u32 second = first * 214013u + 2531011u;
    f32 speed = 2.0f;
    EXPECT_EQ(animPlayFromGroup(o, 13, 0.0f, &speed, ANIMPICK_VARY_SPEED), ID_TURN);
    // The factor runs from 0.8 up to 1.1, the constant being 1 / 2^32. Here the second value is
    // about 0.1305 of the range, so the speed becomes roughly 2 * 0.839 = 1.678.
    EXPECT_FLOAT_EQ(speed, 2.0f * (0.8f + 0.3f * (static_cast<f32>(second) * 2.3283064e-10f)));
    EXPECT_EQ(inst(o)->trackA.animId, static_cast<u32>(ID_TURN));
    EXPECT_FLOAT_EQ(inst(o)->trackA.speed, speed);

    // Already playing it: option 3 only sets the speed.
    ticks(o, 5);
    // Taken after some ticks, so that a restart from the beginning would show up as a changed
    // time.
    const f32 time = inst(o)->trackA.time;
    // The same random value as before makes the pick land on the animation already playing, which
    // is the condition for keeping it.
    nextRandomIs(first);
    f32 slow = 0.5f;
    EXPECT_EQ(animPlayFromGroup(o, 13, 0.2f, &slow, ANIMPICK_KEEP_PLAYING), ID_TURN);
    EXPECT_FLOAT_EQ(inst(o)->trackA.time, time);
    EXPECT_FLOAT_EQ(inst(o)->trackA.speed, 0.5f);
    // A blend time of 0.2 was passed, yet no blend has begun because nothing new was started.
    EXPECT_EQ(inst(o)->blendValue, 0.0f);

    EXPECT_EQ(animIsPlayingGroup(o, 13), 1);
    EXPECT_EQ(animIsInGroupCurrent(o, 13), 1);
    EXPECT_EQ(animIsPlayingGroup(o, 12), 0);
    PropRecord* idle = makeObject(ANIM_OBJ_CHARACTER);
    // Zero falls in the first entry of the group, 550. The simple form takes its speed by value
    // and has no options argument.
    nextRandomIs(0);
    EXPECT_EQ(animPlayFromGroupSimple(idle, 12, 0.0f, 1.0f), 550);
    EXPECT_EQ(animTrackAIs(idle, 550), 1);
}
