/*
 * Holds movement data in a fixed table, one entry per character slot, and serves it by slot index
 * or by prop. Index calls pass through slotAt, which treats an entry as present only while a prop
 * is bound to it; prop calls look up the slot first. Room and current pad have two homes, and each
 * getter and setter pair chooses between them with the same chrRecordOf test, so the pairs must
 * change together. chrBindSlot has to come before any index-based write, because it zeroes the
 * entry and writes to an unbound slot are dropped.
 */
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
    // Zero would read as pad 0, so after the clearing "none" has to be written as -1.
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
    // The record's own slot number wins; the table scan serves only props without a record.
    if (const ChrRecord* chr = chrRecordOf(prop)) return chr->slot;
    for (i32 i = 0; i < CHR_SLOTS; ++i)
        if (s_slots[i].prop == prop) return i;
    return -1;
}

ChrMoveState* chrMoveState(i32 chr) {
    ChrSlot* s = slotAt(chr);
    return s ? &s->move : nullptr;
}

// A character's room is its object's room; a slot bound to a bare object keeps its own.
i32 chrGetRoom(i32 chr) {
    ChrSlot* s = slotAt(chr);
    if (!s) return 0;
    return chrRecordOf(s->prop) ? s->prop->room : s->room;
}

void chrSetRoom(i32 chr, i32 room) {
    ChrSlot* s = slotAt(chr);
    if (!s) return;
    if (chrRecordOf(s->prop)) s->prop->room = room;
    else s->room = room;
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
    ChrRecord* chr = chrRecordOf(prop);
    return chr ? &chr->zoneStepsLeft : nullptr;
}

i32 chrIsAtPadOrLink(const PropRecord* prop, i32 pad) {
    const i32 current = chrGetCurrentPad(prop);
    if (current == -1) return 1;
    const PadRecord* p = padGetByNumber(current);
    if (!prop || !p) return 0;
    const f32 dx = prop->position[0] - p->x, dz = prop->position[2] - p->z, size = padGetSize(p);
    // Height is ignored and both sides are squared: with size 2, offsets of 1 and 1.5 give 3.25 <=
    // 4, so the prop is at the pad.
    if (dx * dx + dz * dz <= size * size) return 1;
    const PadLink* link = padFindLink(current, pad);
    return link ? padLinkCorridorContains(static_cast<i32>(link - g_pads.links), prop->position, 0.0f) : 0;
}
