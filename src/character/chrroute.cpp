// A character's route through the pads: the next pad of its planned route (planned on demand,
// across zones and within them), the current pad following the character, the doors noted
// on a route.
#include "character/chrrecord.h"

#include "core/gamesetup.h"
#include "lv/lvdesc.h"
#include "props/door.h"
#include "props/prop.h"
#include "world/padblock.h"
#include "world/pad.h"

#include <cstring>

namespace {
constexpr u32 FLAGS1_ROUTE_REFUSED = 0x200;
// The length of zonePath and crossPath in ChrRecord. It bounds what the searches write there, so
// the arrays and this value must change together.
constexpr i32 ROUTE_MAX = 125;
constexpr i32 NEIGHBOURS_MAX = 19;

i32 zoneOf(i32 pad) { return padGetZone(padGetByNumber(pad)); }
}  // namespace

// Only the counts and follower marks are reset. The path arrays keep old entries, which nothing
// here reads while both counts are 0.
void chrRouteReset(ChrRecord* chr) {
    chr->zoneStepsLeft = chr->crossStepsLeft = 0;
    chr->routeFollower.progress = chr->routeFollower.valid = 0;
    chr->routeFollower.nextWaypoint = chr->routeFollower.plannedFrom = -1;
}

// Works on two levels: crossPath lists the links between zones, zonePath the links up to and over
// the next crossing. Both are read from the end, so the last entry is the next step. The call
// returns the pad beyond that link but leaves zoneStepsLeft alone, so repeated calls give the same
// step until the caller lowers it.
i32 chrRouteAdvance(PropRecord*, ChrRecord* chr, i32) {
    if (!chr) return -2;
    if (chr->curPad == chr->destPad || chr->destPad < 0) {
        chr->zoneStepsLeft = chr->crossStepsLeft = 0;
        return -1;
    }
    if (chr->curPad == -1) {
        chr->zoneStepsLeft = chr->crossStepsLeft = 0;
        return -2;
    }
    // Planning happens only when both counts are 0. A plan with steps left is followed even if
    // destPad has changed, so a new destination needs chrRouteReset first.
    if (chr->zoneStepsLeft == 0 && chr->crossStepsLeft == 0) {
        if (zoneOf(chr->curPad) != zoneOf(chr->destPad)) {
            chr->crossStepsLeft = padSearchZones(chr->curPad, chr->destPad, chr->crossPath, ROUTE_MAX);
            if (chr->crossStepsLeft <= 0) {
                chr->crossStepsLeft = 0;
                return -2;
            }
        } else {
            chr->zoneStepsLeft = padSearchInZone(chr->curPad, chr->destPad, chr->zonePath, ROUTE_MAX);
            // An empty plan would read the crossing before the first: there is no route.
            if (chr->zoneStepsLeft <= 0) {
                chrRouteReset(chr);
                return -2;
            }
        }
    }
    if (chr->zoneStepsLeft == 0) {
        if (chr->crossStepsLeft <= 0) {
            chrRouteReset(chr);
            return -2;
        }
        const i32 l = chr->crossPath[--chr->crossStepsLeft];
        if (l < 0 || l >= g_pads.linkCount) {
            chrRouteReset(chr);
            return -2;
        }
        // The crossing goes in slot 0 because it is walked last. With crossing 7 and an in-zone
        // search that wrote 2 links, zonePath holds 7 and then those two, zoneStepsLeft is 3, and
        // entries 2, 1 and 0 are taken in turn.
        chr->zonePath[0] = static_cast<i16>(l);
        const PadLink& link = g_pads.links[l];
        // The end of the crossing that lies in the character's own zone, which the in-zone search
        // must reach first.
        const i32 e = zoneOf(link.padA) == zoneOf(chr->curPad) ? link.padA : link.padB;
        chr->zoneStepsLeft = e != chr->curPad ? padSearchInZone(chr->curPad, e, chr->zonePath + 1, ROUTE_MAX - 1) + 1 : 1;
    }
    const i32 l = chr->zonePath[chr->zoneStepsLeft - 1];
    if (l < 0 || l >= g_pads.linkCount) {
        chrRouteReset(chr);
        return -2;
    }
    const PadLink& link = g_pads.links[l];
    // Links have no direction here: the next pad is whichever end the character is not on.
    const i32 next = link.padA == chr->curPad ? link.padB : link.padA;
    // The plan is kept, so a later call tries the same step again and succeeds once the pad is no
    // longer blocked.
    if (padIsBlocked(next)) {
        chr->flags1 |= FLAGS1_ROUTE_REFUSED;
        return -2;
    }
    return next;
}

i32 chrUpdateNearestPad(PropRecord* object, const f32* goal) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || chr->curPad == -1) return -1;
    // A current pad without its record: the answer the game gives, and nothing changes.
    if (!padGetByNumber(chr->curPad)) return 0;
    i32 list[NEIGHBOURS_MAX + 1], links[NEIGHBOURS_MAX];
    // The current pad competes with its neighbours, so the character stays on it while it is still
    // the nearest.
    list[0] = chr->curPad;
    const i32 n = padGetNeighbours(chr->curPad, list + 1, links, NEIGHBOURS_MAX, 0, 0);
    f32 min = -1.0f;
    const i32 nearest = padNearestFromList(object->position, &min, list, n + 1);
    if (nearest >= 0 && nearest != chr->curPad) {
        chr->prevPad = chr->curPad;
        chr->curPad = nearest;
        // The remaining steps were planned from the old pad.
        chrRouteReset(chr);
    }
    if (!goal) return 0;
    i32 around[NEIGHBOURS_MAX];
    // Asked again because curPad may just have changed.
    const i32 m = padGetNeighbours(chr->curPad, around, links, NEIGHBOURS_MAX, 0, 0);
    chr->nextPad = padPickTowards(chr->curPad, around, m, goal);
    return chr->nextPad;
}

// The door's handle takes the first zero slot; with all three filled it is not stored. The route
// is dropped in every case, even for a null door, so the next advance plans afresh.
void chrNoteRouteDoor(PropRecord* object, PropRecord* door) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    for (u32& h : chr->linkHandles)
        if (h == 0 && door) {
            h = door->handle;
            break;
        }
    chrRouteReset(chr);
}

// ---- Zone-door rows -----------------------------------------------------------------------------

namespace {
constexpr u32 DOOR_SWITCHED = 0x20;            // the door record's flags: a switch serves it
constexpr u32 TYPE_SWITCH = 0x20000;
// Behaviours are single bits over two words; number 17 falls in the low one, behaviour[0].
constexpr u32 BEHAVIOUR_USE_SWITCH = 1u << 17;

// The row's door when it is open and served by a switch; null otherwise.
const DoorRecord* switchedOpenDoor(const ChrZoneDoorRow* row) {
    // A null row is accepted, so callers can pass the result of chrZoneDoorRow unchecked.
    PropRecord* door = row ? doorGetPropById(static_cast<u32>(row->doorId)) : nullptr;
    const DoorRecord* d = door ? doorOf(door) : nullptr;
    if (!d || !doorIsOpen(door) || !(d->flags & DOOR_SWITCHED)) return nullptr;
    return d;
}
}  // namespace

const ChrZoneDoorRow* chrZoneDoorRow(const ChrRecord* chr) {
    const LevelDescriptor* desc = chr ? lvGetDescriptor(g_gameSetupCurrent.level) : nullptr;
    if (!desc || !desc->zoneDoorRows || desc->zoneDoorCount <= 0) return nullptr;
    const i32 zone = zoneOf(chr->curPad);
    const ChrZoneDoorRow* rows = static_cast<const ChrZoneDoorRow*>(desc->zoneDoorRows.get());
    for (i32 i = 0; i < desc->zoneDoorCount; ++i)
        if (padGroupContains(zone, rows[i].zoneGroup)) return &rows[i];
    return nullptr;
}

i32 chrZoneDoorHasSwitch(const ChrRecord* chr, const i32* switchId) {
    const DoorRecord* d = switchId ? switchedOpenDoor(chrZoneDoorRow(chr)) : nullptr;
    return d && *switchId == d->switchId ? 1 : 0;
}

i32 chrZoneDoorSwitchInUse(const ChrZoneDoorRow* row) {
    const DoorRecord* d = switchedOpenDoor(row);
    if (!d) return 0;
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const ChrRecord* c = aiActiveAt(i);
        const PropRecord* sw = c ? c->switchProp.get() : nullptr;
        if (!sw || !(c->behaviour[0] & BEHAVIOUR_USE_SWITCH) || !(sw->type & TYPE_SWITCH) || !sw->ext) continue;
        i32 id;
        // A switch's type data begins with its id, the number the door record keeps in switchId.
        std::memcpy(&id, sw->ext.get(), sizeof id);
        if (id == d->switchId) return 1;
    }
    return 0;
}
