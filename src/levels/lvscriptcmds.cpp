// Routines of single levels called by the script machine's level commands.
#include "levels/lvscriptcmds.h"

#include "core/rand.h"
#include "game/gameticks.h"
#include "lv/lvservices.h"
#include "props/prop.h"
#include "props/switch.h"
#include "world/pad.h"

LvTrainingState g_lvTraining = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0.0f, 0.0f}, -1};
i32 g_lvTrainingStage;

namespace {

void linkSet(i32 padA, i32 padB, bool on) {
    const i32 link = padFindLinkIndex(padA, padB);
    if (link < 0) return;
    if (on) padLinkEnable(link);
    else padLinkDisable(link);
}

// The pick tables of level 70: count, threshold, a spare word, then rows {a, b, age}.
template <u32 N> struct PickTable {
    u32 count, threshold, word2;
    LvStaleRow rows[N];
    LvStaleTable* get() { return reinterpret_cast<LvStaleTable*>(this); }
};
static_assert(sizeof(PickTable<6>) == 12 + 6 * 12);

PickTable<6> s_pickA = {6, 4, 0, {{3696, 0, 4}, {3697, 0, 4}, {3698, 0, 4}, {3701, 0, 4}, {3702, 0, 4}, {3707, 0, 4}}};
PickTable<7> s_pickB = {7, 5, 0, {{3655, 0, 5}, {3657, 0, 5}, {3658, 0, 5}, {3660, 0, 5}, {3661, 0, 5}, {3662, 0, 5}, {3663, 0, 5}}};
PickTable<6> s_pickC = {6, 4, 0, {{0, 0, 4}, {0, 0, 4}, {0, 0, 4}, {0, 0, 4}, {0, 0, 4}, {0, 0, 4}}};
PickTable<5> s_pickD = {5, 3, 0, {{0, 0, 3}, {0, 0, 3}, {0, 0, 3}, {0, 0, 3}, {0, 0, 3}}};

i32 pickWord(LvStaleTable* t) {
    u32 a = 0;
    return lvPickStale(t, &a, nullptr) < 0 ? 0 : static_cast<i32>(a);
}

constexpr i32 TICKS_PER_HOUR = 60 * 60 * 60;

}  // namespace

// ---- Level 66 -------------------------------------------------------------------------------------

i32 lv66LitBankSwitch() {
    for (i32 id = 66104; id <= 66108; ++id) {
        const SwitchRecord* sw = switchGetById(id);
        if (sw && sw->on) return id;
    }
    return -1;
}
i32 lv66PickLine3046() { return 3046 + static_cast<i32>(randNext() % 8); }
i32 lv66PickLine3039() { return 3039 + static_cast<i32>(randNext() % 4); }
i32 lv66PickLine782() {
    static const i32 lines[4] = {783, 784, 785, 782};
    return lines[randNext() % 4];
}
i32 lv66PickLine1181() {
    static const i32 lines[3] = {1181, 1182, 1300};
    return lines[randNext() % 3];
}
void lv66LightOn() { propOrObjFlags(lvFindTagged(lvTag('L', 'G', 'H', 'T')), 2); }

// ---- Level 70 -------------------------------------------------------------------------------------

// The tagged object's own clock value comes with the level's clock objects; until then the hours
// are the level clock's.
i32 lv70ClockPast14(i32 tag) {
    if (!lvFindTagged(tag)) return 0;
    return static_cast<i32>(gameLevelTicks / TICKS_PER_HOUR) >= 14 ? 1 : 0;
}

// The laptop page opens with the terminals; the switch is operated as its use callback would.
void lv70LaptopSwitch() {
    SwitchRecord* sw = switchGetById(70014);
    if (sw && !sw->on && sw->prop) switchUseCallback(sw->prop.get(), 0);
}

i32 lv70PickLineA() { return pickWord(s_pickA.get()); }
i32 lv70PickLineB() { return pickWord(s_pickB.get()); }
i32 lv70PickIndexC() { return lvPickStale(s_pickC.get(), nullptr, nullptr); }
i32 lv70PickIndexD() { return lvPickStale(s_pickD.get(), nullptr, nullptr); }
void lv70PickReset() {
    lvStaleReset(s_pickA.get());
    lvStaleReset(s_pickB.get());
    lvStaleReset(s_pickC.get());
    lvStaleReset(s_pickD.get());
}

// Without spawn generators no generator has the doctor's tag, which keeps the answer 0 until
// variable 19 is set.
i32 lv70DocGone() { return lvVarGetInt(19) ? 1 : 0; }

// ---- Levels 72, 63 and 81 -------------------------------------------------------------------------

void lv72ScaffoldCollapse() {
    propOrObjFlags(lvFindTagged(lvTag('H', 'I', 'T', 'S')), 2);
    propClearObjFlags(lvFindTagged(lvTag('W', 'A', 'L', 'L')), 2);
    linkSet(1057, 1219, false);
    linkSet(1058, 1219, false);
    lvVarSetInt(3, 1);
}

void lv63Gate() {
    linkSet(1030, 1029, true);
    propClearObjFlags(lvFindTagged(lvTag('H', 'I', 'T', 'S')), 1);
}

// The asynchronous pack request by name is empty: only a pack already pending is waited for.
void lv81RequestStagePack() {}

// ---- Level 67 -------------------------------------------------------------------------------------

void lvTrainingCourseReset() {
    g_lvTraining.rangeState = 1;
    g_lvTraining.rangeScore = 0;
    g_lvTraining.rangeBits = 0;
}

void lvTrainingDrillReset() {
    g_lvTraining.drillState = 2;
    g_lvTraining.drillBits = 0;
}

i32 lvTrainingInBooth(const PropRecord* chr) {
    if (!chr) return 0;
    const f32 x = chr->position[0], z = chr->position[2];
    if (!(z >= 45.0f && z <= 47.9f)) return 0;
    return (x >= 45.8f && x <= 48.7f) || (x >= 52.75f && x <= 55.65f) ? 1 : 0;
}

i32 lvTrainingStageIs(i32 stage) {
    if (stage == 0) return g_lvTrainingStage == 0 || g_lvTrainingStage == -1 ? 1 : 0;
    if (stage >= 2 && stage <= 7) return g_lvTrainingStage == stage - 1 ? 1 : 0;
    return 0;
}

i32 lvTrainingBestScore() {
    const i32 c = g_lvTraining.course;
    return c == 0 || c == 1 ? static_cast<i32>(g_lvTraining.bestScore[c]) : 0;
}

i32 lvTrainingSetBestScore(i32 score, i32 onlyIfBetter) {
    const i32 c = g_lvTraining.course;
    if (c != 0 && c != 1) return 0;
    if (onlyIfBetter && !(static_cast<f32>(score) > g_lvTraining.bestScore[c])) return 0;
    g_lvTraining.bestScore[c] = static_cast<f32>(score);
    return 1;
}
