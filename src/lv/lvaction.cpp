/*
 * Runs level scripts from a fixed pool of records, each one tied to a virtual machine and an end
 * condition. Starting an action only fills a free record; lvActionUpdate launches the script on
 * its next call, then tests the end condition, steps the machine and reports how the script
 * stopped. A record counts as used while it holds a script still to launch or a machine.
 * lvActionEnd frees the machine and hands the reason to the callback.
 */
#include "lv/lvaction.h"

#include "enemy/ai.h"
#include "hud/hud.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vm.h"

#include <cstring>

LevelAction g_lvActions[LV_ACTION_POOL];

namespace {
constexpr u32 PLAYER_MODE_LEAVES_START = 0x1000000;

bool inUse(const LevelAction& a) { return a.script || a.machine; }

const f32* chrPosition(const PlayerRecord* p) {
    return p && p->chrProp ? p->chrProp->position : nullptr;
}

bool endConditionHolds(LevelAction* a, PlayerRecord* p) {
    switch (a->type) {
    case LV_ACTION_LEAVE_START: {
        if (!p) return false;
        if (p->moveMode == PLAYER_MODE_LEAVES_START) return true;
        const f32* at = chrPosition(p);
        if (!at) return false;
        const f32 dx = at[0] - a->start[0], dy = at[1] - a->start[1], dz = at[2] - a->start[2];
        // Compares the squared distance with 1, which needs no square root: 0.8 in x and 0.7 in z
        // give 1.13, so the condition holds.
        return dx * dx + dy * dy + dz * dz > 1.0f;
    }
    case LV_ACTION_LEVEL_ENDED:
        return lvLevelRunning() == 0;
    case LV_ACTION_FLAG_CLEAR:
        return aiGlobalFlagTest(a->argument) == 0;
    // Zone groups and talk records need pads and characters; until the level has them the
    // conditions never hold.
    default:
        return false;
    }
}
}  // namespace

void lvActionPoolClear() { std::memset(g_lvActions, 0, sizeof g_lvActions); }

i32 lvActionAllocSlot() {
    for (i32 i = 0; i < LV_ACTION_POOL; ++i)
        if (!inUse(g_lvActions[i])) return i;
    return -1;
}

LevelAction* lvActionStart(u32 script, u32 type, u32 argument, u32 flags, LvActionEndFn onEnd) {
    if (type == LV_ACTION_CUTSCENE && vmIsCutsceneRunning()) return nullptr;
    const i32 slot = lvActionAllocSlot();
    if (slot < 0) return nullptr;
    LevelAction* a = &g_lvActions[slot];
    lvActionInit(a, script, type, argument, onEnd);
    // Must follow lvActionInit, which zeroes the whole record, flags included.
    a->flags = flags;
    return a;
}

LevelAction* lvActionStartSimple(u32 script, u32 type, u32 argument, LvActionEndFn onEnd) {
    return lvActionStart(script, type, argument, 0, onEnd);
}

void lvActionInit(LevelAction* a, u32 script, u32 type, u32 argument, LvActionEndFn onEnd) {
    std::memset(a, 0, sizeof *a);
    a->script = script;
    a->type = type;
    a->argument = argument;
    a->onEnd = onEnd;
}

void lvActionEnd(LevelAction* a, u32 reason) {
    if (a->type == LV_ACTION_CUTSCENE) hudSetFade(1.0f);
    if (a->onEnd) a->onEnd(reason);
    vmFree(a->machine);
    a->machine = 0;
    // Cleared so that the callback cannot run a second time for the same record.
    a->onEnd = nullptr;
}

void lvActionEndAll() {
    for (LevelAction& a : g_lvActions)
        if (inUse(a)) lvActionEnd(&a, LV_ACTION_END_STOPPED);
}

LevelAction* lvActionFindByVm(u32 machine) {
    // Idle records hold machine 0, so a search for 0 would match one of them.
    if (!machine) return nullptr;
    for (LevelAction& a : g_lvActions)
        if (a.machine == machine) return &a;
    return nullptr;
}

i32 lvActionUpdate(LevelAction* a, PlayerRecord* p) {
    if (a->script) {
        if (a->machine) lvActionEnd(a, LV_ACTION_END_REPLACED);
        const u32 id = vmAlloc(nullptr);
        // When no machine is free the script id stays in the record, and the next update tries
        // again.
        if (id) {
            vmLaunchScriptById(id, static_cast<i32>(a->script));
            a->machine = id;
            a->script = 0;
            if (const f32* at = chrPosition(p)) std::memcpy(a->start, at, sizeof a->start);
        }
    }
    if (!a->machine) return 0;
    const bool cutscene = vmIsCutsceneRunning() != 0;
    if (((a->flags & LV_ACTION_END_IN_CUTSCENE) && cutscene) || endConditionHolds(a, p)) {
        lvActionEnd(a, LV_ACTION_END_CONDITION);
        return 0;
    }
    // Without a cutscene the script steps whenever its wait is over. During one it also needs to
    // be neither a conversation nor flagged LV_ACTION_HOLD_IN_CUTSCENE.
    if ((!cutscene || (!(vmGetFlags(a->machine) & VM_FLAG_CONVERSATION) && !(a->flags & LV_ACTION_HOLD_IN_CUTSCENE))) &&
        vmUpdateWait(a->machine))
        vmRun(a->machine);
    if (!vmIsRunning(a->machine)) {
        // Failure is tested first, so a failed script reports that even if its conversation was
        // also stopped.
        const u32 reason = vmHasFailed(a->machine)                                   ? LV_ACTION_END_FAILED
                           : !(vmGetFlags(a->machine) & VM_FLAG_CONVERSATION_STOPPED) ? LV_ACTION_END_FINISHED
                                                                                      : LV_ACTION_END_STOPPED;
        lvActionEnd(a, reason);
        return 0;
    }
    return 1;
}
