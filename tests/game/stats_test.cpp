/*
 * Checks the match statistics and the profiles they end up in. Counts go into
 * g_matchStats[row][id], one row per participant, through the add, kill and hit functions; from
 * there they are turned into derived figures and a rating, folded into a profile's per-level
 * records, or written to a checkpoint. Characters and players are faked: the statistics ask about
 * them through g_statsHooks, which the fixture replaces and resets around each case. Several cases
 * write g_matchStats directly to set exact inputs, which goes round the checks on state, row and
 * id that statsAdd() makes.
 */
#include "game/game.h"
#include "game/save.h"
#include "game/stats.h"
#include "game/statshooks.h"
#include "game/stats_keep.h"
#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "platform/win32_main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A character as the hooks see it.
struct FakeChr {
    i32 row;
    bool takedown;     // flag 0x20000 of the third flag word
    bool player;       // its prop has a player record
    i32 control;
    bool seesOthers;   // perceives whoever it is asked about
};
// Only compared with null and with itself; there is no object at this address to read.
PlayerRecord* const FAKE_PLAYER = reinterpret_cast<PlayerRecord*>(0x1000);
bool g_viewTargetEmpty = true;
i32 g_aiCount = 0;

// A FakeChr travels under a ChrRecord pointer and is cast back inside the hooks. Code under test
// that read a ChrRecord member directly would find FakeChr's bytes there, so each question about a
// character has to go through a hook.
const FakeChr* fake(const ChrRecord* c) { return reinterpret_cast<const FakeChr*>(c); }
ChrRecord* chr(FakeChr& f) { return reinterpret_cast<ChrRecord*>(&f); }

void installFakeHooks() {
    g_statsHooks.chrRow = [](const ChrRecord* c) { return fake(c)->row; };
    g_statsHooks.chrPlayer = [](const ChrRecord* c) { return fake(c)->player ? FAKE_PLAYER : nullptr; };
    g_statsHooks.chrControl = [](const ChrRecord* c) { return fake(c)->control; };
    // Answers only for word 3 with exactly the takedown flag; a query for another word or a wider
    // mask gets false, as for an ordinary kill.
    g_statsHooks.chrTestFlags = [](const ChrRecord* c, u32 word, u32 flags) {
        return word == 3 && flags == STATS_CHR_TAKEDOWN_FLAG && fake(c)->takedown;
    };
    // The second character is ignored: seesOthers holds for whoever is asked about, provided the
    // exact sense flags are passed.
    g_statsHooks.senseTarget = [](const ChrRecord* c, const ChrRecord*, u32 flags) {
        return flags == STATS_SENSE_FLAGS && fake(c)->seesOthers;
    };
    g_statsHooks.playerViewTargetEmpty = [](const PlayerRecord* p) { return p == FAKE_PLAYER && g_viewTargetEmpty; };
    g_statsHooks.aiCount = [] { return g_aiCount; };
}

// Each case starts from cleared statistics and profiles in a story level being played; what
// the process held before (the start-up's bound profiles) comes back afterwards.
class Stats : public ::testing::Test {
protected:
    void SetUp() override {
        keep_ = std::make_unique<StatsKeep>();
        statsInit();
        statsClearAll();
        std::memset(&g_profileDefaultStats, 0, sizeof g_profileDefaultStats);
        installFakeHooks();
        g_viewTargetEmpty = true;
        g_aiCount = 0;
        gameSetupDefaults(&g_gameSetupCurrent);
        g_gameSetupCurrent.playerCount = 1;
        g_gameSetupCurrent.level = 60;
        g_gameRunningLevel = 60;
        g_gameRunningPlayers = 1;
        g_gameState = GAME_STATE_PLAYING;
        g_skillTuning.preset = 0;
    }
    void TearDown() override {
        statsHooksReset();
        statsClearAll();
        // Last, so that the clean-up above cannot spoil the values put back.
        keep_.reset();
    }

private:
    std::unique_ptr<StatsKeep> keep_;
};

TEST_F(Stats, RowValidity) {
    struct Case {
        i32 mode;
        u32 flags;
        i32 players, ai;
        u32 row;
        bool valid;
    };
    // Rows count from 0, so 3 players and an AI count of 10 make row 12 the last valid one. Mode 2
    // and the IFACE_A flag give 16 rows even for one player, and 20 + 10 is cut to 17.
    const Case cases[] = {
        {1, 0, 3, 10, 16, false},  // 13 participants
        {1, 0, 3, 10, 12, true},
        {1, 0, 3, 10, 13, false},
        {2, 0, 1, 0, 15, true},    // story: 16 whatever the count
        {2, 0, 1, 0, 16, false},
        {1, GAMESETUP_FLAG_IFACE_A, 1, 0, 15, true},
        {1, 0, 20, 10, 16, true},  // 17 rows at most
        {1, 0, 20, 10, 17, false},
    };
    for (const Case& c : cases) {
        statsClearAll();
        g_gameSetupCurrent.gameMode = c.mode;
        g_gameSetupCurrent.flags = c.flags;
        g_gameSetupCurrent.playerCount = c.players;
        g_aiCount = c.ai;
        statsAdd(20, c.row, 2.0f);
        const bool stored = c.row < STATS_ROWS && g_matchStats[c.row][20] == 2.0f;
        EXPECT_EQ(stored, c.valid) << "mode " << c.mode << " row " << c.row;
        EXPECT_EQ(statsGet(20, c.row), c.valid ? 2.0f : 0.0f) << "row " << c.row;
    }
}

TEST_F(Stats, AddIgnoresWhatIsNotPlayOrNumber) {
    g_gameState = GAME_STATE_ENDED;
    statsAdd(20, 0, 1.0f);
    statsSet(21, 0, 1.0f);
    g_gameState = GAME_STATE_PLAYING;
    statsAdd(20, 0, std::numeric_limits<f32>::quiet_NaN());
    statsAdd(72, 0, 1.0f);  // no such id
    statsAdd(20, 0, std::numeric_limits<f32>::infinity());
    // Infinity is let through while NaN is dropped: a NaN that got in would make the sum NaN for
    // good.
    EXPECT_EQ(g_matchStats[0][20], std::numeric_limits<f32>::infinity());
    EXPECT_EQ(g_matchStats[0][21], 0.0f);
    EXPECT_EQ(statsGet(72, 0), 0.0f);
}

// What an add to row 1 does in a one-player game. Ids 0, 1 and 2 stay in row 1 and reach player 0
// as ids 64, 63 and 65; of the three, only id 0 is credited under its own number as well. Ids 6,
// 26 and 67 count in both rows, and 7, 30 and 60 in neither.
TEST_F(Stats, PartnerRowRouting) {
    struct Case {
        u32 stat;
        f32 row1;                          // what row 1 holds of the stat afterwards
        std::vector<std::pair<u32, f32>> player0;  // what player 0's row holds
    };
    const Case cases[] = {
        {0, 1.0f, {{0, 1.0f}, {64, 1.0f}}},
        {1, 1.0f, {{1, 0.0f}, {63, 1.0f}}},
        {2, 1.0f, {{2, 0.0f}, {65, 1.0f}}},
        {6, 1.0f, {{6, 1.0f}}},
        {26, 1.0f, {{26, 1.0f}}},
        {67, 1.0f, {{67, 1.0f}}},
        {7, 0.0f, {{7, 0.0f}}},
        {30, 0.0f, {{30, 0.0f}}},
        {60, 0.0f, {{60, 0.0f}}},
        {32, 1.0f, {{32, 0.0f}}},  // row 1 only
        {68, 1.0f, {{68, 0.0f}}},  // ids from 68 are not routed
    };
    for (const Case& c : cases) {
        statsClearAll();
        statsAdd(c.stat, 1, 1.0f);
        EXPECT_EQ(g_matchStats[1][c.stat], c.row1) << "stat " << c.stat;
        for (const auto& [id, v] : c.player0) EXPECT_EQ(g_matchStats[0][id], v) << "stat " << c.stat << " id " << id;
    }
}

TEST_F(Stats, DeathKillAndHitRecords) {
    // The last three members are player, control and seesOthers: the killer is a player with
    // control 0, the victim would notice its killer, the blind one would not, and the one called
    // down has the takedown flag.
    FakeChr killer{2, false, true, 0, false}, victim{3, false, false, -1, true}, down{4, true, false, -1, false};
    FakeChr blind{5, false, false, -1, false};
    struct Case {
        const char* what;
        void (*run)(FakeChr& k, FakeChr& v, FakeChr& d, FakeChr& b);
        std::vector<std::pair<u32, f32>> row2, row3;  // killer's and victim's ids afterwards
    };
    // A kill adds to id 0 in the killer's row and id 1 in the victim's. Id 71 grows by 1 when the
    // victim perceives the killer and by 0.2 when not. A takedown counts under id 27 and leaves
    // the killer's ids 0, 49 and 71 alone; a suicide counts under ids 1 and 2 and leaves 4 and 71
    // at 0.
    const Case cases[] = {
        {"kill seen", [](FakeChr& k, FakeChr& v, FakeChr&, FakeChr&) { statsRecordKill(chr(k), chr(v)); },
         {{0, 1}, {3, 1}, {49, 1}, {71, 1.0f}}, {{1, 1}, {4, 1}, {2, 0}}},
        {"kill unseen", [](FakeChr& k, FakeChr&, FakeChr&, FakeChr& b) { statsRecordKill(chr(k), chr(b)); },
         {{0, 1}, {71, 0.2f}}, {}},
        {"suicide", [](FakeChr&, FakeChr& v, FakeChr&, FakeChr&) { statsRecordKill(chr(v), chr(v)); }, {},
         {{1, 1}, {2, 1}, {4, 0}, {71, 0}}},
        {"no killer", [](FakeChr&, FakeChr& v, FakeChr&, FakeChr&) { statsRecordKill(nullptr, chr(v)); }, {},
         {{1, 1}, {4, 1}}},
        {"takedown", [](FakeChr& k, FakeChr&, FakeChr& d, FakeChr&) { statsRecordKill(chr(k), chr(d)); },
         {{27, 1}, {0, 0}, {49, 0}, {71, 0}}, {}},
        {"death only", [](FakeChr& k, FakeChr& v, FakeChr&, FakeChr&) { statsRecordDeath(chr(k), chr(v)); },
         {{0, 1}, {49, 0}, {71, 0}}, {{1, 1}}},
        {"head hit", [](FakeChr& k, FakeChr& v, FakeChr&, FakeChr&) { statsRecordHit(chr(k), chr(v), 21); },
         {{10, 1}}, {{22, 1}}},
        {"head hit, no attacker", [](FakeChr&, FakeChr& v, FakeChr&, FakeChr&) { statsRecordHit(nullptr, chr(v), 4); },
         {{10, 0}}, {{22, 1}}},
        {"body, arms, legs",
         [](FakeChr& k, FakeChr& v, FakeChr&, FakeChr&) {
             for (u32 part : {0u, 2u, 5u, 12u, 13u, 18u, 19u, 20u, 23u}) statsRecordHit(chr(k), chr(v), part);
         },
         {{12, 2}, {13, 2}, {14, 2}, {10, 0}}, {{22, 0}}},
    };
    // Mode 2 makes 16 rows valid; in mode 1 a single player would leave rows 2 to 5 refused.
    g_gameSetupCurrent.gameMode = 2;
    for (const Case& c : cases) {
        statsClearAll();
        c.run(killer, victim, down, blind);
        for (const auto& [id, v] : c.row2) EXPECT_FLOAT_EQ(g_matchStats[2][id], v) << c.what << " killer id " << id;
        for (const auto& [id, v] : c.row3) EXPECT_FLOAT_EQ(g_matchStats[3][id], v) << c.what << " victim id " << id;
    }
    // id 49 needs a controlling player whose view passes the test
    statsClearAll();
    killer.control = -1;
    statsRecordKill(chr(killer), chr(victim));
    killer.control = 0;
    g_viewTargetEmpty = false;
    statsRecordKill(chr(killer), chr(victim));
    // Each kill misses one of the two conditions, the first control, the second the view, while
    // both still count under id 0.
    EXPECT_EQ(g_matchStats[2][49], 0.0f);
    EXPECT_EQ(g_matchStats[2][0], 2.0f);
}

TEST_F(Stats, RatingFactors) {
    f32 a, b, c, d, e, f;
    // nothing counted: every factor 1
    EXPECT_EQ(statsRating(0, &a, &b, &c, &d, &e, &f), 100.0f);
    EXPECT_EQ(a * b * c * d * e * f, 1.0f);
    const f32 values[][2] = {{68, 4}, {71, 1}, {69, 2}, {35, 2}, {34, 1}, {37, 4}, {33, 1}, {30, 100}, {70, 10}, {32, 20}};
    for (const auto& v : values) g_matchStats[0][static_cast<u32>(v[0])] = v[1];
    const f32 r = statsRating(0, &a, &b, &c, &d, &e, &f);
    const double b2 = 0.8999999761581421 * 0.8999999761581421;  // 0.9 in single precision, squared in double
    EXPECT_EQ(b, static_cast<f32>(b2));
    EXPECT_EQ(a, 0.75f);
    EXPECT_EQ(c, 0.5f);
    EXPECT_EQ(d, 0.75f);
    EXPECT_EQ(e, 0.9f);
    EXPECT_EQ(f, 0.8f);
    // f is handed out but is no part of the total: 0.75 * 0.81 * 0.5 * 0.75 * 0.9 * 100 is about
    // 20.5, where a further 0.8 would give about 16.4.
    EXPECT_EQ(r, static_cast<f32>(0.75 * b2 * 0.5 * 0.75 * static_cast<double>(0.9f) * 100.0));
    EXPECT_EQ(statsRating(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), r);
}

TEST_F(Stats, DerivedFigures) {
    g_gameSetupCurrent.gameMode = 2;
    // With the counts at 0 the ratios need set values, as there is nothing to divide by: ids 36
    // and 38 come out at 100, id 8 at 1, ids 7 and 15 at 0.
    statsComputeDerived();  // nothing fired, nothing killed
    EXPECT_EQ(g_matchStats[0][7], 0.0f);
    EXPECT_EQ(g_matchStats[0][8], 1.0f);
    EXPECT_EQ(g_matchStats[0][38], 100.0f);
    EXPECT_EQ(g_matchStats[0][36], 100.0f);
    EXPECT_EQ(g_matchStats[0][15], 0.0f);

    statsClearAll();
    g_statsHooks.secondHealth = [](u32 row) { return row == 0 ? 4.0f : 0.0f; };
    const f32 values[][2] = {{5, 8}, {6, 2}, {10, 1}, {12, 1}, {3, 3}, {27, 1}, {30, 0.1f},
                             {43, 5}, {54, 2}, {39, 7}, {40, 7}, {41, 7}};
    for (const auto& v : values) g_matchStats[0][static_cast<u32>(v[0])] = v[1];
    statsComputeDerived();
    EXPECT_EQ(g_matchStats[0][7], 0.25f);
    EXPECT_EQ(g_matchStats[0][8], 0.75f);
    EXPECT_EQ(g_matchStats[0][15], 0.5f);
    EXPECT_EQ(g_matchStats[0][16], 0.5f);
    EXPECT_EQ(g_matchStats[0][38], 25.0f);
    EXPECT_EQ(g_matchStats[0][44], 0.0f);  // a time of 0.1 divides nothing
    EXPECT_EQ(g_matchStats[0][55], 0.5f);
    // They were set to 7 above: computing replaces what these ids held.
    for (u32 id : {39u, 40u, 41u}) EXPECT_EQ(g_matchStats[0][id], 0.0f) << id;
    g_matchStats[0][30] = 10.0f;
    statsComputeDerived();
    EXPECT_EQ(g_matchStats[0][44], 0.5f);
}

TEST_F(Stats, AccumulateKeepsBestValues) {
    ProfileLevelRecord rec;
    statsInitLevelRecord(&rec);
    struct Step {
        u32 result;
        i32 level;
        f32 rating, percent, time, shots;
    };
    const Step steps[] = {
        {GAME_RESULT_COMPLETED, 60, 60, 50, 120, 10},
        {GAME_RESULT_COMPLETED, 60, 50, 40, 100, 12},   // rating 60 kept, time 100 taken
        {GAME_RESULT_FAILED, 60, 90, 90, 50, 1},        // failed: only counts and sums
    };
    for (const Step& s : steps) {
        statsClearAll();
        g_gameSetupCurrent.result = s.result;
        g_gameRunningLevel = s.level;
        g_matchStats[0][36] = s.rating;
        g_matchStats[0][38] = s.percent;
        g_matchStats[0][30] = s.time;
        g_matchStats[0][5] = s.shots;
        statsAccumulate(rec.v, 0);
    }
    // Three plays, two of them completed. v[4] sums the times, 120 + 100 + 50 = 270, the failed
    // play included. v[2] and v[3] keep the highest and v[5] and v[11] the lowest value of the
    // completed plays, so the failed play's rating of 90, time of 50 and single shot do not show.
    EXPECT_EQ(rec.v[0], 3.0f);
    EXPECT_EQ(rec.v[1], 2.0f);
    EXPECT_EQ(rec.v[2], 60.0f);
    EXPECT_EQ(rec.v[3], 50.0f);
    EXPECT_EQ(rec.v[4], 270.0f);
    EXPECT_EQ(rec.v[5], 100.0f);
    EXPECT_EQ(rec.v[11], 10.0f);

    // level 67: the rating never, the percentage only below 100
    ProfileLevelRecord l67;
    statsInitLevelRecord(&l67);
    g_gameRunningLevel = 67;
    g_gameSetupCurrent.result = GAME_RESULT_COMPLETED;
    const f32 percents[] = {100.0f, 80.0f};
    for (f32 p : percents) {
        statsClearAll();
        g_matchStats[0][36] = 70.0f;
        g_matchStats[0][38] = p;
        statsAccumulate(l67.v, 0);
    }
    EXPECT_EQ(l67.v[2], -9999.0f);
    // 100 was passed over and 80 taken, so this is not simply the maximum.
    EXPECT_EQ(l67.v[3], 80.0f);
}

TEST_F(Stats, RestartKeepsIdThirtyOneThroughARestore) {
    g_matchStats[0][31] = 7.0f;
    g_matchStats[0][20] = 3.0f;
    SaveContext save{1, nullptr, 0, 0};
    // One row only: 72 ids of 4 bytes are the 288 bytes expected below.
    u8 stream[STATS_IDS * 4];
    save.cursor = stream;
    statsSyncCheckpoint(&save);
    EXPECT_EQ(save.bytes, 288u);
    EXPECT_EQ(save.cursor, stream + 288);

    g_matchStats[0][20] = 9.0f;
    g_matchStats[0][31] = 11.0f;
    SaveContext restore{0, stream, 288, 288};
    statsSyncCheckpoint(&restore);
    EXPECT_EQ(restore.bytes, 0u);
    EXPECT_EQ(g_matchStats[0][20], 3.0f);
    EXPECT_EQ(g_matchStats[0][31], 7.0f);

    g_matchStats[0][31] = 12.0f;
    // No checkpoint is taken for this: being between begin and end is what makes statsRestart()
    // keep id 31 while id 20 is cleared.
    saveBeginRestore();
    statsRestart();
    saveEndRestore();
    EXPECT_EQ(g_matchStats[0][31], 12.0f);
    EXPECT_EQ(g_matchStats[0][20], 0.0f);

    g_matchStats[0][31] = 12.0f;
    statsRestart();  // no checkpoint: everything goes
    EXPECT_EQ(g_matchStats[0][31], 0.0f);

    g_matchStats[0][31] = 12.0f;
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_CUTSCENE;
    statsRestart();  // game-flow mode: nothing
    EXPECT_EQ(g_matchStats[0][31], 12.0f);
}

TEST_F(Stats, FreshProfileDefaults) {
    const i32 language = winLanguage;
    winLanguage = 0;
    ctrlBindKeyToButton(30, JOY_UP1);  // the current bindings go into profile 0's block
    PlayerProfile* p = statsBindProfile(1, "Anna", nullptr);
    // Put back before the first ASSERT, which would leave the case and skip it.
    winLanguage = language;
    ASSERT_EQ(p, &g_profiles[1]);
    EXPECT_TRUE(statsProfileInUse(1));
    EXPECT_EQ(statsGetProfile(1), p);
    EXPECT_STREQ(p->nameEntry->name, "Anna");
    EXPECT_EQ(p->nameEntry->profile.get(), p);
    EXPECT_EQ(p->nameEntry->saveState, PROFILE_SAVE_NEW);
    EXPECT_EQ(p->nameEntry->allocated, 1u);
    EXPECT_EQ(p->nameEntry->owned, 1u);
    EXPECT_EQ(p->controls.version, 1);
    EXPECT_EQ(p->controls.size, 252);
    const u32 settings[6] = {0, 0, 1, 3, 0, 0};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(p->controls.settings[i], settings[i]) << i;
    const u32 options[12] = {0, 1, 1, 6, 8, 10, 0, 0, 1, 8, 0, 0};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(p->options[i], options[i]) << i;
    EXPECT_EQ(p->options[PROFILE_OPT_KEY_COUNT], 0u);  // the bindings went to profile 0
    // One binding takes two words, key and button, and the count is of words; the key, 30, comes
    // first.
    EXPECT_EQ(g_profiles[0].options[PROFILE_OPT_KEY_COUNT], 2u);
    EXPECT_EQ(g_profiles[0].options[12], 30u);
    for (const ProfileSkillGroup& g : p->stats.group)
        for (const ProfileLevelRecord& r : g.level) {
            // v[2] keeps the highest rating, so it starts far below a real one and the first play
            // recorded replaces it.
            EXPECT_EQ(r.v[2], -9999.0f);
            EXPECT_EQ(r.v[16], 9999.0f);
            EXPECT_EQ(r.v[0], 0.0f);
        }
    EXPECT_EQ(statsGetGroup(1, 1), &p->stats.group[1]);
    EXPECT_EQ(statsGetGroup(1, 2), nullptr);
    EXPECT_EQ(statsGetProfileStats(0), &g_profileDefaultStats);  // not in use
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_DEMO;
    // In a demo even a bound profile is left out: the caller gets the default block instead.
    EXPECT_EQ(statsGetProfileStats(1), &g_profileDefaultStats);
    ctrlKeyInit();
}

TEST_F(Stats, BindingNames) {
    PlayerProfile* p = statsBindProfile(0, "Anna", nullptr);
    ASSERT_TRUE(p);
    ProfileNameEntry* e = p->nameEntry;
    p->stats.progress[2] = 5;
    EXPECT_EQ(statsBindProfile(0, "ignored", e), p);  // the same entry again: not set up anew
    EXPECT_EQ(p->stats.progress[2], 5u);
    EXPECT_EQ(p->nameEntry.get(), e);

    // a saved entry bound to the other profile moves there, marked to be saved
    e->saveState = PROFILE_SAVE_SAVED;
    PlayerProfile* q = statsBindProfile(1, "", e);
    EXPECT_EQ(q, &g_profiles[1]);
    EXPECT_FALSE(statsProfileInUse(0));
    EXPECT_EQ(e->profile.get(), q);
    EXPECT_EQ(e->needsSave, 1u);
    // Only the name entry moves; the profile it moves to is set up afresh, without the 5 from
    // profile 0.
    EXPECT_EQ(q->stats.progress[2], 0u);

    profileSetSaveState(1, 1, 4);
    EXPECT_EQ(profileGetSaveState(1), PROFILE_SAVE_REFUSED);
    EXPECT_EQ(e->secondState, 4u);
    EXPECT_EQ(e->needsSave, 0u);
    profileRelease(1);  // an owned entry is freed
    EXPECT_FALSE(statsProfileInUse(1));
    EXPECT_EQ(e->inUse, 0u);

    // 26 letters and 4 digits make 30 characters, which is still accepted; with 31 the bind fails
    // and returns null.
    EXPECT_EQ(statsBindProfile(0, "abcdefghijklmnopqrstuvwxyz1234", nullptr), &g_profiles[0]);
    EXPECT_EQ(statsBindProfile(1, "abcdefghijklmnopqrstuvwxyz12345", nullptr), nullptr);  // 31 characters
    EXPECT_EQ(statsBindProfile(2, "Anna", nullptr), nullptr);
}

TEST_F(Stats, NameTableHolds144) {
    // entries stay taken while nothing frees them: mark each one not owned before moving on
    for (u32 i = 0; i < PROFILE_NAME_ENTRIES; ++i) {
        PlayerProfile* p = statsBindProfile(0, "n", nullptr);
        ASSERT_TRUE(p) << i;
        // Binding profile 0 again would otherwise free the entry it had, and the table would not
        // fill up.
        p->nameEntry->owned = 0;
    }
    // the 145th: the profile is still set up afresh, only without a name entry
    g_profiles[0].controls.version = 0;
    EXPECT_EQ(statsBindProfile(0, "n", nullptr), &g_profiles[0]);
    EXPECT_EQ(g_profiles[0].nameEntry.get(), nullptr);
    EXPECT_EQ(g_profiles[0].controls.version, 1);
    // A profile counts as in use through its name entry, so this one, though set up, does not.
    EXPECT_FALSE(statsProfileInUse(0));
}

TEST_F(Stats, DefaultBlockForSeveralPlayers) {
    statsBindProfile(0, "A", nullptr)->stats.progress[2] = 1;
    statsBindProfile(1, "B", nullptr)->stats.progress[2] = 4;
    g_profileDefaultStats.counters[0] = 9;
    statsBindStatsForPlayers(1);
    EXPECT_EQ(g_profileDefaultStats.counters[0], 9u);
    statsBindStatsForPlayers(3);
    // The masks of both profiles come together, 1 and 4 giving 5, while the counter of 9 is gone
    // because the block is rebuilt.
    EXPECT_EQ(g_profileDefaultStats.progress[2], 5u);
    EXPECT_EQ(g_profileDefaultStats.counters[0], 0u);
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_DEMO;
    statsBindStatsForPlayers(1);
    EXPECT_EQ(g_profileDefaultStats.group[0].level[3].v[5], 9999.0f);
}

TEST_F(Stats, LevelResultFoldsIntoTheRunningGroup) {
    PlayerProfile* p = statsBindProfile(0, "A", nullptr);
    g_statsHooks.pagesRead = [] { return 0x30u; };
    g_skillTuning.preset = 1;
    g_matchStats[0][30] = 500.0f;
    statsStoreLevelResult(67, GAME_RESULT_COMPLETED);
    const f32* r = p->stats.group[1].level[1].v;
    EXPECT_EQ(r[0], 1.0f);
    EXPECT_EQ(r[1], 1.0f);
    EXPECT_EQ(r[5], 500.0f);
    EXPECT_EQ(p->stats.pagesRead, 0x30u);
    EXPECT_EQ(p->stats.group[0].level[1].v[0], 0.0f);

    // the credits' progression row 17 has no record; levels from 100 keep nothing
    const ProfileStatsBlock before = p->stats;
    statsStoreLevelResult(104, GAME_RESULT_COMPLETED);
    statsStoreLevelResult(100, GAME_RESULT_COMPLETED);
    g_statsHooks.level67Allows = [] { return false; };
    statsStoreLevelResult(67, GAME_RESULT_COMPLETED);
    g_skillTuning.preset = 2;
    statsStoreLevelResult(60, GAME_RESULT_COMPLETED);
    // The whole block is unchanged after four refusals: the two levels from 100 on, the hook
    // saying no for level 67, and preset 2, for which there is no group.
    EXPECT_EQ(std::memcmp(&before, &p->stats, sizeof before), 0);
}

TEST_F(Stats, FlowMasks) {
    statsBindProfile(0, "A", nullptr);
    statsMarkCutsceneSeen(3);
    statsMarkCutsceneSeen(40);
    // Two words hold cutscenes 0 to 63, so 64 is ignored; without that bound it would fall into
    // progress[2], where statsMarkProgress() puts its bit.
    statsMarkCutsceneSeen(64);
    statsMarkProgress(0, 17);
    const ProfileStatsBlock& b = g_profiles[0].stats;
    EXPECT_EQ(b.progress[0], 1u << 3);
    EXPECT_EQ(b.progress[1], 1u << 8);
    EXPECT_EQ(b.progress[2], 1u << 17);
    EXPECT_EQ(statsCutsceneSeen(3), 1u);
    EXPECT_EQ(statsCutsceneSeen(40), 1u);
    EXPECT_EQ(statsCutsceneSeen(4), 0u);
    EXPECT_EQ(statsCutsceneSeen(-1), 0u);
}

TEST_F(Stats, LoadedProfileBroughtIntoRange) {
    PlayerProfile img;
    std::memset(&img, 0, sizeof img);
    const i32 bad[12] = {5, -1, 2, 17, -3, 40, -100, 2, 9, 0, 3, 6};
    // Each option has its own range: option 6 goes down to -64, option 9 starts at 1, option 11
    // ends at 5. The words are unsigned but are judged as signed, so -1 becomes 0 and not the
    // upper limit.
    const i32 fixed[12] = {1, 0, 1, 16, 0, 16, -64, 1, 1, 1, 1, 5};
    for (u32 i = 0; i < 12; ++i) img.options[i] = static_cast<u32>(bad[i]);
    img.options[PROFILE_OPT_KEY_COUNT] = 101;
    // A count is judged unsigned, unlike the options above: all bits set is cut to 100, not raised
    // to 0.
    img.options[PROFILE_OPT_AXIS_COUNT] = 0xFFFFFFFFu;
    for (ProfileSkillGroup& g : img.stats.group)
        for (ProfileLevelRecord& r : g.level) statsInitLevelRecord(&r);
    img.stats.group[1].level[4].v[5] = std::numeric_limits<f32>::infinity();
    // Repair goes value by value: the NaN becomes 0 and the infinity the start value 9999, while
    // the good 3 beside the NaN survives.
    img.stats.group[0].level[0].v[0] = std::numeric_limits<f32>::quiet_NaN();
    img.stats.group[0].level[0].v[1] = 3.0f;
    statsCheckLoadedProfile(&img);
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(static_cast<i32>(img.options[i]), fixed[i]) << "option " << i;
    EXPECT_EQ(img.options[PROFILE_OPT_KEY_COUNT], 100u);
    EXPECT_EQ(img.options[PROFILE_OPT_AXIS_COUNT], 100u);
    EXPECT_EQ(img.stats.group[1].level[4].v[5], 9999.0f);
    EXPECT_EQ(img.stats.group[0].level[0].v[0], 0.0f);
    EXPECT_EQ(img.stats.group[0].level[0].v[1], 3.0f);
    // Entries come in pairs, so an odd count drops to the even number below.
    img.options[PROFILE_OPT_KEY_COUNT] = 7;
    statsCheckLoadedProfile(&img);
    EXPECT_EQ(img.options[PROFILE_OPT_KEY_COUNT], 6u);
}

}  // namespace
