// The AI core: the behaviour word with its deferred switch, the numbered messages through one
// fixed chain of handlers, the per-character AI update and the global ticks, and the services
// that turn an animation's root motion into steps on the floor, falls and turns.
#pragma once
#include "core/types.h"

struct PropRecord;
struct ChrRecord;

// ---- The behaviour word ---------------------------------------------------------------------
// One bit of a 64-bit word kept as two u32 (low: behaviours 0-31, high: 32-63). Every
// dispatch compares the whole word with one bit: a word of several bits matches nothing.
struct AiBehaviourMask {
    u32 lo;
    u32 hi;
};
constexpr u64 aiBit(i32 n) { return n >= 0 && n < 64 ? 1ull << n : 0; }
constexpr AiBehaviourMask aiMask(i32 n) { return {static_cast<u32>(aiBit(n)), static_cast<u32>(aiBit(n) >> 32)}; }
constexpr u64 aiWord(u32 lo, u32 hi) { return static_cast<u64>(hi) << 32 | lo; }
constexpr u64 aiWord(const u32 w[2]) { return aiWord(w[0], w[1]); }

enum AiBehaviour : i32 {
    AIB_FIGHT = 0,
    AIB_PURSUE = 1,
    AIB_DEAD = 2,
    AIB_SPAWNED = 3,
    AIB_UNSTICK = 5,
    AIB_RETURN = 6,
    AIB_DORMANT = 7,
    AIB_COVER_FIGHT = 8,
    AIB_TO_SCRIPTS = 9,
    AIB_NO_ROUTE = 12,
    AIB_GUARD_POST = 13,
    AIB_RESUME_DEFAULT = 14,
    AIB_STAND_DOWN = 15,
    AIB_ON_FIRE = 16,
    AIB_USE_SWITCH = 17,
    AIB_WAIT_BELOW = 18,
    AIB_TAKE_COVER = 20,
    AIB_COWER = 23,
    AIB_KNOCKED_OUT = 24,
    AIB_PSI_PAIN = 25,
    AIB_HEAR_NOISE = 26,
    AIB_BOUNDARY = 27,
    AIB_INVESTIGATE = 28,
    AIB_REELING = 29,
    AIB_RADIO = 30,
    AIB_SPECIAL_WALL = 31,
    AIB_HAND_DOOR = 32,
    AIB_RUN_SCRIPTS = 33,  // STATE_RUN_SCRIPTS
    AIB_SEARCH_HIDING = 34,
    AIB_FOLLOW = 35,
    AIB_HELD = 36,
    AIB_SEATED = 37,
    AIB_APE_DOOR = 38,
    AIB_SWAT_FLIES = 39,
    AIB_KNOCKED_DOWN = 40,
    AIB_SQUAD_A = 41,
    AIB_SQUAD_B = 42,
    AIB_SNIPER = 43,
    AIB_PSI_THROW = 44,
    AIB_HEALED = 45,
    AIB_CONTAINER = 46,
};

// ---- Messages -------------------------------------------------------------------------------
enum AiMessage : i32 {
    AIMSG_DAMAGE_IMMUNE = 1,
    AIMSG_DAMAGE = 2,
    AIMSG_HURT = 3,
    AIMSG_FLINCH = 4,
    AIMSG_TARGET_NOTICED = 5,
    AIMSG_DYING = 6,
    AIMSG_DIED = 7,
    AIMSG_DEATH_ANIM = 8,
    AIMSG_REMOVED = 9,
    AIMSG_TURN = 10,
    AIMSG_STAND_DOWN = 11,
    AIMSG_PRE_UPDATE = 12,
    AIMSG_SPAWNED = 13,
    AIMSG_NO_ROUTE = 14,
    AIMSG_APPROACH = 15,
    AIMSG_TARGET_VISIBLE = 16,
    AIMSG_MAY_FIRE = 17,
    AIMSG_LOOK = 18,
    AIMSG_ENTERED = 2001,
    AIMSG_RESUMED = 2002,
    AIMSG_LEAVING = 2003,
    AIMSG_SAVE_STATE = 2004,  // never along the chain: the checkpoint save calls the handler dispatch
    AIMSG_EVENT = 2005,
    AIMSG_BUSY_QUERY = 2006,
    AIMSG_SCRIPT_TAKE = 2007,
    AIMSG_BLAST = 2008,
    AIMSG_PSI = 2009,
    AIMSG_PSI_TARGET_QUERY = 2010,
    AIMSG_TARGETABLE_QUERY = 2011,
    AIMSG_HIT_REACTION = 2012,
    AIMSG_OBJECT_NOTICED = 2013,
    AIMSG_FIRE = 2014,
    AIMSG_LINE_BLOCKED = 2015,
    AIMSG_PROVOKED = 2016,
    AIMSG_PLAYER_MELEE = 2017,
    AIMSG_HURT_SOUND = 2018,
    AIMSG_ALERT_SEEN = 2019,
    AIMSG_AIMED_AT = 2020,
    AIMSG_ALARM_QUERY = 2021,
    AIMSG_INVESTIGATE_DONE = 2022,
    AIMSG_STAND_ANIM = 2023,
    // 2024 is never sent.
    AIMSG_PLAYER_TOUCH = 2025,
    AIMSG_SCRIPT_SIGHTING = 2026,
    AIMSG_SEARCH_ZONE = 2027,
    AIMSG_IMPACT = 2028,
    AIMSG_TARGET_CHANGED = 2029,
    AIMSG_BODY = 2030,
    AIMSG_POST_UPDATE = 2031,
    AIMSG_MELEE_STEP = 2032,
    AIMSG_PLAYER_SEES = 2033,
    AIMSG_PSI_HEAL = 2034,
    AIMSG_GUN_EVENT = 2035,
    AIMSG_STAGGER_QUERY = 2036,
    AIMSG_HUD_QUERY = 2037,
    AIMSG_PROJECTILE = 2038,
    AIMSG_WAKING = 2039,
    AIMSG_EXPLOSION_HIT = 2040,
    AIMSG_AIM_START = 2041,
    AIMSG_AIM_PREPARE = 2042,
    AIMSG_POSSESSION_END = 2043,
    AIMSG_POSSESSED = 2044,
    AIMSG_LOOK_HEIGHT = 2045,
    AIMSG_DOOR = 2046,
    AIMSG_SCRIPT_RELEASED = 2047,
};

// Answers: 0 not handled, -2 handled but let the others see it too; anything else ends the chain.
constexpr i32 AIMSG_GO_ON = -2;

// Every handler of the chain has this form.
typedef i32 (*AiMessageHandler)(PropRecord* object, i32 code, void* argPtr, i32 arg);

// Record flags the core uses by name.
constexpr u32 AI_FLAGS3_RESUME = 0x10;           // the next entry resumes (2002) instead of starting
constexpr u32 AI_FLAGS1_DORMANT = 0x80;

void aiSetBehaviour(ChrRecord* chr, u32 maskLo, u32 maskHi);
inline void aiSetBehaviourBit(ChrRecord* chr, i32 bit) { aiSetBehaviour(chr, aiMask(bit).lo, aiMask(bit).hi); }
void aiSetBehaviourStep(ChrRecord* chr, u32 step);
void aiApplyPendingBehaviour(PropRecord* object);
i32 aiSendMessage(PropRecord* object, i32 code, void* argPtr, i32 arg);
i32 aiBehaviourHandlerDispatch(PropRecord* object, u32 maskLo, u32 maskHi, i32 code, void* argPtr, i32 arg);
void aiBehaviourUpdateDispatch(PropRecord* object);
bool aiBehaviourIs(const ChrRecord* chr, i32 bit);   // the current word is exactly that bit
const char* aiBehaviourName(u32 lo, u32 hi);          // empty for none or several bits

// ---- The fixed handlers of the chain ----------------------------------------------------------
i32 aiMessagePreHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
i32 aiKindMessageHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
i32 aiProvocationHandler(i32 code, void* argPtr, i32 arg);
i32 aiEffectKindHandler(i32 code, PropRecord* object, void* argPtr, i32 arg);
i32 aiDefaultMessageHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
u32 aiGetProvoked();
void aiSetProvoked(u32 value);

// ---- The AI update and the global ticks -------------------------------------------------------
constexpr i32 AI_GUARD_POST_ROWS = 100;  // as AI_GUARD_POSTS of the character core's view
constexpr i32 AI_SHOOTERS = 10;

void aiUpdate(PropRecord* object);
void aiEarlyTick();
void aiGlobalTick();
void aiLateTick();
void aiNoteShooter(u32 handle);
void aiPlayerPadService();
void aiChooseSteerTurn();
i32 aiSteerTurnHolder();
void aiSetSteerTurnHolder(i32 slot);
i32 aiLevelFunctionIndex();
i32 aiShooterCount(i32 previous);        // previous 1: the other buffer (last frame's shooters)
u32 aiShooterAt(i32 previous, i32 index);
// The AI's per-level state the reset starts from: the rotating slot and steering holder at the
// player count, no rows, no shooters, the counters at 0.
void aiFrameReset();
i32 aiSlotCount();                        // AI slots in use
void aiSetSlotCount(i32 count);           // clamped to 0..min(50, 54 - players)

// ---- Movement by animation, falling and turning ------------------------------------------------
void aiMoveByAnimation(PropRecord* object);
i32 aiAnimPlacement(PropRecord* object);
void aiFallStep(PropRecord* object);
void aiTurnService(PropRecord* object);
void aiLocomotionAnim(PropRecord* object);
i32 aiCanSteer(PropRecord* object);
void aiStandToWalk(PropRecord* object);
void aiPatrolWalkService(PropRecord* object, u32 options);
i32 aiPatrolWalkAllowed(PropRecord* object, i32 check);
// The playback speed that makes an animation's root travel match a ground speed in units per
// second: frames x |speed| / (|displacement per cycle| x 60.06006); 1.0 for no demand or no
// displacement.
f32 aiSpeedMatch(i32 frames, f32 displacement, f32 speed);
// Whether the locomotion sets every speed-matched track's speed afresh each frame (the plain
// form the kept speeds are checked against).
void aiSpeedMatchSetPlain(bool on);

// ---- The behaviour switch and the default behaviour --------------------------------------------
void aiBehaviourSwitch(PropRecord* object);
void aiReturnToSavedBehaviour(PropRecord* object);
void aiReturnToDefaultBehaviour(ChrRecord* chr);
void aiEnterDefaultBehaviour(PropRecord* object);
void aiReactToObject(PropRecord* object, PropRecord* other);
i32 aiOnShot(PropRecord* object, i32 hand, void* shot);
void aiApproachSeat(PropRecord* object, PropRecord* seat);
