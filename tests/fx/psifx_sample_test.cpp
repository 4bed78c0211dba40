// The power visuals on the sample level: the stage tests while the player's projection runs, the
// reticle kinds, the marked characters, the blast ring, the update's pulse, run-out and drained
// overlays and status ramps, the hit marker and its shell, and the breaking monitor's callbacks.
#include "player/player_fixture.h"
#include "e2e/aim_raise.h"

#include "camera/camera.h"
#include "fx/dynlight.h"
#include "fx/fxlight.h"
#include "fx/fxcalllog.h"
#include "fx/fxobj.h"
#include "fx/psifx.h"
#include "fx/psihitmarker.h"
#include "fx/psiobjbreak.h"
#include "fx/psistatus.h"
#include "fx/screenfx.h"
#include "core/gui.h"
#include "platform/win32_em.h"
#include "host/null/null_output.h"
#include "platform/win32_dl.h"
#include "props/motion.h"
#include "props/propmirror.h"
#include "sound/music.h"
#include "props/motioncontact.h"
#include "player/psi.h"
#include "sound/soundwin32.h"
#include "enemy/aicore.h"
#include "character/damage.h"
#include "lv/lvservices.h"
#include "props/destructible.h"
#include "character/chr.h"
#include "player/playergun.h"

#include <cmath>

namespace {


class PsiFxSample : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        runFrames(3);
        r_ = playerGet(0);
        p_ = r_->chrProp;
        c_ = chrRecordOf(p_);
        guardA_ = &chrRecords()[1];
        guardB_ = &chrRecords()[2];
        ASSERT_NE(guardA_->obj.get(), nullptr);
        ASSERT_NE(guardB_->obj.get(), nullptr);
        currentCamera = playerGetView(r_);
        ASSERT_NE(currentCamera, nullptr);
    }
    void TearDown() override {
        currentPlayer = nullptr;
        PlayerSample::TearDown();
    }
    // The update alone, for frames of one tick, with the player's camera current.
    void update(i32 frames) {
        for (i32 i = 0; i < frames; ++i) {
            gameTicks = 1;
            gameTicksF = 1.0f;
            ++stepTotal;
            currentCamera = playerGetView(r_);
            fxPsiUpdate();
        }
    }
    static bool voicePlays(i32 id) {
        for (const SoundVoice& v : g_soundVoices)
            if (v.handle != 0xFFFFFFFFu && v.soundId == id) return true;
        return false;
    }
    static PsiFxStatus* statusOf(ChrRecord* c) { return fxPsiStatusOf(c); }
    static void putAt(ChrRecord* c, f32 x, f32 y, f32 z) {
        PropRecord* o = c->obj.get();
        o->position[0] = x, o->position[1] = y, o->position[2] = z;
    }
    ChrRecord* guardA_ = nullptr;
    ChrRecord* guardB_ = nullptr;
};

TEST_F(PsiFxSample, EveryCharactersStatusIsOwnedByItsRecord) {
    for (i32 i = 0; i < chrRecordCount(); ++i) {
        ChrRecord* c = &chrRecords()[i];
        if (!c->obj) continue;
        EXPECT_EQ(statusOf(c)->owner.get(), c) << "slot " << i;
    }
    EXPECT_EQ(statusOf(c_)->kind, r_->psi.power) << "the player's own status follows the selected power";
    psiSelectPower(&r_->psi, PSI_HEALING);
    EXPECT_EQ(statusOf(c_)->kind, PSI_HEALING);
    EXPECT_EQ(statusOf(c_)->intensity, 0.0f);
}

TEST_F(PsiFxSample, TheProjectionWindowWidensWhileThePlayersProjectionStartsOrRuns) {
    struct Case {
        ChrRecord* owner;
        i32 psiState, stage;
        bool inStage;
        i32 restartStage;
    };
    const Case cases[] = {
        {c_, 1, 2, true, 2},         {c_, 2, 2, true, 2},         {c_, 0, 2, false, 3},
        {nullptr, 2, 2, true, 2},    {guardA_, 2, 2, false, 3},   {guardA_, 2, 3, true, 3},
        {guardA_, 1, 4, true, 3},    {c_, 2, 5, false, 2},
    };
    r_->psi.power = PSI_PROJECTION;
    for (const Case& c : cases) {
        r_->psi.state = c.psiState;
        PsiFxStatus s{};
        fxPsiStatusInit(&s, c.owner);
        s.kind = 4, s.stage = c.stage, s.level = 0.3f;
        EXPECT_EQ(fxPsiProjectionStage(&s), c.inStage) << "slot " << (c.owner ? c.owner->slot : -1) << " state "
                                                        << c.psiState << " stage " << c.stage;
        fxPsiProjectionRestart(&s);
        EXPECT_EQ(s.stage, c.restartStage);
        EXPECT_EQ(s.level, 0.0f);
    }
}

TEST_F(PsiFxSample, TheReticleKindGunBeatsAPower) {
    EXPECT_EQ(fxPsiReticleKind(nullptr), 2);
    psiSelectPower(&r_->psi, PSI_CHARM);
    const i32 weapon = c_->weapon;
    c_->weapon = 0;
    EXPECT_EQ(fxPsiReticleKind(r_), 1);
    c_->weapon = 2;
    EXPECT_EQ(fxPsiReticleKind(r_), 0) << "a gun in the hands";
    c_->weapon = 0;
    psiSelectPower(&r_->psi, -1);
    EXPECT_EQ(fxPsiReticleKind(r_), 2);
    c_->weapon = weapon;
}

TEST_F(PsiFxSample, MarksHoldNineFramesAfterTheLastAndFallAway) {
    fxPsiMarkReset();
    const u32 a = guardA_->obj->handle;
    MarkedChr* row = fxPsiMarkChr(a, 0);
    ASSERT_NE(row, nullptr) << "the first mark takes a row";
    EXPECT_EQ(row, fxPsiMarkRow(0)) << "the lowest free row";
    EXPECT_EQ(fxPsiMarkCount(), 1);
    // Marked every frame: up to full.
    for (i32 i = 0; i < 70; ++i) {
        ++stepTotal;
        EXPECT_EQ(fxPsiMarkChr(a, 0), row);
        fxPsiMarkUpdate(1.0f / 60.0f);
    }
    EXPECT_EQ(row->level, 1.0f);
    EXPECT_EQ(fxPsiMarkCount(), 1) << "marking again keeps one row";
    // One mark: it holds while the frame counter is at most 8 past it.
    const u32 at = stepTotal;
    for (i32 i = 1; i <= 8; ++i) {
        stepTotal = at + static_cast<u32>(i);
        fxPsiMarkUpdate(0.0625f);
        EXPECT_NE(row->flags & MARKED_RECENT, 0u) << i;
    }
    stepTotal = at + 9;
    fxPsiMarkUpdate(0.0625f);
    EXPECT_EQ(row->flags & MARKED_RECENT, 0u) << "lapsed 9 frames after the mark";
    for (i32 i = 0; i < 15; ++i) fxPsiMarkUpdate(0.0625f);
    EXPECT_EQ(row->level, 0.0625f);
    fxPsiMarkUpdate(0.0625f);
    EXPECT_EQ(row->flags, 0u) << "fallen to 0 and freed";
    EXPECT_EQ(fxPsiMarkCount(), 0);
    // A full table answers null; a stale handle frees its row.
    for (u32 k = 0; k < FX_PSI_MARKS; ++k) ASSERT_NE(fxPsiMarkChr(0x100 + k, 0), nullptr);
    EXPECT_EQ(fxPsiMarkChr(a, 0), nullptr) << "table full: nothing marked";
    fxPsiMarkUpdate(0.0f);
    EXPECT_EQ(fxPsiMarkCount(), 0) << "handles of no live object are dropped";
    EXPECT_NE(fxPsiMarkChr(a, 0), nullptr);
    fxPsiMarkReset();
    EXPECT_EQ(fxPsiMarkCount(), 0);
}

TEST_F(PsiFxSample, TheBlastRingKnocksDownTwoThenStaggersAndTheGuardsAbsorbNothing) {
    PsiFxStatus* s = statusOf(guardB_);
    PropRecord* b = guardB_->obj.get();
    s->kind = 9, s->stage = 8, s->level = 0.3f, s->knockdowns = 0;  // r = 3 after the next step
    s->origin = {b->position[0], b->position[1], b->position[2]};
    struct Place {
        ChrRecord* c;
        f32 dx, dy, dz;
    };
    // Guard A on the ring, the player (controlled by a record) on the ring too.
    putAt(guardA_, b->position[0] + 3.0f, b->position[1], b->position[2]);
    fxPsiBlastStages(s, 0.0f);
    EXPECT_EQ(s->knockdowns, 1) << "guard A knocked down; the owner and the player are skipped";
    EXPECT_NEAR(guardA_->obj->velocity[0], 10.0f, 1e-4f) << "pushed out along the ring";
    EXPECT_NEAR(guardA_->obj->velocity[1], 4.0f, 1e-4f);
    struct Band {
        f32 dx, dy;
        bool hit;
    };
    // |d^2 - r^2| < 9 at r = 3: 0 < d < sqrt(18); |dy| < 3.
    const Band bands[] = {{4.2f, 0.0f, true}, {4.25f, 0.0f, false}, {1.0f, 0.0f, true}, {0.0f, 3.0f, false}, {0.0f, 2.9f, true},
                          {2.0f, 2.5f, true}};
    for (const Band& band : bands) {
        s->knockdowns = 0;
        putAt(guardA_, b->position[0] + band.dx, b->position[1] + band.dy, b->position[2]);
        fxPsiBlastStages(s, 0.0f);
        EXPECT_EQ(s->knockdowns, band.hit ? 1 : 0) << band.dx << ", " << band.dy;
    }
    // Two knock-downs used: later ones only stagger, each frame in the band hits again.
    putAt(guardA_, b->position[0] + 3.0f, b->position[1], b->position[2]);
    s->knockdowns = 2;
    guardA_->obj->velocity[0] = 0.0f;
    fxPsiBlastStages(s, 0.0f);
    EXPECT_EQ(s->knockdowns, 2);
    EXPECT_EQ(guardA_->obj->velocity[0], 0.0f) << "a stagger does not fling";
    // The ring grows at 10 per second and ends past 10.
    s->level = 0.95f;
    fxPsiBlastStages(s, 0.1f);
    EXPECT_EQ(s->stage, 0);
}

TEST_F(PsiFxSample, ABeginWhileABlastRunsIsRefusedThenFadesTheOldVoice) {
    PsiFxStatus* s = statusOf(guardA_);
    ASSERT_EQ(fxPsiStatusBegin(s, 9), 1);
    const i32 blastVoice = fxPsiAttackVoice;
    EXPECT_GE(blastVoice, 0) << "sound 156 plays";
    s->stage = 8;
    EXPECT_EQ(fxPsiStatusBegin(s, 8), 0) << "the wave is still out";
    EXPECT_EQ(fxPsiAttackVoice, blastVoice);
    s->stage = 0;
    EXPECT_EQ(fxPsiStatusBegin(s, 8), 1);
    EXPECT_NE(fxPsiAttackVoice, blastVoice);
    bool fading = false;
    for (const SoundFadeOut& f : g_soundFadeOuts)
        if (f.handle == blastVoice && f.volume == 1.0f && f.fall == 0.04f) fading = true;
    EXPECT_TRUE(fading) << "the blast's voice fades at 0.04 a tick";
    EXPECT_TRUE(voicePlays(152));
}

TEST_F(PsiFxSample, ThePulseBeatsEveryEightThirdsOfASecondAtFullEnergy) {
    struct Case {
        f32 energy;
        i32 period;  // frames between pulse starts
    };
    const Case cases[] = {{1.0f, 160}, {0.25f, 71}};  // e 1: 8/3 s; e 0.5125: 4.1 / 3.4875 s
    for (const Case& c : cases) {
        r_->psi.flags = PSI_FLAG_ENABLED | PSI_FLAG_BUSY | PSI_FLAG_HOLD_FULL;
        r_->psi.maximum = 1.0f;
        r_->psi.energy = c.energy;
        fxPsiRunOut = 2.0f, fxPsiPulseWait = 0.0f, fxPsiPulseFlash = 0.0f;
        std::vector<i32> starts;
        for (i32 f = 0; f < 400; ++f) {
            const f32 before = fxPsiPulseWait;
            update(1);
            if (fxPsiPulseWait > before) starts.push_back(f);
        }
        ASSERT_GE(starts.size(), 2u) << c.energy;
        EXPECT_EQ(starts[1] - starts[0], c.period) << c.energy;
        const f32 e = c.energy * 2.05f > 1.0f ? 1.0f : c.energy * 2.05f;
        EXPECT_NEAR(fxPsiPulseShade, (1 - e) * (1 - e) * 0.9f + 0.1f, 1e-6f);
    }
    // A maximum of 0 reads as no energy, never NaN.
    r_->psi.maximum = 0.0f;
    r_->psi.energy = 0.5f;
    update(1);
    EXPECT_FALSE(std::isnan(fxPsiPulseShade));
    EXPECT_FALSE(std::isnan(fxScreenGetFloat(fxScreenGetCurrent(), SCREENFX_DRAIN_LEVEL)));
}

TEST_F(PsiFxSample, RunningOutRampsTheOverlayThenDrainsThenGivesThePowersBack) {
    r_->psi.flags = PSI_FLAG_ENABLED;
    r_->psi.maximum = 1.0f;
    r_->psi.energy = 0.0f;
    psiSelectPower(&r_->psi, PSI_CHARM);
    update(1);
    EXPECT_EQ(r_->psi.flags & PSI_FLAG_ENABLED, 0u) << "the powers are off";
    EXPECT_TRUE(voicePlays(141));
    EXPECT_TRUE(voicePlays(166)) << "the charm's own run-out sound";
    EXPECT_NEAR(fxPsiRunOut, 0.1f, 1e-5f) << "0 then 6 per second";
    update(9);
    EXPECT_NEAR(fxPsiRunOut, 1.0f, 1e-4f) << "1/6 s";
    const ScreenFx* fx = fxScreenGetCurrent();
    EXPECT_NEAR(fxScreenGetFloat(fx, SCREENFX_RUN_OUT_RAMP), fxPsiRunOut, 1e-6f);
    update(30);
    EXPECT_NEAR(fxPsiRunOut, 1.5f, 1e-3f) << "then 1 per second";
    EXPECT_EQ(fx->word[SCREENFX_TINT_MODE], 3);
    EXPECT_EQ(fx->word[SCREENFX_OVERLAY_ALPHA], static_cast<i32>((2.0f - fxPsiRunOut) * 255.0f));
    EXPECT_EQ(fxPsiDrained, 0.0f) << "the drained overlay waits for the run-out";
    update(31);
    EXPECT_EQ(fxPsiRunOut, 2.0f);
    update(30);
    EXPECT_NEAR(fxPsiDrained, 0.5f, 0.02f) << "rising at 1 per second";
    r_->psi.energy = 0.08f;  // e 0.164
    update(1);
    EXPECT_NE(r_->psi.flags & PSI_FLAG_ENABLED, 0u) << "back above e 0.15";
    EXPECT_EQ(fxPsiDrained, 1.0f);
    update(60);
    EXPECT_NEAR(fxPsiDrained, 0.5f, 1e-3f) << "fading at 0.5 per second";
}

TEST_F(PsiFxSample, StatusRampsFollowTheirKindAndTheirOwner) {
    // The player's own status follows the power flags at its kind's rate.
    psiSelectPower(&r_->psi, PSI_HEALING);
    r_->psi.flags = PSI_FLAG_ENABLED | PSI_FLAG_BUSY | PSI_FLAG_HOLD_FULL;
    PsiFxStatus* own = statusOf(c_);
    update(30);
    EXPECT_EQ(own->state, 1);
    EXPECT_NEAR(own->intensity, 0.25f, 1e-4f) << "healing rises at 0.5 per second";
    const i32 lights = fxLightCount();
    EXPECT_GT(lights, 0) << "the healing light";
    bool healingLight = false;
    for (i32 i = 0; i < lights; ++i)
        if ((fxLightAt(i)->colour & 0xFFFFFF) == 0x604000) healingLight = true;
    EXPECT_TRUE(healingLight);
    // The model lighting takes it as the player's power light: warm, red over green, no blue.
    Vector3 at;
    propGetCentre(&at, p_);
    FxLightEntry* out[FX_NEAREST_LIGHTS_OUT] = {};
    fxCollectPowerLights(p_, 0, &at.x, p_->room, out);
    ASSERT_NE(out[0], nullptr);
    const FxLightEntry* lit = out[0]->index >= 0 ? out[0] : out[1];
    ASSERT_GE(lit->index, 0) << "the healing light reaches the player";
    EXPECT_GT(lit->colour[0], lit->colour[1]);
    EXPECT_GT(lit->colour[1], 0.0f);
    EXPECT_EQ(lit->colour[2], 0.0f);
    const f32 far[3] = {at.x + 50.0f, at.y, at.z};
    fxCollectPowerLights(p_, 0, far, p_->room, out);
    EXPECT_LT(out[0]->index, 0);
    EXPECT_LT(out[1]->index, 0);
    r_->psi.flags &= ~PSI_FLAG_BUSY;
    update(1);
    EXPECT_EQ(own->state, 3);
    // Another character's charm samples the charm target at zero intensity.
    PsiFxStatus* a = statusOf(guardA_);
    ASSERT_EQ(fxPsiStatusBegin(a, 2), 1);
    a->level = 0.7f;
    update(1);
    EXPECT_NEAR(a->level, 0.75f / 60.0f, 1e-6f) << "the charm target is not flagged: 0, then the rise";
    EXPECT_NEAR(a->intensity, 0.75f / 60.0f, 1e-5f) << "charm rises at 0.75 per second";
    update(78);
    EXPECT_EQ(a->state, 1);
    update(4);
    EXPECT_EQ(a->state, 2);
    fxPsiStatusEnd(a);
    update(84);
    EXPECT_EQ(a->state, 0);
    EXPECT_EQ(a->kind, -1) << "faded out: no kind";
    // A record without an object is passed over, stage machines too.
    ChrRecord* empty = nullptr;
    for (i32 i = chrRecordCount() - 1; i >= 0 && !empty; --i)
        if (!chrRecords()[i].obj) empty = &chrRecords()[i];
    ASSERT_NE(empty, nullptr);
    PsiFxStatus* e = statusOf(empty);
    fxPsiStatusInit(e, empty);
    e->kind = 9, e->stage = 2, e->level = 0.99f, e->state = 1;
    update(5);
    EXPECT_EQ(e->stage, 2);
    EXPECT_EQ(e->level, 0.99f);
}

TEST_F(PsiFxSample, TheHitMarkerLivesOneSecondAndFollowsTheLastHit) {
    PropRecord* a = guardA_->obj.get();
    Vector3 centre;
    propGetCentre(&centre, a);
    fxPsiSetHitPoint(a, &centre, nullptr);
    EXPECT_EQ(fxPsiHitMarker.handle, a->handle);
    EXPECT_EQ(fxPsiHitMarker.offset.x, 0.0f) << "a hit at the centre: a zero offset, nothing divided";
    EXPECT_FALSE(std::isnan(fxPsiHitMarker.offset.y));
    const Vector3 side = {centre.x + 2.0f, centre.y, centre.z};
    fxPsiSetHitPoint(guardB_->obj.get(), &side, nullptr);
    EXPECT_EQ(fxPsiHitMarker.handle, guardB_->obj->handle) << "a second hit moves the one marker";
    fxPsiSetHitPoint(a, &side, nullptr);
    EXPECT_NEAR(fxPsiHitMarker.offset.x * fxPsiHitMarker.offset.x + fxPsiHitMarker.offset.y * fxPsiHitMarker.offset.y +
                    fxPsiHitMarker.offset.z * fxPsiHitMarker.offset.z,
                1.0f, 1e-4f);
    // One second at either frame rate.
    for (f32 step : {1.0f / 60.0f, 1.0f / 30.0f}) {
        fxPsiSetHitPoint(a, &side, nullptr);
        const i32 frames = static_cast<i32>(std::lround(1.0f / step));
        for (i32 i = 0; i < frames - 1; ++i) fxPsiHitMarkerUpdate(step);
        EXPECT_EQ(fxPsiHitMarkerCount, 1) << step;
        fxPsiHitMarkerUpdate(step);
        fxPsiHitMarkerUpdate(step);
        EXPECT_EQ(fxPsiHitMarkerCount, 0) << step;
    }
    // The end of another character's status leaves it; the end of its own clears it.
    fxPsiSetHitPoint(a, &side, nullptr);
    fxPsiStatusEnd(statusOf(guardB_));
    EXPECT_EQ(fxPsiHitMarkerCount, 1);
    fxPsiStatusEnd(statusOf(guardA_));
    EXPECT_EQ(fxPsiHitMarkerCount, 0);
    // A prop without a character record leaves the marker alone.
    fxPsiHitMarkerReset();
    PropRecord loose{};
    fxPsiSetHitPoint(&loose, &side, nullptr);
    EXPECT_EQ(fxPsiHitMarkerCount, 0);
}

TEST_F(PsiFxSample, TheShellIsDrawnAsSixtyFourAdditiveStripsUntilItsCharacterGoes) {
    PropRecord* a = guardA_->obj.get();
    Vector3 centre;
    propGetCentre(&centre, a);
    const Vector3 hit = {centre.x, centre.y, centre.z - 0.5f};
    fxPsiSetHitPoint(a, &hit, nullptr);
    const i32 depth = dlGetDepthMode(), blend = dlGetBlendMode();
    nullOutputClearCalls();
    dlBeginScene();
    fxPsiHitMarkerDraw();
    dlEndScene();
    EXPECT_EQ(dlGetDepthMode(), depth);
    EXPECT_EQ(dlGetBlendMode(), blend) << "the modes are put back";
    i32 strips = 0;
    for (const NullDraw& d : nullDraws())
        if (d.primitive == GFXPT_TRIANGLESTRIP && d.vertexCount == 64) {
            ++strips;
            EXPECT_EQ(d.renderStates[GFXRS_DESTBLEND], static_cast<u32>(GFXBLEND_ONE));
            EXPECT_EQ(d.renderStates[GFXRS_ZWRITEENABLE], 0u);
        }
    EXPECT_EQ(strips, 64);
    // Its character gone: the next draw frees the marker and draws nothing.
    fxPsiHitMarker.handle ^= 1;  // the slot now holds another object
    nullOutputClearCalls();
    dlBeginScene();
    fxPsiHitMarkerDraw();
    dlEndScene();
    EXPECT_EQ(fxPsiHitMarkerCount, 0);
    EXPECT_EQ(fxPsiHitMarker.handle, 0u);
    EXPECT_TRUE(nullDraws().empty());
    EXPECT_EQ(dlGetBlendMode(), blend);
}

class ObjBreakSample : public PsiFxSample {
protected:
    PropRecord* monitor() {
        const f32 at[3] = {5.0f, 2.0f, 5.0f}, rot[3] = {0, 0, 0};
        PropRecord* p = propCreateOfType(1, 14, at, rot, nullptr, 0, 0);
        if (p) p->health = p->maxHealth = 1.0f;
        return p;
    }
};

TEST_F(ObjBreakSample, ImpactsThrowSparksByTheirSpeed) {
    PropRecord* p = monitor();
    ASSERT_NE(p, nullptr);
    MotionContact c{};
    c.point = {5.0f, 1.0f, 5.0f};
    struct Case {
        f32 speed;
        i32 hard, sparks;
    };
    for (const Case& k : {Case{-1.0f, 0, 0}, Case{-3.0f, 0, 1}, Case{-5.0f, 1, 1}}) {
        const i32 hard0 = fxObjLiveCount(16) + fxObjLiveCount(17), sparks0 = fxObjLiveCount(4) + fxObjLiveCount(5);
        fxPsiObjImpact(p, &c, k.speed);
        EXPECT_EQ(fxObjLiveCount(16) + fxObjLiveCount(17) - hard0, k.hard) << k.speed;
        EXPECT_EQ(fxObjLiveCount(4) + fxObjLiveCount(5) - sparks0, k.sparks) << k.speed;
    }
}

TEST_F(ObjBreakSample, BreakIfIntactArmsTheImpactAndBreaksWhileHealthy) {
    PropRecord* p = monitor();
    ASSERT_NE(p, nullptr);
    const u32 MONI = 'M' | 'O' << 8 | 'N' << 16 | 'I' << 24;
    const u32 h = motionStartFromDesc(p, MONI);
    ASSERT_NE(h, 0u);
    propSetCallback(p, 1, fxPsiObjBreak);
    // Health 0: only armed.
    p->health = 0.0f;
    const i32 flashes = fxObjLiveCount(26);
    fxPsiObjBreakIfIntact(p, nullptr, 0.0f);
    EXPECT_EQ(motionGet(h)->contactCallback.get(), fxPsiObjImpact);
    EXPECT_EQ(fxObjLiveCount(26), flashes) << "nothing breaks";
    EXPECT_EQ(propGetCallback(p, 1), fxPsiObjBreak);
    // Intact: breaks, once per call.
    p->health = 1.0f;
    const u32 parts = p->model->partMask | 0xA;
    p->model->partMask = parts;
    fxPsiObjBreakIfIntact(p, nullptr, 0.0f);
    EXPECT_EQ(fxObjLiveCount(26), flashes + 2) << "variants 17 and 18";
    EXPECT_EQ(propGetCallback(p, 1), nullptr) << "the damage handlers break it no more";
    EXPECT_EQ(p->model->partMask, (parts & ~0xAu) | 0x4u);
    EXPECT_NE(p->frameFlags & 0x80u, 0u);
    fxPsiObjBreakIfIntact(p, nullptr, 0.0f);
    EXPECT_EQ(fxObjLiveCount(26), flashes + 4) << "health is the only guard";
}

TEST_F(ObjBreakSample, BreakIfIntactSkipsTheRecordsAPropLacks) {
    PropRecord bare{};
    bare.health = 1.0f;
    const i32 flashes = fxObjLiveCount(26);
    fxPsiObjBreakIfIntact(&bare, nullptr, 0.0f);  // no motion record, no model instance
    EXPECT_EQ(fxObjLiveCount(26), flashes + 2);
    EXPECT_NE(bare.frameFlags & 0x80u, 0u);
    fxPsiObjBreak(&bare, 0);
    EXPECT_EQ(fxObjLiveCount(26), flashes + 4);
}

}  // namespace

namespace {

// The level run through its frames: the hit shell drawn in the player's view for its second,
// and the healing glow rising on the player while the power key is held.
class PsiFxSampleRun : public PsiFxSample {
protected:
    static constexpr u8 KEY_POWER = 0x13;  // R
    static i32 shellStrips() {
        i32 n = 0;
        const GfxTexture* env = nullptr;
        if (const i32 id = guiGetSpriteTexture(565); id >= 0) env = g_texturePool->entries[id].texture.get();
        for (const NullDraw& d : nullDraws())
            if (d.primitive == GFXPT_TRIANGLESTRIP && d.vertexCount == 64 && d.textures[0] == env &&
                d.renderStates[GFXRS_DESTBLEND] == static_cast<u32>(GFXBLEND_ONE))
                ++n;
        return n;
    }
};

TEST_F(PsiFxSampleRun, AHitGuardShowsItsShellForOneSecond) {
    ASSERT_GE(guiGetSpriteTexture(565), 0) << "the environment sprite is loaded";
    PropRecord* a = guardA_->obj.get();
    Vector3 centre;
    propGetCentre(&centre, a);
    const Vector3 hit = {centre.x + 0.3f, centre.y + 0.2f, centre.z};
    fxPsiSetHitPoint(a, &hit, nullptr);
    i32 frames = 0;
    for (i32 i = 0; i < 90; ++i) {
        nullOutputClearCalls();
        runFrames(1);
        const i32 strips = shellStrips();
        if (strips == 0) break;
        EXPECT_EQ(strips, 64) << "frame " << i;
        ++frames;
    }
    EXPECT_GE(frames, 58) << "about a second at 60 frames a second";
    EXPECT_LE(frames, 60);
    EXPECT_EQ(fxPsiHitMarkerCount, 0);
}

// Charm held on guard A until the reserve is empty: the powers go off with the run-out sounds, the
// run-out overlay ramps in a sixth of a second and then over a second, and once the let-go
// reserve has recovered above 0.15 of its scale the powers come back.
TEST_F(PsiFxSampleRun, CharmHeldUntilEmptyRunsOutThenGivesThePowersBack) {
    bindMoveKeys(r_);
    ctrlBindKeyToButton(KEY_POWER, JOY_R);
    psiSelectPower(&r_->psi, PSI_CHARM);
    currentPlayer = r_;
    playerSetPowerTarget(guardA_->obj.get());
    r_->psi.energy = 0.05f;
    std::vector<FlowInput> down(1);
    down[0] = flowKeyDown(KEY_POWER);
    runFrames(down);
    EXPECT_EQ(r_->psi.state, 1) << "charming";
    i32 frames = 1;
    for (; frames < 120 && (r_->psi.flags & PSI_FLAG_ENABLED); ++frames) runFrames(1);
    ASSERT_EQ(r_->psi.flags & PSI_FLAG_ENABLED, 0u) << "the powers went off";
    EXPECT_LT(frames, 60) << "0.05 lasts less than 0.77 s at the charm's rate";
    EXPECT_LE(r_->psi.energy, 0.0f);
    EXPECT_TRUE(voicePlays(141));
    EXPECT_TRUE(voicePlays(166)) << "the charm's own run-out sound";
    EXPECT_LT(fxPsiRunOut, 0.2f);
    runFrames(10);
    EXPECT_EQ(r_->psi.energy, 0.0f) << "held at 0 while the button stays down";
    EXPECT_NEAR(fxPsiRunOut, 1.0f, 0.11f) << "1 in a sixth of a second";
    runFrames(30);
    EXPECT_NEAR(fxPsiRunOut, 1.5f, 0.03f) << "then 1 per second";
    std::vector<FlowInput> up(1);
    up[0] = flowKeyUp(KEY_POWER);
    runFrames(up);
    EXPECT_EQ(r_->psi.charmStrength, 0.0f);
    f32 before = r_->psi.energy;
    for (frames = 0; frames < 300 && !(r_->psi.flags & PSI_FLAG_ENABLED); ++frames) {
        before = r_->psi.energy;
        runFrames(1);
    }
    ASSERT_NE(r_->psi.flags & PSI_FLAG_ENABLED, 0u) << "the powers came back";
    EXPECT_EQ(fxPsiRunOut, 2.0f);
    EXPECT_LE(before * 2.05f, 0.15f);
    EXPECT_GT(r_->psi.energy * 2.05f, 0.15f) << "the first frame above 0.15 of the scale";
}

// The monitor on the storeroom table: its screen is a pane of glass, and the screen breaks once
// (a crash sound, two flashes) when the monitor is shot to pieces, or when a body it has been
// given first strikes something.
class MonitorSample : public PsiFxSampleRun {
protected:
    static constexpr i32 TAG = 'M' | 'O' << 8 | 'N' << 16 | '1' << 24;
    static constexpr u32 MOTION_ROW = 'M' | 'O' << 8 | 'N' << 16 | 'I' << 24;
    void SetUp() override {
        PsiFxSampleRun::SetUp();
        monitor_ = lvFindTagged(TAG);
        ASSERT_NE(monitor_, nullptr);
        ASSERT_EQ(monitor_->glassCount, 1) << "the screen's pane";
        pane_ = reinterpret_cast<FxGlassPane*>(static_cast<Ptr32<u8>*>(monitor_->glassPanes.get())[0].get());
        ASSERT_NE(pane_, nullptr);
        ASSERT_GE(pane_->state, 0.0f) << "intact";
        ASSERT_EQ(pane_->vertexCount, 4);
        fxCallLogClear();
    }
    // The shatters asked of the glass, and the panes each broke.
    static i32 shatters() { return fxCallLogCount("fxGlassShatterRandom"); }
    static i32 panesBroken() {
        const FxCallEntry* e = fxCallLogLast("fxGlassShatterRandom");
        return e ? e->a : 0;
    }
    static bool crashPlays() {
        for (i32 id = 2800; id < 2806; ++id)
            if (voicePlays(id)) return true;
        return false;
    }
    void shoot(f32 amount) {
        DamageRecord r;
        damageInit(&r);
        static Vector3 at;
        propGetCentre(&at, monitor_);
        r.victim = monitor_;
        r.hitPos = &at;
        r.amount = amount;
        r.flags = DAMAGE_FLAG_ANY_OBJECT;
        damageApply(&r);
    }
    PropRecord* monitor_ = nullptr;
    FxGlassPane* pane_ = nullptr;
};

TEST_F(MonitorSample, ShotToPiecesItsScreenBreaksOnce) {
    EXPECT_EQ(propGetCallback(monitor_, PROP_CALLBACK_KILLED), fxPsiObjBreak) << "the level code's break";
    ASSERT_GT(monitor_->health, 0.0f);
    const i32 flashes = fxObjLiveCount(26);
    shoot(monitor_->health * 0.5f);
    EXPECT_EQ(shatters(), 0) << "half its health: whole";
    EXPECT_EQ(fxObjLiveCount(26), flashes);
    EXPECT_FALSE(crashPlays());
    shoot(monitor_->health + 1.0f);
    EXPECT_EQ(shatters(), 1) << "shot to pieces: the screen breaks";
    EXPECT_EQ(panesBroken(), 1);
    EXPECT_EQ(fxObjLiveCount(26), flashes + 2);
    EXPECT_TRUE(crashPlays());
    shoot(1.0f);
    EXPECT_EQ(shatters(), 1) << "once";
    EXPECT_EQ(fxObjLiveCount(26), flashes + 2);
}

TEST_F(MonitorSample, KnockedIntoMotionItsScreenBreaksOnTheFirstContact) {
    ASSERT_NE(lvFindMotionDesc(MOTION_ROW), nullptr);
    const i32 flashes = fxObjLiveCount(26);
    ASSERT_NE(motionStartFromDesc(monitor_, MOTION_ROW), 0u);
    const Vector3 push = {0.0f, 1.0f, -1.5f};
    motionSetVelocity(monitor_->motion, &push);  // off the table's edge
    for (i32 i = 0; i < 180 && shatters() == 0; ++i) runFrames(1);
    EXPECT_EQ(shatters(), 1) << "broken where it struck";
    EXPECT_EQ(panesBroken(), 1);
    EXPECT_EQ(fxObjLiveCount(26), flashes + 2);
    EXPECT_EQ(propGetCallback(monitor_, PROP_CALLBACK_KILLED), nullptr) << "it breaks once";
    EXPECT_TRUE(monitor_->frameFlags & 0x80u || monitor_->prevFrameFlags & 0x80u);
    runFrames(60);
    EXPECT_EQ(shatters(), 1) << "later contacts only throw sparks";
}

// The player's pistol on the sample level, aimed in the third person: the aim held takes the
// character ahead (guard A, crossing the second room) as its target and the shots go to it.
class PistolSample : public MonitorSample {
protected:
    static constexpr i32 PISTOL = 5, PISTOL_AMMO = 1;
    static constexpr u32 SHIELDED = 0x1000, POSITIONING = 0x1000;  // of the third, of the first flag word
    void TearDown() override {
        playerSetFireForTests(0, 0);
        MonitorSample::TearDown();
    }
    void raisePistol() {
        ASSERT_TRUE(raiseWithAimHeld(r_, c_, PISTOL, PISTOL_AMMO, 11, [&](const FlowInput& in) { runFrames({in}); }));
        currentPlayer = r_;
        runFrames(10);  // the aim settles on its target
    }
    // A trigger pull that fires, then frames until `landed` holds or a second has passed;
    // `landed` is asked before every frame from the pull on.
    template <class Landed> bool fireUntil(Landed landed) {
        bool done = false;
        const auto frames = [&](i32 n) {
            for (i32 f = 0; f < n; ++f) {
                done = landed() || done;
                runFrames(1);
            }
        };
        EXPECT_TRUE(pullUntilARoundLeaves(c_, PISTOL_AMMO, frames)) << "one round fired";
        for (i32 f = 0; f < 60 && !done; ++f) frames(1);
        return landed() || done;
    }
};

// Guard A's definition gives him a shield: the first bullet that reaches him shimmers on it
// (the marker on him, its 64 strips drawn) and spends it, leaving him unhurt. The next bullet
// wounds him, though he is positioning himself (the same bit of the first flag word) as it lands,
// and does not start the shell again.
TEST_F(PistolSample, TheShieldedGuardsFirstBulletShimmersOnHisShieldAndTheNextWoundsHim) {
    PropRecord* a = guardA_->obj.get();
    EXPECT_NE(guardA_->flags3 & SHIELDED, 0u) << "his definition's shield";
    for (i32 i = 2; i < chrRecordCount(); ++i) {
        if (!chrRecords()[i].obj) continue;
        EXPECT_EQ(chrRecords()[i].flags3 & SHIELDED, 0u) << "slot " << i;
    }
    // He reaches his post by the second room's east wall; the player stands 3 m before him.
    runFrames(300);
    playerStandAt(r_, {17.0f, 1.0f, 4.0f});
    r_->facing = p_->yaw = 0.0f;
    runFrames(5);
    raisePistol();
    if (HasFatalFailure()) return;
    ASSERT_EQ(playerGetPowerTarget(r_), a) << "the aim takes guard A ahead";
    const f32 health = chrGetHealth(a);
    ASSERT_TRUE(fireUntil([] { return fxPsiHitMarkerCount == 1; })) << "the bullet meets his shield";
    EXPECT_EQ(fxPsiHitMarker.handle, a->handle);
    Vector3 centre;
    propGetCentre(&centre, a);
    EXPECT_NEAR(centre.y - a->position[1], 0.9f, 0.3f) << "the shell round his middle, turned at his post";
    EXPECT_EQ(guardA_->flags3 & SHIELDED, 0u) << "one bullet spends it";
    EXPECT_EQ(chrGetHealth(a), health) << "unhurt";
    nullOutputClearCalls();
    runFrames(1);
    EXPECT_EQ(shellStrips(), 64);

    bool restarted = false;
    f32 last = fxPsiHitMarker.timer;
    ASSERT_TRUE(fireUntil([&] {
        guardA_->flags1 |= POSITIONING;
        if (fxPsiHitMarkerCount == 1 && fxPsiHitMarker.timer < last) restarted = true;
        last = fxPsiHitMarkerCount == 1 ? fxPsiHitMarker.timer : 0.0f;
        return chrGetHealth(a) < health;
    })) << "the next bullet wounds him";
    EXPECT_NE(guardA_->flags1 & POSITIONING, 0u) << "positioning as it landed";
    EXPECT_FALSE(restarted) << "no shell for a wound";
}

// The monitor taken as the aim's target: the pistol's bullets strike it, and the second takes it
// to pieces; its screen breaks then, once, with the crash and the two flashes.
TEST_F(PistolSample, ShotWithThePistolTheMonitorsScreenBreaks) {
    raisePistol();
    if (HasFatalFailure()) return;
    playerSetPowerTarget(monitor_);
    runFrames(20);
    ASSERT_EQ(playerGetPowerTarget(r_), monitor_) << "a gun may take a plain object";
    const i32 flashes = fxObjLiveCount(26);
    const f32 health = monitor_->health;
    ASSERT_TRUE(fireUntil([&] { return monitor_->health < health; })) << "the bullet strikes it";
    EXPECT_GT(monitor_->health, 0.0f);
    EXPECT_EQ(shatters(), 0) << "whole after one";
    ASSERT_TRUE(fireUntil([&] { return monitor_->health <= 0.0f; })) << "the second takes it to pieces";
    EXPECT_EQ(shatters(), 1);
    EXPECT_EQ(panesBroken(), 1);
    EXPECT_EQ(fxObjLiveCount(26), flashes + 2);
    EXPECT_TRUE(crashPlays());
}

TEST_F(PsiFxSampleRun, HealingHeldGlowsOnThePlayer) {
    bindMoveKeys(r_);
    ctrlBindKeyToButton(KEY_POWER, JOY_R);
    psiSelectPower(&r_->psi, PSI_HEALING);
    p_->health = 0.5f * p_->maxHealth;
    PsiFxStatus* own = statusOf(c_);
    std::vector<FlowInput> in(60);
    in[0] = flowKeyDown(KEY_POWER);
    runFrames(in);
    ASSERT_EQ(own->state, 1) << "the power is in use: the status rises";
    const f32 i0 = own->intensity;
    EXPECT_GT(i0, 0.0f);
    runFrames(30);
    EXPECT_NEAR(own->intensity - i0, 0.25f, 0.01f) << "0.5 per second";
    // The frame's draw has used its lights: one more update lights the glow again.
    update(1);
    bool glow = false;
    for (i32 i = 0; i < fxLightCount(); ++i)
        if (fxLightAt(i)->colour == (static_cast<u32>(static_cast<i32>(own->intensity * 128.0f)) << 24 | 0x604000u))
            glow = true;
    EXPECT_TRUE(glow) << "the healing glow at the status' intensity";
    std::vector<FlowInput> up(1);
    up[0] = flowKeyUp(KEY_POWER);
    runFrames(up);
    runFrames(5);
    EXPECT_EQ(own->state, 3) << "released: it falls";
}

// The strips of the healing spiral the last frame drew: additive, the "laser" sprite, depth
// tested without writing.
struct SpiralStrips {
    i32 count = 0;
    std::vector<u32> vertices;  // each strip's vertex count
    f32 lowest = 1e30f, highest = -1e30f, widest = 0.0f;
};
SpiralStrips spiralStrips(const Vector3& feet) {
    SpiralStrips s;
    const GfxTexture* laser = nullptr;
    if (const i32 id = guiGetSpriteTexture(163); id >= 0) laser = g_texturePool->entries[id].texture.get();
    for (const NullDraw& d : nullDraws()) {
        if (d.primitive != GFXPT_TRIANGLESTRIP || d.textures[0] != laser || !laser) continue;
        if (d.renderStates[GFXRS_DESTBLEND] != static_cast<u32>(GFXBLEND_ONE) || d.renderStates[GFXRS_ZWRITEENABLE] != 0u) continue;
        ++s.count;
        s.vertices.push_back(d.vertexCount);
        for (u32 i = d.firstVertex; i < d.firstVertex + d.vertexCount; ++i) {
            const f32 x = d.vertexFloat(i, 0) - feet.x, y = d.vertexFloat(i, 4) - feet.y, z = d.vertexFloat(i, 8) - feet.z;
            s.lowest = std::fmin(s.lowest, y);
            s.highest = std::fmax(s.highest, y);
            s.widest = std::fmax(s.widest, std::sqrt(x * x + z * z));
        }
    }
    return s;
}

// Healing held: a spiral of strands winds round the player from his feet, in four layers of one
// strip each, as many strands as its intensity gives (511 at full); while a hit shell shares the
// screen it is drawn at half density; let go, it thins out and is gone below nine strands.
TEST_F(PsiFxSampleRun, HealingHeldDrawsASpiralOfStrandsRoundThePlayer) {
    ASSERT_GE(guiGetSpriteTexture(163), 0) << "the strands' sprite is loaded";
    bindMoveKeys(r_);
    ctrlBindKeyToButton(KEY_POWER, JOY_R);
    psiSelectPower(&r_->psi, PSI_HEALING);
    p_->health = 0.5f * p_->maxHealth;
    PsiFxStatus* own = statusOf(c_);
    std::vector<FlowInput> in(40);
    in[0] = flowKeyDown(KEY_POWER);
    runFrames(in);
    nullOutputClearCalls();
    runFrames(1);
    ASSERT_EQ(own->state, 1);
    const i32 n = static_cast<i32>(std::ceil(511.0f * own->intensity));
    ASSERT_GT(n, 8);
    ASSERT_LT(n, 511);
    SpiralStrips s = spiralStrips(r_->pos);
    ASSERT_EQ(s.count, 4) << "two blue-green layers and two dark blue ones";
    for (u32 v : s.vertices) EXPECT_EQ(v, static_cast<u32>(2 * n)) << "two vertices a strand";
    EXPECT_LT(s.highest, 1.0f) << "while it rises it winds up from his feet";
    // At full intensity all 511 strands wind from his feet to 2 above them.
    runFrames(90);
    nullOutputClearCalls();
    runFrames(1);
    ASSERT_EQ(own->intensity, 1.0f);
    s = spiralStrips(r_->pos);
    ASSERT_EQ(s.count, 4);
    for (u32 v : s.vertices) EXPECT_EQ(v, 2u * 511u);
    EXPECT_GE(s.lowest, 0.1f - 0.2f - 1e-3f) << "from just above his feet (a strand is 0.2 wide)";
    EXPECT_LE(s.highest, 0.1f + 2.0f + 0.2f + 1e-3f) << "up to 2 above them";
    EXPECT_GT(s.highest, 1.0f);
    EXPECT_LE(s.widest, 0.75f + 0.2f + 1e-3f) << "round his body";

    // A hit shell on a guard at the same time: two heavy effects, half the strands.
    PropRecord* a = guardA_->obj.get();
    Vector3 centre;
    propGetCentre(&centre, a);
    fxPsiSetHitPoint(a, &centre, nullptr);
    nullOutputClearCalls();
    runFrames(1);
    s = spiralStrips(r_->pos);
    ASSERT_EQ(s.count, 4);
    for (u32 v : s.vertices) EXPECT_EQ(v, 2u * 255u) << "pair mode";
    fxPsiHitMarkerReset();

    std::vector<FlowInput> up(1);
    up[0] = flowKeyUp(KEY_POWER);
    runFrames(up);
    i32 frames = 0;
    for (; frames < 120 && own->intensity * 511.0f > 8.0f; ++frames) runFrames(1);
    nullOutputClearCalls();
    runFrames(1);
    EXPECT_EQ(spiralStrips(r_->pos).count, 0) << "faded below nine strands after " << frames << " frames";
}

}  // namespace
