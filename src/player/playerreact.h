// What the hit reactions ask of the on-ground, hit-animation and struggle code.
#pragma once
#include "core/types.h"

struct PlayerRecord;

// 1 when the player may play a hit reaction: on foot, in melee or on the ground, and alive.
u32 playerMayReact(const PlayerRecord* player);
// The hit reaction of the held weapon's class for a hit of this class.
void playerHitReaction(PlayerRecord* player, i32 hitClass);
// A hit animation over the current one (blend in, blend out).
void playerPlayHitAnim(u32 anim, f32 blendIn, f32 blendOut);
void struggleResetRound();
void playerPickUpBody();
// Puts the carried body down; 1 while the player's drop animation plays.
u32 playerDropBody();
// Taking the grabbed character (the character's target) as a human shield: the player slides
// in behind it, holding it, and a struggle round begins.
void playerGrabShield(u32 arg);
