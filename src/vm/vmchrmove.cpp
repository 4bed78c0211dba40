// Commands that move, turn, place and locate characters: routes to pads and their variants,
// turns and facings, teleports, the behaviours that carry a target pad, and the queries of
// pads, zones, zone groups, positions, angles and distances.
#include "vm/vm.h"

#include "anim/anim.h"
#include "character/chr.h"
#include "character/chranim.h"
#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "character/chrscriptmove.h"
#include "character/chrwalk.h"
#include "core/maths.h"
#include "core/mathutil.h"
#include "game/gameticks.h"
#include "enemy/aicore.h"
#include "enemy/ai.h"
#include "enemy/chrscriptreact.h"
#include "enemy/squad.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/prop.h"
#include "props/switch.h"
#include "world/floor.h"
#include "world/pad.h"
#include "vm/vmchrint.h"

#include <cmath>
#include <cstring>

// ---- Shared helpers -------------------------------------------------------------------------------

ChrRecord* vmChrOf(PropRecord* chrProp) { return chrRecordOf(chrProp); }

// Corrects by one turn at most, so the input must lie in [-360, 720). The second test is
// deliberately not an else: a tiny negative value plus 360 rounds to exactly 360 and must still
// become 0.
f32 vmWrapDegrees(f32 a) {
    if (a < 0.0f) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

// Height plays no part. From the origin to x = -1, z = 0 the arctangent is -90, which wraps to
// 270.
f32 vmAngleBetween(const f32* from, const f32* to) {
    return vmWrapDegrees(std::atan2(to[0] - from[0], to[2] - from[2]) * VM_DEG_PER_RAD);
}

// Takes the highest byte first, so 0x414205FF prints as "AB5?". The fifth character is the
// terminator.
void vmTagText(u32 tag, char out[5]) {
    for (i32 i = 0; i < 4; ++i) {
        const u32 b = tag >> (24 - 8 * i) & 0xFF;
        out[i] = b <= 9 ? static_cast<char>('0' + b) : b == 0xFF ? '?' : static_cast<char>(b);
    }
    out[4] = 0;
}

u64 vmChrBehaviourWord(const ChrRecord* chr) { return chr ? aiWord(chr->behaviour) : 0; }
// Compares the whole word, so a behaviour with a second bit set beside this one does not match.
bool vmChrBehaviourIs(const ChrRecord* chr, i32 bit) { return chr && vmChrBehaviourWord(chr) == aiBit(bit); }
bool vmChrInRunScripts(const ChrRecord* chr) { return vmChrBehaviourIs(chr, AIB_RUN_SCRIPTS); }

void vmChrStopScriptedMovement(PropRecord* chrProp) {
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr) return;
    // Only the route bit is taken out; the other step bits survive, and a character that was not
    // walking keeps its step untouched.
    if (chr->step & VM_STEP_ROUTE) aiSetBehaviourStep(chr, chr->step & ~VM_STEP_ROUTE);
    chrRouteReset(chr);
    chrSetMoveMode(chrProp, CHR_MOVE_STANDING);
}

i32 vmPadIdOf(i32 padIndex) {
    // A negative index passes through unchanged, so callers can chain lookups that already failed
    // without testing them.
    if (padIndex < 0) return padIndex;
    const PadRecord* p = padGetByNumber(padIndex);
    return p ? p->id : -1;
}

PropRecord* vmPlayerChrProp() {
    PlayerRecord* p = playerGetActive();
    return p ? p->chrProp.get() : nullptr;
}
PropRecord* vmPrimaryPlayerChrProp() {
    PlayerRecord* p = playerGetPrimary();
    return p ? p->chrProp.get() : nullptr;
}

PropRecord* vmLiveChrFromHandle(u32 handle) {
    PropRecord* p = vmPropFromHandle(handle);
    const ChrRecord* c = p && p->type == PROP_TYPE_CHR ? chrRecordOf(p) : nullptr;
    return c && chrIsLive(c) && !vmChrBehaviourIs(c, AIB_DEAD) ? p : nullptr;
}

// ---- The route start and the at-target test ----------------------------------------------------------

// The exact point is reached within 0.5 along the floor, as the route walk measures its own
// arrival: the walk stops within 0.45 of the point, and a point at the foot of a stair is
// reached from the first step, a rise above it.
i32 vmChrAtTarget(PropRecord* chrProp, i32 withFacing) {
    const ChrRecord* chr = chrRecordOf(chrProp);
    // The pad has to match before any distance counts: a character within reach of the point but
    // still on another pad has not arrived.
    if (!chr || chr->curPad != chr->destPad) return 0;
    if (chrFollowsPoint(chr)) {
        const f32* p = chrRoutePoint(chr);
        const f32 dx = p[0] - chrProp->position[0], dz = p[2] - chrProp->position[2];
        // Compares squares, 0.25 being 0.5 squared. Offsets of 0.3 and 0.3 give 0.18 and count as
        // reached; 0.4 and 0.4 give 0.32 and do not.
        if (dx * dx + dz * dz > 0.25f) return 0;
    } else if (!chrIsAtPadOrLink(chrProp, -1)) {
        return 0;
    }
    if (!withFacing) return 1;
    // A final facing of -1 asks for none, so position alone decides; otherwise the yaw must be
    // less than 5 degrees off.
    const f32 facing = chrFinalFacing(chr);
    if (std::fabs(facing + 1.0f) < 0.0001f) return 1;
    return std::fabs(mathAngleDiffDeg(chrProp->yaw, facing)) < 5.0f ? 1 : 0;
}

// The vm passed in is the script that will wait, which gotoRoutine makes the character's
// controlling script. The call ends in one of three ways: already there and the script set to
// retry, walking with the script waiting for arrival, or no route and the walk stopped again.
// Callers tell a walk in progress by VM_STEP_ROUTE.
void vmChrStartRoute(lvVm* vm, PropRecord* chrProp, i32 padIndex, const f32* point) {
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr) return;
    vmChrStopScriptedMovement(chrProp);
    if (const PadRecord* pad = padIndex >= 0 ? padGetByNumber(padIndex) : nullptr) {
        if (pad->flags & (PAD_FLAG_SECOND | PAD_FLAG_DYNAMIC)) {
            // A second or dynamic pad stands for the main pad whose id it keeps.
            const i32 owner = padFindIndexById(pad->zone);
            // If the owning pad is not found, the pad that was asked for stays the destination.
            if (owner >= 0) padIndex = owner;
        }
    }
    // With no pad given, the character's current pad becomes the destination.
    if (padIndex < 0) padIndex = chr->curPad;
    const PadRecord* pad = padGetByNumber(padIndex);
    // The route point is the caller's point if there is one, else the pad's centre, else the
    // character's own position when the pad does not resolve.
    f32 at[3] = {chrProp->position[0], chrProp->position[1], chrProp->position[2]};
    if (pad) at[0] = pad->x, at[1] = pad->y, at[2] = pad->z;
    chrSetRoutePoint(chr, point ? point : at);
    chrRouteReset(chr);
    // Has to be set before the arrival test below, which compares it with the current pad.
    chr->destPad = padIndex;
    if (vmChrAtTarget(chrProp, 0)) {
        // No route bit and no arrival wait are set here, so option bits that depend on a walk are
        // not added afterwards.
        vmSetState(vm, VM_STATE_RETRY);
        return;
    }
    vmSetWait(vm, VM_WAIT_ARRIVAL, 0);
    aiScriptClearActions(chrProp);
    // Bits 0x40 and 0x80 are dropped so that an option from an earlier walk, such as the 0x40 of
    // cmdGotoPadOpt64Facing, does not carry over into this one. The step is read after the clear
    // above.
    aiSetBehaviourStep(chr, (chr->step & ~0xC0u) | VM_STEP_ROUTE);
    chrSetMoveMode(chrProp, CHR_MOVE_FORWARDS);
    // The result -2 means there is no route. Stopping takes VM_STEP_ROUTE out again, so callers
    // see a character that is not walking.
    if (chrRouteAdvance(chrProp, chr, 0) == -2) {
        char tag[5];
        const u32* def = static_cast<const u32*>(chr->def.get());
        // A character without a definition gets tag 0, which prints as "0000".
        vmTagText(def ? def[0] : 0, tag);
        vmError(vm->id, "chr %d %c%c%c%c Tried to advance from pad e%d -> e%d, but no route, setting sticky to current pad",
                chr->slot, tag[0], tag[1], tag[2], tag[3], vmPadIdOf(chr->curPad), vmPadIdOf(padIndex));
        vmChrStopScriptedMovement(chrProp);
    }
}

namespace {

void pushBool(lvVm* vm, bool v) { vmPush(vm, v ? 1u : 0u); }

// The goto routine: the character with its controlling script and a pad id; the route starts
// for the controlling script. Null when nothing was started.
ChrRecord* gotoRoutine(lvVm* vm) {
    // Both arguments are popped before anything is checked, so a failed call leaves the stack as a
    // successful one does.
    PropRecord* chrProp = nullptr;
    lvVm* cur = vmPopChrScript(vm, &chrProp);
    const i32 padId = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr || !cur) return nullptr;
    const i32 index = padFindIndexById(padId);
    if (index < 0) {
        vmError(vm->id, "[MT] vmChrGotoPad - can't find pad for extref %d, vm for chr %d\n", padId, chr->slot);
        return nullptr;
    }
    vmChrStartRoute(cur, chrProp, index, nullptr);
    // Forgets the facing of an earlier order. Callers that want one must set it after this routine
    // returns.
    chrSetFinalFacing(chr, -1.0f);
    return chr;
}

// Accepts the null that gotoRoutine returns on failure. The bit is added only to a walk that
// really began, not to a character that was already there or found no route.
void addStepIfMoving(ChrRecord* chr, u32 bit) {
    if (chr && (chr->step & VM_STEP_ROUTE)) aiSetBehaviourStep(chr, chr->step | bit);
}

void cmdGotoPad(lvVm* vm) { gotoRoutine(vm); }
void cmdGotoPadOpt8(lvVm* vm) { addStepIfMoving(gotoRoutine(vm), 0x8); }
void cmdGotoPadOpt16(lvVm* vm) { addStepIfMoving(gotoRoutine(vm), 0x10); }
void cmdGotoPadOpt32(lvVm* vm) { addStepIfMoving(gotoRoutine(vm), 0x20); }

// Walks for 60 ticks, then stops where it stands.
void cmdGotoPadTimed(lvVm* vm) {
    // Peeked because gotoRoutine pops the same character; its script is looked up first so that
    // the wait can be changed afterwards.
    PropRecord* chrProp = vmPeekChrProp(vm);
    lvVm* cur = chrProp ? vmLookup(chrCurrentScript(chrProp)) : nullptr;
    ChrRecord* chr = gotoRoutine(vm);
    // Only a script now waiting for arrival gets the time limit. One whose character already stood
    // at the pad is in the retry state and must not be made to wait.
    if (!chr || !cur || vmGetState(cur) != VM_WAIT_ARRIVAL) return;
    // The deadline is an absolute tick count: started at tick 1000, the wait ends at 1060.
    vmSetWait(cur, VM_WAIT_ARRIVAL_TIMED, static_cast<u32>(static_cast<i32>(gameLevelTicks) + 60));
}

void cmdGotoPadFacing(lvVm* vm) {
    PropRecord* chrProp = vmPeekChrProp(vm);
    ChrRecord* chr = gotoRoutine(vm);
    // The angle is popped before the null test, so it leaves the stack even when the goto failed.
    const f32 a = vmPopFloat(vm, -1.0f);
    if (!chr) return;
    // While walking, the turn is stored in the step beside the route. A character that is already
    // standing turns at once, and only if the angle differs from its yaw. An angle of -1 asks for
    // no turn in either case.
    if (chr->step & VM_STEP_ROUTE) {
        u32 step = chr->step | 0x20;
        if (std::fabs(a + 1.0f) >= 0.0001f) {
            step |= VM_STEP_TURNING;
            chrSetTurnTarget(chr, a);
        }
        aiSetBehaviourStep(chr, step);
    } else if (std::fabs(a + 1.0f) >= 0.0001f && std::fabs(mathAngleDiffDeg(chrProp->yaw, a)) >= 0.0001f) {
        aiScriptClearActions(chrProp);
        chrSetTurnTarget(chr, a);
        aiSetBehaviourStep(chr, chr->step | VM_STEP_TURNING);
        vmSetWait(vm, VM_WAIT_TURN, 0);
    }
    // Replaces the -1 that gotoRoutine left, so it has to come last.
    chrSetFinalFacing(chr, a);
}

void cmdGotoPadOpt64Facing(lvVm* vm) {
    ChrRecord* chr = gotoRoutine(vm);
    const f32 a = vmPopFloat(vm, -1.0f);
    // Without a walk in progress the angle is dropped and the final facing stays at -1.
    if (!chr || !(chr->step & VM_STEP_ROUTE)) return;
    aiSetBehaviourStep(chr, chr->step | 0x40);
    // A negative angle fails this test and keeps the -1 set by gotoRoutine.
    if (a >= 0.0f) chrSetFinalFacing(chr, a);
}

// Makes the spot where the character stands its own destination: the route point, destPad and
// nextPad all move to the present place, so nothing of the old route is left to resume. It reads
// the position at the time of the call, so anything that moves the character must run first.
void stopRouteHere(PropRecord* chrProp) {
    ChrRecord* chr = chrRecordOf(chrProp);
    aiScriptClearActions(chrProp);
    vmChrStopScriptedMovement(chrProp);
    chrSetRoutePoint(chr, chrProp->position);
    chr->destPad = chr->curPad;
    chr->nextPad = chr->curPad;
    chrSetFinalFacing(chr, -1.0f);
}

void cmdStopRoute(lvVm* vm) {
    PropRecord* chrProp = vmPopChrProp(vm);
    // Nonzero also blends into the standing animation over 0.25; zero leaves the animation alone.
    const u32 stand = vmPop(vm);
    if (!chrProp) return;
    stopRouteHere(chrProp);
    if (stand) chrPlayStandAnim(chrProp, 0.25f, 1.0f);
}

void cmdUseSwitch(lvVm* vm) {
    PropRecord* chrProp = vmPopChrProp(vm);
    const i32 id = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr) return;
    // The search starts from the character's current pad. If no switch matches, the behaviour and
    // the script stay as they were.
    SwitchRecord* sw = switchFindNearest(chr->curPad, id, nullptr);
    if (!sw) return;
    chr->switchProp = sw->prop.get();
    // Both behaviour words and the step are saved before aiSetBehaviourBit replaces the behaviour;
    // saved later, the state to go back to would be lost.
    chr->savedBehaviour[0] = chr->behaviour[0], chr->savedBehaviour[1] = chr->behaviour[1];
    chr->savedStep = chr->step;
    aiSetBehaviourBit(chr, AIB_USE_SWITCH);
    if (lvVm* cur = vmLookup(chrCurrentScript(chrProp))) vmSetWait(cur, VM_WAIT_RUN_SCRIPTS, 0);
}

void cmdSetShooting(lvVm* vm) {
    PropRecord* chrProp = vmPopChrProp(vm);
    const u32 on = vmPop(vm);
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr) return;
    // The current and the pending behaviour must both be the script-driven one, so a character
    // about to leave script control is refused too.
    if (!vmChrInRunScripts(chr) || aiWord(chr->pendingBehaviour) != aiBit(AIB_RUN_SCRIPTS)) {
        vmError(vm->id, "Can't make chr shoot - not in STATE_RUN_SCRIPTS\n");
        return;
    }
    aiSetBehaviourStep(chr, on ? chr->step | VM_STEP_SHOOTING : chr->step & ~VM_STEP_SHOOTING);
}

// ---- Pads, positions and angles ------------------------------------------------------------------

void cmdChrGetPad(lvVm* vm) {
    const ChrRecord* chr = vmPopChr(vm);
    vmPush(vm, static_cast<u32>(chr ? vmPadIdOf(chr->curPad) : -1));
}

void cmdChrGetSpawnPad(lvVm* vm) {
    const ChrRecord* chr = vmPopChr(vm);
    vmPush(vm, static_cast<u32>(chr && chr->def ? vmPadIdOf(chr->spawnPad) : -1));
}

void cmdChrGetYaw(lvVm* vm) {
    const PropRecord* p = vmPopChrProp(vm);
    vmPushFloat(vm, p ? p->yaw : 0.0f);
}

void cmdSnapToTarget(lvVm* vm) {
    PropRecord* chrProp = vmPopChrProp(vm);
    ChrRecord* chr = chrRecordOf(chrProp);
    // Needs a destination pad that resolves. The exact route point is used only when the character
    // follows one, and a final facing of -1 keeps the present yaw.
    if (!chr || !padGetByNumber(chr->destPad)) return;
    const f32 facing = chrFinalFacing(chr);
    chrTeleportToPad(chrProp, chr->destPad, chrFollowsPoint(chr) ? chrRoutePoint(chr) : nullptr,
                     facing >= 0.0f ? facing : chrProp->yaw, 1);
    // A blend of 0 switches to standing at once, as the character has jumped and has no walk to
    // ease out of.
    chrPlayStandAnim(chrProp, 0.0f, 1.0f);
    aiScriptClearActions(chrProp);
}

void cmdInvestigatePad(lvVm* vm) {
    PropRecord* chrProp = vmPopChrProp(vm);
    const i32 padId = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    const u32 flags = vmPop(vm);
    const ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr || !vmChrInRunScripts(chr)) return;
    const i32 index = padFindIndexById(padId);
    // The low fifteen bits of the script's flags are masked off: 0x18003 is passed on as 0x18000.
    if (index >= 0) chrInvestigate(chrProp, index, 0, flags & ~0x7FFFu, 3);
    else vmError(vm->id, "ERROR: chr %d told to investigate non-existant pad e%d!", chr->slot, padId);
    // The script is set to retry whether or not the pad was found.
    if (lvVm* cur = vmLookup(chrCurrentScript(chrProp))) vmSetState(cur, VM_STATE_RETRY);
}

void cmdAngleToChr(lvVm* vm) {
    const PropRecord* a = vmPopChrProp(vm);
    const PropRecord* b = vmPopChrProp(vm);
    // A missing character, or the same one twice, gives 0, which a script cannot tell from a true
    // angle of 0.
    vmPushFloat(vm, a && b && a != b ? vmAngleBetween(a->position, b->position) : 0.0f);
}

const PadRecord* padOfId(i32 id) {
    // An id of -1 means no pad and is never looked up.
    const i32 index = id == -1 ? -1 : padFindIndexById(id);
    return index >= 0 ? padGetByNumber(index) : nullptr;
}

void cmdAngleToPad(lvVm* vm) {
    const PropRecord* a = vmPopChrProp(vm);
    const PadRecord* p = padOfId(static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu)));
    // The zeros only keep a missing pad from being read; the push below answers 0 in that case
    // without using them.
    const f32 to[3] = {p ? p->x : 0.0f, p ? p->y : 0.0f, p ? p->z : 0.0f};
    vmPushFloat(vm, a && p ? vmAngleBetween(a->position, to) : 0.0f);
}

void cmdPadAngleToPad(lvVm* vm) {
    // The pad on top of the stack is the one the angle is measured from, the next one its target.
    const PadRecord* a = padOfId(static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu)));
    const PadRecord* b = padOfId(static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu)));
    if (!a || !b) {
        vmPushFloat(vm, 0.0f);
        return;
    }
    const f32 from[3] = {a->x, a->y, a->z}, to[3] = {b->x, b->y, b->z};
    vmPushFloat(vm, vmAngleBetween(from, to));
}

void cmdAngleToPlayer(lvVm* vm) {
    const PropRecord* a = vmPopChrProp(vm);
    const PropRecord* p = vmPlayerChrProp();
    vmPushFloat(vm, a && p ? vmAngleBetween(a->position, p->position) : 0.0f);
}

void cmdAngleToProp(lvVm* vm) {
    const PropRecord* a = vmPopChrProp(vm);
    const PropRecord* o = lvFindTagged(static_cast<i32>(vmPop(vm)));
    if (!a || !o) {
        vmPushFloat(vm, 0.0f);
        return;
    }
    // Aims at the object's centre rather than its origin. The offset is added as stored, without
    // turning it by the object's yaw.
    const f32 centre[3] = {o->position[0] + o->centreOffset[0], o->position[1] + o->centreOffset[1],
                           o->position[2] + o->centreOffset[2]};
    vmPushFloat(vm, vmAngleBetween(a->position, centre));
}

f32 distance3(const f32* a, const f32* b) {
    const f32 dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void cmdDistanceToChr(lvVm* vm) {
    const PropRecord* a = vmPopChrProp(vm);
    const PropRecord* b = vmPopChrProp(vm);
    // The largest float stands for no distance, so a script testing for nearer than some range
    // gets false for a missing character or for the character itself.
    vmPushFloat(vm, a && b && a != b ? distance3(a->position, b->position) : VM_FLT_MAX);
}

void cmdRouteDistanceToPlayer(lvVm* vm) {
    const PropRecord* a = vmPopChrProp(vm);
    const PropRecord* p = vmPlayerChrProp();
    if (!a || !p) {
        vmPushFloat(vm, VM_FLT_MAX);
        return;
    }
    const f32 d = padRouteDistance(a, p, VM_FLT_MAX, 0);
    // The route distance is treated as a square, so 25 is answered as 5. The largest value is
    // passed on without a root to remain recognisable, and a negative one is raised to 0 because
    // its root would not be a number.
    vmPushFloat(vm, d >= VM_FLT_MAX ? VM_FLT_MAX : std::sqrt(d > 0.0f ? d : 0.0f));
}

void cmdDistanceToPlayer(lvVm* vm) {
    const PropRecord* a = vmPopChrProp(vm);
    const ChrRecord* records = chrRecords();
    // Uses the character in record 0, not the active player's character as the other player
    // commands do, and answers only while a primary player exists.
    const PropRecord* p = records && chrRecordCount() > 0 ? records[0].obj.get() : nullptr;
    vmPushFloat(vm, a && p && playerGetPrimary() ? distance3(a->position, p->position) : VM_FLT_MAX);
}

void cmdDistanceToPoint(lvVm* vm) {
    const PropRecord* a = vmPopChrProp(vm);
    // Separate declarations fix the pop order as x, y, z; pops written as arguments of one call
    // would have no fixed order.
    const f32 x = vmPopFloat(vm, 0.0f), y = vmPopFloat(vm, 0.0f), z = vmPopFloat(vm, 0.0f);
    const f32 p[3] = {x, y, z};
    vmPushFloat(vm, a ? distance3(a->position, p) : VM_FLT_MAX);
}

void cmdGetSpeed(lvVm* vm) {
    const ChrRecord* chr = vmPopChr(vm);
    u32 w = 0;
    // Copies the float's bits into the word without converting the number, so a speed of 1.5 is
    // not cut to 1.
    if (chr) std::memcpy(&w, &chr->moveSpeed, 4);
    vmPush(vm, w);
}

// Removes the character from the stack and does nothing else.
void cmdTake(lvVm* vm) { vmPopChrProp(vm); }

void cmdSetSpeed(lvVm* vm) {
    PropRecord* chrProp = vmPopChrProp(vm);
    f32 speed = vmPopFloat(vm, 1.3f);
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr) return;
    // Two values are codes, matched within 0.01: -1 picks the character's run speed and -2 its
    // walk speed. They are replaced before the sign test, which would refuse them.
    if (std::fabs(speed + 1.0f) < 0.01f) speed = chr->runSpeed;
    else if (std::fabs(speed + 2.0f) < 0.01f) speed = chr->walkSpeed;
    // A speed that is not a number is as bad as one of 0 or less.
    if (!(speed > 0.0f)) {
        vmError(vm->id, "Bad chr speed %.2f, can't set", static_cast<double>(speed));
        return;
    }
    chrSetMoveSpeed(chrProp, speed);
    chr->moveSpeed = chr->moveSpeed2 = speed;
}

// The turn-animation test in 90-degree steps.
bool turnAnimFits(PropRecord* chrProp, f32 diff) {
    // Rounds to whole quarter turns: 100 degrees becomes 90, while 40 becomes 0 and has no turn
    // animation to test.
    const f32 quarters = std::round(diff / 90.0f);
    if (quarters == 0.0f) return false;
    return aiCanTurnOnSpot(chrProp, quarters * 90.0f, 0, 180.0f) != 0;
}

void cmdTurn(lvVm* vm) {
    PropRecord* chrProp = vmPopChrProp(vm);
    const f32 yaw = vmPopFloat(vm, 0.0f);
    const i32 mode = static_cast<i32>(vmPop(vm));
    ChrRecord* chr = chrRecordOf(chrProp);
    // All three arguments are popped by now. The range is written as a positive test so that a yaw
    // that is not a number fails it; 360 itself is refused as well.
    if (!chr || !vmChrInRunScripts(chr) || !(yaw >= 0.0f && yaw < 360.0f)) return;
    lvVm* cur = vmLookup(chrCurrentScript(chrProp));
    // Mode 0 turns over time, mode 1 sets the yaw at once, and mode 2 turns only if the
    // quarter-turn test passes. A refused mode 2 and any other mode leave the final facing alone.
    bool turn = mode == 0;
    if (mode == 1) {
        chrProp->yaw = chrProp->yaw2 = yaw;
        if (cur) vmSetState(cur, VM_STATE_RETRY);
    } else if (mode == 2) {
        turn = turnAnimFits(chrProp, mathAngleDiffDeg(chrProp->yaw, yaw));
        if (!turn) return;
    } else if (mode != 0) {
        return;
    }
    if (turn) {
        aiScriptClearActions(chrProp);
        chrSetTurnTarget(chr, yaw);
        aiSetBehaviourStep(chr, chr->step | VM_STEP_TURNING);
        // The wait goes to the character's current script, which need not be the one running this
        // command.
        if (cur) vmSetWait(cur, VM_WAIT_TURN, 0);
    }
    chrSetFinalFacing(chr, yaw);
}

void cmdSetFacing(lvVm* vm) {
    PropRecord* chrProp = vmPopChrProp(vm);
    const f32 a = vmPopFloat(vm, -1.0f);
    ChrRecord* chr = chrRecordOf(chrProp);
    // The default of -1 falls outside the range and changes nothing.
    if (!chr || !(a >= 0.0f && a < 360.0f)) return;
    chrProp->yaw = chrProp->yaw2 = a;
    chrSetFinalFacing(chr, a);
}

// Sets the behaviour unless it already is that bit alone; the controlling script waits for
// script control.
void behaviourOrder(lvVm* vm, i32 bit, i32 targetPad, bool withPad) {
    PropRecord* chrProp = nullptr;
    lvVm* cur = vmPopChrScript(vm, &chrProp);
    const i32 padId = withPad ? static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu)) : -1;
    ChrRecord* chr = chrRecordOf(chrProp);
    // A character already in this behaviour is not restarted, and its script is not made to wait.
    if (!chr || vmChrBehaviourIs(chr, bit)) return;
    if (withPad) {
        const i32 index = padFindIndexById(padId);
        // An unknown pad stops AIB_TAKE_COVER altogether; other behaviours go ahead with a target
        // pad of -1.
        targetPad = index >= 0 ? index : -1;
        if (bit == AIB_TAKE_COVER && index < 0) return;
        // Stored before the behaviour is set, so the target is in place when the behaviour begins.
        chr->targetPad = targetPad;
    }
    aiSetBehaviourBit(chr, bit);
    if (cur) vmSetWait(cur, VM_WAIT_RUN_SCRIPTS, 0);
}

void cmdBehaviour13AtPad(lvVm* vm) { behaviourOrder(vm, AIB_GUARD_POST, -1, true); }
void cmdBehaviour44(lvVm* vm) { behaviourOrder(vm, AIB_PSI_THROW, -1, false); }
void cmdBehaviour43(lvVm* vm) { behaviourOrder(vm, AIB_SNIPER, -1, false); }
void cmdBehaviour20ToPad(lvVm* vm) { behaviourOrder(vm, AIB_TAKE_COVER, -1, true); }

void cmdSitDown(lvVm* vm) {
    PropRecord* chrProp = nullptr;
    lvVm* cur = vmPopChrScript(vm, &chrProp);
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr || !vmChrInRunScripts(chr)) return;
    aiSitDown(chrProp, 0);
    // Waits only when the running script is also the character's controlling one; another script
    // that gives the order carries on.
    if (cur == vm) vmSetWait(vm, VM_WAIT_RUN_SCRIPTS, 0);
}

void cmdBehaviour37WithObject(lvVm* vm) {
    PropRecord* chrProp = nullptr;
    lvVm* cur = vmPopChrScript(vm, &chrProp);
    const i32 tag = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    // The answer 0 is pushed ahead of the checks, so each way out leaves one word on the stack.
    vmPush(vm, 0);
    ChrRecord* chr = chrRecordOf(chrProp);
    // A null object stands for every refusal up to here, including a missing character, so past
    // the next test chr is known to exist.
    PropRecord* object = chr && vmChrInRunScripts(chr) ? lvFindTagged(tag) : nullptr;
    if (!object || (chr->flags2 & 0x8000)) return;
    chr->useRecord = object;
    aiScriptClearActions(chrProp);
    aiSetBehaviourBit(chr, AIB_SEATED);
    if (cur) vmSetWait(cur, VM_WAIT_RUN_SCRIPTS_ANSWER, 0);
}

void cmdSetPad(lvVm* vm) {
    ChrRecord* chr = vmPopChr(vm);
    const i32 padId = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    if (!chr || padId < 0) return;
    // Changes only which pad the character is held to be on; its position is not moved. The
    // previous pad is cleared because it belonged to the old place.
    chr->curPad = padFindIndexById(padId);
    chr->prevPad = -1;
}

void teleport(lvVm* vm, i32 setHome) {
    PropRecord* chrProp = vmPopChrProp(vm);
    const i32 padId = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    f32 p[3];
    p[0] = vmPopFloat(vm, 0.0f), p[1] = vmPopFloat(vm, 0.0f), p[2] = vmPopFloat(vm, 0.0f);
    const f32 yaw = vmPopFloat(vm, 0.0f);
    ChrRecord* chr = chrRecordOf(chrProp);
    const i32 index = padId == -1 ? -1 : padFindIndexById(padId);
    if (!chr || index < 0) return;
    const Vector3 at = {p[0], p[1], p[2]};
    void* face = nullptr;
    const f32 h = floorGetHeight(&at, 0.5f, chrBodyRow(chr->body)->radius, &face, nullptr, 0, 1);
    // The script's own height is kept when no floor face is found.
    if (face) p[1] = h;
    // The old walk ends before the move, and stopRouteHere comes after it because it takes the
    // character's position as the new route point. Called earlier, it would record the place just
    // left.
    vmChrStopScriptedMovement(chrProp);
    chrTeleportToPad(chrProp, index, p, yaw, setHome);
    stopRouteHere(chrProp);  // at rest where it was put
    // Both animations start with a blend of 0, so no pose from before the jump is blended into the
    // new place.
    animPlayEx(chrProp, 54, 0.0f, 1.0f, 1);
    chrPlayStandAnim(chrProp, 0.0f, 1.0f);
}
void cmdTeleportToPad(lvVm* vm) { teleport(vm, 1); }
void cmdTeleportToPadKeepHome(lvVm* vm) { teleport(vm, 0); }

// ---- The player's pad and zone ---------------------------------------------------------------------

i32 zoneOfPad(i32 padIndex) {
    // This and chrPadOf answer -1 for anything missing, which lets the player queries below nest
    // them without checks: no player gives pad -1, then zone -1, then group -1.
    const PadRecord* p = padIndex >= 0 ? padGetByNumber(padIndex) : nullptr;
    return p ? padGetZone(p) : -1;
}

i32 chrPadOf(const PropRecord* chrProp) {
    const ChrRecord* c = chrRecordOf(chrProp);
    return c ? c->curPad : -1;
}

void cmdWaitPlayerAtPad(lvVm* vm) {
    const i32 index = padFindIndexById(static_cast<i32>(vmPop(vm)));
    // An unknown pad sets no wait, so the script simply goes on.
    if (index >= 0) vmSetWait(vm, VM_WAIT_PLAYER_PAD, static_cast<u32>(index));
}

void cmdWaitPlayerInZone(lvVm* vm) {
    // With nothing in the frame the command ends before it pops.
    if (vmFrameWords(vm) == 0) return;
    const i32 zone = static_cast<i32>(vmPop(vm));
    if (zone != -1) vmSetWait(vm, VM_WAIT_PLAYER_ZONE, static_cast<u32>(zone));
}

void cmdPlayerNotAtPad(lvVm* vm) {
    const i32 index = padFindIndexById(static_cast<i32>(vmPop(vm)));
    const PropRecord* p = vmPlayerChrProp();
    // True as well when there is no player or the pad is unknown.
    pushBool(vm, !(p && index >= 0 && chrPadOf(p) == index));
    vmSetState(vm, VM_STATE_RETRY);
}

void cmdPlayerNotInZone(lvVm* vm) {
    const i32 zone = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    const PropRecord* p = vmPlayerChrProp();
    // A zone argument of -1 matches a player who is in no zone, and the answer is then false.
    pushBool(vm, !(p && zoneOfPad(chrPadOf(p)) == zone));
    vmSetState(vm, VM_STATE_RETRY);
}

PropRecord* playerNChr(lvVm* vm) {
    const u32 which = vmPop(vm);
    // Any nonzero number selects player 1.
    PlayerRecord* p = playerGet(which == 0 ? 0 : 1);
    return p ? p->chrProp.get() : nullptr;
}

void cmdPlayerGetPad(lvVm* vm) { vmPush(vm, static_cast<u32>(vmPadIdOf(chrPadOf(vmPlayerChrProp())))); }
void cmdPlayerNGetPad(lvVm* vm) { vmPush(vm, static_cast<u32>(vmPadIdOf(chrPadOf(playerNChr(vm))))); }
void cmdPlayerGetZone(lvVm* vm) { vmPush(vm, static_cast<u32>(zoneOfPad(chrPadOf(vmPlayerChrProp())))); }
void cmdPlayerNGetZone(lvVm* vm) { vmPush(vm, static_cast<u32>(zoneOfPad(chrPadOf(playerNChr(vm))))); }

// The zone group of a zone; -1 for no zone.
i32 groupOfZone(i32 zone) { return zone >= 0 ? padFindGroupOf(zone) : -1; }
void cmdPlayerGetZoneGroup(lvVm* vm) {
    vmPush(vm, static_cast<u32>(groupOfZone(zoneOfPad(chrPadOf(vmPlayerChrProp())))));
}
void cmdPlayerNGetZoneGroup(lvVm* vm) { vmPush(vm, static_cast<u32>(groupOfZone(zoneOfPad(chrPadOf(playerNChr(vm)))))); }

void cmdChrGetZone(lvVm* vm) { vmPush(vm, static_cast<u32>(zoneOfPad(chrPadOf(vmPopChrProp(vm))))); }

void cmdChrInZoneGroup(lvVm* vm) {
    const PropRecord* chrProp = vmPopChrProp(vm);
    const i32 group = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    // A missing character gives zone -1, which the test below turns into false.
    const i32 zone = zoneOfPad(chrPadOf(chrProp));
    // A group outside the level's table contains nothing.
    pushBool(vm, chrProp && zone >= 0 && group >= 0 && group < padGroupCount() && padGroupContains(zone, group));
}

void cmdFloorPoint(lvVm* vm) {
    f32 p[3];
    p[0] = vmPopFloat(vm, 0.0f), p[1] = vmPopFloat(vm, 0.0f), p[2] = vmPopFloat(vm, 0.0f);
    const f32 up = vmPopFloat(vm, 0.0f);
    const Vector3 at = {p[0], p[1], p[2]};
    void* face = nullptr;
    const f32 h = floorGetHeight(&at, up, 0.0f, &face, nullptr, 0, 0);
    // Without a floor face the height comes back as it was given.
    if (face) p[1] = h;
    // Pushed z first so that x ends on top, the order in which the commands here pop a point. The
    // result can therefore be handed straight to another of them.
    vmPushFloat(vm, p[2]);
    vmPushFloat(vm, p[1]);
    vmPushFloat(vm, p[0]);
}

void cmdChrGetX(lvVm* vm) {
    const PropRecord* p = vmPopChrProp(vm);
    vmPushFloat(vm, p ? p->position[0] : 0.0f);
}
void cmdChrGetY(lvVm* vm) {
    const PropRecord* p = vmPopChrProp(vm);
    vmPushFloat(vm, p ? p->position[1] : 0.0f);
}
void cmdChrGetZ(lvVm* vm) {
    const PropRecord* p = vmPopChrProp(vm);
    vmPushFloat(vm, p ? p->position[2] : 0.0f);
}
void cmdChrGetPosition(lvVm* vm) {
    const PropRecord* p = vmPopChrProp(vm);
    // Last coordinate first, as in cmdFloorPoint, which leaves x on top.
    vmPushFloat(vm, p ? p->position[2] : 0.0f);
    vmPushFloat(vm, p ? p->position[1] : 0.0f);
    vmPushFloat(vm, p ? p->position[0] : 0.0f);
}
void cmdChrAheadX(lvVm* vm) {
    const PropRecord* p = vmPopChrProp(vm);
    // One unit ahead along the yaw. At 90 degrees x grows by 1 and z by 0, the same sense of angle
    // that vmAngleBetween uses.
    vmPushFloat(vm, p ? p->position[0] + std::sin(p->yaw * VM_RAD_PER_DEG) : 0.0f);
}
void cmdChrAheadZ(lvVm* vm) {
    const PropRecord* p = vmPopChrProp(vm);
    vmPushFloat(vm, p ? p->position[2] + std::cos(p->yaw * VM_RAD_PER_DEG) : 0.0f);
}

void cmdPadHasFlags(lvVm* vm) {
    const PadRecord* p = padOfId(static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu)));
    const u32 mask = vmPop(vm);
    // One shared bit is enough; a mask of 0 is always false.
    pushBool(vm, p && (p->flags & mask));
}

void cmdSquadTakePad(lvVm* vm) {
    PropRecord* chrProp = vmPopChrProp(vm);
    const i32 padId = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    const i32 index = padId == -1 ? -1 : padFindIndexById(padId);
    if (chrProp && index >= 0) squadTakePosition(chrProp, index);
}

}  // namespace

void vmChrGotoPad(lvVm* vm) { gotoRoutine(vm); }
void vmChrStopRouteHere(PropRecord* chrProp) {
    // stopRouteHere writes to the character record directly, so a prop without one is turned away
    // here.
    if (chrRecordOf(chrProp)) stopRouteHere(chrProp);
}

void vmChrMoveCommandsInstall() {
    struct Row {
        i32 index;
        VmCommandFn fn;
    };
    // Each row pairs a command number, which is also its index in g_vmCommands, with its handler.
    // The numbers need not be in order or without gaps, and entries not listed are left alone.
    static const Row rows[] = {
        {0, cmdGotoPad},          {1, cmdGotoPadTimed},        {6, cmdStopRoute},
        {7, cmdGotoPadOpt8},      {8, cmdGotoPadOpt16},        {9, cmdGotoPadOpt32},
        {10, cmdGotoPadFacing},   {11, cmdGotoPadOpt64Facing}, {12, cmdUseSwitch},
        {13, cmdSetShooting},     {24, cmdChrGetPad},          {25, cmdChrGetSpawnPad},
        {26, cmdChrGetYaw},       {36, cmdSnapToTarget},       {45, cmdInvestigatePad},
        {48, cmdAngleToChr},      {49, cmdAngleToPad},         {50, cmdPadAngleToPad},
        {51, cmdAngleToPlayer},   {52, cmdAngleToProp},        {53, cmdDistanceToChr},
        {54, cmdRouteDistanceToPlayer}, {55, cmdDistanceToPlayer}, {56, cmdDistanceToPoint},
        {57, cmdGetSpeed},        {58, cmdTake},               {59, cmdSetSpeed},
        {60, cmdSquadTakePad},    {61, cmdTurn},               {62, cmdSetFacing},
        {63, cmdBehaviour13AtPad}, {64, cmdBehaviour44},       {65, cmdBehaviour43},
        {66, cmdTeleportToPad},   {67, cmdTeleportToPadKeepHome}, {82, cmdWaitPlayerAtPad},
        {83, cmdWaitPlayerInZone}, {84, cmdPlayerNotAtPad},    {85, cmdPlayerNotInZone},
        {123, cmdPlayerGetPad},   {130, cmdChrGetZone},        {131, cmdChrInZoneGroup},
        {132, cmdPlayerNGetPad},  {133, cmdPlayerGetZone},     {134, cmdPlayerNGetZone},
        {135, cmdPlayerGetZoneGroup}, {136, cmdPlayerNGetZoneGroup}, {139, cmdFloorPoint},
        {189, cmdChrGetX},        {190, cmdChrGetY},           {191, cmdChrGetZ},
        {192, cmdChrGetPosition}, {193, cmdChrAheadX},         {194, cmdChrAheadZ},
        {211, cmdBehaviour37WithObject}, {212, cmdSitDown},    {323, cmdBehaviour20ToPad},
        {330, cmdPadHasFlags},    {453, cmdSetPad},
    };
    for (const Row& r : rows) g_vmCommands[r.index].fn = r.fn;
}
