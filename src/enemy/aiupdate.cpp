// The AI update of one character and the three ticks around it: the early tick before the
// props' early update, the global tick after it, and the late tick.
#include "enemy/aiint.h"

#include "character/chr.h"
#include "character/chrmove.h"
#include "character/chrpassage.h"
#include "character/chranim.h"
#include "character/chrwalk.h"
#include "enemy/ai.h"
#include "enemy/aichr.h"
#include "enemy/aisense.h"
#include "core/time.h"
#include "fx/chrfade.h"
#include "fx/fxchrstandin.h"
#include "game/game.h"
#include "lv/lvdesc.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/move.h"
#include "world/pad.h"

namespace {

// Drives the AI through a frame: an early tick, a global tick, the update of each character and a
// late tick. The character update refreshes timers, pad and flags first, then applies a pending
// behaviour, runs the current one and cleans up after it. The global tick spreads work over frames
// by handing out turns for level functions, slots and steering. The turns, the shooter lists and
// the guard-post rows are file state, which aiFrameReset puts back to its start.
constexpr u32 KILL_SPARED_LO = 0x4, KILL_SPARED_HI = 0x110;  // dead, held, knocked down
constexpr u32 FLAGS1_CLEARED = 0x20408, FLAGS2_CLEARED = 0x8002cd0;
constexpr u32 OBJECT_FLAG_CLEARED = 0x4, OBJECT_UNSEEN_FLAGS = 0x60;
constexpr u32 OBJECT_FLAG_SEEN_LATELY = 0x2000000;
constexpr u32 STEER_FLAGS = 0xc00;
constexpr u32 PLAYER_OUT_OF_BODY = 0x1000000 | 0x2000000;
constexpr i32 PAD_REFRESH_FRAMES = 11;
constexpr i32 PLAYER_NEIGHBOURS = 19;
constexpr f32 PAD_TAKE_DIST_SQ = 0.2025f;  // 0.45 squared
constexpr f32 TICK_SECONDS = 1.0f / 60.0f;

i32 s_slotCount = 0;
i32 s_steerHolder = 0;
i32 s_levelFunction = 0;
i32 s_padFrameCounter = 0;
i32 s_padPlayer = 0;

struct ShooterList {
    i32 count;
    u32 handles[AI_SHOOTERS];
};
// Used in turn: one list is filled while the other keeps the entries of the tick before for
// readers that ask for `previous`.
ShooterList s_shooters[2];
i32 s_shooterCurrent = 0;

AiGuardPost s_posts[AI_GUARD_POST_ROWS];
i32 s_postCount = 0;
bool s_postsFullLogged = false;

bool storyGame() { return g_gameSetupCurrent.gameMode == 2; }
i32 players() { return g_gameSetupCurrent.playerCount; }

// The link of a blocked-link handle: word 17 of its object's type record; -1 when stale.
i32 blockedLink(u32 handle) {
    PropRecord* o = handle ? propFindByHandle(handle) : nullptr;
    const u32* ext = o ? static_cast<const u32*>(o->ext.get()) : nullptr;
    return ext ? static_cast<i32>(ext[17]) : -1;
}

// Toggles each blocked link that still resolves; stale handles are cleared in `handles`.
void toggleLinks(u32* handles, bool enable, bool clearEnabled) {
    if (!(handles[0] | handles[1] | handles[2])) return;  // most characters avoid no links
    for (i32 i = 0; i < 3; ++i) {
        if (!handles[i]) continue;
        const i32 link = blockedLink(handles[i]);
        if (link < 0) {
            handles[i] = 0;
            continue;
        }
        if (enable) padLinkEnable(link);
        else padLinkDisable(link);
        // Once given back for good the handle is forgotten, or the next update would disable the
        // link again.
        if (enable && clearEnabled) handles[i] = 0;
    }
}

// The pad refresh of the AI update: the current pad looked up, its distance kept; the nearest
// pad when there is none. Answers the pad, -1 when none can be found at all.
i32 refreshPad(ChrRecord* chr, PropRecord* object) {
    PadRecord* pad = chr->curPad >= 0 ? padGetByNumber(chr->curPad) : nullptr;
    // A number that no longer resolves is dropped, which lets the nearest-pad search below run in
    // the same call.
    if (chr->curPad >= 0 && !pad) chr->curPad = -1;
    chr->curPadRec = pad;
    if (pad) {
        const f32 dx = object->position[0] - pad->x, dy = object->position[1] - pad->y, dz = object->position[2] - pad->z;
        chr->padDistSq = dx * dx + dy * dy + dz * dz;
    }
    // The search fills in the number alone. The record pointer and the distance follow on the next
    // call, so curPadRec can be null while curPad is valid.
    if (chr->curPad == -1 && g_pads.main) chr->curPad = padFindNearest(object->position, 0.0f);
    return chr->curPad;
}

}  // namespace

// ---- Population counts the frame needs ------------------------------------------------------------
i32 aiSlotCount() { return s_slotCount; }
void aiSetSlotCount(i32 count) {
    // Players take the first record slots, so the others get what is left, with 50 as the upper
    // bound. A negative request counts as 0.
    i32 limit = CHR_RECORDS - players();
    if (limit > 50) limit = 50;
    s_slotCount = count < 0 ? 0 : (count > limit ? limit : count);
}
i32 aiSteerTurnHolder() { return s_steerHolder; }
void aiSetSteerTurnHolder(i32 slot) { s_steerHolder = slot; }
i32 aiLevelFunctionIndex() { return s_levelFunction; }

void aiFrameReset() {
    // Starts at the first slot after the players. The turn search looks above the holder first, so
    // this slot gets its turn when the search wraps round.
    s_steerHolder = players();
    aiSetRotatingSlot(players());
    s_levelFunction = 0;
    s_padFrameCounter = s_padPlayer = 0;
    s_shooters[0].count = s_shooters[1].count = 0;
    s_shooterCurrent = 0;
    s_postCount = 0;
    s_postsFullLogged = false;
}

// ---- Guard-post rows ------------------------------------------------------------------------------
void aiGuardPostAdd(i32 pad, u32 handle) {
    // Rows beyond the table are dropped. The log gets one line until the rows are cleared or
    // reset.
    if (s_postCount >= AI_GUARD_POST_ROWS) {
        if (!s_postsFullLogged) logPrintf("aiGuardPostAdd: all %d guard-post rows are used\n", AI_GUARD_POST_ROWS);
        s_postsFullLogged = true;
        return;
    }
    s_posts[s_postCount++] = {pad, handle};
}
void aiGuardPostsClear() {
    s_postCount = 0;
    s_postsFullLogged = false;
}
i32 aiGuardPostCount() { return s_postCount; }
const AiGuardPost* aiGuardPostAt(i32 index) { return index >= 0 && index < s_postCount ? &s_posts[index] : nullptr; }

// ---- Shooters -------------------------------------------------------------------------------------
void aiNoteShooter(u32 handle) {
    if (!storyGame()) return;
    ShooterList& l = s_shooters[s_shooterCurrent];
    // A full list drops further shooters for this tick and keeps the earliest ones.
    if (l.count >= AI_SHOOTERS) return;
    l.handles[l.count++] = handle;
}
i32 aiShooterCount(i32 previous) { return s_shooters[previous ? 1 - s_shooterCurrent : s_shooterCurrent].count; }
u32 aiShooterAt(i32 previous, i32 index) {
    const ShooterList& l = s_shooters[previous ? 1 - s_shooterCurrent : s_shooterCurrent];
    return index >= 0 && index < l.count ? l.handles[index] : 0;
}

// ---- The AI update --------------------------------------------------------------------------------
void aiUpdate(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // Kept so that the test after the dispatch can tell whether the object still is the one the
    // update began with.
    const u32 handle = object->handle;
    if (s_slotCount == 0 || gameTicks < 1) {
        // With no ticks elapsed the AI stands still, but the effects of a character that has a
        // behaviour are still updated.
        if (gameTicks == 0 && s_slotCount != 0 && aiCurrent(chr) != 0) fxChrUpdate(chr);
        return;
    }
    // Pending equal to current means no change of behaviour is waiting. Without that test a
    // character already on its way into another behaviour would be killed here.
    if ((chr->moveMode & CHR_MOVE_DYING) && aiPending(chr) == aiCurrent(chr) &&
        !aiCurrentIn(chr, KILL_SPARED_LO, KILL_SPARED_HI)) {
        PlayerRecord* p = playerGetPrimary();
        aiKillNow(object, p ? p->chrProp.get() : nullptr);
    }
    if (aiCurrent(chr) == 0) {
        object->prevViewMask &= ~PROP_VIEW_BITS;
        object->flags &= ~OBJECT_UNSEEN_FLAGS;
        return;
    }
    // Turns ticks into seconds: 2 ticks give about 0.033.
    const f32 dt = static_cast<f32>(gameTicks) * TICK_SECONDS;
    chrUpdateSteeringHold(object);
    if (aiCurrent(chr) != aiBit(AIB_DORMANT)) chrStep(chr);
    const PropRecord* target = chr->target.get();
    // 0 also stands for no target, so a reader must test the target before taking it as near.
    chr->targetDistSq = target ? aiDistSq(object->position, target->position) : 0.0f;
    refreshPad(chr, object);
    chr->behaviourTime += dt;
    chr->stepTime += dt;
    for (f32& t : chr->timers) t += dt;
    *aiBehaviourTimer(chr) += dt;
    *aiActionTimer(chr) += dt;
    object->flags &= ~OBJECT_FLAG_CLEARED;
    // Runs before the flags below are cleared, so it still sees the bits left by the update
    // before.
    if (aiCurrent(chr) != aiBit(AIB_DEAD)) aiStuckCheck(object);
    chr->flags1 &= ~FLAGS1_CLEARED;
    chr->flags2 &= ~FLAGS2_CLEARED;
    fxChrUpdate(chr);
    if (fxChrGetFade(chr->fxBlock) < 1.0f) return;  // fading out: nothing more this frame
    // The links the character must avoid are disabled during its own update, unless it has
    // reached its route's target pad, where they are given back for good.
    const bool atTarget = chr->curPad >= 0 && chr->curPad == chr->destPad;
    // At the target pad the links are enabled and their handles cleared; anywhere else they are
    // disabled until the end of this update.
    toggleLinks(chr->linkHandles, atTarget, true);
    aiPreUpdateServices(object);
    u32 saved[3];
    std::memcpy(saved, chr->linkHandles, sizeof saved);
    // Applied before the dispatch, so a newly requested behaviour gets its first update in this
    // same frame.
    aiApplyPendingBehaviour(object);
    aiBehaviourUpdateDispatch(object);
    // A character removed during its own update is not touched again: only the speech of its
    // record runs, and the links are given back from the handles read before the dispatch.
    const bool removed = object->handle != handle || chrRecordOf(object) != chr || chr->obj.get() != object;
    if (!removed) {
        aiPostUpdate(object);
        if (AiFrameCallback own = aiFrameCallback(chr)) own(object);
        // Enabled again so that other characters can use them. The handles are kept, and the next
        // update disables the links once more.
        toggleLinks(chr->linkHandles, true, false);
    } else {
        chrSpeechUpdate(&chr->speech, nullptr);
        toggleLinks(saved, true, false);
    }
}

// ---- The ticks ------------------------------------------------------------------------------------
void aiEarlyTick() {
    aiApeFrame();
    squadEarlyService();
    aiPsyThrowablesTick();
}

void aiChooseSteerTurn() {
    eventTick();
    chrPassageService();
    auto qualifies = [](ChrRecord* c) {
        // Either bit 0 is clear and the character can steer, or one of the steering flags is set,
        // whatever the first two say.
        return (!(c->flags3 & 0x1) && aiCanSteer(c->obj.get())) || (c->flags3 & STEER_FLAGS);
    };
    ChrRecord* const* list = aiActiveList();
    const i32 first = players(), n = aiActiveCount();
    // The first pass takes the lowest slot above the holder, the second the lowest of all. With
    // slots 4, 7 and 9 qualifying and 7 holding, the turn goes to 9, then 4, then 7. The list
    // needs no slot order, and if nobody qualifies the holder stays.
    for (i32 pass = 0; pass < 2; ++pass) {
        const i32 after = pass == 0 ? s_steerHolder : -1;
        i32 best = -1;
        for (i32 i = 0; i < n; ++i) {
            ChrRecord* c = list[i];
            if (!c || !c->obj || c->slot < first || c->slot <= after || (best >= 0 && c->slot >= best)) continue;
            if (qualifies(c)) best = c->slot;
        }
        if (best >= 0) {
            s_steerHolder = best;
            return;
        }
    }
}

void aiPlayerPadService() {
    for (i32 i = 0; i < players(); ++i) {
        PlayerRecord* p = playerGet(i);
        PropRecord* o = p ? p->chrProp.get() : nullptr;
        ChrRecord* chr = chrRecordOf(o);
        if (!chr || (p->moveMode & PLAYER_OUT_OF_BODY)) continue;
        const i32 pad = refreshPad(chr, o);
        // Ends the service for the remaining players as well, and the recovery counter below does
        // not advance.
        if (pad < 0) return;
        i32 list[PLAYER_NEIGHBOURS + 1];
        list[0] = pad;
        // The player's own pad is entry 0, so the count is one more than the neighbours found.
        const i32 n = 1 + padGetNeighbourPads(pad, list + 1, PLAYER_NEIGHBOURS, 0, 3);
        const i32 best = padBestAlignedPad(o->position, pad, list, n);
        const PadRecord* bp = best >= 0 && best != pad ? padGetByNumber(best) : nullptr;
        if (bp) {
            const ChrBodyRow* row = chrBodyRow(chr->body);
            const Vector3 from = {o->position[0], o->position[1], o->position[2]};
            Vector3 to = {bp->x, o->position[1], bp->z};
            // A trial move towards the better pad with the body's own height and radius; the
            // player itself is not placed. `to` is read afterwards as the point reached.
            floorMoveChrAlt(chr->slot, &from, &to, row->height, row->radius, nullptr, 0, 0);
            const f32 dx = to.x - bp->x, dz = to.z - bp->z;
            // The pad is taken when the move ends within 0.45 units of it on the ground: 0.4 short
            // gives 0.16 and passes, 0.5 gives 0.25 and fails.
            if (dx * dx + dz * dz < PAD_TAKE_DIST_SQ) chr->curPad = best;
        }
        // The second pad: the one the player is heading for.
        aiSecondPad(chr) = best >= 0 ? best : pad;
        squadPlayerService(p);
    }
    // Every 11th call recovers the pad of one player, so with two players each is served every 22
    // calls.
    if (++s_padFrameCounter >= PAD_REFRESH_FRAMES) {
        s_padFrameCounter = 0;
        PlayerRecord* p = playerGet(s_padPlayer);
        if (p && p->chrProp && !(p->moveMode & PLAYER_OUT_OF_BODY)) chrPadRecover(p->chrProp.get());
        if (++s_padPlayer >= (players() > 0 ? players() : 1)) s_padPlayer = 0;
    }
}

void aiGlobalTick() {
    const LevelDescriptor* d = lvGetDescriptor(g_gameSetupCurrent.level);
    if (!d || gameTicks < 1) return;
    if (d->aiTickCount > 0) {
        // Checked before the call as well, since the index may come from a level with a longer
        // table.
        if (s_levelFunction >= d->aiTickCount) s_levelFunction = 0;
        const Fn32<LevelUpdateFn>* list = d->aiTickTable.get();
        if (list && list[s_levelFunction]) list[s_levelFunction]();
        if (++s_levelFunction >= d->aiTickCount) s_levelFunction = 0;
    }
    if (storyGame()) {
        // The swap must come before the clearing: it makes the list just filled the previous one
        // and empties the older one.
        s_shooterCurrent = 1 - s_shooterCurrent;
        s_shooters[s_shooterCurrent].count = 0;
    }
    aiPlayerPadService();
    if (s_slotCount == 0) {
        aiChooseSteerTurn();
        return;
    }
    if (storyGame()) {
        aiPairRefresh();
        aiGroupTimersTick(static_cast<f32>(gameTicks) * TICK_SECONDS);
    }
    i32 slot = aiRotatingSlot() + 1;
    // Runs through the slots after the players: with 2 players and 10 slots it goes from 2 to 11
    // and back to 2.
    if (slot >= players() + s_slotCount || slot < players()) slot = players();
    aiSetRotatingSlot(slot);
    ChrRecord* const* list = aiActiveList();
    for (i32 i = 0, n = aiActiveCount(); i < n; ++i)
        if (ChrRecord* c = list[i]; c && c->obj) c->obj->lodClass = 0;
    // A guard-post character whose post a player stands on is marked seen in that player's
    // view; the row is used up (one row per frame).
    i32 remembered = -1;
    for (i32 i = 0; i < players(); ++i) {
        PlayerRecord* p = playerGet(i);
        const ChrRecord* pc = p ? chrRecordOf(p->chrProp.get()) : nullptr;
        if (!pc) continue;
        for (i32 r = 0; r < s_postCount; ++r) {
            if (s_posts[r].pad != pc->curPad) continue;
            // Noted before the view and the handle are tested, so a row that marks nobody is used
            // up too. With several matches the last one is removed and the others wait for later
            // ticks.
            remembered = r;
            if (!p->view) continue;
            PropRecord* o = s_posts[r].handle ? propFindByHandle(s_posts[r].handle) : nullptr;
            if (!o) {
                s_posts[r].handle = 0;
                continue;
            }
            const u32 bit = 1u << i;
            o->prevViewMask |= bit;
            if (const ChrRecord* gc = chrRecordOf(o)) {
                // The guns are props of their own and need the same view bit as the character
                // holding them.
                if (PropRecord* g = gc->handA.gunProp.get()) g->prevViewMask |= bit;
                if (PropRecord* g = gc->handB.gunProp.get()) g->prevViewMask |= bit;
            }
        }
    }
    // The last row fills the gap, so the rows keep no order.
    if (remembered >= 0) s_posts[remembered] = s_posts[--s_postCount];
    aiChooseSteerTurn();
}

void aiLateTick() {
    aiRetireUnseen();
    ChrRecord* const* list = aiActiveList();
    const i32 first = players();
    for (i32 i = 0, n = aiActiveCount(); i < n; ++i) {
        ChrRecord* c = list[i];
        if (c && c->obj && c->slot >= first && !(c->obj->lodClass & 0xffff)) c->obj->flags &= ~OBJECT_FLAG_SEEN_LATELY;
    }
}
