// Players: the player records, the current player, and what the game flow asks of them.
#pragma once
#include "core/types.h"

struct CameraRecord;
struct PropRecord;

constexpr u32 PLAYER_MOVE_DEAD = 0x20;
constexpr u32 PLAYER_MOVE_REMOTE = 0x1000000;  // the partner's rest mode and the projected spirit
constexpr u32 PLAYER_STATE_DEAD = 0x20;

// The record's leading fields and the words the frame loop and the level services touch;
// the movement, aiming and power state behind them belong to the player code.
struct PlayerRecord {
    i32 controller;                    // below 0: no controller
    i32 playerNum;                     // -1: not in play
    Ptr32<CameraRecord> view;
    u32 flags;
    u32 flags2;
    u32 prevFlags;
    u32 prevFlags2;
    Ptr32<PropRecord> chrProp;         // the player's character, null when it has none
    u32 moveMode;
    u32 moveMode2;                     // the secondary mode word
    u32 state;                         // PLAYER_STATE_DEAD
    Ptr32<CameraRecord> parkedView;    // the view while the player is out of its body
    Ptr32<PropRecord> possessedProp;
    u32 trackedWord;
    u32 trackedPrevious;
    u8 rest[4728 - 60];
};
static_assert(sizeof(PlayerRecord) == 4728);

extern PlayerRecord* currentPlayer;  // the player every per-frame call works on

void playerPreload();
void playerReset();          // new level: the records, record 0 with a view
void playerRestartAfter();
void playerLevelEnd();
void playerUpdate();
void playerUpdateRooms();
void playerDrawMarks();

PlayerRecord* playerGet(i32 index);   // null outside the records of the level
i32 playerGetCount();
// The first record whose view is set, else record 0; null in cutscene mode or without records.
PlayerRecord* playerGetActive();
CameraRecord* playerGetView(const PlayerRecord* player);  // null for no player
void playerRespawn(PlayerRecord* player);  // puts a human player in at its start
i32 playerIsOutOfBody();
// 1 when the object may be chosen as a target by the current player (the target scan).
u32 playerIsTargetCandidate(const PropRecord* object);                   // 1 when the first player is out of its body
// The player's position and view direction, for placement queries; false without a character.
bool playerGetPose(const PlayerRecord* player, f32* position, f32* direction);
i32 playerGetPad(const PlayerRecord* player);  // the pad index the character stands on, -1 none

// A profile's controller map: one word per control action (button masks, or axis codes
// 1..4 for actions 48..59).
struct ControlMap {
    u32 action[60];
};
static_assert(sizeof(ControlMap) == 240);
void playerSetDefaultControls(u32 scheme, ControlMap* map);

// What the head-up display asks of a player each tick: the reticle kind (-1 no HUD, 1
// ordinary, 23 in a script cutscene, ...) and the value that goes with it.
void playerGetHudMarker(const PlayerRecord* player, i32* kind, f32* value);
// Test hook: a player record's marker fixed to a kind and value (kind below -1: computed again).
void playerSetHudMarkerForTests(i32 playerNum, i32 kind, f32 value);
void playerClearTargetCount(PlayerRecord* player);  // the target count word of a player other than 0
void playerHeadOverlay();  // the overlay state machine, once per view
void playerPageDraw();     // the text page the player reads

// Sets the player's aim mode with a transition value (does nothing until aiming is built).
void playerSetAimMode(PropRecord* object, i32 mode, f32 transition);
