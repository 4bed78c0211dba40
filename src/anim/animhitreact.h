// Hit reactions: the animation a character plays when it is hit, by the kind of the hit, the
// side it came from, what the character was doing and who hit it.
#pragma once
#include "core/types.h"

struct PropRecord;
struct DamageRecord;

// Reaction kind bits.
constexpr i32 ANIMHIT_LIGHT = 0x1;
constexpr i32 ANIMHIT_CLOSE = 0x4;         // a close-range hit of damage type 5
constexpr i32 ANIMHIT_FRONT = 0x8;         // from the front
constexpr i32 ANIMHIT_MELEE = 0x10;
constexpr i32 ANIMHIT_FORCE_FRONT = 0x20;  // reacts as from the front whatever the side
constexpr i32 ANIMHIT_CROUCHED = 0x40;     // the victim plays a crouched animation
constexpr i32 ANIMHIT_HEAVY = 0x80;        // reacts whatever the time since the last reaction
constexpr i32 ANIMHIT_BY_PLAYER = 0x100;

constexpr i32 ANIMHIT_GAP_TICKS = 120;     // between two reactions that are not heavy

// The kind bits of a hit on the victim (0 without a record).
i32 animHitKind(const DamageRecord* damage, PropRecord* victim);
// Plays the hit reaction of a character for a hit from a side (1 front, 2 back, 3 and 4 the
// flanks, 5 to 7 the legs and the groin; others none); the record may be null.
void animPlayHitReaction(PropRecord* victim, i32 side, DamageRecord* damage);
