#include "character/chr.h"

#include "anim/anim.h"
#include "character/chrmove.h"
#include "character/chrpassage.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "enemy/aiscript.h"
#include "game/game.h"
#include "props/prop.h"
#include "world/pad.h"

// The game flow's hooks of the character module.
void chrMake() {
    chrModuleInit();
    chrInstallAccessors();
}
// Until the characters' own pose steps exist, a character is posed by the animation update
// every animated object gets.
u32 chrMatrixHandler(PropRecord* chrProp, uptr) {
    if (chrProp) animUpdateHook(chrProp);
    return 0;
}
void chrLevelReset() {
    chrSpeechPoolReset();
    chrAllocRecords();
    chrPassageReset();
}
void chrLevelReset2() {}
void chrLevelReset3() {}
void chrLevelRestart() {}
// A restart reallocates the records while the game state word is 1, else zeroes them.
void chrRestartAfter() {
    if (g_gameState == 1) chrAllocRecords();
    else chrResetRecords();
    chrPassageReset();
}
void chrPreload() { chrPreloadLevelBodies(); }
void chrUpdate() {}
void chrLevelEnd2() { chrActiveClear(); }
void chrCopyPoseMatrices() {
    chrCopyPoses();
    chrFeedCamera();
}
f32 chrGetHealth(const PropRecord* chrProp) { return chrProp ? chrProp->health : 0.0f; }
PropRecord* chrFindById(i32) { return nullptr; }
u32 chrCurrentScript(PropRecord* chr) { return aiScriptFirstRunnable(chr); }
i32 chrIsScriptReady(PropRecord* chr) { return aiScriptIsReady(chr); }
i32 chrTakeForScript(PropRecord* chr, u32 scriptId) { return aiScriptTake(chr, scriptId); }
void chrHoldForCutscene(PropRecord* chr, i32 taken) { aiScriptHoldForCutscene(chr, taken); }
void chrReleaseFromCutscene(PropRecord* chr) { aiScriptHoldEnd(chr); }
u32 chrHoldForConversation(PropRecord* chr) { return aiConversationJoin(chr); }
void chrReleaseFromConversation(PropRecord* chr) { aiConversationLeave(chr); }

// A second pad is a place with a radius; any other pad is where the character's current pad is.
i32 chrIsAtPad(const PropRecord* chrProp, i32 pad) {
    if (!chrProp || pad < 0) return 0;
    if (pad >= PAD_SECOND_BASE && pad < PAD_SECOND_BASE + 470) {
        const PadRecord* p = padGetByNumber(pad);
        if (!p) return 0;
        const f32 dx = chrProp->position[0] - p->x, dz = chrProp->position[2] - p->z, size = padGetSize(p);
        return dx * dx + dz * dz <= size * size ? 1 : 0;
    }
    return chrGetCurrentPad(chrProp) == pad ? 1 : 0;
}
PropRecord* chrActiveFirst() {
    const ChrRecord* chr = aiActiveAt(0);
    return chr ? chr->obj.get() : nullptr;
}
PropRecord* chrActiveNext(const PropRecord* chrProp) {
    const ChrRecord* chr = chrRecordOf(chrProp);
    const i32 i = chr ? chrActiveIndexOfSlot(chr->slot) : -1;
    if (i < 0) return nullptr;
    const ChrRecord* next = aiActiveAt(i + 1);
    return next ? next->obj.get() : nullptr;
}
const void* chrGetSpawnDef(const PropRecord* chrProp) {
    const ChrRecord* chr = chrRecordOf(chrProp);
    return chr ? chr->def.get() : nullptr;
}
void routeLinkSetRow(void*, const void*) {}
