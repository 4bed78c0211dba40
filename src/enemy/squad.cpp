// Squads in their least form: records, members, target lists, the go-to-pad order and the busy
// test (enemy/squad.h).
#include "enemy/squad.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrwalk.h"
#include "enemy/aicore.h"
#include "enemy/aipopulation.h"
#include "enemy/aiscript.h"
#include "enemy/squadhooks.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cstring>

namespace {

// Keeps squads and their members in two fixed pools and runs the go-to-pad order. Level code
// creates a squad, adds characters and issues an order; each member's squadMemberUpdate then walks
// to the pad, and the update that finds every live member arrived marks the order done, which
// squadIsBusy reads. A character points to its member record, the member to its squad, and the
// squad back to its members, so adding and removing must change all three together. A zero state
// or a zero character handle marks a free record.
SquadRecord s_squads[SQUAD_RECORDS];
SquadMember s_members[SQUAD_MEMBER_RECORDS];
// Stays between 1 and SERIAL_MASK, so even slot 0 never yields handle 0, which means no squad.
u32 s_serial = 1;
u32 s_orderIds = 1;

constexpr u32 HANDLE_SHIFT = 25;
constexpr u32 SERIAL_MASK = (1u << HANDLE_SHIFT) - 1;

PropRecord* chrFromHandle(u32 handle) {
    PropRecord* p = handle ? propFindByHandle(handle) : nullptr;
    return p && p->type == PROP_TYPE_CHR ? p : nullptr;
}

bool liveChr(const PropRecord* p) {
    const ChrRecord* c = chrRecordOf(p);
    return c && chrIsLive(c) && aiWord(c->behaviour) != aiBit(AIB_DEAD);
}

// Fills the gap with the last entry, so the table stays dense but its order changes. With i at the
// last entry, the entry copies onto itself and is then cleared.
void dropMember(SquadRecord* s, i32 i) {
    s->members[i] = s->members[s->memberCount - 1];
    s->members[--s->memberCount] = nullptr;
}

// The callback must not remove members: the swap in dropMember would put an unvisited entry at an
// index already passed.
template <typename F> void forLiveMembers(SquadRecord* s, F f) {
    if (!s) return;
    for (i32 i = 0; i < s->memberCount; ++i)
        if (PropRecord* p = squadMemberChr(s->members[i]); p && liveChr(p)) f(p, s->members[i]);
}

// Overwrites the squad's single order block, so a previous order is lost even if unfinished.
// Clearing the arrived marks keeps an arrival from the last order from counting for this one.
void newOrder(SquadRecord* s, i32 kind, i32 argument, i32 pad, u32 flags) {
    s->order = SquadOrder{kind, s_orderIds++, SQUAD_ORDER_NEW, argument, pad, flags};
    s->currentOrder = &s->order;
    s->state = SQUAD_ORDER;
    for (i32 i = 0; i < s->memberCount; ++i) s->members[i]->arrived = 0;
}

}  // namespace

// Characters keep their member pointers here; squadMemberOf turns those down afterwards because
// the cleared records no longer hold the character's handle.
void squadReset() {
    std::memset(s_squads, 0, sizeof s_squads);
    std::memset(s_members, 0, sizeof s_members);
    s_serial = 1;
    s_orderIds = 1;
}

SquadRecord* squadCreateOnSide(u32 sideTag, u32 id) {
    u32 flags;
    if (sideTag == SQUAD_SIDE_ENEMY) flags = 1;
    else if (sideTag == SQUAD_SIDE_FRIEND) flags = 0x141;
    else return nullptr;
    for (i32 i = 0; i < SQUAD_RECORDS; ++i) {
        SquadRecord& s = s_squads[i];
        if (s.state) continue;
        s = SquadRecord{};
        // Slot in the top 7 bits, serial in the low 25: slot 3 with serial 5 gives 0x06000005. A
        // reused slot gets a new serial, so squadFind rejects handles to its former squad.
        s.handle = static_cast<u32>(i) << HANDLE_SHIFT | s_serial;
        s_serial = (s_serial + 1) & SERIAL_MASK;
        if (!s_serial) s_serial = 1;
        s.id = id;
        s.flags = flags;
        s.side = sideTag;
        s.state = SQUAD_IDLE;
        s.group = -1;
        s.combatMode = 1;
        s.damageFactor = 1.0f;
        return &s;
    }
    return nullptr;
}

// Nothing enforces unique ids; with duplicates, the lowest slot wins.
SquadRecord* squadFindById(u32 id) {
    for (SquadRecord& s : s_squads)
        if (s.state && s.id == id) return &s;
    return nullptr;
}

SquadRecord* squadFind(u32 handle) {
    const u32 index = handle >> HANDLE_SHIFT;
    // Seven bits can hold an index up to 127, so it is checked against the pool size before use.
    if (!handle || index >= static_cast<u32>(SQUAD_RECORDS)) return nullptr;
    SquadRecord& s = s_squads[index];
    return s.state && s.handle == handle ? &s : nullptr;
}

SquadMember* squadMemberOf(const PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    SquadMember* m = c ? static_cast<SquadMember*>(c->squad.get()) : nullptr;
    // The record may have been freed or passed to another character since the pointer was set; the
    // handle comparison catches both.
    return m && m->character == chr->handle ? m : nullptr;
}
SquadRecord* squadOfChr(const PropRecord* chr) {
    SquadMember* m = squadMemberOf(chr);
    return m ? m->squad : nullptr;
}
PropRecord* squadMemberChr(const SquadMember* m) { return m ? chrFromHandle(m->character) : nullptr; }

PropRecord* squadFindMemberByTag(SquadRecord* s, u32 tag) {
    PropRecord* found = nullptr;
    forLiveMembers(s, [&](PropRecord* p, SquadMember*) {
        const u32* def = static_cast<const u32*>(chrGetSpawnDef(p));
        if (!found && def && def[0] == tag) found = p;
    });
    return found;
}

void squadAddMember(PropRecord* chr, SquadRecord* s, i32 role) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c || !s || !s->state || s->memberCount >= SQUAD_MAX_MEMBERS) return;
    // Leaving the old squad first frees that member record for reuse below and keeps a character
    // from being listed twice.
    squadRemoveMember(chr, 0);
    SquadMember* m = nullptr;
    for (SquadMember& r : s_members)
        if (!r.character) {
            m = &r;
            break;
        }
    if (!m) return;
    *m = SquadMember{chr->handle, s, role, 0, 0, 0, 0.25f, 1.0f, 0, 0};
    s->members[s->memberCount++] = m;
    c->squad = m;
    // Settings stored on the squad reach late joiners here; a zero mode or count means nothing is
    // stored.
    if (s->fireMode) chrSetFireMode(chr, s->fireMode, s->fireA, s->fireB);
    if (s->burstCount) chrSetFireBurst(chr, s->burstCount, s->burstValue);
    // A member that no script drives any more takes up the squad behaviour.
    if (liveChr(chr) && !aiScriptFirstRunnable(chr)) aiSetBehaviourBit(c, AIB_SQUAD_A);
}

void squadRemoveMember(PropRecord* chr, i32 toDefault) {
    ChrRecord* c = chrRecordOf(chr);
    SquadMember* m = squadMemberOf(chr);
    if (!c || !m) return;
    if (SquadRecord* s = m->squad)
        for (i32 i = 0; i < s->memberCount; ++i)
            if (s->members[i] == m) {
                dropMember(s, i);
                break;
            }
    *m = SquadMember{};
    c->squad = nullptr;
    if (toDefault) aiReturnToDefaultBehaviour(c);
}

void squadRemoveAll(SquadRecord* s) {
    PropRecord* list[SQUAD_MAX_MEMBERS];
    i32 n = 0;
    // Gathers the characters first, so chrRemove never runs while the member table is being
    // walked.
    forLiveMembers(s, [&](PropRecord* p, SquadMember*) { list[n++] = p; });
    for (i32 i = 0; i < n; ++i) chrRemove(list[i]);
}

void squadIssueOrder(SquadRecord* s, i32 argument) {
    if (s) newOrder(s, SQUAD_ORDER_ENGAGE, argument, -1, 0);
}

void squadGoToPad(SquadRecord* s, i32 padIndex, u32 orderFlags) {
    if (!s || !padGetByNumber(padIndex)) return;
    newOrder(s, SQUAD_ORDER_GOTO_PAD, 0, padIndex, orderFlags);
    if (orderFlags & SQUAD_ORDER_TELEPORT) {
        forLiveMembers(s, [&](PropRecord* p, SquadMember* m) {
            chrTeleportToPad(p, padIndex, nullptr, p->yaw, 0);
            m->arrived = 1;
        });
        // Nobody has to walk after a teleport, so the order is closed at once instead of waiting
        // for a member update.
        s->order.status = SQUAD_ORDER_DONE;
    }
}

void squadSetCombatMode(SquadRecord* s, i32 mode) {
    if (s) s->combatMode = mode;
}
void squadSetFlags(SquadRecord* s, u32 bits) {
    if (s) s->flags |= bits;
}
void squadClearFlags(SquadRecord* s, u32 bits) {
    if (s) s->flags &= ~bits;
}

void squadSetMembersParam(SquadRecord* s, f32 value) {
    forLiveMembers(s, [&](PropRecord* p, SquadMember*) {
        const i32* def = static_cast<const i32*>(chrGetSpawnDef(p));
        if (def && def[15] < 0) return;  // the definition's flag word is negative
        chrRecordOf(p)->workFloat = value;
    });
}

void squadSetMembersFireBurst(SquadRecord* s, i32 count, f32 value, i32 store) {
    if (!s) return;
    // With store set, the values also go to members added later; otherwise only the present live
    // members get them.
    if (store) s->burstCount = count, s->burstValue = value;
    forLiveMembers(s, [&](PropRecord* p, SquadMember*) { chrSetFireBurst(p, count, value); });
}

void squadSetMembersFireMode(SquadRecord* s, i32 mode, f32 a, f32 b, i32 store) {
    if (!s) return;
    if (store) s->fireMode = mode, s->fireA = a, s->fireB = b;
    forLiveMembers(s, [&](PropRecord* p, SquadMember*) { chrSetFireMode(p, mode, a, b); });
}

// Duplicates and additions to a full list are silently ignored.
void squadAddTarget(SquadTargetList* list, PropRecord* object) {
    if (!list || !object || list->targetCount >= SQUAD_MAX_TARGETS) return;
    for (i32 i = 0; i < list->targetCount; ++i)
        if (list->targets[i] == object->handle) return;
    list->targets[list->targetCount++] = object->handle;
}

void squadTargetListClear(SquadTargetList* list) {
    if (!list) return;
    list->targetCount = 0;
    list->squadCount = 0;
}

void squadTargetListAddSquad(SquadTargetList* list, u32 handle) {
    if (!list || !handle || list->squadCount >= SQUAD_MAX_TARGET_SQUADS) return;
    for (i32 i = 0; i < list->squadCount; ++i)
        if (list->squads[i] == handle) return;
    list->squads[list->squadCount++] = handle;
}

// Outside combat mode 1, one live target is enough to make the squad busy, whatever its state.
// After that, idle is free, an order is busy until done, and other states are busy.
i32 squadIsBusy(const SquadRecord* s) {
    if (!s) return 0;
    if (s->combatMode != 1)
        for (i32 i = 0; i < s->targets.targetCount; ++i)
            if (PropRecord* t = chrFromHandle(s->targets.targets[i]); t && liveChr(t)) return 1;
    if (s->state == SQUAD_IDLE) return 0;
    if (s->state != SQUAD_ORDER) return 1;
    return s->currentOrder && s->currentOrder->status != SQUAD_ORDER_DONE ? 1 : 0;
}

i32 squadTakePosition(PropRecord* chr, i32 padIndex) {
    SquadRecord* s = squadOfChr(chr);
    if (!s || !padGetByNumber(padIndex)) return 0;
    // A position is a pad that no other member of the squad holds.
    for (i32 i = 0; i < s->memberCount; ++i) {
        // Dead members still hold their pad while their character exists, since only existence is
        // tested. The asking character is skipped, so asking again for its own pad succeeds.
        const ChrRecord* other = chrRecordOf(squadMemberChr(s->members[i]));
        if (other && other->obj.get() != chr && other->destPad == padIndex) return 0;
    }
    chrRecordOf(chr)->destPad = padIndex;
    return 1;
}

void squadMemberSetAnim(PropRecord* chr, i32 anim, f32 blend, f32 speed) {
    SquadMember* m = squadMemberOf(chr);
    if (!m) return;
    m->animRequest = anim;
    m->animBlend = blend;
    m->animSpeed = speed;
}

void chrSetFireBurst(PropRecord* chr, i32 count, f32 value) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c) return;
    c->fire.count[0] = static_cast<u16>(count);
    // Copies the float's bits unchanged, with no numeric conversion.
    std::memcpy(&c->fire.countValue[0], &value, sizeof value);
}

void chrSetFireMode(PropRecord* chr, i32 mode, f32 a, f32 b) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c) return;
    // Must compare before the new mode is stored; setting the same mode again keeps lastPair.
    if (c->fire.pose[0] != static_cast<u8>(mode)) c->fire.lastPair[0] = -1, c->fire.lastPair[1] = 0;
    c->fire.pose[0] = static_cast<u8>(mode);
    std::memcpy(&c->fire.poseValue[0][0], &a, sizeof a);
    std::memcpy(&c->fire.poseValue[0][1], &b, sizeof b);
}

void squadMemberUpdate(PropRecord* chr) {
    SquadMember* m = squadMemberOf(chr);
    SquadRecord* s = m ? m->squad : nullptr;
    if (!s || s->state != SQUAD_ORDER || !s->currentOrder || s->order.kind != SQUAD_ORDER_GOTO_PAD) {
        chrSetMoveMode(chr, CHR_MOVE_STANDING);
        return;
    }
    // The first member to update moves the order from new to running for the whole squad.
    if (s->order.status == SQUAD_ORDER_NEW) s->order.status = SQUAD_ORDER_RUNNING;
    ChrRecord* c = chrRecordOf(chr);
    if (!(c->moveSpeed > 0.0f)) c->moveSpeed = c->walkSpeed;
    // Once arrived, a member stops calling the route walk and just stands until a new order clears
    // the mark.
    if (!m->arrived) {
        if (aiRouteWalk(chr, s->order.pad, nullptr, 0)) {
            m->arrived = 1;
            m->orderId = s->order.id;
        }
        aiLocomotionAnim(chr);
    }
    if (m->arrived) chrSetMoveMode(chr, CHR_MOVE_STANDING);
    bool all = true;
    // Dead members are left out so they cannot hold the order open: with three members, one dead
    // and two arrived, it is done.
    forLiveMembers(s, [&](PropRecord*, SquadMember* other) { all = all && other->arrived; });
    if (all && s->order.status != SQUAD_ORDER_DONE) s->order.status = SQUAD_ORDER_DONE;
}

// The pointer must be a SquadMember, as kept in the character's squad field; without a member or
// squad the factor is 1.
f32 squadGetDamageFactor(const void* member) {
    const SquadMember* m = static_cast<const SquadMember*>(member);
    return m && m->squad ? m->squad->damageFactor : 1.0f;
}

// The pools and counters as the checkpoint stream of the squads sees them.
SquadRecord* squadRecords() { return s_squads; }
SquadMember* squadMemberRecords() { return s_members; }
u32* squadOrderCounter() { return &s_orderIds; }
void squadSerialPast(u32 handle) {
    const u32 serial = handle & SERIAL_MASK;
    // Only ever raises the counter, except at the wrap: a restored serial of 5 moves 1 to 6 but
    // leaves 9 alone, and the highest serial wraps to 1, skipping 0.
    if (s_serial <= serial) s_serial = serial + 1 > SERIAL_MASK ? 1 : serial + 1;
}
