// Least stand-ins for the AI services the events and the alarm call before the behaviours that
// answer them land: the calls that start something set the attention the events keep and
// record what they were asked; the senses are the AI's own.
#include "enemy/eventai.h"

#include "character/chrrecord.h"
#include "core/maths.h"
#include "core/time.h"
#include "enemy/event.h"
#include "enemy/aisense.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {
AiEventCall s_calls[CHR_RECORDS];

AiEventCall* record(PropRecord* object, i32 kind, i32 pad, const Vector3* point, i32 level, u32 flags) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr || chr->slot < 0 || chr->slot >= CHR_RECORDS) return nullptr;
    AiEventCall& c = s_calls[chr->slot];
    c.kind = kind;
    c.pad = pad;
    if (point) std::memcpy(c.point, &point->x, sizeof c.point);
    c.level = level;
    c.flags = flags;
    c.frame = static_cast<i32>(gameLevelTicks);
    ++c.count;
    return &c;
}

void attend(PropRecord* object, i32 state, i32 pad, const Vector3* point, i32 level) {
    EventChrState* s = eventChrState(chrRecordOf(object));
    if (!s) return;
    s->attention = state;
    s->attentionPad = pad;
    if (point) std::memcpy(s->attentionPoint, &point->x, sizeof s->attentionPoint);
    s->attentionFrame = static_cast<i32>(gameLevelTicks);
    if (level >= 0) s->attentionLevel = level;
}
}  // namespace

const AiEventCall* aiEventCallOf(i32 slot) { return slot >= 0 && slot < CHR_RECORDS ? &s_calls[slot] : nullptr; }
void aiEventCallsClear() {
    std::memset(s_calls, 0, sizeof s_calls);
    for (AiEventCall& c : s_calls) c.lastReaction = -1;
}

void aiInvestigate(PropRecord* object, i32 pad, const Vector3* point, i32 level, u32 flags) {
    record(object, AIEV_INVESTIGATE, pad, point, level, flags);
    attend(object, 2, pad, point, level);
}
void aiInvestigateObject(PropRecord* object, PropRecord*, i32 pad, const Vector3* point, i32 level, u32 flags) {
    record(object, AIEV_INVESTIGATE_OBJECT, pad, point, level, flags);
    attend(object, 2, pad, point, level);
}
void aiSetPointOfInterest(PropRecord* object, i32 pad, const Vector3* point, i32 level, i32 attention) {
    record(object, AIEV_POINT_OF_INTEREST, pad, point, level, 0);
    attend(object, attention, pad, point, level);
}
// The event service keeps the other listeners' answers across this call (it writes only the
// character's own event state); the look behaviour that replaces it is to be taken by
// eventDeliver as a call that may write any character.
void aiLookAt(PropRecord* object, i32 pad, const Vector3* point) {
    record(object, AIEV_LOOK_AT, pad, point, -1, 0);
    attend(object, 3, pad, point, -1);
}
void aiEndLook(PropRecord* object) {
    EventChrState* s = eventChrState(chrRecordOf(object));
    if (s && s->attention == 3) s->attention = 0;
}
void aiTurnOn(PropRecord* object, PropRecord* target) {
    if (target) record(object, AIEV_TURN_ON, -1, reinterpret_cast<const Vector3*>(target->position), -1, 0);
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
    const ChrRecord* chr = chrRecordOf(object);
    if (chr && chr->slot >= 0 && chr->slot < CHR_RECORDS) s_calls[chr->slot].lastReaction = situation;
}
