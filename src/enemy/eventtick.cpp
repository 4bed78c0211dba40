// The per-frame event service: look time-outs, the hearing and sight passes, the per-character
// decision rules and the delivery of an event to a character's attention and behaviours.
#include "enemy/eventint.h"

#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "character/chrshotlink.h"
#include "bg/bg.h"
#include "core/gamesetup.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/aidoor.h"
#include "enemy/aiint.h"
#include "enemy/eventai.h"
#include "enemy/aisense.h"
#include "enemy/q7alarm.h"
#include "player/player.h"
#include "player/playernoiselook.h"
#include "player/playershot.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr i32 LOOK_FRAMES = 30;
constexpr u32 RAY_EXCLUDE_TYPES = 0x10078;
constexpr u32 DEF_DEAF = 1u << 1, DEF_BLIND = 1u << 8;
constexpr u32 DEF2_NO_REACTION_LINE = 1u << 19, DEF2_NO_REACTION = 1u << 20;

i32 s_rays;
bool s_plainDecisions;
EventDeliveryTrace s_trace;

i32 now() { return static_cast<i32>(gameLevelTicks); }
i32 playerCount() { return g_gameSetupCurrent.playerCount; }

// The groups of behaviours the rules ask about, one bit each. A character has one behaviour at
// a time: a word of one bit is in the groups of that behaviour, an empty or mixed word in none.
enum : u32 {
    G_FIGHT = 1u << 0,           // 0
    G_THREATS = 1u << 1,         // 0, 9, 23, 26, 28, 33, 43: take threats
    G_SPEAKS = 1u << 2,          // 0, 28, 43: say a line at a threat
    G_WATCHES = 1u << 3,         // 9, 12, 23, 26, 33, 35, 37, 41, 42, 46
    G_HEARS_NOISE = 1u << 4,     // 26
    G_DEAF_TO_REST = 1u << 5,    // 23, 29
    G_ATTENDS = 1u << 6,         // 7, 9, 28, 33, 35
    G_INVESTIGATES = 1u << 7,    // 1, 27 (while investigating)
    G_CALLED = 1u << 8,          // 8, 13, 18, 26 (kinds 0x800001)
    G_CONSUMES = 1u << 9,        // 0, 1, 18, 42, 43
    G_SCRIPTED = 1u << 10,       // 9, 33
    G_NO_THREAT_SWITCH = 1u << 11,  // 23, 26
};

template <i32... Bits> constexpr u64 bitsOf() { return (aiBit(Bits) | ...); }

struct BehaviourGroups {
    u32 of[64];
};
constexpr BehaviourGroups makeGroups() {
    constexpr struct {
        u64 bits;
        u32 group;
    } rows[] = {
        {bitsOf<0>(), G_FIGHT},
        {bitsOf<0, 9, 23, 26, 28, 33, 43>(), G_THREATS},
        {bitsOf<0, 28, 43>(), G_SPEAKS},
        {bitsOf<9, 12, 23, 26, 33, 35, 37, 41, 42, 46>(), G_WATCHES},
        {bitsOf<26>(), G_HEARS_NOISE},
        {bitsOf<23, 29>(), G_DEAF_TO_REST},
        {bitsOf<7, 9, 28, 33, 35>(), G_ATTENDS},
        {bitsOf<1, 27>(), G_INVESTIGATES},
        {bitsOf<8, 13, 18, 26>(), G_CALLED},
        {bitsOf<0, 1, 18, 42, 43>(), G_CONSUMES},
        {bitsOf<9, 33>(), G_SCRIPTED},
        {bitsOf<23, 26>(), G_NO_THREAT_SWITCH},
    };
    BehaviourGroups g{};
    for (i32 b = 0; b < 64; ++b)
        for (const auto& r : rows)
            if (r.bits >> b & 1) g.of[b] |= r.group;
    return g;
}
constexpr BehaviourGroups s_groups = makeGroups();

u32 groupsOfWord(u64 c) { return c && !(c & (c - 1)) ? s_groups.of[__builtin_ctzll(c)] : 0; }
u32 groupsOf(const ChrRecord* chr) { return chr ? groupsOfWord(aiCurrent(chr)) : 0; }

u32 defWord(const ChrRecord* chr, i32 k) {
    const u32* d = static_cast<const u32*>(chr->def.get());
    return d ? d[15 + k] : 0;
}

bool isPlayerChr(const ChrRecord* chr) { return chr && chr->slot < playerCount(); }

// The alert level of each one-bit kind, taken from the kind table once: the rules ask it for
// every pair they get that far with.
struct KindLevels {
    i32 of[32];
};
KindLevels makeKindLevels() {
    KindLevels t{};
    for (i32 b = 0; b < 32; ++b) t.of[b] = eventKindLevel(1u << b);
    return t;
}
const KindLevels s_kindLevels = makeKindLevels();
i32 kindLevel(u32 k) { return k && !(k & (k - 1)) ? s_kindLevels.of[__builtin_ctz(k)] : eventKindLevel(k); }

// A character's state without the call: the passes look it up for every pair.
EventChrState* const s_states = eventChrStates();  // one static table
EventChrState* stateOf(const ChrRecord* chr) {
    return chr->slot >= 0 && chr->slot < CHR_RECORDS ? s_states + chr->slot : nullptr;
}

// The live record of a handle, as eventGet answers it, without the call: the decisions look up
// each listener's current event for every pair.
EventRecord* const s_pool = eventPoolRecord(0);  // the pool is one static array
EventRecord* liveRecord(u32 handle) {
    if (handle == EVENT_NONE || handle == 0) return nullptr;
    const u32 index = handle >> 24;
    if (index >= static_cast<u32>(EVENT_POOL)) return nullptr;
    EventRecord* e = s_pool + index;
    return e->kind && (e->handle & 0xFFFFFF) == (handle & 0xFFFFFF) ? e : nullptr;
}

// A handle of 0 resolves to nothing and stays 0: only a set one needs the registry.
void resolveSource(EventRecord* e) {
    if (e->source) propResolveHandle(&e->source);
}

// The source object, or null: most events have none, and need no call.
PropRecord* sourceObject(EventRecord* e) { return e->source ? propResolveHandle(&e->source) : nullptr; }

ChrRecord* sourceChr(EventRecord* e) {
    if (!e->source) return nullptr;  // most events have none: no call for them
    PropRecord* s = propResolveHandle(&e->source);
    return s ? chrRecordOf(s) : nullptr;
}

void markNotified(EventRecord* e, const ChrRecord* chr) {
    if (chr->slot >= 0 && chr->slot < 64) e->notified[chr->slot >> 5] |= 1u << (chr->slot & 31);
}
bool notified(const EventRecord* e, const ChrRecord* chr) {
    return chr->slot >= 0 && chr->slot < 64 && (e->notified[chr->slot >> 5] >> (chr->slot & 31) & 1);
}

void freeUnlessLasting(EventRecord* e) {
    if (!(e->kind & EVENT_LASTING)) eventFree(e);
}

f32 dist2(const Vector3& a, const f32* b) {
    const f32 dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void eventSetPlainDecisions(bool on) { s_plainDecisions = on; }
void eventSetDeliveryTrace(EventDeliveryTrace trace) { s_trace = trace; }

i32 eventRaysCastTake() {
    const i32 n = s_rays;
    s_rays = 0;
    return n;
}

void eventEyePoint(const PropRecord* object, Vector3* out) {
    const ChrRecord* chr = chrRecordOf(object);
    if (chr && !isPlayerChr(chr)) {
        *out = {chr->headPos[0], chr->headPos[1], chr->headPos[2]};
        return;
    }
    const PlayerRecord* p = object->ownerPlayer.get();
    *out = {object->position[0], object->position[1] + (p ? p->eyeHeight : 0.0f), object->position[2]};
}

void eventFollowSource(EventRecord* e) {
    if (!(e->state & EVENT_STATE_FOLLOWS)) return;
    PropRecord* s = propResolveHandle(&e->source);
    if (!s) return;
    if (const ChrRecord* chr = chrRecordOf(s)) {
        eventEyePoint(s, &e->point);
        e->pad = chr->curPad;
        return;
    }
    e->point = {s->position[0] + s->centreOffset[0], s->position[1] + s->centreOffset[1] + e->heightOffset,
                s->position[2] + s->centreOffset[2]};
    const f32 dx = e->point.x - e->padPoint.x, dy = e->point.y - e->padPoint.y, dz = e->point.z - e->padPoint.z;
    if (e->pad < 0 || dx * dx + dy * dy + dz * dz > 1.0f) {
        e->pad = padFindNearest(&e->point.x, 0.0f);
        e->padPoint = e->point;
    }
}

void eventRefreshTarget(EventRecord* e) {
    PropRecord* s = propResolveHandle(&e->source);
    if (!s) return;
    if (e->kind & 0x20400100) e->targetPoint = e->point;
    else e->targetPoint = {s->position[0], s->position[1], s->position[2]};
    const ChrRecord* chr = chrRecordOf(s);
    e->targetPad = chr ? chr->curPad : padFindNearest(&e->targetPoint.x, 0.0f);
}

// ---- Decisions ------------------------------------------------------------------------------------
namespace {
[[gnu::always_inline]] inline i32 compare(u32 current, EventRecord* cand) {
    resolveSource(cand);
    if (current == EVENT_NONE) return 0;
    EventRecord* cur = liveRecord(current);
    if (cur) {
        resolveSource(cur);
        const u32 ck = cand->kind, uk = cur->kind;
        if ((ck & EVENT_THREAT) && !(uk & EVENT_THREAT)) return 0;
        if ((ck & EVENT_MOVING) && !(uk & EVENT_MOVING)) return 0;
        if (!(ck & EVENT_MOVING) && (uk & EVENT_MOVING)) return 2;
        if (cand->addressee && !cur->addressee) return 0;
        if ((ck >> 30 & 1) != (uk >> 30 & 1)) return (ck >> 30 & 1) ? 0 : 2;
        if (((ck & EVENT_GLOBAL) != 0) != ((uk & EVENT_GLOBAL) != 0)) return (ck & EVENT_GLOBAL) ? 0 : 2;
    }
    if (!cur || cur == cand) return 0;
    if (cand->source && !cur->source) return 0;
    const ChrRecord* cs = cand->source ? sourceChr(cand) : nullptr;
    const ChrRecord* us = cur->source ? sourceChr(cur) : nullptr;
    if (cs && us && isPlayerChr(cs) && !isPlayerChr(us)) return 0;
    return cur->postFrame < cand->postFrame ? 0 : 2;
}
}  // namespace

i32 eventCompare(u32 current, EventRecord* cand) { return compare(current, cand); }

namespace {

i32 playerDecide(EventRecord* e, ChrRecord* chr, const EventChrState* s) {
    if (!(e->kind & EVENT_CONTINUOUS)) return 2;
    const PropRecord* o = chr->obj.get();
    const PlayerRecord* p = o ? o->ownerPlayer.get() : nullptr;
    if (!o || !p || !(o->flags & 1) || p->aimPoseRequest != p->aimPose || (p->aimPose != 0 && p->aimPose != 8)) return 2;
    return compare(s ? s->curEvent : EVENT_NONE, e);
}

// The passes decide every pair: the rules are inlined into them.
[[gnu::always_inline]] inline i32 aiDecide(EventRecord* e, ChrRecord* chr, const EventChrState* st) {
    const u32 k = e->kind;
    const bool continuous = (k & EVENT_CONTINUOUS) != 0, threat = (k & EVENT_THREAT) != 0;
    PropRecord* object = chr->obj.get();
    // Rules 1 to 4's first two only refuse and touch nothing: the plain field tests go first.
    // 3
    if ((k & 0x200004) && !(chr->flags1 & 0x20)) return 2;
    if (chr->moveMode & 0x8) return 2;
    // 4: the character's kind.
    if (chr->kind & 0x2080) return 2;
    if ((chr->kind & 0x3DCFC500) && !(continuous && !threat)) return 2;
    // 1: deaf and blind definitions.
    if ((!continuous || threat) && chr->def) {
        if ((defWord(chr, 0) & DEF_DEAF) && (k & EVENT_HEARD)) return 2;
        if ((defWord(chr, 0) & DEF_BLIND) && (k & EVENT_SEEN)) return 2;
    }
    const u32 g = groupsOf(chr);
    // 2: threats are for fighters, guards, scripted and investigating characters.
    if (threat && (!(g & G_THREATS) || (chr->flags1 & 0x4))) return 2;
    // 4, a neutral listener: its source's kind.
    if (chr->kind & 0x2000000) {
        const ChrRecord* s = sourceChr(e);
        if (s && (s->kind & ~0x2000000u)) return 2;
    }
    // 5: a call onto the caller's target.
    if (k == 0x10000000) return (chr->kind & 0xB84FC711) ? 0 : 2;
    // 6: switched-off characters only feel threats.
    if (continuous && !(k & 0x440FC000) && object && ((object->flags & 0x100) || object->room <= 0)) return 2;
    // 7: a player's gunfire needs a quarrel with the player.
    if (k == 0x2) {
        const ChrRecord* s = sourceChr(e);
        if (s && isPlayerChr(s) && !chrRelationTo(chr, s)) return 2;
    }
    const i32 attention = st ? st->attention : 0;
    if (continuous) {
        bool spoke = false;
        // 8a
        if (threat && (g & G_SPEAKS) && attention == 1 && (!(k & EVENT_MOVING) || !aiFeelsOutmatched(object))) {
            eventSayReaction(e, chr);
            spoke = true;
        }
        // 8b
        const bool watcher = (g & G_WATCHES) != 0;
        if ((!watcher || (attention != 0 && attention != 3 && !(k & 0xA000000))) && (!threat || spoke)) return 2;
        // 8c
        if ((g & G_HEARS_NOISE) && !threat) return 2;
        // 8d: the character's own target.
        const PropRecord* target = chr->target.get();
        if (target && e->source == target->handle && !(chr->kind & 0x40)) {
            const ChrRecord* t = chrRecordOf(target);
            const bool playerOwned = t && isPlayerChr(t);
            const PlayerRecord* primary = playerGetPrimary();
            const f32 charm = primary ? primary->psi.charmStrength : 0.0f;
            const bool silent = false;  // the debug silent switch: no debug settings, off
            if (!playerOwned || (!silent && charm < 1.0f)) return 2;
        }
        return compare(st ? st->curEvent : EVENT_NONE, e);
    }
    // 9
    if (chr->flags1 & 0x4) return 2;
    if (g & G_DEAF_TO_REST) return 2;
    if ((g & G_HEARS_NOISE) && st && (eventGetKind(st->curEvent) & EVENT_MOVING) && aiFeelsOutmatched(object)) return 2;
    const bool lasting = (k & EVENT_LASTING) != 0;
    // 10
    if (!(k & 0x10)) {
        if ((g & G_ATTENDS) || ((g & G_INVESTIGATES) && alarmChrIsInvestigating(object)) ||
            ((g & G_CALLED) && (k & 0x800001))) {
            if (k == 0x800000 && !(chr->kind & 0x8)) {
                const ChrRecord* s = sourceChr(e);
                if (!s || s->target.get() != chr->target.get()) return 2;
            }
            if ((attention != 1 && attention != 2) || kindLevel(k) > (st ? st->attentionLevel : 0)) return 0;
            if (!lasting) return 1;
        }
        if ((g & G_CONSUMES) && !lasting) return 1;
        return 2;
    }
    // 11: kind 0x10.
    if ((g & G_SCRIPTED) && (st ? st->attentionLevel : 0) < kindLevel(k))
        return (!chrIsCivilian(object) || attention == 0) ? 0 : 2;
    return 2;
}

// The decision of one pair with the listener's state at hand: the passes call it for every
// listener of every event.
[[gnu::always_inline]] inline i32 decide(EventRecord* e, ChrRecord* chr, const EventChrState* st) {
    const PropRecord* o = chr->obj.get();
    if (!o) return 2;
    if (e->addressee && e->addressee != o->handle) return 2;
    if (e->source && e->source == o->handle) return 2;
    if (notified(e, chr)) return 2;
    if (st && (e->kind & st->neverTake)) return 2;
    return isPlayerChr(chr) ? playerDecide(e, chr, st) : aiDecide(e, chr, st);
}

// ---- What a listener's own fields answer --------------------------------------------------------
// The rules read a listener's fields for every event of a frame, and for an event without a
// source most of their answer follows from those fields and the event's kind bit alone. What the
// rules test of the fields is packed into a few traits; from the traits the answers of all 32 kind
// bits are worked out at once: the kinds answered 0, 1 or 2 outright and those answered by
// comparing with the event the listener keeps. The other kinds need the event itself, other
// characters or the alarm, and are asked in full. Each slot keeps its traits and answers, which
// stand while the traits read the same. The passes write no character themselves: only a
// delivery, a reaction line or a pair's sight test runs code that may, so the traits are read
// again only after one of those: every listener's after code that may write any character, the
// delivered listener's alone after a delivery whose calls write only its own state.
struct ListenerAnswers {
    u32 answer2, compared, answer0, answer1;  // kind bits
};
struct alignas(32) Listener {
    u32 epoch;
    u32 traits, neverTake;
    ListenerAnswers kinds;  // answer2 holds the kinds never taken
};
Listener s_listeners[CHR_RECORDS];
u32 s_epoch = 1;  // 0 is never current

// What the passes test of a pair before anything else, by slot: the kinds the listener's kept
// answers refuse and those they answer by comparing with its current event. Both 0 while the
// slot's answers are not current, so that a stale entry refuses nothing.
// Slots up to 64, the ones past the records never set: the passes read them as a set. With them
// each slot's current event, as the passes wrote it or read it at the last change of any character.
static_assert(CHR_RECORDS <= 64);
alignas(16) u32 s_refuse[64], s_compared[64], s_current[64];
// Counts the changes of the refusal tables: sets found from them hold while it stays the same.
u32 s_tablesVersion = 1;

void fieldsMayHaveChanged() {
    if (++s_epoch == 0) s_epoch = 1;
    ++s_tablesVersion;
    std::memset(s_refuse, 0, sizeof s_refuse);
    std::memset(s_compared, 0, sizeof s_compared);
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot) s_current[slot] = s_states[slot].curEvent;
}

// The slots whose entries in a table meet a word (all: none equal to it).
template <bool MEETS> u64 slotsWhere(const u32* table, u32 w) {
    u64 set = 0;
#if defined(__SSE2__)
    // Sixteen slots a step: their lanes packed down to bytes, in slot order, for one mask.
    const __m128i ww = _mm_set1_epi32(static_cast<i32>(w)), zero = _mm_setzero_si128();
    auto lanes = [&](i32 s) {
        const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(table + s));
        return MEETS ? _mm_cmpeq_epi32(_mm_and_si128(t, ww), zero) : _mm_cmpeq_epi32(t, ww);
    };
    for (i32 s = 0; s < 64; s += 16) {
        const __m128i lo = _mm_packs_epi32(lanes(s), lanes(s + 4)), hi = _mm_packs_epi32(lanes(s + 8), lanes(s + 12));
        set |= static_cast<u64>(static_cast<u32>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)))) << s;
    }
    return MEETS ? ~set : set;
#else
    for (i32 s = 0; s < 64; ++s) set |= static_cast<u64>(MEETS ? (table[s] & w) != 0 : table[s] == w) << s;
    return set;
#endif
}


// The traits, one field each: the behaviour's groups, then one bit per test of a field, then the
// attention's class (0..3, 4 any other) and the attention level's (-1..8 as 0..9: the levels of
// the kinds lie in 0..7, so lower and higher levels answer as -1 and 8).
constexpr u32 TR_GROUPS = 0xFFFu;
constexpr u32 TR_SEES_BODIES = 1u << 12;      // flags1 0x20
constexpr u32 TR_IGNORES_THREATS = 1u << 13;  // flags1 0x4
constexpr u32 TR_MOVING_OUT = 1u << 14;       // move mode 0x8
constexpr u32 TR_KIND_DEAF = 1u << 15;        // kind 0x2080
constexpr u32 TR_KIND_QUIET = 1u << 16;       // kind 0x3DCFC500
constexpr u32 TR_KIND_CALLED = 1u << 17;      // kind 0xB84FC711
constexpr u32 TR_KIND_8 = 1u << 18;
constexpr u32 TR_DEAF = 1u << 19;
constexpr u32 TR_BLIND = 1u << 20;
constexpr u32 TR_SWITCHED_OFF = 1u << 21;     // drawn off or in no room
constexpr u32 TR_BARE_TARGET = 1u << 22;      // a target without a handle
constexpr i32 TR_ATTENTION_SHIFT = 23;
constexpr i32 TR_LEVEL_SHIFT = 26;
constexpr u32 TR_READ = 1u << 31;             // set in every reading: a slot that was never read matches none

struct LevelsAbove {
    u32 of[10];  // by level class
    bool covered;
};
LevelsAbove makeLevelsAbove() {
    LevelsAbove t{};
    t.covered = true;
    for (i32 b = 0; b < 32; ++b) {
        t.covered = t.covered && s_kindLevels.of[b] >= 0 && s_kindLevels.of[b] <= 7;
        for (i32 l = -1; l <= 8; ++l)
            if (s_kindLevels.of[b] > l) t.of[l + 1] |= 1u << b;
    }
    return t;
}
const LevelsAbove s_levelsAbove = makeLevelsAbove();

constexpr u32 TR_ATTENTION = 0x7Fu << TR_ATTENTION_SHIFT;  // the attention's and its level's fields
[[gnu::always_inline]] inline u32 attentionTraits(const EventChrState* st) {
    const u32 attention = static_cast<u32>(st->attention) <= 3 ? static_cast<u32>(st->attention) : 4;
    const i32 level = st->attentionLevel < -1 ? -1 : st->attentionLevel > 8 ? 8 : st->attentionLevel;
    return attention << TR_ATTENTION_SHIFT | static_cast<u32>(level + 1) << TR_LEVEL_SHIFT;
}

[[gnu::always_inline]] inline u32 traitsOf(const ChrRecord* chr, const EventChrState* st) {
    const PropRecord* o = chr->obj.get();
    const PropRecord* t = chr->target.get();
    const u32 f1 = chr->flags1, kind = chr->kind, def = chr->def ? defWord(chr, 0) : 0;
    static_assert(TR_SEES_BODIES == 0x20u << 7 && TR_IGNORES_THREATS == 0x4u << 11 && TR_MOVING_OUT == 0x8u << 11);
    static_assert(TR_KIND_8 == 0x8u << 15 && TR_DEAF == DEF_DEAF << 18 && TR_BLIND == DEF_BLIND << 12);
    u32 tr = groupsOfWord(aiCurrent(chr));
    tr |= (f1 & 0x20) << 7 | (f1 & 0x4) << 11 | (chr->moveMode & 0x8) << 11 | (kind & 0x8) << 15;
    tr |= (def & DEF_DEAF) << 18 | (def & DEF_BLIND) << 12;
    tr |= static_cast<u32>((kind & 0x2080) != 0) << 15 | static_cast<u32>((kind & 0x3DCFC500) != 0) << 16 |
          static_cast<u32>((kind & 0xB84FC711) != 0) << 17;
    if (o && ((o->flags & 0x100) || o->room <= 0)) tr |= TR_SWITCHED_OFF;
    if (t && t->handle == 0) tr |= TR_BARE_TARGET;
    return tr | attentionTraits(st) | TR_READ;
}

// aiDecide's rules in their order, for every kind bit at once, from a listener's traits, for an
// AI listener with a state and an event without a source (whose source tests find nothing). A
// kind is answered by the first rule that answers it; what the rules cannot answer from the
// traits is left to the full rules: a threat that may make a speaker say a line (8a), a target
// without a handle (8d), the noise hearer's fear (9), the investigator's alarm (10), the civilian
// test (11).
ListenerAnswers answersOf(u32 tr) {
    u32 open = ~0u;
    auto take = [&open](u32 kinds) {
        const u32 t = kinds & open;
        open &= ~kinds;
        return t;
    };
    constexpr u32 C = EVENT_CONTINUOUS, T = EVENT_THREAT, N = ~0x10u;
    const u32 g = tr & TR_GROUPS;
    const u32 attention = tr >> TR_ATTENTION_SHIFT & 7;
    const u32 levelClass = tr >> TR_LEVEL_SHIFT & 15;
    u32 a0 = 0, a1 = 0, a2 = 0;
    // 3, 4
    if (!(tr & TR_SEES_BODIES)) a2 |= take(0x200004);
    if (tr & (TR_MOVING_OUT | TR_KIND_DEAF)) a2 |= take(~0u);
    if (tr & TR_KIND_QUIET) a2 |= take(~(C & ~T));
    // 1
    if (tr & TR_DEAF) a2 |= take((~C | T) & EVENT_HEARD);
    if (tr & TR_BLIND) a2 |= take((~C | T) & EVENT_SEEN);
    // 2
    if (!(g & G_THREATS) || (tr & TR_IGNORES_THREATS)) a2 |= take(T);
    // 5
    if (tr & TR_KIND_CALLED) a0 |= take(0x10000000);
    else a2 |= take(0x10000000);
    // 6
    if (tr & TR_SWITCHED_OFF) a2 |= take(C & ~0x440FC000u);
    // 8
    if ((g & G_SPEAKS) && attention == 1) take(C & T);
    if (!(g & G_WATCHES)) a2 |= take(C & ~T);
    else if (attention != 0 && attention != 3) a2 |= take(C & ~T & ~0xA000000u);
    if (g & G_HEARS_NOISE) a2 |= take(C & ~T);
    if (tr & TR_BARE_TARGET) take(C);
    const u32 cmp = take(C);
    // 9
    if ((tr & TR_IGNORES_THREATS) || (g & G_DEAF_TO_REST)) a2 |= take(~0u);
    if (g & G_HEARS_NOISE) take(~0u);
    // 10
    if (!(g & G_ATTENDS) && (g & G_INVESTIGATES)) take(N);
    const u32 attends = (g & G_ATTENDS) ? N : (g & G_CALLED) ? N & 0x800001 : 0;
    if (!(tr & TR_KIND_8)) a2 |= take(attends & 0x800000);
    if (attention != 1 && attention != 2) a0 |= take(attends);
    a0 |= take(attends & s_levelsAbove.of[levelClass]);
    a1 |= take(attends & ~EVENT_LASTING);
    if (g & G_CONSUMES) a1 |= take(N & ~EVENT_LASTING);
    a2 |= take(N);
    // 11
    if ((g & G_SCRIPTED) && static_cast<i32>(levelClass) - 1 < kindLevel(0x10)) {
        if (attention == 0) a0 |= take(0x10);
        else take(0x10);
    }
    a2 |= take(0x10);
    return {a2, cmp, a0, a1};
}

// Listeners share a few kinds of traits and never-take masks: the answers of each pair are kept,
// the never-taken kinds refused.
struct KeptTraits {
    u32 traits, never;  // traits 0: none yet
    ListenerAnswers kinds;
};
KeptTraits s_byTraits[64];

[[gnu::noinline]] const ListenerAnswers& answersFound(KeptTraits& k, u32 tr, u32 never) {
    // Without every kind's level in the classes the traits keep, all are asked in full.
    ListenerAnswers a = s_levelsAbove.covered ? answersOf(tr) : ListenerAnswers{0, 0, 0, 0};
    a.answer2 |= never;
    a.compared &= ~never, a.answer0 &= ~never, a.answer1 &= ~never;
    k = {tr, never, a};
    return k.kinds;
}
[[gnu::always_inline]] inline const ListenerAnswers& answersOfKept(u32 tr, u32 never) {
    KeptTraits& k = s_byTraits[((tr ^ never * 0x85EBCA6Bu) * 0x9E3779B1u) >> 26];
    return k.traits == tr && k.never == never ? k.kinds : answersFound(k, tr, never);
}

// The listener's traits read again: its answers are found again when they differ.
[[gnu::always_inline]] inline void listenerTake(Listener& l, u32 tr, u32 never) {
    if (tr != l.traits || never != l.neverTake) l.traits = tr, l.neverTake = never, l.kinds = answersOfKept(tr, never);
    const auto slot = &l - s_listeners;
    if (s_refuse[slot] != l.kinds.answer2 || s_compared[slot] != l.kinds.compared) {
        s_refuse[slot] = l.kinds.answer2, s_compared[slot] = l.kinds.compared;
        ++s_tablesVersion;
    }
}

[[gnu::noinline]] void listenerRefresh(Listener& l, const ChrRecord* chr, const EventChrState* st) {
    l.epoch = s_epoch;
    listenerTake(l, traitsOf(chr, st), st->neverTake);
}

// After a delivery whose calls wrote only the listener's own event state: of its traits only the
// attention's are read again (a slot read before the last change of any character stays unread).
void listenerAttentionChanged(i32 slot) {
    if (slot < 0 || slot >= CHR_RECORDS) return;
    Listener& l = s_listeners[slot];
    if (l.epoch != s_epoch) return;
    const EventChrState* st = s_states + slot;
    listenerTake(l, (l.traits & ~TR_ATTENTION) | attentionTraits(st), st->neverTake);
}

[[gnu::noinline]] i32 decideInFull(EventRecord* e, ChrRecord* chr) { return decide(e, chr, stateOf(chr)); }
[[gnu::noinline]] i32 aiDecideInFull(EventRecord* e, ChrRecord* chr, const EventChrState* st) {
    return aiDecide(e, chr, st);
}

// The comparison of an event with a listener's current one. Listeners that keep the same event
// get the same answer from it, and the comparison reads only fields of the two events that the
// pool counts the writes of, and the characters that nothing writes while the epoch stays: the
// last answer is kept with the pair of events, the epoch and the count of writes it was found at.
struct KeptComparison {
    const EventRecord* candidate;
    u32 current, epoch, writes;
    i32 answer;
};
KeptComparison s_kept;
const u32* const s_comparedWrites = eventComparedWrites();

[[gnu::always_inline]] inline bool keptHolds(const EventRecord* e) {
    return s_kept.candidate == e && s_kept.epoch == s_epoch && s_kept.writes == *s_comparedWrites;
}
[[gnu::noinline]] i32 compareAndKeep(EventRecord* e, u32 current) {
    const i32 a = compare(current, e);
    s_kept = {e, current, s_epoch, *s_comparedWrites, a};
    return a;
}
[[gnu::always_inline]] inline i32 compareWithKept(EventRecord* e, const EventChrState* st) {
    const u32 current = st->curEvent;
    if (s_kept.current == current && keptHolds(e)) return s_kept.answer;
    return compareAndKeep(e, current);
}

// Whether the listeners' answers hold for an event: it has no source and one kind bit.
bool keptFor(const EventRecord* e) {
    const u32 k = e->kind;
    return !s_plainDecisions && !e->source && k && !(k & (k - 1));
}

// decide for an event the listeners' answers hold for, with a listener that has an object.
[[gnu::always_inline]] inline i32 keptDecide(EventRecord* e, u32 k, ChrRecord* chr, i32 players) {
    const u32 slot = static_cast<u32>(chr->slot);
    if (slot >= static_cast<u32>(CHR_RECORDS) || static_cast<i32>(slot) < players) return decideInFull(e, chr);
    if (e->addressee && e->addressee != chr->obj->handle) return 2;
    if (slot < 64 && (e->notified[slot >> 5] >> (slot & 31) & 1)) return 2;
    Listener& l = s_listeners[slot];
    if (l.epoch != s_epoch) listenerRefresh(l, chr, s_states + slot);
    if (k & l.kinds.answer2) return 2;
    if (k & l.kinds.compared) return compareWithKept(e, s_states + slot);
    if (k & l.kinds.answer0) return 0;
    if (k & l.kinds.answer1) return 1;
    return aiDecideInFull(e, chr, s_states + slot);
}

// From list position i on, the first whose pair the listener's kept answers for kind k (0: an
// event they do not hold for) do not refuse outright, nor by the comparison kept for the event
// with the listener's current event; n when none. Null entries are passed by, as the passes do.
[[gnu::always_inline]] inline i32 nextUnrefused(ChrRecord* const* list, i32 i, i32 n, u32 k, const EventRecord* e) {
    if (!k) return i;
    const bool keeps = s_kept.answer == 2 && keptHolds(e);
    const u32 kc = keeps ? k : 0, current = s_kept.current;
    for (; i < n; ++i) {
        const ChrRecord* chr = list[i];
        if (!chr) continue;
        const u32 slot = static_cast<u32>(chr->slot);
        if (slot >= static_cast<u32>(CHR_RECORDS)) return i;
        if (k & s_refuse[slot]) continue;
        if ((kc & s_compared[slot]) && s_states[slot].curEvent == current) continue;
        return i;
    }
    return n;
}

// The active list as the passes find it, read again whenever something may have written a
// character: when its entries are characters of rising slots, list position p holds the p-th slot
// of the active set, and the pairs the kept answers refuse are passed by a whole set at a time.
struct ListMap {
    u32 epoch = 0;
    i32 count = -1;
    bool rising = false, dense = false;  // dense: the slots are 0..count-1, each at its own position
    u64 active = 0;
    i32 positionOf(i32 slot) const { return dense ? slot : __builtin_popcountll(active & ((1ull << slot) - 1)); }
};
ListMap s_listMap;

const ListMap& listMapOf(ChrRecord* const* list, i32 n) {
    ListMap& m = s_listMap;
    if (m.epoch == s_epoch && m.count == n) return m;
    m = {s_epoch, n, true, false, 0};
    i32 last = -1;
    for (i32 i = 0; i < n && m.rising; ++i) {
        const ChrRecord* chr = list[i];
        m.rising = chr && chr->slot > last && chr->slot < CHR_RECORDS;
        if (m.rising) m.active |= 1ull << (last = chr->slot);
    }
    m.dense = m.rising && last == n - 1;
    return m;
}

// nextUnrefused over a list of rising slots, by sets of slots: those not refusing the kind
// outright and those comparing for it, found for the event, and those keeping the kept
// comparison's current event. The sets hold while nothing writes a character: a delivery that
// writes only its listener's state changes a slot the walk has passed.
struct SlotSets {
    u32 epoch = 0, kind = 0;
    u64 open = 0, compared = 0;  // for kind, found at epoch over the list map's active set
    u64 active = 0;
    const EventRecord* keptFor = nullptr;
    u32 keptCurrent = 0, keptEpoch = 0;
    u64 keeping = 0;  // slots whose current event is keptCurrent
};

// The sets of a kind bit as last found, kept while the tables and the active set stay the same:
// the pool holds several events of a kind, and their walks often start with the same tables.
struct KindSets {
    u32 version = 0;
    u64 active = 0, open = 0, compared = 0;
};
KindSets s_kindSets[32];

[[gnu::noinline]] void findSets(SlotSets& sets, u64 active, u32 k) {
    KindSets& kept = s_kindSets[__builtin_ctz(k)];
    if (kept.version != s_tablesVersion || kept.active != active)
        kept = {s_tablesVersion, active, ~slotsWhere<true>(s_refuse, k) & active, slotsWhere<true>(s_compared, k)};
    sets.open = kept.open, sets.compared = kept.compared;
}

[[gnu::always_inline]] inline i32 nextUnrefusedBySet(const ListMap& m, SlotSets& sets, ChrRecord* const* list, i32 i,
                                                    i32 n, u32 k, const EventRecord* e) {
    if (i >= n) return n;
    if (sets.epoch != s_epoch || sets.kind != k || sets.active != m.active) {
        sets.epoch = s_epoch, sets.kind = k, sets.active = m.active;
        findSets(sets, m.active, k);
        sets.keptFor = nullptr;
    }
    u64 open = sets.open & (~0ull << list[i]->slot);
    if (s_kept.answer == 2 && keptHolds(e)) {
        if (sets.keptFor != e || sets.keptCurrent != s_kept.current || sets.keptEpoch != s_epoch) {
            sets.keptFor = e, sets.keptCurrent = s_kept.current, sets.keptEpoch = s_epoch;
            sets.keeping = slotsWhere<false>(s_current, s_kept.current);
        }
        open &= ~(sets.compared & sets.keeping);
    }
    return open ? m.positionOf(__builtin_ctzll(open)) : n;
}

// What the passes ask of each event, read again whenever something may have written it and
// after each delivery.
struct PairStep {
    u32 epoch = 0;
    bool kept = false;
    i32 players = 0;
    u32 quickKind = 0;  // the kind the kept answers hold for, 0 none
    SlotSets sets;
    [[gnu::always_inline]] inline void check(const EventRecord* e) {
        if (epoch == s_epoch) return;
        epoch = s_epoch;
        kept = keptFor(e);
        players = playerCount();
        quickKind = kept ? e->kind : 0;
    }
    void delivered() { epoch = 0; }
    [[gnu::always_inline]] inline i32 next(ChrRecord* const* list, i32 i, i32 n, const EventRecord* e) {
        check(e);
        if (!quickKind) return i;
        const ListMap& m = s_listMap.epoch == s_epoch && s_listMap.count == n ? s_listMap : listMapOf(list, n);
        return m.rising ? nextUnrefusedBySet(m, sets, list, i, n, quickKind, e) : nextUnrefused(list, i, n, quickKind, e);
    }
    [[gnu::always_inline]] inline i32 decide(EventRecord* e, ChrRecord* chr) {
        check(e);
        return kept ? keptDecide(e, e->kind, chr, players) : decideInFull(e, chr);
    }
};

}  // namespace

bool eventKeptSlotsHold() {
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot) {
        const Listener& l = s_listeners[slot];
        const bool read = l.epoch == s_epoch;
        if (s_current[slot] != s_states[slot].curEvent) return false;
        if (s_refuse[slot] != (read ? l.kinds.answer2 : 0) || s_compared[slot] != (read ? l.kinds.compared : 0)) return false;
    }
    return true;
}

i32 eventPlayerDecide(EventRecord* e, ChrRecord* chr) { return playerDecide(e, chr, eventChrState(chr)); }
i32 eventAiDecide(EventRecord* e, ChrRecord* chr) { return aiDecide(e, chr, eventChrState(chr)); }
i32 eventDecide(EventRecord* e, ChrRecord* chr) { return decide(e, chr, eventChrState(chr)); }
i32 eventKeptDecide(EventRecord* e, ChrRecord* chr) {
    fieldsMayHaveChanged();  // the caller may have written anything since
    return chr->obj && keptFor(e) ? keptDecide(e, e->kind, chr, playerCount()) : decide(e, chr, eventChrState(chr));
}

void eventSayReaction(EventRecord* e, ChrRecord* chr) {
    i32& next = eventReactionFrame();
    if (now() <= next || !(e->kind & EVENT_MOVING)) return;
    const f64 r = static_cast<f64>(randNext()) / 4294967296.0;
    next = now() + static_cast<i32>((8.0 + 5.0 * r) * 60.0);
    const bool fighter = (groupsOf(chr) & G_FIGHT) || (chr->savedBehaviour[0] & 1);
    const bool allies = aiCountAllies(chr->obj.get()) > 0;
    chrSayReaction(chr->obj.get(), fighter ? (allies ? 11 : 12) : (allies ? 13 : 14));
    fieldsMayHaveChanged();
}

// ---- Delivery -------------------------------------------------------------------------------------
namespace {

// The investigation flags that follow from the kind alone.
constexpr u32 kindFlags(u32 k) {
    u32 f = 0;
    if (k & 0x11A03E7D) f |= 0x40000000;
    if (k == 0x4) f |= 0x20000000;
    if (k & 0x800005) f |= 0x4000000;
    if (k == 0x10) f |= 0x1000000;
    if (k & 0x1062) f |= 0x800000;
    if (k & 0x801255) f |= 0x10000000;
    if (!(k & 0x200204)) f |= 0x20000;
    if (k & 0x5222212) f |= 0x8000;
    if (k == 0x800000) f |= 0x80000;
    return f;
}
struct KindFlags {
    u32 of[32];
};
constexpr KindFlags makeKindFlags() {
    KindFlags t{};
    for (i32 b = 0; b < 32; ++b) t.of[b] = kindFlags(1u << b);
    return t;
}
constexpr KindFlags s_kindFlags = makeKindFlags();

u32 investigateFlags(EventRecord* e, PropRecord* object) {
    const u32 k = e->kind;
    u32 f = k && !(k & (k - 1)) ? s_kindFlags.of[__builtin_ctz(k)] : kindFlags(k);
    if (!(f & 0x40000000) && alarmChrIsAlerted(object)) f |= 0x40000000;
    const ChrRecord* s = sourceChr(e);  // and a dead source handle cleared
    if (k == 0x1 || k == 0x800000) {
        const PlayerRecord* primary = playerGetPrimary();
        const PropRecord* primaryChr = primary ? primary->chrProp.get() : nullptr;
        if ((k == 0x1 && s && primaryChr && s->obj.get() == primaryChr) ||
            (k == 0x800000 && s && alarmIsPlayerObject(s->target.get())))
            f |= 0x20000000;
    }
    if (k & 0x200004) {
        const PadRecord* pad = e->pad >= 0 ? padGetByNumber(e->pad) : nullptr;
        if (!pad || e->point.y - pad->y < 0.7f) f |= 0x8000000;
    }
    return f;
}

// The message of a noticed event (2005), passing the chain by when no stage of it acts.
EventDeliveryNote* const s_notes = eventDeliveryNotes();  // one static table
i32 sendEvent(ChrRecord* chr, PropRecord* object, EventRecord* e) {
    if (chr->slot >= 0 && chr->slot < CHR_RECORDS) {
        EventDeliveryNote& n = s_notes[chr->slot];
        n.handle = e->handle, n.kind = e->kind, n.frame = now();
        ++n.count;
    }
    if (chrRecordOf(object) != chr) return aiSendMessage(object, AIMSG_EVENT, e, 0);
    return aiSendMessageOf<AIMSG_EVENT>(chr, object, e);
}

// The reaction path. Its calls but the message write only the character's own event state and
// what the stand-ins record: whether the message may have written a character is the answer.
bool react(EventRecord* e, ChrRecord* chr) {
    PropRecord* object = chr->obj.get();
    EventChrState* st = stateOf(chr);
    const u32 k = e->kind;
    const i32 level = kindLevel(k);
    if (k == 0x1000) {
        ChrRecord* s = sourceChr(e);
        if (s && playerIsHoldingChr(s) && chrIsCivilian(object)) aiNoticeHeldBody(object, s->obj.get());
    }
    bool wrote = false;
    if (k != 0x10000000) {
        const i32 answer = sendEvent(chr, object, e);
        wrote = aiLastMessageMayHaveWritten();
        if (answer != 0) return wrote;
    }
    if (chrIsCivilian(object)) {
        const i32 l = st && st->attentionLevel > level ? st->attentionLevel : level;
        aiSetPointOfInterest(object, e->targetPad, &e->targetPoint, l, 2);
    }
    if (k == 0x10000000) {
        if (!chrIsCivilian(object)) {
            const PlayerRecord* partner = playerGet(1);
            PropRecord* body = partner ? partner->chrProp.get() : nullptr;
            const ChrRecord* b = chrRecordOf(body);
            if (body && (partner->flags & 0x80) && !(b && chrRelationTo(chr, b))) aiTurnOn(object, body);
        }
        return wrote;
    }
    if ((chr->kind & 0x7FBFEDFC) || (defWord(chr, 1) & DEF2_NO_REACTION)) return wrote;
    if (((groupsOf(chr) & G_SCRIPTED) && !(defWord(chr, 1) & DEF2_NO_REACTION_LINE)) || k != 0x800000)
        chrSayReaction(object, (k & EVENT_HEARD) ? 17 : 16);
    const i32 before = st ? st->attention : 0;
    const u32 flags = investigateFlags(e, object);
    if (k & 0x40200004) {
        aiInvestigateObject(object, propResolveHandle(&e->source), e->targetPad, &e->targetPoint, level, flags);
    } else {
        aiInvestigate(object, e->targetPad, &e->targetPoint, level, flags);
        if ((flags & 0x20000000) && st) st->foundCode = eventSeenCode(e);
    }
    if (before == 1 && st) st->attention = 1;
    if (k & 0x800005) alarmNoteContact(object);
    return wrote;
}

}  // namespace

void eventDeliver(i32 decision, i32 seen, EventRecord* e, ChrRecord* chr) {
    if (s_trace) s_trace(decision, seen, e, chr);
    const u32 k = e->kind;
    const bool continuous = (k & EVENT_CONTINUOUS) != 0;
    if (!continuous) markNotified(e, chr);
    if (decision == 1) {
        freeUnlessLasting(e);
        return;
    }
    if (decision != 0) return;
    // What runs from here writes the character's own event state; a message may write any
    // character, and tells whether it may have.
    PropRecord* object = chr->obj.get();
    if (!continuous && !isPlayerChr(chr)) {
        if (react(e, chr)) fieldsMayHaveChanged();
        else listenerAttentionChanged(chr->slot);
        freeUnlessLasting(e);
        return;
    }
    EventChrState* st = stateOf(chr);
    if (!st) return;
    st->curEvent = e->handle;
    if (chr->slot < CHR_RECORDS) s_current[chr->slot] = e->handle;
    st->curEventFrame = now();
    st->curEventKind = k;
    st->curEventSeen = static_cast<u32>(seen);
    if (isPlayerChr(chr)) {
        fieldsMayHaveChanged();
        playerLookAtNoise(object, e->targetPad, &e->targetPoint);
        playerStartNoiseLook(object);
        return;
    }
    const bool threat = (k & EVENT_THREAT) != 0;
    auto send = [&] {
        const i32 answer = sendEvent(chr, object, e);
        if (aiLastMessageMayHaveWritten()) fieldsMayHaveChanged();
        return answer;
    };
    if ((k & 0xA000000) && !threat && send() != 0) return;
    if (!threat && st->attention != 0 && st->attention != 3) return;
    aiLookAt(object, e->targetPad, &e->targetPoint);
    listenerAttentionChanged(chr->slot);
    // The new behaviour waits for the character's next update: the current one, which the
    // rules read, stays.
    if (threat && !(groupsOf(chr) & G_NO_THREAT_SWITCH) && send() == 0) aiSetBehaviourBit(chr, AIB_HEAR_NOISE);
}

// ---- The service ------------------------------------------------------------------------------------
namespace {

void tickLooks() {
    ChrRecord* const* list = aiActiveList();
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        ChrRecord* chr = list[i];
        EventChrState* st = chr ? stateOf(chr) : nullptr;
        if (!chr || !st || st->attention != 3) continue;
        const i32 limit = (st->curEventKind & 0x2100000) ? gameTicks : LOOK_FRAMES;
        if (now() - st->curEventFrame <= limit) continue;
        PropRecord* o = chr->obj.get();
        if (isPlayerChr(chr)) {
            playerEndNoiseLook(o);
            st->curEvent = EVENT_NONE;
        } else {
            const u32 modelFlags = o && o->model ? o->lastFlags : 0;
            if (!(modelFlags & 0xC)) {
                st->curEvent = EVENT_NONE;
                aiEndLook(o);
            }
        }
    }
}

// The event's pad and its zone, looked up again when the pad or anything that may have written
// the world changes: within one zone the route search answers 0 for two pads that exist.
struct HeardPad {
    u32 epoch = 0;
    i32 pad = -1, zone = -1;
    bool exists = false;
    [[gnu::always_inline]] inline f32 distanceSq(const EventRecord* e, i32 listenerPad) {
        if (epoch != s_epoch || pad != e->pad) {
            epoch = s_epoch, pad = e->pad;
            const PadRecord* p = pad >= 0 ? padGetByNumber(pad) : nullptr;
            exists = p != nullptr;
            zone = p ? padGetZone(p) : -1;
        }
        if (exists && listenerPad >= 0) {
            const PadRecord* p = padGetByNumber(listenerPad);
            if (p && padGetZone(p) == zone) return 0.0f;
        }
        return eventHearDistanceSq(e->pad, listenerPad, e->radiusSq);
    }
};

// The passes walk the live active list; a delivery may add or remove characters, so its count
// is read again after each one.
void deliverHeard() {
    ChrRecord* const* list = aiActiveList();
    HeardPad heard;
    for (i32 r = 0; r < EVENT_POOL; ++r) {
        EventRecord* e = s_pool + r;
        if (!(e->kind & EVENT_HEARD)) continue;
        PairStep step;
        // Players head the active list; they hear through their own code.
        for (i32 i = 0, n = aiActiveCount(); (i = step.next(list, i, n, e)) < n && (e->kind & EVENT_HEARD); ++i) {
            ChrRecord* chr = list[i];
            if (!chr || !chr->obj || isPlayerChr(chr)) continue;
            const i32 d = step.decide(e, chr);
            if (d == 2) continue;
            eventFollowSource(e);
            if (dist2(e->point, chr->obj->position) > e->radiusSq) continue;
            if ((s_plainDecisions ? eventHearDistanceSq(e->pad, chr->curPad, e->radiusSq)
                                  : heard.distanceSq(e, chr->curPad)) > e->radiusSq)
                continue;
            if (e->state & EVENT_STATE_FOLLOWS) eventRefreshTarget(e);
            eventDeliver(d, 0, e, chr);
            step.delivered();
            n = aiActiveCount();
        }
    }
}

// The facing's sine and cosine of each listener, kept with the yaw they were taken of: a
// listener tests every continuous event against one facing.
struct Facing {
    u32 yawBits;
    f32 s, c;
    bool set;
};
Facing s_facing[CHR_RECORDS];

bool inFacingCone(const ChrRecord* chr, const PropRecord* o, const f32* point) {
    if (chr->slot < 0 || chr->slot >= CHR_RECORDS) return aiPointInFacingCone(o->position, o->yaw, point, 0.4f);
    Facing& f = s_facing[chr->slot];
    u32 bits;
    std::memcpy(&bits, &o->yaw, sizeof bits);
    if (!f.set || f.yawBits != bits) {
        aiFacingSinCos(o->yaw, &f.s, &f.c);
        f.yawBits = bits;
        f.set = true;
    }
    return aiPointInFacingConeSinCos(o->position, f.s, f.c, point, 0.4f);
}

bool seesThrough(EventRecord* e, ChrRecord* chr, const Vector3& eye, const Vector3& d, f32 d2) {
    PropRecord* source = sourceObject(e);
    if (source) {
        if (ChrRecord* sc = chrRecordOf(source)) {
            const bool sees = aiPairCanSee(sc, chr) != 0;
            fieldsMayHaveChanged();  // the pair's sight test notes what it finds on the characters
            return sees;
        }
    }
    ++s_rays;
    // Most rays meet nothing: the first-hit walk tells so without the nearest hit's records (with
    // nothing met there are none to commit). The rules in full take the nearest-hit walk alone.
    if (!s_plainDecisions &&
        !bgRayMeetsObjects(chr->obj->room, &eye, &d, static_cast<i32>(RAY_EXCLUDE_TYPES), 0))
        return true;
    Vector3 hit = {0, 0, 0};
    hit.x = FLT_MAX;
    PropRecord* got = bgRayCastObjects(chr->obj->room, &eye, &d, 0, &hit, nullptr, nullptr,
                                       static_cast<i32>(RAY_EXCLUDE_TYPES), 0, 0);
    if (!got || got == source) return true;
    if (hit.x == FLT_MAX) return false;
    const f32 hx = hit.x - eye.x, hy = hit.y - eye.y, hz = hit.z - eye.z;
    return d2 - 0.1f <= hx * hx + hy * hy + hz * hz;
}

void deliverSeen() {
    ChrRecord* const* list = aiActiveList();
    for (i32 r = 0; r < EVENT_POOL; ++r) {
        EventRecord* e = s_pool + r;
        if (!(e->kind & EVENT_SEEN)) continue;
        PairStep step;
        for (i32 i = 0, n = aiActiveCount(); (i = step.next(list, i, n, e)) < n && (e->kind & EVENT_SEEN); ++i) {
            ChrRecord* chr = list[i];
            if (!chr || !chr->obj) continue;
            const i32 dec = step.decide(e, chr);
            if (dec == 2) continue;
            eventFollowSource(e);
            PropRecord* o = chr->obj.get();
            const Vector3 eye = {o->position[0], chr->headPos[1], o->position[2]};
            const Vector3 d = {e->point.x - eye.x, e->point.y - eye.y, e->point.z - eye.z};
            const f32 d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            const bool global = (e->kind & EVENT_GLOBAL) != 0;
            const f32 range = chr->senseRange;
            if (!global && d2 > range * range) continue;
            if (d2 < 0.1f) continue;
            if (!global) {
                const bool inView = (e->kind & EVENT_CONTINUOUS) ? inFacingCone(chr, o, &e->point.x)
                                                                 : aiPointVisible(o, &e->point, chr->viewCos);
                if (!inView) continue;
                if (PropRecord* s = sourceObject(e)) {
                    if (chrRecordOf(s) || (s->type & EVENT_BODY_TYPE)) {
                        const f32 reach = aiTargetLight(s) * range;  // bright sources are seen further
                        if (reach * reach < d2) continue;
                    }
                }
                if (!seesThrough(e, chr, eye, d, d2)) continue;
                if (e->state & EVENT_STATE_FOLLOWS) eventRefreshTarget(e);
            }
            eventDeliver(dec, 1, e, chr);
            step.delivered();
            n = aiActiveCount();
        }
    }
}

void expireAll() {
    for (i32 r = 0; r < EVENT_POOL; ++r) {
        EventRecord* e = s_pool + r;
        if (e->kind && e->expiryFrame < now()) eventFree(e);
    }
}

}  // namespace

void eventTick() {
    if (gameTicks == 0) return;
    tickLooks();
    fieldsMayHaveChanged();  // and whatever ran since the last frame
    deliverHeard();
    deliverSeen();
    expireAll();
}
