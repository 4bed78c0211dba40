// Inside the AI core: the fields of the character record it works under its own names, the
// behaviour handlers and updates of the behaviour table, and the services of neighbours.
#pragma once
#include "core/types.h"
#include "enemy/aicore.h"
#include "enemy/aiscript.h"
#include "character/chrrecord.h"
#include "props/prop.h"

#include <cstring>

// ---- Small geometry the AI shares -----------------------------------------------------------------
// The heading of a direction in degrees, 0..360 (0 along +z, 90 along +x).
f32 aiHeadingTo(f32 dx, f32 dz);
// aiHeadingTo as the turn service asks it, kept by character slot and use (0 the target, 1 the
// move point) while the offsets' bits stay the same.
f32 aiHeadingKept(i32 slot, i32 use, f32 dx, f32 dz);
// Squared distance of two points (three floats each).
inline f32 aiDistSq(const f32* a, const f32* b) {
    const f32 dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// ---- Record fields the core names ----------------------------------------------------------------
// The move point is the position the AI core keeps; the requested speed, the speed out of the
// controller and the ramped (demanded) speed are the three speed words; the search pace is a
// working float of the AI core.
inline f32* aiMovePoint(ChrRecord* chr) { return chr->aiPos; }
inline f32& aiRequestedSpeed(ChrRecord* chr) { return chr->moveSpeed; }
inline f32& aiSpeedOut(ChrRecord* chr) { return chr->moveSpeed2; }
inline f32& aiDemandedSpeed(ChrRecord* chr) { return chr->speedNow; }
inline f32 aiSearchPace(const ChrRecord* chr) {
    f32 v;
    std::memcpy(&v, &chr->aiWords2876[6], sizeof v);
    return v;
}
inline void aiSetSearchPace(ChrRecord* chr, f32 v) { std::memcpy(&chr->aiWords2876[6], &v, sizeof v); }
// The per-behaviour timer and the action timer that the update advances with the four timers.
inline f32* aiBehaviourTimer(ChrRecord* chr) { return reinterpret_cast<f32*>(&chr->aiWords2876[7]); }
inline f32* aiActionTimer(ChrRecord* chr) { return reinterpret_cast<f32*>(&chr->aiWords2876[8]); }
// The psychic charge of the psychic bodies, and whether a dead body was handed to the corpse
// service: working words of the AI core.
inline f32* aiPsiCharge(ChrRecord* chr) { return reinterpret_cast<f32*>(&chr->aiWords[19]); }
// Word 20 holds the target facing of the movement helpers.
inline u32& aiCorpseHanded(ChrRecord* chr) { return chr->aiWords[9]; }
// The second pad: where the character is heading from its current pad; -1 none.
inline i32& aiSecondPad(ChrRecord* chr) { return chr->word3032; }
// The character's own per-frame callback, run after its post-update; 0 none.
typedef void (*AiFrameCallback)(PropRecord* object);
inline AiFrameCallback aiFrameCallback(const ChrRecord* chr) {
    return reinterpret_cast<AiFrameCallback>(static_cast<uptr>(chr->word404));
}
inline void aiSetFrameCallback(ChrRecord* chr, AiFrameCallback fn) {
    chr->word404 = static_cast<u32>(reinterpret_cast<uptr>(fn));
}
// The flinch value of the hit flinch (negative: only the listed projectiles make it flinch)
// and the global flinch option.
inline f32* aiFlinchValue(ChrRecord* chr) { return reinterpret_cast<f32*>(&chr->words2140[0]); }
extern i32 g_aiFlinchOption;
// The two working words of the behaviours (zeroed at every switch).
inline u32* aiWorkWords(ChrRecord* chr) { return chr->words1860; }
// The move target is the record's target words: a kind (0 none, 1 a character followed, 2 a
// position with a pad, 3 a position reached by a turn), its pad, position and time. Perception
// and steering read its kind through this answer, which stays 0 until the behaviours that set
// kind 1 also clear it again; the shared helpers read the kind itself.
inline i32 aiMoveTargetKind(const ChrRecord*) { return 0; }
// The handle of the last event the character posted, and the tick of its last limited post.
inline u32& aiEventHandle(ChrRecord* chr) { return chr->words2016[0]; }
inline i32& aiLastPostTick(ChrRecord* chr) { return reinterpret_cast<i32&>(chr->words2016[1]); }
// The hand-operated door a character is about to open (its handle, 0 none).
inline u32& aiUseDoorHandle(ChrRecord* chr) { return chr->useBlock[1]; }
// The character stands on a moving object: the object under it (its floor's extra word) was
// moved this frame or the last (bit 0x2 of its frame flags).
inline bool aiOnMovingObject(const ChrRecord* chr) {
    const PropRecord* under = static_cast<const PropRecord*>(chr->floorExtra.get());
    return under && ((under->prevFrameFlags | under->frameFlags) & 0x2);
}

// The fixed handlers of the chain with the record at hand, as the chain calls them: the
// pre-handler acts on a few codes only, the kind handler only for kinds with a handler.
constexpr u32 AI_KINDS_WITH_HANDLER = 0x101040 | 0x4000000c;
// Both lists are bit sets over the two ranges of codes (1-63 and 2000-2063), tested with one
// shift where a switch would compare code by code: every message of the frame asks both.
constexpr i32 AI_MSG_SECOND_RANGE = 2000;
constexpr u64 aiMsgCodeBit(i32 code) {
    return code > 0 && code < 64 ? 1ull << code
           : code >= AI_MSG_SECOND_RANGE && code < AI_MSG_SECOND_RANGE + 64 ? 1ull << (code - AI_MSG_SECOND_RANGE)
                                                                            : 0;
}
template <i32... Codes>
struct AiMsgCodeSet {
    static_assert(((aiMsgCodeBit(Codes) != 0) && ...), "a message code outside both ranges");
    static constexpr i32 codes[] = {Codes...};
    static constexpr u64 first = (((Codes < 64) ? aiMsgCodeBit(Codes) : 0) | ...);
    static constexpr u64 second = (((Codes >= AI_MSG_SECOND_RANGE) ? aiMsgCodeBit(Codes) : 0) | ...);
    static constexpr bool has(i32 code) {
        return (aiMsgCodeBit(code) & (code < AI_MSG_SECOND_RANGE ? first : second)) != 0;
    }
};
using AiPreHandlerCodes = AiMsgCodeSet<AIMSG_SPAWNED, AIMSG_HURT, AIMSG_DIED, AIMSG_REMOVED, AIMSG_EVENT, AIMSG_PSI,
                                       AIMSG_PLAYER_SEES>;
using AiDefaultHandlerCodes =
    AiMsgCodeSet<AIMSG_MAY_FIRE, AIMSG_DAMAGE_IMMUNE, AIMSG_DAMAGE, AIMSG_HURT, AIMSG_TARGET_NOTICED, AIMSG_DYING,
                 AIMSG_TURN, AIMSG_SPAWNED, AIMSG_BLAST, AIMSG_PSI, AIMSG_HIT_REACTION, AIMSG_IMPACT,
                 AIMSG_PLAYER_SEES, AIMSG_PSI_HEAL, AIMSG_EXPLOSION_HIT>;
inline bool aiMessagePreActs(i32 code) { return AiPreHandlerCodes::has(code); }
// The codes the default handler answers; it answers 0 to every other.
inline bool aiDefaultActs(i32 code) { return AiDefaultHandlerCodes::has(code); }
// The chain without aiSendMessage's quick test for messages no stage acts on: every stage in
// turn (the plain form the quick one is checked against).
i32 aiSendMessageAlongChain(PropRecord* object, i32 code, void* argPtr, i32 arg);
i32 aiMessagePreFor(ChrRecord* chr, PropRecord* object, i32 code, void* argPtr, i32 arg);
// Whether the pre-handler's stage for a code it acts on may write a character: for an event, a
// hurt, a death or a removal it only ends a conversation the character is in.
inline bool aiMessagePreWrites(const ChrRecord* chr, i32 code) {
    const bool conversationOnly = code == AIMSG_EVENT || code == AIMSG_HURT || code == AIMSG_DIED || code == AIMSG_REMOVED;
    return !conversationOnly || (chr->flags2 & AI_FLAGS2_IN_CONVERSATION);
}
// Whether the last message sent (aiSendMessage, aiSendMessageOf, aiSendMessageAlongChain) ran a stage that may have
// written a character: false when every stage it met only answered. The event service keeps what
// it read of the characters across a message that wrote nothing.
extern bool g_aiLastMayHaveWritten;
inline bool aiLastMessageMayHaveWritten() { return g_aiLastMayHaveWritten; }
i32 aiKindMessageFor(const ChrRecord* chr, PropRecord* object, i32 code, void* argPtr, i32 arg);
i32 aiDefaultMessageFor(ChrRecord* chr, PropRecord* object, i32 code, void* argPtr);
inline u64 aiCurrent(const ChrRecord* chr) { return aiWord(chr->behaviour); }
// The behaviour bits whose table rows have a message handler, and those of them whose handler
// answers 0 to every message and writes no character.
extern const u64 g_aiBehavioursWithHandler;
extern const u64 g_aiBehavioursQuietHandler;
// Whether no stage of the chain but the fixed pre-handler and default handler can answer a
// message to the character: no own handler, squad or kind handler, and no behaviour handler
// (a word of no bit or several bits has no row).
inline bool aiChainQuiet(const ChrRecord* chr) {
    if (chr->msgHandler || chr->squad || (chr->kind & AI_KINDS_WITH_HANDLER)) return false;
    const u64 w = aiCurrent(chr);
    return (w & (w - 1)) != 0 || !(w & g_aiBehavioursWithHandler);
}
// A message to a quiet chain (aiChainQuiet) for a code the pre-handler does not act on: the
// default handler's answer, or the chain's 0 for a code it does not act on either.
inline i32 aiQuietChainAnswer(ChrRecord* chr, PropRecord* object, i32 code, void* argPtr) {
    if (!aiDefaultActs(code)) {
        g_aiLastMayHaveWritten = false;
        return 0;
    }
    const i32 answer = aiDefaultMessageFor(chr, object, code, argPtr);
    g_aiLastMayHaveWritten = true;
    return answer == AIMSG_GO_ON ? 0 : answer;
}
f32 aiGroupSteerTurn(PropRecord* object);
// The default handler's answer to the turn message (a turn of the steering group's, or 0), in
// line for the turn service that asks it of every character each frame. Steering flags answer
// the steering test at once (as it does itself).
inline i32 aiDefaultTurnAnswer(ChrRecord* chr, PropRecord* object, void* argPtr) {
    if (!argPtr || !((chr->flags2 & 0xc00) || aiCanSteer(object)) || (chr->flags2 & 0x200)) return 0;
    *static_cast<f32*>(argPtr) = aiGroupSteerTurn(object);
    return -1;
}
// Whether a noticed event's message meets no stage that acts: outside a conversation the
// pre-handler leaves it alone, the default handler answers it 0, and no own handler, squad, kind
// handler or behaviour handler but a quiet one would see it. The chain's answer is then 0.
inline bool aiEventChainQuiet(const ChrRecord* chr) {
    static_assert(!AiDefaultHandlerCodes::has(AIMSG_EVENT));
    if (chr->msgHandler || chr->squad || (chr->kind & AI_KINDS_WITH_HANDLER) || (chr->flags2 & AI_FLAGS2_IN_CONVERSATION))
        return false;
    const u64 w = aiCurrent(chr);
    return (w & (w - 1)) != 0 || !(w & g_aiBehavioursWithHandler & ~g_aiBehavioursQuietHandler);
}
// aiSendMessage to a character's record at hand, of a code known where it is sent: the frame's
// own messages (the pre-update, the turn) mostly meet a quiet chain, and so do the events'.
template <i32 Code>
inline i32 aiSendMessageOf(ChrRecord* chr, PropRecord* object, void* argPtr) {
    if constexpr (Code == AIMSG_EVENT) {
        if (aiEventChainQuiet(chr)) {
            g_aiLastMayHaveWritten = false;
            return 0;
        }
    }
    if (!aiMessagePreActs(Code) && aiChainQuiet(chr)) {
        if constexpr (Code == AIMSG_TURN) {
            if (aiDefaultActs(Code)) {
                g_aiLastMayHaveWritten = true;
                return aiDefaultTurnAnswer(chr, object, argPtr);
            }
        }
        return aiQuietChainAnswer(chr, object, Code, argPtr);
    }
    return aiSendMessageAlongChain(object, Code, argPtr, 0);
}
inline u64 aiPending(const ChrRecord* chr) { return aiWord(chr->pendingBehaviour); }
inline void aiStoreWord(u32 w[2], u64 v) {
    w[0] = static_cast<u32>(v);
    w[1] = static_cast<u32>(v >> 32);
}
// Whether the current word has any bit of the low and high masks.
inline bool aiCurrentIn(const ChrRecord* chr, u32 lo, u32 hi) {
    return (chr->behaviour[0] & lo) || (chr->behaviour[1] & hi);
}

// ---- Behaviour handlers and updates (one file group per behaviour) --------------------------------
typedef void (*AiUpdateFn)(PropRecord* object);
// aicombat.cpp: Fighting the target (behaviour 0)
i32 aiCombatHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
// aipursue.cpp: Pursuit, unsticking, holding without a route and dormancy (behaviours 1, 5, 7, 12)
void aiPursueUpdate(PropRecord* object);
void aiUnstickUpdate(PropRecord* object);
void aiDormantUpdate(PropRecord* object);
void aiNoRouteUpdate(PropRecord* object);
// aidead.cpp: The dead behaviour (behaviour 2)
void aiDeadUpdate(PropRecord* object);
// aispawnbeh.cpp: The first frame after spawning, the hand-over to the scripts, standing down and burning (behaviours 3, 9, 15, 16)
void aiSpawnFirstFrame(PropRecord* object);
void aiGoToScripts(PropRecord* object);
void aiStandDownUpdate(PropRecord* object);
void aiOnFireUpdate(PropRecord* object);
// aicover.cpp: Fighting from cover (behaviour 8)
i32 aiCoverHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiCoverUpdate(PropRecord* object);
// aiguard.cpp: Guarding a post (behaviour 13)
i32 aiGuardPostHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiGuardPostUpdate(PropRecord* object);
// aiboundary.cpp: Holding at the boundary, the sniper and breaking out of a container (behaviours 27, 43, 46)
void aiHoldAtBoundary(PropRecord* object);
void aiSniperUpdate(PropRecord* object);
i32 aiContainerHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiContainerUpdate(PropRecord* object);
// aiintercom.cpp: Intercoms, switches and hand-operated doors (behaviours 17, 32)
i32 aiSwitchHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiSwitchUpdate(PropRecord* object);
i32 aiHandDoorHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiHandDoorUpdate(PropRecord* object);
// aiwaitbelow.cpp: Waiting below an unreachable target (behaviour 18)
i32 aiWaitBelowHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiWaitBelowUpdate(PropRecord* object);
void aiWaitBelowArmedUpdate(PropRecord* object);
// aitakecover.cpp: Taking cover (behaviour 20)
i32 aiTakeCoverHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiTakeCoverUpdate(PropRecord* object);
// aicower.cpp: Cowering (behaviour 23)
void aiCowerUpdate(PropRecord* object);
// aiknockout.cpp: Knocked out (behaviour 24)
i32 aiKnockedOutHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiKnockedOutUpdate(PropRecord* object);
// aipsireact.cpp: Psychic pain and being held by telekinesis (behaviours 25, 36)
i32 aiPsiPainHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiPsiPainUpdate(PropRecord* object);
i32 aiHeldHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiHeldUpdate(PropRecord* object);
// aihear.cpp: Hearing a noise and searching a hiding place (behaviours 26, 34)
i32 aiHearNoiseHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiHearNoiseUpdate(PropRecord* object);
i32 aiSearchHidingHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiSearchHidingUpdate(PropRecord* object);
// aiinvestigate.cpp: Investigating (behaviour 28)
i32 aiInvestigateHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiInvestigateUpdate(PropRecord* object);
// aireel.cpp: Reeling from a hit (behaviour 29)
i32 aiReelingHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiReelingUpdate(PropRecord* object);
// airadio.cpp: Reporting by radio (behaviour 30)
i32 aiRadioHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiRadioUpdate(PropRecord* object);
// aiwall.cpp: Ladders, climbs and jump-downs (behaviour 31)
i32 aiSpecialWallHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiSpecialWallUpdate(PropRecord* object);
// aiscripted.cpp: Driven by a script (behaviour 33)
i32 aiScriptsHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiScriptsUpdate(PropRecord* object);
// aifollow.cpp: Following (behaviour 35)
i32 aiFollowHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiFollowUpdate(PropRecord* object);
// aiseated.cpp: Seated, and the desk sitter (behaviour 37)
i32 aiSeatedHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiSeatedUpdate(PropRecord* object);
void aiDeskSitterUpdate(PropRecord* object);
// aiape.cpp: The ape with a door (behaviour 38)
i32 aiApeDoorHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiApeDoorUpdate(PropRecord* object);
// aiflyswat.cpp: Swatting flies (behaviour 39)
void aiFlySwatUpdate(PropRecord* object);
// aiknockdown.cpp: Knocked down (behaviour 40)
i32 aiKnockedDownHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiKnockedDownUpdate(PropRecord* object);
// aisquadbeh.cpp: The two squad member behaviours (behaviours 41, 42)
i32 aiSquadAHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiSquadAUpdate(PropRecord* object);
i32 aiSquadBHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiSquadBUpdate(PropRecord* object);
// aipsychic.cpp: The psychic throw (behaviour 44)
i32 aiPsychicHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiPsychicUpdate(PropRecord* object);
// aihealed.cpp: Being healed (behaviour 45)
i32 aiHealedHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void aiHealedUpdate(PropRecord* object);
// aireturn.cpp: returning to the home pad and resuming the default behaviour (behaviours 6, 14)
void aiReturnUpdate(PropRecord* object);
void aiResumeDefaultUpdate(ChrRecord* chr);

// Entries of behaviours that the default-behaviour entry starts with their parameters.
void aiTakeCover(PropRecord* object, i32 pad);
void aiEnterCover(PropRecord* object, i32 pad);
void aiGuardPost(PropRecord* object, i32 pad);
void aiStartInvestigate(PropRecord* object, i32 pad, const f32* pos, u32 stepWord, i32 priority);
void aiChooseTargetAnew(PropRecord* object);

// ---- Services of neighbours not built yet (aistandin.cpp) -----------------------------------------
void aiPowerWatch(PropRecord* object);
void aiPreUpdateServices(PropRecord* object);
void aiPostUpdate(PropRecord* object);
void aiKillNow(PropRecord* object, PropRecord* killer);
void aiApeFrame();
void aiPsyThrowablesTick();
void aiRetireUnseen();
void aiGroupTimersTick(f32 dt);
f32 aiGroupSteerTurn(PropRecord* object);
void aiSitDown(PropRecord* object, u32 step);
void aiRouteResetState(ChrRecord* chr);
void aiReleaseReservedPad(ChrRecord* chr);
void eventTick();
// The escape pads that level code names for burning characters (none yet).
i32 aiEscapePadCount();
i32 aiEscapePad(i32 index);
void aiHalfSpeedAnim(PropRecord* object);
i32 squadMessageHandler(PropRecord* object, i32 code, void* argPtr, i32 arg);
void squadEarlyService();
void squadPlayerService(void* player);
