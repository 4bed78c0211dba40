// Attitude and provocation: who a character treats as an enemy, the four provoker slots with
// their tolerance, and the presence event that lets others notice a drawn character.
#include "enemy/aisense.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/event.h"
#include "lv/lvdesc.h"
#include "player/player.h"
#include "player/playersense.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {

// Byte offsets turned into word indexes for defStep: byte 140 is word 35, byte 144 is word 36.
constexpr i32 DEF_PROVOKE_STEP_KIND1 = 140 / 4, DEF_PROVOKE_STEP_KIND0 = 144 / 4;
constexpr u32 PLAYER_STATE_EXCLUDED = 32;
constexpr u32 ANIM_FLAG_LOUD = 0x200;
constexpr u32 EVENT_KINDS_ACTIVE = 0x2080;
constexpr u32 FX_FLAG_HIDDEN = 1u << 22;
constexpr i32 PRESENCE_COUNT_OPEN = 7;
constexpr f32 PRESENCE_STILL = 0.00001f;
constexpr i32 SPEAK_INTERRUPT = 1;

// Null when there is no primary player or that player has no character, so callers compare against
// the result and do not follow it.
const PropRecord* primaryChr() {
    const PlayerRecord* p = playerGetPrimary();
    return p ? p->chrProp.get() : nullptr;
}

// The player record of a player's character c and its object o.
PlayerRecord* playerOfChr(const ChrRecord* c, const PropRecord* o) {
    // The object's owner link wins; the character's slot number is used only when that link is
    // empty.
    PlayerRecord* p = o->ownerPlayer.get();
    return p ? p : playerGet(c->slot);
}

PlayerRecord* playerOfObject(const PropRecord* o) {
    const ChrRecord* c = chrRecordOf(o);
    return c && chrIsPlayer(c) ? playerOfChr(c, o) : nullptr;
}

// Reads the definition without a null test, so chr->def must be checked first, as chrProvoke does.
// Any nonzero kind takes the KIND1 word.
i32 defStep(const ChrRecord* chr, i32 kind) {
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    return static_cast<i32>(def->w[kind ? DEF_PROVOKE_STEP_KIND1 : DEF_PROVOKE_STEP_KIND0]);
}

// The copy reads the first four bytes of the block as a word without breaking the aliasing rules.
u32 fxFlagWord(const ChrRecord* chr) {
    u32 w;
    std::memcpy(&w, chr->fxBlock, sizeof w);
    return w;
}

// The run-out slots against the object and the player's projected body.
i32 provokedByRunOut(const ChrRecord* chr, const PropRecord* obj) {
    // Stays 0 unless obj is the body player 0 projects. In that case a slot that holds the handle
    // of player 0's own character also counts as a match, so provocation by the player carries
    // over to the projection.
    u32 projected = 0;
    if (const PlayerRecord* p0 = playerGet(0)) {
        const PropRecord* body = playerProjectedBody(p0);
        if (body && body == obj && p0->chrProp) projected = p0->chrProp->handle;
    }
    for (const auto& s : chr->provokers) {
        // A slot counts only when it is in use and its tolerance has reached exactly 0. A zero
        // handle marks a free slot, whatever tolerance it still holds.
        if (s.tolerance != 0 || s.handle == 0) continue;
        if (s.handle == obj->handle || (projected && s.handle == projected)) return 1;
    }
    return 0;
}

}  // namespace

i32 chrDefAttitude(ChrRecord* chr, PropRecord* obj) {
    if (!chr || !obj) return 0;
    return obj == primaryChr() ? 2 : 0;
}

// Answers 2 for an enemy and 0 for anything that cannot be one: the character itself, a
// non-character, a dying character or a player in the excluded state. The primary player is 2 by
// definition; another character becomes 2 only through a run-out provoker slot.
i32 chrGetAttitude(ChrRecord* chr, PropRecord* obj) {
    if (!chr || !obj || obj == chr->obj.get() || obj->type != PROP_TYPE_CHR) return 0;
    const ChrRecord* oc = chrRecordOf(obj);
    if (!oc) return 0;
    if (chrIsPlayer(oc)) {
        const PlayerRecord* p = playerOfChr(oc, obj);
        if (p && p->moveMode == PLAYER_STATE_EXCLUDED) return 0;
    } else if (oc->moveMode & CHR_MOVE_DYING) {
        return 0;
    }
    // Squads keep no attitudes of their own yet: every character answers by its definition.
    const i32 a = chrDefAttitude(chr, obj);
    return a < 2 && chrIsProvokedBy(chr, obj) ? 2 : a;
}

i32 chrIsProvokedBy(ChrRecord* chr, PropRecord* obj) {
    if (!chr || !obj) return 0;
    // Most characters hold no run-out slot: the projected body is looked up only for one.
    const auto& p = chr->provokers;
    // The OR of the four handles is 0 only when all four slots are free, so one test settles the
    // common case.
    if (!(p[0].handle | p[1].handle | p[2].handle | p[3].handle)) return 0;  // no provoker at all
    const bool runOut = (p[0].tolerance == 0 && p[0].handle != 0) | (p[1].tolerance == 0 && p[1].handle != 0) |
                        (p[2].tolerance == 0 && p[2].handle != 0) | (p[3].tolerance == 0 && p[3].handle != 0);
    return runOut ? provokedByRunOut(chr, obj) : 0;
}

// Clearing the handle is enough to free a slot. The old tolerance may stay, because chrProvoke
// sets it afresh when it claims the slot.
void chrForgetProvokers(ChrRecord* chr) {
    if (!chr) return;
    for (auto& s : chr->provokers) s.handle = 0;
}

// Swaps the handle of player 0's projected body for that of the primary player's character; any
// other handle, 0 included, comes back unchanged.
u32 chrResolveProjection(u32 handle) {
    const PlayerRecord* p0 = playerGet(0);
    const PropRecord* body = p0 ? playerProjectedBody(p0) : nullptr;
    const PlayerRecord* primary = playerGetPrimary();
    if (body && handle && body->handle == handle && primary && primary->chrProp) return primary->chrProp->handle;
    return handle;
}

// Charges one provocation by handle against its slot and, when the tolerance is used up, sends
// AIMSG_PROVOKED once. With a tolerance of 100 and a step of 40, for example, the slot would go to
// 60, then 20, and the third call would take it to -20, which is stored as 0. AI_PROVOKE_AT_ONCE
// skips the countdown.
void chrProvoke(ChrRecord* chr, u32 handle, i32 kind, u32 flags) {
    if (!chr) return;
    if (chr->ragdoll) flags |= AI_PROVOKE_SILENT;
    if (!chr->def) return;
    const i32 step = defStep(chr, kind);
    // A zero step means this definition cannot be worn down, so only an at-once provocation gets
    // through.
    if (step == 0 && !(flags & AI_PROVOKE_AT_ONCE)) return;
    auto* slot = static_cast<decltype(&chr->provokers[0])>(nullptr);
    for (auto& s : chr->provokers)
        if (s.handle == handle && handle != 0) slot = &s;
    bool fresh = false;
    if (!slot) {
        for (auto& s : chr->provokers) {
            // Slots of objects that no longer exist are freed here, on demand, while looking for
            // room. The walk stops at the first free slot, so later stale ones may remain.
            if (s.handle != 0 && !propFindByHandle(s.handle)) s.handle = 0;
            if (s.handle == 0) {
                slot = &s;
                break;
            }
        }
        // With four live provokers, the top two random bits (0..3) pick the one to be overwritten,
        // and its count is lost.
        if (!slot) slot = &chr->provokers[randNext() >> 30];
        slot->handle = handle;
        slot->tolerance = AI_PROVOKE_TOLERANCE;
        fresh = true;
    }
    // Already run out: returning here keeps the remark and the message from repeating with each
    // further provocation.
    if (slot->tolerance == 0) return;
    slot->tolerance -= step;
    PropRecord* o = chr->obj.get();
    // Some tolerance is left. Only the first provocation in a newly claimed slot draws a warning
    // remark; later ones count down without speech.
    if (slot->tolerance >= 1 && !(flags & AI_PROVOKE_AT_ONCE)) {
        if (fresh && !(flags & AI_PROVOKE_SILENT)) chrSpeakSituation(o, kind ? 0 : 2, nullptr, SPEAK_INTERRUPT);
        return;
    }
    slot->tolerance = 0;
    if (!(flags & AI_PROVOKE_SILENT)) chrSpeakSituation(o, kind ? 1 : 3, nullptr, SPEAK_INTERRUPT);
    // The handle travels as the pointer's value, so the receiver must cast it back and not
    // dereference it.
    aiSendMessage(o, AIMSG_PROVOKED, reinterpret_cast<void*>(static_cast<uptr>(handle)), 0);
}

void chrUpdatePresenceEvent(ChrRecord* chr) {
    PropRecord* o = chr ? chr->obj.get() : nullptr;
    // The low 16 bits of the view mask must hold at least one view; an undrawn character neither
    // posts nor refreshes an event.
    if (!o || !(o->prevViewMask & 0xffff)) return;
    u32 k = chr->presenceEvent ? eventGetKind(static_cast<u32>(chr->presenceEvent)) : 0;
    const f32 moved = std::fabs(o->prevAngles[1] - o->yaw2);  // turned since the last frame
    // A character that is neither loud, turning, speaking nor in an active event does nothing
    // here, and an event posted earlier is left to its remaining lifetime.
    if (!animAnyTrackHasFlags(o, ANIM_FLAG_LOUD, 0) && moved < PRESENCE_STILL && !(k & EVENT_KINDS_ACTIVE) &&
        !chrSpeechIsBusy(&chr->speech))
        return;
    u32 wanted = AI_PRESENCE;
    const i32 dt = static_cast<i32>(gameLevelTicks) - chr->lastLoudTick;
    const i32 f = gameTicks;
    if (chrIsPlayer(chr)) {
        // A player is open when not hidden and either both counts are below 7 (3 and 6 pass, 3 and
        // 7 do not) or the last loud tick is more than one frame old and the current event is not
        // the concealed kind.
        const bool open = !(fxFlagWord(chr) & FX_FLAG_HIDDEN) &&
                          ((chr->presenceCountA < PRESENCE_COUNT_OPEN && chr->presenceCountB < PRESENCE_COUNT_OPEN) ||
                           (dt > f && k != AI_PRESENCE_CONCEALED));
        const PlayerRecord* p = playerOfObject(o);
        const PlayerSenseWords* w = playerSenseWords(playerGetPrimary());
        if (!open && ((p && (p->flags2 & PLAYER_FLAG2_SPIRIT)) || (w && w->concealment >= 1.0f)))
            wanted = AI_PRESENCE_CONCEALED;
    }
    if (k != 0) {
        // The stored event is of some other kind and must not be replaced by a presence event.
        if (!(k & (AI_PRESENCE | AI_PRESENCE_CONCEALED))) return;
        if (k == wanted) {
            // An event of the right kind is extended only if the character was loud within this
            // frame's ticks.
            if (dt <= f) eventSetLifetime(static_cast<u32>(chr->presenceEvent), AI_PRESENCE_SECONDS);
            return;
        }
    }
    // Reached with no live event or with the wrong presence kind. The old id is passed along, and
    // the returned one must be kept for the next frame's lookup.
    chr->presenceEvent = static_cast<i32>(
        eventPostFromObject(static_cast<u32>(chr->presenceEvent), o, -1, wanted, 1.0f, AI_PRESENCE_SECONDS));
}
