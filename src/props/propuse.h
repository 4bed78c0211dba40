// World objects: the use choice, the level set-up of floors and supports, and the notices the
// object core passes on.
#pragma once
#include "core/types.h"

struct FxGlassPane;
struct PropRecord;
struct Vector3;

// The record an animation-end callback (slot 13, else the type's slot 7) is handed.
struct PropAnimEnded {
    i32 animation;
};

// Third person: the door, switch or cupboard in reach that the user faces best (score
// 1 - facing + 0.2 distance, the first on ties), its ray clear; a door a switch operates
// yields the switch. Null for none.
PropRecord* propFindUsable(PropRecord* user);
// The nearest other usable object in front of the user (a terminal, say), by the same rules.
PropRecord* propFindUsableObject(PropRecord* user);
// Both in one walk: propFindUsable's answer, and when that is null and `object` is given,
// propFindUsableObject's into *object (null otherwise).
PropRecord* propFindUsableOrObject(PropRecord* user, PropRecord** object);
// First person: from the active player's eye along its character's facing, among the first
// ten candidates with flag 0x4 and a use callback that are not left to the third person.
PropRecord* propFindUsableFirstPerson();
bool propLeftToThirdPerson(const PropRecord* prop);
// After the level's placement: rooms, the collision lists, floors at the spawn centres and,
// for props placed with bit 0, the prop below that carries one not resting on the floor.
void propSetupLevel();
bool propCallAnimEndHook(PropRecord* prop, i32 animation);
void propOnAnimEnd(PropRecord* prop, i32 animation);
void propCallSlot10All();
void propLateTickHook();
// A pane of `owner` broke at `point`: a player breaking it is noticed (kind 512, radius 15,
// 0.3 s); the level's pane hook hears of it.
void propNotifyPaneBroken(PropRecord* owner, FxGlassPane* pane, const Vector3* point, PropRecord* breaker);

// What the use choice reads of doors and switches.
bool propDoorOffered(const PropRecord* door);             // kind 20 in state 0/2, 22 in 0, or switch-operated
PropRecord* propDoorSwitchProp(const PropRecord* door);   // the switch that operates it, null none
bool propDoorLeftToThirdPerson(const PropRecord* door);   // kinds 20 and 22, or switch word -1
bool propDoorUseRefused(const PropRecord* door);          // door flag 0x4000000
bool propSwitchOffered(const PropRecord* sw, const PropRecord* user);
