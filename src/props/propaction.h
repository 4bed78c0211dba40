// Prop action lists: scripted reactions of props touched by a power. Each prop may own an action
// block (the touch and its level) and an ordered list of actions, each a handler with its state
// words, prerequisites and triggers; the late pass runs the list of each active prop.
#pragma once
#include "core/types.h"

struct PropRecord;
struct PropAction;
typedef void (*PropActionFn)(PropRecord* prop, PropAction* action);

constexpr i32 PROP_ACTION_BLOCKS = 200, PROP_ACTIONS = 350;
constexpr u32 PROP_ACTION_DONE = 0x2;       // never runs again
constexpr u32 PROP_ACTION_FINISHED = 0x4;   // satisfies the actions that wait for it
constexpr u32 PROP_ACTION_KEEP = 0x8;       // keeps running after its trigger
constexpr u32 PROP_ACTION_UNTOUCHED = 0x10; // starts without a touch

struct PropAction {
    Fn32<PropActionFn> handler;
    u32 state[10];            // the handler's parameters and working words
    u32 actionFlags;          // PROP_ACTION_* (a byte in a word)
    f32 elapsed;              // seconds the action has run
    Ptr32<PropAction> prereqs[3];
    i32 prereqCount;
    f32 touchTrigger;         // seconds of touch that finish it, -1 none
    f32 fullTrigger;          // seconds at the full touch level that finish it, -1 none
    Ptr32<PropAction> next;
};
static_assert(sizeof(PropAction) == 80);

struct PropActionBlock {
    Ptr32<PropAction> firstAction;
    u32 toucher;              // handle of the character touching the prop
    i32 touchFrame;           // frame of the latest touch, -666 none
    i32 touchStartFrame;      // frame the current touch began, -666 none
    f32 riseRate, fallRate, floorLevel;
    f32 touchTime;            // seconds of uninterrupted touch
    f32 fullTime;             // seconds at the full touch level
    u32 blockFlags;           // a byte in a word, read by the powers
    u32 holder;               // handle of a character holding the prop, 0 none
    f32 holdTime;             // seconds of that hold left
};
static_assert(sizeof(PropActionBlock) == 48);

void propActionsReset();
void propActionsRestart();
// The next block, linked to the prop; null when all are taken.
PropActionBlock* propActionBlockCreate(PropRecord* prop, f32 riseRate, f32 fallRate, f32 floorLevel, u32 blockFlags);
PropActionBlock* propActionBlockOf(const PropRecord* prop);
// The next action, at the end of the prop's list; null without a block or with all taken.
PropAction* propActionAdd(PropRecord* prop, PropActionFn handler);
void propActionAddPrerequisite(PropAction* action, PropAction* other);
void propActionSetTriggers(PropAction* action, f32 fullTrigger, f32 touchTrigger, u32 repeat);
PropAction* propActionFind(PropRecord* prop, PropActionFn handler);
void propActionResetAll(PropRecord* prop);
void propActionSetHold(PropRecord* prop, f32 seconds, PropRecord* character);
void propActionsRun(PropRecord* prop);

// The touch level at which an action counts as touched in full, and the handlers' factor k for
// a level (1 at the full level).
constexpr f32 PROP_TOUCH_FULL = 0.03f;
inline f32 propActionTouchFactor(f32 level) { return 33.333336f * level; }

// The handlers level code builds its lists from; their state words, in order:
//   wobble: lift, previous lift (working words, 0 to start)
//   knock: stage, motion descriptor id, strength, direction x, y, z, spread, model point or -1,
//          sound or -1, done time
//   move to: motion descriptor id or 0, offset x, y, z, target x, y, z, stored distance
//   swing: stage, bone bytes (up to 4, low byte first), bone count, model points A and B of the
//          axis, sound at the upper end, sound at the lower end (-1 none)
//   sound burst: effect bits, explosion kind row, first sound, sound count
// A handler that ends its action marks it done and finished, so its dependants start.
void propActionWobble(PropRecord* prop, PropAction* action);
void propActionKnock(PropRecord* prop, PropAction* action);
void propActionMoveTo(PropRecord* prop, PropAction* action);
void propActionSwing(PropRecord* prop, PropAction* action);
void propActionSoundBurst(PropRecord* prop, PropAction* action);
