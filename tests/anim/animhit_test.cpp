// Hit reactions: the kind of a hit, the 120-tick gap, the handlers' veto and their changes
// to the side, the heavy, crouched, melee and side reactions. AI characters of the AI tests
// with every reaction animation registered as a short still animation.
#include "anim/animhitreact.h"

#include "anim/anim.h"
#include "anim/animlayertest.h"
#include "character/damage.h"
#include "enemy/aitest.h"
#include "player/player.h"

namespace {

constexpr i32 REACTIONS[] = {363, 454, 457, 458, 589, 590, 592, 595, 596, 597, 598, 599, 600, 601, 54};
i32 s_frames[1] = {0};
AnimData s_still[sizeof REACTIONS / sizeof REACTIONS[0]];
Vector3 s_front, s_back;
PlayerRecord s_player;  // below 4 GiB: objects point at it

class AnimHitTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        for (size_t i = 0; i < sizeof REACTIONS / sizeof REACTIONS[0]; ++i) {
            s_still[i] = AnimData{};
            s_still[i].frameCount = 31;
            s_still[i].keyCount = 1;
            s_still[i].duration = 0.5f;
            s_still[i].keyFrames = s_frames;
            animSetData(REACTIONS[i], &s_still[i]);
            animSetFlags(REACTIONS[i], 0, 0);
            animSetClass(REACTIONS[i], 0, 0);
        }
        gameLevelTicks = 1000;
        s_front = {0.0f, 0.0f, 1.0f};  // along the facing of a character of yaw 0
        s_back = {0.0f, 0.0f, -1.0f};
    }
    void TearDown() override {
        for (i32 id : REACTIONS) animSetData(id, nullptr);
        gameLevelTicks = 0;
        AiTest::TearDown();
    }
    i32 nextSlot_ = 1;
    ChrRecord* other(f32 x, f32 z) { return spawn(nextSlot_++, x, 0.0f + z, AIB_RETURN); }
    ChrRecord* victim() {
        ChrRecord* c = spawn(nextSlot_++, 0.0f, 0.0f, AIB_RETURN);
        c->lastReactionTick = -1000;
        animPlay(c->obj.get(), 54, 0.0f, 1.0f);
        return c;
    }
    static DamageRecord hit(i32 type, Vector3* dir = nullptr, PropRecord* attacker = nullptr) {
        DamageRecord d;
        damageInit(&d);
        d.damageType = type;
        d.hitNormal = dir;
        d.attacker = attacker;
        return d;
    }
    static u32 playing(const ChrRecord* c) { return c->obj->model->trackA.animId; }
};

TEST_F(AnimHitTest, KindBitsFromTheDamageTypeTheSideAndTheAttacker) {
    ChrRecord* v = victim();
    ChrRecord* near = other(3.0f, 0.0f);
    ChrRecord* far = other(7.0f, 0.0f);
    struct Case {
        i32 type;
        Vector3* dir;
        PropRecord* attacker;
        i32 kind;
    };
    const Case cases[] = {
        {0, nullptr, nullptr, 0x10},  {1, nullptr, nullptr, 0x90},        {46, nullptr, nullptr, 0x20},
        {3, nullptr, nullptr, 0x1},   {-1, nullptr, nullptr, 0x1},        {5, nullptr, near->obj.get(), 0x4},
        {5, nullptr, far->obj.get(), 0x1},  // 7 units: not within
        {5, nullptr, nullptr, 0x1},   {3, &s_front, nullptr, 0x9},        {3, &s_back, nullptr, 0x1},
    };
    for (const Case& k : cases) {
        const DamageRecord d = hit(k.type, k.dir, k.attacker);
        EXPECT_EQ(animHitKind(&d, v->obj.get()), k.kind) << k.type;
    }
    EXPECT_EQ(animHitKind(nullptr, v->obj.get()), 0);
    // A crouched victim, a player's attack.
    near->obj->ownerPlayer = &s_player;
    animSetClass(54, 1, 0);
    const DamageRecord d = hit(3, nullptr, near->obj.get());
    EXPECT_EQ(animHitKind(&d, v->obj.get()), 0x1 | 0x40 | 0x100);
    near->obj->ownerPlayer = nullptr;
}

TEST_F(AnimHitTest, ReactionsBySideAndTheFrontAlternation) {
    struct Case {
        i32 side;
        u32 before;      // what track A plays
        u32 random;      // the generator's next value
        u32 reaction;    // 54: none
    };
    const Case cases[] = {
        {1, 54, 0x80000000u, 595},  {1, 54, 0xc0000000u, 600},  // a random value at most 0.5: 595
        {1, 600, 0xc0000000u, 599}, {1, 595, 0x80000000u, 589}, {2, 54, 0, 589},  {3, 54, 0, 599},
        {4, 54, 0, 600},            {5, 54, 0, 597},            {6, 54, 0, 596},  {7, 54, 0, 598},
        {0, 54, 0, 54},             {8, 54, 0, 54},
    };
    for (const Case& k : cases) {
        ChrRecord* c = victim();
        animPlay(c->obj.get(), static_cast<i32>(k.before), 0.0f, 1.0f);
        nextRandomIs(k.random);
        DamageRecord d = hit(3);
        animPlayHitReaction(c->obj.get(), k.side, &d);
        EXPECT_EQ(playing(c), k.reaction) << "side " << k.side << " after " << k.before;
        EXPECT_EQ(c->lastReactionTick, 1000);
    }
    // Kind 0x20 reacts as from the front whatever the side.
    ChrRecord* c = victim();
    nextRandomIs(0);
    DamageRecord d = hit(46);
    animPlayHitReaction(c->obj.get(), 3, &d);
    EXPECT_EQ(playing(c), 595u);
}

TEST_F(AnimHitTest, LightHitsWaitTwoSecondsHeavyOnesDoNot) {
    ChrRecord* c = victim();
    DamageRecord light = hit(3);
    nextRandomIs(0);
    animPlayHitReaction(c->obj.get(), 2, &light);
    EXPECT_EQ(playing(c), 589u);
    animPlay(c->obj.get(), 54, 0.0f, 1.0f);
    struct Step {
        i32 later;      // ticks after the first reaction
        i32 type;
        u32 reaction;
    };
    for (const Step& s : {Step{60, 3, 54}, Step{119, 3, 54}, Step{119, 1, 454}, Step{119 + 119, 3, 54}, Step{119 + 120, 3, 589}}) {
        gameLevelTicks = static_cast<u32>(1000 + s.later);
        DamageRecord d = hit(s.type);
        animPlayHitReaction(c->obj.get(), 2, &d);
        EXPECT_EQ(playing(c), s.reaction) << s.later << " type " << s.type;
        animPlay(c->obj.get(), 54, 0.0f, 1.0f);
    }
    // The heavy reaction by the hits counted: more than two for a ranged fighter.
    c->lastReactionTick = -1000;
    c->heavyHits = 3;
    DamageRecord heavy = hit(1);
    animPlayHitReaction(c->obj.get(), 2, &heavy);
    EXPECT_EQ(playing(c), 458u);
    // An animation with low flag bit 16 takes no reaction at all.
    animPlay(c->obj.get(), 54, 0.0f, 1.0f);
    animSetFlags(54, 1u << 16, 0);
    c->lastReactionTick = -1000;
    animPlayHitReaction(c->obj.get(), 2, &heavy);
    EXPECT_EQ(playing(c), 54u);
    EXPECT_EQ(c->lastReactionTick, -1000);
}

i32 s_handlerSide = -1;
i32 vetoAndPlay(PropRecord* object, u32 code, void*, i32) {
    if (code == AIMSG_FLINCH) animPlay(object, 597, 0.0f, 1.0f);
    return code == AIMSG_FLINCH ? -1 : 0;
}
i32 vetoOnly(PropRecord*, u32 code, void*, i32) { return code == AIMSG_FLINCH ? -1 : 0; }
i32 changeSide(PropRecord*, u32 code, void* side, i32 kind) {
    if (code != AIMSG_FLINCH) return 0;
    *static_cast<i32*>(side) = s_handlerSide;
    *reinterpret_cast<i32*>(static_cast<uintptr_t>(static_cast<u32>(kind))) |= 0x20;
    return 0;
}

TEST_F(AnimHitTest, TheHandlersVetoOrChangeTheReaction) {
    struct Case {
        i32 (*handler)(PropRecord*, u32, void*, i32);
        u32 reaction;
        bool stamped;
    };
    const Case cases[] = {{vetoAndPlay, 597, true}, {vetoOnly, 54, false}, {changeSide, 595, true}};
    for (const Case& k : cases) {
        ChrRecord* c = victim();
        c->msgHandler = k.handler;
        s_handlerSide = 4;  // the forced front (kind 0x20) wins over the side
        nextRandomIs(0);
        DamageRecord d = hit(3);
        animPlayHitReaction(c->obj.get(), 2, &d);
        EXPECT_EQ(playing(c), k.reaction);
        EXPECT_EQ(c->lastReactionTick == 1000, k.stamped);
    }
}

TEST_F(AnimHitTest, MeleeLimitsByBlockClassAgainstTheHeavyOnes) {
    // Bodies of block classes 0, 2 and another.
    i32 bodies[3] = {-1, -1, -1};
    for (i32 b = 0; b < CHR_BODIES; ++b) {
        const i32 cls = chrBodyGetBlockClass(b);
        i32& slot = bodies[cls == 0 ? 0 : (cls == 2 ? 1 : 2)];
        if (slot < 0) slot = b;
    }
    struct Case {
        i32 bodyIndex;
        u8 hits;
        bool reset;     // at or above the melee limit: reset for the stagger
    };
    const Case cases[] = {{0, 1, false}, {0, 2, true}, {1, 4, false}, {1, 5, true}, {2, 2, false}, {2, 3, true}};
    for (const Case& k : cases) {
        if (bodies[k.bodyIndex] < 0) continue;
        ChrRecord* c = victim();
        ChrRecord* attacker = other(1.0f, 0.0f);
        c->body = static_cast<i16>(bodies[k.bodyIndex]);
        c->engaged = attacker->obj->handle;
        c->meleeHits = k.hits;
        DamageRecord d = hit(0, nullptr, attacker->obj.get());
        animPlayHitReaction(c->obj.get(), 0, &d);
        EXPECT_EQ(c->meleeHits, k.reset ? 0 : k.hits) << k.bodyIndex << " " << int(k.hits);
        // Below the limit the table's reaction plays (the attacker's stand picks "punchheadl");
        // the stagger is refused, and side 0 adds nothing.
        EXPECT_EQ(playing(c), k.reset ? 54u : 592u) << k.bodyIndex << " " << int(k.hits);
    }
    // A stale engaged handle is forgotten; the melee reaction needs an attacker.
    ChrRecord* c = victim();
    c->engaged = 0x12345;
    DamageRecord d = hit(0);
    animPlayHitReaction(c->obj.get(), 0, &d);
    EXPECT_EQ(c->engaged, 0u);
    EXPECT_EQ(playing(c), 54u);
}

TEST_F(AnimHitTest, CrouchedAndPlayerFrontReactions) {
    ChrRecord* c = victim();
    animSetClass(54, 1, 0);
    DamageRecord d = hit(3);
    animPlayHitReaction(c->obj.get(), 1, &d);
    EXPECT_EQ(playing(c), 590u);
    animSetClass(54, 0, 0);
    // Hit from the front by the player it targets.
    ChrRecord* v = victim();
    ChrRecord* p = other(0.0f, 3.0f);
    p->obj->ownerPlayer = &s_player;
    v->engaged = p->obj->handle;
    v->target = p->obj;
    DamageRecord front = hit(3, &s_front, p->obj.get());
    animPlayHitReaction(v->obj.get(), 1, &front);
    EXPECT_EQ(playing(v), 601u);
    p->obj->ownerPlayer = nullptr;
}

}  // namespace
