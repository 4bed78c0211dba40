// Inside the noticeable events: the pool's own services and what the service asks of the AI
// behaviours, the player's noise look and the bodies.
#pragma once
#include "enemy/event.h"

struct ChrRecord;
struct PropRecord;

EventRecord* eventAlloc(u32 handle);
void eventFree(EventRecord* event);                    // nothing for a free record
i32& eventReactionFrame();
// The per-slot states as one table of CHR_RECORDS entries (eventChrState without the calls).
EventChrState* eventChrStates();
// The count of writes of the fields that compare two events (kind, handle, source, addressee,
// post frame): every post, release and setter of those counts one.
const u32* eventComparedWrites();
// The notes of the messages 2005 sent, as one table of CHR_RECORDS entries.
EventDeliveryNote* eventDeliveryNotes();
// A character's eye point: an AI character's stored head point, a player character's position
// raised by the player's eye height.
void eventEyePoint(const PropRecord* object, Vector3* out);
// The state byte of a body (above 127: it was found before). Bodies keep none yet: 0.
inline i32 eventBodyStateByte(const PropRecord*) { return 0; }
constexpr u32 EVENT_BODY_TYPE = 4096;

// Tests: the passes decide every pair by the rules in full (true) or keep each listener's
// answers while its fields stay the same (false, the default); a trace sees every delivery.
void eventSetPlainDecisions(bool on);
i32 eventKeptDecide(EventRecord* event, ChrRecord* chr);  // eventDecide as the passes ask it
// Whether what the passes keep by slot agrees with the listeners' states and answers: each
// slot's current event as its state holds it, and the kept refusals of the slots read since the
// last change of any character as their answers (the others none).
bool eventKeptSlotsHold();
using EventDeliveryTrace = void (*)(i32 decision, i32 seen, const EventRecord* event, const ChrRecord* chr);
void eventSetDeliveryTrace(EventDeliveryTrace trace);
