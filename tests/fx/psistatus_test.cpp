// The power status of a character on its own, without a level: begin, end and release, the
// charged attack's stages over time, the projection look's operations and the stage tests
// while no player's projection power runs.
#include <gtest/gtest.h>

#include "character/chrrecord.h"
#include "fx/fxcalllog.h"
#include "fx/psistatus.h"
#include "vm/script_cutscene.h"
#include "vm/vm.h"


namespace {

// In static storage: the records are addressed by 32-bit fields.
ChrRecord s_owners[2];
// Only its address is used: a status with a non-null projectile counts as having a shot in flight.
u32 s_projectile;

// Slot 0 serves as the player and slot 5 as another character. The constructor sets only the
// slots, so anything else written to the static records would carry over from one test to the
// next.
struct Owners {
    ChrRecord* player = &s_owners[0];
    ChrRecord* other = &s_owners[1];
    Owners() { player->slot = 0, other->slot = 5; }
};

// Gives each case a status with no kind and stage 0, so that a test can set just the fields it
// depends on. The owner may be null.
PsiFxStatus fresh(ChrRecord* owner) {
    PsiFxStatus s{};
    fxPsiStatusInit(&s, owner);
    return s;
}

// Runs the attack's stages for frames of 1/64 s (sums of them are exact).
void attackFrames(PsiFxStatus* s, i32 frames) {
    // 1/64 is a power of two, so 16 frames make exactly 0.25 s and 32 exactly 0.5 s; the tests of
    // strict limits rely on landing on these values without rounding.
    for (i32 i = 0; i < frames; ++i) fxPsiAttackStages(s, 1.0f / 64.0f);
}

TEST(PsiStatus, InitAndResetLeaveNoKindAndKeepTheOwner) {
    Owners o;
    PsiFxStatus s{};
    // Dirties the fields first, so the checks below prove that init writes them and does not rely
    // on zeroed memory.
    s.flags = PSIFX_GLOW | PSIFX_SCRIPT, s.stage = 3, s.level = 0.5f, s.glow = 1.0f;
    fxPsiStatusInit(&s, o.other);
    EXPECT_EQ(s.owner.get(), o.other);
    EXPECT_EQ(s.kind, -1);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.stage, 0);
    EXPECT_EQ(s.level, 0.0f);
    s.kind = 2, s.flags = PSIFX_GLOW | PSIFX_SCRIPT, s.stage = 4, s.intensity = 0.5f, s.level = 0.7f;
    fxPsiStatusReset(&s);
    EXPECT_EQ(s.kind, -1);
    EXPECT_EQ(s.flags, PSIFX_SCRIPT) << "only the glow request is dropped";
    EXPECT_EQ(s.intensity, 0.0f);
    EXPECT_EQ(s.level, 0.7f);
    EXPECT_EQ(s.owner.get(), o.other);
}

TEST(PsiStatus, BeginRefusesWhileAStageIsSetAndForKindsWithoutALook) {
    // One row holds the stage and kind going in, then the result and the fields coming out. A
    // refused begin must leave kind -1 and the stage as it was.
    struct Case {
        i32 stageBefore, kind, started, kindAfter, stageAfter, stateAfter;
        f32 levelAfter;
    };
    const Case cases[] = {
        {0, 1, 0, -1, 0, 0, 0.25f}, {0, 5, 0, -1, 0, 0, 0.25f}, {0, 6, 0, -1, 0, 0, 0.25f}, {0, 7, 0, -1, 0, 0, 0.25f},
        {0, 10, 0, -1, 0, 0, 0.25f}, {0, -1, 0, -1, 0, 0, 0.25f},
        {0, 2, 1, 2, 0, 1, 0.0f},  {0, 3, 1, 3, 0, 1, 0.0f},   {0, 4, 1, 4, 1, 1, 1.0f},
        {0, 8, 1, 8, 1, 0, 0.0f},  // the charged kinds keep the state
        {0, 9, 1, 9, 1, 0, 0.0f},  {3, 2, 0, -1, 3, 0, 0.25f}, {8, 8, 0, -1, 8, 0, 0.25f},
    };
    Owners o;
    for (const Case& c : cases) {
        PsiFxStatus s = fresh(o.other);
        // The level starts at 0.25, which no successful begin produces: a start leaves 0.0 or 1.0,
        // so a refusal that touched the level would show.
        s.stage = c.stageBefore, s.level = 0.25f;
        EXPECT_EQ(fxPsiStatusBegin(&s, c.kind), c.started) << "kind " << c.kind << " stage " << c.stageBefore;
        EXPECT_EQ(s.kind, c.kindAfter) << c.kind;
        EXPECT_EQ(s.stage, c.stageAfter) << c.kind;
        EXPECT_EQ(s.state, c.stateAfter) << c.kind;
        EXPECT_EQ(s.level, c.levelAfter) << c.kind;
    }
    EXPECT_EQ(fxPsiStatusBegin(nullptr, 2), 0);
}

TEST(PsiStatus, EndFallsTheRampedKindsAndClearsTheStageOfEveryKind) {
    Owners o;
    for (i32 kind : {2, 3, 4, 8, 9, 0}) {
        PsiFxStatus s = fresh(o.other);
        s.kind = kind, s.state = 2, s.stage = 4, s.flags = PSIFX_GLOW | PSIFX_SCRIPT;
        fxPsiStatusEnd(&s);
        // Kinds 2 to 4 go to state 3 and fall from there; the others keep the 2 set above.
        EXPECT_EQ(s.state, kind >= 2 && kind <= 4 ? 3 : 2) << kind;
        EXPECT_EQ(s.stage, 0) << kind;
        EXPECT_EQ(s.flags, PSIFX_SCRIPT) << kind;
        EXPECT_EQ(s.kind, kind) << "the update takes the kind away once faded";
    }
}

TEST(PsiStatus, ReleaseMovesAChargingKindOnExceptFromTheFirstStep) {
    struct Case {
        i32 kind, stage, result, stageAfter;
    };
    // The result is the stage after the release, or 0 if there was nothing to release. From stages
    // 2 to 4 the release adds 3, so 2 gives 5 and 4 gives 7, while stage 1 is reported but not
    // left.
    const Case cases[] = {{8, 1, 1, 1}, {8, 2, 5, 5}, {8, 4, 7, 7}, {9, 3, 6, 6}, {8, 5, 0, 5},
                          {8, 0, 0, 0}, {2, 4, 0, 4}, {4, 2, 0, 2}};
    Owners o;
    for (const Case& c : cases) {
        PsiFxStatus s = fresh(o.other);
        s.kind = c.kind, s.stage = c.stage;
        // Charging and charge level are read before the release, because the release moves the
        // stage out of the 1 to 4 range they depend on.
        EXPECT_EQ(fxPsiStatusCharging(&s), (c.kind == 8 || c.kind == 9) && c.stage >= 1 && c.stage <= 4);
        EXPECT_EQ(fxPsiStatusChargeLevel(&s), fxPsiStatusCharging(&s) ? c.stage - 1 : 0);
        EXPECT_EQ(fxPsiStatusRelease(&s), c.result) << c.kind << "/" << c.stage;
        EXPECT_EQ(s.stage, c.stageAfter) << c.kind << "/" << c.stage;
        // Uses the stage after the release: kind 8 at stage 5 counts as fired although its release
        // returned 0.
        EXPECT_EQ(fxPsiStatusFired(&s), (c.kind == 8 || c.kind == 9) && s.stage >= 5);
    }
}

TEST(PsiStatus, TheChargedAttackChargesIsHeldFiresAndGlowsAfter) {
    Owners o;
    PsiFxStatus s = fresh(o.other);
    s.kind = 8, s.stage = 1;
    attackFrames(&s, 20);
    EXPECT_EQ(fxPsiStatusRelease(&s), 1) << "released in the first 0.45 s: stays charging";
    // 20 + 8 frames are 0.4375 s, still under the 0.45 s limit; the next frame makes 0.453125 s
    // and moves stage 1 straight to 4, past 2 and 3.
    attackFrames(&s, 8);
    EXPECT_EQ(s.stage, 1) << "0.4375 s";
    attackFrames(&s, 1);
    EXPECT_EQ(s.stage, 4);
    attackFrames(&s, 100);
    EXPECT_EQ(s.stage, 4) << "held until released";
    EXPECT_EQ(fxPsiStatusRelease(&s), 7);
    fxCallLogClear();
    // Must be set before the firing frame: stage 10 is left once the projectile field is null, so
    // the wait below would otherwise not be tested.
    s.projectile = &s_projectile;  // a projectile in flight
    attackFrames(&s, 1);
    EXPECT_EQ(fxCallLogCount("fxPsiAttackFire"), 1);
    EXPECT_EQ(s.stage, 10);
    attackFrames(&s, 30);
    EXPECT_EQ(s.stage, 10) << "waits for its projectile";
    s.projectile = nullptr;
    attackFrames(&s, 1);
    EXPECT_EQ(s.stage, 13);
    EXPECT_EQ(s.level, 0.0f);
    // 16 frames are exactly 0.25 s and the limit must be exceeded, so the 17th frame is the one
    // that returns the stage to 0.
    attackFrames(&s, 16);
    EXPECT_EQ(s.stage, 13) << "0.25 s of after-glow, not above it";
    attackFrames(&s, 1);
    EXPECT_EQ(s.stage, 0);
    EXPECT_EQ(fxCallLogCount("fxPsiAttackFire"), 1);
}

TEST(PsiStatus, TheAttackStepsAndACutsceneRelease) {
    Owners o;
    PsiFxStatus s = fresh(o.other);
    s.kind = 8, s.stage = 2;
    attackFrames(&s, 32);
    EXPECT_EQ(s.stage, 2) << "0.5 s, not above it";
    attackFrames(&s, 1);
    EXPECT_EQ(s.stage, 3) << "the 0.5 s steps";
    ScriptCutscene cutscene;
    // Asserted together with the next check, since without a running cutscene the charge would
    // stop at stage 4 and the last check would fail for the wrong reason.
    ASSERT_TRUE(cutscene.begin(0.0f));
    ASSERT_NE(vmIsCutsceneRunning(), 0u);
    PsiFxStatus c = fresh(o.other);
    c.kind = 8, c.stage = 1;
    // The same 29 frames that end at stage 4 outside a cutscene.
    attackFrames(&c, 29);
    cutscene.end();
    EXPECT_EQ(c.stage, 7) << "charged during a cutscene: released at once";
}

TEST(PsiStatus, ProjectionOperationsTouchOnlyAProjectionRecordExceptShowAndHold) {
    Owners o;
    PsiFxStatus s = fresh(o.other);
    // Full intensity meets the fade-in's own condition, so its refusal here can only come from the
    // kind.
    s.kind = 2, s.stage = 3, s.intensity = 1.0f;
    fxPsiProjectionClear(&s);
    fxPsiProjectionStop(&s);
    fxPsiProjectionRelease(&s, 1);
    fxPsiProjectionFadeIn(&s);
    EXPECT_EQ(s.kind, 2);
    EXPECT_EQ(s.stage, 3);
    // Show takes over a record of another kind and overwrites its stage, state and level, where
    // the four calls above left it alone.
    fxPsiProjectionShow(&s);
    EXPECT_EQ(s.kind, 4);
    EXPECT_EQ(s.stage, 1);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.level, 1.0f);
    fxPsiProjectionFadeOut(&s);
    EXPECT_EQ(s.stage, 6);
    s.intensity = 0.5f;
    fxPsiProjectionFadeIn(&s);
    EXPECT_EQ(s.stage, 6) << "fades only at full intensity";
    fxPsiProjectionStop(&s);
    EXPECT_EQ(s.kind, -1);
    EXPECT_EQ(s.stage, 0);
    // Hold also works on the record just stopped, and marks it as a script's.
    fxPsiProjectionHold(&s, 0);
    EXPECT_EQ(s.kind, 4);
    EXPECT_EQ(s.flags & PSIFX_SCRIPT, PSIFX_SCRIPT);
    EXPECT_EQ(s.stage, 5);
    EXPECT_EQ(s.level, 0.0f);
    // With 0 the look goes to the fade-out stage and keeps its kind; with 1 the record is dropped
    // at once, script flag included.
    fxPsiProjectionRelease(&s, 0);
    EXPECT_EQ(s.stage, 6);
    EXPECT_EQ(s.kind, 4);
    fxPsiProjectionRelease(&s, 1);
    EXPECT_EQ(s.kind, -1);
    EXPECT_EQ(s.flags & PSIFX_SCRIPT, 0u);
}

TEST(PsiStatus, StageTestsWithoutTheProjectionPowerRunning) {
    Owners o;
    struct Case {
        ChrRecord* owner;
        i32 kind, stage;
        bool inStage;
    };
    // Only kind 4 at stage 3 or 4 passes, with or without an owner.
    const Case cases[] = {{o.player, 4, 2, false}, {o.player, 4, 3, true}, {o.player, 4, 4, true},
                          {o.player, 4, 5, false}, {nullptr, 4, 3, true},       {o.other, 4, 2, false},
                          {o.other, 4, 4, true},   {o.other, 2, 4, false}};
    for (const Case& c : cases) {
        PsiFxStatus s = fresh(c.owner);
        s.kind = c.kind, s.stage = c.stage;
        EXPECT_EQ(fxPsiProjectionStage(&s), c.inStage) << c.kind << "/" << c.stage;
        // This test ignores the kind: the last row, kind 2 at stage 4, passes here but fails the
        // check above.
        EXPECT_EQ(fxPsiStageIs4(&s), c.stage == 4);
    }
    PsiFxStatus s = fresh(o.player);
    s.kind = 4, s.stage = 3, s.level = 0.5f;
    EXPECT_FALSE(fxPsiProjectionAdvance(&s)) << "0.5 is not above it";
    EXPECT_EQ(s.stage, 3);
    s.level = 0.5001f;
    EXPECT_TRUE(fxPsiProjectionAdvance(&s));
    EXPECT_EQ(s.stage, 4);
    EXPECT_EQ(s.level, 0.0f);
    // Well above the 0.5 threshold, so the refusal is due to stage 4 alone.
    s.level = 0.9f;
    EXPECT_FALSE(fxPsiProjectionAdvance(&s)) << "only from stages 2 and 3";
    fxPsiProjectionRestart(&s);
    EXPECT_EQ(s.stage, 3) << "the player's power is not starting";
    EXPECT_EQ(s.level, 0.0f);
    // Restart clears the level for any kind here, but sets the stage back only for kind 4.
    s.kind = 2, s.stage = 6, s.level = 0.4f;
    fxPsiProjectionRestart(&s);
    EXPECT_EQ(s.stage, 6) << "other kinds keep their stage";
    EXPECT_EQ(s.level, 0.0f);
}

TEST(PsiStatus, FadesOfStagesFiveAndSix) {
    Owners o;
    PsiFxStatus s = fresh(o.other);
    s.kind = 4, s.stage = 6, s.level = 0.1f, s.state = 2, s.intensity = 1.0f;
    // 0.1 - 0.25 would be negative, so the level is clamped to 0.
    fxPsiStatusFade(&s, 0.25f);
    EXPECT_EQ(s.level, 0.0f);
    EXPECT_EQ(s.kind, 4) << "not held by a script: only the level goes";
    EXPECT_EQ(s.stage, 6);
    // The level is refilled because the fade above emptied it; the script flag is then the only
    // difference between the two runs.
    s.level = 0.1f, s.flags = PSIFX_SCRIPT;
    fxPsiStatusFade(&s, 0.25f);
    EXPECT_EQ(s.kind, -1) << "a script's record ends with its fade-out";
    EXPECT_EQ(s.stage, 0);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.intensity, 0.0f);
    EXPECT_EQ(s.flags, 0u);
    // The kind is set again since the finished fade-out removed it. 0.9 + 0.25 passes 1.0 and is
    // clamped there.
    s.kind = 4, s.stage = 5, s.level = 0.9f;
    fxPsiStatusFade(&s, 0.25f);
    EXPECT_EQ(s.level, 1.0f);
    fxPsiStatusFade(&s, 0.25f);
    EXPECT_EQ(s.level, 1.0f) << "at 1.0 it stays";
    s.stage = 3, s.level = 0.5f;
    fxPsiStatusFade(&s, 0.25f);
    EXPECT_EQ(s.level, 0.5f) << "other stages: nothing";
}

TEST(PsiStatus, TheStatusLiesInTheCharactersVisualBlock) {
    ChrRecord* c = &s_owners[0];
    PsiFxStatus* s = fxPsiStatusOf(c);
    const u8* at = reinterpret_cast<const u8*>(s);
    // The status must start behind the first CHRFX_RECORD_BYTES of the block and end inside it, so
    // a larger PsiFxStatus that no longer fits fails here.
    EXPECT_GE(at, c->fxBlock + CHRFX_RECORD_BYTES);
    EXPECT_LE(at + sizeof(PsiFxStatus), c->fxBlock + sizeof c->fxBlock);
    EXPECT_EQ(fxPsiStatusOf(nullptr), nullptr);
    EXPECT_EQ(fxPsiStatusOfProp(nullptr), nullptr);
}

}  // namespace
