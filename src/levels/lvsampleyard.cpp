// The sample level's yard once its level action is over: the yard's guard is given a script of
// his own (he walks to the yard's far pad, turns, is put back by the entrance, marks a flag and
// loses half his health), and a second level action names the person nearest the player and
// sends the guard and the porter as a squad into the hall. Both scripts are shared ones, loaded
// into rows that no pak of this level uses.
#include "levels/levels.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "enemy/aiscript.h"
#include "lv/lvaction.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vm.h"

#include <cstring>

namespace {

constexpr i32 GUARD_ROW = 12, SQUAD_ROW = 13;
constexpr const char* GUARD_FILE = "vm/scripts/yard_guard.raw";
constexpr const char* SQUAD_FILE = "vm/scripts/yard_squad.raw";
constexpr u32 YARD_GUARD_TAG = 21;

bool s_begun;
u32 s_guardScript;
LevelAction* s_squad;

void squadEnded(u32 reason) {
    logPrintf("level %d: the yard's squad action ended, reason %u\n", LEVEL_SAMPLE, reason);
    s_squad = nullptr;
}

// The guard's script is handed over once the AI lets the scripts have him.
void handGuardScript() {
    PropRecord* guard = chrFindByTag(YARD_GUARD_TAG);
    ChrRecord* chr = chrRecordOf(guard);
    if (!chr || !chrIsLive(chr) || !g_vmScripts[GUARD_ROW].code) {
        s_guardScript = 1;  // nobody to give it to: the squad's part goes on without him
        return;
    }
    if (!aiScriptIsReady(guard)) {
        chrTakeForScript(guard, 0);
        return;
    }
    const u32 id = vmAlloc(guard);
    if (!id) return;
    vmLaunchScriptById(id, GUARD_ROW);
    vmChrScriptAdd(aiScriptLists(chr), id);
    s_guardScript = id;
}

}  // namespace

void sampleYardStart() {
    s_begun = false;
    s_guardScript = 0;
    s_squad = nullptr;
}

void sampleYardBegin() {
    if (s_begun) return;
    s_begun = true;
    vmLoadScript(GUARD_ROW, GUARD_FILE);
    vmLoadScript(SQUAD_ROW, SQUAD_FILE);
    s_squad = g_vmScripts[SQUAD_ROW].code ? lvActionStartSimple(SQUAD_ROW, LV_ACTION_NEVER, 0, squadEnded) : nullptr;
    logPrintf("level %d: the yard's people %s\n", LEVEL_SAMPLE, s_squad ? "take their orders" : "have no orders");
}

void sampleYardTick() {
    if (!s_begun) return;
    if (!s_guardScript) handGuardScript();
    if (s_squad) lvActionUpdate(s_squad, playerGet(0));
}

u32 sampleYardGuardScript() { return s_guardScript > 1 ? s_guardScript : 0; }
