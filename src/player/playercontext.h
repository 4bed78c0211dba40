// The player's context actions: which action each of the eleven action slots offers this
// tick (from the move mode, the posture and the ladders, edges, doors, switches and
// cupboards around the player), when the automatic slot fires, and the handlers of the
// player's own actions.
#pragma once
#include "core/types.h"

struct PropRecord;
struct WallEdge;

constexpr i32 PLAYER_ACTION_SLOTS = 11;
constexpr i32 PLAYER_SLOT_USE = 0, PLAYER_SLOT_STANCE = 1, PLAYER_SLOT_USE2 = 2, PLAYER_SLOT_4 = 3,
              PLAYER_SLOT_KNIFE = 6, PLAYER_SLOT_8 = 7, PLAYER_SLOT_POWER = 8, PLAYER_SLOT_AUTO = 9;

enum PlayerAction : u32 {
    PLAYER_ACT_HANG_GROUND = 1, PLAYER_ACT_HANG = 2, PLAYER_ACT_LADDER_ON_BOTTOM = 4, PLAYER_ACT_LADDER_ON_TOP = 5,
    PLAYER_ACT_LADDER_ON_TOP_FLUSH = 6, PLAYER_ACT_LEAN_IN = 7, PLAYER_ACT_LEAN_OUT = 8,
    PLAYER_ACT_CORNER_STEP_OUT = 9, PLAYER_ACT_VAULT = 10, PLAYER_ACT_VAULT_DROP = 11, PLAYER_ACT_JUMP_DOWN = 12,
    PLAYER_ACT_CLIMB_UP = 13, PLAYER_ACT_STAND = 14, PLAYER_ACT_CROUCH = 15, PLAYER_ACT_CRAWL = 16,
    PLAYER_ACT_LADDER_OFF_TOP = 17, PLAYER_ACT_LADDER_OFF_TOP_FLUSH = 18, PLAYER_ACT_LADDER_OFF_BOTTOM = 19,
    PLAYER_ACT_LADDER_LET_GO = 20, PLAYER_ACT_LADDER_JUMP_OFF = 21, PLAYER_ACT_PULL_UP = 22,
    PLAYER_ACT_HANG_LET_GO = 23, PLAYER_ACT_CATCH_LADDER = 24, PLAYER_ACT_TAKE_SHIELD = 25,
    PLAYER_ACT_DROP_BODY = 27, PLAYER_ACT_SHIELD_SHOVE = 28, PLAYER_ACT_SHIELD_RELEASE = 29,
    PLAYER_ACT_SHIELD_KILL = 30, PLAYER_ACT_CUPBOARD_LEAVE = 32, PLAYER_ACT_DOOR_OPEN = 33,
    PLAYER_ACT_DOOR_CLOSE = 34, PLAYER_ACT_USE = 37, PLAYER_ACT_USE_PROP = 38, PLAYER_ACT_GUN_MELEE = 39,
    PLAYER_ACT_BARGE = 40, PLAYER_ACT_KNIFE = 43, PLAYER_ACT_KNIFE_COMBO = 44, PLAYER_ACT_PUNCH = 45,
    PLAYER_ACT_POWER_USE = 46, PLAYER_ACT_POWER_SELECT = 47, PLAYER_ACT_AIM = 48, PLAYER_ACT_TERMINAL_EXIT = 49,
    PLAYER_ACT_TERMINAL_STEP = 52, PLAYER_ACT_GET_UP = 53, PLAYER_ACT_CORNER_LEAN_STOP = 54,
    PLAYER_ACT_COVER_LEAVE = 55, PLAYER_ACT_READ_EXIT = 57, PLAYER_ACT_PAGE_BACK = 58,
    PLAYER_ACT_PAGE_FORWARD = 59, PLAYER_ACT_PEEK_VIEW = 60, PLAYER_ACT_PEEK_VIEW_END = 61,
    PLAYER_ACT_DOOR_PEEK = 62, PLAYER_ACT_PEEK_END = 63, PLAYER_ACT_POSSESS = 64, PLAYER_ACT_IDLE_FIDGET = 66,
    PLAYER_ACT_RETURN_TO_BODY = 67, PLAYER_ACT_MENU = 68, PLAYER_ACT_RELOAD = 69, PLAYER_ACT_LEVEL = 70,
};

// Reasons that clear the slots (playerActionsApplyBlockers).
constexpr u32 PLAYER_BLOCK_BODY_LEFT = 0x2, PLAYER_BLOCK_SETUP = 0x4, PLAYER_BLOCK_ALIGNED = 0x8,
              PLAYER_BLOCK_DOMINANT_ANIM = 0x10, PLAYER_BLOCK_TRACK_ANIM = 0x20, PLAYER_BLOCK_WALK_TO = 0x40,
              PLAYER_BLOCK_PAUSED = 0x80, PLAYER_BLOCK_INVENTORY = 0x100, PLAYER_BLOCK_GUN_HAND = 0x200,
              PLAYER_BLOCK_PROJECTING = 0x400, PLAYER_BLOCK_STANCE_CHANGE = 0x800, PLAYER_BLOCK_ANIM_GROUP = 0x1000;

// Fills the eleven slots of the current player (slots[0] is slot 1); mode is the
// dispatcher's button summary (1 a command went down this tick, else 2). The candidate
// usable prop is stored in the record's `useCandidate`.
void playerFindActions(u32 mode, u32 slots[PLAYER_ACTION_SLOTS]);
u32 playerGetPromptText();              // the prompt chosen with the candidate usable prop
bool playerAutoActionDue(u32 slot10);   // the automatic slot fires this tick
bool playerActionsFree(u32 mode);       // no blocker in force
// Clears the slots for every reason in force; answers the reason bits.
u32 playerActionsApplyBlockers(u32 mode, u32 slots[PLAYER_ACTION_SLOTS]);
// The edge tests of the current player.
bool playerEdgeClimbable(const WallEdge* edge);
// floorFlag: 1 the floor beyond lies within 0.2 of the player's height, 0 lower, -1 none.
bool playerEdgeVaultable(const WallEdge* edge, f32 distance, i32* floorFlag);
// The body can move from `pos` to the point (on the ground plane, within factor x radius).
bool playerReachTest(const f32 point[3], f32 factor);
u32 playerMaybeFidget();                // 1 when a fidget started
bool playerIsFidgeting();
// The candidates of the last decision (tests and the dispatcher's handlers).
const WallEdge* playerCandidateEdge();
PropRecord* playerCandidateProp();
// Runs the handler of one of the player's own actions (ids 1-30, 53-69); forward and side
// reach the stance handlers. False for an id handled elsewhere.
bool playerRunAction(u32 id, f32 forward, f32 side);
