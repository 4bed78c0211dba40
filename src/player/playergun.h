// What the guns ask of the player: the fire button, the view and aim, and the shot records
// the player keeps (last shot, heat, noise event, seconds since the trigger).
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct PlayerRecord;

u32 playerFirePressed();        // the current player's fire button went down this frame
u32 playerFireHeld();
u32 playerFireIsFirstPerson();  // the current player looks through its own eyes
// The aim target point of the player's shot; 0 (out untouched) without a valid target.
i32 playerGetAimTargetPoint(const PlayerRecord* player, Vector3* out);
u32 playerPreciseAim(const PlayerRecord* player);  // the precise-aim control setting
void playerNoteShot(PlayerRecord* player, const Vector3* position, f32 heat);
f32 playerShotHeat(const PlayerRecord* player);
u32* playerNoiseEvent(PlayerRecord* player);       // the handle of the player's last noise event
f32* playerSecondsSinceTrigger(PlayerRecord* player);
// Test hook: the fire button as the next frames see it.
void playerSetFireForTests(u32 pressed, u32 held);
