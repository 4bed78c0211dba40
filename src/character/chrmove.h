// What movement against the level and route following ask of the character records:
// the movement state, the wanted move, the room, the current pad and the route counter.
// The room, the current pad and the route live on the record; the rest stays in a table beside
// the records, one entry per slot, bound at spawn. The record's floor words belong to the floor probe, and laid
// over them the movement state's floor flags would fall on the moving-floor pointer that the
// floor compensation follows.
#pragma once
#include "core/types.h"

struct PropRecord;

constexpr i32 CHR_SLOTS = 54;                 // players first
constexpr u32 CHR_FLAG_MOVED = 0x8000000;     // a non-player's written move of the second family

// The movement state, in record order.
struct ChrMoveState {
    u32 blocked;
    f32 floorY;
    Ptr32<void> floorFace;
    u32 floorFlags;
    u32 unused10[4];
    u32 charContact;
    i32 charHit;
};
static_assert(sizeof(ChrMoveState) == 40);

// Slot chr (0..53) holds the character of prop; null unbinds it. The slot's state starts clear.
void chrBindSlot(i32 chr, PropRecord* prop);
void chrSlotsClear();
PropRecord* chrSlotProp(i32 chr);             // null for an empty slot or an index outside 0..53
i32 chrSlotOfProp(const PropRecord* prop);    // -1 when no slot holds it
ChrMoveState* chrMoveState(i32 chr);          // null for an empty slot
i32 chrGetRoom(i32 chr);
void chrSetRoom(i32 chr, i32 room);
u32 chrGetFlags(i32 chr);
void chrSetFlagBits(i32 chr, u32 bits);
void chrSetWantedMove(i32 chr, f32 x, f32 z);
void chrGetWantedMove(i32 chr, f32* x, f32* z);

i32 chrGetCurrentPad(const PropRecord* prop);  // pad number, -1 none
void chrSetCurrentPad(PropRecord* prop, i32 pad);
// The steps left of the route's zone part, lowered by the pad route stream; null for a prop
// that is no character.
i32* chrRouteCounter(PropRecord* prop);
// 1 without a current pad, when the prop stands within its current pad's size, or when a link joins its current pad
// to pad and the prop lies in that link's corridor.
i32 chrIsAtPadOrLink(const PropRecord* prop, i32 pad);
