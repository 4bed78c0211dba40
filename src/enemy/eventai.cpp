// Least stand-ins for the AI services the events and the alarm call before the behaviours that
// answer them land: the calls that start something set the attention the events keep and
// record what they were asked; the senses are the AI's own.
#include "enemy/eventai.h"

#include "character/chrrecord.h"
#include "core/maths.h"
#include "core/time.h"
#include "enemy/event.h"
#include "enemy/aisense.h"
#include "enemy/eventint.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {
AiEventCall s_calls[CHR_RECORDS];
EventChrState* const s_states = eventChrStates();  // one static table

// The slot of a character's object, -1 for anything else: the calls record by slot.
i32 slotOf(const PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    return chr && chr->slot >= 0 && chr->slot < CHR_RECORDS ? chr->slot : -1;
}

void record(i32 slot, i32 kind, i32 pad, const Vector3* point, i32 level, u32 flags) {
    AiEventCall& c = s_calls[slot];
    c.kind = kind;
    c.pad = pad;
    if (point) std::memcpy(c.point, &point->x, sizeof c.point);
    c.level = level;
    c.flags = flags;
    c.frame = static_cast<i32>(gameLevelTicks);
    ++c.count;
}

void attend(i32 slot, i32 state, i32 pad, const Vector3* point, i32 level) {
    EventChrState* s = s_states + slot;
    s->attention = state;
    s->attentionPad = pad;
    if (point) std::memcpy(s->attentionPoint, &point->x, sizeof s->attentionPoint);
    s->attentionFrame = static_cast<i32>(gameLevelTicks);
    if (level >= 0) s->attentionLevel = level;
}

// A call that starts something: recorded, and the attention the events keep set.
void start(PropRecord* object, i32 kind, i32 state, i32 pad, const Vector3* point, i32 level, u32 flags) {
    const i32 slot = slotOf(object);
    if (slot < 0) return;
    record(slot, kind, pad, point, level, flags);
    attend(slot, state, pad, point, level);
}
}  // namespace

const AiEventCall* aiEventCallOf(i32 slot) { return slot >= 0 && slot < CHR_RECORDS ? &s_calls[slot] : nullptr; }
void aiEventCallsClear() {
    std::memset(s_calls, 0, sizeof s_calls);
    for (AiEventCall& c : s_calls) c.lastReaction = -1;
}

// Like the look's stand-in below, these write only the character's own event state and what they
// record: the event service reads again only that character's attention after a delivery whose
// message wrote nothing. The behaviours that replace them are to be taken as calls that may write
// any character.
void aiInvestigate(PropRecord* object, i32 pad, const Vector3* point, i32 level, u32 flags) {
    start(object, AIEV_INVESTIGATE, 2, pad, point, level, flags);
}
void aiInvestigateObject(PropRecord* object, PropRecord*, i32 pad, const Vector3* point, i32 level, u32 flags) {
    start(object, AIEV_INVESTIGATE_OBJECT, 2, pad, point, level, flags);
}
void aiSetPointOfInterest(PropRecord* object, i32 pad, const Vector3* point, i32 level, i32 attention) {
    start(object, AIEV_POINT_OF_INTEREST, attention, pad, point, level, 0);
}
// The event service keeps the other listeners' answers across this call (it writes only the
// character's own event state); the look behaviour that replaces it is to be taken by
// eventDeliver as a call that may write any character.
void aiLookAt(PropRecord* object, i32 pad, const Vector3* point) { start(object, AIEV_LOOK_AT, 3, pad, point, -1, 0); }
void aiEndLook(PropRecord* object) {
    EventChrState* s = eventChrState(chrRecordOf(object));
    if (s && s->attention == 3) s->attention = 0;
}
void aiTurnOn(PropRecord* object, PropRecord* target) {
    const i32 slot = slotOf(object);
    if (target && slot >= 0) record(slot, AIEV_TURN_ON, -1, reinterpret_cast<const Vector3*>(target->position), -1, 0);
}
void aiNoticeHeldBody(PropRecord*, PropRecord*) {}
void aiDelayReaction(PropRecord*, f32) {}
bool aiFeelsOutmatched(PropRecord* object) { return aiIsAfraid(object) != 0; }
bool aiPadAllowed(PropRecord*, i32 pad) { return pad >= 0; }
bool aiHidingSpotAtPad(i32) { return false; }

bool aiPointVisible(PropRecord* object, const Vector3* point, f32 sightParam) {
    return aiPointInViewCone(object, point, sightParam) != 0;
}

void chrSayReaction(PropRecord* object, i32 situation) {
    const i32 slot = slotOf(object);
    if (slot >= 0) s_calls[slot].lastReaction = situation;
}
