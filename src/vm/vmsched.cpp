// The scheduling of a character's scripts over its two lists.
#include "vm/vm.h"

namespace {

bool skipped(u32 id, bool held) { return held && !(vmGetFlags(id) & VM_FLAG_IN_CUTSCENE); }

// The last entry moves into the place of the one removed.
void removeAt(u32* list, u8* count, i32 i) {
    if (i < 0 || i >= *count) return;
    list[i] = list[*count - 1];
    list[--*count] = 0;
}

}  // namespace

i32 vmChrScriptAdd(VmChrScripts* s, u32 id) {
    if (!s || !id || s->runningCount + s->waitingCount >= VM_CHR_SCRIPTS) return 0;
    s->running[s->runningCount++] = id;
    return 1;
}

u32 vmChrScriptCurrent(const VmChrScripts* s) {
    if (!s) return 0;
    if (s->runningCount) return s->running[0];
    return s->waitingCount ? s->waiting[0] : 0;
}

void vmChrScriptTick(VmChrScripts* s, bool held, u32* step, u32* previousStep) {
    if (!s) return;
    for (i32 i = 0; i < s->waitingCount;) {
        const u32 id = s->waiting[i];
        if (skipped(id, held) || !vmUpdateWait(id)) {
            ++i;
            continue;
        }
        removeAt(s->waiting, &s->waitingCount, i);  // the moved entry is looked at next
        if (s->runningCount < VM_CHR_SCRIPTS) s->running[s->runningCount++] = id;
    }
    for (i32 i = 0; i < s->runningCount;) {
        const u32 id = s->running[i];
        if (skipped(id, held) || (vmGetFlags(id) & VM_FLAG_PLACEHOLDER)) {
            ++i;
            continue;
        }
        const bool alive = vmRun(id) != 0;
        // The run may have emptied the lists (its character was removed): nothing more to move.
        if (i >= s->runningCount || s->running[i] != id) continue;
        if (alive) {
            if (!vmIsWaiting(id)) {
                ++i;
                continue;
            }
            removeAt(s->running, &s->runningCount, i);
            if (s->waitingCount < VM_CHR_SCRIPTS) s->waiting[s->waitingCount++] = id;
            continue;
        }
        if (vmHasFailed(id) && step) {
            if (previousStep) *previousStep = *step;
            *step = VM_CHR_STEP_SCRIPT_FAILED;
        }
        if (vmGetFlags(id) & VM_FLAG_PLACEHOLDER) {
            ++i;
            continue;
        }
        removeAt(s->running, &s->runningCount, i);
        vmFree(id);
    }
}
