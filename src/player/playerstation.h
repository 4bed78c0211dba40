// Stations (stand points the player walks to before an interaction), the walk to them, the
// use planning of doors, vents, switches and cupboards, the door peek, hiding in cupboards,
// and the held characters.
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;
struct Vector3;
struct WallEdge;
struct DamageRecord;

typedef void (*PlayerStationFn)(u32 arrived);

// ---- Stations and held characters -------------------------------------------------------------
// The current player walks (mode 0x10000) to the point, or to the point on the edge (t along it
// from A by the projection of the player, or length x along unless along is FLT_MAX; offset
// out along the normal), and enters arrivalMode there. flags: 1 face away from the edge, 2 and
// 4 put the weapon away, 8 go on to the arrival mode even when stuck.
void playerEnterStation(u32 arrivalMode, u32 flags, const f32* point, f32 facing, const WallEdge* edge, f32 offset,
                        f32 along, PlayerStationFn callback);
void playerStowWeapon();
void playerRestoreWeapon();
u32 playerWeaponChanging();  // 1 while the gun in hand is not yet the selected weapon's
void playerReleaseHeldChr(PlayerRecord* p);
void playerPlaceHeldObject(const f32* base, PropRecord* holder, PropRecord* held, u32 useY);
void playerPlaceCarriedBody(const f32* base);
// A ray through the rooms from a point in front of the player: 1 on a hit, with the hit
// fraction in *clear (0 without a hit), the hit point and its horizontal distance from `from`.
u32 playerProbeAhead(PlayerRecord* p, f32 along, f32 up, f32 ahead, u32 reflect, f32* clear, Vector3* result, u32 arg,
                     f32* distance, const f32* from, const f32* direction);
u32 playerProbeAheadFromPos(PlayerRecord* p, f32 along, f32 up, f32 ahead, u32 reflect, f32* clear, Vector3* result,
                            u32 arg, f32* distance);

// ---- Walking to an interaction point ------------------------------------------------------------
constexpr i32 PLAYER_STATION_STUCK_TICKS = 300;  // a walk that never arrives counts as stuck
void playerSwitchApproachFailed(u32 arrived);
void playerEnterCupboard();
void playerLeaveCupboard(PlayerRecord* player, u32 clearRequest);
void playerLeaveCupboardCurrent(u32 clearRequest);

// ---- Use planning ---------------------------------------------------------------------------------
// The outputs a plan fills; a compute-only plan (a user without an owner player) fills only these.
struct PlayerUsePlan {
    PropRecord* door = nullptr;  // the door or cupboard used, null none
    i32 side = 0;                // peek side: 1 left, -1 right, 0 none
    Vector3* dirOut = nullptr;
    f32 dir[3] = {0.0f, 0.0f, 0.0f};
    f32 facing = 0.0f;           // radians
    i32 anim = -1;               // -1 none
    i32 doorAnim = -1;
    f32 point[3] = {0.0f, 0.0f, 0.0f};
    bool hasPoint = false;
};
void playerPlanDoorUse(PlayerUsePlan* plan, PropRecord* chr, PropRecord* door);
void playerPlanVentUse(PlayerUsePlan* plan, PropRecord* chr, PropRecord* vent);
void playerPlanCupboardUse(PlayerUsePlan* plan, PropRecord* chr, PropRecord* cupboard);
void playerPlanSwitchUse(PlayerUsePlan* plan, PropRecord* chr, PropRecord* sw);
// The use planner: *target null asks the use choice for one. Carried out only when the user has
// an owner player; returns 1 when a plan was made.
u32 playerPlanUse(PropRecord* user, PropRecord** target, PlayerUsePlan* plan);
void playerVentGetIn(u32 arrived);
void playerCupboardGetIn(u32 arrived);
void playerReactToDamage(DamageRecord* damage);
void playerFootstepNoise(PlayerRecord* player, f32 loudness);
void playerPlaceAtPad(PlayerRecord* player, i32 pad, i32 a, i32 b);
void playerReleaseHold(PlayerRecord* player);

// ---- Door peek ------------------------------------------------------------------------------------
void playerUpdateDoorPeek();
