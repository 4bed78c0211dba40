// Noticeable events: the pool of 35 records with its free stack and serials, posting, the
// getters and setters, and the two zone-pair sets of the hearing test.
#include "enemy/event.h"
#include "enemy/eventint.h"

#include "character/chrrecord.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/eventpostwatch.h"
#include "game/game.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

EventRecord s_pool[EVENT_POOL];
// Stack of free pool indices: the first s_freeCount entries are valid, and eventAlloc pops from
// the top.
i32 s_free[EVENT_POOL];
i32 s_freeCount;
u32 s_serial;
i32 s_reactionFrame;  // the next frame at which any character may say a reaction line

EventChrState s_chr[CHR_RECORDS];
EventDeliveryNote s_notes[CHR_RECORDS];

// Symmetric bit matrices over the level's zones, in level memory.
u8* s_alwaysHear;
u8* s_neverHear;
// Side length of both matrices, kept from their allocation; while it is 0, pairBit answers false
// and setPair writes nothing.
i32 s_pairZones;

EventPostWatchFn s_watch = nullptr;

// The index of a mask is the alert level. The masks overlap, so their order matters: the lowest
// index that matches wins.
constexpr u32 LEVEL_MASKS[7] = {0x6E5FC180, 0x4002, 0x4002C10, 0x1001240, 0x200028, 0x4, 0x10800001};

i32 indexOf(u32 handle) { return static_cast<i32>(handle >> 24); }

i32 frameNow() { return static_cast<i32>(gameLevelTicks); }

// The lifetime counts from the current frame, not from the post. 0 expires on this frame and -1
// never does, both compared with a small tolerance; at frame 100, 2 seconds give 100 + 120 = 220.
void setLifetime(EventRecord* e, f32 seconds) {
    const i32 now = frameNow();
    if (std::fabs(seconds) < 1e-6f) {
        e->expiryFrame = now;
    } else if (std::fabs(seconds + 1.0f) < 1e-6f) {
        e->expiryFrame = EVENT_NEVER;
    } else {
        // Frames that do not fit a frame number never expire (the largest float asks for that).
        const f64 frames = static_cast<f64>(now) + static_cast<f64>(seconds) * 60.0;
        e->expiryFrame = frames >= static_cast<f64>(EVENT_NEVER) || frames < -2147483648.0 || std::isnan(frames)
                             ? EVENT_NEVER
                             : static_cast<i32>(frames);
    }
}

// Counts the writes of the fields that compare two events (kind, handle, source, addressee and
// post frame): a comparison found stands while it stays the same.
u32 s_comparedWrites;

// Clears the handle and the kind, so eventGet and the pool scans pass the record over. It does not
// check whether the record is already on the free stack: callers must pass an index that is not,
// or it would be handed out twice.
void freeRecord(i32 index) {
    ++s_comparedWrites;
    EventRecord& e = s_pool[index];
    e.handle = 0;
    e.kind = 0;
    if (s_freeCount < EVENT_POOL) s_free[s_freeCount++] = index;
}

// Bits lie row by row: with 10 zones, the pair 2, 3 is bit 23, which is bit 7 of byte 2. A missing
// set or a zone outside the level counts as no entry.
bool pairBit(const u8* set, i32 a, i32 b) {
    if (!set || a < 0 || b < 0 || a >= s_pairZones || b >= s_pairZones) return false;
    const u32 bit = static_cast<u32>(a) * static_cast<u32>(s_pairZones) + static_cast<u32>(b);
    return set[bit >> 3] >> (bit & 7) & 1;
}

// Writes both orders of the pair, so pairBit may be asked either way round. A zone paired with
// itself is left out, since eventHearDistanceSq settles equal zones before it looks at the sets.
void setPair(u8* set, i32 a, i32 b) {
    if (!set || a == b || a < 0 || b < 0 || a >= s_pairZones || b >= s_pairZones) return;
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
        const u32 bit = static_cast<u32>(x) * static_cast<u32>(s_pairZones) + static_cast<u32>(y);
        set[bit >> 3] |= static_cast<u8>(1u << (bit & 7));
    }
}

constexpr i32 GROUP_ZONES = 15;

}  // namespace

// ---- Pool ----------------------------------------------------------------------------------------
void eventReset() {
    ++s_comparedWrites;
    for (EventRecord& e : s_pool) {
        std::memset(&e, 0, sizeof e);
        // 0 is a valid pad number, so clearing to zero is not enough to say that there is no pad.
        e.pad = e.targetPad = -1;
    }
    for (i32 i = 0; i < EVENT_POOL; ++i) s_free[i] = i;  // 34 on top
    s_freeCount = EVENT_POOL;
    s_serial = 1;
    s_reactionFrame = 0;
    for (EventChrState& c : s_chr) {
        std::memset(&c, 0, sizeof c);
        c.attentionPad = -1;
        c.curEvent = EVENT_NONE;
    }
    std::memset(s_notes, 0, sizeof s_notes);
    for (EventDeliveryNote& n : s_notes) n.handle = EVENT_NONE;
}

// Needs the level's zone count in g_padCounts, because the pair sets are sized from it. A restart
// goes through eventReset alone and so keeps the sets and the pairs entered in them.
void eventLevelReset() {
    eventReset();
    eventZonePairsCreate();
}

void eventLevelRestart() { eventReset(); }

EventRecord* eventPoolRecord(i32 index) { return index >= 0 && index < EVENT_POOL ? &s_pool[index] : nullptr; }

EventChrState* eventChrState(i32 slot) { return slot >= 0 && slot < CHR_RECORDS ? &s_chr[slot] : nullptr; }
EventChrState* eventChrState(const ChrRecord* chr) { return chr ? eventChrState(chr->slot) : nullptr; }
EventChrState* eventChrStates() { return s_chr; }

const EventDeliveryNote* eventDeliveryNote(i32 slot) {
    return slot >= 0 && slot < CHR_RECORDS ? &s_notes[slot] : nullptr;
}

EventDeliveryNote* eventDeliveryNotes() { return s_notes; }

i32& eventReactionFrame() { return s_reactionFrame; }

// The index comes from pointer arithmetic, so e must point into s_pool. The kind test keeps a
// record that is already free from being pushed a second time.
void eventFree(EventRecord* e) {
    if (e && e->kind) freeRecord(static_cast<i32>(e - s_pool));
}

const u32* eventComparedWrites() { return &s_comparedWrites; }

// Always yields a record: the live one of the handle, else a free one, else one taken from another
// event. The kind stays 0, so the caller must set it before eventGet will find the record. Even
// when a live record is reused it gets a new serial, so the old handle goes dead and the poster
// must keep the new one.
EventRecord* eventAlloc(u32 handle) {
    ++s_comparedWrites;  // and the poster's writes that follow
    i32 index = -1;
    if (EventRecord* live = eventGet(handle)) {
        index = static_cast<i32>(live - s_pool);
    } else if (s_freeCount > 0) {
        index = s_free[--s_freeCount];
    } else {
        // With the pool full, the first continuous event that is no threat and has an expiry gives
        // way; if there is none, a random record is overwritten, whatever it holds.
        for (i32 i = 0; i < EVENT_POOL && index < 0; ++i) {
            const EventRecord& e = s_pool[i];
            if ((e.kind & EVENT_CONTINUOUS) && !(e.kind & EVENT_THREAT) && e.expiryFrame != EVENT_NEVER) index = i;
        }
        if (index < 0) index = static_cast<i32>(randNext() % EVENT_POOL);
    }
    EventRecord& e = s_pool[index];
    // Serials skip 0 when they wrap, so no live handle is ever 0.
    if ((s_serial & 0xFFFFFF) == 0) ++s_serial;
    // Index 34 with serial 5 gives 0x22000005. The serial keeps counting above 24 bits, but only
    // its low 24 bits enter the handle.
    e.handle = static_cast<u32>(index) << 24 | (s_serial & 0xFFFFFF);
    ++s_serial;
    e.kind = 0;
    e.notified[0] = e.notified[1] = 0;
    e.state = 0;
    e.source = 0;
    e.addressee = 0;
    e.hasInfo = 0;
    e.heightOffset = 0.0f;
    e.postFrame = e.expiryFrame = frameNow();
    e.pad = e.targetPad = -1;
    return &e;
}

// ---- Posting ---------------------------------------------------------------------------------------
u32 eventPost(u32 handle, const Vector3* point, i32 pad, u32 kind, f32 radius, f32 seconds) {
    // The watch gets the arguments as passed, so point may be null here. Posts made through
    // eventPostFromObject do not reach it.
    if (s_watch) s_watch(point, kind, radius, seconds);
    EventRecord* e = eventAlloc(handle);
    e->kind = kind;
    e->radiusSq = radius * radius;
    const Vector3 p = point ? *point : Vector3{0.0f, 0.0f, 0.0f};
    // Without a pad the nearest one is looked up, and padPoint remembers the place of that lookup.
    if (pad == -1) {
        pad = padFindNearest(&p.x, 0.0f);
        e->padPoint = p;
    }
    // The target starts at the event itself; eventSetTarget can move it away later.
    e->pad = e->targetPad = pad;
    e->point = e->targetPoint = p;
    e->postFrame = frameNow();
    setLifetime(e, seconds);
    return e->handle;
}

// Posts an event that moves with its object. No point is stored here: the follow flag makes
// eventGetTarget run eventFollowSource and eventRefreshTarget before it reads the target. Returns
// 0, not EVENT_NONE, for a null object or when no pad is found; eventGet rejects both values.
u32 eventPostFromObject(u32 handle, PropRecord* object, i32 pad, u32 kind, f32 radius, f32 seconds) {
    if (!object) return 0;
    EventRecord* e = eventAlloc(handle);
    if (pad == -1) {
        if (const ChrRecord* chr = chrRecordOf(object)) {
            pad = chr->curPad;
        } else {
            pad = padFindNearest(object->position, 0.0f);
            e->padPoint = {object->position[0], object->position[1], object->position[2]};
        }
    }
    // The record has no kind yet, so eventRelease and eventFree would ignore it; it has to go back
    // to the stack directly. An event that the passed handle named is gone by now too.
    if (pad < 0) {
        e->handle = 0;
        freeRecord(static_cast<i32>(e - s_pool));
        return 0;
    }
    e->pad = e->targetPad = pad;
    e->radiusSq = radius * radius;
    e->kind = kind;
    e->state = EVENT_STATE_FOLLOWS;
    e->postFrame = frameNow();
    e->source = object->handle;
    setLifetime(e, seconds);
    return e->handle;
}

// Posts at the eye point as it is now. The source is recorded, but the follow flag is not set, so
// the event stays there when the object moves.
u32 eventPostAtObjectPad(u32 handle, PropRecord* chrObject, u32 kind, f32 radius, f32 seconds) {
    if (!chrObject) return EVENT_NONE;
    Vector3 eye;
    eventEyePoint(chrObject, &eye);
    const ChrRecord* chr = chrRecordOf(chrObject);
    const u32 h = eventPost(handle, &eye, chr ? chr->curPad : -1, kind, radius, seconds);
    if (EventRecord* e = eventGet(h)) e->source = chrObject->handle;
    return h;
}

void eventSetSource(u32 handle, i32, u32 objectHandle) {
    ++s_comparedWrites;
    if (EventRecord* e = eventGet(handle)) e->source = objectHandle;
}

void eventPostSetWatchForTests(EventPostWatchFn fn) { s_watch = fn; }

// ---- Queries and setters ------------------------------------------------------------------------------
EventRecord* eventGet(u32 handle) {
    if (handle == EVENT_NONE || handle == 0) return nullptr;
    const i32 index = indexOf(handle);
    if (index >= EVENT_POOL) return nullptr;
    // Records are reused, so the index alone proves nothing: the serial must match too, or an old
    // handle would reach a newer event.
    EventRecord& e = s_pool[index];
    // A record is live only while it has a kind.
    if (!e.kind || (e.handle & 0xFFFFFF) != (handle & 0xFFFFFF)) return nullptr;
    return &e;
}

u32 eventGetKind(u32 handle) {
    const EventRecord* e = eventGet(handle);
    return e ? e->kind : 0;
}

namespace {
i32 levelByMasks(u32 kind) {
    for (i32 i = 0; i < 7; ++i)
        if (kind & LEVEL_MASKS[i]) return i;
    return 0;
}
// The level of each one-bit kind, read from the masks once.
struct KindLevels {
    i8 of[32];
};
constexpr KindLevels makeKindLevels() {
    KindLevels t{};
    for (i32 b = 0; b < 32; ++b) {
        t.of[b] = 0;
        // Runs downwards so that the lowest matching level is written last, as in levelByMasks.
        // Kind 0x4000 is in masks 0 and 1 and ends at level 0.
        for (i32 i = 6; i >= 0; --i)
            if ((1u << b) & LEVEL_MASKS[i]) t.of[b] = static_cast<i8>(i);
    }
    return t;
}
constexpr KindLevels s_kindLevels = makeKindLevels();
}  // namespace

// For kind 0x4 the bit number is 2, and the table gives level 5. A kind of 0 takes the mask path
// and gives level 0.
i32 eventKindLevel(u32 kind) {
    // Every event carries one kind bit: its level is the table's; other words try the masks.
    return kind && !(kind & (kind - 1)) ? s_kindLevels.of[__builtin_ctz(kind)] : levelByMasks(kind);
}

i32 eventGetLevel(u32 handle) {
    const EventRecord* e = eventGet(handle);
    return e ? eventKindLevel(e->kind) : 0;
}

void eventRelease(u32 handle) {
    if (EventRecord* e = eventGet(handle)) freeRecord(static_cast<i32>(e - s_pool));
}

void eventReleaseAllFrom(const PropRecord* object) {
    if (!object) return;
    for (i32 i = 0; i < EVENT_POOL; ++i)
        if (s_pool[i].kind && s_pool[i].source == object->handle) freeRecord(i);
}

// Returns the first match in pool order, which need not be the newest. Free records have kind 0
// and never pass the mask.
u32 eventFindBySource(const PropRecord* object, u32 kindMask) {
    if (!object) return EVENT_NONE;
    for (const EventRecord& e : s_pool)
        if ((e.kind & kindMask) && e.source == object->handle) return e.handle;
    return EVENT_NONE;
}

void eventSetLifetime(u32 handle, f32 seconds) {
    if (EventRecord* e = eventGet(handle)) setLifetime(e, seconds);
}

// An expiry of 220 at frame 160 leaves 1 second. An event that never expires reports a very large
// number rather than a special value, and an overdue one reports 0.
f32 eventGetSecondsLeft(u32 handle) {
    const EventRecord* e = eventGet(handle);
    if (!e) return 0.0f;
    const f32 s = static_cast<f32>(static_cast<f64>(e->expiryFrame) - frameNow()) / 60.0f;
    return s > 0.0f ? s : 0.0f;
}

// A null addressee writes 0, which lifts the restriction to one character.
void eventSetObject(u32 handle, const PropRecord* addressee) {
    ++s_comparedWrites;
    if (EventRecord* e = eventGet(handle)) e->addressee = addressee ? addressee->handle : 0;
}

// Moves the event but leaves its target where it was. The pad is stored as given: unlike in
// eventSetTarget, -1 starts no lookup here.
void eventSetPlace(u32 handle, i32 pad, const Vector3* point) {
    EventRecord* e = eventGet(handle);
    if (!e || !point) return;
    e->point = e->padPoint = *point;
    e->pad = pad;
}

void eventSetTarget(u32 handle, i32 pad, const Vector3* point) {
    EventRecord* e = eventGet(handle);
    if (!e || !point) return;
    e->targetPoint = *point;
    e->targetPad = pad == -1 ? padFindNearest(&point->x, 0.0f) : pad;
}

// Not a plain getter: a following event is brought up to date first, which may change the record.
// A dead handle gives pad -1, the origin and a return of 0.
i32 eventGetTarget(u32 handle, i32* outPad, Vector3* outPoint) {
    EventRecord* e = eventGet(handle);
    if (!e) {
        if (outPad) *outPad = -1;
        if (outPoint) *outPoint = {0.0f, 0.0f, 0.0f};
        return 0;
    }
    if (e->state & EVENT_STATE_FOLLOWS) {
        eventFollowSource(e);
        eventRefreshTarget(e);
    }
    if (outPad) *outPad = e->targetPad;
    if (outPoint) *outPoint = e->targetPoint;
    return 1;
}

void eventSetHeightOffset(u32 handle, f32 dy) {
    if (EventRecord* e = eventGet(handle)) e->heightOffset = dy;
}

void eventOrStateFlags(u32 handle, u32 bits) {
    if (EventRecord* e = eventGet(handle)) e->state |= bits;
}

void eventSetInfo(u32 handle, u32 word, u32 objectHandle) {
    if (EventRecord* e = eventGet(handle)) {
        e->hasInfo = 1;
        e->infoWord = word;
        e->infoObject = objectHandle;
    }
}

u32 eventGetInfo(u32 handle, u32* outWord, u32* outObject) {
    const EventRecord* e = eventGet(handle);
    // A separate flag marks the info as set, so 0 is a usable info word. When 0 is returned the
    // outputs are left untouched.
    if (!e || !e->hasInfo) return 0;
    if (outWord) *outWord = e->infoWord;
    if (outObject) *outObject = e->infoObject;
    return 1;
}

i32 eventSeenCode(EventRecord* e) {
    if (!e) return -2;
    // Compares the whole kind word, so a kind with more than one bit falls through to -2.
    switch (e->kind) {
    case 0x1: return -7;
    case 0x800000: return -3;
    case 0x200000: return -4;
    case 0x4: {
        PropRecord* body = propResolveHandle(&e->source);
        if (!body || !(body->type & EVENT_BODY_TYPE)) return -4;
        return eventBodyStateByte(body) > 127 ? -5 : -6;
    }
    default: return -2;
    }
}

f32 eventHurtRadius() {
    if (g_gameRunningLevel == 66) return 30.0f;
    if (g_gameRunningLevel == 67) return 25.0f;
    return 50.0f;
}
f32 eventCallRadius() { return 10.0f; }
f32 eventShoutRadius() {
    if (g_gameRunningLevel == 72) return 20.0f;
    if (g_gameRunningLevel == 81) return 25.0f;
    return 15.0f;
}

// ---- Zone pairs ----------------------------------------------------------------------------------------
void eventZonePairsCreate() {
    s_pairZones = g_padCounts.zoneCount > 0 ? g_padCounts.zoneCount : 0;
    s_alwaysHear = s_neverHear = nullptr;
    if (!s_pairZones) return;
    // One bit per ordered pair, rounded up to whole bytes: 10 zones need 100 bits, so 13 bytes.
    const u32 bytes = (static_cast<u32>(s_pairZones) * static_cast<u32>(s_pairZones) + 7) / 8;
    s_alwaysHear = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
    s_neverHear = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
    eventZonePairsClear();
}

void eventZonePairsClear() {
    const u32 bytes = (static_cast<u32>(s_pairZones) * static_cast<u32>(s_pairZones) + 7) / 8;
    if (s_alwaysHear) std::memset(s_alwaysHear, 0, bytes);
    if (s_neverHear) std::memset(s_neverHear, 0, bytes);
}

void eventZonePairAlwaysHear(i32 a, i32 b) { setPair(s_alwaysHear, a, b); }
void eventZonePairNeverHear(i32 a, i32 b) { setPair(s_neverHear, a, b); }

// Marks each pair of different zones in the group once; setPair fills in the other order. At most
// GROUP_ZONES zones are asked for.
void eventZoneGroupHearsItself(i32 group) {
    i32 zones[GROUP_ZONES];
    const i32 n = padGroupExpand(group, zones, GROUP_ZONES);
    for (i32 i = 0; i < n; ++i)
        for (i32 j = i + 1; j < n; ++j) setPair(s_alwaysHear, zones[i], zones[j]);
}

// A zone that is in both groups is not cut off from itself, because setPair ignores equal zones.
void eventZoneGroupsNeverHear(i32 groupA, i32 groupB) {
    i32 a[GROUP_ZONES], b[GROUP_ZONES];
    const i32 na = padGroupExpand(groupA, a, GROUP_ZONES), nb = padGroupExpand(groupB, b, GROUP_ZONES);
    for (i32 i = 0; i < na; ++i)
        for (i32 j = 0; j < nb; ++j) setPair(s_neverHear, a[i], b[j]);
}

f32 eventHearDistanceSq(i32 padA, i32 padB, f32 limitSq) {
    const PadRecord* pa = padA >= 0 ? padGetByNumber(padA) : nullptr;
    const PadRecord* pb = padB >= 0 ? padGetByNumber(padB) : nullptr;
    const i32 za = pa ? padGetZone(pa) : -1, zb = pb ? padGetZone(pb) : -1;
    // The always-hear set is asked first, so it wins when a pair is in both sets. Two missing
    // zones compare equal and skip this block; the last line then still returns FLT_MAX if a pad
    // is missing.
    if (za != zb && !pairBit(s_alwaysHear, za, zb)) {
        if (pairBit(s_neverHear, za, zb)) return FLT_MAX;
        if (!pa || !pb) return FLT_MAX;
        // Sound passes links that walkers may not take, and one-way links both ways.
        padSetLinkExclude(0);
        padSetReverse(1);
        // The limit arrives squared, while the route search is given a plain length.
        const f32 d = padRouteDistancePads(padA, &pa->x, padB, &pb->x, std::sqrt(limitSq), 2);
        // The link exclusion and the reverse setting outlast the search, so they are put back
        // before returning; otherwise later route searches would run under the rules for sound.
        // The early returns above come before the settings are changed.
        padSetLinkExclude(PAD_LINK_EXCLUDED);
        padSetReverse(0);
        return d;
    }
    return pa && pb ? 0.0f : FLT_MAX;
}
