// The behaviour word and its deferred switch, the message chain and its fixed handlers, and
// the behaviour switch.
#include "enemy/aitest.h"

#include "character/damage.h"
#include "game/stats.h"
#include "player/player.h"

namespace {

// Adds nothing to AiTest but a name of its own. The tests of a switch share one shape:
// aiSetBehaviourBit records a request in the pending word, aiApplyPendingBehaviour makes it
// current and sends the messages, and the test then reads the record and heard(). Leave out the
// apply and the current word stays as it was.
class AiBehaviourTest : public AiTest {};

u64 word(i32 bit) { return aiBit(bit); }

// ---- The behaviour word ---------------------------------------------------------------------------

TEST_F(AiBehaviourTest, TwoRequestsBeforeAnUpdateMakeOneSwitchToTheSecond) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_SPAWNED);
    aiSetBehaviourBit(c, AIB_COWER);
    // Overwrites the cowering request, which is still pending. Cowering therefore never becomes
    // current, and the switch below sends two messages rather than four.
    aiSetBehaviourBit(c, AIB_RETURN);
    EXPECT_EQ(curWord(c), word(AIB_SPAWNED)) << "a request waits for the update";
    aiApplyPendingBehaviour(c->obj.get());
    EXPECT_EQ(curWord(c), word(AIB_RETURN));
    EXPECT_EQ(aiWord(c->prevBehaviour), word(AIB_SPAWNED));
    ASSERT_EQ(heard().size(), 2u);
    EXPECT_EQ(heard()[0].code, AIMSG_LEAVING);
    EXPECT_EQ(heard()[0].behaviour, word(AIB_SPAWNED)) << "the old behaviour is current while it hears it ends";
    EXPECT_EQ(heard()[1].code, AIMSG_ENTERED);
    EXPECT_EQ(heard()[1].behaviour, word(AIB_RETURN));
    EXPECT_EQ(c->debugLetter[0], 'r');
}

TEST_F(AiBehaviourTest, APendingDeathBlocksOtherRequestsUntilItIsCurrent) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    aiSetBehaviourBit(c, AIB_DEAD);
    // The block depends on the pending word, so the same request is made on both sides of the
    // apply: dropped here, taken once the death has become current.
    aiSetBehaviourBit(c, AIB_INVESTIGATE);
    EXPECT_EQ(pendWord(c), word(AIB_DEAD)) << "ignored while the death is pending";
    aiApplyPendingBehaviour(c->obj.get());
    aiSetBehaviourBit(c, AIB_INVESTIGATE);
    EXPECT_EQ(pendWord(c), word(AIB_INVESTIGATE)) << "accepted once dead";
}

TEST_F(AiBehaviourTest, TheSameBehaviourAgainSwitchesNothingButResetsTheStartWords) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    // Three marks that tell the two effects apart: the time of 3.0 must survive because no switch
    // happens, while the step of 7 and the resume flag must be gone.
    c->behaviourTime = 3.0f;
    c->initialStep = 7;
    c->flags3 |= AI_FLAGS3_RESUME;
    aiSetBehaviourBit(c, AIB_RETURN);
    aiApplyPendingBehaviour(c->obj.get());
    EXPECT_TRUE(heard().empty());
    EXPECT_FLOAT_EQ(c->behaviourTime, 3.0f);
    EXPECT_EQ(c->initialStep, 0u);
    EXPECT_FALSE(c->flags3 & AI_FLAGS3_RESUME);
}

TEST_F(AiBehaviourTest, AStepChangeResetsTheStepTimeAndAnEqualStepDoesNot) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    c->step = 2;
    c->stepTime = 1.5f;
    aiSetBehaviourStep(c, 2);
    EXPECT_FLOAT_EQ(c->stepTime, 1.5f);
    // A real change from 2 to 3 moves the old step into prevStep and starts the step time again
    // from 0; the equal request above left 1.5 standing.
    aiSetBehaviourStep(c, 3);
    EXPECT_FLOAT_EQ(c->stepTime, 0.0f);
    EXPECT_EQ(c->prevStep, 2u);
    EXPECT_EQ(c->step, 3u);
}

TEST_F(AiBehaviourTest, DormancyLeavesAndRejoinsTheActiveList) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    ASSERT_EQ(aiActiveCount(), 1);
    aiSetBehaviourBit(c, AIB_DORMANT);
    aiApplyPendingBehaviour(c->obj.get());
    EXPECT_EQ(aiActiveCount(), 0);
    EXPECT_TRUE(c->flags1 & AI_FLAGS1_DORMANT);
    // A dormant character still takes requests, so an ordinary switch to another behaviour is
    // enough to wake it and bring the count from 0 back to 1.
    aiSetBehaviourBit(c, AIB_RETURN);
    aiApplyPendingBehaviour(c->obj.get());
    EXPECT_EQ(aiActiveCount(), 1);
}

TEST_F(AiBehaviourTest, HandlerDispatchComparesTheWholeWord) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    // Behaviour 37's handler is empty; a word of two bits and a bit without a handler answer 0.
    EXPECT_EQ(aiBehaviourHandlerDispatch(c->obj.get(), 0x3, 0, AIMSG_TURN, nullptr, 0), 0);
    // The word is passed as two 32-bit halves. 0x3 has two bits set and so matches no single
    // behaviour, even if one of its bits would; 0x10 is one bit with no handler behind it.
    EXPECT_EQ(aiBehaviourHandlerDispatch(c->obj.get(), 0x10, 0, AIMSG_TURN, nullptr, 0), 0);
    EXPECT_STREQ(aiBehaviourName(0x3, 0), "");
    EXPECT_STREQ(aiBehaviourName(0, 0x20), "seated");
}

// ---- The chain --------------------------------------------------------------------------------------

TEST_F(AiBehaviourTest, AnOwnAnswerOfMinusTwoReachesTheDefaultAndTheSenderSeesZero) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    c->kind = 0x8;  // the default handler of message 13 marks the ignored events of this kind
    // Cleared first, so that the mask expected below can come only from the default handler, the
    // last link of the chain.
    c->word2708 = 0;
    answers() = {{AIMSG_SPAWNED, AIMSG_GO_ON}};
    EXPECT_EQ(aiSendMessage(c->obj.get(), AIMSG_SPAWNED, nullptr, 0), 0);
    EXPECT_EQ(c->word2708, 0xef7fdf86u) << "the default handler ran";
}

TEST_F(AiBehaviourTest, AnOwnAnswerOfMinusOneEndsTheChainAfterThePreHandler) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    c->kind = 0x8;
    c->word2708 = 0;
    // A value the tick counter does not hold in this test. Finding 500 in the second slot shows
    // that the pre-handler copied gameLevelTicks there, although the character's own answer of -1
    // then ended the chain.
    c->ticks2768[0] = c->ticks2768[1] = -666;
    answers() = {{AIMSG_SPAWNED, -1}, {AIMSG_PLAYER_SEES, -1}};
    gameLevelTicks = 500;
    EXPECT_EQ(aiSendMessage(c->obj.get(), AIMSG_PLAYER_SEES, nullptr, 0), -1);
    EXPECT_EQ(c->ticks2768[1], 500) << "the pre-handler notes every sighting by the player";
    // The same message and kind as in the test before, but answered with -1 instead of -2: the
    // sender gets the -1 back unchanged and word2708 stays 0.
    EXPECT_EQ(aiSendMessage(c->obj.get(), AIMSG_SPAWNED, nullptr, 0), -1);
    EXPECT_EQ(c->word2708, 0u) << "the default handler did not run";
}

TEST_F(AiBehaviourTest, PreUpdateAnsweredMinusOneSkipsTheWholeUpdate) {
    for (i32 answer : {0, -1}) {
        heard().clear();
        // Answer 0 uses slot 1 and answer -1 uses slot 2, so the second round starts with a fresh
        // character.
        ChrRecord* c = spawn(1 + (answer ? 1 : 0), 0.0f, 0.0f, AIB_RETURN);
        answers() = {{AIMSG_PRE_UPDATE, answer}};
        // Cleared so that bit 0x100000 can be set only by the update under test.
        c->flags1 = 0;
        const f32 yaw = c->obj->yaw2;
        c->aiPos[0] = 10.0f;  // a move point to turn to
        aiBehaviourUpdateDispatch(c->obj.get());
        EXPECT_EQ(countHeard(AIMSG_PRE_UPDATE), 1);
        if (answer == -1) {
            EXPECT_FALSE(c->flags1 & 0x100000) << "no update";
            EXPECT_FLOAT_EQ(c->obj->yaw2, yaw) << "no turn service";
        } else {
            EXPECT_TRUE(c->flags1 & 0x100000) << "the return update marks the character returning";
        }
    }
}

TEST_F(AiBehaviourTest, ADeskSitterOutsideScriptsAndSeatsRunsOnlyItsDeskUpdate) {
    struct Case {
        i32 behaviour;
        bool dispatched;
    };
    // The flag set in the loop makes each character a desk sitter. The pre-update message serves
    // as the probe: a count of 0 means the dispatch turned off to the desk update before asking
    // the character.
    const Case cases[] = {{AIB_RETURN, false}, {AIB_RUN_SCRIPTS, true}, {AIB_SEATED, true}};
    i32 slot = 1;
    for (const Case& k : cases) {
        heard().clear();
        ChrRecord* c = spawn(slot++, 0.0f, 0.0f, k.behaviour);
        c->flags2 |= 0x8000;
        aiBehaviourUpdateDispatch(c->obj.get());
        EXPECT_EQ(countHeard(AIMSG_PRE_UPDATE), k.dispatched ? 1 : 0) << k.behaviour;
    }
}

// ---- The default handler ------------------------------------------------------------------------------

TEST_F(AiBehaviourTest, DefaultHandlerAnswers) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN, false);
    PropRecord* o = c->obj.get();
    DamageRecord d{};
    d.projType = 47;
    d.amount = 2.0f;
    // Immunity by the second flag word, none otherwise.
    c->flags2 |= 0x4;
    EXPECT_EQ(aiSendMessage(o, AIMSG_DAMAGE_IMMUNE, nullptr, 0), -1);
    c->flags2 &= ~0x4u;
    EXPECT_EQ(aiSendMessage(o, AIMSG_DAMAGE_IMMUNE, nullptr, 0), 0);
    // A hit without a record; a head shot turned harmless; a hit from nobody refused.
    EXPECT_EQ(aiSendMessage(o, AIMSG_DAMAGE, nullptr, 0), 0);
    c->flags3 |= 0x400000;
    EXPECT_EQ(aiSendMessage(o, AIMSG_DAMAGE, &d, 0), 0);
    // The handler rewrites the sender's own record: type 47 becomes 1 and amount 2.0 becomes 0.0.
    // The answer is still 0, so the hit goes on, but without harm.
    EXPECT_EQ(d.projType, 1);
    EXPECT_FLOAT_EQ(d.amount, 0.0f);
    c->flags1 |= 0x8000 | 0x20000000;
    EXPECT_EQ(aiSendMessage(o, AIMSG_DAMAGE, &d, 0), -1);
    c->flags1 = 0;
    // Characters that do not fight do not pursue what they notice.
    c->kind = 0x2;
    EXPECT_EQ(aiSendMessage(o, AIMSG_TARGET_NOTICED, nullptr, 0), -1);
    c->kind = 0;
    EXPECT_EQ(aiSendMessage(o, AIMSG_TARGET_NOTICED, nullptr, 0), 0);
    // Dying is put off while a knock-down is pending.
    aiSetBehaviourBit(c, AIB_KNOCKED_DOWN);
    // Only the pending state delays death. After the apply below the knock-down is current, and
    // the same message is answered with 0.
    EXPECT_EQ(aiSendMessage(o, AIMSG_DYING, nullptr, 0), -1);
    aiApplyPendingBehaviour(o);
    EXPECT_EQ(aiSendMessage(o, AIMSG_DYING, nullptr, 0), 0);
    // The turn: a character that may steer answers with a turn; one that is busy does not.
    f32 turn = 99.0f;
    // The message's data pointer is an output here. The turn starts at 99, outside the accepted
    // range, so a handler that answers without writing it fails; a written turn must be above 0
    // and no more than the 40 still to go.
    c->moveTurnDiff = 40.0f;
    c->flags2 |= 0x400;  // steering
    EXPECT_EQ(aiSendMessage(o, AIMSG_TURN, &turn, 0), -1);
    EXPECT_GT(turn, 0.0f);
    EXPECT_LE(turn, 40.0f);
    // The steering bit 0x400 is still set, so this shows that the busy bit wins over it.
    c->flags2 |= 0x200;
    EXPECT_EQ(aiSendMessage(o, AIMSG_TURN, &turn, 0), 0);
}

TEST_F(AiBehaviourTest, HealingSavesTheBehaviourOnlyFromTheListedOnes) {
    struct Case {
        i32 behaviour;
        i32 answer;
    };
    const Case cases[] = {{AIB_FIGHT, -1}, {AIB_BOUNDARY, -1}, {AIB_FOLLOW, -1}, {AIB_RETURN, 0}, {AIB_SEATED, 0}};
    i32 slot = 1;
    for (const Case& k : cases) {
        ChrRecord* c = spawn(slot++, 0.0f, 0.0f, k.behaviour, false);
        c->step = 5;
        f32 health = 0.005f;
        EXPECT_EQ(aiSendMessage(c->obj.get(), AIMSG_PSI_HEAL, &health, 0), k.answer) << k.behaviour;
        // An answer of -1 means the handler took the heal over: it stored behaviour and step as
        // the point to resume from, then requested the healed behaviour.
        if (k.answer == -1) {
            EXPECT_EQ(aiWord(c->savedBehaviour), aiBit(k.behaviour));
            EXPECT_EQ(c->savedStep, 5u);
            EXPECT_EQ(pendWord(c), aiBit(AIB_HEALED));
        }
    }
}

TEST_F(AiBehaviourTest, AProvokedKindHitByThePrimaryPlayerSetsTheFlagAndTheChainGoesOn) {
    // The primary player's character in slot 0.
    PropRecord* po = chrSpawn(0, 0, 0, 2.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0, 0);
    ASSERT_NE(po, nullptr);
    playerReset();
    PlayerRecord* p = playerGet(0);
    ASSERT_NE(p, nullptr);
    // This link makes the spawned character the primary player's own, which is how the attacker in
    // the damage record is recognised.
    p->chrProp = po;
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    c->kind = 0x40;
    aiSetProvoked(0);
    DamageRecord d{};
    d.attacker = po;
    aiSendMessage(c->obj.get(), AIMSG_HURT, &d, 0);
    EXPECT_EQ(aiGetProvoked(), 1u);
    // The character's own handler heard the hit as well, so setting the flag does not end the
    // chain.
    EXPECT_EQ(countHeard(AIMSG_HURT), 1);
    // A hit from anyone else provokes nothing.
    aiSetProvoked(0);
    d.attacker = c->obj;
    aiSendMessage(c->obj.get(), AIMSG_HURT, &d, 0);
    EXPECT_EQ(aiGetProvoked(), 0u);
    // Unlinked before the level end, so that the player record no longer points at this test's
    // character.
    p->chrProp = nullptr;
    playerLevelEnd();
}

// ---- The switch ------------------------------------------------------------------------------------

PropRecord* s_chosen = nullptr;
// The chooser and the handler are plain function pointers and cannot capture anything, so they
// report to the test through these file-level variables, which it must reset before the switch.
bool s_chooserRan = false;
PropRecord* recordingChooser(PropRecord*) {
    s_chooserRan = true;
    return s_chosen;
}
bool s_chosenBeforeEntry = false;
// Copies s_chooserRan at the moment of entry. A chooser that ran later would still set its own
// flag but leave this copy false, which is how the order is proved.
i32 entryHandler(PropRecord*, u32 code, void*, i32) {
    if (code == AIMSG_ENTERED) s_chosenBeforeEntry = s_chooserRan;
    return 0;
}

TEST_F(AiBehaviourTest, LeavingTheReelChoosesTheTargetBeforeTheEntry) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_REELING);
    ChrRecord* other = spawn(2, 3.0f, 0.0f, AIB_RETURN);
    // Static because the character keeps a pointer to it after the test body has ended.
    static ChrSpawnDef def{};
    def.w[25] = static_cast<u32>(reinterpret_cast<uptr>(&recordingChooser));
    c->def = &def;
    s_chosen = other->obj.get();
    s_chooserRan = s_chosenBeforeEntry = false;
    c->msgHandler = entryHandler;
    aiSetBehaviourBit(c, AIB_FIGHT);
    aiApplyPendingBehaviour(c->obj.get());
    EXPECT_TRUE(s_chosenBeforeEntry);
    EXPECT_EQ(c->target.get(), other->obj.get());
}

TEST_F(AiBehaviourTest, AResumptionKeepsTheRouteAndSendsResumed) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    c->savedBehaviour[0] = static_cast<u32>(aiBit(AIB_COWER));
    c->savedStep = 4;
    c->zoneStepsLeft = 3;
    // Requests the saved behaviour as a resumption. The apply then restores step 4, sends RESUMED
    // in place of ENTERED and uses up the resume flag.
    aiReturnToSavedBehaviour(c->obj.get());
    aiApplyPendingBehaviour(c->obj.get());
    EXPECT_EQ(curWord(c), aiBit(AIB_COWER));
    EXPECT_EQ(c->step, 4u) << "cowering resumes at its saved step";
    EXPECT_EQ(c->zoneStepsLeft, 3) << "the route is kept";
    EXPECT_EQ(countHeard(AIMSG_RESUMED), 1);
    EXPECT_EQ(countHeard(AIMSG_ENTERED), 0);
    EXPECT_FALSE(c->flags3 & AI_FLAGS3_RESUME);
    // A fresh start of the same behaviour from elsewhere clears the route.
    aiSetBehaviourBit(c, AIB_RETURN);
    aiApplyPendingBehaviour(c->obj.get());
    // Set again after the switch to RETURN, so that the 0 below comes from the fresh entry into
    // cowering.
    c->zoneStepsLeft = 3;
    aiSetBehaviourBit(c, AIB_COWER);
    aiApplyPendingBehaviour(c->obj.get());
    EXPECT_EQ(c->zoneStepsLeft, 0);
}

TEST_F(AiBehaviourTest, TheReservedPadIsKeptByTheMaskOfTheSwitch) {
    // Bit 17 (using a switch) keeps the reserved pad: the mask holds it although the list of
    // pad-keeping behaviours leaves it out.
    struct Case {
        i32 behaviour;
        bool kept;
    };
    const Case cases[] = {{AIB_USE_SWITCH, true}, {AIB_RETURN, true}, {AIB_SEATED, true}, {AIB_COWER, false},
                          {AIB_INVESTIGATE, false}};
    i32 slot = 1;
    for (const Case& k : cases) {
        ChrRecord* c = spawn(slot++, 0.0f, 0.0f, AIB_SPAWNED);
        PadRecord* pad = padGetByNumber(1);
        // All rounds share pad 1, and a round that does not keep the pad ends with this bit clear,
        // so it is set anew each time.
        pad->flags |= 0x40000000;
        c->useRecord = pad;
        aiSetBehaviourBit(c, k.behaviour);
        aiApplyPendingBehaviour(c->obj.get());
        EXPECT_EQ(c->useRecord.get() != nullptr, k.kept) << k.behaviour;
        // A reservation has two sides, the character's useRecord and the bit on the pad. They must
        // be kept or dropped together, or the pad would stay reserved with nobody using it.
        EXPECT_EQ((pad->flags & 0x40000000) != 0, k.kept) << k.behaviour;
    }
}

TEST_F(AiBehaviourTest, AShotFromNoCharacterDoesNotRestartAnInvestigation) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_INVESTIGATE);
    // A step other than 0, so that a restart of the investigation would show. The record names no
    // attacker; the hit is still reported once as HURT, but the step stays 9.
    c->step = 9;
    DamageRecord d{};
    aiOnShot(c->obj.get(), 0, &d);
    EXPECT_EQ(countHeard(AIMSG_HURT), 1);
    EXPECT_EQ(pendWord(c), aiBit(AIB_INVESTIGATE));
    EXPECT_EQ(c->step, 9u);
}

}  // namespace
