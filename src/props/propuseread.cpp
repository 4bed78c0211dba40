// What the use choice reads of doors and switches.
#include "player/player.h"
#include "props/door.h"
#include "props/doorint.h"
#include "props/propuse.h"
#include "props/switch.h"

namespace {
constexpr i32 DOOR_KIND_HANDLE = 20;
// Stops the door being offered at all; propDoorUseRefused tests only the first of the two flags.
constexpr u32 DOOR_NOT_OFFERED = DOOR_NOMANUALACTIVATE | DOOR_DISABLED;
constexpr u32 SWITCH_BODY_ONLY = 1u << 22;

bool switchOperated(const DoorRecord* d) { return (d->flags & DOOR_Q7_KNOWBUTTON) && d->switchId >= 1; }
}  // namespace

// A switch-operated door is offered in whatever state it stands, so that test comes before the
// kind tests. Without a switch only the two kinds below qualify, and the vent only in state 0.
bool propDoorOffered(const PropRecord* door) {
    const DoorRecord* d = doorOf(door);
    if (!d || (d->flags & DOOR_NOT_OFFERED)) return false;
    if (switchOperated(d)) return true;
    if (d->kind == DOOR_KIND_HANDLE) return d->state == 0 || d->state == 2;
    return d->kind == DOOR_KIND_VENT && d->state == 0;
}

PropRecord* propDoorSwitchProp(const PropRecord* door) {
    const DoorRecord* d = doorOf(door);
    if (!d || !switchOperated(d)) return nullptr;
    // The id may find no switch; the result is then null, the same as for a door without one.
    const SwitchRecord* sw = switchGetById(d->switchId);
    return sw ? sw->prop.get() : nullptr;
}

// An object with no door record also counts as left to the third person.
bool propDoorLeftToThirdPerson(const PropRecord* door) {
    const DoorRecord* d = doorOf(door);
    return !d || d->kind == DOOR_KIND_HANDLE || d->kind == DOOR_KIND_VENT || d->switchId == -1;
}

bool propDoorUseRefused(const PropRecord* door) {
    const DoorRecord* d = doorOf(door);
    return d && (d->flags & DOOR_NOMANUALACTIVATE);
}

bool propSwitchOffered(const PropRecord* prop, const PropRecord* user) {
    const SwitchRecord* sw = switchOf(prop);
    if (!sw || (sw->flags & SWITCH_DISABLED)) return false;
    // A switch a body must work is not offered to a player out of its body.
    const PlayerRecord* pl = user ? doorChrPlayer(user) : nullptr;
    // A null user leaves pl null, so this refusal is skipped.
    if ((sw->flags & SWITCH_BODY_ONLY) && pl && (pl->flags2 & PLAYER_FLAG2_SPIRIT)) return false;
    if ((sw->flags & SWITCH_CRANK) && sw->phase != 0 && sw->phase != 3) return false;
    return true;
}
