// The context-action dispatcher: once per tick for the current player the finder offers the
// slot actions, the first matching rule picks at most one of them, its handler runs, and the
// power button's state goes on to the powers. Also the interaction target of a use action.
#include "player/playerdispatch.h"

#include "player/player.h"
#include "player/playercontext.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/lang.h"
#include "core/time.h"
#include "hud/hud.h"
#include "hud/terminals/term.h"
#include "model/obinstance.h"
#include "player/playershot.h"
#include "player/playerstation.h"
#include "player/readable.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/prop.h"
#include "props/switch.h"
#include "sound/sound.h"
#include "weapon/gun.h"

namespace {

// Turns the controller's buttons into at most one context action per call. playerDispatchActions
// clears the eleven slots, has the finder fill them, lets choose pick by rule order, runs the pick
// through runAction and then always calls powerTail, which reads the slots and buttons for itself.
// choose also sets s_requestHeld, which runAction depends on, so the two must run in that order.
// Door and use actions only record a target and its state; playerCompleteInteraction later
// performs the use once the body has got there.
enum : u32 {
    ACT_LADDER_LET_GO = 20, ACT_CATCH_LADDER = 24, ACT_DOOR_OPEN = 33, ACT_DOOR_CLOSE = 34, ACT_USE = 37,
    ACT_USE_PROP = 38, ACT_GUN_MELEE = 39, ACT_KNIFE_COMBO = 44, ACT_PUNCH = 45, ACT_POWER_USE = 46,
    ACT_POWER_SELECT = 47, ACT_TERMINAL_EXIT = 49, ACT_TERMINAL_STEP = 52, ACT_CORNER_LEAN_STOP = 54,
    ACT_READ_EXIT = 57, ACT_PAGE_BACK = 58, ACT_PAGE_FORWARD = 59, ACT_DOOR_PEEK = 62, ACT_LEVEL = 70,
};
constexpr u32 ACT_MAX = 70;
constexpr u32 POWER_BUTTON = 44;
constexpr u32 PROP_HELD_BY_POWER = PROP_FLAG_POWER_HIGHLIGHT;
constexpr i32 SOUND_POWER_REFUSED = 144;
constexpr u32 FLAG_PEEK_VIEW = 0x80000000u;
constexpr u32 DOOR_KIND_HINGED = 20;
constexpr u32 PROP_TYPE_DOOR = 4;
constexpr u32 SWITCH_NEEDS_ITEM = 0x400, SWITCH_SECOND_MARKER_OFF = 0x20000, SWITCH_PENDING_USE = 0x10000;
constexpr i32 STRING_ITEM_NOTICE = 223;
constexpr u32 GUN_DEF_ONE_HANDED = 0x1;

// s_requestHeld is reset on each dispatch and becomes 1 only when a held rule matched, so an
// automatic action counts as not held.
u32 s_requestMade, s_requestHeld;
u32 s_lastPress;
PlayerFinderFn s_testFinder;
// Filled by the test finder, and stands in for playerAutoActionDue while one is installed.
u32 s_testAutoDue;

u32 pressed(const PlayerRecord* r) { return ctrlButtonsPressed(static_cast<i32>(r->controller)); }
u32 held(const PlayerRecord* r) { return ctrlButtonsHeld(static_cast<i32>(r->controller)); }
// An entry holds a button mask, so an unbound entry of 0 never matches. The entry is not range
// checked; callers pass fixed indices below 60.
bool isIn(const PlayerRecord* r, u32 entry, u32 buttons) { return (r->controlMap.action[entry] & buttons) != 0; }

// The rules in order; the first that matches names the action (0 none).
u32 choose(const PlayerRecord* r, u32* slot10Fired) {
    const u32* s = r->actionSlots;
    const u32 p = pressed(r), h = held(r);
    *slot10Fired = 0;
    // Slot 10 needs no button and goes before every rule. With a test finder the due flag alone
    // decides, so an empty slot 10 then gives action 0 and the rules are not tried.
    if (s_testFinder ? s_testAutoDue != 0 : s[9] && playerAutoActionDue(s[9])) {
        *slot10Fired = 1;
        return s[9];
    }
    struct Rule {
        u32 entry;
        // Counted from 1, so the array is read at slot - 1.
        u32 slot;      // 1..11
        u32 onlyAction;  // 0: any action of the slot
        bool heldRule;
    };
    // Order is priority. Some slots appear twice: first for a fresh press, later for a button kept
    // down. If slot 1 holds action 24 and entry 37 was pressed on an earlier tick, the first rule
    // fails and the seventh matches as held, unless a rule between them matches first.
    static constexpr Rule RULES[] = {
        {37, 1, 0, false},  {38, 3, 0, false},  {39, 2, 0, false},  {40, 4, 0, false},
        {40, 4, ACT_POWER_USE, true},  {41, 5, 0, false},  {37, 1, ACT_CATCH_LADDER, true},
        {42, 6, 0, false},  {47, 8, 0, false},  {43, 7, 0, true},  {44, 9, 0, false},
        {44, 9, 0, true},   {38, 3, ACT_CORNER_LEAN_STOP, true},  {45, 11, 0, false},
    };
    for (const Rule& rule : RULES) {
        const u32 a = s[rule.slot - 1];
        // An empty slot or the wrong action does not use up the button; the search goes on, so a
        // later rule can still match.
        if (!a || (rule.onlyAction && a != rule.onlyAction)) continue;
        if (!isIn(r, rule.entry, rule.heldRule ? h : p)) continue;
        s_requestHeld = rule.heldRule ? 1u : 0u;
        return a;
    }
    return 0;
}

void useTarget(PlayerRecord* r, PropRecord* object) {
    if (!object) return;
    PlayerUsePlan plan;
    // The plan gets a copy of the pointer, so whatever it does to the target, interactProp keeps
    // the prop the finder offered. The snapshot comes last because it reads interactProp.
    PropRecord* target = object;
    playerPlanUse(r->chrProp, &target, &plan);
    r->interactProp = object;
    playerSnapshotTargetState();
}

void runAction(PlayerRecord* r, u32 a, f32 forward, f32 side) {
    if (a == 0 || a > ACT_MAX) return;
    // These three do not run from a held rule, so a button kept down cannot set them off again
    // tick after tick.
    if (s_requestHeld && (a == ACT_LADDER_LET_GO || a == ACT_TERMINAL_EXIT || a == ACT_TERMINAL_STEP)) return;
    PropRecord* candidate = r->useCandidate;
    switch (a) {
    case ACT_DOOR_OPEN:
    case ACT_DOOR_CLOSE:
    case ACT_USE: useTarget(r, candidate); return;
    case ACT_USE_PROP:
        if (candidate)
            if (PropCallbackFn use = propGetCallback(candidate, PROP_CALLBACK_USE)) use(candidate, r->chrProp ? r->chrProp->handle : 0);
        return;
    case ACT_GUN_MELEE: {
        // The one-handed flag is looked up only for a gun number of 0 or more. No character
        // record, no gun or a gun without the flag all end in the rifle butt.
        const ChrRecord* c = chrRecordOf(r->chrProp);
        if (c && c->handA.gun >= 0 && (gunGetFlags(c->handA.gun) & GUN_DEF_ONE_HANDED)) meleeRequestPistolWhip();
        else meleeRequestRifleButt();
        return;
    }
    case ACT_TERMINAL_EXIT: termExit(1); return;
    case ACT_TERMINAL_STEP: termModeClose(0, 0); return;  // closes the screen's running mode
    case ACT_KNIFE_COMBO: meleeRequestKnife(); return;
    case ACT_PUNCH: meleeRequestPunch(); return;
    case ACT_POWER_USE:
    case ACT_POWER_SELECT: return;  // the power tail below
    case ACT_DOOR_PEEK:
        useTarget(r, candidate);
        // The view bit is toggled, so a second peek action turns it off again. A door locked for
        // this player still becomes the target, but the view stays as it was.
        if (candidate && !doorIsLockedFor(candidate, r->chrProp)) r->flags ^= FLAG_PEEK_VIEW;
        return;
    case ACT_READ_EXIT: readableExit(); return;
    case ACT_PAGE_BACK: readableTurnPage(-1); return;
    case ACT_PAGE_FORWARD: readableTurnPage(1); return;
    // Accepted but without effect here; listed so that they do not fall through to
    // playerRunAction. They still count as the last dispatched action.
    case 31: case 35: case 36: case 41: case 42: case 48: case 50: case 51: case 56: return;
    default: playerRunAction(a, forward, side); return;
    }
}

// Runs whether or not an action was chosen, and works from slot 9 directly. On an early return
// psiUpdate is not called and s_lastPress keeps its previous value.
void powerTail(PlayerRecord* r) {
    if (r != playerGetPrimary() || gameTicks <= 0 || timeIsPaused()) return;
    const u32 action = r->actionSlots[8];
    const u32 p = pressed(r), h = held(r);
    const bool buttonHeld = isIn(r, POWER_BUTTON, h), buttonDown = isIn(r, POWER_BUTTON, p);
    u32 engaged = 0;
    PropRecord* t = playerGetActivePowerTarget();
    bool check = false;
    if (t) {
        const ChrRecord* c = chrRecordOf(r->chrProp);
        // The flag is read, then dropped, and raised again below only if the target passes the
        // check this tick. A target that was held is checked even with the button released,
        // provided the character's weapon field is not 0.
        const bool wasHeld = (t->flags & PROP_HELD_BY_POWER) && c && c->weapon != 0;
        t->flags &= ~PROP_HELD_BY_POWER;
        check = wasHeld;
    }
    if (!check && buttonHeld && (action == ACT_POWER_USE || action == ACT_POWER_SELECT)) check = true;
    if (check) {
        // With no power target there is nothing to check, and the power engages at once. Otherwise
        // bit 2 of the answer has to be set.
        if (playerHasPowerTarget()) {
            const u32 answer = psiCheckTarget(&r->psi, t);
            if (!(answer & 2u)) {
                // Tied to the fresh press, so holding the button on a refused target plays the
                // sound once and not every tick.
                if (buttonDown) soundPlayAt(SOUND_POWER_REFUSED, &r->eye);
            } else {
                if (t && r->psi.power == 0) t->flags |= PROP_HELD_BY_POWER;
                engaged = 1;
            }
        } else {
            engaged = 1;
        }
    }
    u32 press = 0;
    // 0 means not engaged. 1 means the button has been down since an earlier tick and slot 9 holds
    // an action. 2 covers the rest: the tick of the press, or a target still held after the button
    // was let go.
    if (engaged) press = buttonHeld && !buttonDown && action ? 1u : 2u;
    s_lastPress = press;
    // Called with press 0 too, so the powers are updated on ticks without any input.
    psiUpdate(&r->psi, press, action == ACT_POWER_SELECT ? 1u : 0u);
}

u32 s_lastAction, s_lastHeld;

}  // namespace

void playerDispatchActions(f32 forward, const f32 /*dir: no action runner reads it*/[2], f32 side) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    u32* s = r->actionSlots;
    // Emptied first so that a slot the finder leaves alone cannot offer last tick's action.
    for (i32 i = 0; i < 11; ++i) s[i] = 0;
    s_requestMade = s_requestHeld = 0;
    const u32 mode = playerAnyCommandPressed();
    if (s_testFinder) s_testFinder(s, &s_testAutoDue);
    else playerFindActions(mode, s);
    u32 fired = 0;
    const u32 a = choose(r, &fired);
    s_requestMade = a ? 1u : 0u;
    s_lastAction = a;
    s_lastHeld = s_requestHeld;
    runAction(r, a, forward, side);
    // Comes after choose and runAction, which leave actions 46 and 47 to it.
    powerTail(r);
}

void playerSetActionFinderForTests(PlayerFinderFn fn) { s_testFinder = fn; }

u32 playerLastPowerPress() { return s_lastPress; }

u32 playerLastDispatchedAction(u32* heldOut) {
    if (heldOut) *heldOut = s_lastHeld;
    return s_lastAction;
}

// ---- Interaction target ----------------------------------------------------------------------

void playerSnapshotTargetState() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    PropRecord* t = r->interactProp;
    // Stays 0 for no target, for a target that is neither door nor switch, and for one whose
    // record is not found.
    u32 state = 0;
    if (t && t->type == PROP_TYPE_DOOR) {
        if (const DoorRecord* d = doorOf(t)) state = static_cast<u32>(d->state);
    } else if (t && t->type == PROP_TYPE_SWITCH) {
        if (const SwitchRecord* sw = switchOf(t)) state = static_cast<u32>(sw->on);
    }
    r->interactState = state;
}

// Compares the target's present state with the snapshot: a switch recorded as 0 that now reads 1
// gives 1. No target, another prop type or a missing record gives 0, the same as unchanged.
u32 playerTargetStateChanged() {
    const PlayerRecord* r = currentPlayer;
    PropRecord* t = r ? r->interactProp.get() : nullptr;
    if (!t) return 0;
    if (t->type == PROP_TYPE_DOOR) {
        const DoorRecord* d = doorOf(t);
        return d && static_cast<u32>(d->state) != r->interactState ? 1u : 0u;
    }
    if (t->type == PROP_TYPE_SWITCH) {
        const SwitchRecord* sw = switchOf(t);
        return sw && static_cast<u32>(sw->on) != r->interactState ? 1u : 0u;
    }
    return 0;
}

void playerClearInteractionTarget() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    r->interactProp = nullptr;
    r->interactState = 0;
}

void playerCompleteInteraction() {
    PlayerRecord* r = currentPlayer;
    // A pending action request means the approach has not started yet, so the target is kept for a
    // later call. The same goes for a body without mark bit 1.
    if (!r || playerActionRequestPending()) return;
    PropRecord* t = r->interactProp;
    PropRecord* body = r->chrProp;
    if (!t || !body || !(body->marks & 1u)) return;
    const i32 handle = body->handle;
    // Works on the local target pointer, so clearing interactProp does not affect it. A target
    // with no use callback is passed over silently.
    auto use = [&] {
        if (PropCallbackFn fn = propGetCallback(t, PROP_CALLBACK_USE)) fn(t, handle);
    };
    // Either reach animation counts, and an animation number of 0 means there is none to compare.
    const bool atObject = (r->reachAnim && animIsCurrent(body, static_cast<i32>(r->reachAnim))) ||
                          (r->peekReachAnim && animIsCurrent(body, static_cast<i32>(r->peekReachAnim)));
    if (t->type == PROP_TYPE_DOOR) {
        const DoorRecord* d = doorOf(t);
        // Playing neither reach means the approach was broken off, and the target is dropped. A
        // hinged door is used at once; any other kind at this stage keeps its target.
        if (!atObject) {
            playerClearInteractionTarget();
        } else if (d && static_cast<u32>(d->kind) == DOOR_KIND_HINGED) {
            use();
            playerClearInteractionTarget();
        }
        return;
    }
    if (t->type == PROP_TYPE_CUPBOARD) {
        // The use comes before the change of move mode. The cupboard handler goes straight back to
        // normal movement if it finds cupboardState 0, so the get-in has to be set up before it
        // first runs.
        use();
        playerClearInteractionTarget();
        playerLeaveFirstPerson();
        playerSetMovemode(r, PLAYER_MOVE_CUPBOARD);
        r->powerTarget = 0;
        return;
    }
    if (t->type == PROP_TYPE_SWITCH) {
        SwitchRecord* sw = switchOf(t);
        const bool refused = sw && (sw->flags & SWITCH_NEEDS_ITEM) && !switchCanUse(sw, body);
        // A refused switch shows its own notice when it is used; here the approach just ends.
        if (!sw || refused || !r->reachAnim || !animIsCurrent(body, static_cast<i32>(r->reachAnim))) {
            playerClearInteractionTarget();
            return;
        }
        // The marker to wait for is 0x40 when the second word is set and the flag does not switch
        // it off, otherwise 0x20.
        const u32 mask = sw->words20[1] && !(sw->flags & SWITCH_SECOND_MARKER_OFF) ? 0x40u : 0x20u;
        if (r->itemNotice && sw->keyItem >= 0 && sw->keyItem < 1000 && switchCanUse(sw, body)) {
            hudAddNotice(r->playerNum, 2, textGet(STRING_ITEM_NOTICE), 0.0f);
            // Cleared after showing, because this code is reached on each call until the marker
            // comes up and would otherwise add the notice every time.
            r->itemNotice = 0;
        }
        // Until the marker is reached the target stays and the next call tries again. Usability is
        // asked once more at that moment, since it may have changed during the reach, and the
        // target is dropped whether or not the switch was used.
        if (animMarkerReached(body, mask, 1)) {
            if (switchCanUse(sw, body)) {
                sw->flags &= ~SWITCH_PENDING_USE;
                use();
            }
            playerClearInteractionTarget();
        }
        return;
    }
    // Any other prop type has no approach to finish here, so its target is simply dropped.
    playerClearInteractionTarget();
}
