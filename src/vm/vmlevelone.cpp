// Commands of level state that read characters, terminals, squads and model packs, and the
// commands that exist for one level only and call that level's routines.
#include "vm/vm.h"

#include "anim/anim.h"
#include "enemy/aigroup.h"
#include "enemy/aiscriptquery.h"
#include "hud/termscript.h"
#include "levels/lv60.h"
#include "levels/lvplayerhooks.h"
#include "levels/lvscriptcmds.h"
#include "lv/lvservices.h"
#include "model/ob.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vmint.h"

namespace {

// Key for the two removal commands when the script leaves the stack empty. It passes through u32
// and back to i32, which leaves -666 intact.
constexpr i32 KEY_DEFAULT = -666;

// Reduces any nonzero value to exactly 1, so 2 or -1 reaches the script as 1.
void pushBool(lvVm* vm, i32 v) { vmPush(vm, v ? 1u : 0u); }

// The character's upper point: its box centre raised by 0.75 of the vertical half extent.
// Without a character nothing is pushed.
void vmChrUpperPoint(lvVm* vm) {
    const PropRecord* chr = vmPopChrProp(vm);
    if (!chr) return;
    // The words go on as z, y, x, which leaves x on top: a script that pops them gets x, y, z, the
    // order in which vmPlaySoundAt reads a position.
    vmPushFloat(vm, chr->position[2] + chr->centreOffset[2]);
    // With the box centre at height 100 and a vertical half extent of 80 this gives 100 + 80 *
    // 0.75 = 160, below the box's top at 180.
    vmPushFloat(vm, chr->position[1] + chr->centreOffset[1] + chr->halfExtents[1] * 0.75f);
    vmPushFloat(vm, chr->position[0] + chr->centreOffset[0]);
}

void vmGetBehaviour38Count(lvVm* vm) { vmPush(vm, static_cast<u32>(aiApeLastCount())); }
void vmIsModelPackReady(lvVm* vm) { pushBool(vm, obAsyncPakReady()); }
void vmTerminalState(lvVm* vm) { vmPush(vm, static_cast<u32>(termScriptState())); }

void vmPlayerSquadQuery(lvVm* vm) {
    PlayerRecord* p = playerGet(0);
    // Both the player record and its character may be absent; a 0 is pushed then, so the script
    // still finds one result word.
    vmPush(vm, static_cast<u32>(p && p->chrProp ? squadPlayerBattleQuery(p->chrProp.get()) : 0));
}

void vmChrIsAnimCurrent(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    // Popped before the character is tested, so the stack ends up the same whether or not the
    // character exists.
    const i32 anim = static_cast<i32>(vmPop(vm));
    pushBool(vm, chr && animIsCurrent(chr, anim));
}

// The key is one word of the script. This command and the next differ only in the routine that
// receives it.
void vmRemoveChrsByKey(lvVm* vm) { aiRemoveGroup(static_cast<i32>(vmPopOr(vm, static_cast<u32>(KEY_DEFAULT)))); }
void vmRemoveChrsAndResetGenerators(lvVm* vm) { aiResetGroup(static_cast<i32>(vmPopOr(vm, static_cast<u32>(KEY_DEFAULT)))); }

// ---- One level's commands ---------------------------------------------------------------------

void vmLevelObj52006On(lvVm*) { propOrObjFlags(lvFindTagged(52006), 1); }

void vmLevel66WhichSwitch(lvVm* vm) { vmPush(vm, static_cast<u32>(lv66LitBankSwitch())); }
void vmLevel66RandomLineA(lvVm* vm) {
    const PropRecord* chr = vmPopChrProp(vm);
    // A line is picked only for a character that exists; otherwise the script gets 0 and no pick
    // is made.
    vmPush(vm, chr ? static_cast<u32>(lv66PickLine3046()) : 0u);
}
void vmLevel66RandomLineB(lvVm* vm) { vmPush(vm, static_cast<u32>(lv66PickLine3039())); }
void vmLevel66RandomLineC(lvVm* vm) { vmPush(vm, static_cast<u32>(lv66PickLine782())); }
// The unused word is still taken off, so the result replaces it instead of lying on top of it.
void vmLevel66RandomLineD(lvVm* vm) {
    vmPopOr(vm, 0xFFFFFFFFu);  // the level's table needs no word of the script
    vmPush(vm, static_cast<u32>(lv66PickLine1181()));
}
void vmLevel66LightOn(lvVm*) { lv66LightOn(); }

void vmLevel70ObjectAged(lvVm* vm) { pushBool(vm, lv70ClockPast14(static_cast<i32>(vmPop(vm)))); }
void vmLevel70Terminal(lvVm*) { lv70LaptopSwitch(); }
// This command and the next three take their numbers from lv70 routines, so a change to those
// routines reaches the scripts that use commands 229 to 232.
void vmLevel72PickA(lvVm* vm) { vmPush(vm, static_cast<u32>(lv70PickLineA())); }
void vmLevel72PickB(lvVm* vm) { vmPush(vm, static_cast<u32>(lv70PickLineB())); }
void vmLevel72PickC(lvVm* vm) { vmPush(vm, static_cast<u32>(lv70PickIndexC())); }
void vmLevel72PickD(lvVm* vm) { vmPush(vm, static_cast<u32>(lv70PickIndexD())); }
void vmLevel70DoctorCheck(lvVm* vm) { pushBool(vm, lv70DocGone()); }
void vmLevel63OpenHits(lvVm*) { lv63Gate(); }
void vmLevel72Follower(lvVm*) { lv72ScaffoldCollapse(); }
void vmLevel81RequestStagePack(lvVm*) { lv81RequestStagePack(); }

// The training ground (level 67).
void vmTrainingGetScriptCounter(lvVm* vm) { vmPush(vm, static_cast<u32>(g_lvTraining.scriptCounter)); }
void vmTrainingRangeReset(lvVm*) { lvTrainingCourseReset(); }
// The getters of this group read g_lvTraining directly, so a script sees the value as it stands
// when the command runs.
void vmTrainingRangeState(lvVm* vm) { vmPush(vm, static_cast<u32>(g_lvTraining.rangeState)); }
void vmTrainingRangeScore(lvVm* vm) { vmPush(vm, static_cast<u32>(g_lvTraining.rangeScore)); }
void vmTrainingRangeRuns(lvVm* vm) { vmPush(vm, static_cast<u32>(g_lvTraining.rangeRuns)); }
void vmTrainingNotedTag(lvVm* vm) { vmPush(vm, g_lvTraining.notedTag); }
// Bits are added, not replaced: with rangeBits at 5, a popped 2 gives 7. An empty stack adds
// nothing.
void vmTrainingSetBitsA(lvVm* vm) { g_lvTraining.rangeBits |= vmPopOr(vm, 0); }
// One common bit is enough: with rangeBits at 5, a mask of 6 answers 1 because both hold bit 4. A
// mask of 0, which is also the empty-stack default, answers 0.
void vmTrainingTestBitsA(lvVm* vm) { pushBool(vm, (g_lvTraining.rangeBits & vmPopOr(vm, 0)) != 0); }
// Resets boothProgress alone; the range and drill words keep their values.
void vmTrainingClear(lvVm*) { g_lvTraining.boothProgress = 0; }
void vmTrainingDrillReset(lvVm*) { lvTrainingDrillReset(); }
void vmTrainingDrillState(lvVm* vm) { vmPush(vm, static_cast<u32>(g_lvTraining.drillState)); }
void vmTrainingDrillRuns(lvVm* vm) { vmPush(vm, static_cast<u32>(g_lvTraining.drillRuns)); }
// Works as vmTrainingSetBitsA does but on a separate word, so the range and the drill can use the
// same bit without disturbing each other.
void vmTrainingSetBitsB(lvVm* vm) { g_lvTraining.drillBits |= vmPopOr(vm, 0); }
void vmTrainingTestBitsB(lvVm* vm) { pushBool(vm, (g_lvTraining.drillBits & vmPopOr(vm, 0)) != 0); }
void vmChrInTrainingArea(lvVm* vm) {
    const PropRecord* chr = vmPopChrProp(vm);
    // Without a record for player 0 the booth test is skipped and the answer is 0, whatever the
    // character.
    pushBool(vm, playerGet(0) && lvTrainingInBooth(chr));
}
void vmTrainingStageIs(lvVm* vm) { pushBool(vm, lvTrainingStageIs(static_cast<i32>(vmPopOr(vm, 0)))); }
void vmTrainingStageSet(lvVm* vm) { pushBool(vm, lvTrainingHasStage() ? 1 : 0); }
// The value behind this name is the training's best score, the same one that vmTrainingSetBestTime
// offers a new value for.
void vmTrainingBestTime(lvVm* vm) { vmPush(vm, static_cast<u32>(lvTrainingBestScore())); }
// The score is popped first and the flag second. A script that leaves the flag out passes 1, and
// the pushed word is the routine's answer as 0 or 1.
void vmTrainingSetBestTime(lvVm* vm) {
    const i32 score = static_cast<i32>(vmPopOr(vm, 0));
    const u32 onlyIfBetter = vmPopOr(vm, 1);
    pushBool(vm, lvTrainingSetBestScore(score, static_cast<i32>(onlyIfBetter)));
}

// Level 60's mark tick: on with a flag, off without (0 on an empty stack).
void vmLevel60SetTick(lvVm* vm) { lv60CmdMark(vmPopOr(vm, 0)); }

}  // namespace

// Binds each function to its command number by writing the fn member of g_vmCommands directly.
// Each index must therefore be a valid slot of that table, and the slot's fn is replaced whatever
// it held before.
void vmLevelOneCommandsInstall() {
    struct Row {
        i32 index;
        VmCommandFn fn;
    };
    static const Row rows[] = {
        {99, vmChrUpperPoint},         {157, vmLevelObj52006On},       {158, vmLevel60SetTick},       {219, vmLevel66WhichSwitch},
        {220, vmLevel66RandomLineA},   {221, vmLevel66RandomLineB},    {222, vmLevel66RandomLineC},
        {223, vmLevel66RandomLineD},   {224, vmLevel66LightOn},        {225, vmGetBehaviour38Count},
        {227, vmLevel70ObjectAged},    {228, vmLevel70Terminal},       {229, vmLevel72PickA},
        {230, vmLevel72PickB},         {231, vmLevel72PickC},          {232, vmLevel72PickD},
        {233, vmLevel70DoctorCheck},   {235, vmLevel63OpenHits},       {345, vmTrainingGetScriptCounter},
        {347, vmTrainingRangeReset},   {348, vmTrainingRangeState},    {349, vmTrainingRangeScore},
        {350, vmTrainingRangeRuns},    {351, vmTrainingNotedTag},      {352, vmTrainingSetBitsA},
        {353, vmTrainingTestBitsA},    {354, vmTrainingClear},         {358, vmTrainingDrillReset},
        {359, vmTrainingDrillState},   {360, vmTrainingDrillRuns},     {361, vmTrainingSetBitsB},
        {362, vmTrainingTestBitsB},    {379, vmChrInTrainingArea},     {387, vmTerminalState},
        {429, vmPlayerSquadQuery},     {434, vmTrainingStageIs},       {435, vmTrainingStageSet},
        {436, vmTrainingBestTime},     {437, vmTrainingSetBestTime},   {441, vmRemoveChrsByKey},
        {442, vmRemoveChrsAndResetGenerators}, {443, vmIsModelPackReady}, {447, vmChrIsAnimCurrent},
        {454, vmLevel72Follower},      {465, vmLevel81RequestStagePack},
    };
    // If a number were listed twice, the later row would win.
    for (const Row& r : rows) g_vmCommands[r.index].fn = r.fn;
}
