// Commands of level state: level variables, the game clock, values, objectives, the checkpoint,
// spawn waits, sub-scripts and level actions.
#include "vm/vm.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "fx/fxemitter.h"
#include "game/gameticks.h"
#include "lv/lvaction.h"
#include "lv/lvservices.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/floor.h"
#include "world/pad.h"
#include "vm/vmconvstandin.h"
#include "vm/vmcutscene.h"
#include "vm/vmint.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 SECONDS_PER_TICK = 0.016666668f;
constexpr u32 SPAWN_SEPARATOR = 0x3D3D3D3D;  // "===="

i32 levelClock() { return static_cast<i32>(gameLevelTicks); }

void yieldFrame(lvVm* vm) {
    if (vmGetState(vm) == VM_STATE_RUNNING) vmSetState(vm, VM_STATE_RETRY);
}

// ---- Wait lists ---------------------------------------------------------------------------------

VmWaitList s_lists[VM_WAIT_LISTS];

// ---- Level variables, time, values ---------------------------------------------------------------

void vmLevelVarGetFloat(lvVm* vm) { vmPushFloat(vm, lvVarGetFloat(static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu)))); }
void vmLevelVarGetInt(lvVm* vm) { vmPush(vm, static_cast<u32>(lvVarGetInt(static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu))))); }
// A second row with the same effect (every row has a function of its own).
void vmLevelVarGetInt2(lvVm* vm) { vmLevelVarGetInt(vm); }
void vmLevelVarSetFloat(lvVm* vm) {
    const i32 i = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    lvVarSetFloat(i, vmPopFloat(vm, 0.0f));
}
void vmLevelVarSetInt(lvVm* vm) {
    const i32 i = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    lvVarSetInt(i, static_cast<i32>(vmPop(vm)));
}

void vmGetTicks(lvVm* vm) { vmPush(vm, static_cast<u32>(levelClock())); }
// The tagged object's particle emitters stop and start.
void vmObjStopEmitters(lvVm* vm) { fxEmitterStopOnObject(lvFindTagged(static_cast<i32>(vmPop(vm)))); }
void vmObjStartEmitters(lvVm* vm) { fxEmitterStartOnObject(lvFindTagged(static_cast<i32>(vmPop(vm)))); }
void vmGetGameTime(lvVm* vm) { vmPushFloat(vm, static_cast<f32>(levelClock()) * SECONDS_PER_TICK); }

// An absolute time: NaN and values out of range become the machine's 0x80000000, which the
// clock has always passed.
void vmWaitUntilTime(lvVm* vm) {
    const f32 t = vmPopFloat(vm, 0.0f) * 60.0f;
    const u32 at = t > -2147483520.0f && t < 2147483520.0f ? static_cast<u32>(static_cast<i32>(t)) : 0x80000000u;
    vmSetWait(vm, VM_WAIT_TIME, at);
}

struct Vec {
    f32 x, y, z;
};
// Two points, the first popped first; missing words are 0.0.
void popTwoPoints(lvVm* vm, Vec* a, Vec* b) {
    a->x = vmPopFloat(vm, 0.0f);
    a->y = vmPopFloat(vm, 0.0f);
    a->z = vmPopFloat(vm, 0.0f);
    b->x = vmPopFloat(vm, 0.0f);
    b->y = vmPopFloat(vm, 0.0f);
    b->z = vmPopFloat(vm, 0.0f);
}
void pushPoint(lvVm* vm, const Vec& v) {
    vmPushFloat(vm, v.z);
    vmPushFloat(vm, v.y);
    vmPushFloat(vm, v.x);
}

void vmMidpoint(lvVm* vm) {
    Vec a, b;
    popTwoPoints(vm, &a, &b);
    pushPoint(vm, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f});
}

// Below a squared length of 1e-7 the raw difference is pushed: no division by almost nothing.
void vmDirection(lvVm* vm) {
    Vec a, b;
    popTwoPoints(vm, &a, &b);
    Vec d = {b.x - a.x, b.y - a.y, b.z - a.z};
    const f32 sq = d.x * d.x + d.y * d.y + d.z * d.z;
    if (sq >= 1e-7f) {
        const f32 inv = 1.0f / std::sqrt(sq);
        d = {d.x * inv, d.y * inv, d.z * inv};
    }
    pushPoint(vm, d);
}

void vmDrop(lvVm* vm) { vmPop(vm); }
void vmNop(lvVm*) {}
void vmPushZero(lvVm* vm) { vmPush(vm, 0); }
void vmPushHalf(lvVm* vm) { vmPushFloat(vm, 0.5f); }
void vmPushHalfB(lvVm* vm) { vmPushFloat(vm, 0.5f); }
void vmPushOne(lvVm* vm) { vmPushFloat(vm, 1.0f); }
void vmPushOneB(lvVm* vm) { vmPushFloat(vm, 1.0f); }
void vmPushOneC(lvVm* vm) { vmPushFloat(vm, 1.0f); }
void vmPushSwitchId66109(lvVm* vm) { vmPush(vm, 66109); }

// ---- Objectives and the checkpoint ---------------------------------------------------------------

// Indexes outside the ten objectives change nothing.
void vmObjectiveShow(lvVm* vm) { objShow(static_cast<i32>(vmPop(vm))); }
void vmObjectiveComplete(lvVm* vm) { objComplete(static_cast<i32>(vmPop(vm))); }
void vmObjectiveFail(lvVm* vm) { objFail(static_cast<i32>(vmPop(vm))); }

void vmCheckpointReached(lvVm* vm) {
    vmError(vm->id, "vmCheckpointReached!\n");
    gameCheckpointReached();
    yieldFrame(vm);
}

void vmCutsceneIsRunning(lvVm* vm) { vmPush(vm, vmIsCutsceneRunning() ? 1 : 0); }

// ---- The player at a pad or in a zone ------------------------------------------------------------

void vmWaitPlayerAtPad(lvVm* vm) {
    const PadRecord* pad = padFindById(static_cast<i32>(vmPopOr(vm, 0)));
    if (pad) vmSetWait(vm, VM_WAIT_PLAYER_PAD, static_cast<u32>(padGetNumber(pad)));
}

void vmWaitPlayerInZone(lvVm* vm) {
    const i32 zone = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    if (zone != -1) vmSetWait(vm, VM_WAIT_PLAYER_ZONE, static_cast<u32>(zone));
}

// ---- Spawn waits, sub-scripts and level actions ----------------------------------------------------

// The spawn-list reader: min(n, 8) words kept ("====" flips the optional flag and counts), the
// rest consumed and reported; an empty frame repeats the word before. At most the frame's
// words plus one repeat are read: a huge n cannot stall the frame.
void readSpawnList(lvVm* vm, VmWaitList* list, i32 n) {
    list->count = 0;
    u32 optional = 0, last = 0;
    const i32 keep = n < VM_WAIT_LIST_ENTRIES ? n : VM_WAIT_LIST_ENTRIES;
    for (i32 i = 0; i < keep; ++i) {
        if (vmFrameWords(vm) > 0) last = vmPop(vm);
        if (last == SPAWN_SEPARATOR) {
            optional ^= 1;
            continue;
        }
        list->entries[list->count++] = {last, optional};
    }
    for (i32 i = keep; i < n && vmFrameWords(vm) > 0; ++i) {
        const u32 w = vmPop(vm);
        vmError(vm->id, "[MT] Can't add chr '%c%c%c%c' to sqawn list as it's full, increase MAX_VM_SPAWNS (cur max %d)\n",
                static_cast<char>(w >> 24), static_cast<char>(w >> 16), static_cast<char>(w >> 8), static_cast<char>(w),
                VM_WAIT_LIST_ENTRIES);
    }
}

void vmSpawnIn(lvVm* vm) {
    VmWaitList* list = vmWaitListAlloc(vm->id, nullptr, nullptr, 0);
    if (!list) {
        vmError(vm->id, "[MT] 'SpawnIn' failed cos no free spawn requests\n");
        vmFail(vm);
        return;
    }
    readSpawnList(vm, list, static_cast<i32>(vmPop(vm)));
    vmSetWait(vm, VM_WAIT_LIST, static_cast<u32>(reinterpret_cast<uptr>(list)));
}

void vmBeginConversation(lvVm* vm) {
    const i32 n = static_cast<i32>(vmPop(vm));
    if (vm->flags & VM_FLAG_PATROL) {
        vmError(vm->id, "Can't start conversation from inside a patrol vm\n");
        vmFail(vm);
        return;
    }
    VmWaitList* list = vmWaitListAlloc(vm->id, vmConversationAddChr, vmConversationStarted, 0);
    if (!list) {
        vmError(vm->id,
                "Can't begin conversation as there's no free spawn request struct - increase MAX_SPAWN_REQUESTS (cur max "
                "%d) or fire off fewer spawn requests simultaneously\n",
                VM_WAIT_LISTS);
        vmFail(vm);
        return;
    }
    readSpawnList(vm, list, n);
    vmSetWait(vm, VM_WAIT_LIST, static_cast<u32>(reinterpret_cast<uptr>(list)));
    vm->flags |= VM_FLAG_CONVERSATION;
    vm->messagePriority = 4;
}

// Option bits 1 .. 128 set or clear flags 0x20 .. 0x1000 in order.
void vmBeginConversationWithOptions(lvVm* vm) {
    const u32 n = vmPop(vm), options = vmPop(vm);
    for (u32 bit = 0; bit < 8; ++bit) {
        const u32 flag = 0x20u << bit;
        if (options & (1u << bit)) vm->flags |= flag;
        else vm->flags &= ~flag;
    }
    vmPush(vm, n - 1);
    vmBeginConversation(vm);
}

// The conversation's script makes the script camera the view's current set-up with the given
// view, or waits until it can.
void vmConversationCamera(lvVm* vm) {
    const i32 view = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    i32 rows = 0;
    const VmConversationRow* row = vmConversationRows(&rows);
    bool mine = false;
    for (i32 i = 0; i < rows && !mine; ++i) mine = row[i].script == vm->id;
    if (!mine || view == -1) return;
    vmScriptCameraSetViewModeArg(view);
    if (!vmScriptCameraMakeCurrent()) vmSetWait(vm, VM_WAIT_CAMERA_CURRENT, 0);
}

void vmIsBeingSkipped(lvVm* vm) { vmPush(vm, vmIsSkippedCutsceneScript(vm) ? 1 : 0); }

void vmSetCutsceneProgressScale(lvVm* vm) {
    vm->progress[1] = vmPopFloat(vm, 0.0f);
    vm->progress[2] = vmPopFloat(vm, 0.0f);
}

// The profile's cutscene-seen bits come with the cutscene machinery.
void vmMarkCutsceneSeen(lvVm*) {}

// A standing point beside the middle of a segment: k = 1.0, -0.7, 0.49 (|k| <= 0.3 stops),
// each try 0.3 higher; the last candidate is pushed, found or not.
void vmFindFloorBeside(lvVm* vm) {
    Vec a, b;
    popTwoPoints(vm, &a, &b);
    const Vec d = {b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec m = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    Vec at = m;
    f32 h = 0.5f;
    for (f32 k = 1.0f; std::fabs(k) > 0.3f; k *= -0.7f, h += 0.3f) {
        at = {m.x + d.z * k, m.y + h, m.z - d.x * k};
        const Vector3 p = {at.x, at.y, at.z};
        if (floorGetHeight(&p, 0.1f, 0.2f, nullptr, nullptr, 0, 0) > -1e30f) break;
    }
    pushPoint(vm, at);
}

void vmRunSubScript(lvVm* vm) {
    const i32 script = static_cast<i32>(vmPop(vm));
    if (vm->subScript) {
        vmError(vm->id, "Can't start sub script - there's already one running?!\n");
        return;
    }
    PropRecord* owner = vmGetOwnerProp(vm);
    const u32 sub = vmAlloc(owner);
    if (!sub) {
        vmError(vm->id, "Can't sub sub script - no free vms\n");
        vmFail(vm);
        return;
    }
    vmLaunchScriptById(sub, script);
    vm->subScript = sub;
    vmSetWait(vm, VM_WAIT_SUBSCRIPT, sub);
    if (vm->flags & VM_FLAG_PATROL) vmSetFlags(sub, VM_FLAG_PATROL);
}

void vmLaunchLevelAction(lvVm* vm) {
    const u32 script = vmPop(vm), type = vmPop(vm), argument = vmPop(vm);
    const i32 slot = lvActionAllocSlot();
    if (slot < 0) {
        vmError(vm->id, "Can't launch script cos there's no free lvVm\n");
        vmFail(vm);
        return;
    }
    lvActionInit(&g_lvActions[slot], script, type, argument, nullptr);
    yieldFrame(vm);
}

void vmIsLevelActionType7(lvVm* vm) {
    const LevelAction* a = lvActionFindByVm(vm->id);
    vmPush(vm, a && a->type == LV_ACTION_NEVER ? 1 : 0);
}

void install(i32 index, VmCommandFn fn) { g_vmCommands[index].fn = fn; }

}  // namespace

// ---- Wait lists ---------------------------------------------------------------------------------

VmWaitList* vmWaitListAlloc(u32 scriptId, VmWaitListChrFn perChr, VmWaitListEndFn onEnd, u32 user) {
    if (!vmLookup(scriptId)) return nullptr;  // a stale id owns nothing
    for (VmWaitList& l : s_lists) {
        if (l.owner && vmLookup(l.owner)) continue;
        std::memset(&l, 0, sizeof l);
        l.owner = scriptId;
        l.perChr = perChr;
        l.onEnd = onEnd;
        l.user = user;
        l.deadline = levelClock() + 100;
        return &l;
    }
    return nullptr;
}

void vmWaitListRelease(void* record, u32 id) {
    VmWaitList* l = static_cast<VmWaitList*>(record);
    if (l && l->owner == id) std::memset(l, 0, sizeof *l);
}

VmWaitList* vmWaitLists() { return s_lists; }

void vmWaitListsReset() { std::memset(s_lists, 0, sizeof s_lists); }

u32 vmIsTagPending(u32 tag) {
    for (VmWaitList& l : s_lists) {
        if (!l.owner) continue;
        if (!vmLookup(l.owner)) {
            std::memset(&l, 0, sizeof l);  // its script is gone
            continue;
        }
        for (u32 i = 0; i < l.count; ++i)
            if (l.entries[i].tag == tag) return 1;
    }
    return vmIsTagInCutscene(tag);
}

u32 vmSpawnRequested(u32 tag) { return vmIsTagPending(tag) || vmIsReservedTag(tag) ? 1 : 0; }

u32 vmCutsceneAllowsSpawning() {
    const VmCutsceneState* cs = vmCutsceneState();
    if (!cs || !cs->script) return 1;
    const lvVm* vm = vmLookup(cs->script);
    return vm && vmGetState(vm) == VM_WAIT_CUTSCENE_READY ? 1 : 0;
}

// The bit-27 test: arrived characters leave the list; an empty list settles with success, a
// passed deadline with success only when every missing entry is optional.
bool vmWaitListSettled(lvVm* vm) {
    VmWaitList* l = reinterpret_cast<VmWaitList*>(static_cast<uptr>(vm->waitArg));
    if (!l || l->owner != vm->id) return true;
    for (u32 i = 0; i < l->count;) {
        PropRecord* chr = chrFindByTag(l->entries[i].tag);
        const ChrRecord* c = chrRecordOf(chr);
        if (chr && !(c && (c->behaviour[0] & (1u << 3)))) {
            l->entries[i] = l->entries[--l->count];
            if (l->perChr) l->perChr(vm, l, chr, l->user);
            continue;  // the moved entry is looked at in the same place
        }
        ++i;
    }
    u32 success = 1;
    if (l->count > 0) {
        if (!(l->deadline > 0 && levelClock() > l->deadline)) return false;
        for (u32 i = 0; i < l->count; ++i)
            if (l->entries[i].optional == 0) success = 0;
        if (!success) vmFail(vm);
    }
    if (l->onEnd) l->onEnd(vm, l, success, l->user);
    vmWaitListRelease(l, vm->id);
    return true;
}

void vmLevelCommandsInstall() {
    install(82, vmWaitPlayerAtPad);
    install(83, vmWaitPlayerInZone);
    install(89, vmWaitUntilTime);
    install(90, vmGetGameTime);
    install(73, vmBeginConversation);
    install(74, vmBeginConversationWithOptions);
    install(97, vmFindFloorBeside);
    install(98, vmMidpoint);
    install(200, vmLevelVarGetFloat);
    install(201, vmLevelVarGetInt);
    install(202, vmLevelVarGetInt2);
    install(203, vmLevelVarSetFloat);
    install(204, vmLevelVarSetInt);
    install(226, vmPushSwitchId66109);
    install(269, vmDrop);
    install(275, vmConversationCamera);
    install(287, vmSpawnIn);
    install(317, vmRunSubScript);
    install(318, vmLaunchLevelAction);
    install(321, vmGetTicks);
    install(324, vmObjStopEmitters);
    install(325, vmObjStartEmitters);
    install(343, vmDirection);
    install(402, vmCutsceneIsRunning);
    install(403, vmCheckpointReached);
    install(417, vmIsLevelActionType7);
    install(420, vmNop);
    install(421, vmPushZero);
    install(448, vmPushHalf);
    install(449, vmPushOne);
    install(450, vmPushOneB);
    install(451, vmPushHalfB);
    install(452, vmPushOneC);
    install(456, vmIsBeingSkipped);
    install(467, vmObjectiveShow);
    install(468, vmObjectiveComplete);
    install(469, vmObjectiveFail);
    install(485, vmSetCutsceneProgressScale);
    install(491, vmMarkCutsceneSeen);
}

void vmReadSpawnList(lvVm* vm, VmWaitList* list, i32 n) { readSpawnList(vm, list, n); }
