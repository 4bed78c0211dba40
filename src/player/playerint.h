// What the player's own files share.
#pragma once
#include "core/types.h"

struct PlayerRecord;

constexpr i32 PLAYER_MAX = 4;

PlayerRecord* playerArrayPtr();
i32 playerRecordCount();
i32 playerGameCount();         // the game's players, 0..4
bool playerStoryMode();        // game mode 2
bool playerNoCharacterLevel(); // levels 101 to 104

// The tick reports each of its steps here (1..27); a test may listen.
typedef void (*PlayerStepFn)(i32 step);
void playerStep(i32 step);
void playerSetStepListener(PlayerStepFn fn);

// The three tuning globals written at every record initialisation.
extern f32 g_playerAimRateX, g_playerAimRateY, g_playerCamValue;
extern i32 g_playerGameOverTimer;

// ---- Steps of other player code, called by the tick (neutral until that code is built) ----
struct Vector3;
struct PropRecord;
void playerViewButtons();
void playerUpdateAimAndTarget();
void playerUpdateLookLatch();
void playerReadSticks(f32 look[2], f32 move[2]);
void playerUpdateSteering(const f32 look[2], const f32 move[2], f32 moveOut[2], f32 lookOut[2]);
void playerUpdateAimSway();
void playerUpdateAimBasis();
void playerUpdateMoveAnims(const f32 move[2]);
void playerApplyRootMotion();
void playerUpdateLookDirection(const f32 look[2]);
void playerUpdateHudIcon();
void playerMeleeGrunt();
void playerUpdateCameraFocus();
void playerChooseCameraSetup();
u32 playerMovemodeDispatch();           // 0 when the mode has no handler there
void playerMovemodeNormal();
void playerMovemodeFall();
void playerMovemodeDead();
void playerMovemodeConsole();
void playerShieldUpkeep(const f32* at);
void playerDie(PlayerRecord* player);
void playerDispatchActions(f32 forward, const f32 dir[2], f32 side);
void playerBodyTiltSteps();
void playerBodyLeanSample(f32 value);
PropRecord* playerBodyNear(f32 distance);
bool playerIsWalkingFree();
void playerRestoreWeapon();
void playerUpdateDoorPeek();
bool playerCoverIsThinWall(const f32* at);
bool playerInActionAnim();
bool playerInActionAnimAnyPosture();
bool playerActionRequestPending();
void playerInventoryKeys();
void meleeUpkeepHook();
void playerUpdateGazeEvent(PlayerRecord* player, u32 arg);
void playerRaiseActionRequest(PlayerRecord* player, PropRecord* object);
void playerClearActionRequest(PlayerRecord* player);
void playerSlideTest(Vector3* move, u32* contact);

// The noise level a gas of this rate shows at this point of the exposure ramp (0..1).
f32 playerGasNoise(f32 rate, f32 ramp);

// Small vector sums of the player code.
#include "core/maths.h"
#include <cmath>
inline Vector3 pvSub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 pvAdd(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 pvScale(const Vector3& a, f32 k) { return {a.x * k, a.y * k, a.z * k}; }
inline f32 pvLength(const Vector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
constexpr f32 PLAYER_PI = 3.14159265f;
