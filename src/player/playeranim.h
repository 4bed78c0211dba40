// The player's animation code: the calls that start its character's animations, the
// locomotion driver that picks them every tick, and the aligned actions that end a set
// piece at an exact point and facing.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

// Animations the locomotion picks (ids of the animation table).
constexpr i32 PLAYER_ANIM_STAND = 54, PLAYER_ANIM_STANDLOW = 55, PLAYER_ANIM_START = 71, PLAYER_ANIM_STOP = 72,
              PLAYER_ANIM_STRAFE_BACK = 81, PLAYER_ANIM_STRAFE_LEFT = 82, PLAYER_ANIM_STRAFE_RIGHT = 83,
              PLAYER_ANIM_STRAFE_FORWARD = 84, PLAYER_ANIM_45_BACK_LEFT = 85, PLAYER_ANIM_45_BACK_RIGHT = 86,
              PLAYER_ANIM_45_FORW_LEFT = 87, PLAYER_ANIM_45_FORW_RIGHT = 88, PLAYER_ANIM_CROUCH_STAND = 90,
              PLAYER_ANIM_CROUCH_READY_STAND = 91, PLAYER_ANIM_CROUCH_TO_STAND = 92, PLAYER_ANIM_STAND_TO_CROUCH = 93,
              PLAYER_ANIM_CROUCH_WALK = 221, PLAYER_ANIM_CROUCH_BACK = 222, PLAYER_ANIM_CROUCH_LEFT = 223,
              PLAYER_ANIM_CROUCH_RIGHT = 224, PLAYER_ANIM_CROUCH_READY_WALK = 225, PLAYER_ANIM_CROUCH_READY_BACK = 226,
              PLAYER_ANIM_CROUCH_READY_LEFT = 227, PLAYER_ANIM_CROUCH_READY_RIGHT = 228, PLAYER_ANIM_CRAWL = 230,
              PLAYER_ANIM_CRAWL_STILL = 231, PLAYER_ANIM_CRAWL_TO_STAND = 233, PLAYER_ANIM_UPSTEPS = 323,
              PLAYER_ANIM_DOWNSTEPS = 324, PLAYER_ANIM_OVER_BODIES = 402;

// Animation flag words (the low word of the animation table's flags).
constexpr u32 PLAYER_ANIMFLAG_UNINTERRUPTIBLE = 0x8;
constexpr u32 PLAYER_ANIMFLAG_TURNLESS = 0x4000;
constexpr u32 PLAYER_ANIMFLAG_HEIGHT_DRIVEN = 0x20000;
constexpr u32 PLAYER_ANIMFLAG_ACTION = 0x40000;
constexpr u32 PLAYER_ANIMFLAG_STICK_PACED = 0x100000;
// The marker mask at which a set piece releases the player and a request's correction is
// complete.
constexpr u32 PLAYER_MARKER_RELEASE = 0x1000;
constexpr u32 PLAYER_MARKER_CORRECTION = PLAYER_MARKER_RELEASE;

// The view follows the action animation.
constexpr u32 PLAYER_CAM_FOLLOWS_ACTION = 0x40;
// The state flag of a start posture in progress.
constexpr u32 PLAYER_FLAG_GETTING_UP = 0x40000;
constexpr f32 PLAYER_NO_FACING = 3.4028235e38f;

// ---- Animation routines ----------------------------------------------------------------------
void playerSetAnimEx(PlayerRecord* p, u32 anim, f32 blend, f32 speed);
void playerSetAnimFor(PlayerRecord* p, u32 anim, f32 blend);
void playerSetAnimSpeed(u32 anim, f32 blend, f32 speed);
// The travel of the animation on a track (0 dominant, 1 A, 2 B; others touch nothing) along
// an axis (0 x, 1 y, 2 z, 3 the horizontal length) and its frame count.
void playerCycleTravel(u32 axis, f32* travel, f32* frames, u32 track);
void playerHangAnims(f32 side, f32 sideScaled, f32* speed, f32* yaw);
void playerCarryAnims(f32 forward, f32 side, f32* yaw, f32* speed, i32* axis);
void playerCrawlAnims(f32 forward, f32 side, f32* speed, f32* yaw, i32* axis);
void playerAirborneAnims(f32* speed, f32* yaw);
void playerUpdateCollisionClass();
i32 playerCollisionClass(i32 slot);  // the class last set for a character slot's body
bool playerTkHoldPoints(Vector3* hold, Vector3* centre);  // false without a power target
void playerAimOffsetWithHold(const PlayerRecord* p, f32 out[2]);
u32 playerNotClimbingOff();
u32 playerNoCoverContact();
void playerResetHangStamina();
void playerResetHandSounds();

// ---- Locomotion ------------------------------------------------------------------------------
// The driver, once per tick for the current player: forward and side of the move stick.
void playerUpdateMoveAnims(f32 forward, f32 side);
u32 playerInStrafeMode();
u32 playerIsHurt(const PlayerRecord* player);
bool playerInActionAnim(PropRecord* object);
void playerSetFacing(PlayerRecord* player, f32 yaw);
u32 playerMayTurn();
// What a selector hands back to the driver.
struct PlayerMoveWish {
    f32 speed = 0.0f;
    f32 yaw = 0.0f;
    i32 axis = -1;          // the root-travel axis of the cycle, -1 none
    bool turn = true;
};
void playerMoveAnimsOnFoot(f32 forward, f32 side, f32 forwardScaled, f32 sideScaled, PlayerMoveWish* out);
void playerMoveAnimsStanding(f32 forward, f32 side, f32 speed, i32* axis);
void playerMoveAnimsLow(f32 forward, f32 side, i32* axis);
u32 playerForwardMoveAnim(f32 speed, f32* blend);
void playerIdleAnim(f32* yaw);
// 0 while an idle must not start yet (a strike or the stop still playing), else 1.
u32 playerIdleMayStart();
u32 playerTkStandLean();
void playerLadderAnims(f32 side, f32* speed, f32* yaw);
bool playerIsClimbingUp(const PlayerRecord* player);
bool playerIsClimbingDown(const PlayerRecord* player);
// The speed step limit and blend of the smoothing at a speed ratio.
void playerSpeedSmoothing(f32 ratio, f32* step, f32* blend);
// The next ground speed from the current and the wanted one, for a speed factor.
f32 playerSmoothSpeed(f32 current, f32 wanted, f32 factor);
// The steering yaw after one turn step from the turn angle towards the wanted yaw.
f32 playerTurnStep(const PlayerRecord* player, f32 wanted, f32 ticks);

// ---- Aligned actions -------------------------------------------------------------------------
PlayerRecord* playerRequestActionAnim(u32 anim, u32 flags, f32 facing, f32 secondAngle, const f32* target, f32 speed);
PlayerRecord* playerRequestActionAnimDefault(u32 anim, u32 flags, f32 facing, f32 secondAngle, const f32* target);
void playerStartActionAnim(f32* speed, f32* yaw);

// ---- Neutral until their code is built -------------------------------------------------------
void playerCoverAnims(f32 side, f32 sideScaled, PlayerMoveWish* out);
void playerShieldAnims(f32 forward, f32 side, PlayerMoveWish* out);
u32 playerWeaponChanging();
u32 psiIsAttackAnimPlaying();
u32 playerIsFirstPerson();
void playerChrPostureBookkeeping(PropRecord* object);
void playerChrStartFallTracker(PropRecord* object);
