// Scripted characters: taking a character for the scripts, holding it for a cutscene or a
// conversation, giving it back, and the service of its two script lists.
#include "enemy/aiscript.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "character/chrscriptmove.h"
#include "enemy/chrscriptreact.h"
#include "enemy/aicore.h"
#include "enemy/aiint.h"
#include "enemy/aipopulation.h"
#include "player/playershot.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "vm/vmchranim.h"

#include <cstring>

static_assert(sizeof(ChrRecord::scriptLists) == sizeof(VmChrScripts));

namespace {

constexpr u32 SCRIPT_FLAGS_HELD = VM_FLAG_IN_CUTSCENE | VM_FLAG_PLACEHOLDER;  // 0x5
constexpr u32 SCRIPT_WANTS_HELD_CHR = 0x400;
constexpr u32 FLAGS1_SCRIPT_CLEARED = 0x200000;
constexpr u32 HOME_BEHAVIOURS_HI = 0x1608;  // 35, 41, 42, 44

bool isBehaviour(const ChrRecord* chr, i32 bit) { return aiCurrent(chr) == aiBit(bit); }

// A new placeholder script of the character, on its running list; 0 when five are listed or
// no slot is free.
u32 newHeldScript(ChrRecord* chr) {
    VmChrScripts* s = aiScriptLists(chr);
    if (s->runningCount + s->waitingCount >= VM_CHR_SCRIPTS) return 0;
    const u32 id = vmAlloc(chr->obj.get());
    if (!id) return 0;
    vmSetFlags(id, SCRIPT_FLAGS_HELD);
    vmChrScriptAdd(s, id);
    return id;
}

// Frees the scripts of this hold and clears the busy flag of the others.
void endHoldScripts(ChrRecord* chr) {
    VmChrScripts* s = aiScriptLists(chr);
    auto sweep = [](u32* list, u8* count) {
        for (i32 i = 0; i < *count;) {
            const u32 id = list[i];
            if (vmGetFlags(id) & VM_FLAG_PLACEHOLDER) {
                list[i] = list[*count - 1];
                list[--*count] = 0;
                vmFree(id);
                continue;
            }
            vmSetFlags(id, vmGetFlags(id) & ~VM_FLAG_IN_CUTSCENE);
            ++i;
        }
    };
    sweep(s->running, &s->runningCount);
    sweep(s->waiting, &s->waitingCount);
}

}  // namespace

VmChrScripts* aiScriptLists(ChrRecord* chr) {
    return chr ? reinterpret_cast<VmChrScripts*>(chr->scriptLists) : nullptr;
}

i32 aiScriptIsReady(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    return chr && isBehaviour(chr, AIB_RUN_SCRIPTS) && aiPending(chr) == aiBit(AIB_RUN_SCRIPTS) &&
                   (chr->step & AI_SCRIPT_STEP_ENTERED) && !(chr->flags2 & AI_FLAGS2_SUSPENDED)
               ? 1
               : 0;
}

i32 aiScriptTake(PropRecord* object, u32 scriptId) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || !chrIsLive(chr)) return 2;
    const u32 flags = scriptId ? vmGetFlags(scriptId) : 0;
    if (chr->flags2 & AI_FLAGS2_SUSPENDED) return (flags & VM_FLAG_CONVERSATION) ? 1 : 2;
    if (aiScriptIsReady(object)) return 0;
    const bool heldByPlayer = playerIsHoldingChr(chr);
    if (heldByPlayer && (flags & SCRIPT_WANTS_HELD_CHR)) return 3;
    if (isBehaviour(chr, AIB_DEAD) || isBehaviour(chr, AIB_STAND_DOWN) || heldByPlayer) return 2;
    if (isBehaviour(chr, AIB_DORMANT)) return aiCanBeCulled(chr) ? 2 : 1;
    if (aiPending(chr) != aiCurrent(chr) || isBehaviour(chr, AIB_SPAWNED) || isBehaviour(chr, AIB_REELING) ||
        isBehaviour(chr, AIB_KNOCKED_DOWN))
        return 1;
    if (aiSendMessage(object, AIMSG_SCRIPT_TAKE, nullptr, 0) != 0) return 1;
    if ((chr->savedBehaviour[1] | chr->behaviour[1]) & HOME_BEHAVIOURS_HI) {
        chr->homePadIdx = chr->curPad;
        std::memcpy(chr->homePos, object->position, sizeof chr->homePos);
        chr->homeValid = 1;
        chr->homeYaw = -1.0f;
    }
    aiSetBehaviourBit(chr, AIB_RUN_SCRIPTS);
    chr->savedBehaviour[0] = chr->savedBehaviour[1] = 0;
    return 1;
}

void aiScriptHold(PropRecord* object, u32 mode) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->flags2 |= AI_FLAGS2_SCRIPT_HELD;
    if (mode == 0) {
        if (newHeldScript(chr)) aiScriptTake(object, 0);
    } else if (const u32 id = aiScriptFirstRunnable(object)) {
        vmSetFlags(id, vmGetFlags(id) | VM_FLAG_IN_CUTSCENE);
    }
}

void aiScriptHoldForCutscene(PropRecord* object, i32 taken) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->flags2 |= AI_FLAGS2_SCRIPT_HELD;
    if (!taken && !newHeldScript(chr))
        if (const u32 id = aiScriptFirstRunnable(object)) vmSetFlags(id, vmGetFlags(id) | VM_FLAG_IN_CUTSCENE);
    aiScriptTake(object, 0);
}

void aiScriptRelease(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    if (isBehaviour(chr, AIB_RUN_SCRIPTS)) aiSetBehaviourStep(chr, 0);
    if (aiWord(chr->savedBehaviour) == aiBit(AIB_RUN_SCRIPTS)) chr->savedStep = 0;
}

void aiScriptHoldEnd(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    endHoldScripts(chr);
    chr->flags2 &= ~AI_FLAGS2_SCRIPT_HELD;
    chr->flags1 &= ~FLAGS1_SCRIPT_CLEARED;
    if (isBehaviour(chr, AIB_RUN_SCRIPTS)) {
        aiScriptRelease(object);
        if (isBehaviour(chr, AIB_RUN_SCRIPTS)) aiReturnToDefaultBehaviour(chr);
    }
}

u32 aiConversationJoin(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || !chrIsLive(chr) || isBehaviour(chr, AIB_DEAD) || (chr->flags2 & AI_FLAGS2_IN_CONVERSATION)) return 0;
    const u32 id = newHeldScript(chr);
    if (!id) return 0;
    chr->flags2 |= AI_FLAGS2_IN_CONVERSATION;
    aiScriptTake(object, 0);
    return id;
}

i32 aiConversationLeave(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    endHoldScripts(chr);
    chr->flags2 &= ~(AI_FLAGS2_IN_CONVERSATION | AI_FLAGS2_CONVERSATION_MARK);
    if (aiPending(chr) == aiBit(AIB_RUN_SCRIPTS)) {
        aiScriptRelease(object);
        aiReturnToDefaultBehaviour(chr);
    }
    return aiSendMessage(object, AIMSG_SCRIPT_RELEASED, nullptr, 0);
}

u32 aiScriptFirstRunnable(PropRecord* object) { return vmChrScriptCurrent(aiScriptLists(chrRecordOf(object))); }

void aiScriptClearLists(ChrRecord* chr) {
    VmChrScripts* s = aiScriptLists(chr);
    if (!s) return;
    const VmChrScripts copy = *s;
    std::memset(s, 0, sizeof *s);
    for (i32 i = 0; i < copy.runningCount && i < VM_CHR_SCRIPTS; ++i) vmFree(copy.running[i]);
    for (i32 i = 0; i < copy.waitingCount && i < VM_CHR_SCRIPTS; ++i) vmFree(copy.waiting[i]);
}

void aiScriptListService(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    const bool held = (chr->flags2 & (AI_FLAGS2_SCRIPT_HELD | AI_FLAGS2_IN_CONVERSATION)) != 0;
    vmChrScriptTick(aiScriptLists(chr), held, &chr->step, &chr->prevStep);
    // A patrol that the character's own script asked for starts once its scripts are over.
    i32 patrol = 0;
    if (chrPendingPatrol(chr, &patrol) && !vmChrScriptCurrent(aiScriptLists(chr))) {
        chrClearPendingPatrol(chr);
        aiSetPatrol(object, patrol);
    }
}

// ---- Behaviour 33: driven by the scripts --------------------------------------------------------
// The kinds' idle routines and the action chooser are not part of this behaviour yet: the
// character stands while its scripts run, unless they sent it along a route or asked it to turn.
// Answers nothing and writes nothing (its behaviour row says so: a handler that comes to write a
// character must lose that mark).
i32 aiScriptsHandler(PropRecord*, i32, void*, i32) { return 0; }

void aiScriptsUpdate(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    if (!(chr->step & AI_SCRIPT_STEP_ENTERED)) {
        aiSetBehaviourStep(chr, AI_SCRIPT_STEP_ENTERED);
        chrSetMoveMode(object, CHR_MOVE_STANDING);
    }
    // A scripted animation is over once it no longer plays or has reached its end.
    if ((chr->step & VM_CHR_STEP_SCRIPTED_ANIM) &&
        (!animIsCurrent(object, vmChrScriptedAnim(object)) || animHasFinished(object->model.get())))
        aiSetBehaviourStep(chr, chr->step & ~VM_CHR_STEP_SCRIPTED_ANIM);
    aiScriptListService(object);
    aiScriptMoveService(object);
}
