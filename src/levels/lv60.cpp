// Level 60, the medical facility: the descriptor, the level state, the player's own voice and
// the watches that lead from the isolation cell through the corridor and the surgery to the lift.
#include "levels/lv60.h"

#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/ctrl.h"
#include "fx/psiobjbreak.h"
#include "fx/psistatus.h"
#include "core/lang.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/ai.h"
#include "enemy/aizonecount.h"
#include "game/game.h"
#include "hud/hud.h"
#include "hud/terminals/term.h"
#include "levels/levels.h"
#include "levels/lv60int.h"
#include "lv/lvaction.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "player/playermovereset.h"
#include "props/door.h"
#include "props/motion.h"
#include "props/prop.h"
#include "props/switch.h"
#include "vm/vm.h"
#include "world/pad.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Drives level 60 through small watch functions that replace one another with lvTickAdd and
// lvTickRemove. lv60Setup fills the shared descriptor; lv60Preload allocates the state, lv60Start
// gives it its values and lv60FirstTick starts the intro and the first watches. The heal
// cutscene's end adds the healing watch, and full health leads through a spoken line, a check for
// active characters and a last line to the exit pad. The watches share Lv60State, reached through
// st(), and numbered global AI flags.
Lv60State s_fallback;
Lv60State* s_state;
i32 s_playerVoice;  // the voice of the player's lines that name none

// Hands out the static fallback until lv60Preload has set the pointer, so callers need no null
// check.
Lv60State& st() { return s_state ? *s_state : s_fallback; }

constexpr u32 BUTTON_POWER = 1024, BUTTON_SELECT = 2048;
constexpr i32 TEXT_POWER_NAME = 601;

// ---- The descriptor's tables -------------------------------------------------------------------

LvSpawnPair s_pairs[3] = {{15, lv60FloatBits(-1.0f)}, {16, lv60FloatBits(-1.0f)}, {17, lv60FloatBits(-1.0f)}};
LvSpawnTypeList s_spawnTypes = {14, 16, 7, 93, 3, s_pairs};

// Zone groups: the cell and corridor, the surgery's sides, the lift; the last two gather them.
ZoneGroup s_zoneGroups[8] = {
    {0, 0, 1, {5}},
    {0, 0, 1, {8}},
    {0, 0, 3, {12, 11, 2}},
    {0, 0, 1, {6}},
    {0, 0, 2, {0, 1}},
    {0, 0, 1, {10}},
    {0, 0, 6, {~1, ~2, ~3, ~4, ~5, 9}},
    {0, 0, 2, {~2, 7}},
};

LvMotionRow s_motions[1];

LevelObjective s_objectives[3] = {
    {1, "get_out_of_isolation_cell"},
    {0, "surgery"},
    {0, "lift"},
};

// ---- Speech ----------------------------------------------------------------------------------------
PropRecord* playerChr() {
    PlayerRecord* p = playerGet(0);
    return p ? p->chrProp.get() : nullptr;
}

bool speechIdle() { return playerIsSpeechIdle(playerGet(0)); }

const char* text(i32 id) { return textGet(id); }

// Three, four or one strings into a text: the key names and binding texts of the hints.
char s_hint[512];

// Formats into the one shared buffer, so each hint overwrites the last. kinds holds one letter for
// each argument used, and unused ones are null. A missing text leaves the current message alone.
void showHint(i32 textId, const char* kinds, const char* a, const char* b, const char* c, const char* d) {
    const char* t = text(textId);
    if (!t) return;
    textFormat(s_hint, sizeof s_hint, t, kinds, a, b, c, d);
    hudShowMessage(s_hint, 0);
}

// ---- Descriptor callbacks ------------------------------------------------------------------------
bool padIs(i32 padId) {
    // playerGetPad gives a pad number, while the level's code names pads by id, so the number is
    // converted first. A negative number matches no pad.
    const i32 pad = playerGetPad(playerGet(0));
    return pad >= 0 && padGetIdByNumber(pad) == padId;
}

}  // namespace

// Unlike st(), this is null until lv60Preload has run.
Lv60State* lv60State() { return s_state; }
i32 lv60PlayerVoice() { return s_playerVoice; }

void lv60PlayerSay(i32 line, f32 delay, ChrSpeechCallback callback) {
    PropRecord* me = playerChr();
    if (!me || line == 0) return;
    chrSay(-1, me, static_cast<u32>(line), 15.0f, 7, delay, callback, 0, 0, nullptr, -1, -1.0f);
}

void lv60ChrSay(PropRecord* chr, i32 line, f32 loudness, u32 priority, u32 flags, ChrSpeechCallback callback) {
    if (!chr) return;
    chrSay(-1, chr, static_cast<u32>(line), loudness, priority, 0.0f, callback, 0, flags, playerChr(), -1, -1.0f);
}

bool lv60PlayerAtPad(i32 padId) { return padIs(padId); }

i32 lv60PlayerZone() {
    const i32 pad = playerGetPad(playerGet(0));
    return pad >= 0 ? padGetZone(padGetByNumber(pad)) : -1;
}

// Reads the pad from the character's record; -1 when there is no record or no pad.
i32 lv60ChrZone(const PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    return c && c->curPadRec ? padGetZone(static_cast<const PadRecord*>(c->curPadRec.get())) : -1;
}

void lv60HintKeys(i32 textId) {
    char power[CTRL_KEY_TEXT_SIZE], select[CTRL_KEY_TEXT_SIZE];
    ctrlCopyButtonKeyNames(BUTTON_POWER, power);
    ctrlCopyButtonKeyNames(BUTTON_SELECT, select);
    showHint(textId, "sss", power, select, text(TEXT_POWER_NAME), nullptr);
}

// The descriptor keeps pointers to the tables of this level, so they have static storage and must
// not move to the stack.
u32 lv60Setup() {
    LevelDescriptor* d = lvSharedDescriptor();
    d->weaponSet = 2;
    d->spawnTypes = &s_spawnTypes;
    d->chapter = 1;
    d->footstepSet = 0xFFF;
    d->extraIndex = 1;
    d->terminalSet = &g_term60Def;
    d->firstTickHook = lv60FirstTick;
    d->zoneGroups = s_zoneGroups;
    d->zoneGroupCount = 8;
    // The motion row is filled through the MotionDesc layout and cleared first, so fields not
    // named below are zero.
    MotionDesc* m = reinterpret_cast<MotionDesc*>(s_motions);
    *m = {};
    m->id = LV60_MONITOR_MOTION;
    m->invMass = 0.02f;
    m->angularDrag = 0.002f;
    m->friction = 0.5f;
    m->restitution = 0.2f;
    m->shapeRow = 41;
    m->flags = 0x740;
    m->contactCallback = fxPsiObjBreakIfIntact;
    d->motionRows = s_motions;
    d->motionCount = 1;
    d->objectives = s_objectives;
    d->objectiveCount = 3;
    d->preload = lv60Preload;
    d->start = lv60Start;
    d->tick = lv60Tick;
    d->dataFile = LV60_DATA_FILE;
    lv60InstallFunctions();
    return 0;
}

void lv60Preload() {
    s_state = static_cast<Lv60State*>(memAlloc(sizeof(Lv60State), MEM_LEVEL));
    // If the allocation fails the level runs on the static fallback. Either block is cleared in
    // full, as the fallback may hold values from an earlier run.
    if (!s_state) s_state = &s_fallback;
    std::memset(s_state, 0, sizeof *s_state);
}

void lv60Start() {
    Lv60State& s = st();
    // Clears only the first LV60_STATE_CLEARED bytes, so fields beyond them keep their values. The
    // clear must come before the assignments below.
    std::memset(&s, 0, LV60_STATE_CLEARED);
    s.voiceTimer = 120;
    s.voiceInterval = 480;
    s.voiceLine = 2472;
    s.phaseLine = 2475;
    s.restartLine = 2473;
    s.stamina = 0.1f;
    s.liftTimer = 54;
    s.struggleLine = 2522;
    s.doctorHighest = s.doctorLast = 2514;
    s.doorRemark = 2578;
    s.keyLine = 2593;
    aiGlobalFlagSet(5);
    hudSetFade(0.0f);
    aiGlobalFlagSet(11);
    termSetScreenCount(1);
}

// After a restore only the voice is set: the intro, the low health and the opening watches belong
// to a fresh start.
void lv60FirstTick(u32 restored) {
    s_playerVoice = LV60_PLAYER_VOICE;
    if (restored) return;
    hudSetLetterbox(1.0f);
    if (!lv60StartScript(45, LV_ACTION_CUTSCENE, 0, nullptr)) lvTickAdd(lv60IntroRetry);
    PlayerRecord* p = playerGet(0);
    // A tenth of full health leaves the player something to heal; lv60HealProgress waits for it to
    // be full.
    if (p && p->chrProp) playerSetHealth(p, p->chrProp->maxHealth * 0.1f);
    lvTickAdd(lv60Weakness);
    lvTickAdd(lv60Voice);
    lvTickAdd(lv60DoorRemark);
    lvTickAdd(lv60HealHint);
    aiGlobalFlagSet(0);
    if (p) p->standAnims[0] = 56;
    objShow(0);
}

// The intro cutscene waits for a free level action when the pool is full at the first tick.
void lv60IntroRetry() {
    if (lv60StartScript(45, LV_ACTION_CUTSCENE, 0, nullptr)) lvTickRemove(lv60IntroRetry);
}

void lv60Tick() {
    // This is the clock that lv60RemarkAfter reads and each spoken remark sets back to zero.
    st().remarkTicks += gameTicks;
    PlayerRecord* p = playerGet(0);
    for (LevelAction& a : g_lvActions)
        if (a.script || a.machine) lvActionUpdate(&a, p);
}

// ---- Level actions -------------------------------------------------------------------------------
LevelAction* lv60StartScript(u32 script, u32 type, u32 argument, LvActionEndFn onEnd) {
    return lvActionStartSimple(script, type, argument, onEnd);
}

// ---- The weakness -------------------------------------------------------------------------------------
f32 lv60StaminaStep(f32 w, f32 speedSq) {
    // At rest the value creeps towards 1: 0.6 becomes 0.6012. Movement pulls it down by twice the
    // squared speed, so 1.0 with a squared speed of 0.01 becomes about 0.980.
    f32 v = (w - 2.0f * speedSq) * 0.997f + 0.003f;
    // The floor of 0.6 also lifts the starting 0.1 at the first step.
    return v < 0.6f ? 0.6f : v;
}

void lv60Weakness() {
    if (vmIsCutsceneRunning()) return;
    Lv60State& s = st();
    PlayerRecord* p = playerGet(0);
    PropRecord* me = playerChr();
    if (!p || !me) return;
    const f32* v = me->velocity;
    s.stamina = lv60StaminaStep(s.stamina, v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // With stamina between 0.6 and 1 the walking speed lies between 2.85 and 4.75. It is written
    // on every run, so another speed holds only once this watch is removed.
    p->walkSpeed = s.stamina * 4.75f;
    if (s.pad1040Timer > 0) {
        s.pad1040Timer -= gameTicks;
    } else if (padIs(1040)) {
        lv60PlayerSay(s.pad1040Toggle ? 2498 : 2497, 0.0f, nullptr);
        // The two lines take turns, with at least 900 ticks between them even if the player stays
        // on the pad.
        s.pad1040Toggle ^= 1;
        s.pad1040Timer = 900;
    }
}

// ---- The voice stream ---------------------------------------------------------------------------------
void lv60Voice() {
    // The timer stands still while the player speaks or a cutscene runs, so the pause is counted
    // from the end of the speech.
    if (!speechIdle() || vmIsCutsceneRunning()) return;
    Lv60State& s = st();
    s.voiceTimer -= gameTicks;
    // Flag 1 ends the spoken stream and turns this watch into a key hint for the switch Bts1.
    if (aiGlobalFlagTest(1)) {
        PlayerRecord* p = playerGet(0);
        const SwitchRecord* exitSwitch = switchGetById(static_cast<i32>(lv60Tag("Bts1")));
        PropRecord* bts1 = exitSwitch ? exitSwitch->prop.get() : nullptr;
        const f32 seen = bts1 ? bts1->tkStrength : 0.0f;
        i32 hint = 2441;
        if (p && p->psi.state == 2 && playerGetActivePowerTarget()) hint = 2442;
        else if (bts1 && seen < s.bts1Seen) hint = 2443;
        // A higher hint is shown at once; the same or a lower one waits until the timer has run
        // out, so the hints don't flicker.
        if (hint > s.lastHint || s.voiceTimer <= 0) {
            lv60HintKeys(hint);
            s.lastHint = hint;
            s.voiceTimer = 480;
        }
        s.bts1Seen = seen;
        return;
    }
    if (s.voiceTimer >= 1 || hudIsSubtitleShowing(false)) return;
    // The factor lies between about 0.5 and 1.5, so an interval of 480 gives pauses of roughly 240
    // to 720 ticks.
    const f32 factor = 0.5f + static_cast<f32>(randRange(0, 1000)) / 1000.0f;
    s.voiceTimer = static_cast<i32>(static_cast<f32>(s.voiceInterval) * factor);
    // With the starting values the lines run 2473, 2474, 2475; the next turn shows a hint and
    // starts again at 2473. If the line reached is 2486, flag 1 is set instead and nothing more is
    // said here.
    if (s.voiceLine < s.phaseLine) {
        ++s.voiceLine;
    } else {
        if (s.voiceLine != 2486) {
            showHint(2440, "s", ctrlAxisBindingText(1), nullptr, nullptr, nullptr);
        } else {
            aiGlobalFlagSet(1);
        }
        s.voiceLine = s.restartLine;
    }
    if (!aiGlobalFlagTest(1)) lv60PlayerSay(s.voiceLine, 0.0f, nullptr);
}

// ---- The door remark -------------------------------------------------------------------------------------
void lv60DoorRemark() {
    Lv60State& s = st();
    if (!speechIdle() || s.phaseLine == 2486) return;
    PlayerRecord* p = playerGet(0);
    PropRecord* me = playerChr();
    if (!p || !me || me->position[2] <= 29.0f) return;
    f32 heading = std::fmod(p->facing, 360.0f);
    // fmod keeps the sign, so -30 has to become 330 before the test for 60 degrees either side of
    // 0.
    if (heading < 0.0f) heading += 360.0f;
    if (!(heading < 60.0f || heading > 300.0f) || aiCountActiveInZone(-1) != 0) return;
    lv60PlayerSay(s.doorRemark, 0.2f, nullptr);
    s.doorRemark = s.doorRemark == 2578 ? 2579 : 2578;
    // The remark hands over to its waiting watch, so it is not repeated while the player stays
    // there.
    lvTickRemove(lv60DoorRemark);
    lvTickAdd(lv60DoorRemarkWait);
}

void lv60DoorRemarkWait() {
    PropRecord* me = playerChr();
    // The remark needs a position above 29 but is armed again only below 25; the gap stops it
    // repeating when the player moves about near the line.
    if (!me || me->position[2] >= 25.0f) return;
    lvTickRemove(lv60DoorRemarkWait);
    lvTickAdd(lv60DoorRemark);
}

// ---- The heal hint -----------------------------------------------------------------------------------------
void lv60HealHint() {
    PlayerRecord* p = playerGet(0);
    // Waits for a free priority message instead of replacing one that is held.
    if (!p || !(p->flags & 0x1) || hudIsPriorityMessageHeld()) return;
    hudSetPriorityMessage(text(2455), 0);
    lvTickRemove(lv60HealHint);
    lvTickAdd(lv60HealHintWait);
}

// Takes the message down when the player's flag clears, then arms the hint for the next time.
void lv60HealHintWait() {
    PlayerRecord* p = playerGet(0);
    if (p && (p->flags & 0x1)) return;
    hudSetPriorityMessage(nullptr, 0);
    lvTickRemove(lv60HealHintWait);
    lvTickAdd(lv60HealHint);
}

// ---- The cell ---------------------------------------------------------------------------------------------
namespace {

void healCutsceneEnded(u32) {
    lv60PlayerSay(2492, 0.0f, nullptr);
    lvTickAdd(lv60HealProgress);
    lvTickAdd(lv60Pad1002);
    lvTickAdd(lv60Pad1089);
    lvTickAdd(lv60Pad1046);
}

}  // namespace

// The watch stays until the heal cutscene has a level action: a full pool is tried again on
// the next frame rather than losing the cutscene and with it the way out.
void lv60CellWatch() {
    if (padIs(1081)) {
        aiGlobalFlagClear(0);
        Lv60State& s = st();
        // The lines are said only if the player is silent on arrival; otherwise they are dropped,
        // since spare is set either way.
        if (speechIdle() && !s.spare) {
            lv60PlayerSay(2489, 0.5f, nullptr);
            lv60PlayerSay(2490, 0.0f, nullptr);
        }
        s.spare = 1;  // said once, not again while the cutscene waits for a record
        if (!lv60StartScript(46, LV_ACTION_CUTSCENE, 0, healCutsceneEnded)) return;
        lvTickRemove(lv60CellWatch);
        lvTickAdd(lv60Corridor);
        return;
    }
    // Flag 14 makes this a single remark, and it is set only when the line is really spoken.
    if (speechIdle() && !aiGlobalFlagTest(14)) {
        aiGlobalFlagSet(14);
        lv60PlayerSay(2488, 0.3f, nullptr);
    }
}

// ---- Healing and the way to the lift -----------------------------------------------------------------------
void lv60HealProgress() {
    PlayerRecord* p = playerGet(0);
    PropRecord* me = playerChr();
    if (!p || !me) return;
    // A new hint waits for the subtitle to go, but one already on screen is refreshed, so it
    // follows a change of the selected power.
    if (!hudIsSubtitleShowing(false) || hudHasMessage()) {
        if (p->psi.power == PSI_HEALING) {
            char select[CTRL_KEY_TEXT_SIZE];
            ctrlCopyButtonKeyNames(BUTTON_SELECT, select);
            showHint(2449, "ss", text(TEXT_POWER_NAME), select, nullptr, nullptr);
        } else {
            hudShowMessage(text(2450), 0);
        }
    }
    // A small tolerance, as health is a float and may stop just short of the maximum.
    if (me->maxHealth - me->health >= 0.001f) return;
    lvTickRemove(lv60HealProgress);
    // The weakness watch has to go before the full walking speed is set below, or it would write
    // its own value again.
    lvTickRemove(lv60Weakness);
    hudAddNotice(0, 2, text(2451), 0.0f);
    lvTickAdd(lv60MoveWatch);
    hudShowMessage(nullptr, 0);
    p->walkSpeed = 4.75f;
    playerResetMovement(p);
}

namespace {

// Codes below CHR_SPEECH_FINISHED don't count: the exit is armed only when the line has finished,
// so cutting that callback would leave the level without its end.
void exitLineEnded(ChrSpeechBlock*, i32 code, u32) {
    if (code >= CHR_SPEECH_FINISHED) lvTickAdd(lv60Exit1040);
}

void moveLineEnded(ChrSpeechBlock*, i32 code, u32) {
    if (code >= CHR_SPEECH_FINISHED) lvTickAdd(lv60GuardCheck);
}

}  // namespace

void lv60MoveWatch() {
    PlayerRecord* p = playerGet(0);
    // Holds the line back until the player is in normal movement again.
    if (!p || p->moveMode != PLAYER_MOVE_NORMAL) return;
    lv60PlayerSay(2493, 0.2f, moveLineEnded);
    lvTickRemove(lv60MoveWatch);
}

void lv60GuardCheck() {
    if (aiCountActiveInZone(-1) != 0) return;
    lv60PlayerSay(2494, 0.0f, exitLineEnded);
    lvTickRemove(lv60GuardCheck);
}

void lv60Exit1040() {
    if (!padIs(1040) || aiCountActiveInZone(7) != 0) return;
    lvLevelComplete();
    lvTickRemove(lv60Exit1040);
}

void lv60Pad1002() {
    if (!padIs(1002)) return;
    lv60PlayerSay(2496, 0.1f, nullptr);
    lvTickRemove(lv60Pad1002);
    lvTickAdd(lv60Pad1004);
}

void lv60Pad1004() {
    if (!padIs(1004)) return;
    // If no level action is free the watch stays and tries again next time. The flag and the
    // reminder follow only after the script has started.
    if (!lv60StartScript(49, LV_ACTION_FLAG_CLEAR, 5, nullptr)) return;
    aiGlobalFlagSet(18);
    lvTickRemove(lv60Pad1004);
    lvTickAdd(lv60SurgeryReminder);
}

void lv60Pad1046() {
    if (!padIs(1046)) return;
    lv60PlayerSay(2495, 0.0f, nullptr);
    aiGlobalFlagSet(3);
    lvTickRemove(lv60Pad1046);
}

void lv60Pad1089() {
    if (!padIs(1089)) return;
    lv60PlayerSay(2580, 0.1f, nullptr);
    lvTickRemove(lv60Pad1089);
}

void lv60SurgeryReminder() {
    // Keeps trying until the message place is free, then shows its text once.
    if (hudIsPriorityMessageHeld()) return;
    hudSetPriorityMessage(text(2453), 600);
    lvTickRemove(lv60SurgeryReminder);
}

void lv60GuardReminder() {
    if (hudIsPriorityMessageHeld()) return;
    hudSetPriorityMessage(text(2452), 600);
    lvTickRemove(lv60GuardReminder);
}

// ---- The remark clock ----------------------------------------------------------------------------------------
i32 lv60LineSaid(i32 line) { return line <= st().lastRemark ? 1 : 0; }

// Remarks are taken as an ordered series: once 2459 is noted, 2456 to 2458 count as said too. With
// note 0 the line is spoken without being recorded, so it can come again. Returns 1 when it speaks
// and also restarts the remark clock.
i32 lv60SayOnce(i32 line, f32 delay, u32 note) {
    Lv60State& s = st();
    if (line <= s.lastRemark) return 0;
    lv60PlayerSay(line, delay, nullptr);
    if (note) s.lastRemark = line;
    s.remarkTicks = 0;
    return 1;
}

void lv60RemarkReset() { st().remarkTicks = 0; }

// Counts 60 ticks to a second, so 17 seconds means more than 1020 ticks.
i32 lv60RemarkAfter(f32 seconds) { return static_cast<f32>(st().remarkTicks) > seconds * 60.0f ? 1 : 0; }

// ---- The corridor ---------------------------------------------------------------------------------------------
namespace {


// The corridor's hint (flag 24 is this frame's "target looked at" mark): for a lifted object
// by its lifted bit, for one at rest by the lines said so far, and without a target (or with a
// switch) the plain lift hint until the player has done it.
i32 corridorHint(PropRecord* target, bool* lifted) {
    Lv60State& s = st();
    *lifted = false;
    aiGlobalFlagSet(24);
    if (target && target->type != PROP_TYPE_SWITCH) {
        if (target->tkStrength >= 0.001f) {
            *lifted = true;
            if (target->frameFlags & PROP_FRAME_POWER_HELD) {
                // Adds up the holding time over several lifts; it is not cleared when the object
                // is let go.
                s.liftedTicks += gameTicks;
                return 2448;
            }
            return 2447;
        }
        // The later line is tested first, because once 2459 is said the test for 2456 is true as
        // well.
        if (lv60LineSaid(2459)) return 2445;
        if (lv60LineSaid(2456)) return 2446;
        return 0;
    }
    if (lv60LineSaid(2461)) {
        hudShowMessage(nullptr, 0);
        return 0;
    }
    return lv60LineSaid(2458) ? 2444 : 0;
}

}  // namespace

void lv60Corridor() {
    // Reaching this pad ends the corridor's lessons for good, so the hint is taken down with the
    // watch.
    if (padIs(1065)) {
        aiGlobalFlagSet(23);
        hudShowMessage(nullptr, 0);
        lvTickRemove(lv60Corridor);
        return;
    }
    PropRecord* target = playerGetActivePowerTarget();
    aiGlobalFlagClear(24);
    bool lifted = false;
    const i32 hint = corridorHint(target, &lifted);
    if (hint) {
        char power[CTRL_KEY_TEXT_SIZE], select[CTRL_KEY_TEXT_SIZE];
        ctrlCopyButtonKeyNames(BUTTON_POWER, power);
        ctrlCopyButtonKeyNames(BUTTON_SELECT, select);
        showHint(hint, "ssss", power, select, ctrlAxisBindingText(3), text(TEXT_POWER_NAME));
    }
    if (speechIdle()) {
        if (!lifted) {
            const i32 pad = playerGetPad(playerGet(0));
            const PadRecord* pr = pad >= 0 ? padGetByNumber(pad) : nullptr;
            if (pr && pr->room == LV60_CELL_ROOM) {
                aiGlobalFlagSet(24);
                // Each call says at most the next unsaid line, and the silence test above keeps
                // 2456, 2457 and 2458 from running into each other.
                if (!lv60SayOnce(2456, 0.25f, 1) && !lv60SayOnce(2457, 0.0f, 1)) lv60SayOnce(2458, 0.0f, 1);
            }
        } else if (!lv60SayOnce(2459, 2.0f, 1) && st().liftedTicks > 240) {
            // The follow-up needs more than 240 ticks of holding, about four seconds.
            lv60SayOnce(2461, 0.0f, 1);
        }
    }
    if (lv60LineSaid(2456) && lv60RemarkAfter(17.0f) && speechIdle()) {
        // Neither line is noted, so the reminder can return after every 17 quiet seconds. It is
        // 2460 until a later line has been recorded, then 2462.
        if (!lv60SayOnce(2460, 0.0f, 0)) lv60SayOnce(2462, 0.0f, 0);
    }
}

// ---- The mark tick of command 158 ------------------------------------------------------------------------------
void lv60MarkTick() {
    Lv60State& s = st();
    // The handle is resolved on each run, so marking stops when the object is gone.
    if (propResolveHandle(&s.obj558)) fxPsiMarkChr(s.obj558, 0);
}

void lv60CmdMark(u32 on) {
    if (on) lvTickAdd(lv60MarkTick);
    else lvTickRemove(lv60MarkTick);
}

// ---- The power hook ---------------------------------------------------------------------------------------------
void lv60PowerOut(i32 kind) {
    if (kind == 0) {
        lv60PlayerSay(aiGlobalFlagTest(13) ? 2577 : 2575, 1.0f, nullptr);
        aiGlobalFlagSet(13);
    } else if (kind == 1 && !aiGlobalFlagTest(12) && speechIdle()) {
        lv60PlayerSay(2576, 0.0f, nullptr);
        // Set only when the line is spoken, so an event during other speech doesn't use up the
        // remark.
        aiGlobalFlagSet(12);
    }
}
