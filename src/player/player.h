// Players: one record per player of the running game, the current player, and what the
// game flow, the cameras, the HUD, the AI and the guns ask of them.
#pragma once
#include "core/maths.h"
#include "core/types.h"
#include "player/psi.h"
#include "weapon/gunhand.h"
#include "world/move.h"

#include <cstddef>

struct CameraRecord;
struct DamageRecord;
struct PropRecord;

// Move modes (one bit each).
constexpr u32 PLAYER_MOVE_NORMAL = 0x2;
constexpr u32 PLAYER_MOVE_FALL = 0x8;
constexpr u32 PLAYER_MOVE_DEAD = 0x20;
constexpr u32 PLAYER_MOVE_HELD_A = 0x80;
constexpr u32 PLAYER_MOVE_HELD_B = 0x100;
constexpr u32 PLAYER_MOVE_CONSOLE = 0x200;
constexpr u32 PLAYER_MOVE_LADDER = 0x800;
constexpr u32 PLAYER_MOVE_HANG = 0x1000;
constexpr u32 PLAYER_MOVE_CUTSCENE = 0x8000;
constexpr u32 PLAYER_MOVE_WALK_TO = 0x10000;
constexpr u32 PLAYER_MOVE_CUPBOARD = 0x20000;
constexpr u32 PLAYER_MOVE_MELEE = 0x40000;
constexpr u32 PLAYER_MOVE_FIRST_PERSON = 0x80000;
constexpr u32 PLAYER_MOVE_KNIFE = 0x100000;
constexpr u32 PLAYER_MOVE_TERMINAL = 0x200000;
constexpr u32 PLAYER_MOVE_READING = 0x400000;
constexpr u32 PLAYER_MOVE_ON_GROUND = 0x800000;
constexpr u32 PLAYER_MOVE_REMOTE = 0x1000000;   // the partner record at rest
constexpr u32 PLAYER_MOVE_BODY_LEFT = 0x2000000; // the body left behind while out of body
constexpr u32 PLAYER_MOVE_CHANNEL = 0x4000000;   // channelling a power

// Bits of PlayerRecord::flags.
constexpr u32 PLAYER_FLAG_CROUCH = 0x1;
constexpr u32 PLAYER_FLAG_FIRST_PERSON_AIM = 0x8;
constexpr u32 PLAYER_FLAG_COVER = 0x20;
constexpr u32 PLAYER_FLAG_CRAWL = 0x40;
constexpr u32 PLAYER_FLAG_LADDER = 0x80;
constexpr u32 PLAYER_FLAG_HANG = 0x100;
constexpr u32 PLAYER_FLAG_COVER_LEAN = 0x200;   // cover sub-postures: the feet stay
constexpr u32 PLAYER_FLAG_COVER_PEEK = 0x400;
constexpr u32 PLAYER_FLAG_STEEP = 0x10000;
constexpr u32 PLAYER_FLAG_SHIELD = 0x80000;
constexpr u32 PLAYER_FLAG_CARRY = 0x100000;
constexpr u32 PLAYER_FLAG_OVER_BODIES = 0x200000;
constexpr u32 PLAYER_FLAG_FALLING = 0x800000;
constexpr u32 PLAYER_FLAG_DOOR = 0x10000000;
constexpr u32 PLAYER_FLAG_AIM_POSTURE = 0x4000000;
constexpr u32 PLAYER_FLAG_KILL_FLOOR = 0x20000000;
constexpr u32 PLAYER_FLAG_PEEK_VIEW = 0x80000000;

// Bits of PlayerRecord::flags2.
constexpr u32 PLAYER_FLAG2_ANIM_DRIVES = 0x1;
constexpr u32 PLAYER_FLAG2_SPIRIT = 0x40;
constexpr u32 PLAYER_FLAG2_POSSESSED = 0x80;
constexpr u32 PLAYER_FLAG2_ANIM_MOVED = 0x4000;  // this tick the animation alone moved the body
constexpr u32 PLAYER_FLAG2_TARGET_SEARCH = 0x8000;  // the power target search runs
constexpr u32 PLAYER_FLAG2_STATS = 0x20000;

// A profile's controller map: one word per control action (button masks, or axis codes
// 1..4 for actions 48..59).
struct ControlMap {
    u32 action[60];
};
static_assert(sizeof(ControlMap) == 240);

// What a station runs when the player arrives (or gives up).
typedef void (*PlayerStationFn)(u32 arrived);


struct PlayerRecord {
    u32 controller;                    // the record's index: its controller and movement record
    i32 playerNum;                     // -1: not in play
    Ptr32<CameraRecord> view;
    u32 flags;                         // PLAYER_FLAG_*
    u32 flags2;                        // PLAYER_FLAG2_*
    u32 prevFlags, prevFlags2;
    Ptr32<PropRecord> chrProp;         // the player's character, null when it has none
    ControlMap controlMap;
    f32 walkSpeed;
    f32 standHeight, crouchHeight, crawlHeight;
    f32 headMargin;
    f32 eyeHeight, eyeHeightTarget;
    f32 bob;
    f32 stepHeightSum;
    f32 radius;
    f32 bodyExtra;
    Vector3 pos;                       // feet
    Vector3 eye;
    Vector3 lookDir;
    Vector3 lookRayDir;
    Vector3 aimUp, aimRight;
    Vector3 kick;
    f32 facing;                        // degrees
    f32 aimPitch;
    i32 aimPitchState;
    i32 ticks;
    u32 prevMoveMode;
    u32 moveMode;                      // PLAYER_MOVE_*
    i32 moveModeTimer;
    u32 speedIndex;
    f32 momentum[2];
    f32 swayAmplitude;
    f32 swayPhase[2];
    f32 swayYaw, swayPitch;
    i32 prevTicks;
    Vector3 prevPos, prevEye;
    f32 prevFacing, prevAimPitch;
    f32 moveDist, moveDistFlat;
    u32 gunWords[4];
    PlayerGunHand gunHand[2];
    Ptr32<PropRecord> viewModelProp;
    i32 eyeRoom, lastRoom;
    u32 lookLatch;
    i32 gunStateWord;
    f32 lookTarget[2], lookOffset[2];
    f32 turnRamp;
    Ptr32<void> edge;                  // a collision face, null when none
    Ptr32<void> edgeNeighbour;
    f32 edgeBlend, edgeCount;
    i32 edgeTimer;
    u32 lookHit;
    u32 lookHitData[4];
    Vector3 fallVel;                   // units per tick
    u32 gunTimers[2];
    f32 rumble, rumbleDecay;
    f32 targetRoomTimer;
    f32 rawMoveStick[2], moveStick[2];
    Vector3 worldStick;
    f32 lookOutput[2];
    i32 deathTicks;
    f32 viewWords[3];
    u32 spawnWord;
    f32 turnAngle;
    Vector3 focusPoint;
    f32 focusHeight;
    Vector3 actionStart, actionEnd, actionCorrection, actionCorrectionLeft;
    f32 actionCorrectionEnd;
    f32 actionTurn, actionTurnLeft;
    u32 actionFlags;
    u32 actionAnim;                    // the pending action animation, 0 none
    u32 lastActionAnim;
    f32 actionSpeed;
    u32 stationMode;
    u32 scopeAim;
    f32 actionFacing, actionAngle2;
    Vector3 actionTarget;
    f32 actionTargetFacing;
    u32 slideContact;
    u32 hudMarker[2];
    Ptr32<u32> controlsBlock;          // word 0: u16 scheme, u16 options; 60 map words; word 66 the style
    u16 respawnTimer, respawnLock;
    f32 aimSettleTime;
    f32 holdDistance;
    u32 aiming, aimHold;
    f32 bodyLean, bodyLeanSum;
    f32 bodyLeanRing[10];
    u32 bodyLeanIndex;
    f32 powerStrain;
    u32 hitSide;
    i32 copyBusyUntil;
    f32 hangStamina;
    u32 struggleState;
    u32 struggleWords[3];              // fade, meter, lives
    i32 cupboardState, cupboardKind;
    u32 peekState;
    u32 actionRequest;                 // the ground warning the AI reads
    i32 actionRequestTime;
    Fn32<PlayerStationFn> stationCallback;
    u32 stationFlags;
    Vector3 stationPoint;
    u32 stationMessage;
    i32 camLagState;
    f32 camLagAngle;
    f32 aimWeight;
    u32 hudWords[4];
    PsiState psi;
    Ptr32<void> padLink;
    i32 padLinkTime;
    f32 groundTime;
    u8 pressCounter;
    u8 viewModeCopy;
    u8 pad2858[2];
    Ptr32<PropRecord> useCandidate;
    f32 coverLine[3];
    u32 coverState;
    f32 coverLeanTime, coverLeanCopy;
    u32 cornerOpenLeft;
    f32 wallExtLeft;
    u32 cornerOpenRight;
    f32 wallExtRight;
    u32 prevFrameMoveMode;
    f32 lastHealth;
    u32 endCornerLeft, endCornerRight, leavingAtEnd;
    Vector3 coverStandPoint;
    u32 aimPose, aimPoseRequest;
    f32 aimPoseBlend;
    u32 coverSteerWord;
    i32 gazeEvent;
    i32 crawlWishTicks;
    f32 gasNoiseRamp;
    Vector3 lastTargetPoint;
    f32 cornerAim;
    f32 scopeZoom;
    u32 interiorCornerWords[6];
    f32 cupboardPeek[2];
    Vector3 peekPos;
    u32 idleAnim;
    u32 cornerPeekKind;
    f32 aimOffsetX, aimOffsetY, aimOffsetTimer;
    u32 aimReady;
    f32 flickMagnitude;
    u32 flickLatch;
    i32 autoTimers[3];                 // ladder, climb, hang
    f32 fidgetTimer;
    u32 walkAnims[2], runAnims[2], standAnims[2];  // by the hurt test: 0 healthy, 1 hurt
    f32 speedFactors[2];
    u32 struggleRoundWords[15];
    i32 meleeTicks;
    u32 itemNotice;
    u32 shieldCry;
    f32 coverEntryStick[2], coverEntryPerp[2];
    u32 meleeLastHit;
    Vector3 moveShortfall;
    u32 cameraReset;
    i32 stickIdleCount;
    i32 outOfBodyClock;
    f32 focusLean[2];
    u32 inventoryLatch;
    f32 coverLeanPrev;
    u32 coverSteeringWords[5];
    f32 prevLookOutput[2];
    f32 lastPeekDir;
    f32 cupboardSavedHeading;          // the heading and point before getting into a cupboard
    Vector3 cupboardSavedPoint;
    Vector3 cupboardInsidePoint;       // where the body stands inside, and its heading there
    f32 cupboardInsideHeading;
    u32 movementWords[3];              // crawl ticks, step veto, cover stuck
    u32 firstPersonLookWords[6];
    i32 runStartDelay;
    f32 heartbeatHealth, heartbeatVolume;
    i32 heartbeatTimer;
    f32 leanOutRoom[2];
    f32 channelHealth;
    i32 leavePossessClock;
    i32 targetChangeClock;
    u32 hudWord;
    Vector3 firstPersonAnchor;
    u32 cornerApproach;
    u32 cornerWord;
    u32 secondContact;
    Vector3 shieldOffset;
    Ptr32<PropRecord> interactProp;
    u32 interactState;
    u32 reachAnim, peekReachAnim;
    i32 peekSide;
    Ptr32<PropRecord> peekDoor;
    Ptr32<PropRecord> cupboardProp;
    f32 peekDir;
    i32 coverSettle;
    i32 proneTimer;
    Vector3 targetAim;
    Vector3 grabOffset;
    i32 upkeepCounter;                 // ticks of the animation-drives bit
    f32 stickMagnitude;
    i32 anchorTimer;
    f32 hitAge;
    u32 powerTarget;
    Vector3 powerAim;
    i32 movingCounter;
    Ptr32<void> contactFace2, wallContactFace;
    u32 actionSlots[11];
    u32 lastSlotActions[4];
    u32 reserved[105];
    i32 stairsDir;                     // 1 up, 2 down, 0 not on stairs
    f32 crawlPrevYaw;                  // the drawn yaw the crawl turn is measured from
    f32 heightReference;               // the y where the last fall animation started
    i32 possessClassHold;              // game clock until which the collision class holds
    u32 coverContact;                  // the cover entry's contact word
    u32 drugHitWord;                   // cleared by each drug hit on the player's character
    i32 gunSlot;                       // the current gun slot; the quick-select sets 0
    u32 twoGuns;                       // 1: the quick-select's gun goes to the second hand
    i32 rememberedGun;                 // the last gun held, 0 none
    u32 togglePending;                 // the gun/power toggle has switched this player
    u32 forcedFirstPerson;             // set by terminals and similar modes: the view stays first person
    f32 lookSpeed;                     // how fast the first-person view turns to the look targets
    f32 viewHeading;                   // degrees: the heading the gaze is posted along
    Vector3 fpCameraAxis;              // first-person look: the camera axis the stick leans along
    Vector3 fpAirOffset;               // first-person look: the lean when the floor was lost
    u32 headTurnWords[2];
    i32 stowedWeapon;                  // the held-weapon row put away for a station, -1 none
    f32 stationFacing;                 // degrees: the facing wanted at the stand point
    i32 stationTicks;                  // ticks walked towards the stand point
    u32 peekDoorHandle;                // the handle peekDoor had when the peek began
    i32 footstepEvent;                 // the noise event of the last loud footstep, -1 none
    u16 spawnShorts[4];                // written when the character is made: 0x2000, clock - 8, 1, 1
    u32 reserved2[153];
};
static_assert(sizeof(PlayerRecord) == 4728);
static_assert(offsetof(PlayerRecord, flags) == 12);
static_assert(offsetof(PlayerRecord, chrProp) == 28);
static_assert(offsetof(PlayerRecord, controlMap) == 32);
static_assert(offsetof(PlayerRecord, walkSpeed) == 272);
static_assert(offsetof(PlayerRecord, pos) == 316);
static_assert(offsetof(PlayerRecord, eye) == 328);
static_assert(offsetof(PlayerRecord, lookDir) == 340);
static_assert(offsetof(PlayerRecord, facing) == 400);
static_assert(offsetof(PlayerRecord, moveMode) == 420);
static_assert(offsetof(PlayerRecord, gunHand) == 520);
static_assert(offsetof(PlayerRecord, edge) == 2296);
static_assert(offsetof(PlayerRecord, fallVel) == 2336);
static_assert(offsetof(PlayerRecord, drugHitWord) == 1006 * 4);
static_assert(offsetof(PlayerRecord, focusPoint) == 2428);
static_assert(offsetof(PlayerRecord, actionAnim) == 2508);
static_assert(offsetof(PlayerRecord, controlsBlock) == 2564);
static_assert(offsetof(PlayerRecord, actionRequest) == 2684);
static_assert(offsetof(PlayerRecord, psi) == 2744);
static_assert(offsetof(PlayerRecord, padLink) == 2844);
static_assert(offsetof(PlayerRecord, useCandidate) == 2860);
static_assert(offsetof(PlayerRecord, actionSlots) == 3524);
static_assert(offsetof(PlayerRecord, reserved) == 3584);

extern PlayerRecord* currentPlayer;  // the player every per-frame call works on

// ---- Lifecycle ------------------------------------------------------------------------------
void playerPreload();
void playerReset();          // new level: the records in level memory, then playerInitAll
void playerInitAll();        // every record initialised; the other kind of restart
void playerLevelEnd();       // forgets the current player
void playerRespawn(PlayerRecord* player);  // back at a start point with fresh state
void playerChooseSpawn(PlayerRecord* player);
void playerPlaceAtRecord(PlayerRecord* player);
void playerGiveStartWeapon(PlayerRecord* player);
void playerLoadControlMap(PlayerRecord* player);
void playerSetWalkSpeed(PlayerRecord* player, f32 rating);
void playerDrawMarks();

// ---- The tick -------------------------------------------------------------------------------
void playerTick();            // the current player, once per frame
void playerUpdateHeldProps(); // the current player's carried weapon props follow it
// The move step: the mode's handler, the shield upkeep and root motion. newPos receives the
// feet's new point; stick is the body-frame move stick (x forward, y sideways), look the look
// stick, rawX/rawY the move stick as read; speeds in units per tick, directions (x, z).
void playerMoveStep(Vector3* newPos, const f32 stick[2], const f32 look[2], f32 rawX, f32 rawY, f32 sideSpeed,
                    const f32 sideDir[2], const f32 fwdDir[2], f32 fwdSpeed);
// The handlers of the modes above 0x400 (exact values); 0 when the mode is none of them.
i32 playerMovemodeDispatch(Vector3* newPos, const f32 stick[2], const f32 look[2], f32 rawX, f32 rawY,
                           f32 sideSpeed, const f32 sideDir[2], const f32 fwdDir[2], f32 fwdSpeed);
// On-foot movement, one tick.
void playerMovemodeNormal(Vector3* newPos, const f32 stick[2], f32 sideSpeed, const f32 sideDir[2],
                          const f32 fwdDir[2], f32 fwdSpeed);
void playerUpdateCrouchCrawl(Vector3* newPos, const f32 stick[2], f32 sideSpeed, const f32 sideDir[2],
                             const f32 fwdDir[2], f32 fwdSpeed, const Vector3* oldPos);
void playerUpdateCrawl();
void playerApplyRootMotion(const f32 stick[2], f32 sideSpeed, const f32 sideDir[2], const f32 fwdDir[2],
                           f32 fwdSpeed);
// Falling, landing and death.
void playerMovemodeFall(Vector3* newPos);
void playerMovemodeDead(Vector3* newPos);
f32 playerLand();                     // the fall height
void playerGrabWhileFalling();
void playerDie(PlayerRecord* player, const DamageRecord* damage);
// The crawl-space counter that all players share.
i32 playerCrawlSpaceTicks();
void playerResetCrawlSpaceTicks();
void playerRootMotion();
void playerRootVelocity(const PlayerRecord* player, Vector3* out);
void playerUpdateIdlePartner();
void playerCheckOutOfBodyEnd();
void playerUpdateLod();
void playerUpdateRumble();
void playerUpdateMoveInput(const f32 move[2]);
void playerUpdateStats();
void playerUpdateGameOverFade();
void playerUpdateHeadPoint();
void playerUpdateEyeRoom();
// Before the players' updates: the view moves between records 0 and 1 when record 1 wakes
// from or returns to its rest mode; then every record remembers its mode.
void playerFrameHandOver();

// ---- Movement state, heartbeat and hints ----------------------------------------------------
void playerInitMoveState(PlayerRecord* player);
void playerResetTkHold(PlayerRecord* player);
void playerSetLevelAnimSet(PlayerRecord* player);
void playerHeartbeat();
void playerSetHealth(PlayerRecord* player, f32 health);
void playerLevelTickHook(PropRecord* body);
bool playerLevelHasBodyHook();  // the running level takes the body near the player (61, 68, 78)
void playerTrainingHints(PlayerRecord* player);

// ---- Upkeep ---------------------------------------------------------------------------------
void playerUpdateUpkeep();
void playerUpdatePostMove();
void playerFloorWarning(PlayerRecord* player);

// ---- Floor posture and body tilt -------------------------------------------------------------
constexpr u16 PLAYER_FLOOR_SLIDE = 0x2;
constexpr u16 PLAYER_FLOOR_KILL = 0x4;
constexpr u16 PLAYER_FLOOR_CROUCH = 0x20;
constexpr u16 PLAYER_FLOOR_CRAWL = 0x40;
constexpr u16 PLAYER_FLOOR_WARNING = 0x48;
// Wall-face flags the player reads (the low byte's 0x40 is the world's special wall).
constexpr u32 PLAYER_WALL_COVER = 0x10;
constexpr u32 PLAYER_WALL_SLIDE_EDGE = WALL_EDGE_SLIDE;  // the ladders' 0x20 is another record's word
constexpr u32 PLAYER_WALL_THIN = 0x200;
constexpr u32 PLAYER_WALL_NO_RADIUS = 0x400;
constexpr u32 PLAYER_WALL_IGNORED = 0x80000000u;  // the movers pass through the face
constexpr u32 PLAYER_SLOPE_FLAT = 0, PLAYER_SLOPE_UP = 1, PLAYER_SLOPE_DOWN = 2, PLAYER_SLOPE_ACROSS = 3;
void playerUpdateFloorPosture();
void playerSettleBodyTilt();
u32 playerFloorIsSteep();
PropRecord* playerBodyNear(f32 radius);
void playerTiltToFloor(u32 limited);
u32 playerSlopeMove(f32* step);       // step: x, y, z; replaced by its scaled part
void playerApplySlope(f32* newPos);
void playerBodyLeanSample(PlayerRecord* player, f32 value);
u32 playerSlopeKind(const PlayerRecord* player);

// ---- Queries --------------------------------------------------------------------------------
u32 playerCanUsePowers(const PlayerRecord* player);
u32 playerIsUnoccupied(const PlayerRecord* player);
u32 playerIsInCoverIdle();
void playerUpdateHudIcon(PlayerRecord* player);
void playerGetHudIcon(const PlayerRecord* player, i32* icon, f32* fill);
void playerPromptTexts(u32* out1, u32* out2, u32* out3, u32* out4, u32* out5, u32* out8, u32* out11);
u32 playerPromptText(u32 action);     // the prompt of one action, 0 for none
void playerRaiseActionRequest(PlayerRecord* player, PropRecord* object);
void playerClearActionRequest(PlayerRecord* player);
void playerStartFallIfNoFloor(u32 moveResult, const Vector3* velocity);
u32 playerGunReloadOverlay(PropRecord* gun);
u32 playerGunDrawOverlay(PropRecord* gun);
void playerViewButtons(u32 controller);
void playerMeleeGrunt();
// Whether a floor face with a bit of mask is under the player, or one of the rooms about point
// has one with an edge within radius of it. Only a room's faces with a bit of mask are looked
// at, kept a room, unless the kept lists are turned off (tests: the walk of every face).
u32 playerFacesNearPoint(u32 mask, const Vector3* point, f32 radius);
void playerRoomFaceFlagsForTests(bool kept);
u32 playerFloorFlagsAhead(u32 mask, const Vector3* pos, const Vector3* dir, f32 dist);
void playerPostNoise(PlayerRecord* player, f32 seconds);
void playerPowerTick();
PlayerRecord* playerGet(i32 index);   // null outside the records of the level
i32 playerGetCount();
// Null in the no-player mode; else the first record that holds a view, else record 0.
PlayerRecord* playerGetActive();
PlayerRecord* playerGetPrimary();     // record 0 when it has a character
PlayerRecord* playerGetArray();
PlayerRecord* playerGetRecords();
// The record's view; without one the active record's; null for none.
CameraRecord* playerGetView(const PlayerRecord* player);
bool playerViewTargetEmpty(const PlayerRecord* player);
u32 playerGetFlagBit31(const PlayerRecord* player);
u32 playerIsProjectingSpirit();
u32 playerIsPossessingChr();
i32 playerIsOutOfBody();
bool playerIsSpiritOrIdle(const PlayerRecord* player);
PlayerRecord* playerSetMovemode(PlayerRecord* player, u32 mode);  // nothing while dead
void playerSetPosition(PlayerRecord* player, const Vector3* point, u32 settle);
void playerCopyPlacement(PlayerRecord* dst, const PlayerRecord* src);
// A line on the current player's character: range 15, priority word 7, after `delay` seconds;
// b names no callback, c is its argument.
void playerSay(i32 soundId, f32 delay, u32 b, u32 c);
void playerSayNow(i32 soundId, i32 delay, u32 force);
bool playerIsSpeechIdle(const PlayerRecord* player);
void playerClearMoveInput(PlayerRecord* player);
PropRecord* playerGetThreatProp(const PlayerRecord* player, i32 n);  // always null
void playerShakeCamera(PlayerRecord* player, f32 duration, f32 amplitude, f32 c);
// 1 when the object may be chosen as a target by the current player (the target scan).
u32 playerIsTargetCandidate(const PropRecord* object);
// The player's position and view direction, for placement queries; false without a character.
bool playerGetPlacement(const PlayerRecord* player, f32* position, f32* direction);
i32 playerGetPad(const PlayerRecord* player);  // the pad index the character stands on, -1 none

void playerSetDefaultControls(u32 scheme, ControlMap* map);  // schemes 0, 1, 3; others all 0
// The current player's entry ANDed with the buttons.
u32 playerControlIsIn(u32 entry, u32 buttons);
// An axis entry (48..59): its stick axis, or without one its two fallback buttons (+1, -1).
f32 playerControlAxis(const PlayerRecord* player, u32 entry);
u32 playerAnyCommandPressed();  // 1 when a command button went down this tick, else 2

// What the head-up display asks of a player each tick: the reticle kind (-1 no HUD, 1
// ordinary, 23 in a script cutscene, ...) and the value that goes with it.
void playerGetHudMarker(const PlayerRecord* player, i32* kind, f32* value);
// Test hook: a player record's marker fixed to a kind and value (kind below -1: computed again).
void playerSetHudMarkerForTests(i32 playerNum, i32 kind, f32 value);
void playerClearTargetCount(PlayerRecord* player);  // the target count word of a player other than 0
void playerHeadOverlay();  // the overlay state machine, once per view

// Starts an animation on the current player's character; an unstarted action request is
// withdrawn (kept during the walk to a stand point unless the animation has flag 0x8).
void playerSetAnim(u32 anim, f32 blend);
void playerForgetActionRequest(PlayerRecord* player, u32 anim);

// The gun-pose code's name for the aim-pose request of the player whose character the object is.
void playerSetAimMode(PropRecord* object, i32 mode, f32 transition);
