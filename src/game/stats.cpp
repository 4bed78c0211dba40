/*
 * Gathers figures per participant while a level is played, derives rates and a rating from them,
 * and folds the outcome into the level records of the bound profiles. Hits and deaths enter
 * through statsAdd, which filters by row and game state and splits row 1's figures with player 0.
 * statsComputeDerived has to run before a fold, because the fold copies derived ids too, and while
 * the game state is still playing. A profile is in use only while linked to a name entry;
 * otherwise statistics requests reach a shared default block.
 */
#include "game/stats.h"

#include "frontend/frontend.h"
#include "game/game.h"
#include "game/save.h"
#include "game/statshooks.h"
#include "platform/win32_log.h"
#include "player/player.h"

#include <cmath>
#include <cstdio>
#include <cstring>

MatchStats g_matchStats;
PlayerProfile g_profiles[PROFILE_COUNT];
ProfileNameEntry g_profileNames[PROFILE_NAME_ENTRIES];
// Written to as well as read: in demo mode, or for a profile without a name entry, marks and level
// results land here. statsRecomputeTotals wipes it before storing the combined masks.
ProfileStatsBlock g_profileDefaultStats;

namespace {

constexpr f32 STATS_BEST_LOW = -9999.0f;
constexpr f32 STATS_BEST_HIGH = 9999.0f;
constexpr i32 LEVEL_STATS_EXCEPTION = 67;  // its best rating is never kept, its percentage only below 100

bool demoMode() { return (g_gameSetupCurrent.flags & GAMESETUP_FLAG_DEMO) != 0; }

// Two players and three AI characters give 5, so rows 0 to 4 are valid. A sum of zero or less
// leaves no valid row.
u32 participantLimit() {
    const GameSetup& s = g_gameSetupCurrent;
    if (s.gameMode == 2 || (s.flags & GAMESETUP_FLAG_IFACE_A)) return STATS_STORY_PARTICIPANTS;
    const i32 n = s.playerCount + g_statsHooks.aiCount();
    return n > 0 ? static_cast<u32>(n) : 0;
}

f32 s(u32 stat, u32 row) { return statsGet(stat, row); }

// The cast turns -1 into 4294967295, which statsRowValid refuses, so callers can hand the result
// to statsAdd unchecked.
u32 chrRow(const ChrRecord* chr) { return static_cast<u32>(g_statsHooks.chrRow(chr)); }  // -1: invalid

bool takedownVictim(const ChrRecord* victim) { return g_statsHooks.chrTestFlags(victim, 3, STATS_CHR_TAKEDOWN_FLAG); }

// Ids that row 1 (the projection partner) also credits to player 0's row, and those it drops.
bool partnerShared(u32 stat) {
    return stat == 5 || stat == 6 || (stat >= 9 && stat <= 14) || (stat >= 25 && stat <= 28) || stat == 43 ||
           stat == 45 || stat == 47 || stat == 49 || stat == 50 || stat == 67;
}
bool partnerDropped(u32 stat) {
    return stat == 7 || stat == 8 || (stat >= 15 && stat <= 24) || stat == 30 || stat == 31 ||
           (stat >= 39 && stat <= 41) || stat == 44 || stat == 46 || stat == 48 || (stat >= 51 && stat <= 66);
}

void initStatsBlock(ProfileStatsBlock* block) {
    std::memset(block, 0, sizeof *block);
    for (ProfileSkillGroup& g : block->group)
        for (ProfileLevelRecord& r : g.level) statsInitLevelRecord(&r);
}

void initControls(ProfileControls* c) {
    std::memset(c, 0, sizeof *c);
    c->version = 1;
    c->size = 252;
    playerSetDefaultControls(0, &c->map);
    const u32 defaults[6] = {0, 0, 1, 3, 0, 0};
    std::memcpy(c->settings, defaults, sizeof defaults);
}

// Leaves nameEntry alone, since statsBindProfile links the entry before it resets the contents.
// The options are zeroed first so that any word frontendDefaultOptions does not write is 0.
void initProfile(PlayerProfile* p) {
    initControls(&p->controls);
    std::memset(p->options, 0, sizeof p->options);
    frontendDefaultOptions(p->options);
    initStatsBlock(&p->stats);
}

ProfileNameEntry* allocName(const char* name) {
    for (ProfileNameEntry& e : g_profileNames) {
        if (e.inUse) continue;
        std::memset(&e, 0, sizeof e);
        e.inUse = 1;
        std::snprintf(e.name, sizeof e.name, "%s", name);
        e.saveState = PROFILE_SAVE_NEW;
        e.allocated = 1;
        return &e;
    }
    logPrintf("statsBindProfile: no free name entry for \"%s\" (%u in use)\n", name, PROFILE_NAME_ENTRIES);
    return nullptr;
}

// Sets both directions but undoes no earlier link; statsBindProfile detaches the old entry and any
// other holder beforehand.
void link(u32 i, ProfileNameEntry* e) {
    g_profiles[i].nameEntry = e;
    e->profile = &g_profiles[i];
}

// Values out of range are brought to the nearest end, and logged.
void clampWord(u32* w, i32 lo, i32 hi, const char* what) {
    // Read as signed, so a stored 4294967295 counts as -1 and goes to the low end of a 0..1
    // option, not the high one.
    const i32 v = static_cast<i32>(*w);
    if (v >= lo && v <= hi) return;
    const i32 c = v < lo ? lo : hi;
    logPrintf("profile: %s %d out of %d..%d, now %d\n", what, v, lo, hi, c);
    *w = static_cast<u32>(c);
}

// Caps first, then clears the lowest bit, so the count ends even: 7 becomes 6 and 101 becomes 100.
void clampCount(u32* w, const char* what) {
    u32 c = *w > 100 ? 100 : *w;
    c &= ~1u;
    if (c == *w) return;
    logPrintf("profile: %s of %u words, now %u\n", what, *w, c);
    *w = c;
}

}  // namespace

// ---- Match statistics ------------------------------------------------------------------------

void statsInit() {
    std::memset(g_profiles, 0, sizeof g_profiles);
    std::memset(g_profileNames, 0, sizeof g_profileNames);
}

bool statsRowValid(u32 row) { return row < STATS_ROWS && row < participantLimit(); }

void statsAdd(u32 stat, u32 row, f32 value) {
    // A NaN would stay in the running sum for good, since adding to it gives NaN again.
    if (std::isnan(value) || stat >= STATS_IDS) return;
    if (!statsRowValid(row) || gameGetState() != GAME_STATE_PLAYING) return;
    // A row 1 kill of value 1 adds 1 to player 0's id 64, 1 to player 0's kills and 1 to row 1's
    // own. A death raises id 63 for player 0, not player 0's deaths. Ids without a branch here,
    // such as 3, stay with row 1 alone, as do 68 and up.
    if (row == 1 && stat < 68) {
        const u32 p0 = static_cast<u32>(g_statsHooks.playerRow(0));
        // The writes below index the array directly, without statsRowValid, so this test alone
        // keeps a -1 from the hook out of bounds.
        const bool p0Valid = p0 < STATS_ROWS;
        if (stat == STAT_KILLS) {
            if (p0Valid) {
                g_matchStats[p0][STAT_PARTNER_KILLS] += 1.0f;
                g_matchStats[p0][STAT_KILLS] += value;
            }
        } else if (stat == STAT_DEATHS) {
            if (p0Valid) g_matchStats[p0][STAT_PARTNER_DEATHS] += 1.0f;
        } else if (stat == STAT_SUICIDES) {
            if (p0Valid) g_matchStats[p0][STAT_PARTNER_SUICIDES] += 1.0f;
        } else if (partnerShared(stat)) {
            if (p0Valid) g_matchStats[p0][stat] += value;
        } else if (partnerDropped(stat)) {
            return;
        }
    }
    g_matchStats[row][stat] += value;
}

void statsSet(u32 stat, u32 row, f32 value) {
    // Writes need the playing state; statsGet does not, so figures stay readable after play ends.
    if (stat >= STATS_IDS || !statsRowValid(row) || gameGetState() != GAME_STATE_PLAYING) return;
    g_matchStats[row][stat] = value;
}

f32 statsGet(u32 stat, u32 row) {
    if (stat >= STATS_IDS || !statsRowValid(row)) return 0.0f;
    return g_matchStats[row][stat];
}

void statsClearAll() { std::memset(g_matchStats, 0, sizeof g_matchStats); }

void statsRestart() {
    if (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) return;
    // Clearing and restoring would both overwrite id 31, so it is carried across by hand and put
    // back only when the restore succeeds.
    const f32 kept = g_matchStats[0][STAT_KEPT_ON_RESTART];
    statsClearAll();
    if (saveRestoreSection(19)) g_matchStats[0][STAT_KEPT_ON_RESTART] = kept;
}

void statsSyncCheckpoint(SaveContext* ctx) {
    saveSync(ctx, g_matchStats[0], sizeof g_matchStats[0], g_matchStats[0], sizeof g_matchStats[0]);
}

void statsRecordDeath(ChrRecord* killer, ChrRecord* victim) {
    if (!victim) return;
    // Leaving here keeps takedowns out of kills and deaths, so ids 27 and 3 never count the same
    // victim and their sum can serve as the divisor of the takedown percentage.
    if (takedownVictim(victim)) {
        if (killer) statsAdd(STAT_TAKEDOWNS, chrRow(killer), 1.0f);
        return;
    }
    const u32 v = chrRow(victim);
    statsAdd(STAT_DEATHS, v, 1.0f);
    // Each death raises id 1 and exactly one of ids 2 and 4. A death without a killer goes to id
    // 4, like one caused by somebody else.
    if (killer == victim) {
        statsAdd(STAT_SUICIDES, v, 1.0f);
    } else if (killer) {
        const u32 k = chrRow(killer);
        statsAdd(STAT_KILLS, k, 1.0f);
        statsAdd(STAT_KILLS2, k, 1.0f);
        statsAdd(STAT_DEATHS_OTHER, v, 1.0f);
    } else {
        statsAdd(STAT_DEATHS_OTHER, v, 1.0f);
    }
}

// Does all of statsRecordDeath first, so a caller reports a death to one of the two; calling both
// would count it twice.
void statsRecordKill(ChrRecord* killer, ChrRecord* victim) {
    statsRecordDeath(killer, victim);
    if (!victim || !killer || killer == victim || takedownVictim(victim)) return;
    PlayerRecord* player = g_statsHooks.chrPlayer(killer);
    if (!player) return;
    const u32 k = chrRow(killer);
    if (g_statsHooks.chrControl(killer) != -1 && g_statsHooks.playerViewTargetEmpty(player))
        statsAdd(STAT_PLAYER_KILLS, k, 1.0f);
    // Id 71 lowers the first factor of statsRating. With id 68 at 10, five kills where the victim
    // senses the killer and five where it does not add up to 6, a factor of 0.4.
    statsAdd(STAT_SEEN_KILLS, k, g_statsHooks.senseTarget(victim, killer, STATS_SENSE_FLAGS) ? 1.0f : 0.2f);
}

void statsRecordHit(ChrRecord* attacker, ChrRecord* victim, u32 part) {
    u32 stat;
    // The head test has to precede the range tests, or parts 3 and 4 would count as arms. Parts
    // 19, 20 and those above 22 record nothing.
    if (part <= 2) {
        stat = STAT_HITS_BODY;
    } else if (part == 3 || part == 4 || part == 21 || part == 22) {
        stat = STAT_HITS_HEAD;
        if (victim) statsAdd(STAT_HEAD_HITS_TAKEN, chrRow(victim), 1.0f);
    } else if (part <= 12) {
        stat = STAT_HITS_ARMS;
    } else if (part <= 18) {
        stat = STAT_HITS_LEGS;
    } else {
        return;
    }
    if (attacker) statsAdd(stat, chrRow(attacker), 1.0f);
}

f32 statsRating(u32 row, f32* a, f32* b, f32* c, f32* d, f32* e, f32* f) {
    // Each ratio falls back to 1 when its divisor is not positive, which leaves the product
    // unchanged.
    const f32 fa = s(68, row) > 0.0f ? 1.0f - s(71, row) / s(68, row) : 1.0f;
    // 0.9 held in single precision, raised in double
    const double fb = std::pow(static_cast<double>(0.9f), static_cast<double>(s(69, row)));
    const f32 fc = s(35, row) > 0.0f ? s(34, row) / s(35, row) : 1.0f;
    const f32 fd = s(37, row) > 0.0f ? 1.0f - s(33, row) / s(37, row) : 1.0f;
    const f32 fe = s(30, row) > 0.0f ? 1.0f - s(70, row) / s(30, row) : 1.0f;
    const f32 ff = s(30, row) > 0.0f ? 1.0f - s(32, row) / s(30, row) : 1.0f;
    if (a) *a = fa;
    if (b) *b = static_cast<f32>(fb);
    if (c) *c = fc;
    if (d) *d = fd;
    if (e) *e = fe;
    if (f) *f = ff;
    // ff stays out of the product. Factors of 0.8, 0.81 (id 69 at 2), 0.75, 0.9 and 0.9 give about
    // 39.4.
    return static_cast<f32>(static_cast<double>(fa) * fb * fc * fd * fe * 100.0);
}

void statsComputeDerived() {
    for (u32 row = 0; row < STATS_ROWS; ++row) {
        if (!statsRowValid(row)) continue;
        statsSet(STAT_RATING, row, statsRating(row, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        const f32 takedowns = s(STAT_TAKEDOWNS, row), kills = s(STAT_KILLS2, row);
        // Three takedowns and one kill give 75. With neither, the result is 100 and a division of
        // zero by zero is avoided.
        statsSet(STAT_TAKEDOWN_PERCENT, row,
                 takedowns + kills == 0.0f ? 100.0f : takedowns / (kills + takedowns) * 100.0f);
        const f32 shots = s(STAT_SHOTS, row), hits = s(STAT_SHOTS_HIT, row);
        statsSet(STAT_HIT_FRACTION, row, shots != 0.0f ? hits / shots : 0.0f);
        statsSet(STAT_MISS_FRACTION, row, shots != 0.0f ? (shots - hits) / shots : 1.0f);
        const u32 groups[5] = {10, 12, 13, 14, 9};
        // Ids 15 to 19 take the shares of ids 10, 12, 13, 14 and 9, in that order. With 20 hits, 5
        // of them to the head, id 15 becomes 0.25.
        for (u32 i = 0; i < 5; ++i) statsSet(15 + i, row, hits != 0.0f ? s(groups[i], row) / hits : 0.0f);
        const f32 time = s(STAT_LEVEL_TIME, row);
        // Ids 43, 45 and 47 become rates over the level time. The 0.1 threshold keeps a tiny time
        // from producing huge rates.
        for (u32 id : {44u, 46u, 48u}) statsSet(id, row, time > 0.1f ? s(id - 1, row) / time : 0.0f);
        const f32 health = g_statsHooks.secondHealth(row), v54 = s(54, row);
        statsSet(STAT_HEALTH_RATIO, row, health > 0.0f && v54 > 0.0f ? v54 / health : 0.0f);
    }
    for (u32 row = 0; row < STATS_ROWS; ++row)
        for (u32 id : {39u, 40u, 41u}) statsSet(id, row, 0.0f);
}

namespace {

// Words 0 and 1 count runs and completed runs, eight words hold bests and the rest are sums, which
// grow after failed runs too. A completed run of time 300 and a failed one of 200 leave word 4 at
// 500 and word 5 at 300.
void accumulate(f32* r, u32 row, bool completed, i32 level) {
    r[0] += 1.0f;
    if (completed) r[1] += 1.0f;
    r[4] += s(30, row);
    r[34] += s(31, row);
    r[6] += s(32, row);
    r[7] += s(2, row);
    r[8] += s(3, row);
    r[10] += s(4, row);
    r[12] += s(6, row);
    r[15] += s(21, row);
    for (u32 i = 0; i < 3; ++i) r[17 + i] += s(27 + i, row);
    r[20] += s(42, row);
    r[21] += s(51, row);
    r[22] += s(53, row);
    for (u32 i = 0; i < 11; ++i) r[23 + i] += s(55 + i, row);
    r[35] += s(67, row);
    // Without this return a run broken off early could set a lowest time that no completed run
    // would beat.
    if (!completed) return;
    auto keepMax = [](f32& best, f32 v) {
        if (v > best) best = v;
    };
    auto keepMin = [](f32& best, f32 v) {
        if (v < best) best = v;
    };
    if (level != LEVEL_STATS_EXCEPTION) keepMax(r[2], s(36, row));
    if (level != LEVEL_STATS_EXCEPTION || s(38, row) < 100.0f) keepMax(r[3], s(38, row));
    keepMin(r[5], s(30, row));
    keepMin(r[9], s(3, row));
    keepMin(r[11], s(5, row));
    keepMax(r[13], s(7, row));
    keepMax(r[14], s(10, row));
    keepMin(r[16], s(21, row));
}

}  // namespace

void statsAccumulate(f32* record, u32 row) {
    if (!record) return;
    accumulate(record, row, (g_gameSetupCurrent.result & GAME_RESULT_COMPLETED) != 0, g_gameRunningLevel);
}

// ---- Profiles ----------------------------------------------------------------------------------

void statsInitLevelRecord(ProfileLevelRecord* record) {
    std::memset(record, 0, sizeof *record);
    // These indices match the keepMax calls in accumulate, and the next list its keepMin calls;
    // they have to change together. A first completed run rated 54 beats -9999, and a time of 300
    // beats 9999.
    for (u32 i : {2u, 3u, 13u, 14u}) record->v[i] = STATS_BEST_LOW;
    for (u32 i : {5u, 9u, 11u, 16u}) record->v[i] = STATS_BEST_HIGH;
}

u32 statsProfileInUse(u32 i) { return i < PROFILE_COUNT && g_profiles[i].nameEntry ? 1 : 0; }

PlayerProfile* statsGetProfile(i32 i) {
    return i >= 0 && statsProfileInUse(static_cast<u32>(i)) ? &g_profiles[i] : nullptr;
}

ProfileControls* statsGetProfileControls(u32 i) { return i < PROFILE_COUNT ? &g_profiles[i].controls : nullptr; }

u32* statsGetProfileSettings() { return g_profiles[0].options; }

u32 gameSubtitlesEnabled() { return g_profiles[0].options[PROFILE_OPT_SUBTITLES] != 0 ? 1u : 0u; }

ProfileStatsBlock* statsGetProfileStats(u32 i) {
    if (demoMode() || !statsProfileInUse(i)) return &g_profileDefaultStats;
    return &g_profiles[i].stats;
}

ProfileStatsBlock* statsGetMainProfileStats() { return statsGetProfileStats(0); }

ProfileSkillGroup* statsGetGroup(u32 i, u32 group) {
    return group < 2 ? &statsGetProfileStats(i)->group[group] : nullptr;
}

ProfileSkillGroup* statsGetCurrentGroup(u32 i) {
    // Callers have to test for null: a negative preset has no group, and statsGetGroup refuses 2
    // and above.
    return g_skillTuning.preset < 0 ? nullptr : statsGetGroup(i, static_cast<u32>(g_skillTuning.preset));
}

void profileRelease(u32 i) {
    if (i >= PROFILE_COUNT) return;
    ProfileNameEntry* e = g_profiles[i].nameEntry;
    if (!e) return;
    e->profile = nullptr;
    // Wiping an owned entry also clears inUse, which returns it to allocName. An entry supplied by
    // the caller keeps its name and save state.
    if (e->owned) std::memset(e, 0, sizeof *e);
    g_profiles[i].nameEntry = nullptr;
}

// A bare name takes a fresh entry and resets the contents to defaults; a different entry resets
// them too, unless it is refused; the entry already bound keeps them. With a full name table the
// pointer is still returned, yet statsProfileInUse reports 0.
PlayerProfile* statsBindProfile(u32 i, const char* name, ProfileNameEntry* entry) {
    if (i >= PROFILE_COUNT) {
        logPrintf("statsBindProfile: no profile %u\n", i);
        return nullptr;
    }
    if (!name) name = "";
    if (!entry && std::strlen(name) > PROFILE_NAME_MAX) {
        logPrintf("statsBindProfile: name \"%s\" is longer than %u characters\n", name, PROFILE_NAME_MAX);
        return nullptr;
    }
    PlayerProfile* p = &g_profiles[i];
    bool same = false;
    if (p->nameEntry) {
        if (!entry || p->nameEntry.get() != entry)
            profileRelease(i);
        else
            same = true;
    }
    if (!entry) {
        // A full name table still binds the profile, without a name entry.
        if (ProfileNameEntry* e = allocName(name)) {
            link(i, e);
            e->owned = 1;
        }
    } else {
        PlayerProfile* holder = entry->profile;
        // An entry serves one profile at a time: binding profile 0's entry to profile 1 leaves
        // profile 0 not in use.
        if (holder && holder != p) holder->nameEntry = nullptr;
        link(i, entry);
        if (same) return p;
        if (entry->saveState != PROFILE_SAVE_NEW && entry->saveState != PROFILE_SAVE_REFUSED) entry->needsSave = 1;
        // Returns before initProfile, so the profile keeps the contents it had.
        if (entry->saveState == PROFILE_SAVE_REFUSED) return p;
    }
    initProfile(p);
    return p;
}

void statsBindStatsForPlayers(i32 players) {
    if (demoMode()) {
        initStatsBlock(&g_profileDefaultStats);
        return;
    }
    if (players <= 1) return;
    statsRecomputeTotals(players);
}

void statsRecomputeTotals(i32 count) {
    std::memset(&g_profileDefaultStats, 0, sizeof g_profileDefaultStats);
    for (i32 p = 0; p < count && p < static_cast<i32>(PROFILE_COUNT); ++p) {
        if (!statsProfileInUse(static_cast<u32>(p))) continue;
        const ProfileStatsBlock* b = &g_profiles[p].stats;
        // Masks 5 and 3 combine to 7, so a bit set by either player shows in the summary.
        for (u32 m = 0; m < PROFILE_PROGRESS_MASKS; ++m) g_profileDefaultStats.progress[m] |= b->progress[m];
    }
}

i32 profileGetSaveState(i32 i) {
    const PlayerProfile* p = statsGetProfile(i);
    return p ? p->nameEntry->saveState : PROFILE_SAVE_NEW;
}

void profileSetSaveState(i32 i, u32 state, u32 second) {
    PlayerProfile* p = statsGetProfile(i);
    if (!p) return;
    // The pending save is cleared whichever state is passed in.
    p->nameEntry->needsSave = 0;
    p->nameEntry->saveState = static_cast<i32>(state);
    p->nameEntry->secondState = second;
}

void statsCheckLoadedProfile(PlayerProfile* p) {
    struct Range {
        i32 lo, hi;
    };
    static const Range OPTION_RANGES[12] = {{0, 1},   {0, 1}, {0, 1}, {0, 16}, {0, 16}, {0, 16},
                                            {-64, 64}, {0, 1}, {0, 1}, {1, 16}, {0, 1},  {0, 5}};
    for (u32 w = 0; w < 12; ++w) {
        char what[24];
        std::snprintf(what, sizeof what, "option %u", w);
        clampWord(&p->options[w], OPTION_RANGES[w].lo, OPTION_RANGES[w].hi, what);
    }
    clampCount(&p->options[PROFILE_OPT_KEY_COUNT], "key-binding list");
    clampCount(&p->options[PROFILE_OPT_AXIS_COUNT], "axis-binding list");
    ProfileLevelRecord start;
    // A broken value takes the start value of its own word, not 0, because a lowest time of 0
    // could not be beaten by later runs.
    statsInitLevelRecord(&start);
    for (u32 g = 0; g < 2; ++g) {
        for (u32 l = 0; l < PROFILE_LEVEL_RECORDS; ++l) {
            f32* v = p->stats.group[g].level[l].v;
            for (u32 k = 0; k < PROFILE_LEVEL_WORDS; ++k) {
                if (std::isfinite(v[k])) continue;
                logPrintf("profile: level record %u of group %u, value %u is not a number, now %g\n", l, g, k,
                          static_cast<double>(start.v[k]));
                v[k] = start.v[k];
            }
        }
    }
}

// ---- What the game flow asks -------------------------------------------------------------------

u32 statsCutsceneSeen(i32 flowRow) {
    if (flowRow < 0 || flowRow >= 64) return 0;
    // Row 37 is bit 5 of mask 1.
    const u32 mask = statsGetMainProfileStats()->progress[PROFILE_MASK_CUTSCENES_LOW + flowRow / 32];
    return (mask >> (flowRow % 32)) & 1u;
}

void statsMarkCutsceneSeen(i32 flowRow) {
    if (flowRow < 0 || flowRow >= 64) return;
    statsGetMainProfileStats()->progress[PROFILE_MASK_CUTSCENES_LOW + flowRow / 32] |= 1u << (flowRow % 32);
}

void statsMarkProgress(u32 player, i32 progressRow) {
    // One 32-bit mask holds these rows, so 31 is the last; shifting further would be undefined.
    if (progressRow < 0 || progressRow >= 32) return;
    statsGetProfileStats(player)->progress[PROFILE_MASK_COMPLETED] |= 1u << progressRow;
}

void statsStoreLevelResult(i32 level, u32 result) {
    if (level >= LEVEL_SPECIAL) return;
    if (level == LEVEL_STATS_EXCEPTION && !g_statsHooks.level67Allows()) return;
    // 18 progression rows, 17 records a group: the last row and levels without one keep nothing.
    const i32 index = gameProgressRowIndex(level);
    if (index < 0 || index >= static_cast<i32>(PROFILE_LEVEL_RECORDS)) return;
    const bool completed = (result & GAME_RESULT_COMPLETED) != 0;
    // A player's figures come from the row playerRow names, which need not equal the player
    // number. Players without a bound profile fold into the default block.
    for (i32 i = 0; i < g_gameRunningPlayers; ++i) {
        ProfileSkillGroup* group = statsGetCurrentGroup(static_cast<u32>(i));
        if (!group) continue;
        statsGetProfileStats(static_cast<u32>(i))->pagesRead |= g_statsHooks.pagesRead();
        accumulate(group->level[index].v, static_cast<u32>(g_statsHooks.playerRow(i)), completed, level);
    }
}
