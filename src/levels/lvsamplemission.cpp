// The sample level's far end: the corridor's guard walks his round under a script of his own
// until he notices the player (or is hurt), and a second level action waits at the exit pad,
// shows a short scene and completes the level. Both scripts are shared ones, loaded into rows
// that no pak of this level uses.
#include "levels/levels.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "enemy/ai.h"
#include "enemy/aicore.h"
#include "enemy/aiscript.h"
#include "enemy/aisense.h"
#include "lv/lvaction.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vm.h"

#include <cstring>

namespace {

constexpr i32 PATROL_ROW = 8, EXIT_ROW = 9;
constexpr const char* PATROL_FILE = "vm/scripts/sample_patrol.raw";
constexpr const char* EXIT_FILE = "vm/scripts/sample_exit.raw";
constexpr u32 NOTICING = AI_SENSE_CONE | AI_SENSE_RANGE | AI_SENSE_LIGHT;

LevelAction* s_exit;
u32 s_patrolScript;
bool s_patrolOver;
bool s_loaded;

void exitEnded(u32 reason) {
    logPrintf("level %d: the exit scene ended, reason %u\n", LEVEL_SAMPLE, reason);
    s_exit = nullptr;
}

// The round is handed to the guard once the AI lets the scripts have him; taken away again as
// soon as he notices the player or is hurt, and he turns on the player.
void patrolTick() {
    if (s_patrolOver) return;
    PropRecord* guard = chrFindByTag(SAMPLE_PATROL_TAG);
    ChrRecord* chr = chrRecordOf(guard);
    if (!chr || !chrIsLive(chr)) return;
    if (!s_patrolScript) {
        if (!g_vmScripts[PATROL_ROW].code) return;
        if (!aiScriptIsReady(guard)) {
            chrTakeForScript(guard, 0);
            return;
        }
        // Only this level gives him scripts: what a restart left in his lists is gone with it.
        std::memset(aiScriptLists(chr), 0, sizeof(VmChrScripts));
        const u32 id = vmAlloc(guard);
        if (!id) return;
        vmLaunchScriptById(id, PATROL_ROW);
        vmChrScriptAdd(aiScriptLists(chr), id);
        s_patrolScript = id;
        return;
    }
    const bool hurt = guard->health < guard->maxHealth;
    const i32 sensed = hurt ? 0 : aiSenseWithDelay(guard, NOTICING);
    if (!hurt && sensed == 0) return;
    s_patrolOver = true;
    aiScriptClearActions(guard);
    aiScriptClearLists(chr);
    s_patrolScript = 0;
    // He takes the player for his target, knowing where he is, and fights.
    const PlayerRecord* p = playerGet(0);
    PropRecord* player = p ? p->chrProp.get() : nullptr;
    PropRecord* target = player ? aiChooseTarget(guard, player, 0) : nullptr;
    chr->target = target ? target : player;
    if (chr->target) {
        aiUpdateTargetMemory(guard, sensed ? sensed : AI_SENSE_KNOWN);
        aiSetBehaviourBit(chr, AIB_FIGHT);
    } else {
        aiReturnToDefaultBehaviour(chr);
    }
    logPrintf("level %d: the corridor's guard %s and leaves his round\n", LEVEL_SAMPLE,
              hurt ? "was hurt" : "noticed the player");
}

}  // namespace

void sampleMissionStart() {
    s_patrolScript = 0;
    s_patrolOver = false;
    s_exit = nullptr;
    s_loaded = false;
}

// The level's script rows are filled after its start: the two scripts are loaded on its first tick.
void sampleMissionTick() {
    if (!s_loaded) {
        s_loaded = true;
        vmLoadScript(PATROL_ROW, PATROL_FILE);
        vmLoadScript(EXIT_ROW, EXIT_FILE);
        s_exit = g_vmScripts[EXIT_ROW].code ? lvActionStartSimple(EXIT_ROW, LV_ACTION_NEVER, 0, exitEnded) : nullptr;
        logPrintf("level %d: the exit %s\n", LEVEL_SAMPLE, s_exit ? "is watched" : "cannot be watched");
    }
    patrolTick();
    if (s_exit) lvActionUpdate(s_exit, playerGet(0));
}

u32 sampleMissionPatrolScript() { return s_patrolScript; }
