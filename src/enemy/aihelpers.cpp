// Small services of the AI core that the behaviours share.
#include "enemy/aihelpers.h"

#include "enemy/aiint.h"
#include "enemy/aichr.h"
#include "enemy/aipopulation.h"
#include "enemy/event.h"
#include "core/rand.h"
#include "core/time.h"
#include "game/game.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>

namespace {

// Carries out requests the behaviours have in common: it writes pending behaviours into character
// records, posts their events, rates how crowded route pads are, and runs the search for a hiding
// player. Three pieces of module state back this: a crowding table rebuilt on demand from the
// active characters, the list of hiding places, and one watch. The hiding places need
// aiSearchRecordCount before aiSearchRecordBuild, and both before a watch starts. While a watch
// collects, chasers offer themselves between calls of aiWatchUpdate, which picks one and sends it
// through the same request path as the other behaviours.
constexpr u32 EVENT_KINDS_LIMITED = 0x800010;
constexpr i32 EVENT_REPEAT_TICKS = 30;  // half a second
constexpr f32 NEAR_PLAYER = 10.924369f;
constexpr f32 CROWD_NEAR_SQ = 7.29f;    // 2.7 squared
constexpr f32 SEARCH_PROP_SQ = 25.0f;   // 5.0 squared
constexpr f32 WATCH_CHOOSE_SECONDS = 5.0f, WATCH_SEARCH_SECONDS = 10.0f;
constexpr u32 PLAYER_HIDING = 0x4;


i32 now() { return static_cast<i32>(gameLevelTicks); }

// Marks the behaviour bit and overwrites all three pending parameters, so a new request leaves no
// parameter of an earlier one behind. An object without a character record is ignored.
void request(PropRecord* object, i32 bit, u32 p0, u32 p1, u32 p2) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    aiSetBehaviourBit(chr, bit);
    chr->pendingParams[0] = p0;
    chr->pendingParams[1] = p1;
    chr->pendingParams[2] = p2;
}

// ---- Door crowding ----------------------------------------------------------------------------
// The rows keep their order of first use; small open-addressed tables find a pad's row and a
// seen route pair without walking the lists (0 marks an empty pair slot, so pair 0 has a flag).
struct CrowdRow {
    i32 pad;
    // -1 when the row is made; the first entry lifts it to 0, so one lone entry does not count as
    // a crowd.
    f32 count;
};
constexpr u32 CROWD_ROW_SLOTS = 64, CROWD_PAIR_SLOTS = 256;  // powers of two, well above the limits
// At most half the slots can fill, so a probe that stops at an empty slot always ends.
static_assert(CROWD_ROW_SLOTS > 2 * AI_DOOR_PADS && CROWD_PAIR_SLOTS > 2 * AI_DOOR_PAIRS);
CrowdRow s_crowd[AI_DOOR_PADS];
i32 s_crowdCount = 0;
u8 s_crowdSlots[CROWD_ROW_SLOTS];  // row index + 1, 0 empty
u32 s_pairSlots[CROWD_PAIR_SLOTS];  // 0 empty
bool s_pairZero = false;
i32 s_pairCount = 0;
i32 s_crowdBuilt = 0;
bool s_crowdValid = false;

// The mask stands in for a modulo, which holds only while slots is a power of two.
u32 slotHash(u32 key, u32 slots) { return (key * 2654435761u) & (slots - 1); }

void crowdClear() {
    s_crowdCount = s_pairCount = 0;
    s_pairZero = false;
    std::memset(s_crowdSlots, 0, sizeof s_crowdSlots);
    std::memset(s_pairSlots, 0, sizeof s_pairSlots);
}

// Probes linearly from the hashed slot until it meets the pad or an empty slot. With add set, a
// missing pad gets the next row, and h then already points at the free slot for it. Returns null
// for an unknown pad without add, or once the rows are used up, so callers must test the result.
CrowdRow* crowdRow(i32 pad, bool add) {
    u32 h = slotHash(static_cast<u32>(pad), CROWD_ROW_SLOTS);
    for (; s_crowdSlots[h]; h = (h + 1) & (CROWD_ROW_SLOTS - 1))
        if (s_crowd[s_crowdSlots[h] - 1].pad == pad) return &s_crowd[s_crowdSlots[h] - 1];
    if (!add || s_crowdCount >= AI_DOOR_PADS) return nullptr;
    s_crowd[s_crowdCount] = {pad, -1.0f};  // the first entry raises it to 0
    s_crowdSlots[h] = static_cast<u8>(++s_crowdCount);
    return &s_crowd[s_crowdCount - 1];
}

// Whether the pair was new (and is now noted); false as well once the pair list is full.
bool crowdNotePair(u32 pair) {
    if (pair == 0) {
        // Pair 0 has no slot but still uses up one place of the shared pair limit.
        if (s_pairZero || s_pairCount >= AI_DOOR_PAIRS) return false;
        s_pairZero = true;
        ++s_pairCount;
        return true;
    }
    u32 h = slotHash(pair, CROWD_PAIR_SLOTS);
    for (; s_pairSlots[h]; h = (h + 1) & (CROWD_PAIR_SLOTS - 1))
        if (s_pairSlots[h] == pair) return false;
    if (s_pairCount >= AI_DOOR_PAIRS) return false;
    s_pairSlots[h] = pair;
    ++s_pairCount;
    return true;
}

// Counts afresh from the active characters. Standing near the current pad weighs 2 and a planned
// step to the next pad weighs 1, except that the first entry of a row only brings it from -1 to 0.
void crowdRebuild() {
    crowdClear();
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const ChrRecord* c = aiActiveAt(i);
        const PropRecord* o = c ? c->obj.get() : nullptr;
        if (!o || c->curPad < 0) continue;
        const PadRecord* p = padGetByNumber(c->curPad);
        if (p) {
            const f32 dx = o->position[0] - p->x, dy = o->position[1] - p->y, dz = o->position[2] - p->z;
            if (dx * dx + dy * dy + dz * dz < CROWD_NEAR_SQ) {
                if (CrowdRow* r = crowdRow(c->curPad, true)) r->count = r->count < 0.0f ? 0.0f : r->count + 2.0f;
            }
        }
        // Without a next pad, or with one equal to the current pad, there is no step to count.
        if (c->nextPad < 0 || c->nextPad == c->curPad) continue;
        // The pad being left goes in the high half and the pad ahead in the low half: a step from
        // 3 to 5 gives 0x00030005. aiPairListHas must build its key the same way.
        const u32 pair = static_cast<u32>(c->curPad & 0xffff) << 16 | static_cast<u32>(c->nextPad & 0xffff);
        // Several characters on the same step add to the next pad once, however many they are.
        if (!crowdNotePair(pair)) continue;
        if (CrowdRow* r = crowdRow(c->nextPad, true)) r->count = r->count < 0.0f ? 0.0f : r->count + 1.0f;
    }
    s_crowdBuilt = now();
    s_crowdValid = true;
}

// ---- Search records and the watch -------------------------------------------------------------
AiSearchRecord* s_records = nullptr;
// s_reserved is the upper bound set by the count, s_filled the number of records really built;
// readers go by s_filled.
i32 s_reserved = 0, s_filled = 0;
AiSearchRecord s_recordStore[PAD_MAX_SECOND_LEVEL100];

// The single hiding watch. State 0 is off, 1 collects candidates, 2 waits for the chosen searcher.
// The timer is in seconds and restarts on a change of state; player and record stay set after a
// stop, so the state decides whether they apply.
struct Watch {
    i32 state;
    f32 timer;
    PlayerRecord* player;
    AiSearchRecord* record;
    u32 candidates[AI_WATCH_CANDIDATES];
    i32 count;
    u32 searcher;
};
Watch s_watch{};

PropRecord* watchedChr() { return s_watch.player ? s_watch.player->chrProp.get() : nullptr; }

bool hasBehaviour(const u32 w[2], i32 bit) { return (aiWord(w) & aiBit(bit)) != 0; }

// Sends the candidate nearest to the watched player, by squared distance, to the watched record;
// on a tie the earlier offer wins. If no candidate is left or the player has no object, the state
// stays 1. The list is emptied either way, so another attempt needs fresh offers.
void watchChoose() {
    const PropRecord* pc = watchedChr();
    i32 best = -1;
    f32 bestD = 0.0f;
    for (i32 i = 0; i < s_watch.count; ++i) {
        PropRecord* o = s_watch.candidates[i] ? propFindByHandle(s_watch.candidates[i]) : nullptr;
        if (!o || !chrRecordOf(o)) {
            s_watch.candidates[i] = 0;  // gone since it offered itself
            continue;
        }
        if (!pc) continue;
        const f32 dx = o->position[0] - pc->position[0], dy = o->position[1] - pc->position[1],
                  dz = o->position[2] - pc->position[2];
        const f32 d = dx * dx + dy * dy + dz * dz;
        if (best < 0 || d < bestD) best = i, bestD = d;
    }
    if (best >= 0) {
        s_watch.state = 2;
        s_watch.timer = 0.0f;
        s_watch.searcher = s_watch.candidates[best];
        if (PropRecord* o = propFindByHandle(s_watch.searcher)) aiEnterSearchRecord(o, s_watch.record);
    }
    s_watch.count = 0;
}

}  // namespace

// ---- Behaviour requests ---------------------------------------------------------------------------
void aiSaveBehaviour(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->savedBehaviour[0] = chr->behaviour[0];
    chr->savedBehaviour[1] = chr->behaviour[1];
    chr->savedStep = chr->step;
}
void aiSetSavedBehaviour(PropRecord* object, u32 lo, u32 hi, u32 step) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->savedBehaviour[0] = lo;
    chr->savedBehaviour[1] = hi;
    chr->savedStep = step;
}
void aiEnterRadio(PropRecord* object, i32 zone, u32 value, u32 flag) {
    // The parameters are stored as zone, flag, value, which is not the order of the arguments.
    request(object, AIB_RADIO, static_cast<u32>(zone), flag, value);
}
void aiEnterSwitchUse(PropRecord* object, i32 zone) { request(object, AIB_USE_SWITCH, static_cast<u32>(zone), 0, 0); }
void aiEnterSearchRecord(PropRecord* object, AiSearchRecord* record) {
    // The record's address travels as a 32-bit parameter, so the record must lie where 32 bits can
    // hold its address.
    request(object, AIB_SEARCH_HIDING, static_cast<u32>(reinterpret_cast<uptr>(record)), 0, 0);
}
void aiEnterStagger(PropRecord* object, u32 value) { request(object, AIB_REELING, value, 0, 0); }
void aiKnockDown(PropRecord* object, u32 value) { request(object, AIB_KNOCKED_DOWN, value, 0, 0); }
void aiEnterHeld(PropRecord* object, u32 value, u32 value2) { request(object, AIB_HELD, value, value2, 0); }
i32 aiIsInvestigateArrived(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    // The top bit of the step marks the arrival, and it counts only while the behaviour is
    // AIB_INVESTIGATE.
    return chr && aiBehaviourIs(chr, AIB_INVESTIGATE) && (chr->step & 0x80000000u) ? 1 : 0;
}

// ---- The character's event ------------------------------------------------------------------------
f32 aiEventRadius() {
    switch (g_gameSetupCurrent.level) {
    case 66: return 30.0f;
    case 67: return 25.0f;
    default: return 50.0f;
    }
}

void aiPostEvent(PropRecord* object, u32 kind, f32 radius) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    if (kind & EVENT_KINDS_LIMITED) {
        // Tick 0 means nothing posted yet, which is why a post made at tick 0 is noted as 1. After
        // a post at tick 100, one at 129 is dropped and one at 130 goes through.
        if (aiLastPostTick(chr) != 0 && now() - aiLastPostTick(chr) < EVENT_REPEAT_TICKS) return;
        aiLastPostTick(chr) = now() != 0 ? now() : 1;
    }
    // A stored handle of 0 means no event yet, and is passed on as -1.
    const u32 old = aiEventHandle(chr) ? aiEventHandle(chr) : static_cast<u32>(-1);
    aiEventHandle(chr) = eventPostFromObject(old, object, -1, kind, radius, -1.0f);
    // With a move target the event stays where it was posted and sends whoever takes it to
    // the move target's place.
    EventRecord* e = chr->targetKind != 0 ? eventGet(aiEventHandle(chr)) : nullptr;
    if (e) {
        eventFollowSource(e);
        e->state &= ~EVENT_STATE_FOLLOWS;
        const Vector3 at = {chr->targetPos[0], chr->targetPos[1], chr->targetPos[2]};
        eventSetTarget(aiEventHandle(chr), chr->targetPad, &at);
    }
}

// Tests a square in x and z and ignores height: offsets of 10 and 10 count as near although the
// straight distance is about 14.1.
i32 aiNearPlayer(const ChrRecord* chr) {
    const PropRecord* o = chr ? chr->obj.get() : nullptr;
    const PropRecord* p = currentPlayer ? currentPlayer->chrProp.get() : nullptr;
    if (!o || !p) return 0;
    return std::fabs(o->position[0] - p->position[0]) < NEAR_PLAYER &&
                   std::fabs(o->position[2] - p->position[2]) < NEAR_PLAYER
               ? 1
               : 0;
}

// ---- Doors and routes -----------------------------------------------------------------------------
void aiDoorCrowdingReset() {
    s_crowdValid = false;
    crowdClear();
}

namespace {
void crowdRefresh() {
    // A current tick below the build tick means the level clock was set back; without that test
    // the old table would be kept until the clock caught up.
    if (!s_crowdValid || now() - s_crowdBuilt >= AI_DOOR_REBUILD_TICKS || now() < s_crowdBuilt) crowdRebuild();
}
}  // namespace

// Turns the pad's count into a factor from 1 to 6. Three characters standing near one pad take the
// count from -1 to 0, 2 and 4, which gives 1 + 4 * 5 / 8 = 3.5. From 8 on it stays at 6, the value
// the formula reaches there.
f32 aiDoorCrowding(i32 pad) {
    crowdRefresh();
    const CrowdRow* r = crowdRow(pad, false);
    const f32 c = r ? r->count : 0.0f;
    if (c <= 0.0f) return 1.0f;
    return c < 8.0f ? 1.0f + c * 5.0f / 8.0f : 6.0f;
}

// The route pairs the crowding table noted, keyed from pad b to pad a.
i32 aiPairListHas(i32 a, i32 b) {
    crowdRefresh();
    const u32 key = static_cast<u32>(b) << 16 | (static_cast<u32>(a) & 0xffff);
    // Pair 0 cannot be found by probing, since 0 ends the probe.
    if (key == 0) return s_pairZero ? 1 : 0;
    for (u32 h = slotHash(key, CROWD_PAIR_SLOTS); s_pairSlots[h]; h = (h + 1) & (CROWD_PAIR_SLOTS - 1))
        if (s_pairSlots[h] == key) return 1;
    return 0;
}

// Plans a new route when it is the character's turn; on other ticks it answers 0 and changes
// nothing, so a caller has to ask again. It also answers 0 when the first advance of the route
// returns -2.
i32 aiRouteToPad(PropRecord* object, i32 pad) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || chr->slot != aiRotatingSlot()) return 0;
    // The pad links noted for the earlier route are enabled again before the new one is planned. A
    // handle is cleared even when its object is gone.
    for (u32& h : chr->linkHandles) {
        if (!h) continue;
        PropRecord* o = propFindByHandle(h);
        const u32* ext = o ? static_cast<const u32*>(o->ext.get()) : nullptr;
        if (ext) padLinkEnable(static_cast<i32>(ext[17]));
        h = 0;
    }
    // A negative pad makes the current pad the destination.
    chr->destPad = pad >= 0 ? pad : chr->curPad;
    chrRouteReset(chr);
    return chrRouteAdvance(object, chr, 0) != -2 ? 1 : 0;
}

// ---- Search records -------------------------------------------------------------------------------
void aiSearchRecordCount() {
    // Drops the records as well as the count, so the build must follow before a search can find
    // anything. Floor pads are counted too although the build skips them, so the reserve may
    // exceed what gets filled.
    s_reserved = s_filled = 0;
    s_records = nullptr;
    for (i32 i = 0; i < g_pads.secondCount; ++i)
        if (g_pads.second[i].flags & (PAD_SEARCH_IN_PROP | PAD_SEARCH_FLOOR)) ++s_reserved;
    if (s_reserved > PAD_MAX_SECOND_LEVEL100) s_reserved = PAD_MAX_SECOND_LEVEL100;
    if (s_reserved > 0) s_records = s_recordStore;
}

void aiSearchRecordBuild() {
    s_filled = 0;
    for (i32 i = 0; s_records && i < g_pads.secondCount && s_filled < s_reserved; ++i) {
        const PadRecord& p = g_pads.second[i];
        if (!(p.flags & PAD_SEARCH_IN_PROP)) continue;
        const f32 at[3] = {p.x, p.y, p.z};
        // A pad gets a record only if its nearest cupboard lies within 5 units; otherwise the pad
        // is left out.
        PropRecord* prop = propFindNearestOfType(at, PROP_TYPE_CUPBOARD);
        if (!prop) continue;
        const f32 dx = prop->position[0] - p.x, dy = prop->position[1] - p.y, dz = prop->position[2] - p.z;
        if (dx * dx + dy * dy + dz * dz > SEARCH_PROP_SQ) continue;
        // The starting tick of -900 makes a place count as unsearched from tick 1 on.
        s_records[s_filled++] = {PAD_SECOND_BASE + i, -AI_SEARCH_WINDOW_TICKS, 0, prop};
    }
    // The store has just been overwritten, so a running watch could point at a record that now
    // describes another place.
    aiWatchStop();
}

i32 aiSearchRecordFilled() { return s_filled; }
AiSearchRecord* aiSearchRecordAt(i32 index) { return index >= 0 && index < s_filled ? &s_records[index] : nullptr; }
void aiSearchRecordMark(AiSearchRecord* record) {
    if (record) record->searchTick = now();
}

// Collects up to max records of the pad, leaving out those searched recently. A place marked at
// tick 1000 is passed over through tick 1900 and offered again from 1901. The prop given as
// hidingProp is exempt, because aiWatchStart marks the player's own place as searched.
i32 aiSearchRecordFind(i32 pad, AiSearchRecord** out, i32 max, const PropRecord* hidingProp) {
    i32 n = 0;
    for (i32 i = 0; i < s_filled && n < max; ++i) {
        AiSearchRecord& r = s_records[i];
        if (r.pad != pad) continue;
        const bool recent = r.searchTick <= now() && r.searchTick >= now() - AI_SEARCH_WINDOW_TICKS;
        if (recent && r.prop.get() != hidingProp) continue;
        out[n++] = &r;
    }
    return n;
}

// Chooses a hiding place at the pad. While the watched primary player hides, the answer is his
// place or null, never another one; otherwise it is drawn from the places not searched recently.
AiSearchRecord* aiSearchRecordPick(i32 pad) {
    const PlayerRecord* p = playerGetPrimary();
    const PropRecord* hiding = nullptr;
    if (p && (p->actionRequest & PLAYER_HIDING) && s_watch.player == p && s_watch.record) hiding = s_watch.record->prop.get();
    AiSearchRecord* found[AI_WATCH_CANDIDATES];
    const i32 n = aiSearchRecordFind(pad, found, AI_WATCH_CANDIDATES, hiding);
    if (hiding) {
        for (i32 i = 0; i < n; ++i)
            if (found[i]->prop.get() == hiding) return found[i];
        return nullptr;
    }
    if (n == 0) return nullptr;
    const f32 r = static_cast<f32>(randNext()) * 2.3283064e-10f;
    // The draw is scaled to 0..1 and rounded to the nearest index. With three places, below 0.25
    // gives 0, up to 0.75 gives 1 and the rest 2, so the middle one comes up twice as often as
    // either end.
    i32 k = static_cast<i32>(r * static_cast<f32>(n - 1) + 0.5f);
    if (k >= n) k = n - 1;
    return found[k];
}

// Records with a searcher's mark in taken are not returned, so null can also mean that the place
// is already claimed.
AiSearchRecord* aiSearchRecordByObject(const PropRecord* prop) {
    for (i32 i = 0; i < s_filled; ++i)
        if (!s_records[i].taken && s_records[i].prop.get() == prop) return &s_records[i];
    return nullptr;
}

// ---- The hiding watch -----------------------------------------------------------------------------
void aiWatchStart(AiSearchRecord* record, PlayerRecord* player) {
    s_watch.player = player;
    s_watch.record = record;
    s_watch.state = 1;
    s_watch.timer = 0.0f;
    s_watch.count = 0;
    s_watch.searcher = 0;
    aiSearchRecordMark(record);
}
void aiWatchStop() {
    s_watch.state = 0;
    s_watch.timer = 0.0f;
}
i32 aiWatchState() { return s_watch.state; }
AiSearchRecord* aiWatchRecord() { return s_watch.state ? s_watch.record : nullptr; }
u32 aiWatchSearcher() { return s_watch.state == 2 ? s_watch.searcher : 0; }

// Accepts handles only while collecting, without duplicates. Offers beyond the tenth are dropped,
// even if that character stands nearer.
void aiWatchOffer(u32 handle) {
    if (s_watch.state != 1 || !handle || s_watch.count >= AI_WATCH_CANDIDATES) return;
    for (i32 i = 0; i < s_watch.count; ++i)
        if (s_watch.candidates[i] == handle) return;
    s_watch.candidates[s_watch.count++] = handle;
}

// Answers 0 as soon as one active AI character targets the watched player and fights or pursues,
// or has either pending. Without a watched player object it answers 1.
i32 aiWatchNobodyAttacks() {
    const PropRecord* pc = watchedChr();
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const ChrRecord* c = aiActiveAt(i);
        if (!c || chrIsPlayer(c) || !pc || c->target.get() != pc) continue;
        const bool attacking = hasBehaviour(c->behaviour, AIB_FIGHT) || hasBehaviour(c->behaviour, AIB_PURSUE) ||
                               hasBehaviour(c->pendingBehaviour, AIB_FIGHT) ||
                               hasBehaviour(c->pendingBehaviour, AIB_PURSUE);
        if (attacking) return 0;
    }
    return 1;
}

void aiWatchUpdate() {
    s_watch.timer += static_cast<f32>(gameTicks) * (1.0f / 60.0f);
    // A player who stops hiding ends the watch in any state, before a searcher could still be
    // chosen.
    if (s_watch.state != 0 && (!s_watch.player || !(s_watch.player->actionRequest & PLAYER_HIDING))) {
        s_watch.state = 0;
        s_watch.timer = 0.0f;
    }
    switch (s_watch.state) {
    case 0: return;
    case 1:
        if (s_watch.count == 0) {
            // Holding the timer at 0 while nobody offers makes the five seconds run from the first
            // offers, not from the start of the watch.
            s_watch.timer = 0.0f;
            return;
        }
        // While an attack goes on, the offers are thrown away and must be made again before the
        // next update, or the timer restarts. Once five seconds have passed, a searcher is chosen
        // despite the attack.
        if (s_watch.timer <= WATCH_CHOOSE_SECONDS && !aiWatchNobodyAttacks()) {
            s_watch.count = 0;
            return;
        }
        watchChoose();
        return;
    case 2: {
        const PropRecord* o = s_watch.searcher ? propFindByHandle(s_watch.searcher) : nullptr;
        const ChrRecord* c = chrRecordOf(o);
        // A search still pending, or set aside as the saved behaviour, counts as searching, so a
        // short interruption does not cost the searcher its task.
        const bool searching = c && (hasBehaviour(c->behaviour, AIB_SEARCH_HIDING) ||
                                     hasBehaviour(c->pendingBehaviour, AIB_SEARCH_HIDING) ||
                                     hasBehaviour(c->savedBehaviour, AIB_SEARCH_HIDING));
        if (s_watch.timer <= WATCH_SEARCH_SECONDS && searching) return;
        // The searcher gave up, vanished or took more than ten seconds: back to collecting, with
        // the same player and record.
        s_watch.state = 1;
        s_watch.timer = 0.0f;
        s_watch.count = 0;
        return;
    }
    default:
        s_watch.state = 0;
        s_watch.timer = 0.0f;
        return;
    }
}

// ---- Small functions ------------------------------------------------------------------------------
i32 speechBankPick(SpeechBank* bank) {
    // An empty bank has nothing to say (a modulo by its count would fault).
    if (!bank || bank->count < 1 || !bank->ids) return AI_SPEECH_NONE;
    i32 k = 0;
    // Draws up to three times to avoid the index used last. With one entry the same remark comes
    // back; with four, a repeat needs three equal draws, 1 in 64.
    for (i32 draw = 0; draw < 3; ++draw) {
        k = static_cast<i32>(randNext() % static_cast<u32>(bank->count));
        if (k != bank->last) break;
    }
    bank->last = k;
    return bank->ids.get()[k];
}

i32 aiIdListContains(const AiIdList* list, u32 value) {
    if (!list || list->count < 1 || !list->values) return 0;
    for (i32 i = 0; i < list->count; ++i)
        if (list->values.get()[i] == value) return 1;
    return 0;
}

// The cross product of a->b with a->point, whose size grows with the line's length. For a = (0,
// 0), b = (10, 0) and the point (4, 3) it is 10 * 3 - 0 * 4 = 30.
f32 aiSideOfLine(const f32* l, f32 x, f32 z) { return (l[4] - l[1]) * (z - l[3]) - (l[6] - l[3]) * (x - l[1]); }
// Not clamped: on that same line x = 4 gives 0.4 and x = -5 gives -0.5. A line of no length gives
// 0.
f32 aiLineProject(const f32* l, f32 x, f32 z) {
    const f32 dx = l[4] - l[1], dz = l[6] - l[3], len2 = dx * dx + dz * dz;
    return len2 > 0.0f ? ((x - l[1]) * dx + (z - l[3]) * dz) / len2 : 0.0f;
}
// Dividing by the length leaves a signed distance: 30 / 10 = 3 for the point (4, 3), and -3 for
// (4, -3).
f32 aiLineOffset(const f32* l, f32 x, f32 z) {
    const f32 dx = l[4] - l[1], dz = l[6] - l[3], len = std::sqrt(dx * dx + dz * dz);
    return len > 0.0f ? aiSideOfLine(l, x, z) / len : 0.0f;
}
i32 aiSwitchAnimVeto(const ChrRecord*) { return 0; }
// Both conditions must hold: the top bit of word 4 and the value 4 in word 22. A null record
// answers 0.
i32 aiSwitchIsIntercom(const u32* sw) { return sw && (sw[4] & 0x80000000u) && sw[22] == 4 ? 1 : 0; }
