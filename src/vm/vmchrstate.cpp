// Commands that read and change the state of characters: body, health, behaviour tests, senses,
// the three flag words, firing settings, patrols, awareness and targets, the power-status
// effects, the spawn definition and generator, followers, and the nearest of listed characters.
#include "vm/vm.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrscriptmove.h"
#include "character/damage.h"
#include "core/rand.h"
#include "core/time.h"
#include "core/gamesetup.h"
#include "game/gameticks.h"
#include "levels/lv81zone.h"
#include "enemy/aicore.h"
#include "enemy/aipopulation.h"
#include "enemy/aisense.h"
#include "enemy/chrscriptreact.h"
#include "enemy/spawngen.h"
#include "enemy/squad.h"
#include "character/chrspeech.h"
#include "fx/psistatus.h"
#include "player/player.h"
#include "player/playerstruck.h"
#include "props/prop.h"
#include "props/propstartitems.h"
#include "world/pad.h"
#include "vm/vmchrint.h"

#include <cstring>

namespace {

// A script gets exactly 1 or 0 here, whichever mask bit made a test true. cmdIsFollowWaiting
// pushes its masked word directly instead, so its true value is not 1.
void pushBool(lvVm* vm, bool v) { vmPush(vm, v ? 1u : 0u); }

// Sets or clears bits of a word.
void setBits(u32* w, u32 bits, bool on) { *w = on ? *w | bits : *w & ~bits; }

// Can be null, so callers test the result. Commands with further arguments pop all of them before
// that test or any early return; otherwise a missing character would leave words on the script's
// stack. Arguments come off in the order the pops are written.
ChrRecord* popChr(lvVm* vm) { return vmPopChr(vm); }

// ---- Body, health, behaviour and senses -----------------------------------------------------------

void cmdGetBody(lvVm* vm) {
    const ChrRecord* c = popChr(vm);
    // Both arms are i32, so a missing character reaches the script as 0xFFFFFFFF.
    vmPush(vm, static_cast<u32>(c ? static_cast<i32>(c->body) : -1));
}

void cmdSetFireBurst(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    const i32 count = static_cast<i32>(vmPop(vm));
    const f32 value = vmPopFloat(vm, 0.0f);
    if (p) chrSetFireBurst(p, count, value);
}

void cmdSetFireParams(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    // Only the low byte counts: 0x102 arrives as mode 2.
    const i32 mode = static_cast<i32>(vmPop(vm) & 0xFF);
    // Two declarators are evaluated left to right, so a is popped before b. Moving the pops into
    // the call's argument list would leave their order unspecified.
    const f32 a = vmPopFloat(vm, 0.0f), b = vmPopFloat(vm, 0.0f);
    if (p) chrSetFireMode(p, mode, a, b);
}

void cmdGeneratorCount(lvVm* vm) {
    // With no tag on the stack the query is made for -2. genGetStats fills four values, and the
    // script receives just the first.
    const u32 tag = vmPopOr(vm, static_cast<u32>(-2));
    i32 stats[4];
    genGetStats(tag, &stats[0], &stats[1], &stats[2], &stats[3]);
    vmPush(vm, static_cast<u32>(stats[0]));
}

void cmdIsBusy(lvVm* vm) {
    const ChrRecord* c = popChr(vm);
    // One bit of the mask is enough. Bit 0x4, which alive() rejects, is among them, so a character
    // with that bit reads as busy and as not alive.
    pushBool(vm, c && (c->behaviour[0] & 0x680D1007u));
}

// 2046 is 0x7FE: bits 1 to 10 set, bit 0 clear.
constexpr u32 SENSE_ALL = 2046;

void cmdCanSeePlayer(lvVm* vm) {
    PropRecord* a = vmPopChrProp(vm);
    PropRecord* p = vmPrimaryPlayerChrProp();
    // Either side missing gives 0 without asking the sense code.
    pushBool(vm, a && p && aiSenseTarget(a, p, SENSE_ALL, nullptr) != 0);
}

void cmdCanSeeChr(lvVm* vm) {
    PropRecord* a = vmPopChrProp(vm);
    PropRecord* b = vmPopChrProp(vm);
    pushBool(vm, a && b && aiSenseTarget(a, b, SENSE_ALL, nullptr) != 0);
}

void cmdPlayerGetHealth(lvVm* vm) {
    const PropRecord* p = vmPrimaryPlayerChrProp();
    // No player reads as 0, which a script cannot tell from a player whose health is 0.
    vmPushFloat(vm, p ? p->health : 0.0f);
}
void cmdPlayerGetMaxHealth(lvVm* vm) {
    const PropRecord* p = vmPrimaryPlayerChrProp();
    vmPushFloat(vm, p ? p->maxHealth : 0.0f);
}
void cmdPlayerSetHealth(lvVm* vm) {
    // Popped before the player is looked up, so the stack is balanced even when there is none. The
    // value is stored as given, without a limit at maxHealth.
    const f32 v = vmPopFloat(vm, 0.0f);
    if (PropRecord* p = vmPrimaryPlayerChrProp()) p->health = v;
}

void cmdSetFlag3Bit80(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    // The switch may be left out, and then the bit is set. cmdSetFlag3Bit1000 uses a plain vmPop
    // for its switch instead.
    const u32 on = vmPopOr(vm, 1);
    if (c) setBits(&c->flags3, 0x80, on);
}

void cmdGetHealth(lvVm* vm) {
    const PropRecord* p = vmPopChrProp(vm);
    const u32 fraction = vmPopOr(vm, 1);
    f32 h = p ? p->health : 0.0f;
    // Health 30 of 120 gives 0.25. A maximum of 0 gives 0 instead of a division by zero. With the
    // fraction argument at 0 the raw 30 is pushed.
    if (p && fraction) h = p->maxHealth != 0.0f ? h / p->maxHealth : 0.0f;
    vmPushFloat(vm, h);
}

void cmdSetHealth(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    const f32 v = vmPopFloat(vm, 0.0f);
    const u32 fraction = vmPopOr(vm, 1);
    // The reverse of cmdGetHealth: 0.25 with a maximum of 120 stores 30. Nothing is clamped, and
    // only the field changes; killing goes through damageKill in cmdKill.
    if (p) p->health = fraction ? v * p->maxHealth : v;
}

void cmdAlert(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    if (!p) return;
    const i32 level = g_gameSetupCurrent.level;
    chrAlertReact(p, level == 72 ? 20.0f : level == 81 ? 25.0f : 15.0f, 0);
}

void cmdSetTarget(lvVm* vm) {
    ChrRecord* a = popChr(vm);
    PropRecord* b = vmPopChrProp(vm);
    // A missing second character is not refused: the flag is still set and the target becomes
    // null. Unlike cmdTargetChr, this raises no awareness, sends no message and leaves the
    // behaviour alone.
    if (!a) return;
    a->flags1 |= 0x200000;
    a->target = b;
}

void cmdStagger(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    const f32 v = vmPopFloat(vm, 0.0f);
    if (p) chrStagger(p, 8, v);
}

void cmdKnockOut(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    const f32 duration = vmPopFloat(vm, 0.0f);
    const u32 options = vmPop(vm);
    if (p) chrKnockOut(p, duration, options);
}

void cmdGetFollowTimer(lvVm* vm) {
    const ChrRecord* c = popChr(vm);
    vmPushFloat(vm, c ? chrFollowTimer(c) : 0.0f);
}

void cmdGetDefNumber(lvVm* vm) {
    const PropRecord* p = vmPopChrProp(vm);
    vmPush(vm, p ? static_cast<u32>(p->def) : static_cast<u32>(-1));
}

// Pops n and n tags and pushes the tag of the listed character nearest to the player within 100
// units, or -1. The count never reads past the frame's words.
void nearestListed(lvVm* vm, bool aiOnly) {
    // A zero or negative count skips the loop, so the result is -1.
    i32 n = static_cast<i32>(vmPop(vm));
    if (n > vmFrameWords(vm)) n = vmFrameWords(vm);
    const PropRecord* player = vmPlayerChrProp();
    u32 tag = 0xFFFFFFFFu, best = 0xFFFFFFFFu;
    // The limit is squared to save a square root. The test below is strict, so a character at
    // exactly 100 units is left out and, of two equally near, the one popped first wins. Distances
    // 60 and 80 compare as 3600 and 6400.
    f32 bestD2 = 10000.0f;
    for (i32 i = 0; i < n; ++i) {
        tag = vmPopOr(vm, tag);
        PropRecord* c = aiOnly ? aiFindByTag(tag) : chrFindByTag(tag);
        // The loop goes on even without a player, because the remaining tags must still come off
        // the stack.
        if (!c || !player) continue;
        // Only the AI variant leaves out characters for which playerIsPowerOnProp holds.
        if (aiOnly && playerIsPowerOnProp(0, -1, c)) continue;
        const f32 dx = c->position[0] - player->position[0], dy = c->position[1] - player->position[1],
                  dz = c->position[2] - player->position[2];
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < bestD2) bestD2 = d2, best = tag;
    }
    vmPush(vm, best);
}
void cmdNearestAiChr(lvVm* vm) { nearestListed(vm, true); }
void cmdNearestChr(lvVm* vm) { nearestListed(vm, false); }

// ---- Power-status effects ---------------------------------------------------------------------------

void psiOnOff(lvVm* vm, i32 kind) {
    PropRecord* p = vmPopChrProp(vm);
    const u32 on = vmPop(vm);
    if (!p) return;
    // Switching off passes no kind, so cmdPsiFx2 and cmdPsiFx3 make the same call when their
    // switch is 0.
    if (on) fxPsiStatusBegin(fxPsiStatusOfProp(p), kind);
    else fxPsiStatusEnd(fxPsiStatusOfProp(p));
}
void cmdPsiFx2(lvVm* vm) { psiOnOff(vm, 2); }
void cmdPsiFx3(lvVm* vm) { psiOnOff(vm, 3); }

void cmdPsiFxLink(lvVm* vm) {
    PropRecord* a = vmPopChrProp(vm);
    PropRecord* b = vmPopChrProp(vm);
    const i32 kind = static_cast<i32>(vmPop(vm));
    ChrRecord* c = chrRecordOf(a);
    if (!c) return;
    // The target is replaced before the effect begins, and a missing second character sets it to
    // null while the effect still begins.
    c->target = b;
    fxPsiStatusBegin(fxPsiStatusOf(c), kind);
}

void cmdPsiFx4Mode(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    const i32 mode = static_cast<i32>(vmPop(vm));
    if (!p) return;
    PsiFxStatus* s = fxPsiStatusOfProp(p);
    if (mode == 0) fxPsiStatusEnd(s);
    else if (mode == 1) fxPsiStatusBegin(s, 4);
    else if (mode == 2) fxPsiProjectionFadeOut(s);
    else if (mode == 3) fxPsiProjectionFadeIn(s);
    // Runs for every mode, so a value outside 0 to 3 still clears these two bits and does nothing
    // else.
    p->flags &= ~0x60u;
}

// The hold command: a switch, then the mode (1 when nothing is left to pop).
void cmdPsiFx4(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    const u32 on = vmPop(vm);
    const i32 mode = static_cast<i32>(vmPopOr(vm, 1));
    if (!p) return;
    if (on) fxPsiProjectionHold(fxPsiStatusOfProp(p), mode);
    else fxPsiProjectionRelease(fxPsiStatusOfProp(p), mode);
}

void cmdSetFlag3Bit1000(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const u32 on = vmPop(vm);
    if (c) setBits(&c->flags3, 0x1000, on);
}
void cmdSetFlag2Bits300(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const u32 on = vmPop(vm);
    // The mask is 0x100 and 0x200 together, so switching off here also drops the bit that
    // cmdSetFlag2Bit200 sets.
    if (c) setBits(&c->flags2, 0x300, on);
}
void cmdSetFlag2Bit200(lvVm* vm) {
    if (ChrRecord* c = popChr(vm)) c->flags2 |= 0x200;
}
void cmdClearFlag2Bit200(lvVm* vm) {
    if (ChrRecord* c = popChr(vm)) c->flags2 &= ~0x200u;
}

// ---- Patrols, life and behaviours -------------------------------------------------------------------

void cmdSetPatrol(lvVm* vm) {
    PropRecord* p = nullptr;
    // Yields the character's script and, through the pointer, its prop; p starts as null so that a
    // failed lookup ends at the test of c below.
    lvVm* cur = vmPopChrScript(vm, &p);
    const i32 patrol = static_cast<i32>(vmPopOr(vm, static_cast<u32>(-3)));
    ChrRecord* c = chrRecordOf(p);
    vmError(vm->id, "Assigning patrol id %d to chr %d\n", patrol, c ? c->slot : -1);
    if (!c) return;
    // A script that changes the patrol of its own character only records it as pending and then
    // marks itself finished. For another character's script the patrol is assigned directly.
    if (cur == vm) {
        chrSetPendingPatrol(c, patrol);
        vmSetState(vm, VM_STATE_FINISHED);
    } else {
        aiSetPatrol(p, patrol);
    }
}

void cmdIsAtDesk(lvVm* vm) {
    const ChrRecord* c = popChr(vm);
    pushBool(vm, c && (c->flags2 & 0x8000));
}

void cmdKill(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    const u32 arg = vmPop(vm);
    if (p) damageKill(p, arg);
}

void cmdTagExists(lvVm* vm) {
    const PropRecord* p = chrFindByTag(vmPopOr(vm, 0xFFFFFFFFu));
    // A prop that has the tag but no character record counts as not existing.
    pushBool(vm, p && chrRecordOf(p));
}

// A behaviour word of 0 counts as not alive, as does bit 0x4 of the first behaviour word. The null
// test comes first because the others read the record.
bool alive(const ChrRecord* c) { return c && vmChrBehaviourWord(c) != 0 && !(c->behaviour[0] & 0x4); }
void cmdIsAlive(lvVm* vm) { pushBool(vm, alive(popChr(vm))); }

void cmdSetFlag4000(lvVm* vm) {
    if (ChrRecord* c = popChr(vm)) c->flags2 |= 0x4000;
}

void cmdRelease(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    ChrRecord* c = chrRecordOf(p);
    if (!c) return;
    c->flags2 |= 0x20000;
    // Only a dormant character is despawned at once; in other behaviours the flag alone is left on
    // the record. Neither p nor c is used after the despawn.
    if (vmChrBehaviourIs(c, AIB_DORMANT)) chrDespawn(p);
}

void cmdSetFlag20000000(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const u32 on = vmPop(vm);
    if (c) setBits(&c->flags2, 0x20000000, on);
}
void cmdSetFirstFlag8000(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const u32 on = vmPop(vm);
    if (c) setBits(&c->flags1, 0x8000, on);
}

void cmdPairCanSee(lvVm* vm) {
    const ChrRecord* a = popChr(vm);
    const ChrRecord* b = popChr(vm);
    pushBool(vm, a && b && aiPairCanSee(a->slot, b->slot));
}

// Takes a bit number, which aiBit turns into a mask. A true result implies that c is not null, and
// the callers that go on to read c->step rely on this.
bool hasBit(const ChrRecord* c, i32 bit) { return c && (vmChrBehaviourWord(c) & aiBit(bit)); }
void cmdInBehaviour8(lvVm* vm) { pushBool(vm, hasBit(popChr(vm), AIB_COVER_FIGHT)); }
void cmdBehaviour8Finish(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    // Takes effect in step 1 only. In other steps the request is dropped, not remembered, so a
    // script has to repeat it.
    if (hasBit(c, AIB_COVER_FIGHT) && c->step == 1) c->word2152 = 1;  // the behaviour's done word
}
void cmdBehaviour8Busy(lvVm* vm) {
    const ChrRecord* c = popChr(vm);
    // Steps 0 and 1 give 0, step 2 gives 1. A character outside the behaviour also gives 0, so
    // this alone does not tell that it is in step 0 or 1.
    pushBool(vm, hasBit(c, AIB_COVER_FIGHT) && c->step != 0 && c->step != 1);
}

void cmdSetKindBits(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const u32 bits = vmPop(vm);
    // Replaces the whole word. Bits not passed are lost, including KIND_FOLLOWER, which decides
    // how cmdIsCowering answers.
    if (c) c->kind = bits;
}

// The generator's live members are its wave's: the character leaves that list and stays counted
// in its row until it is removed.
void cmdLeaveGenerator(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const SpawnGeneratorState* r = c ? static_cast<const SpawnGeneratorState*>(c->genRow.get()) : nullptr;
    if (r && r->wave) spawnWaveRemoveMember(r->wave.get(), c->obj.get());
}

// The definition is read as an array of 32-bit words: word 0 is pushed as the tag and word 8, at
// byte 32, as the key. A character without a definition gives -1 for both.
const u32* spawnDef(const ChrRecord* c) { return c ? static_cast<const u32*>(c->def.get()) : nullptr; }
void cmdGetSpawnTag(lvVm* vm) {
    const u32* d = spawnDef(popChr(vm));
    vmPush(vm, d ? d[0] : 0xFFFFFFFFu);
}
void cmdGetSpawnKey(lvVm* vm) {
    const u32* d = spawnDef(popChr(vm));
    vmPush(vm, d ? d[8] : 0xFFFFFFFFu);
}

// Flag word `set` of the numbering 0 and 1 (first), 2 (second) and 3 (third).
void cmdSetFlags(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const i32 set = static_cast<i32>(vmPop(vm));
    const u32 bits = vmPop(vm);
    if (c && bits) chrSetFlags(c, set, bits);
}
void cmdClearFlags(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const i32 set = static_cast<i32>(vmPop(vm));
    const u32 bits = vmPop(vm);
    if (c && bits) chrClearFlags(c, set, bits);
}
void cmdTestFlags(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const i32 set = static_cast<i32>(vmPop(vm));
    const u32 bits = vmPop(vm);
    // An empty mask gives 0; it is not treated as trivially satisfied.
    pushBool(vm, c && bits && chrTestFlags(c, set, bits));
}
void cmdTestAnyFlags(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const i32 set = static_cast<i32>(vmPop(vm));
    const u32 bits = vmPop(vm);
    // Pushes what chrTestAnyFlags returns as it is, without reducing it to 1 or 0 as cmdTestFlags
    // does.
    vmPush(vm, c && bits ? chrTestAnyFlags(c, set, bits) : 0u);
}

void cmdSetThirdFlag800(lvVm* vm) {
    if (ChrRecord* c = popChr(vm)) c->flags3 |= 0x800;
}
void cmdClearThirdFlag800(lvVm* vm) {
    if (ChrRecord* c = popChr(vm)) c->flags3 &= ~0x800u;
}
void cmdInBehaviour7(lvVm* vm) { pushBool(vm, vmChrBehaviourIs(popChr(vm), AIB_DORMANT)); }
void cmdInSquadBehaviour(lvVm* vm) { pushBool(vm, hasBit(popChr(vm), AIB_SQUAD_A)); }

void cmdSetZoneGroup(lvVm* vm) {
    ChrRecord* c = popChr(vm);
    const i32 group = static_cast<i32>(vmPop(vm));
    if (c) chrSetZoneGroup(c, group);
}

void cmdInLevel81Zone(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    pushBool(vm, p && lv81ChrInStageZone(p));
}

// A becomes aware of B; a player's partner body stands for the player character.
ChrRecord* notice(lvVm* vm, PropRecord** outB) {
    ChrRecord* a = popChr(vm);
    PropRecord* b = vmPopChrProp(vm);
    if (outB) *outB = b;
    if (!a || !b) return nullptr;
    // If b is a projection, the awareness goes to the character it stands for. The resolved handle
    // is then looked up again, so outB can differ from the popped prop or be null, which is why
    // cmdTargetChr tests it.
    const u32 handle = chrResolveProjection(b->handle);
    chrProvoke(a, handle, 1, 3);
    if (outB) *outB = propFindByHandle(handle);
    return a;
}
void cmdNoticeChr(lvVm* vm) { notice(vm, nullptr); }

void cmdTargetChr(lvVm* vm) {
    PropRecord* b = nullptr;
    ChrRecord* a = notice(vm, &b);
    if (!a || !b) return;
    // Must be compared before the assignment below. Repeating the command with the same target
    // sends no second message, but it still sets the pursue bit.
    const bool changed = a->target.get() != b;
    a->target = b;
    if (changed) aiSendMessage(a->obj.get(), AIMSG_TARGET_CHANGED, nullptr, 0);
    aiSetBehaviourBit(a, AIB_PURSUE);
}

void cmdGiveItems(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    // Each set bit below PROP_START_ITEMS is an item number: a mask of 5 asks for items 0 and 2.
    // The default for a missing mask lies above 2048, so leaving it out gives nothing.
    const i32 mask = static_cast<i32>(vmPopOr(vm, 0x7FFFFFFF));
    if (!p || mask < 0 || mask > 2048) return;
    for (i32 bit = 0; bit < PROP_START_ITEMS; ++bit)
        if (mask & (1 << bit)) propGiveStartItem(p, bit);
}

void cmdGetBodyType(lvVm* vm) {
    const ChrRecord* c = popChr(vm);
    vmPush(vm, static_cast<u32>(c ? static_cast<i32>(c->type) : -1));
}

void cmdIsKnockedOut(lvVm* vm) { pushBool(vm, vmChrBehaviourIs(popChr(vm), AIB_KNOCKED_OUT)); }
void cmdIsFollowWaiting(lvVm* vm) {
    const ChrRecord* c = popChr(vm);
    // The script receives 0x2000000 or 0, so it should test for non-zero, not for 1.
    vmPush(vm, c ? c->flags2 & 0x2000000u : 0u);
}
constexpr u32 KIND_FOLLOWER = 0x800;
void cmdIsCowering(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    const ChrRecord* c = chrRecordOf(p);
    // For a follower the answer comes from chrFollowerIsActive and the cower behaviour is not
    // consulted.
    if (c && (c->kind & KIND_FOLLOWER)) pushBool(vm, chrFollowerIsActive(p));
    else pushBool(vm, vmChrBehaviourIs(c, AIB_COWER));
}
void cmdIsCoweringStep2(lvVm* vm) {
    const ChrRecord* c = popChr(vm);
    pushBool(vm, vmChrBehaviourIs(c, AIB_COWER) && c->step == 2);
}

// Another character of the AI slots stands within 20 units.
void cmdHasCompany(lvVm* vm) {
    const PropRecord* p = vmPopChrProp(vm);
    bool found = false;
    ChrRecord* records = chrRecords();
    // The AI slots follow the players' slots: with 2 players and 30 AI slots the search runs from
    // 2 to 31, and the loop also stops at the end of the record table.
    const i32 first = g_gameSetupCurrent.playerCount, last = first + aiSlotCount();
    for (i32 s = first; p && records && s < last && s < chrRecordCount() && !found; ++s) {
        const PropRecord* o = records[s].obj.get();
        if (!o || o == p) continue;
        const f32 dx = o->position[0] - p->position[0], dy = o->position[1] - p->position[1],
                  dz = o->position[2] - p->position[2];
        // 400 is 20 squared and the test is strict: offsets of 12, 0 and 16 add up to exactly 400
        // and do not count.
        found = dx * dx + dy * dy + dz * dz < 400.0f;
    }
    pushBool(vm, found);
}

// One value for all characters, so a call-out by one of them also holds back the others.
i32 s_nextCallOut;  // level ticks
void cmdCallOutToPlayer(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    ChrRecord* c = chrRecordOf(p);
    if (!c) return;
    // Done before the time and speech tests, so it applies even when no line is spoken.
    if (c->weapon == 0) c->flags1 |= 0x200000;  // a character without a gun does not fight
    const i32 now = static_cast<i32>(gameLevelTicks);
    if (now < s_nextCallOut || !chrSpeechIsIdle(p)) return;
    // The next call-out is 300 to 599 ticks away: at tick 1000 with a remainder of 120 it may come
    // at 1420. A refused attempt returns earlier and does not push the time back.
    s_nextCallOut = now + 300 + static_cast<i32>(randNext() % 300);
    chrSayCategory(p, 18, vmPlayerChrProp());
}

void followTimer(lvVm* vm, f32 timer) {
    PropRecord* p = vmPopChrProp(vm);
    // Leaving the switch out means on.
    const u32 on = vmPopOr(vm, 0xFFFFFFFFu);
    ChrRecord* c = chrRecordOf(p);
    // On level 75 neither the flag nor the timer is touched, though both arguments have been
    // popped.
    if (!c || g_gameSetupCurrent.level == 75) return;
    if (on) {
        c->flags2 |= 0x4000000;
        chrSetFollowTimer(c, timer);
    } else {
        // Flag and timer change together: on sets both, off clears both and also resets the
        // follower. This bit is not the 0x2000000 that cmdIsFollowWaiting reads.
        c->flags2 &= ~0x4000000u;
        chrSetFollowTimer(c, 0.0f);
        chrFollowerReset(p);
    }
}
void cmdSetFollowTimer(lvVm* vm) { followTimer(vm, 1.0f); }
void cmdSetFollowTimerHalf(lvVm* vm) { followTimer(vm, 0.5f); }

}  // namespace

void vmChrStateCommandsInstall() {
    struct Row {
        i32 index;
        VmCommandFn fn;
    };
    // The number is the command's index in g_vmCommands, so it must match the row of
    // VM_COMMAND_INFO whose pops, pushes and guard describe the function.
    static const Row rows[] = {
        {27, cmdGetBody},          {38, cmdSetFireBurst},      {39, cmdSetFireParams},
        {46, cmdGeneratorCount},   {47, cmdIsBusy},            {68, cmdSetPatrol},
        {69, cmdCanSeePlayer},     {70, cmdCanSeeChr},         {124, cmdPlayerGetHealth},
        {125, cmdPlayerGetMaxHealth}, {126, cmdPlayerSetHealth}, {127, cmdSetFlag3Bit80},
        {128, cmdGetHealth},       {129, cmdSetHealth},        {137, cmdAlert},
        {138, cmdSetTarget},       {141, cmdStagger},          {142, cmdKnockOut},
        {188, cmdGetFollowTimer},  {195, cmdGetDefNumber},     {207, cmdNearestAiChr},
        {208, cmdNearestChr},      {213, cmdIsAtDesk},         {214, cmdKill},
        {258, cmdPsiFx2},          {259, cmdPsiFx3},           {260, cmdPsiFxLink},
        {261, cmdPsiFx4Mode},      {262, cmdPsiFx4},           {263, cmdSetFlag3Bit1000},
        {264, cmdSetFlag2Bits300}, {265, cmdSetFlag2Bit200},   {266, cmdClearFlag2Bit200},
        {278, cmdTagExists},       {279, cmdIsAlive},          {326, cmdSetFlag4000},
        {327, cmdRelease},         {328, cmdSetFlag20000000},  {329, cmdSetFirstFlag8000},
        {331, cmdPairCanSee},      {332, cmdInBehaviour8},     {333, cmdBehaviour8Finish},
        {334, cmdBehaviour8Busy},  {380, cmdSetKindBits},      {388, cmdLeaveGenerator},
        {389, cmdGetSpawnTag},     {390, cmdGetSpawnKey},      {398, cmdSetFlags},
        {399, cmdClearFlags},      {400, cmdTestFlags},        {401, cmdTestAnyFlags},
        {404, cmdSetThirdFlag800}, {405, cmdClearThirdFlag800}, {406, cmdInBehaviour7},
        {407, cmdInSquadBehaviour}, {408, cmdSetZoneGroup},    {409, cmdInLevel81Zone},
        {412, cmdNoticeChr},       {413, cmdGiveItems},        {414, cmdTargetChr},
        {455, cmdGetBodyType},     {457, cmdIsKnockedOut},     {458, cmdIsFollowWaiting},
        {459, cmdIsCowering},      {460, cmdIsCoweringStep2},  {473, cmdHasCompany},
        {474, cmdCallOutToPlayer}, {483, cmdSetFollowTimer},   {484, cmdSetFollowTimerHalf},
    };
    // Replaces only the function; the guard stays as fillStandIns copied it. The write bypasses
    // vmCommandInstall and its range check, so each index above must be below VM_COMMAND_COUNT.
    for (const Row& r : rows) g_vmCommands[r.index].fn = r.fn;
}
