// The generators' activation tests: the level data names one by index, the loader puts the
// function in its place, and the tick calls it with the generator's index; each writes the
// generator row's state (0 inactive, 1 active, 3 latched).
#include "enemy/spawngen.h"

#include "character/chrrecord.h"
#include "enemy/ai.h"
#include "enemy/q7alarm.h"
#include "enemy/squad.h"
#include "game/game.h"
#include "levels/lvqueries.h"
#include "player/player.h"
#include "props/door.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "vm/vmconvstandin.h"
#include "world/pad.h"

namespace {

// Bounds both the stack array in areaZoneAtLevel and the count passed to padGroupCollect, so the
// two cannot drift apart.
constexpr i32 ALARM_AREAS = 10;
constexpr u32 AREA_ALARM_FLAG = 0x100;

// Pairs a generator's read-only definition with its live state row. set() can be const because it
// writes through the row pointer and leaves the pair itself unchanged.
struct Gen {
    const ChrSpawnDef* def;
    SpawnGeneratorState* row;
    i32 a(i32 w) const { return def->i(w); }
    void set(i32 state) const { row->state = state; }
};
// Fills both pointers but succeeds only when both exist; the tests give up on false without
// touching any state.
bool gen(i32 i, Gen* g) {
    g->def = spawnGeneratorDef(i);
    g->row = spawnGeneratorRow(i);
    return g->def && g->row;
}

// A negative curPad means the character stands on no pad, so the lookup is skipped; callers must
// accept null.
const PadRecord* padOf(const ChrRecord* c) { return c && c->curPad >= 0 ? padGetByNumber(c->curPad) : nullptr; }
// Yields -1 when there is no pad. Callers that compare with a parameter rule out -1 first, or an
// unused parameter of -1 would match a character without a pad.
i32 padIdOf(const ChrRecord* c) {
    const PadRecord* p = padOf(c);
    return p ? p->id : -1;
}
i32 zoneOf(const ChrRecord* c) {
    const PadRecord* p = padOf(c);
    return p ? padGetZone(p) : -1;
}
// Reads the zone field as stored in the pad record, where zoneOf asks padGetZone. The tests are
// not uniform about which one they use, so do not merge the two.
i32 rawZoneOf(const ChrRecord* c) {
    const PadRecord* p = padOf(c);
    return p ? p->zone : -1;
}
bool inGroup(i32 zone, i32 group) { return zone >= 0 && padGroupContains(zone, group) != 0; }

const ChrRecord* activeChr() {
    const PlayerRecord* p = playerGetActive();
    return p ? chrRecordOf(p->chrProp.get()) : nullptr;
}
const ChrRecord* player0Chr() {
    const PlayerRecord* p = playerGetPrimary();
    return p ? chrRecordOf(p->chrProp.get()) : nullptr;
}
// Walks the first playerCount character records and stops at the first match. Records without an
// object are skipped, so fn may read c->obj without checking it.
template <class Fn> bool anyPlayer(Fn fn) {
    ChrRecord* recs = chrRecords();
    for (i32 s = 0; recs && s < g_gameSetupCurrent.playerCount && s < chrRecordCount(); ++s)
        if (recs[s].obj && fn(&recs[s])) return true;
    return false;
}
// Compares each player's pad with the first n pad parameters, n being at most 4. With n = 3 the
// fourth parameter is ignored, which leaves it free for another use.
bool anyPlayerOnPads(const Gen& g, i32 n) {
    const i32 ids[4] = {g.a(GEN_PARAM_A), g.a(GEN_PARAM_B), g.a(GEN_PARAM_C), g.a(GEN_PARAM_D)};
    return anyPlayer([&](const ChrRecord* c) {
        const i32 id = padIdOf(c);
        for (i32 k = 0; k < n; ++k)
            if (id != -1 && id == ids[k]) return true;
        return false;
    });
}
// The sign check comes before the cast: a flag number of -1 would otherwise become a huge unsigned
// bit index. Negative numbers read as a clear flag.
bool globalBit(i32 bit) { return bit >= 0 && aiGlobalFlagTest(static_cast<u32>(bit)) != 0; }
// A false result covers both a closed and a missing door. Callers that need a door which is really
// closed must pass exists and test it too.
bool doorOpen(i32 linkId, bool* exists) {
    PropRecord* door = doorGetPropById(static_cast<u32>(linkId));
    if (exists) *exists = door != nullptr;
    return door && doorIsOpen(door);
}

i32 alarmAreaAccept(i32, i32 group, void*) { return (padGroupFlags(group) & AREA_ALARM_FLAG) ? 1 : 0; }
// The first alarm zone of the area at this alarm level, null when none.
AlarmZone* areaZoneAtLevel(i32 area, i32 level) {
    if (area < 0 || area >= padGroupCount()) return nullptr;
    i32 groups[ALARM_AREAS];
    const i32 n = padGroupCollect(area, alarmAreaAccept, nullptr, groups, ALARM_AREAS);
    // Groups are tried in the order collected, and the first whose zone is at exactly this level
    // wins; a zone at another level does not count.
    for (i32 k = 0; k < n; ++k)
        if (AlarmZone* z = alarmZoneOfGroup(groups[k]); z && alarmGetLevel(z) == level) return z;
    return nullptr;
}
// Parameter A caps the responders, and a value below 1 means no cap. With a cap of 3, two
// responders give active and three give inactive. A count of -1 also gives inactive, although it
// is below the cap.
void alarmTest(const Gen& g, i32 level) {
    AlarmZone* z = areaZoneAtLevel(g.a(GEN_AREA), level);
    if (!z) return g.set(GEN_INACTIVE);
    const i32 limit = g.a(GEN_PARAM_A);
    if (limit < 1) return g.set(GEN_ACTIVE);
    const i32 guards = alarmCountResponders(z);
    g.set(guards != -1 && guards < limit ? GEN_ACTIVE : GEN_INACTIVE);
}

// Declares g and leaves the calling function when the generator cannot be resolved. It expands to
// two statements and takes its last semicolon from the caller, so it must stand alone at the top
// of a void function.
#define GEN_OR_RETURN(i) \
    Gen g;               \
    if (!gen(i, &g)) return

void spawnTestAlways(i32 i) {
    GEN_OR_RETURN(i);
    g.set(GEN_ACTIVE);
}
void spawnTestScriptListed(i32 i) {
    GEN_OR_RETURN(i);
    g.set(vmIsReservedTag(g.def->w[GEN_TAG]) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestPlayerOnPads(i32 i) {
    GEN_OR_RETURN(i);
    g.set(anyPlayerOnPads(g, 4) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestPrimaryPlayerOnPad(i32 i) {
    GEN_OR_RETURN(i);
    const ChrRecord* c = player0Chr();
    g.set(c && padIdOf(c) != -1 && padIdOf(c) == g.a(GEN_PARAM_A) ? GEN_ACTIVE : GEN_INACTIVE);
}
// Only ever raises the state: stepping off the pads leaves the row as it was. It writes
// GEN_ACTIVE, not GEN_LATCHED.
void spawnTestPlayerOnPadsLatch(i32 i) {
    GEN_OR_RETURN(i);
    if (anyPlayerOnPads(g, 4)) g.set(GEN_ACTIVE);
}
// Uses three pads, since parameter D holds a group here. Any player can raise the state, but the
// group check looks at the active player alone.
void spawnTestPlayerOnPadsInGroup(i32 i) {
    GEN_OR_RETURN(i);
    if (anyPlayerOnPads(g, 3)) g.set(GEN_ACTIVE);
    const ChrRecord* c = activeChr();
    const i32 zone = zoneOf(c);
    // Runs after the pad check so that leaving the group overrides a pad match made in the same
    // call. Inside the group but off the pads, the earlier state stays.
    if (!c || zone < 0 || padFindGroupOf(zone) != g.a(GEN_PARAM_D)) g.set(GEN_INACTIVE);
}
void spawnTestDoorOpen(i32 i) {
    GEN_OR_RETURN(i);
    g.set(doorOpen(g.a(GEN_PARAM_A), nullptr) ? GEN_ACTIVE : GEN_INACTIVE);
}
// No AI group keeps an alert flag yet: no group of the mask is alerted.
void spawnTestAiGroupAlerted(i32 i) {
    GEN_OR_RETURN(i);
    g.set(GEN_INACTIVE);
}
void spawnTestPlayerInRoom(i32 i) {
    GEN_OR_RETURN(i);
    const i32 room = g.a(GEN_PARAM_A);
    g.set(anyPlayer([&](const ChrRecord* c) { return c->obj->room == room; }) ? GEN_ACTIVE : GEN_INACTIVE);
}
// Goes through the player records instead of the character records, and only raises the state;
// leaving the room does not clear it.
void spawnTestPlayerInRoomLatch(i32 i) {
    GEN_OR_RETURN(i);
    const i32 room = g.a(GEN_PARAM_A);
    bool in = false;
    for (i32 k = 0; k < playerGetCount() && !in; ++k) {
        const PlayerRecord* p = playerGet(k);
        in = p && p->chrProp && p->chrProp->room == room;
    }
    if (in) g.set(GEN_ACTIVE);
}
void spawnTestAlarmRaised(i32 i) {
    GEN_OR_RETURN(i);
    alarmTest(g, 2);
}
void spawnTestAlarmInvestigating(i32 i) {
    GEN_OR_RETURN(i);
    alarmTest(g, 1);
}
// The alarm is evaluated only while the primary player is on the pad. Off the pad the last result
// stands; without a character the row goes inactive.
void spawnTestPlayer0OnPadAlarm(i32 i) {
    GEN_OR_RETURN(i);
    const ChrRecord* c = player0Chr();
    if (!c) return g.set(GEN_INACTIVE);
    if (padIdOf(c) != -1 && padIdOf(c) == g.a(GEN_PARAM_A)) alarmTest(g, 2);
}
// Counts the living characters carrying the generator's tag. With A = 2, none or one keeps it
// active and a second one stops it.
void spawnTestFewerThan(i32 i) {
    GEN_OR_RETURN(i);
    g.set(aiCountByDefTag(g.def->w[GEN_TAG]) < g.a(GEN_PARAM_A) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestNoneAlivePlayerInZone(i32 i) {
    GEN_OR_RETURN(i);
    // Cleared first, so that both the early return and a failed zone check leave the row inactive.
    g.set(GEN_INACTIVE);
    if (aiCountByDefTag(g.def->w[GEN_TAG]) != 0) return;
    const i32 zone = g.a(GEN_PARAM_A);
    if (anyPlayer([&](const ChrRecord* c) { return zoneOf(c) == zone; })) g.set(GEN_ACTIVE);
}
void spawnTestPlayerInZone(i32 i) {
    GEN_OR_RETURN(i);
    const i32 zone = g.a(GEN_PARAM_A);
    g.set(anyPlayer([&](const ChrRecord* c) { return zoneOf(c) == zone; }) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestFlag2PlayerOnPad(i32 i) {
    GEN_OR_RETURN(i);
    const ChrRecord* c = player0Chr();
    g.set(c && globalBit(2) && padIdOf(c) != -1 && padIdOf(c) == g.a(GEN_PARAM_A) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestFlag2PlayerInZone(i32 i) {
    GEN_OR_RETURN(i);
    const ChrRecord* c = player0Chr();
    g.set(c && globalBit(2) && zoneOf(c) == g.a(GEN_PARAM_A) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestPlayerInGroupUnlessFlag9(i32 i) {
    GEN_OR_RETURN(i);
    const ChrRecord* c = activeChr();
    g.set(c && !globalBit(9) && inGroup(rawZoneOf(c), g.a(GEN_PARAM_A)) ? GEN_ACTIVE : GEN_INACTIVE);
}
// A squad word of 0 means no squad and skips the lookup. An unknown squad gives inactive rather
// than counting as empty.
void spawnTestSquadBelow(i32 i) {
    GEN_OR_RETURN(i);
    const SquadRecord* s = g.def->w[GEN_SQUAD] ? squadFindById(g.def->w[GEN_SQUAD]) : nullptr;
    g.set(s && s->memberCount < g.a(GEN_PARAM_A) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestPlayerInGroup(i32 i) {
    GEN_OR_RETURN(i);
    const i32 group = g.a(GEN_PARAM_A);
    g.set(anyPlayer([&](const ChrRecord* c) { return inGroup(zoneOf(c), group); }) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestFlags5And41(i32 i) {
    GEN_OR_RETURN(i);
    g.set(globalBit(5) && globalBit(41) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestFlag23(i32 i) {
    GEN_OR_RETURN(i);
    g.set(globalBit(23) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestFlag1Not5(i32 i) {
    GEN_OR_RETURN(i);
    g.set(globalBit(1) && !globalBit(5) ? GEN_ACTIVE : GEN_INACTIVE);
}
// Writes GEN_LATCHED (3) where spawnTestGlobalFlag writes GEN_ACTIVE (1); the condition is the
// same.
void spawnTestGlobalFlagLatch(i32 i) {
    GEN_OR_RETURN(i);
    g.set(globalBit(g.a(GEN_GLOBAL_FLAG)) ? GEN_LATCHED : GEN_INACTIVE);
}
void spawnTestGlobalFlag(i32 i) {
    GEN_OR_RETURN(i);
    g.set(globalBit(g.a(GEN_GLOBAL_FLAG)) ? GEN_ACTIVE : GEN_INACTIVE);
}
void spawnTestGlobalFlagPlayerInGroup(i32 i) {
    GEN_OR_RETURN(i);
    const ChrRecord* c = activeChr();
    g.set(c && globalBit(g.a(GEN_GLOBAL_FLAG)) && inGroup(zoneOf(c), g.a(GEN_PARAM_D)) ? GEN_ACTIVE : GEN_INACTIVE);
}
// Fills a table slot whose generator's state is left entirely to other code. Unlike the null entry
// at 0, it still counts as having a test.
void spawnTestNothing(i32) {}
// Raises the state when either condition holds and never lowers it; with no active character
// nothing is written, even if the flag is set.
void spawnTestGlobalFlagOrPlayerOnPad(i32 i) {
    GEN_OR_RETURN(i);
    const ChrRecord* c = activeChr();
    if (!c) return;
    if (globalBit(g.a(GEN_GLOBAL_FLAG)) || (padIdOf(c) != -1 && padIdOf(c) == g.a(GEN_PARAM_D))) g.set(GEN_ACTIVE);
}
void spawnTestDoorClosedPlayerInGroup(i32 i) {
    GEN_OR_RETURN(i);
    bool exists = false;
    const bool open = doorOpen(g.a(GEN_PARAM_A), &exists);
    const ChrRecord* c = activeChr();
    g.set(exists && !open && c && inGroup(zoneOf(c), g.a(GEN_PARAM_D)) ? GEN_ACTIVE : GEN_INACTIVE);
}
// A character with no pad has zone -1, which inGroup rejects, so it counts as outside the group.
void spawnTestDoorClosedPlayerOutside(i32 i) {
    GEN_OR_RETURN(i);
    bool exists = false;
    const bool open = doorOpen(g.a(GEN_PARAM_A), &exists);
    const ChrRecord* c = activeChr();
    g.set(exists && !open && c && !inGroup(rawZoneOf(c), g.a(GEN_PARAM_D)) ? GEN_ACTIVE : GEN_INACTIVE);
}
// Latches when the door is open and its recorded user is the primary player's object, or when a
// script asked for this tag. A user of 0 means nobody and is ruled out before the handles are
// compared.
void spawnTestDoorUserOrScript(i32 i) {
    GEN_OR_RETURN(i);
    const DoorRecord* door = doorFindById(static_cast<u32>(g.a(GEN_PARAM_A)));
    const ChrRecord* c = player0Chr();
    const bool byPlayer = door && doorOpen(g.a(GEN_PARAM_A), nullptr) && c && c->obj && door->user &&
                          door->user == c->obj->handle;
    g.set(byPlayer || vmSpawnRequested(g.def->w[GEN_TAG]) ? GEN_LATCHED : GEN_INACTIVE);
}
// Writes only on a match, so a generator activated at this progress value is not switched off here
// when progress moves on.
void spawnTestLevelValue(i32 i) {
    GEN_OR_RETURN(i);
    if (g.a(GEN_PARAM_A) == levelGetProgress()) g.set(GEN_ACTIVE);
}
void spawnTestLevelCount(i32 i) {
    GEN_OR_RETURN(i);
    g.set(levelCountQuery(g.a(GEN_PARAM_A)) > 0 ? GEN_ACTIVE : GEN_INACTIVE);
}
// Active once everything the other generator made is gone: 3 spawned and 3 removed passes, 3 and 2
// does not. Requiring at least one spawn keeps 0 and 0 from passing before it has started.
void spawnTestGeneratorCleared(i32 i) {
    GEN_OR_RETURN(i);
    const SpawnGeneratorState* other = spawnGeneratorRowOfDef(spawnGeneratorFindDef(static_cast<u32>(g.a(GEN_PARAM_A))));
    g.set(other && other->spawned >= 1 && other->removed == other->spawned ? GEN_ACTIVE : GEN_INACTIVE);
}
// Parameter A is a bit mask of stages; sharing one bit with the current stage mask is enough.
void spawnTestStagePlayerOutside(i32 i) {
    GEN_OR_RETURN(i);
    if (!(static_cast<u32>(g.a(GEN_PARAM_A)) & levelStageMask())) return g.set(GEN_INACTIVE);
    const ChrRecord* c = activeChr();
    g.set(c && !inGroup(zoneOf(c), g.a(GEN_PARAM_B)) ? GEN_ACTIVE : GEN_INACTIVE);
}

// The position is the index used by the level data, so entries must not be reordered or removed.
// Slot 0 means no test. Some functions fill two slots, such as 3 and 5.
const SpawnTestFn TESTS[SPAWN_TESTS] = {
    nullptr,
    spawnTestAlways,
    spawnTestScriptListed,
    spawnTestPlayerOnPads,
    spawnTestPrimaryPlayerOnPad,
    spawnTestPlayerOnPads,
    spawnTestPlayerOnPadsLatch,
    spawnTestPlayerOnPadsInGroup,
    spawnTestDoorOpen,
    spawnTestAiGroupAlerted,
    spawnTestPlayerInRoom,
    spawnTestPlayerInRoomLatch,
    spawnTestAlarmRaised,
    spawnTestAlarmRaised,
    spawnTestAlarmInvestigating,
    spawnTestAlarmInvestigating,
    spawnTestPlayer0OnPadAlarm,
    spawnTestFewerThan,
    spawnTestNoneAlivePlayerInZone,
    spawnTestPlayerInZone,
    spawnTestFlag2PlayerOnPad,
    spawnTestFlag2PlayerInZone,
    spawnTestPlayerInGroupUnlessFlag9,
    spawnTestSquadBelow,
    spawnTestPlayerInGroup,
    spawnTestFlags5And41,
    spawnTestFlag23,
    spawnTestFlag1Not5,
    spawnTestGlobalFlagLatch,
    spawnTestGlobalFlag,
    spawnTestGlobalFlagPlayerInGroup,
    spawnTestNothing,
    spawnTestGlobalFlagOrPlayerOnPad,
    spawnTestDoorClosedPlayerInGroup,
    spawnTestDoorClosedPlayerOutside,
    spawnTestDoorUserOrScript,
    spawnTestLevelValue,
    spawnTestLevelCount,
    spawnTestGeneratorCleared,
    spawnTestStagePlayerOutside,
};

// Definition words are 32 bits wide, so functions are compared by the low 32 bits of their
// address.
u32 address(SpawnTestFn fn) { return static_cast<u32>(reinterpret_cast<uptr>(fn)); }

}  // namespace

SpawnTestFn spawnActivationTest(i32 index) { return index > 0 && index < SPAWN_TESTS ? TESTS[index] : nullptr; }

// A word that names none of the table's functions (an index the loader never replaced, or
// anything else) is no test: only the table's own functions are ever called.
i32 spawnActivationIndex(u32 word) {
    if (!word) return 0;
    // Returns the lowest matching slot: a function listed at 3 and 5 comes back as 3. Both slots
    // hold the same function, so the call made is the same.
    for (i32 k = 1; k < SPAWN_TESTS; ++k)
        if (address(TESTS[k]) == word) return k;
    return 0;
}

// Turns the word into an index and then back into the table's own pointer, so a raw word from the
// level data is never cast to a function and called.
SpawnTestFn spawnTestOfDef(const ChrSpawnDef* def) {
    return def ? spawnActivationTest(spawnActivationIndex(def->w[GEN_TEST])) : nullptr;
}
