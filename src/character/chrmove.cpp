#include "character/chrmove.h"

#include "character/chrrecord.h"

#include "props/prop.h"
#include "world/pad.h"

#include <cstring>

namespace {

struct ChrSlot {
    PropRecord* prop;
    u32 flags;
    f32 wantedX, wantedZ;
    ChrMoveState move;
    i32 room;
    i32 currentPad;
    i32 routeCounter;
    i32 route[CHR_ROUTE_MAX];
    i32 routeLength;
};

ChrSlot s_slots[CHR_SLOTS];

ChrSlot* slotAt(i32 chr) { return chr >= 0 && chr < CHR_SLOTS && s_slots[chr].prop ? &s_slots[chr] : nullptr; }
ChrSlot* slotOf(const PropRecord* prop) {
    const i32 chr = chrSlotOfProp(prop);
    return chr < 0 ? nullptr : &s_slots[chr];
}

}  // namespace

void chrBindSlot(i32 chr, PropRecord* prop) {
    if (chr < 0 || chr >= CHR_SLOTS) return;
    std::memset(&s_slots[chr], 0, sizeof s_slots[chr]);
    s_slots[chr].prop = prop;
    s_slots[chr].currentPad = -1;
    s_slots[chr].move.charHit = -1;
}

void chrSlotsClear() {
    for (i32 i = 0; i < CHR_SLOTS; ++i) chrBindSlot(i, nullptr);
}

PropRecord* chrSlotProp(i32 chr) {
    if (ChrSlot* s = slotAt(chr)) return s->prop;
    // A spawned character is found through its record.
    ChrRecord* records = chrRecords();
    return records && chr >= 0 && chr < chrRecordCount() ? records[chr].obj.get() : nullptr;
}

i32 chrSlotOfProp(const PropRecord* prop) {
    if (!prop) return -1;
    if (const ChrRecord* chr = chrRecordOf(prop)) return chr->slot;
    for (i32 i = 0; i < CHR_SLOTS; ++i)
        if (s_slots[i].prop == prop) return i;
    return -1;
}

ChrMoveState* chrMoveState(i32 chr) {
    ChrSlot* s = slotAt(chr);
    return s ? &s->move : nullptr;
}

i32 chrGetRoom(i32 chr) {
    ChrSlot* s = slotAt(chr);
    return s ? s->room : 0;
}

void chrSetRoom(i32 chr, i32 room) {
    if (ChrSlot* s = slotAt(chr)) s->room = room;
}

u32 chrGetFlags(i32 chr) {
    ChrSlot* s = slotAt(chr);
    return s ? s->flags : 0;
}

void chrSetFlagBits(i32 chr, u32 bits) {
    if (ChrSlot* s = slotAt(chr)) s->flags |= bits;
}

void chrSetWantedMove(i32 chr, f32 x, f32 z) {
    if (ChrSlot* s = slotAt(chr)) s->wantedX = x, s->wantedZ = z;
}

void chrGetWantedMove(i32 chr, f32* x, f32* z) {
    ChrSlot* s = slotAt(chr);
    *x = s ? s->wantedX : 0.0f;
    *z = s ? s->wantedZ : 0.0f;
}

i32 chrGetCurrentPad(const PropRecord* prop) {
    if (const ChrRecord* chr = chrRecordOf(prop)) return chr->curPad;
    ChrSlot* s = slotOf(prop);
    return s ? s->currentPad : -1;
}

void chrSetCurrentPad(PropRecord* prop, i32 pad) {
    if (ChrRecord* chr = chrRecordOf(prop)) chr->curPad = pad;
    else if (ChrSlot* s = slotOf(prop)) s->currentPad = pad;
}

i32* chrRouteCounter(PropRecord* prop) {
    ChrSlot* s = slotOf(prop);
    return s ? &s->routeCounter : nullptr;
}

void chrSetPlannedRoute(PropRecord* prop, const i32* pads, i32 n) {
    ChrSlot* s = slotOf(prop);
    if (!s) return;
    if (n > CHR_ROUTE_MAX) n = CHR_ROUTE_MAX;
    s->routeLength = n < 0 ? 0 : n;
    if (s->routeLength) std::memcpy(s->route, pads, sizeof(i32) * static_cast<size_t>(s->routeLength));
}

// The route planning itself belongs to the AI; until it exists the route is the one a caller
// planned with chrSetPlannedRoute.
i32 chrRouteAdvance(PropRecord* prop, void*) {
    ChrSlot* s = slotOf(prop);
    const i32 current = chrGetCurrentPad(prop);
    if (!s || current == -1) return -2;
    for (i32 i = 0; i + 1 < s->routeLength; ++i)
        if (s->route[i] == current) return s->route[i + 1];
    return -1;
}

i32 chrIsAtPadOrLink(const PropRecord* prop, i32 pad) {
    const i32 current = chrGetCurrentPad(prop);
    const PadRecord* p = padGetByNumber(current);
    if (!prop || !p) return 0;
    const f32 dx = prop->position[0] - p->x, dz = prop->position[2] - p->z, size = padGetSize(p);
    if (dx * dx + dz * dz <= size * size) return 1;
    const PadLink* link = padFindLink(current, pad);
    return link ? padLinkCorridorContains(static_cast<i32>(link - g_pads.links), prop->position, 0.0f) : 0;
}
