// What the cameras read and write of a player: its eye, look, room, flag words, cover and
// the zone words, one block per player record. A player with a character fills its block
// from its record every tick; a view without a character (and a camera test) places the
// point itself.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct CameraRecord;
struct CameraSetup;
struct PlayerRecord;
struct PropRecord;
struct WallEdge;

constexpr i32 CAM_PLAYER_SLOTS = 4;

constexpr u32 CAMPLAYER_EYE_FOLLOWS = 0x8;     // an eye camera follows the body
constexpr u32 CAMPLAYER_COVER = 0x20;
constexpr u32 CAMPLAYER_COVER_EDGE = 0x80;
constexpr u32 CAMPLAYER_HOLDING = 0x180;

struct CamPlayer {
    Vector3 position;          // feet
    Vector3 cameraPoint;       // the eye
    Vector3 lookDirection;
    Vector3 focusPoint;        // the body's aim point for the cameras
    Vector3 zonePoint;         // where the zone search looks
    Vector3 headPoint;
    Vector3 aim;
    Vector3 smoothedPivot;
    i32 room;
    u32 flags;
    u32 moveMode;
    u32 moveState;
    f32 viewYaw, viewPitch;    // degrees
    f32 speed;                 // the character's speed value (follow camera turn rate)
    i32 zoneCameraWord;
    i32 cameraReset;
    CameraSetup* zoneSetup;
    CameraSetup* zoneSetupNext;
    u32 centreOnce;            // one shot: the zone search uses the body's centre
    i32 orbitTicks;
    f32 orbitYaw, orbitPitch;  // degrees
    Vector3 coverA, coverB;    // the cover edge in x and z
    f32 sideValue;             // which way along the cover edge the pivot moves
    f32 sideLeft, sideRight;   // how far
    f32 bodyYaw;               // degrees
    f32 turnRequest, turnSmoothed;  // the up-down turn request of the aim and its smoothed value
    const WallEdge* wallEdge;  // the wall edge the player is in cover against, null when none
    i32 introState[2];         // set to 6 at the end of an intro track
    bool placed;               // the stand-in point has been put in the level
    u32 aiming;                // the ready stance: the player's view keeps the aim camera
};

// The block of the player whose record this is; null for no player.
CamPlayer* camPlayerGet(const PlayerRecord* player);
// The block of the player whose view the camera is; a player camera of a level without
// player records uses block 0; null for any other camera.
CamPlayer* camPlayerOfView(const CameraRecord* cam);
// The player that owns a body (its character object); null for any other object.
PlayerRecord* camPlayerOfBody(const PropRecord* body);
PropRecord* camPlayerBody(const PlayerRecord* player);

void camPlayerReset();                                  // level start and restart
// Sets or clears the eye bit of a block. The bit belongs to the player's own flags word, which
// the block copies every tick, so for a player in first person the change goes into the record
// too (there it marks aiming through the eye).
void camPlayerSetEyeFollows(CamPlayer* p, bool on);
// Puts the stand-in point at a position (feet); the eye, focus and zone points follow.
void camPlayerPlace(CamPlayer* p, const Vector3* feet, i32 room);
// The per-frame camera choice of a player's view without a character: asks the zones for
// the view's setup and applies it.
void camPlayerChooseSetup(CameraRecord* cam);

// The characters the aim and follow cameras keep out of, in slot order (players first).
// Until characters spawn the list is what a test gives it.
struct CamCharacter {
    Vector3 foot;
    f32 height;                // the character type's height
    bool player;
};
constexpr i32 CAM_CHARACTERS_MAX = 54;
const CamCharacter* camCharacters(i32* count, i32* players);
void camCharactersSet(const CamCharacter* list, i32 count, i32 players);

// The aim camera's aim while the current player is in cover or against a cover edge, for the
// player of the block q.
void camAimDirection(CamPlayer* q, Vector3* out);
