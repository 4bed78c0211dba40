// Squad commands: creating squads, filling them with spawned characters, their orders,
// targets, firing settings and queries, and the waits on a squad or a member.
#include "vm/vm.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "enemy/aicore.h"
#include "enemy/aipopulation.h"
#include "enemy/squad.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/pad.h"
#include "vm/vmchrint.h"
#include "vm/vmint.h"

namespace {

void pushBool(lvVm* vm, bool v) { vmPush(vm, v ? 1u : 0u); }

SquadRecord* popSquad(lvVm* vm) { return static_cast<SquadRecord*>(vmPopSquad(vm)); }

bool liveChr(const PropRecord* p) {
    const ChrRecord* c = chrRecordOf(p);
    // The record has to exist before the other tests read it. A behaviour word of 0 counts as not
    // live, just as AIB_DEAD does.
    return c && chrIsLive(c) && !vmChrBehaviourIs(c, AIB_DEAD) && vmChrBehaviourWord(c) != 0;
}

// Every live member of the squad; the handles of members that are gone are cleared.
template <typename F> void forLiveMembers(SquadRecord* s, F f) {
    // A missing squad visits nobody, so callers keep their starting value: cmdCountInZone pushes 0
    // and cmdAllInGroup pushes 1.
    if (!s) return;
    // Walks the squad's own array, so f must not add or remove members. A cleared slot stays in
    // place and memberCount does not change.
    for (i32 i = 0; i < s->memberCount; ++i) {
        SquadMember* m = s->members[i];
        PropRecord* p = squadMemberChr(m);
        if (!p) {
            m->character = 0;
            continue;
        }
        if (liveChr(p)) f(p, m);
    }
}

i32 zoneOf(const PropRecord* p) {
    const ChrRecord* c = chrRecordOf(p);
    const PadRecord* pad = c && c->curPad >= 0 ? padGetByNumber(c->curPad) : nullptr;
    // -1 covers a missing record, a negative pad number and a pad that is not found.
    return pad ? padGetZone(pad) : -1;
}

void cmdGetHandle(lvVm* vm) {
    const SquadRecord* s = squadFindById(vmPop(vm));
    vmPush(vm, s ? s->handle : 0u);
}

void cmdCreate(lvVm* vm) {
    const u32 side = vmPop(vm);
    const u32 tag = vmPop(vm);
    SquadRecord* s = squadFindById(tag);
    // A squad that already carries the tag is returned as it is, and the side is then ignored.
    if (!s) s = squadCreateOnSide(side, tag);
    vmPush(vm, s ? s->handle : 0u);
}

void cmdOrder(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const i32 arg = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    if (s) squadIssueOrder(s, arg);
}

void gotoPad(lvVm* vm, u32 flags, bool teleport) {
    SquadRecord* s = popSquad(vm);
    const i32 padId = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    if (!s) return;
    char tag[5];
    vmTagText(s->id, tag);
    // Scripts name a pad by its id, while the order needs its index; a result below 0 means there
    // is no such pad.
    const i32 index = padFindIndexById(padId);
    if (index < 0) {
        // A teleport to an unknown pad ends without a message.
        if (!teleport)
            vmError(vm->id, "Can't send squad %c%c%c%c to pad e%d as it doesn't exist\n", tag[0], tag[1], tag[2], tag[3],
                    padId);
        return;
    }
    if (teleport) {
        vmError(vm->id, "Doing squad teleport for squad '%c%c%c%c' to pad e%d\n", tag[0], tag[1], tag[2], tag[3], padId);
        // Added to the caller's flags, so command 282 sends both the run and the teleport bit.
        flags |= SQUAD_ORDER_TELEPORT;
    }
    squadGoToPad(s, index, flags);
}
void cmdGotoPad(lvVm* vm) { gotoPad(vm, SQUAD_ORDER_RUN, false); }
void cmdGotoPadNoFlags(lvVm* vm) { gotoPad(vm, 0, false); }
void cmdTeleportToPad(lvVm* vm) { gotoPad(vm, SQUAD_ORDER_RUN, true); }

void cmdAttackPlayer(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    if (!s) return;
    const PlayerRecord* p = playerGet(0);
    // Sets the squad's fields directly and issues no order, so currentOrder keeps its value.
    s->state = SQUAD_FOLLOW;
    // Without a character for player 0 the target is 0, yet the squad still goes into the follow
    // state.
    s->attackTarget = p && p->chrProp ? p->chrProp->handle : 0;
    s->attackCounters[0] = s->attackCounters[1] = 0;
}

void cmdWait(lvVm* vm) {
    const SquadRecord* s = popSquad(vm);
    if (!s) {
        // The script gives up its turn. Since pc is not moved back as in vmChrAskQuestion, this
        // command is not repeated.
        vmSetState(vm, VM_STATE_RETRY);
        return;
    }
    // The wait keeps the handle and not the pointer, so vmSquadWaitDone can find out that the
    // squad is gone.
    vmSetWait(vm, VM_WAIT_SQUAD, s->handle);
}

void cmdIsBusyYield(lvVm* vm) {
    const SquadRecord* s = popSquad(vm);
    // A missing squad answers 0 here but 1 in cmdIsBusy, so the two cannot be swapped in a
    // script's loop.
    pushBool(vm, s && squadIsBusy(s));
    // Set after the push, so a loop that polls this command has its answer and still gives up its
    // turn on each pass.
    vmSetState(vm, VM_STATE_RETRY);
}

void cmdIsBusy(lvVm* vm) {
    const SquadRecord* s = popSquad(vm);
    pushBool(vm, !s || squadIsBusy(s));
}

void cmdHasMembers(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    // Counts slots and not survivors: a squad whose members are all dead can still answer 1.
    pushBool(vm, s && s->memberCount > 0);
}

void cmdCountInZone(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const i32 zone = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    i32 n = 0;
    // An empty stack asks for zone -1, which is also what zoneOf gives a member without a pad, so
    // such members are then counted.
    forLiveMembers(s, [&](PropRecord* p, SquadMember*) { n += zoneOf(p) == zone; });
    vmPush(vm, static_cast<u32>(n));
}

void cmdAllInGroup(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    // Starts as true, so a squad that is missing, empty or without live members answers 1.
    bool all = true;
    forLiveMembers(s, [&](PropRecord* p, SquadMember*) {
        const i32 zone = zoneOf(p);
        // One member outside the group, or in no zone, settles the answer as 0 for good.
        all = all && zone >= 0 && padGroupContains(zone, s->group);
    });
    pushBool(vm, all);
}

void cmdCountTargetsInGroup(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const i32 group = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    const i32 limit = static_cast<i32>(vmPopOr(vm, 0x7FFFFFFF));
    // -1 is any group; every other group must be one of the level's table.
    if (!s || (group != -1 && (group < 0 || group >= padGroupCount()))) {
        // A refused question gives the largest i32, so the script sees a great many targets and
        // not none.
        vmPush(vm, 0x7FFFFFFFu);
        return;
    }
    i32 n = 0;
    // Stops as soon as the limit is reached: with a limit of 2 and five matching targets the
    // script gets 2.
    for (i32 i = 0; i < s->targets.targetCount && n < limit; ++i) {
        PropRecord* t = vmLiveChrFromHandle(s->targets.targets[i]);
        if (!t || !liveChr(t)) continue;
        const i32 zone = zoneOf(t);
        // Group -1 accepts a target that stands in no zone; a named group does not.
        if (group == -1 || (zone >= 0 && padGroupContains(zone, group))) ++n;
    }
    vmPush(vm, static_cast<u32>(n));
}

void cmdSetFlags(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const u32 bits = vmPop(vm);
    if (s && bits) squadSetFlags(s, bits);
}
void cmdClearFlags(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const u32 bits = vmPop(vm);
    if (s && bits) squadClearFlags(s, bits);
}

void cmdClearTargets(lvVm* vm) {
    if (SquadRecord* s = popSquad(vm)) squadTargetListClear(&s->targets);
}

void cmdTargetSquad(lvVm* vm) {
    SquadRecord* a = popSquad(vm);
    SquadRecord* b = popSquad(vm);
    // The squad popped first gains the target and the second one is the target; the second squad's
    // own list is not touched.
    if (a && b) squadTargetListAddSquad(&a->targets, b->handle);
}

void cmdAddTargetZones(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const i32 group = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
    // Here -1 means no group and adds nothing, whereas cmdCountTargetsInGroup takes it as any
    // group.
    if (!s || group == -1) return;
    // Larger than the squad's list, because zones already listed are skipped and later ones may
    // still fit.
    i32 zones[SQUAD_MAX_ZONES * 4];
    const i32 n = padGroupExpand(group, zones, SQUAD_MAX_ZONES * 4);
    SquadTargetList& t = s->targets;
    for (i32 i = 0; i < n && t.zoneCount < SQUAD_MAX_ZONES; ++i) {
        bool listed = false;
        // Keeps each zone once: with 3 and 5 listed, a group of 5 and 7 adds only 7.
        for (i32 k = 0; k < t.zoneCount && !listed; ++k) listed = t.zones[k] == zones[i];
        if (!listed) t.zones[t.zoneCount++] = zones[i];
    }
}

// n counts the words after it including the squad: n - 1 tags follow the squad. The count
// never reads past the frame's words, and the list stops once it is full.
void cmdAddTargets(lvVm* vm) {
    const i32 n = static_cast<i32>(vmPop(vm));
    SquadRecord* s = popSquad(vm);
    i32 tags = n - 1;
    // Measured after the squad has been popped, so it covers just the words left for tags.
    if (tags > vmFrameWords(vm)) tags = vmFrameWords(vm);
    for (i32 i = 0; i < tags; ++i) {
        const u32 tag = vmPop(vm);
        // The tag is already off the stack, so a missing squad or a full list still uses up the
        // words.
        if (!s || s->targets.targetCount >= SQUAD_MAX_TARGETS) continue;
        PropRecord* t = nullptr;
        const PlayerRecord* p0 = playerGet(0);
        const u32* def = p0 && p0->chrProp ? static_cast<const u32*>(chrGetSpawnDef(p0->chrProp.get())) : nullptr;
        // Player 0 is tried first, by the first word of its spawn definition, before the general
        // search by tag.
        if (def && def[0] == tag) t = p0->chrProp.get();
        if (!t) t = chrFindByTag(tag);
        if (t && liveChr(t)) squadAddTarget(&s->targets, t);
    }
}

void cmdSetMode(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const i32 mode = static_cast<i32>(vmPopOr(vm, 1));
    if (s) squadSetCombatMode(s, mode);
}

void cmdSetTuning(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const i32 v = static_cast<i32>(vmPopOr(vm, 1));
    if (s) s->tuning = v;
}

void cmdSetScale(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const f32 v = vmPopFloat(vm, 1.0f);
    // The old factor is pushed before the new one is stored, so a script can put it back later.
    // Without a squad it gets 1.0.
    vmPushFloat(vm, s ? s->damageFactor : 1.0f);
    if (s) s->damageFactor = v;
}

void cmdGetScale(lvVm* vm) {
    const SquadRecord* s = popSquad(vm);
    vmPushFloat(vm, s ? s->damageFactor : 1.0f);
}

void cmdSetMembersParam(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const f32 v = vmPopFloat(vm, 1.0f);
    if (s) squadSetMembersParam(s, v);
}

void cmdSetFireBurst(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const i32 count = static_cast<i32>(vmPop(vm));
    const f32 value = vmPopFloat(vm, 0.0f);
    const i32 store = static_cast<i32>(vmPop(vm));
    if (s) squadSetMembersFireBurst(s, count, value, store);
}

void cmdSetFireParams(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    // Keeps the low byte only: 0x102 becomes 2.
    const i32 mode = static_cast<i32>(vmPop(vm) & 0xFF);
    // Declarators in one declaration are evaluated from left to right, so a is popped before b.
    const f32 a = vmPopFloat(vm, 0.0f), b = vmPopFloat(vm, 0.0f);
    const i32 store = static_cast<i32>(vmPop(vm));
    if (s) squadSetMembersFireMode(s, mode, a, b, store);
}

void cmdHealMembers(lvVm* vm) {
    // Dead members are passed over, so this restores health but revives nobody.
    forLiveMembers(popSquad(vm), [](PropRecord* p, SquadMember*) { p->health = p->maxHealth; });
}

void cmdRemoveAll(lvVm* vm) {
    if (SquadRecord* s = popSquad(vm)) squadRemoveAll(s);
}

void cmdResetState(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const u32 v = vmPopOr(vm, 1);
    if (!s) return;
    s->state = SQUAD_IDLE;
    s->currentOrder = nullptr;
    // The member's field is the reverse of the popped word: 0 sets release to 1, while any other
    // value, or an empty stack, sets it to 0.
    for (i32 i = 0; i < s->memberCount; ++i) s->members[i]->release = v ? 0 : 1;
}

void cmdReleaseChrs(lvVm* vm) {
    i32 n = static_cast<i32>(vmPop(vm));
    // Limits a count that asks for more than the frame holds.
    if (n > vmFrameWords(vm)) n = vmFrameWords(vm);
    for (i32 i = 0; i < n; ++i)
        if (PropRecord* p = vmPopChrProp(vm)) squadRemoveMember(p, 1);
}

// Each listed character that has appeared joins the squad the request names, while it lives.
void addToSquad(lvVm*, VmWaitList* list, PropRecord* chr, u32) {
    // user holds the handle that cmdSpawnMembers stored. It is looked up again for each character,
    // so no squad pointer is kept while the list waits.
    if (SquadRecord* s = squadFind(list->user)) squadAddMember(chr, s, 1);
}

void cmdSpawnMembers(lvVm* vm) {
    const i32 n = static_cast<i32>(vmPop(vm));
    SquadRecord* s = popSquad(vm);
    // Allocated even without a squad, because vmReadSpawnList needs a list to read the script's
    // words into.
    VmWaitList* list = vmWaitListAlloc(vm->id, addToSquad, nullptr, s ? s->handle : 0);
    if (!list) {
        vmError(vm->id, "[MT] Can't add squaddies as no free spawn requests\n");
        // Having no free list fails the script, while a missing squad is only reported and the
        // script goes on.
        vmFail(vm);
        return;
    }
    // n also counts the squad, which is already popped, so one less remains.
    vmReadSpawnList(vm, list, n - 1);
    if (!s) {
        vmWaitListRelease(list, vm->id);
        vmError(vm->id, "[MT] can't add squaddies to squad as the squad doesn't exist\n");
        return;
    }
    vmSetWait(vm, VM_WAIT_LIST, static_cast<u32>(reinterpret_cast<uptr>(list)));
}

void cmdMemberAnim(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    const i32 anim = static_cast<i32>(vmPop(vm));
    f32 blend = vmPopFloat(vm, 0.25f);
    const f32 speed = vmPopFloat(vm, 1.0f);
    // A negative blend asks for the default: -1 becomes 0.25, while 0 stays 0.
    if (blend < 0.0f) blend = 0.25f;
    if (!p) {
        vmError(vm->id, "Can't find chr to play squaddie anim on\n");
        return;
    }
    squadMemberSetAnim(p, anim, blend, speed);
}

void cmdMemberWaitAnim(lvVm* vm) {
    PropRecord* p = vmPopChrProp(vm);
    if (!p) {
        vmSetState(vm, VM_STATE_RETRY);
        return;
    }
    // Kept by handle, so the wait can end when the character is gone.
    vmSetWait(vm, VM_WAIT_SQUAD_MEMBER_ANIM, p->handle);
}

void cmdWaitSpeech(lvVm* vm) {
    SquadRecord* s = popSquad(vm);
    const u32 tag = vmPop(vm);
    // Without a squad nothing is reported, as the message below needs its id.
    if (!s) return;
    PropRecord* m = squadFindMemberByTag(s, tag);
    if (!m) {
        char a[5], b[5];
        vmTagText(tag, a);
        vmTagText(s->id, b);
        vmError(vm->id, "Can't wait for speech to complete as can't find chr %c%c%c%c in squad %c%c%c%c\n", a[0], a[1],
                a[2], a[3], b[0], b[1], b[2], b[3]);
        return;
    }
    vm->speech = m;
    vmSetWait(vm, VM_WAIT_SPEECH, 0);
}

}  // namespace

// The end tests of the two squad waits.
bool vmSquadWaitDone(const lvVm* vm) {
    const SquadRecord* s = squadFind(vm->waitArg);
    // A squad that no longer exists ends the wait; otherwise the script would stay stuck on it.
    return !s || !squadIsBusy(s);
}
bool vmSquadMemberAnimDone(const lvVm* vm) {
    PropRecord* p = vmPropFromHandle(vm->waitArg);
    const SquadMember* m = p ? squadMemberOf(p) : nullptr;
    // An animation that is requested but not yet playing still counts as unfinished. A character
    // that is gone, or has no member record, ends the wait.
    return !m || (m->animRequest == 0 && m->animPlaying == 0);
}

// Writes straight into g_vmCommands, so each index must be a valid slot there. Only fn is set.
void vmSquadCommandsInstall() {
    struct Row {
        i32 index;
        VmCommandFn fn;
    };
    static const Row rows[] = {
        {280, cmdGetHandle},        {281, cmdOrder},          {282, cmdTeleportToPad},
        {283, cmdSetMembersParam},  {284, cmdSetFireBurst},   {285, cmdSetFireParams},
        {286, cmdWait},             {288, cmdAddTargets},     {289, cmdAddTargetZones},
        {290, cmdTargetSquad},      {291, cmdClearTargets},   {292, cmdSetMode},
        {294, cmdMemberAnim},       {295, cmdMemberWaitAnim}, {296, cmdWaitSpeech},
        {297, cmdResetState},       {298, cmdIsBusy},         {299, cmdGotoPadNoFlags},
        {300, cmdGotoPad},          {301, cmdAttackPlayer},   {302, cmdSpawnMembers},
        {303, cmdReleaseChrs},      {304, cmdCreate},         {305, cmdHasMembers},
        {306, cmdIsBusyYield},      {307, cmdSetFlags},       {308, cmdClearFlags},
        {309, cmdSetTuning},        {310, cmdHealMembers},    {337, cmdCountTargetsInGroup},
        {338, cmdSetScale},         {339, cmdGetScale},       {340, cmdRemoveAll},
        {341, cmdCountInZone},      {342, cmdAllInGroup},
    };
    for (const Row& r : rows) g_vmCommands[r.index].fn = r.fn;
}
