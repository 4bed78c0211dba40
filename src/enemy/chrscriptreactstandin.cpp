// Script orders to characters. Investigating goes through the AI's investigate start, the
// knock-out sets behaviour 24, a call-out posts the character's alert event, a patrol starts its
// scripts; the rest stand in until their behaviours are built: no stagger, no follower.
#include "enemy/chrscriptreact.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "enemy/aicore.h"
#include "enemy/aihelpers.h"
#include "enemy/aiint.h"
#include "enemy/aipopulation.h"
#include "enemy/aiscript.h"
#include "lv/lvdesc.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "world/pad.h"

namespace {
constexpr u32 PATROL_PROGRAM = 10;   // the first word of a patrol's program
constexpr i32 PATROL_INLINE = -200;  // the rest of the program is one script
}  // namespace

void chrInvestigate(PropRecord* chr, i32 padIndex, i32, u32 flags, i32 mode) {
    const PadRecord* p = padGetByNumber(padIndex);
    if (!chr || !p) return;
    const f32 at[3] = {p->x, p->y, p->z};
    aiStartInvestigate(chr, padIndex, at, flags, mode);
}

i32 chrStagger(PropRecord*, u32, f32) { return 0; }

void chrKnockOut(PropRecord* chr, f32, u32) {
    if (ChrRecord* c = chrRecordOf(chr)) aiSetBehaviourBit(c, AIB_KNOCKED_OUT);
}

// The alert event of a character that calls out (kind 16 and its kin: at most once in half a
// second).
void chrAlertReact(PropRecord* chr, f32 radius, u32 options) {
    if (chrRecordOf(chr)) aiPostAlertEvent(chr, radius, options);
}

// A level patrol: the row of that id in the level's patrol table (five words: id, flags, pad,
// program, program length); a program of the word 10 and then script ids starts each script
// for the character (at most five listed), and -200 starts the rest of the words as one
// script. -2 only clears the character's scripts. The patrol id stays on the character.
void aiSetPatrol(PropRecord* chr, i32 patrolId) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c) return;
    aiScriptClearLists(c);
    c->aiWords[10] = static_cast<u32>(patrolId);
    if (patrolId == -2) return;
    aiScriptRelease(chr);
    const LevelDescriptor* d = lvSharedDescriptor();
    const LvPadGroupRow* row = nullptr;
    for (i32 i = 0; d && d->padGroups && i < d->padGroupCount && !row; ++i)
        if (d->padGroups.get()[i].i(0) == patrolId) row = &d->padGroups.get()[i];
    if (!row) return;
    u32* program = reinterpret_cast<u32*>(static_cast<uptr>(row->w[3]));
    const i32 length = row->i(4);
    if (!program || length < 2 || program[0] != PATROL_PROGRAM) return;
    VmChrScripts* lists = aiScriptLists(c);
    for (i32 k = 1; k < length; ++k) {
        const i32 word = static_cast<i32>(program[k]);
        if (word < 0 && word != PATROL_INLINE) continue;
        if (lists->runningCount + lists->waitingCount >= VM_CHR_SCRIPTS) break;
        const u32 id = vmAlloc(chr);
        if (!id) break;
        vmSetFlags(id, VM_FLAG_PATROL);
        if (word == PATROL_INLINE) vmStartCode(id, program + k + 1, length - k - 1);
        else vmLaunchScriptById(id, word);
        vmChrScriptAdd(lists, id);
        if (word == PATROL_INLINE) break;
    }
}
i32 aiPatrolOf(const PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    return c ? static_cast<i32>(c->aiWords[10]) : -3;
}

i32 chrFollowerIsActive(const PropRecord*) { return 0; }
void chrFollowerReset(PropRecord*) {}

// The speech categories of the bodies' speech sets are not read yet: nothing is said.
i32 chrSayCategory(PropRecord*, i32, PropRecord*) { return 0; }
