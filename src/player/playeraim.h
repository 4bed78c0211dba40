// Where the player aims: the aim stance and its weight, the upper-body aim pose, the first-person
// view, the look direction and look point, the gaze the guards see, the third-person aim tuning
// and the target scan that picks what the gun or the power aims at.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

// The aim point's offset from the view centre, about -1 .. 1 on each axis (the smoothed
// first-person look offsets).
void playerGetAimOffset(const PlayerRecord* player, f32* x, f32* y);

// ---- Aim poses ---------------------------------------------------------------------------------
constexpr u32 PLAYER_POSE_NONE = 0, PLAYER_POSE_GUN = 1, PLAYER_POSE_POWER = 2, PLAYER_POSE_NOISE = 8,
              PLAYER_POSE_HANDLING = 16;
void playerRequestPose(PlayerRecord* player, u32 pose, f32 blend);
void playerGetPose(const PlayerRecord* player, u32* pose, u32* modelWord);
void playerUpdatePose(PlayerRecord* player);
u32 playerGunHandlingDone();
// The requested pose of the player whose character the object is; 0 for other objects.
i32 playerRequestedPoseOf(const PropRecord* object);

// ---- The per-frame update, look and gaze --------------------------------------------------------
void playerUpdateAimAndTarget();
void playerUpdateLookPoint();
void playerUpdateLookDirection(const f32 look[2]);
void playerUpdateGazeEvent(PlayerRecord* player, u32 active);
void playerUpdateGazeEventNow(PlayerRecord* player);

// ---- First person ---------------------------------------------------------------------------------
u32 playerIsFirstPerson(const PlayerRecord* player);
u32 playerCurrentIsFirstPerson();
void playerEnterFirstPerson(PlayerRecord* player);
void playerStartFirstPerson();
void playerLeaveFirstPerson(PlayerRecord* player);
void playerStopFirstPerson();
void playerEnterFirstPersonLook(PlayerRecord* player);
void playerToggleFirstPerson();
u32 playerFirstPersonTogglePressed();

// ---- Aim queries -------------------------------------------------------------------------------------
u32 playerIsAimHeld();
u32 playerAimFirePressed();
u32 playerAimFireHeld();
u32 playerCanAimNow();
u32 playerIsAiming();
u32 playerIsScopeAim();
u32 psiAnyPowerAvailable();
// The current player's character holds a gun.
bool playerHoldsGun(const PlayerRecord* player);

// ---- Third-person aim tuning ---------------------------------------------------------------------
void playerUpdateThirdPersonAim();
f32 psiClampHoldDistance(i32 room, const Vector3* eye, const Vector3* direction, f32 wanted);
// The aim origin and distance that the look point uses.
const Vector3& playerAimOrigin();
f32 playerAimDistance();

// ---- Target scanning and selection ---------------------------------------------------------------
constexpr i32 PLAYER_TARGET_CANDIDATES = 50;
constexpr i32 PLAYER_TARGET_MARKERS = 8;
constexpr i32 PLAYER_FP_TARGETS = 70;
struct PlayerTargetMarker {
    u32 handle;
    f32 dirX, dirY;                   // unit screen direction from the reference, (0, 0) at it
    f32 score;
};
void playerTargetScan();
u32 playerIsTargetCandidate(const PropRecord* object);
void playerAutoTargetChr(const Vector3* direction, f32 threshold);
void playerAutoTargetChrAhead();
void playerChooseMarkerAhead(PlayerTargetMarker* markers, const Vector3* direction, f32 threshold);
PropRecord* playerTargetMarkerInDirection(f32 x, f32 y);
u32 playerFirstPersonTargetScan(f32 offsetX, f32 offsetY, PropRecord** out);
u32 playerShouldDropTarget(PlayerRecord* player);
u32 playerGetTargetPoint(Vector3* out);
// Rays from the view (view room) or the eye (eye room) to an object's focus or to a point, the
// player, its hands and the target made non-solid for the cast; true when nothing is hit.
u32 playerLineOfSight(PropRecord* object);
u32 playerLineOfSightFromEye(PropRecord* object);
u32 playerLineOfSightToPoint(const Vector3* point);
u32 playerLineOfSightToPointFromEye(const Vector3* point);
u32 playerLineOfSightCentre(PropRecord* object);
u32 playerLineOfSightCentreFromEye(PropRecord* object);
// Through a view-projection matrix into a viewport (centre x, centre y, half width, half
// height): 1 with the screen point and 1 / w when the point is inside.
u32 playerProjectToScreen(const f32* viewProjection, const f32 viewport[4], const Vector3* point, f32* x, f32* y,
                          f32* invW);
void playerTargetReset();
void playerTargetScanReset();
// The target steps of the per-frame update (the current player).
void playerUpdateTargetSteps(u32 firstPersonAtStart);
// What tests read of the scan.
i32 playerTargetScanPhase();
i32 playerTargetCandidateCount();
i32 playerTargetCandidates(u32* handles, i32 max);  // the listed handles in order; how many
// Test hook: the collect looks for each object among the candidates listed so far instead of
// reading the marks of the handles it listed.
void playerTargetCollectWalksForTests(bool walks);
i32 playerTargetMarkerCount();
const PlayerTargetMarker* playerTargetMarkers();
// Test hook: the markers as a ranking would leave them.
void playerTargetSetMarkersForTests(const PlayerTargetMarker* markers, i32 count);
// The scan's next phase set by hand (benchmarks rank the same candidates again and again).
void playerTargetSetPhaseForTests(i32 phase);
i32 playerFirstPersonScanEntryCount();  // the first-person scan's collected entries
// The first-person scan's entries not tried yet, in the order its next steps try them: up to
// `max` object handles and squared screen distances; answers how many.
i32 playerFirstPersonScanOrder(u32* handles, f32* distSq, i32 max);
// The entries as the collecting step left them, in the order collected (handle, squared screen
// distance, point); answers how many.
i32 playerFirstPersonScanEntries(u32* handles, f32* distSq, Vector3* points, i32 max);
// Test hook: the collecting step tests 8 or 4 objects at a time, or 1 by the plain walk that
// reads every rule from the record (0: as the processor allows).
void playerFirstPersonScanWidthForTests(i32 width);
