// What the damage code asks of the player: the reaction to a hit, the hurt flash and the push
// of a hit.
#pragma once
#include "core/types.h"

struct DamageRecord;
struct PlayerRecord;
struct Vector3;

void playerReactToDamage(DamageRecord* record);
void playerOnKilled(DamageRecord* record);  // the damage code's player death
void playerSetHurtFlash(PlayerRecord* player, f32 strength, f32 fade);
void playerSetKick(PlayerRecord* player, const Vector3* velocity);

// Test hook: each call above is recorded (kind 0 reaction, 2 flash, 3 kick) with
// its first value.
typedef void (*PlayerDamageCallFn)(i32 kind, f32 a, f32 b);
void playerSetDamageCallRecorderForTests(PlayerDamageCallFn fn);
