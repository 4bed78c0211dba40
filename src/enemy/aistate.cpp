// State services the behaviours, the AI core and level code share: the target memory, the
// notice of an object and the events a player's attack raises, the retirement of characters that
// scripts asked to remove, the fire state, searches by patrol and removal group, state tests,
// the two remarks, the give-up test, the offer to the hiding watch, the door-area service and
// the checkpoint word of the provocation flag.
#include "enemy/aisense.h"
#include "enemy/chrscriptreact.h"

#include "anim/overlay.h"
#include "boss/boss.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "character/damage.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/aihelpers.h"
#include "enemy/aiint.h"
#include "enemy/aimovehelp.h"
#include "enemy/aipopulation.h"
#include "enemy/event.h"
#include "enemy/q7alarm.h"
#include "enemy/squad.h"
#include "game/game.h"
#include "game/save.h"
#include "lv/lvdesc.h"
#include "player/player.h"
#include "player/playersense.h"
#include "player/psi.h"
#include "props/door.h"
#include "props/prop.h"
#include "weapon/gundef.h"
#include "world/pad.h"

#include <cstring>

namespace {

// A set of kind bits, not one kind: isCivilian answers true when the character's kind shares even
// one bit with it.
constexpr u32 KIND_CIVILIAN = 0x47b038ee;
constexpr u32 FLAGS1_SCARED = 0x200000;
constexpr u32 FLAGS2_REMOVE_REFUND = 0x4000, FLAGS2_REMOVE = 0x20000;
constexpr u32 FLAGS3_NEVER_GIVES_UP = 0x20, FLAGS3_ONE_SPHERE = 0x1000;
// Behaviours, as a mask of two words, in which aiRetireUnseen leaves a character alone however
// long it has gone undrawn.
constexpr u32 RETIRE_KEPT_LO = 0xc111806f, RETIRE_KEPT_HI = 0x2525;
constexpr f32 RETIRE_UNSEEN_SECONDS = 5.0f;
constexpr u32 PLAYER_ATTACKS = PLAYER_FLAG2_POSSESSED;  // the player's flag word 5, bit 0x80
constexpr u32 EVENT_ATTACKED = 0x10000000;
constexpr f32 EVENT_NOTICE_RADIUS = 10.0f;
// A mask over the sense value in aiUpdateTargetMemory: a sense of 1, 2, 8 or 16 passes, a sense of
// 4 alone does not.
constexpr u32 SENSE_REPORTED = 0x1b;
constexpr i32 SPEECH_SCARED = 18, SPEECH_ALERT = 21;
constexpr u32 SPEECH_ALERT_MONSTER = 0x4000, SPEECH_ALERT_PERSON = 0x2000;
constexpr u32 BODY_MONSTER = 0x1;
constexpr i32 DEF_REMOVAL_GROUP_BYTE = 32;
// STATE_HIDING covers two bits and STATE_FLED is one of them, so a player whose fled bit is set
// also passes the hiding test.
constexpr u32 STATE_SEEN = 0x1, STATE_HUNTED = 0x2, STATE_HIDING = 0xc, STATE_FLED = 0x8;
constexpr u32 GIVE_UP_REFUSED = 0xf;
constexpr f32 GIVE_UP_SECONDS = 10.0f, WATCH_MARKED_FLOOR_SECONDS = 5.0f;

i32 s_remarkTick;  // no civilian starts the scared remark before this level tick
f32 s_unseen[CHR_RECORDS];  // seconds each slot's object has gone undrawn in every view

// The level tick as a signed number, so that stored ticks can be subtracted from it. The code here
// counts 60 ticks to the second.
i32 now() { return static_cast<i32>(gameLevelTicks); }
bool isCivilian(const ChrRecord* chr) { return chr && (chr->kind & KIND_CIVILIAN); }
bool isChr(const PropRecord* o) { return o && o->type == PROP_TYPE_CHR && chrRecordOf(o); }
const ChrSpawnDef* defOf(const ChrRecord* chr) { return chr ? static_cast<const ChrSpawnDef*>(chr->def.get()) : nullptr; }
// Gives null for an object that is no player's character. When the owner link is empty the
// record's slot serves as the player number, which relies on the players holding the first record
// slots.
PlayerRecord* playerOfObject(const PropRecord* o) {
    const ChrRecord* c = chrRecordOf(o);
    if (!c || !chrIsPlayer(c)) return nullptr;
    PlayerRecord* p = o->ownerPlayer.get();
    return p ? p : playerGet(c->slot);
}
PropRecord* primaryChr() {
    const PlayerRecord* p = playerGetPrimary();
    return p ? p->chrProp.get() : nullptr;
}
// Missing sense words read as 0, so every state test made on them fails.
u32 stateWord(const PlayerRecord* p) {
    const PlayerSenseWords* w = playerSenseWords(p);
    return w ? w->state : 0;
}
// Missing sense words read as a sighting 1.0e9 seconds ago: the player then counts as long unseen,
// and a "less than" test on the time fails.
f32 secondsSinceStamp(const PlayerRecord* p) {
    const PlayerSenseWords* w = playerSenseWords(p);
    return w ? static_cast<f32>(now() - w->seenTick) / 60.0f : 1.0e9f;
}
// One past the last slot in use: players come first and the AI slots follow. With 2 players and 30
// AI slots the end is 32 and the AI characters hold 2 to 31. It isn't limited to the size of the
// record table, so the loops must also check chrRecordCount.
i32 aiRecordEnd() { return g_gameSetupCurrent.playerCount + aiSlotCount(); }

// The remembered place is written (or kept when its pad cannot be resolved); either way the
// character now goes by it.
i32 remember(PropRecord* object, ChrRecord* chr, i32 pad, const f32* pos) {
    aiSetTargetPosition(object, pad, pos, 5);
    chr->targetKind = 1;
    return 1;
}
i32 rememberTarget(PropRecord* object, ChrRecord* chr, PropRecord* t) {
    const ChrRecord* tc = chrRecordOf(t);
    return remember(object, chr, tc ? tc->curPad : padFindNearest(chr->targetPos, 0.0f), t->position);
}
// Makes the character's own place the remembered one, for when nothing better is known about the
// target.
i32 rememberSelf(PropRecord* object, ChrRecord* chr) { return remember(object, chr, chr->curPad, object->position); }

// A squad member knows where the AI characters are (reinforcement waves, which would know
// their first character, are not built yet).
bool targetKnown(const ChrRecord* chr, const PropRecord* t) {
    const ChrRecord* tc = chrRecordOf(t);
    return squadMemberOf(chr->obj.get()) && tc && !chrIsPlayer(tc);
}

// Compares the whole behaviour word, so a second behaviour bit set beside the wanted one makes
// this false.
bool exactly(const ChrRecord* chr, i32 bit) { return aiCurrent(chr) == aiBit(bit); }
u32 stepWord(const ChrRecord* chr) { return chr->step; }

}  // namespace

// ---- Target memory -----------------------------------------------------------------------------------

i32 aiUpdateTargetMemory(PropRecord* object, i32 sense) {
    ChrRecord* chr = chrRecordOf(object);
    PropRecord* t = chr ? chr->target.get() : nullptr;
    if (!t) return 0;
    ChrRecord* tc = chrRecordOf(t);
    PlayerRecord* tp = playerOfObject(t);
    // With a sense, the target's present place is remembered and 1 is returned. Without one, the
    // rest of the method decides whether the old memory stands (0) or is replaced (1).
    if (sense != 0) {
        rememberTarget(object, chr, t);
        alarmNoteIntruderSeen(object, 0);
        // A player that was only seen becomes hunted once known, and the whole word is replaced,
        // which also drops the seen bit. State 0x1 becomes 2; state 0x9, with the fled bit,
        // becomes 14, which is hunted plus both hiding bits and so meets the state tests of
        // aiWatchOffer.
        if (sense == AI_SENSE_KNOWN && tp) {
            if (PlayerSenseWords* w = playerSenseWords(tp); w && (w->state & STATE_SEEN))
                w->state = (w->state & STATE_FLED) ? 14u : 2u;
        }
        // Civilians remember the place but take no part in the charm check below.
        if (isCivilian(chr)) return 1;
        if (tp && (static_cast<u32>(sense) & SENSE_REPORTED) && tc) {
            const AiPairRecord* pr = aiPairRecord(chr->slot, tc->slot);
            // The tick can be stored negative, so only its size is compared. Without a pair record
            // it is 0, which can't exceed a press clock of 0 or more, and no check is made.
            const i32 tested = pr ? (pr->testTick < 0 ? -pr->testTick : pr->testTick) : 0;
            if (tested > tp->psi.pressClock) psiCharmCheckUnflagged(&tp->psi);
        }
        return 1;
    }
    const bool known = targetKnown(chr, t);
    // A character that never gives up, or that this target provoked, goes on following without a
    // sense for as long as the target is conspicuous at all.
    const bool pursued = (chr->flags3 & FLAGS3_NEVER_GIVES_UP) || chrIsProvokedBy(chr, t);
    if (pursued) {
        bool keep = known;
        // While g_bossInvincible is set, a player's conspicuity isn't asked, and only a target
        // known through the squad is kept. Otherwise a range above 0 is enough.
        if (!(tp && g_bossInvincible)) {
            f32 range = 0.0f;
            aiTargetConspicuity(t, object, AI_SENSE_STEALTH, &range, nullptr);
            keep = known || range > 0.0f;
        }
        if (keep) return rememberTarget(object, chr, t);
        // The first time the target is lost, the character's own place is remembered, which sets
        // targetKind to 1. Later calls find that 1 and leave the memory as it is, so the place
        // doesn't move along with the character.
        return chr->targetKind == 1 ? 0 : rememberSelf(object, chr);
    }
    if (known) return rememberTarget(object, chr, t);
    // Order matters here: a remembered place (kind 1) always stands, and kind 2 stands unless
    // alarmMemberState gives 2. Only then is the alarm asked for an intruder, and its answer
    // decides the result.
    if (chr->targetKind == 1) return 0;
    if (chr->targetKind == 2 && alarmMemberState(object) != 2) return 0;
    return alarmRecallIntruder(object) ? 1 : 0;
}

// ---- Noticing and attacks ----------------------------------------------------------------------------

void aiNoticeObject(PropRecord* object, PropRecord* other) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || !other) return;
    // The character's handler hears of every object, but an answer of -1 ends the matter. Objects
    // that aren't characters go no further than this message.
    if (aiSendMessage(object, AIMSG_OBJECT_NOTICED, other, 0) == -1 || !isChr(other)) return;
    if (chrDefAttitude(chr, other) != 0) return;
    // The provocation is of kind 1 when the other is a player or its own attitude to this
    // character is not 0, and of kind 0 otherwise.
    const i32 kind = playerOfObject(other) || chrGetAttitude(chrRecordOf(other), object) != 0 ? 1 : 0;
    chrProvoke(chr, chrResolveProjection(other->handle), kind, 0);
}

// Raises events only when both sides are characters, the attacker is a player with PLAYER_ATTACKS
// set and the victim's definition gives it attitude 0 to the attacker. In every other case it
// returns without posting.
void aiReportAttackByPlayer(const DamageRecord* d) {
    PropRecord* victim = d ? d->victim.get() : nullptr;
    PropRecord* cause = d ? d->source.get() : nullptr;
    if (!isChr(victim) || !isChr(cause)) return;
    const PlayerRecord* p = playerOfObject(cause);
    if (!p || !(p->flags2 & PLAYER_ATTACKS) || chrDefAttitude(chrRecordOf(victim), cause) != 0) return;
    const ChrRecord* cc = chrRecordOf(cause);
    const Vector3 at = {cause->position[0], cause->position[1], cause->position[2]};
    // Two events go out. The one raised at the victim is then given the attacker's pad and
    // position as its place, so whoever notices it is pointed to the attacker. The second is
    // raised where the attacker stands.
    const u32 h = eventPostAtObjectPad(EVENT_NONE, victim, EVENT_ATTACKED, EVENT_NOTICE_RADIUS, 0.0f);
    eventSetPlace(h, cc->curPad, &at);
    eventPostAtObjectPad(EVENT_NONE, cause, EVENT_ATTACKED, EVENT_NOTICE_RADIUS, 0.0f);
}

// ---- Weapons ---------------------------------------------------------------------------------------------

i32 aiIsReloading(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    // Animation 0 stands for no reload: a missing record or a gun without a reload animation
    // answers 0 without asking the overlay.
    const i32 anim = chr ? gunReloadAnim(static_cast<i32>(chr->handB.gun)) : 0;
    return anim && animOverlayIsPlaying(object, anim) ? 1 : 0;
}
i32 aiLeadTest(PropRecord*, i32) { return 0; }
void aiKillHook() {}

// The tick is stamped only when the state changes. Setting the same state again each frame
// therefore keeps the time at which it began.
void aiSetFireState(ChrFireOverrides* block, u8 state) {
    if (!block || block->state == state) return;
    block->state = state;
    block->stateTick = now();
}
void aiResetShotPair(PropRecord* object) {
    if (ChrRecord* chr = chrRecordOf(object)) chr->fire.lastPair[0] = -1, chr->fire.lastPair[1] = 0;
}

// ---- Setters ---------------------------------------------------------------------------------------------

void chrSetAlarmZone(ChrRecord* chr, i32 zone) {
    if (chr) chr->alarmZone = zone;
}
void chrClearOneSphere(PropRecord* object) {
    if (ChrRecord* chr = chrRecordOf(object)) chr->flags3 &= ~FLAGS3_ONE_SPHERE;
}
void aiSetPendingPair(u32* words, u32 a, u32 b) {
    if (!words) return;
    words[0] = a;
    words[1] = b;
}

// ---- Dormancy --------------------------------------------------------------------------------------------

// Dormancy keeps the behaviour it interrupts.
void aiMakeDormant(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // Must come before the dormant bit is set, or the save could take dormancy itself as the
    // behaviour to return to.
    aiSaveBehaviour(object);
    aiSetBehaviourBit(chr, AIB_DORMANT);
}

// ---- Searches and state tests ----------------------------------------------------------------------------

PropRecord* aiFindPatrolWalker(i32 patrol) {
    ChrRecord* records = chrRecords();
    const i32 end = aiRecordEnd() < chrRecordCount() ? aiRecordEnd() : chrRecordCount();
    // Starts behind the player slots and gives the walker in the lowest slot. Empty slots are
    // passed over, and null means that nobody walks this patrol.
    for (i32 s = g_gameSetupCurrent.playerCount; records && s < end; ++s)
        if (PropRecord* o = records[s].obj.get(); o && aiPatrolOf(o) == patrol) return o;
    return nullptr;
}

i32 aiIsInRemovalGroup(i32 slot, i32 group) {
    const ChrRecord* records = chrRecords();
    if (!records || slot < 0 || slot >= chrRecordCount()) return 0;
    const ChrRecord& c = records[slot];
    const ChrSpawnDef* def = defOf(&c);
    // A record without a behaviour or a definition, or one that is dying, belongs to no group, so
    // counts drop as soon as a member starts to die.
    if (!(c.behaviour[0] | c.behaviour[1]) || !def || (c.moveMode & CHR_MOVE_DYING)) return 0;
    // The group is a single byte in the definition and only the low byte of the argument is
    // compared: 258 matches group 2.
    return reinterpret_cast<const u8*>(def->w)[DEF_REMOVAL_GROUP_BYTE] == static_cast<u8>(group) ? 1 : 0;
}
PropRecord* aiFindRemovalGroupMember(i32 group) {
    for (i32 s = 0; s < aiRecordEnd() && s < chrRecordCount(); ++s)
        if (aiIsInRemovalGroup(s, group)) return chrRecords()[s].obj.get();
    return nullptr;
}
i32 aiCountRemovalGroup(i32 group) {
    i32 n = 0;
    // The test answers 1 or 0, so adding up its results gives the count. Both limits are needed,
    // since the slots in use may reach past the table.
    for (i32 s = 0; s < aiRecordEnd() && s < chrRecordCount(); ++s) n += aiIsInRemovalGroup(s, group);
    return n;
}

i32 aiIsKnockedOut(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    // Only steps 1 and 2 of the knocked-out behaviour count here. aiIsReelingOrDown is wider.
    return chr && exactly(chr, AIB_KNOCKED_OUT) && (stepWord(chr) == 1 || stepWord(chr) == 2) ? 1 : 0;
}
i32 aiIsReelingOrDown(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    // Reeling counts in steps 2 and 3 only, being knocked out in all steps but 4 to 6. At step 0
    // or 3 of the knocked-out behaviour this answers 1 while aiIsKnockedOut answers 0.
    const u32 s = stepWord(chr);
    if (exactly(chr, AIB_REELING)) return s == 2 || s == 3 ? 1 : 0;
    if (exactly(chr, AIB_KNOCKED_OUT)) return s != 4 && s != 5 && s != 6 ? 1 : 0;
    return 0;
}

// ---- Retiring characters scripts asked to remove ---------------------------------------------------------

void aiRetireUnseen() {
    ChrRecord* records = chrRecords();
    const i32 first = g_gameSetupCurrent.playerCount;
    // The counts are read again only after a removal, the one step that may change them.
    i32 slots = aiSlotCount(), count = chrRecordCount();
    for (i32 i = 0; records && i < slots; ++i) {
        const i32 slot = first + i;
        // Slots rise through the loop, so the first one past the table ends it. The slot also
        // indexes s_unseen, so the table may hold no more than CHR_RECORDS records.
        if (slot >= count) break;
        ChrRecord* c = &records[slot];
        PropRecord* o = c->obj.get();
        if (!o) {
            // An empty slot starts again at 0, so the next object put there doesn't inherit the
            // time of the last.
            s_unseen[slot] = 0.0f;
            continue;
        }
        // The drawing code marks the views the object was drawn in; any view resets the time.
        if (o->prevViewMask & PROP_VIEW_BITS) s_unseen[slot] = 0.0f;
        else s_unseen[slot] += static_cast<f32>(gameTicks) / 60.0f;
        // The time above runs for every object, marked or not. One that has been undrawn for 8
        // seconds when it is marked can therefore go in the same sweep, without waiting 5 more.
        const u32 marks = c->flags2 & (FLAGS2_REMOVE_REFUND | FLAGS2_REMOVE);
        if (!marks || !defOf(c) || !(c->behaviour[0] | c->behaviour[1])) continue;
        // While the alarm is raised, an alarm spawn has its request struck out, not put off: it
        // must be marked again to be removed later.
        if (alarmIsRaisedFor(o) && alarmIsAlarmSpawn(c)) {
            c->flags2 &= ~(FLAGS2_REMOVE_REFUND | FLAGS2_REMOVE);
            continue;
        }
        // These tests only postpone. The marks stay set and the character is tried again on the
        // next sweep.
        if (!aiCanBeCulled(c) || aiCurrentIn(c, RETIRE_KEPT_LO, RETIRE_KEPT_HI) ||
            !(s_unseen[slot] > RETIRE_UNSEEN_SECONDS))
            continue;
        // Cleared before the object goes, so that the slot's next occupant starts without this
        // time.
        s_unseen[slot] = 0.0f;
        // When both marks are set, plain removal wins and chrDespawnRefund isn't called.
        if (marks & FLAGS2_REMOVE) chrDespawn(o);
        else chrDespawnRefund(o);
        slots = aiSlotCount(), count = chrRecordCount();
    }
    // The hiding watch is moved on by this sweep, also when no character was removed.
    aiWatchUpdate();
}

// A null record or a slot outside the array gives 0, the same answer as for an object that was
// just drawn.
f32 aiUnseenSeconds(const ChrRecord* chr) {
    return chr && chr->slot >= 0 && chr->slot < CHR_RECORDS ? s_unseen[chr->slot] : 0.0f;
}

// ---- Remarks and the give-up test ------------------------------------------------------------------------

void aiScareRemark(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // The scared flag is set before the tests below, so a civilian is marked even when the remark
    // isn't spoken.
    if (isCivilian(chr)) chr->flags1 |= FLAGS1_SCARED;
    // One tick is shared by all characters, so a remark from one silences the others too. A
    // character busy speaking leaves the tick alone, and another may take the turn.
    if (now() <= s_remarkTick || !chrSpeechIsIdle(&chr->speech)) return;
    const f32 r = static_cast<f32>(randNext()) * (1.0f / 4294967296.0f);
    // The random number is scaled to the range 0 to 1, giving a pause of about 5 to 15 seconds.
    // With r at 0.5 it is (5 + 5) * 60 = 600 ticks, or 10 seconds.
    s_remarkTick = now() + static_cast<i32>((r * 10.0f + 5.0f) * 60.0f);
    const PlayerRecord* p = currentPlayer ? currentPlayer : playerGetPrimary();
    chrSpeakSituation(object, SPEECH_SCARED, p ? p->chrProp.get() : nullptr, 1);
}
i32 aiScareRemarkTick() { return s_remarkTick; }

void aiAlertRemark(PropRecord* object, PropRecord* other) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || !other || chrGetAttitude(chr, other) != 0) return;
    const f32 t = static_cast<f32>(now() - chr->lastSpeechTick) / 60.0f;
    // The same alert is held back for 20 seconds, another alarm category for 5. If the last line
    // was this alert 1000 ticks ago (16.7 seconds) the character stays silent; after 1260 ticks
    // (21 seconds) it may speak.
    if (chr->lastSpeechCat == SPEECH_ALERT && t <= 20.0f) return;
    if (chrSpeechIsCategoryAlarm(chr->lastSpeechCat) && t <= 5.0f) return;
    const ChrRecord* oc = chrRecordOf(other);
    // Category and attribute share one word: 21 with the monster attribute gives 0x4015. An object
    // without a character record counts as a person.
    const u32 attribute = oc && chrBodyHasFlag(oc->body, BODY_MONSTER) ? SPEECH_ALERT_MONSTER : SPEECH_ALERT_PERSON;
    chrSpeakCategory(object, SPEECH_ALERT | attribute, primaryChr(), 1);
}

i32 aiMayGiveUp(PropRecord* object, u8 flags) {
    ChrRecord* chr = chrRecordOf(object);
    // Any of the low four bits of flags refuses, as does a raised alarm. The upper four bits are
    // ignored.
    if (!chr || (flags & GIVE_UP_REFUSED) || alarmIsRaisedFor(object)) return 0;
    const PlayerRecord* p = playerGetPrimary();
    PropRecord* pc = primaryChr();
    // Only the primary player is looked at. With an attitude other than 0, a stamp 300 ticks old
    // (5 seconds) refuses; at 600 ticks the time no longer does, but the hunted bit still can.
    // Without a primary character nothing refuses here.
    if (pc && chrGetAttitude(chr, pc) != 0 &&
        (secondsSinceStamp(p) < GIVE_UP_SECONDS || (stateWord(p) & STATE_HUNTED)))
        return 0;
    return 1;
}

// ---- The hiding watch and door areas ---------------------------------------------------------------------

i32 aiWatchOffer(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    PropRecord* pc = primaryChr();
    // The watch concerns only the primary player's character, so a character with another target
    // is never offered.
    if (!chr || !pc || chr->target.get() != pc) return 0;
    const PlayerRecord* p = playerGetPrimary();
    // The player must be hiding and hunted at once: state 14 passes, state 2 has no hiding bit and
    // fails.
    if (!(stateWord(p) & STATE_HIDING) || !(stateWord(playerOfObject(pc)) & STATE_HUNTED)) return 0;
    // A player on marked floor is searched for only during the first 5 seconds after the last
    // sighting stamp.
    if (chrOnMarkedFloor(chrRecordOf(pc)) && secondsSinceStamp(p) >= WATCH_MARKED_FLOOR_SECONDS) return 0;
    // In state 1 the character only puts its handle forward, through the overload that takes a
    // handle, and gets 0. It starts searching on a later call, when the state is 2 and the watch
    // has picked its handle.
    if (aiWatchState() == 1) {
        aiWatchOffer(object->handle);
        return 0;
    }
    if (aiWatchState() == 2 && aiWatchSearcher() == object->handle) {
        aiEnterSearchRecord(object, aiWatchRecord());
        return 1;
    }
    return 0;
}

void aiDoorAreaService(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    const ChrRecord* tc = chr ? chrRecordOf(chr->target.get()) : nullptr;
    if (!tc) return;
    const ChrZoneDoorRow* theirs = chrZoneDoorRow(tc);
    // Nothing is done when both stand in the same door zone, when the target has no zone row or
    // while the zone's switch is in use.
    if (!theirs || theirs == chrZoneDoorRow(chr) || chrZoneDoorSwitchInUse(theirs)) return;
    PropRecord* door = doorGetPropById(static_cast<u32>(theirs->doorId));
    // A door that can't be found is treated like a closed one: the pads of the target's zone are
    // disabled.
    if (door && doorIsOpen(door)) aiDoorOpenStart(object, door);
    else padGroupSetEnabled(theirs->zoneGroup, 0);
}

// ---- Checkpoints and level data --------------------------------------------------------------------------

void aiSaveProvoked(SaveContext* ctx) {
    if (!ctx) return;
    // Filled with the present value first, because the same variable serves as source and
    // destination of the sync.
    u32 w = aiGetProvoked();
    // The cursor must take the returned value, or the next block would be synced over this one.
    ctx->cursor = saveSync(ctx, &w, sizeof w, &w, sizeof w);
    // Only mode 0 puts the word back into the running game; the other modes leave the provocation
    // flag untouched.
    if (ctx->mode == 0) aiSetProvoked(w);
}
i32 aiLevelFnZero() { return 0; }

void aiStateReset() {
    // A tick left from a longer level would silence the scared remark until the new level's count
    // had passed it.
    s_remarkTick = 0;
    std::memset(s_unseen, 0, sizeof s_unseen);
}
