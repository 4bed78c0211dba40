// What the noticeable events and the alarm ask of the AI behaviours and senses. Until the
// behaviours that answer them land, the calls that start something record what they were
// asked (aiEventCallOf reads it back) and the senses answer neutrally.
#pragma once
#include "core/types.h"

struct PropRecord;
struct ChrRecord;
struct Vector3;

void aiInvestigate(PropRecord* object, i32 pad, const Vector3* point, i32 level, u32 flags);
void aiInvestigateObject(PropRecord* object, PropRecord* what, i32 pad, const Vector3* point, i32 level, u32 flags);
void aiSetPointOfInterest(PropRecord* object, i32 pad, const Vector3* point, i32 level, i32 attention);
void aiLookAt(PropRecord* object, i32 pad, const Vector3* point);
void aiEndLook(PropRecord* object);
void aiTurnOn(PropRecord* object, PropRecord* target);
void aiNoticeHeldBody(PropRecord* object, PropRecord* body);
void aiDelayReaction(PropRecord* object, f32 seconds);
bool aiFeelsOutmatched(PropRecord* object);  // afraid, counting its allies
bool aiPadAllowed(PropRecord* object, i32 pad);
bool aiHidingSpotAtPad(i32 pad);
// Whether the point lies in the character's field of view (sight parameter: the cosine limit).
bool aiPointVisible(PropRecord* object, const Vector3* point, f32 sightParam);
void chrSayReaction(PropRecord* object, i32 situation);

enum AiEventCallKind : i32 { AIEV_NONE, AIEV_INVESTIGATE, AIEV_INVESTIGATE_OBJECT, AIEV_POINT_OF_INTEREST, AIEV_LOOK_AT, AIEV_TURN_ON };
struct AiEventCall {
    i32 kind;
    i32 pad;
    f32 point[3];
    i32 level;
    u32 flags;
    i32 frame;
    i32 count;                  // calls recorded for this slot
    i32 lastReaction;           // situation of the last reaction line, -1 none
};
const AiEventCall* aiEventCallOf(i32 slot);
void aiEventCallsClear();
