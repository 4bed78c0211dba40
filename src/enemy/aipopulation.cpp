// Which characters take part in the AI: slot allocation, the kill, freezing, the cap on active
// characters with its culling, the story tuning tables, the search by tag and the services
// that rewrite the targets of many characters at once.
#include "enemy/aiint.h"

#include "character/chr.h"
#include "core/time.h"
#include "enemy/aipopulation.h"
#include "enemy/aisense.h"
#include "enemy/aiscript.h"
#include "game/game.h"
#include "game/stats.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "character/damage.h"
#include "model/obinstance.h"
#include "anim/anim.h"
#include "character/chrplayerstandin.h"
#include "enemy/aichr.h"
#include "enemy/aihelpers.h"
#include "enemy/event.h"
#include "enemy/spawngen.h"
#include "player/player.h"
#include "player/psi.h"
#include "props/prop.h"
#include "vm/vmconvstandin.h"
#include "world/pad.h"

#include <cmath>

namespace {

// Limit for the AI slots alone; the players' slots come before them and are not counted.
constexpr i32 AI_SLOTS_MAX = 50;
constexpr i32 DEF_AI_GROUPS = 23;  // the definition's AI group mask
constexpr u32 CHR_F1_GENERATOR_COUNTED = 0x4000;  // counted once more among the generators' characters
constexpr u32 LINKED_MARK = 0x40000000;
constexpr i32 LEVEL_EVICTS = 52;
constexpr u32 FLAGS2_FROZEN = 0x8;
// Two words of behaviour bits: a character currently in one of these behaviours is not retired by
// aiCullActive.
constexpr u32 CULL_KEPT_LO = 0xc111806f, CULL_KEPT_HI = 0x2525;
constexpr u32 FLAGS1_SEEN_BY_PLAYER = 0x10000;
constexpr f32 CULL_NEAR = 10.924369f;

const AiTuningTables s_tuning = {
    {0, 0.1f, 0.15f, 0.2f, 0.3f, 0.6f, 0.6f, 0.8f, 0.9f, 0.95f, 0.95f},
    {0, 0, 0, 0.1f, 0.1f, 0.2f, 0.25f, 0.3f, 0.35f, 0.5f, 0.9f},
    {0, 0.1f, 0.15f, 0.2f, 0.3f, 0.6f, 0.6f, 0.6f, 0.3f, 0.2f, 0.2f},
    {0, 0, 0.3f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {0, 0, 0, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 1.0f},
    {{0.3f, 3.0f, 6.0f, 1.1f, 0, 0.5f, 1.0f},
     {0.3f, 6.0f, 7.0f, 4.1f, 0, 0.7f, 1.0f},
     {0.3f, 0, 6.0f, 0, 0, -1.0f, 1.0f},
     {0.3f, 1.0f, 6.0f, 0, 0, -1.0f, 1.0f}},
};

// Stays null until aiSetEvictChooser is called, and aiAllocSlot then simply fails when no slot is
// free.
AiEvictFn s_evict = nullptr;

// Players occupy the first records, so this number is also the index of the first AI slot.
i32 players() { return g_gameSetupCurrent.playerCount; }
// A slot counts as free by its behaviour words alone. It may still hold an object, which
// aiAllocSlot releases before it spawns a new one.
bool slotFree(const ChrRecord* c) { return !c->behaviour[0] && !c->behaviour[1]; }
PropRecord* primaryChr() {
    PlayerRecord* p = playerGetPrimary();
    return p ? p->chrProp.get() : nullptr;
}

i32 findFreeSlot() {
    i32 found = -1;
    for (i32 s = players(); s < players() + aiSlotCount() && s < chrRecordCount(); ++s)
        if (slotFree(&chrRecords()[s])) found = s;  // the last free one wins
    if (found >= 0) return found;
    // Growing: a slot past the count that level code gave a character of its own keeps it.
    while (aiSlotCount() < AI_SLOTS_MAX && players() + aiSlotCount() < chrRecordCount()) {
        // With 2 players and 10 AI slots the next record is number 12. The count is raised even if
        // that record turns out to be taken, and the search moves on to the one after it.
        const i32 s = players() + aiSlotCount();
        aiSetSlotCount(aiSlotCount() + 1);
        if (slotFree(&chrRecords()[s])) return s;
    }
    return -1;
}

}  // namespace

const AiTuningTables& aiTuning() { return s_tuning; }

i32 aiActiveCap() {
    switch (g_gameSetupCurrent.level) {
    case 63: return 16;
    case 78: return 12;
    default: return 8;
    }
}

void aiSetEvictChooser(AiEvictFn fn) { s_evict = fn; }

// Answers the slot of the new character, or -1 when there are no records, no free slot or the
// spawn fails.
i32 aiAllocSlot(const ChrSpawnDef* def, i32 pad, u32 body, u32 type, u32, i32 variant, u32 extra) {
    if (!chrRecords()) return -1;
    i32 slot = findFreeSlot();
    if (slot < 0 && g_gameSetupCurrent.level == LEVEL_EVICTS && s_evict) {
        if (PropRecord* victim = s_evict()) {
            // chrRemove clears the victim's behaviour words, which is what lets the second search
            // find its slot.
            chrRemove(victim);
            slot = findFreeSlot();
        }
    }
    if (slot < 0) return -1;
    ChrRecord* chr = &chrRecords()[slot];
    // A leftover object is freed before the spawn, while the record still points to it.
    if (PropRecord* old = chr->obj.get()) {
        propFree(old);
        chr->obj = nullptr;
    }
    PropRecord* o = chrSpawn(static_cast<i32>(body), static_cast<i32>(type), slot, 0, 0, 0, 0, pad, 1, variant, extra);
    if (!o) return -1;
    chrSetAiSide(chr);
    chrDropWeapons(chr);
    chr->def = def;
    // The hook is installed only when the definition has a nonzero word for it; otherwise the
    // handler stays as it was.
    if (def && def->w[CHR_DEF_MESSAGE_HOOK_WORD]) chr->msgHandler = lvChrDefMessageHook;
    return slot;
}

// ---- Freezing ------------------------------------------------------------------------------------
i32 aiSuspend(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    // A character that is already frozen is left untouched, so repeated calls do no further work.
    if (!chr || (chr->flags2 & FLAGS2_FROZEN)) return 0;
    chr->flags2 |= FLAGS2_FROZEN;
    object->flags &= ~0x65u;
    // Players and characters in the behaviours of mask 0x88 are frozen but keep their place in the
    // active list. An answer of 0 therefore does not mean that nothing was frozen.
    if (chrIsPlayer(chr) || aiCurrentIn(chr, 0x88, 0)) return 0;
    aiActiveRemove(chr);
    return 1;
}

i32 aiResume(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || !(chr->flags2 & FLAGS2_FROZEN)) return 0;
    chr->flags2 &= ~FLAGS2_FROZEN;
    object->flags |= 0x61;
    // The frozen mark is gone by now in each case; these characters are just not added to the
    // active list here.
    if ((chr->flags1 & 0x80000000u) || aiCurrentIn(chr, 0x88, 0) || chrIsPlayer(chr)) return 0;
    aiActiveAdd(chr);
    return 1;
}

void aiSuspendAll() {
    // Runs backwards because each removal moves the last entry into the freed place: the entry
    // that moves has already been visited.
    for (i32 i = aiActiveCount() - 1; i >= 0; --i) {
        ChrRecord* c = aiActiveAt(i);
        if (!c || chrIsPlayer(c) || !c->obj) continue;
        c->flags2 |= FLAGS2_FROZEN;
        c->obj->flags &= ~0x61u;
        aiActiveRemove(c);
    }
}

// A player counts even with empty behaviour words, while an AI character needs at least one
// behaviour bit.
bool takesPart(const ChrRecord* c) { return c->obj && (!slotFree(c) || chrIsPlayer(c)); }

void aiFreezeForScript() {
    // Starts at slot 0 so that the players' characters are frozen as well.
    for (i32 s = 0; s < players() + aiSlotCount() && s < chrRecordCount(); ++s) {
        ChrRecord* c = &chrRecords()[s];
        if (!takesPart(c) || (c->flags2 & 0x4) || aiBehaviourIs(c, AIB_DEAD)) continue;
        // Player 0's body stays awake while the player is out of it.
        if (s == 0 && playerIsOutOfBody()) {
            const PlayerRecord* p = playerGet(0);
            if (p && (p->moveMode & 0x2000000)) continue;
        }
        aiSuspend(c->obj.get());
    }
}

void aiThawForScript() {
    for (i32 s = 0; s < players() + aiSlotCount() && s < chrRecordCount(); ++s) {
        ChrRecord* c = &chrRecords()[s];
        // The character that is the psi target stays frozen. There is no test for dead characters,
        // since aiResume ignores anyone who is not frozen.
        if (!takesPart(c) || (c->flags2 & 0x4) || psiIsTargetChr(c->obj.get())) continue;
        aiResume(c->obj.get());
    }
}

// ---- Finding by tag --------------------------------------------------------------------------------
PropRecord* chrFindByTagEx(u32 tag, u32 options) {
    // Bit 0x2 of the options lets dying characters match. A free slot does not match, even if it
    // still has a definition.
    auto matches = [&](const ChrRecord* c) {
        const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(c->def.get());
        return def && def->w[0] == tag && !slotFree(c) && ((options & 0x2) || !(c->moveMode & CHR_MOVE_DYING)) &&
               c->obj;
    };
    // Bit 0x4 lets the players' slots take part in the search.
    const i32 first = (options & 0x4) ? 0 : players();
    // Bit 0x1 searches the slots in order, which also finds suspended characters; without it only
    // the active list is searched.
    if (options & 0x1) {
        for (i32 s = first; s < players() + aiSlotCount() && s < chrRecordCount(); ++s)
            if (matches(&chrRecords()[s])) return chrRecords()[s].obj.get();
        return nullptr;
    }
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const ChrRecord* c = aiActiveAt(i);
        if (c && c->slot >= first && matches(c)) return c->obj.get();
    }
    return nullptr;
}

// Searches all records, players included, and skips the dying; the lowest matching slot wins.
PropRecord* chrFindByTag(u32 tag) {
    for (i32 s = 0; s < chrRecordCount(); ++s) {
        const ChrRecord* c = &chrRecords()[s];
        const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(c->def.get());
        if (!slotFree(c) && !(c->moveMode & CHR_MOVE_DYING) && def && def->w[0] == tag && c->obj) return c->obj.get();
    }
    return nullptr;
}

// ---- The kill ----------------------------------------------------------------------------------------
i32 aiKill(DamageRecord* d) {
    PropRecord* victim = d ? d->victim.get() : nullptr;
    ChrRecord* chr = chrRecordOf(victim);
    if (!chr) return 0;
    // The character's handler can refuse the normal death by answering -1. The move mode is still
    // set to dying, but no kill is recorded and neither weapons nor animation are handled here.
    if (aiSendMessage(victim, AIMSG_DYING, d, 0) == -1) {
        chrSetMoveMode(victim, CHR_MOVE_DYING);
        return 0;
    }
    chrStopLoopSound(victim);
    ChrRecord* killer = chrRecordOf(d->attacker.get());
    if (ModelInstance* in = victim->model.get()) obResetInstanceDrawState(in);
    statsRecordKill(killer, chr);
    // Stays zero when the damage carries no push, and the stored death direction is then zero too.
    f32 dir[3] = {0, 0, 0};
    if (const Vector3* n = d->push.get()) dir[0] = n->x, dir[2] = n->z;
    chrDropWeapons(chr);
    chrPlayDeathAnim(victim, d);
    aiReportAttackByPlayer(d);
    aiSetBehaviourBit(chr, AIB_DEAD);
    chrSetMoveMode(victim, CHR_MOVE_DYING);
    // The death direction keeps only its horizontal part, normalised when it has a length.
    const f32 l2 = dir[0] * dir[0] + dir[2] * dir[2];
    // The limit avoids dividing by a length close to zero. A push of 3 in x and 4 in z becomes 0.6
    // and 0.8.
    if (l2 > 1e-7f) {
        const f32 l = std::sqrt(l2);
        dir[0] /= l, dir[2] /= l;
    }
    std::memcpy(chr->words2980, dir, sizeof chr->words2980);  // x and z of the death direction
    aiKillHook();
    // Sent last, when the dead behaviour, the move mode and the direction are all in place for the
    // handler to read.
    return aiSendMessage(victim, AIMSG_DIED, d, 0);
}

// Kills without a real hit. If no killer is given, the primary player's character is entered as
// the attacker.
void aiKillNow(PropRecord* object, PropRecord* killer) {
    DamageRecord d;
    damageInit(&d);
    d.victim = object;
    d.attacker = killer ? killer : primaryChr();
    aiKill(&d);
}

// ---- The active cap --------------------------------------------------------------------------------
i32 aiCanBeCulled(const ChrRecord* chr) {
    const PropRecord* o = chr ? chr->obj.get() : nullptr;
    // A character with view bits in its previous view mask, or with one of the protecting flags,
    // is kept.
    if (!o || (o->prevViewMask & PROP_VIEW_BITS) || (chr->flags2 & 0x40400004)) return 0;
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    if ((def && (chr->flags3 & 0x800)) || (chr->kind & 0x200800)) return 0;
    if (def && vmIsReservedTag(def->w[0])) return 0;
    if (const PropRecord* p = primaryChr()) {
        // The near zone is a square in x and z around the primary player's character, and height
        // is ignored. A character 5 away in x but 12 away in z is outside it.
        if (std::fabs(o->position[0] - p->position[0]) <= CULL_NEAR && std::fabs(o->position[2] - p->position[2]) <= CULL_NEAR)
            return 0;
    }
    return aiOnMovingObject(chr) ? 0 : 1;
}

// The higher the score, the sooner the character is retired. It starts from the squared distance
// to the target: at 10 units, with all three factors applied, it is 100 * 3 * 1.5 * 2 = 900.
f32 aiCullScore(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0.0f;
    const PropRecord* t = chr->target.get();
    // Used for a character without a target, as if its target were about 14 units away.
    f32 score = 200.0f;
    if (t) {
        const f32 dx = t->position[0] - object->position[0], dy = t->position[1] - object->position[1],
                  dz = t->position[2] - object->position[2];
        score = dx * dx + dy * dy + dz * dz;
    }
    if (!(chr->flags1 & FLAGS1_SEEN_BY_PLAYER)) score *= 3.0f;
    const PropRecord* p = primaryChr();
    if (p && p->room != object->room) score *= 1.5f;
    const ChrRecord* pc = chrRecordOf(p);
    const PadRecord* a = chr->curPad >= 0 ? padGetByNumber(chr->curPad) : nullptr;
    const PadRecord* b = pc && pc->curPad >= 0 ? padGetByNumber(pc->curPad) : nullptr;
    if (a && b) {
        const i32 ga = padFindGroupOf(padGetZone(a)), gb = padFindGroupOf(padGetZone(b));
        // Applies only when both pads are known and both belong to a group; an unknown group does
        // not raise the score.
        if (ga >= 0 && gb >= 0 && ga != gb) score *= 2.0f;
    }
    return score;
}

void aiCullActive() {
    ChrRecord* const* actives = aiActiveList();
    const i32 count = aiActiveCount(), playerSlots = players();
    i32 active = 0;
    for (i32 i = 0; i < count; ++i)
        if (const ChrRecord* c = actives[i]; c && c->slot >= playerSlots) ++active;
    // Only AI characters count against the cap: 11 of them with a cap of 8 leave 3 to retire.
    i32 excess = active - aiActiveCap();
    if (excess <= 0) return;
    // Retiring one character changes neither another's candidacy nor its score, so both are
    // taken once. The lists copy the active list and lose their entries as that list does (the
    // last entry takes the freed place), so that the first of equal scores is the same one.
    // Scores are never negative: a candidate that may not be retired scores -1.
    ChrRecord* chrs[CHR_RECORDS];
    f32 scores[CHR_RECORDS];
    i32 n = 0;
    bool any = false;
    for (i32 i = 0; i < count && n < CHR_RECORDS; ++i) {
        ChrRecord* c = actives[i];
        // A character whose pending behaviour differs from its current one is about to switch and
        // is left alone.
        const bool eligible = c && c->slot >= playerSlots && !(c->moveMode & CHR_MOVE_DYING) && aiPending(c) == aiCurrent(c) &&
                              !aiCurrentIn(c, CULL_KEPT_LO, CULL_KEPT_HI) && aiCanBeCulled(c);
        any = any || eligible;
        // Ineligible and null entries are copied too, so that the positions keep matching the
        // active list.
        chrs[n] = c;
        scores[n++] = eligible ? aiCullScore(c->obj.get()) : -1.0f;
    }
    if (!any) return;  // nobody may be retired (the common case while the level is full)
    for (; excess > 0; --excess) {
        i32 best = -1;
        // The strict comparison with -1 shuts out the ineligible entries but still lets a score of
        // 0 win.
        f32 bestScore = -1.0f;
        for (i32 i = 0; i < n; ++i)
            if (scores[i] > bestScore) best = i, bestScore = scores[i];
        // Fewer candidates than the excess: the list then stays above the cap.
        if (best < 0) return;
        ChrRecord* c = chrs[best];
        aiMakeDormant(c->obj.get());
        aiActiveRemove(c);  // dormant from now on: its switch comes with its next update
        --n;
        chrs[best] = chrs[n];
        scores[best] = scores[n];
    }
}

// ---- Target rewrites and broadcasts --------------------------------------------------------------------
void aiForgetTarget(PropRecord* object) {
    // Covers the active list only and leaves its characters without a target, whereas
    // aiRetargetAway goes through the AI slots and looks for a new one.
    for (i32 i = 0; i < aiActiveCount(); ++i)
        if (ChrRecord* c = aiActiveAt(i); c && c->target.get() == object) {
            c->target = nullptr;
            c->flags2 &= ~0x100000u;
        }
}

void aiRetargetAway(PropRecord* object) {
    for (i32 s = players(); s < players() + aiSlotCount() && s < chrRecordCount(); ++s) {
        ChrRecord* c = &chrRecords()[s];
        if (!c->obj || c->target.get() != object) continue;
        // The primary player's character is offered as the preferred new target.
        c->target = aiChooseTarget(c->obj.get(), primaryChr(), 0);
        c->flags2 &= ~0x100000u;
    }
}

void aiRetargetAwayIfAlive(PropRecord* object) {
    for (i32 s = players(); s < players() + aiSlotCount() && s < chrRecordCount(); ++s) {
        ChrRecord* c = &chrRecords()[s];
        if (!c->obj || c->target.get() != object || aiBehaviourIs(c, AIB_DEAD)) continue;
        const AnimTrack* t = animCurrentTrack(c->obj.get());
        // A character playing an animation with flag 0x20 keeps its present target.
        if (t && (animGetFlags(static_cast<i32>(t->animId)) & 0x20)) continue;
        c->target = aiChooseTarget(c->obj.get(), primaryChr(), 0);
        c->flags2 &= ~0x100000u;
    }
}

i32 aiDropDeadTarget(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    const ChrRecord* t = chr ? chrRecordOf(chr->target.get()) : nullptr;
    // A target already in the dead or burning behaviour is left in place; what is replaced below
    // is one whose move mode is dying without either behaviour.
    if (!t || aiBehaviourIs(t, AIB_DEAD) || aiBehaviourIs(t, AIB_ON_FIRE)) return 0;
    u32 fx;
    // The first four bytes of the block are copied out as a word; its bit 0x4 prevents the change
    // of target.
    std::memcpy(&fx, chr->fxBlock, sizeof fx);
    if (!(fx & 0x4) && (t->moveMode & CHR_MOVE_DYING)) {
        chr->target = aiChooseTarget(object, primaryChr(), 0);
        chrRouteReset(chr);  // the route target is kept
    }
    return 0;
}

void aiTargetPrimaryPlayer(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    PropRecord* t = aiChooseTarget(object, primaryChr(), 0);
    // If the chooser finds nobody, the primary player's character is taken, which may itself be
    // null.
    if (!t) t = primaryChr();
    chr->target = t;
    i32 pad = -1;
    if (const ChrRecord* tc = chrRecordOf(t)) pad = tc->curPad;
    else if (t && (t->type & (64 | 256)) && g_pads.main) pad = padFindNearest(t->position, 0.0f);
    // The destination is the target's pad if one was found, otherwise the pad the character stands
    // on, so destPad does not receive the -1 of a failed search.
    chr->destPad = pad >= 0 ? pad : chr->curPad;
    chrRouteReset(chr);
    aiSetBehaviourBit(chr, AIB_PURSUE);
}

void aiStandDownAll() {
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        ChrRecord* c = aiActiveAt(i);
        // Any answer other than 0 means that the character's handler dealt with the message, and
        // nothing is changed here.
        if (!c || !c->obj || aiSendMessage(c->obj.get(), AIMSG_STAND_DOWN, nullptr, 0) != 0) continue;
        aiSetBehaviourBit(c, AIB_STAND_DOWN);
        if (ModelInstance* in = c->obj->model.get()) {
            // The factor applies to the present speed, so a second call brings it to 0.4225 of the
            // original.
            in->trackA.speed *= 0.65f;
            in->trackB.speed *= 0.65f;
        }
    }
}

i32 aiEnterNoRoute(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    const i32 answer = aiSendMessage(object, AIMSG_NO_ROUTE, nullptr, 0);
    if (answer == -1) return -1;
    // Saved before the new behaviour bit is set, so the earlier behaviour can still be found
    // afterwards. A handler answer of -1 leaves both untouched.
    chr->savedBehaviour[0] = chr->behaviour[0];
    chr->savedBehaviour[1] = chr->behaviour[1];
    aiSetBehaviourBit(chr, AIB_NO_ROUTE);
    return answer;
}

// ---- Removal ------------------------------------------------------------------------------------------
// The release answers nothing: a removed character answers 1.
u32 chrRemove(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    chrSpeechStop(object);
    // Sent while the record, the object and the definition are still connected, so the handler can
    // use them.
    aiSendMessage(object, AIMSG_REMOVED, nullptr, 0);
    // The AI slots first look for another target; the second call then clears the object from any
    // active character that still points to it. Both need the object before it is freed.
    aiRetargetAway(object);
    aiForgetTarget(object);
    aiActiveRemove(chr);
    aiLeaveCleanup(object);
    // Empty behaviour words are what makes the slot free for findFreeSlot.
    chr->behaviour[0] = chr->behaviour[1] = 0;
    chr->pendingBehaviour[0] = chr->pendingBehaviour[1] = 0;
    object->flags &= ~0x61u;
    object->health = 0.0f;
    chrDropWeapons(chr);
    chr->curPad = -1;
    spawnGeneratorRelease(chr);
    if (chr->flags1 & CHR_F1_GENERATOR_COUNTED) spawnGeneratorCharacterLeaves();
    // In story games the character leaves the AI groups its definition names.
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    // Needs the definition, so it has to come before chr->def is cleared below.
    if (g_gameSetupCurrent.gameMode == 2 && def && def->w[DEF_AI_GROUPS]) aiGroupsRemove(object, def->w[DEF_AI_GROUPS]);
    // The record linked to the character loses its linked mark (bit 30 of its word 1).
    if (u32* link = chr->genLink.get()) link[1] &= ~LINKED_MARK;
    chr->genLink = nullptr;
    chrReleaseAttachments(chr);
    chr->target = nullptr;
    eventReleaseAllFrom(object);
    // The object is freed only after the events and attachments have been released, because the
    // steps above still use it. Clearing the record's pointers afterwards leaves nothing in it
    // that refers to the freed object.
    propFree(object);
    chr->def = nullptr;
    chr->obj = nullptr;
    return 1;
}

