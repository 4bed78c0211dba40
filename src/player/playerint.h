// What the player's own files share.
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

constexpr i32 PLAYER_MAX = 4;

PlayerRecord* playerArrayPtr();
i32 playerRecordCount();
i32 playerGameCount();         // the game's players, 0..4
bool playerStoryMode();        // game mode 2
bool playerNoCharacterLevel(); // levels 101 to 104

// The floor posture's bodies flag: a character lying within this distance of the player's.
constexpr f32 PLAYER_OVER_BODIES_RADIUS = 0.6f;
constexpr u32 PLAYER_ANIMFLAG_LYING = 0x10000000;
void playerSetOverBodies(const PropRecord* body);
// The floor posture less the bodies flag: the steep flag, crouching and crawling by the floor.
void playerUpdateFloorStance();
// The move input's floor posture, tilt and statistics (playerUpdateFloorPosture,
// playerSettleBodyTilt, playerUpdateStats in turn), the bodies flag found by the statistics'
// walk over the characters.
void playerUpdatePostureAndStats();
// The statistics (as playerUpdateStats) and, with `body`, the first lying character within the
// bodies flag's distance, also in a frame without ticks (as playerBodyNear); that character.
PropRecord* playerUpdateStatsFindingBody(PropRecord** body);

// The tick reports each of its steps here (1..27); a test may listen.
typedef void (*PlayerStepFn)(i32 step);
void playerStep(i32 step);
void playerSetStepListener(PlayerStepFn fn);

// The three tuning globals written at every record initialisation.
extern f32 g_playerAimRateX, g_playerAimRateY, g_playerCamValue;

// ---- Steps of other player code, called by the tick (neutral until that code is built) ----
struct Vector3;
struct PropRecord;
struct DamageRecord;
struct MoveContact;
void playerUpdateAimAndTarget();
u32 playerUpdateLookLatch();
void playerReadSticks(f32 look[2], f32 move[2]);
void playerUpdateSteering(const f32 look[2], const f32 move[2], f32 moveOut[2], f32 lookOut[2]);
void playerUpdateAimSway();
void playerUpdateAimBasis();
u32 playerAimButtonMode();
u32 playerInStrafeMode();
f32 playerGetZoom();
f32 playerFpAimRateX();
f32 playerFpAimRateY();
void playerSetLookInversion(u32 on);
void playerStickToWorld(const f32 stick[2], Vector3* out);
void playerStickToAxes(f32 stick[2], const Vector3* axisA, const Vector3* axisB);
void playerStickToSegment(f32 stick[2], const void* face);
bool playerScopedGun();
void playerUpdateLookDirection(const f32 look[2]);
void playerUpdateCameraFocus();
void playerChooseCameraSetup();
void playerShieldUpkeep(const f32* at);
void playerDispatchActions(f32 forward, const f32 dir[2], f32 side);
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
void playerSlideTest(Vector3* move, u32* contact);
// Steering in cover: the stick along the cover wall (none yet: the stick stays as it is).
void playerSteerCover(f32 stick[2]);

// ---- Handlers of the move modes that later player code brings (each does nothing yet) ----
void playerMovemodeLadderHang(Vector3* newPos, const f32 stick[2], f32 sideSpeed);
void playerMovemodeCupboard(const f32 stick[2], const f32 look[2], Vector3* newPos);
void playerMovemodeFirstPerson(const f32 stick[2], Vector3* newPos);
struct ChrRecord;
// The eye's bob after a landing: it sinks with the landing speed and comes back at 0.03 a tick.
void playerEyeBob(PlayerRecord* player, ChrRecord* chr, f32 dt);
void playerMovemodeWalkToPoint(Vector3* newPos, const f32 stick[2]);
void playerMovemodeMelee(const f32 stick[2]);
void playerKnifeThrowTick();
i32 playerMovemodeChannel();
void playerMovemodeOnGround();
void playerWatcherConsoleTick(f32 forward, f32 side);
void playerConsoleSound(i32 index);     // -1 stops the console sound
i32 playerConsoleOption(const PlayerRecord* player);
u32 playerInventoryKeysAllowed();
void playerTerminalModeTick();
void playerReadingModeTick();
// The cover entry of the last move: enters cover or starts a low climb (none yet).
void playerCoverContact(const MoveContact* contact, const f32 stick[2]);
bool playerNotAgainstWallIdle();
// The character's floor re-probed at the player's position, y above it (above the feet when
// fromRoot is set, else above the root); dist ahead along the facing, mask the faces' mask word.
// Only the floor words change, never the player's position.
void playerSetFloorReference(f32 y, i32 dist, i32 fromRoot, i32 mask);
// The character slot of the record's body, and the floor the last move of it ended on (into
// the character record).
i32 playerChrSlot(const PlayerRecord* player);
void playerTakeFloor(PlayerRecord* player, const MoveContact& contact, const Vector3& at);
void playerHangHandler(i32 action);
i32 playerHangTest(f32 edgeLimit);     // the hang action offered, 0 none
void playerBodyDropStep();
void playerShieldReleaseStep();
bool playerBodyDropBusy();
void playerLeaveFirstPerson();
void playerToggleFirstPerson();
bool playerDamageOff();               // damage switched off for the player
bool playerInventoryOpen();
bool playerGunOverlayAllowed();
u32* playerRespawnRequestWord(PlayerRecord* player);  // the character's respawn request
// The empty hooks that the player still calls.
void playerDeathHook(const DamageRecord* damage);
void playerCrouchCrawlHook();
void playerBeforeSticksHook();
void playerEarlyLevelTickHook();
void playerLevelRoutineHook();

// Test hook: every handler of a move mode reports itself here (PLAYER_HANDLER_*); the
// channel handler answers what the listener answers.
enum PlayerHandler : i32 {
    PLAYER_HANDLER_NORMAL = 1, PLAYER_HANDLER_FALL, PLAYER_HANDLER_DEAD, PLAYER_HANDLER_CONSOLE,
    PLAYER_HANDLER_LADDER_HANG, PLAYER_HANDLER_CUPBOARD, PLAYER_HANDLER_FIRST_PERSON, PLAYER_HANDLER_WALK_TO,
    PLAYER_HANDLER_MELEE, PLAYER_HANDLER_KNIFE, PLAYER_HANDLER_CHANNEL, PLAYER_HANDLER_ON_GROUND,
    PLAYER_HANDLER_TERMINAL, PLAYER_HANDLER_READING, PLAYER_HANDLER_ROOT_MOTION, PLAYER_HANDLER_SHIELD,
};
typedef i32 (*PlayerHandlerFn)(i32 handler);
i32 playerHandlerRan(i32 handler);
void playerSetHandlerListener(PlayerHandlerFn fn);

// The speeds and directions of this tick's move input (the move step's arguments).
struct PlayerMoveInput {
    f32 fwdSpeed, sideSpeed;
    f32 fwdDir[2], sideDir[2];
};
const PlayerMoveInput& playerLastMoveInput();

// The unit normal of a floor face, facing up; false without a face. A normal whose y is
// outside [-1, 1] by rounding is clamped; a face without area counts as flat.
bool playerFloorNormal(const void* face, Vector3* n);
// The slope of a face in degrees (0 without a face).
f32 playerFloorSlope(const void* face);

// The noise level a gas of this rate shows at this point of the exposure ramp (0..1).
f32 playerGasNoise(f32 rate, f32 ramp);

// Small vector sums of the player code.
#include "core/maths.h"
#include <cmath>
inline Vector3 pvSub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 pvAdd(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 pvScale(const Vector3& a, f32 k) { return {a.x * k, a.y * k, a.z * k}; }
inline f32 pvLength(const Vector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// A body-frame vector turned into the world by a yaw in degrees.
inline Vector3 pvTurnByYaw(const Vector3& v, f32 yawDeg) {
    const f32 a = yawDeg * 0.017453292f, s = std::sin(a), c = std::cos(a);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
constexpr f32 PLAYER_PI = 3.14159265f;

// The view's screen-effect words the player writes (the words' meanings are the screen
// effects'): the hit and level-end flashes, the fade, the gas's blur.
constexpr i32 SCREENFX_FLASH_ALPHA = 6;    // additive flash: the hit flash counts up here
constexpr i32 SCREENFX_TINT_ALPHA = 11;    // the tint's strength over the level's tint colour
constexpr i32 SCREENFX_ADD_RED = 12;       // additive red: the hit's and the level end's level
constexpr i32 SCREENFX_DARKEN_ALPHA = 25;  // darkening
constexpr i32 SCREENFX_BLUR_COUNT = 48;    // box blur: the gas's noise strength
constexpr i32 SCREENFX_BLUR_COLOUR = 49;   // box blur colour, alpha in the low byte
constexpr u32 PLAYER_GAS_NOISE_COLOUR = 0x7f7f7f20u;
constexpr u32 SETUP_GAME_OVER_DARKENS = 0x10000;
constexpr f32 PLAYER_GAME_OVER_SECONDS = 3.0f;
constexpr f32 PLAYER_NO_HIT_AGE = 0.5f;   // `hitAge` before the first hit: past the hit flash
