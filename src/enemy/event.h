// Noticeable events: short-lived records saying that something that can be seen or heard
// happened at a place. Posters keep the handle they get back; once per frame the service hands
// the live events to the characters that hear or see them.
#pragma once
#include "core/types.h"
#include "core/maths.h"

struct PropRecord;
struct ChrRecord;

constexpr i32 EVENT_POOL = 35;
constexpr u32 EVENT_NONE = 0xFFFFFFFFu;          // the null handle
constexpr i32 EVENT_NEVER = 0x7FFFFFFF;          // expiry frame of an event that never expires

// Kind masks (one bit per kind).
constexpr u32 EVENT_CONTINUOUS = 0x6E5FC180;     // offered again every frame, never marked as taken
constexpr u32 EVENT_THREAT = 0x040FC000;
constexpr u32 EVENT_MOVING = 0x00098000;
constexpr u32 EVENT_GLOBAL = 0x60500000;         // seen at any distance and through walls
constexpr u32 EVENT_HEARD = 0x1B8F6A5B;
constexpr u32 EVENT_SEEN = 0x7DFFFFFD;
constexpr u32 EVENT_LASTING = 0x148FFC73;        // a reaction does not consume it

constexpr u32 EVENT_STATE_FOLLOWS = 0x1;         // the event follows its source object

struct EventRecord {                 // 100 bytes
    u32 handle;                      // index << 24 | 24-bit serial; 0 while free
    u32 kind;                        // one bit; 0 while free
    u32 notified[2];                 // one bit per character slot that took it (slots 0-31, 32-63)
    u32 state;                       // EVENT_STATE_FOLLOWS; other bits are the posters'
    Vector3 point;
    Vector3 padPoint;                // where the pad was last looked up
    i32 pad;                         // -1 none
    Vector3 targetPoint;             // where a reacting character looks or goes
    i32 targetPad;
    f32 radiusSq;                    // hearing radius squared
    i32 postFrame;
    i32 expiryFrame;                 // EVENT_NEVER: never
    u32 source;                      // object handle, 0 none
    f32 heightOffset;                // added to a followed non-character source's height
    u32 addressee;                   // object handle: only that character may take it
    u32 hasInfo;
    u32 infoWord;
    u32 infoObject;
};
static_assert(sizeof(EventRecord) == 100);
static_assert(offsetof(EventRecord, point) == 20);
static_assert(offsetof(EventRecord, radiusSq) == 64);
static_assert(offsetof(EventRecord, infoObject) == 96);

// What the event service keeps of each character slot: its attention and the event it took.
struct EventChrState {
    i32 attention;                   // 0 none, 1, 2 point of interest, 3 looking
    i32 attentionPad;
    f32 attentionPoint[3];
    i32 attentionFrame;
    i32 attentionLevel;              // 0..6
    u32 curEvent;                    // EVENT_NONE none
    i32 curEventFrame;
    u32 curEventKind;
    u32 curEventSeen;
    i32 foundCode;                   // eventSeenCode of the last investigated event
    u32 neverTake;                   // kinds the character never takes
};
EventChrState* eventChrState(i32 slot);         // null outside 0..53
EventChrState* eventChrState(const ChrRecord* chr);  // null for null

// ---- Pool and level hooks ----------------------------------------------------------------------
void eventReset();
void eventLevelReset();                         // eventReset and the zone-pair sets
void eventLevelRestart();
EventRecord* eventPoolRecord(i32 index);         // the record at an index (tests, flocks); null outside

// ---- Zone pairs ------------------------------------------------------------------------------------
void eventZonePairsCreate();
void eventZonePairsClear();
void eventZonePairAlwaysHear(i32 zoneA, i32 zoneB);
void eventZonePairNeverHear(i32 zoneA, i32 zoneB);
void eventZoneGroupHearsItself(i32 group);
void eventZoneGroupsNeverHear(i32 groupA, i32 groupB);
// The squared sound distance between two pads: 0 in one zone or an always-hear pair, FLT_MAX
// for a never-hear pair or a missing pad, else the route length squared (doors add their cost).
f32 eventHearDistanceSq(i32 padA, i32 padB, f32 limitSq);

// ---- Posting -------------------------------------------------------------------------------------
// seconds: 0 lives through the next service only, -1 never expires.
u32 eventPost(u32 handle, const Vector3* point, i32 pad, u32 kind, f32 radius, f32 seconds);
u32 eventPostFromObject(u32 handle, PropRecord* object, i32 pad, u32 kind, f32 radius, f32 seconds);  // 0: no pad
u32 eventPostAtObjectPad(u32 handle, PropRecord* chrObject, u32 kind, f32 radius, f32 seconds);
void eventSetSource(u32 handle, i32 shotType, u32 objectHandle);  // records what made it

// ---- Queries and setters (dead handles are harmless) -------------------------------------------
EventRecord* eventGet(u32 handle);
u32 eventGetKind(u32 handle);                   // 0 when dead
i32 eventGetLevel(u32 handle);                  // alert level 0..6
i32 eventKindLevel(u32 kind);
void eventRelease(u32 handle);
void eventReleaseAllFrom(const PropRecord* object);
u32 eventFindBySource(const PropRecord* object, u32 kindMask);  // EVENT_NONE when none
void eventSetLifetime(u32 handle, f32 seconds);
f32 eventGetSecondsLeft(u32 handle);
void eventSetObject(u32 handle, const PropRecord* addressee);
void eventSetTarget(u32 handle, i32 pad, const Vector3* point);
void eventSetPlace(u32 handle, i32 pad, const Vector3* point);  // moves the event itself
i32 eventGetTarget(u32 handle, i32* outPad, Vector3* outPoint);
void eventSetHeightOffset(u32 handle, f32 dy);
void eventOrStateFlags(u32 handle, u32 bits);
void eventSetInfo(u32 handle, u32 word, u32 objectHandle);
u32 eventGetInfo(u32 handle, u32* outWord, u32* outObject);
i32 eventSeenCode(EventRecord* event);
f32 eventHurtRadius();
f32 eventCallRadius();
f32 eventShoutRadius();

// ---- The per-frame service ---------------------------------------------------------------------------
void eventTick();
// The pieces of the service, in the order it runs them.
void eventFollowSource(EventRecord* event);
void eventRefreshTarget(EventRecord* event);
i32 eventDecide(EventRecord* event, ChrRecord* chr);      // 0 react, 1 consume, 2 skip
i32 eventPlayerDecide(EventRecord* event, ChrRecord* chr);
i32 eventAiDecide(EventRecord* event, ChrRecord* chr);
i32 eventCompare(u32 current, EventRecord* candidate);    // 0 the candidate replaces, 2 keep
void eventDeliver(i32 decision, i32 seen, EventRecord* event, ChrRecord* chr);
void eventSayReaction(EventRecord* event, ChrRecord* chr);
// Whether an animation may blend in the gun pose for an event of these kind bits.
bool eventAnimAllowsAim(i32 animId, u32 kindBits);
i32 eventKindWantsGunPose(i32 id, u32 kindBits);

// Rays the sight pass cast since the last call (benchmarks and tests).
i32 eventRaysCastTake();
// The last event a character reacted to through message 2005, by slot (tests read it).
struct EventDeliveryNote {
    u32 handle;
    u32 kind;
    i32 frame;
    i32 count;                       // messages 2005 sent to this slot since the level reset
};
const EventDeliveryNote* eventDeliveryNote(i32 slot);
