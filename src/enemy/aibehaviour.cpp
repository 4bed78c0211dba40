// The behaviour word: requests that wait for the character's next AI update, the switch that
// applies them, the message chain and the table of behaviour handlers and updates.
#include "enemy/aiint.h"

#include "character/chr.h"
#include "enemy/aichr.h"
#include "lv/lvdesc.h"

namespace {

constexpr u8 SVC_MOVE = 1, SVC_TURN = 2, SVC_LOCO = 4;
constexpr u8 SVC_QUIET = 8;  // the handler answers 0 to every message and writes no character
constexpr u32 FLAGS2_DESK_SITTER = 0x8000;
constexpr u32 POWER_WATCH_LO = 0x180c3303, POWER_WATCH_HI = 0x60a;
constexpr u32 POWER_WATCH_KINDS = 0x7000040c;
constexpr u32 DEF_FLAGS_B_NO_POWER_WATCH = 0x400;  // definition word at byte 64
constexpr i32 DEF_FLAGS_B = 64 / 4;

struct AiBehaviourRow {
    const char* name;
    AiMessageHandler handler;
    u8 services;
    AiUpdateFn update;
};

// One row per behaviour bit; bits without a row have neither handler nor update. Behaviour 14's
// update takes the record and behaviour 18's update is one of two: both are chosen in the
// dispatch.
const AiBehaviourRow s_table[64] = {
    /* 0 */ {"fight", aiCombatHandler, 0, nullptr},
    /* 1 */ {"pursue", nullptr, SVC_MOVE | SVC_TURN | SVC_LOCO, aiPursueUpdate},
    /* 2 */ {"dead", nullptr, SVC_MOVE | SVC_TURN, aiDeadUpdate},
    /* 3 */ {"spawned", nullptr, 0, aiSpawnFirstFrame},
    /* 4 */ {},
    /* 5 */ {"unstick", nullptr, SVC_MOVE | SVC_TURN, aiUnstickUpdate},
    /* 6 */ {"return", nullptr, SVC_MOVE | SVC_TURN | SVC_LOCO, aiReturnUpdate},
    /* 7 */ {"dormant", nullptr, 0, aiDormantUpdate},
    /* 8 */ {"cover fight", aiCoverHandler, SVC_MOVE, aiCoverUpdate},
    /* 9 */ {"to scripts", nullptr, SVC_MOVE | SVC_TURN, aiGoToScripts},
    /* 10 */ {},
    /* 11 */ {},
    /* 12 */ {"no route", nullptr, SVC_MOVE | SVC_TURN, aiNoRouteUpdate},
    /* 13 */ {"guard post", aiGuardPostHandler, SVC_MOVE | SVC_TURN, aiGuardPostUpdate},
    /* 14 */ {"resume default", nullptr, 0, nullptr},
    /* 15 */ {"stand down", nullptr, SVC_MOVE | SVC_TURN, aiStandDownUpdate},
    /* 16 */ {"on fire", nullptr, SVC_MOVE | SVC_TURN, aiOnFireUpdate},
    /* 17 */ {"use switch", aiSwitchHandler, 0, aiSwitchUpdate},
    /* 18 */ {"wait below", aiWaitBelowHandler, SVC_MOVE, nullptr},
    /* 19 */ {},
    /* 20 */ {"take cover", aiTakeCoverHandler, SVC_MOVE | SVC_TURN, aiTakeCoverUpdate},
    /* 21 */ {},
    /* 22 */ {},
    /* 23 */ {"cower", nullptr, SVC_MOVE | SVC_TURN, aiCowerUpdate},
    /* 24 */ {"knocked out", aiKnockedOutHandler, 0, aiKnockedOutUpdate},
    /* 25 */ {"psychic pain", aiPsiPainHandler, SVC_MOVE | SVC_TURN, aiPsiPainUpdate},
    /* 26 */ {"hear noise", aiHearNoiseHandler, SVC_MOVE | SVC_TURN, aiHearNoiseUpdate},
    /* 27 */ {"boundary", nullptr, SVC_MOVE | SVC_TURN | SVC_LOCO, aiHoldAtBoundary},
    /* 28 */ {"investigate", aiInvestigateHandler, SVC_MOVE | SVC_TURN, aiInvestigateUpdate},
    /* 29 */ {"reeling", aiReelingHandler, 0, aiReelingUpdate},
    /* 30 */ {"radio", aiRadioHandler, SVC_MOVE | SVC_TURN, aiRadioUpdate},
    /* 31 */ {"special wall", aiSpecialWallHandler, 0, aiSpecialWallUpdate},
    /* 32 */ {"hand door", aiHandDoorHandler, SVC_MOVE | SVC_TURN, aiHandDoorUpdate},
    /* 33 */ {"run scripts", aiScriptsHandler, SVC_MOVE | SVC_TURN | SVC_QUIET, aiScriptsUpdate},
    /* 34 */ {"search hiding", aiSearchHidingHandler, 0, aiSearchHidingUpdate},
    /* 35 */ {"follow", aiFollowHandler, SVC_MOVE | SVC_TURN, aiFollowUpdate},
    /* 36 */ {"held", aiHeldHandler, SVC_TURN, aiHeldUpdate},
    /* 37 */ {"seated", aiSeatedHandler, 0, aiSeatedUpdate},
    /* 38 */ {"ape door", aiApeDoorHandler, SVC_MOVE | SVC_TURN, aiApeDoorUpdate},
    /* 39 */ {"swat flies", nullptr, SVC_MOVE, aiFlySwatUpdate},
    /* 40 */ {"knocked down", aiKnockedDownHandler, 0, aiKnockedDownUpdate},
    /* 41 */ {"squad", aiSquadAHandler, SVC_MOVE | SVC_TURN, aiSquadAUpdate},
    /* 42 */ {"squad", aiSquadBHandler, SVC_MOVE | SVC_TURN, aiSquadBUpdate},
    /* 43 */ {"sniper", nullptr, SVC_MOVE | SVC_TURN, aiSniperUpdate},
    /* 44 */ {"psychic throw", aiPsychicHandler, SVC_MOVE | SVC_TURN, aiPsychicUpdate},
    /* 45 */ {"healed", aiHealedHandler, SVC_MOVE, aiHealedUpdate},
    /* 46 */ {"container", aiContainerHandler, 0, aiContainerUpdate},
};

// The bit of a word with exactly one bit set, else -1.
i32 singleBit(u64 w) {
    if (!w || (w & (w - 1))) return -1;
    return __builtin_ctzll(w);
}

const AiBehaviourRow* rowOf(u64 w) {
    const i32 bit = singleBit(w);
    return bit < 0 ? nullptr : &s_table[bit];
}

bool hasRow(i32 bit) { return s_table[bit].name != nullptr; }

// Behaviour 18 runs its first update while the hands are empty and unarmed, else the second.
AiUpdateFn waitBelowUpdate(const ChrRecord* chr) {
    return chr->weapon == 0 && chr->weapon2 == 0 ? aiWaitBelowUpdate : aiWaitBelowArmedUpdate;
}

}  // namespace

bool aiBehaviourIs(const ChrRecord* chr, i32 bit) { return chr && aiCurrent(chr) == aiBit(bit); }

const char* aiBehaviourName(u32 lo, u32 hi) {
    const AiBehaviourRow* row = rowOf(aiWord(lo, hi));
    return row && row->name ? row->name : "";
}

void aiSetBehaviour(ChrRecord* chr, u32 maskLo, u32 maskHi) {
    if (!chr) return;
    // A requested death is not replaced before it takes effect.
    if (aiPending(chr) == aiBit(AIB_DEAD) && aiCurrent(chr) != aiBit(AIB_DEAD)) return;
    chr->pendingBehaviour[0] = maskLo;
    chr->pendingBehaviour[1] = maskHi;
    chr->flags3 &= ~AI_FLAGS3_RESUME;
    chr->initialStep = 0;
    const char* name = aiBehaviourName(maskLo, maskHi);
    chr->debugLetter[0] = *name ? name[0] : 0;
}

void aiSetBehaviourStep(ChrRecord* chr, u32 step) {
    if (!chr || chr->step == step) return;
    chr->stepTime = 0.0f;
    chr->prevStep = chr->step;
    chr->step = step;
}

void aiApplyPendingBehaviour(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || aiPending(chr) == aiCurrent(chr)) return;
    chrClearBehaviourFlags(object, chr->pendingBehaviour[0], chr->pendingBehaviour[1], chr->behaviour[0],
                           chr->behaviour[1]);
    chr->prevBehaviour[0] = chr->behaviour[0];
    chr->prevBehaviour[1] = chr->behaviour[1];
    chr->behaviour[0] = chr->pendingBehaviour[0];
    chr->behaviour[1] = chr->pendingBehaviour[1];
    chr->behaviourTime = 0.0f;
    chr->timers[0] = 0.0f;
    aiWorkWords(chr)[0] = aiWorkWords(chr)[1] = 0;
    if (aiCurrent(chr) == aiBit(AIB_DORMANT)) {
        chr->flags1 |= AI_FLAGS1_DORMANT;
        aiActiveRemove(chr);
    } else if (aiWord(chr->prevBehaviour) == aiBit(AIB_DORMANT)) {
        aiActiveAdd(chr);
    }
    aiBehaviourSwitch(object);
}

i32 aiBehaviourHandlerDispatch(PropRecord* object, u32 maskLo, u32 maskHi, i32 code, void* argPtr, i32 arg) {
    const AiBehaviourRow* row = rowOf(aiWord(maskLo, maskHi));
    return row && row->handler ? row->handler(object, code, argPtr, arg) : 0;
}

bool g_aiLastMayHaveWritten = true;

namespace {

// The chain past its quick test: every stage in turn. It tells whether a stage ran that may
// write a character: one that runs code beyond answering.
[[gnu::noinline]] i32 sendAlongChain(ChrRecord* chr, PropRecord* object, i32 code, void* argPtr, i32 arg, bool* wrote) {
    // The pre-handler answers 0 to every code it does not act on, and the kind handler to
    // every kind without a handler: neither is called then.
    bool w = false;
    if (aiMessagePreActs(code)) {
        w = aiMessagePreWrites(chr, code);
        aiMessagePreFor(chr, object, code, argPtr, arg);
    }
    auto goesOn = [](i32 a) { return a == 0 || a == AIMSG_GO_ON; };
    i32 answer = 0;
    if (chr->msgHandler) {
        w = true;
        answer = chr->msgHandler(object, static_cast<u32>(code), argPtr, arg);
    }
    if (chr->squad && goesOn(answer)) {
        w = true;
        answer = squadMessageHandler(object, code, argPtr, arg);
    }
    if (goesOn(answer) && (chr->kind & AI_KINDS_WITH_HANDLER)) {
        w = true;
        answer = aiKindMessageFor(chr, object, code, argPtr, arg);
    }
    if (goesOn(answer)) {
        const AiBehaviourRow* row = rowOf(aiCurrent(chr));
        if (row && row->handler) {
            w = w || !(row->services & SVC_QUIET);
            answer = row->handler(object, code, argPtr, arg);
        }
    }
    if (!goesOn(answer) || !aiDefaultActs(code)) {
        *wrote = w;
        return goesOn(answer) ? 0 : answer;
    }
    answer = aiDefaultMessageFor(chr, object, code, argPtr);
    *wrote = true;
    return answer == AIMSG_GO_ON ? 0 : answer;
}

// The chain, the answer to whether it may have written noted after its stages (which may send
// messages of their own).
i32 sendNoted(ChrRecord* chr, PropRecord* object, i32 code, void* argPtr, i32 arg) {
    bool wrote = true;
    const i32 answer = sendAlongChain(chr, object, code, argPtr, arg, &wrote);
    g_aiLastMayHaveWritten = wrote;
    return answer;
}
}  // namespace

i32 aiSendMessageAlongChain(PropRecord* object, i32 code, void* argPtr, i32 arg) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) {
        g_aiLastMayHaveWritten = false;
        return 0;
    }
    return sendNoted(chr, object, code, argPtr, arg);
}

const u64 g_aiBehavioursWithHandler = [] {
    u64 bits = 0;
    for (i32 bit = 0; bit < 64; ++bit)
        if (s_table[bit].handler) bits |= 1ull << bit;
    return bits;
}();
const u64 g_aiBehavioursQuietHandler = [] {
    u64 bits = 0;
    for (i32 bit = 0; bit < 64; ++bit)
        if (s_table[bit].handler && (s_table[bit].services & SVC_QUIET)) bits |= 1ull << bit;
    return bits;
}();

i32 aiSendMessage(PropRecord* object, i32 code, void* argPtr, i32 arg) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) {
        g_aiLastMayHaveWritten = false;
        return 0;
    }
    // Most of a frame's messages (the look, the pre-update, the turn) meet no stage before the
    // default handler that acts on them: nothing would be called before it, which answers
    // (or, for a code it does not act on, the chain's 0).
    if (!aiMessagePreActs(code) && aiChainQuiet(chr)) return aiQuietChainAnswer(chr, object, code, argPtr);
    return sendNoted(chr, object, code, argPtr, arg);
}

i32 aiSendLookMessage(ChrRecord* chr, PropRecord* object) {
    // The record must be the object's own, as aiSendMessage would find it.
    if (!chr || chrRecordOf(object) != chr) return aiSendMessage(object, AIMSG_LOOK, nullptr, 0);
    return aiSendMessageOf<AIMSG_LOOK>(chr, object, nullptr);
}

void aiBehaviourUpdateDispatch(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    if (!(chr->moveMode & CHR_MOVE_DYING) && (chr->flags2 & FLAGS2_DESK_SITTER) && !aiBehaviourIs(chr, AIB_RUN_SCRIPTS) &&
        !aiBehaviourIs(chr, AIB_SEATED)) {
        aiDeskSitterUpdate(object);
        return;
    }
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    if (aiCurrentIn(chr, POWER_WATCH_LO, POWER_WATCH_HI) && !(chr->kind & POWER_WATCH_KINDS) &&
        !(def && (def->w[DEF_FLAGS_B] & DEF_FLAGS_B_NO_POWER_WATCH)))
        aiPowerWatch(object);
    if (aiSendMessageOf<AIMSG_PRE_UPDATE>(chr, object, nullptr) == -1) return;
    const i32 bit = singleBit(aiCurrent(chr));
    if (bit < 0 || !hasRow(bit)) return;  // no behaviour, or several bits: nothing runs
    const AiBehaviourRow& row = s_table[bit];
    if (row.services & SVC_MOVE) aiMoveByAnimation(object);
    if (row.services & SVC_TURN) aiTurnService(object);
    if (bit == AIB_RESUME_DEFAULT) aiResumeDefaultUpdate(chr);
    else if (bit == AIB_WAIT_BELOW) waitBelowUpdate(chr)(object);
    else if (row.update) row.update(object);
    if ((row.services & SVC_LOCO) && chrRecordOf(object) == chr) aiLocomotionAnim(object);
}
