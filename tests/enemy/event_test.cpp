// Noticeable events: the kind table, the pool and its handles, lifetimes, the hearing and
// sight passes and the decision rules.
#include "enemy/aitest.h"

#include "core/time.h"
#include "enemy/aidoor.h"
#include "enemy/event.h"
#include "enemy/eventai.h"
#include "enemy/eventint.h"
#include "player/player.h"

#include <cfloat>

namespace {

// Starts each test at tick 100 with the event service reset. Tests post events directly and then
// either run frame(), for the hearing and sight passes, or call a decision function on its own,
// where neither distance nor facing enters.
class EventTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        loadZonedPads();
        gameLevelTicks = 100;
        eventLevelReset();
    }
    void TearDown() override {
        // Empties the pool while the characters and props that events may name are still there;
        // the base fixture goes down after it.
        eventReset();
        AiTest::TearDown();
    }
    // One frame of the service at the next level tick.
    void frame() {
        // An event is first served one tick after its post, so even a lifetime of 0 gets one
        // service.
        ++gameLevelTicks;
        eventTick();
    }
    static Vector3 at(f32 x, f32 y, f32 z) { return {x, y, z}; }
    // Two scripted characters at x 4 and 6 and the primary player's character in slot 0.
    PropRecord* twoAndThePlayer(ChrRecord** first, ChrRecord** second) {
        playerReset();
        *first = place(1, 4.0f, AIB_RUN_SCRIPTS);
        *second = place(2, 6.0f, AIB_RUN_SCRIPTS);
        PropRecord* po = chrSpawn(0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0, 0);
        // Ties the player record to the character in slot 0. Tests that use this helper clear
        // chrProp and call playerLevelEnd at their end.
        if (po && playerGet(0)) playerGet(0)->chrProp = po;
        // Gives nullptr if any of the three is missing, so one ASSERT_TRUE on the result covers
        // both characters and the player.
        return *first && *second && playerGet(0) ? po : nullptr;
    }
    // The fixture's line of pads in two zones: 1001, 1002 in zone 0, 1003, 1004 in zone 1.
    void loadZonedPads() { loadPads(true); }
    // A character standing on its nearest pad, in a room.
    ChrRecord* place(i32 slot, f32 x, i32 behaviour) {
        ChrRecord* c = spawn(slot, x, 0.0f, behaviour);
        if (!c) return nullptr;
        // Hearing is measured between pads, so a character whose curPad does not match its
        // position would be heard from the wrong place.
        c->curPad = padFindNearest(c->obj->position, 0.0f);
        c->obj->room = 1;
        c->obj->flags &= ~0x100u;  // drawn: not switched off
        return c;
    }
};

TEST(EventKinds, MasksMatchTheKindTable) {
    // bit: continuous, threat, moving, global, lasting, heard, seen, alert level
    struct Row { int c, t, m, g, l, h, s, level; };
    // The row number is the bit number: row 14 is kind 0x4000. In this table the continuous kinds
    // are exactly those with alert level 0, every threat is continuous, and every moving kind is a
    // threat. A new kind needs its row here as well as its mask bits.
    const Row rows[31] = {
        {0, 0, 0, 0, 1, 1, 1, 6}, {0, 0, 0, 0, 1, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 1, 5}, {0, 0, 0, 0, 0, 1, 1, 4},
        {0, 0, 0, 0, 1, 1, 1, 2}, {0, 0, 0, 0, 1, 0, 1, 4}, {0, 0, 0, 0, 1, 1, 1, 3}, {1, 0, 0, 0, 0, 0, 1, 0},
        {1, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 3}, {0, 0, 0, 0, 1, 0, 1, 2}, {0, 0, 0, 0, 1, 1, 1, 2},
        {0, 0, 0, 0, 1, 0, 1, 3}, {0, 0, 0, 0, 1, 1, 1, 2}, {1, 1, 0, 0, 1, 1, 1, 0}, {1, 1, 1, 0, 1, 0, 1, 0},
        {1, 1, 1, 0, 1, 1, 1, 0}, {1, 1, 0, 0, 1, 1, 1, 0}, {1, 1, 0, 0, 1, 1, 1, 0}, {1, 1, 1, 0, 1, 1, 1, 0},
        {1, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 1, 4}, {1, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 1, 1, 6},
        {0, 0, 0, 0, 0, 1, 1, 3}, {1, 0, 0, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 1, 0, 1, 0}, {1, 0, 0, 0, 0, 1, 1, 0},
        {0, 0, 0, 0, 1, 1, 1, 6}, {1, 0, 0, 1, 0, 0, 1, 0}, {1, 0, 0, 1, 0, 0, 1, 0},
    };
    for (int b = 0; b < 31; ++b) {
        const u32 k = 1u << b;
        const Row& r = rows[b];
        EXPECT_EQ((EVENT_CONTINUOUS & k) != 0, r.c != 0) << b;
        EXPECT_EQ((EVENT_THREAT & k) != 0, r.t != 0) << b;
        EXPECT_EQ((EVENT_MOVING & k) != 0, r.m != 0) << b;
        EXPECT_EQ((EVENT_GLOBAL & k) != 0, r.g != 0) << b;
        EXPECT_EQ((EVENT_LASTING & k) != 0, r.l != 0) << b;
        EXPECT_EQ((EVENT_HEARD & k) != 0, r.h != 0) << b;
        EXPECT_EQ((EVENT_SEEN & k) != 0, r.s != 0) << b;
        EXPECT_EQ(eventKindLevel(k), r.level) << b;
    }
}

TEST_F(EventTest, HandlesReuseEvictAndNeverResolveZero) {
    const Vector3 p = at(0, 0, 0);
    EXPECT_EQ(eventGet(0), nullptr) << "a free record 0 is no event";
    // The top 8 bits of a handle name the pool record and the low 24 carry a serial. Reusing a
    // record therefore changes the handle, and the old one stops resolving.
    const u32 a = eventPost(EVENT_NONE, &p, 0, 0x2, 10.0f, 1.0f);
    ASSERT_NE(eventGet(a), nullptr);
    // Passing a live handle replaces that event in place and takes no second record.
    const u32 b = eventPost(a, &p, 0, 0x8, 10.0f, 1.0f);
    EXPECT_EQ(a >> 24, b >> 24) << "a live handle's record is reused";
    EXPECT_EQ(eventGet(a), nullptr) << "the old handle is dead";
    EXPECT_EQ(eventGetKind(b), 0x8u);
    eventRelease(b);
    EXPECT_EQ(eventGetKind(b), 0u);

    // A full pool: the first continuous, non-threat, expiring record goes.
    eventReset();
    u32 h[EVENT_POOL];
    // Fills the pool with threats except for post 20, whose kind 0x100 is continuous and no
    // threat. With a 5 s lifetime it also expires, so it is the only record that meets the first
    // choice for eviction.
    for (i32 i = 0; i < EVENT_POOL; ++i) h[i] = eventPost(EVENT_NONE, &p, 0, i == 20 ? 0x100 : 0x4000, 1.0f, 5.0f);
    const u32 extra = eventPost(EVENT_NONE, &p, 0, 0x2, 1.0f, 1.0f);
    // The new event sits in the evicted record, while the serial makes its handle a different one.
    EXPECT_EQ(extra >> 24, h[20] >> 24);
    EXPECT_EQ(eventGet(h[20]), nullptr);
    for (i32 i = 0; i < EVENT_POOL; ++i)
        if (i != 20) {
            EXPECT_NE(eventGet(h[i]), nullptr) << i;
        }
    // With only threats left any record may go: the 37th post still succeeds.
    EXPECT_NE(eventGet(eventPost(EVENT_NONE, &p, 0, 0x2, 1.0f, 1.0f)), nullptr);
}

TEST_F(EventTest, SerialSkipsZeroWhenItWraps) {
    const Vector3 p = at(0, 0, 0);
    u32 h = EVENT_NONE;
    // A 24-bit serial has 0x1000000 values, so one post more than that passes the wrap wherever
    // the count began. Handing h back each time keeps all of it in one record.
    for (u32 i = 0; i < 0x1000001u; ++i) {
        h = eventPost(h, &p, 0, 0x2, 1.0f, 1.0f);
        // In record 0 a serial of 0 would make the whole handle 0, which is what a refused post
        // returns.
        ASSERT_NE(h & 0xFFFFFF, 0u) << i;
    }
}

TEST_F(EventTest, LifetimesZeroMinusOneAndHuge) {
    const Vector3 p = at(0, 0, 0);
    const u32 once = eventPost(EVENT_NONE, &p, 0, 0x2, 1.0f, 0.0f);
    const u32 never = eventPost(EVENT_NONE, &p, 0, 0x2, 1.0f, -1.0f);
    // FLT_MAX seconds turned into frames does not fit an integer frame number, so such a lifetime
    // has to become EVENT_NEVER and not overflow.
    const u32 huge = eventPost(EVENT_NONE, &p, 0, 0x2, 1.0f, FLT_MAX);
    const u32 second = eventPost(EVENT_NONE, &p, 0, 0x2, 1.0f, 1.0f);
    EXPECT_EQ(eventGet(never)->expiryFrame, EVENT_NEVER);
    EXPECT_EQ(eventGet(huge)->expiryFrame, EVENT_NEVER);
    EXPECT_NEAR(eventGetSecondsLeft(second), 1.0f, 1e-6f);
    frame();
    EXPECT_EQ(eventGet(once), nullptr) << "lived through one service";
    // With the frame above this makes 61 services, up to tick 161. The one-second event was posted
    // at 100 and runs out at 160.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(eventGet(second), nullptr);
    EXPECT_NE(eventGet(never), nullptr);
    EXPECT_NE(eventGet(huge), nullptr);
}

TEST_F(EventTest, NoiseReachesAListenerOnceAndNeverItsOwnMaker) {
    // The listeners stand 4, 8 and 12 units from the maker, against a noise radius of 10. Slots 40
    // and 41 have their notified bits in the mask's second 32-bit word, so one slot in reach and
    // one out of reach are checked there too.
    ChrRecord* guard = place(1, 4.0f, AIB_DORMANT);
    ChrRecord* maker = place(2, 0.0f, AIB_DORMANT);
    ChrRecord* far = place(40, 12.0f, AIB_DORMANT);
    ChrRecord* farther = place(41, 8.0f, AIB_DORMANT);
    ASSERT_TRUE(guard && maker && far && farther);
    // Posting from the object makes the maker the source. It stands at distance 0 and would
    // otherwise be the first to hear itself.
    const u32 h = eventPostFromObject(EVENT_NONE, maker->obj.get(), -1, 0x2, 10.0f, 2.0f);
    ASSERT_NE(eventGet(h), nullptr);
    frame();
    EXPECT_EQ(countHeard(AIMSG_EVENT), 2) << "guard and slot 41 within 10, not the maker";
    EXPECT_EQ(eventDeliveryNote(maker->slot)->count, 0);
    EXPECT_EQ(eventDeliveryNote(40)->count, 0) << "12 away";
    EXPECT_EQ(eventDeliveryNote(41)->count, 1);
    EXPECT_EQ(aiEventCallOf(guard->slot)->kind, AIEV_INVESTIGATE);
    // The noise lives 2 s and is still in the pool, so the unchanged count comes from the notified
    // mark and not from expiry.
    frame();
    EXPECT_EQ(countHeard(AIMSG_EVENT), 2) << "a lasting noise is taken once per character";
}

TEST_F(EventTest, NeverHearPairsBlockAndAlwaysHearPairsSkipTheSearch) {
    ChrRecord* guard = place(1, 4.0f, AIB_RUN_SCRIPTS);
    ASSERT_TRUE(guard);
    const PadRecord* a = padGetByNumber(0);
    const PadRecord* b = padGetByNumber(2);
    ASSERT_TRUE(a && b);
    const i32 za = padGetZone(a), zb = padGetZone(b);
    // The two pads must lie in different zones, or the pair rules below would be tried on a zone
    // paired with itself.
    ASSERT_NE(za, zb);
    // The result is a squared distance: 8 units along the pads give 64. FLT_MAX stands for out of
    // hearing and 0 for heard at any radius.
    EXPECT_NEAR(eventHearDistanceSq(0, 2, 100.0f), 64.0f, 1e-3f) << "the route: 8 units";
    const Vector3 p = at(0, 0, 0);
    eventZonePairNeverHear(za, zb);
    EXPECT_EQ(eventHearDistanceSq(0, 2, 100.0f), FLT_MAX);
    EXPECT_EQ(eventHearDistanceSq(2, 0, 100.0f), FLT_MAX) << "pairs are symmetric";
    // Position and pad move together. At 8 units the guard is inside the noise's radius of 10,
    // which leaves the zone pair as the reason for silence.
    guard->obj->position[0] = 8.0f;
    guard->curPad = 2;
    eventPost(EVENT_NONE, &p, 0, 0x2, 10.0f, 1.0f);
    frame();
    EXPECT_EQ(countHeard(AIMSG_EVENT), 0) << "within the radius, but never heard";
    // The same pair is about to get the opposite rule, so the blocking one is removed first.
    eventZonePairsClear();
    eventZonePairAlwaysHear(za, zb);
    EXPECT_EQ(eventHearDistanceSq(0, 2, 100.0f), 0.0f);
    EXPECT_EQ(eventHearDistanceSq(0, -1, 100.0f), FLT_MAX) << "no pad";
}

TEST_F(EventTest, SightSkipsTheVeryNearAndGlobalKindsNeedNoRange) {
    ChrRecord* guard = place(1, 4.0f, AIB_RUN_SCRIPTS);
    ASSERT_TRUE(guard);
    guard->senseRange = 5.0f;
    // A view cosine of -1 admits every direction, so the guard's facing cannot decide the outcome
    // here.
    guard->viewCos = -1.0f;
    // Placed at head height and 0.05 along z, so the distance from the head is 0.05 in total.
    const Vector3 eye = at(4.0f, guard->headPos[1], 0.05f);
    eventPost(EVENT_NONE, &eye, 1, 0x4, 1.0f, 1.0f);
    frame();
    EXPECT_EQ(eventDeliveryNote(guard->slot)->count, 0) << "0.05 away is not seen";
    // A global kind far beyond the sight range still reaches the character's look.
    const Vector3 farPoint = at(400.0f, 0.0f, 0.0f);
    const u32 g = eventPost(EVENT_NONE, &farPoint, 3, 0x400000, 1.0f, 1.0f);
    frame();
    // The point is 396 units from a guard whose range is 5, yet the event becomes its current one.
    EXPECT_EQ(eventChrState(guard->slot)->curEvent, g);
}

// The sight pass keeps each listener's facing between frames: a turn must still count.
TEST_F(EventTest, AContinuousEventIsSeenOnlyInTheFacingConeAsTheListenerTurns) {
    ChrRecord* guard = place(1, 4.0f, AIB_RUN_SCRIPTS);
    ASSERT_TRUE(guard);
    guard->senseRange = 20.0f;
    guard->viewCos = -1.0f;
    const Vector3 ahead = at(4.0f, guard->headPos[1], 3.0f);  // yaw 0 faces +z
    // The cone's limit is a cosine of 0.4: 60 degrees gives 0.5 and is seen, 70 gives 0.34 and is
    // not. -0.0f compares equal to 0.0f though its bits differ, and must answer alike. The last
    // row returns to 0 so that a facing kept from the 70 degree turn would show.
    const struct {
        f32 yaw;
        bool seen;
    } turns[] = {{0.0f, true}, {180.0f, false}, {-0.0f, true}, {60.0f, true}, {70.0f, false}, {0.0f, true}};
    for (const auto& t : turns) {
        guard->obj->yaw = t.yaw;
        EventChrState* st = eventChrState(guard->slot);
        // Clears what the previous turn left, so that neither an older event nor a raised
        // attention can stand in the way of the new post.
        st->curEvent = EVENT_NONE;
        st->attention = 0;
        // Lifetime 0 lets the event live through one service only, so it cannot be seen again at
        // the next yaw.
        const u32 h = eventPost(EVENT_NONE, &ahead, 1, 0x100, 1.0f, 0.0f);
        frame();
        EXPECT_EQ(st->curEvent == h, t.seen) << "yaw " << t.yaw;
        // Checks the table itself against the plain cone function, so a wrong row is not mistaken
        // for a fault of the sight pass.
        EXPECT_EQ(t.seen, aiPointInFacingCone(guard->obj->position, t.yaw, &ahead.x, 0.4f)) << "yaw " << t.yaw;
    }
}

TEST_F(EventTest, AiDecisionRulesAsATable) {
    ChrRecord* c = place(1, 4.0f, AIB_RUN_SCRIPTS);
    ASSERT_TRUE(c);
    const Vector3 p = at(0, 0, 0);
    // The wanted answer is 0 when the character takes the event, 1 when it is consumed without a
    // reaction and 2 when it is ignored. The flags in the texts are bit numbers of flags1: flag 2
    // is 0x4 and flag 5 is 0x20.
    struct Case { i32 behaviour; u32 kind; u32 chrKind; u32 flags1; i32 attention; i32 want; const char* what; };
    const Case cases[] = {
        {AIB_RUN_SCRIPTS, 0x2, 0, 0, 0, 0, "a scripted guard reacts to a noise"},
        {AIB_RETURN, 0x2, 0, 0, 0, 2, "going home: a lasting noise is ignored"},
        {AIB_FIGHT, 0x8, 0, 0, 0, 1, "fighting: an impact is consumed"},
        {AIB_RETURN, 0x4000, 0, 0, 0, 2, "threats are for fighters"},
        {AIB_FIGHT, 0x4000, 0, 0x4, 0, 2, "flag 2 ignores threats"},
        {AIB_RUN_SCRIPTS, 0x4, 0, 0, 0, 2, "a body needs flag 5"},
        {AIB_RUN_SCRIPTS, 0x4, 0, 0x20, 0, 0, "with flag 5 a body is seen"},
        {AIB_RUN_SCRIPTS, 0x2, 0x2080, 0, 0, 2, "kind bits 0x2080 ignore everything"},
        {AIB_RUN_SCRIPTS, 0x10000000, 0x1, 0, 0, 0, "a call reaches kind 0x1"},
        {AIB_RUN_SCRIPTS, 0x10000000, 0x2, 0, 0, 2, "a call misses kind 0x2"},
        {AIB_RUN_SCRIPTS, 0x100, 0, 0, 0, 0, "a presence reaches a scripted watcher"},
        {AIB_RETURN, 0x100, 0, 0, 0, 2, "a presence does not reach a walker"},
        {AIB_RUN_SCRIPTS, 0x100, 0, 0, 2, 2, "busy with a point of interest"},
        {AIB_COWER, 0x8, 0, 0, 0, 2, "cowering ignores others"},
    };
    for (const Case& k : cases) {
        // A fresh pool for each row, so no notified mark or earlier event carries over into the
        // next decision.
        eventReset();
        const AiBehaviourMask m = aiMask(k.behaviour);
        c->behaviour[0] = m.lo, c->behaviour[1] = m.hi;
        c->kind = k.chrKind;
        c->flags1 = k.flags1;
        // Raised attention shuts out kind 0x100 in the row with 2, though the same character takes
        // that kind at 0.
        eventChrState(c->slot)->attention = k.attention;
        const u32 h = eventPost(EVENT_NONE, &p, 0, k.kind, 10.0f, 1.0f);
        EXPECT_EQ(eventAiDecide(eventGet(h), c), k.want) << k.what;
    }
}

// The rules at the head of a character's decision only refuse (deaf or blind definitions,
// threats outside the threat groups or under flag 2, a body without flag 5, moving out, the
// character's kind): whatever mix of them holds, the answer is 2 when one of them does.
TEST_F(EventTest, TheRefusingRulesAtTheHeadOfADecisionRefuseInAnyMix) {
    ChrRecord* c = place(1, 4.0f, AIB_RUN_SCRIPTS);
    ASSERT_TRUE(c);
    static ChrSpawnDef def{};
    const Vector3 p = at(0, 0, 0);
    const u32 heard = EVENT_HEARD, seen = EVENT_SEEN, continuousKinds = EVENT_CONTINUOUS, threats = EVENT_THREAT;
    // The rules as they are listed, one after the other.
    auto headRefuses = [&](u32 k, u32 groupsThreats) {
        // Both are worked out first because several rules treat a continuous kind that is no
        // threat more mildly than the rest.
        const bool continuous = (k & continuousKinds) != 0, threat = (k & threats) != 0;
        // The definition's deaf bit (1) and blind bit (8) count for momentary events and for
        // threats. A plain presence such as 0x100 passes even a blind definition.
        if ((!continuous || threat) && c->def) {
            if ((def.w[15] & (1u << 1)) && (k & heard)) return true;
            if ((def.w[15] & (1u << 8)) && (k & seen)) return true;
        }
        if (threat && (!groupsThreats || (c->flags1 & 0x4))) return true;
        // The mask holds bits 2 and 21, the two kinds that need flag 5 on the character.
        if ((k & 0x200004) && !(c->flags1 & 0x20)) return true;
        if (c->moveMode & 0x8) return true;
        if (c->kind & 0x2080) return true;
        // Characters of these kinds still accept a continuous event that is no threat: kind 0x100
        // refuses a noise 0x2 but not a presence 0x100.
        return (c->kind & 0x3DCFC500) && !(continuous && !threat);
    };
    const u32 kinds[] = {0x2, 0x4, 0x8, 0x100, 0x4000, 0x8000, 0x200000, 0x400000};
    const struct { i32 behaviour; bool takesThreats; } behaviours[] = {{AIB_RUN_SCRIPTS, true}, {AIB_FIGHT, true}, {AIB_RETURN, false}};
    i32 refused = 0, decided = 0;
    for (const u32 kind : kinds)
        for (const auto& b : behaviours)
            for (u32 bits = 0; bits < 128; ++bits) {
                // Seven bits give 128 mixes; with 8 event kinds and 3 behaviours that is 3072
                // decisions, each on a fresh pool.
                eventReset();
                const AiBehaviourMask m = aiMask(b.behaviour);
                c->behaviour[0] = m.lo, c->behaviour[1] = m.hi;
                // Mix bits 0 and 1 make the definition deaf and blind, but they matter only when
                // bit 6 attaches it in the next line.
                def.w[15] = (bits & 1 ? 1u << 1 : 0) | (bits & 2 ? 1u << 8 : 0);
                c->def = bits & 64 ? &def : nullptr;
                // Bit 2 is inverted: clear grants flag 5 and set takes it away. That way mix 0 has
                // no refusing condition of the character's own.
                c->flags1 = (bits & 4 ? 0 : 0x20) | (bits & 8 ? 0x4 : 0);
                c->moveMode = bits & 16 ? 0x8 : 0;
                c->kind = bits & 32 ? 0x100 : 0;
                eventChrState(c->slot)->attention = 0;
                const u32 h = eventPost(EVENT_NONE, &p, 0, kind, 10.0f, 1.0f);
                const i32 got = eventAiDecide(eventGet(h), c);
                // Checked in one direction only. When no head rule refuses, later rules may still
                // answer 2, as for AIB_RETURN and a noise 0x2, so those mixes are merely counted.
                if (headRefuses(kind, b.takesThreats)) {
                    EXPECT_EQ(got, 2) << std::hex << "kind 0x" << kind << ", mix 0x" << bits << std::dec << ", behaviour " << b.behaviour;
                    ++refused;
                } else {
                    ++decided;
                }
            }
    c->def = nullptr;
    c->flags1 = c->moveMode = c->kind = 0;
    // Both counters must move, or the loop could pass without ever meeting a refusal or getting
    // beyond the head rules.
    EXPECT_GT(refused, 0);
    EXPECT_GT(decided, 0);
}

// A lasting event from the character's own target is ignored while that target is not a
// player's, or while the primary player's charm has not built up to full strength.
TEST_F(EventTest, AnEventFromTheOwnTargetCountsOnlyUnderFullCharm) {
    ChrRecord *c, *other;
    PropRecord* po = twoAndThePlayer(&c, &other);
    ASSERT_TRUE(po);
    PlayerRecord* p = playerGet(0);
    const AiBehaviourMask m = aiMask(AIB_RUN_SCRIPTS);
    c->behaviour[0] = m.lo, c->behaviour[1] = m.hi;
    const Vector3 at0 = at(0, 0, 0);
    // Charm counts from exactly 1.0, as 0.99 is still refused, and it helps only when the source
    // is the player's character.
    struct Case { const PropRecord* source; f32 charm; i32 want; const char* what; };
    const Case cases[] = {
        {po, 0.0f, 2, "the player's presence: no charm, ignored"},
        {po, 0.99f, 2, "charm still building: ignored"},
        {po, 1.0f, 0, "full charm: noticed"},
        {other->obj.get(), 1.0f, 2, "a character target is ignored whatever the charm"},
    };
    for (const Case& k : cases) {
        eventReset();
        // The same prop serves as the character's target and, below, as the event's source, which
        // is the condition under test.
        c->target = const_cast<PropRecord*>(k.source);
        p->psi.charmStrength = k.charm;
        const u32 h = eventPost(EVENT_NONE, &at0, 0, 0x100, 10.0f, 1.0f);
        // An event names its source by handle, not by pointer; it is written straight into the
        // record after the post.
        eventGet(h)->source = k.source->handle;
        EXPECT_EQ(eventAiDecide(eventGet(h), c), k.want) << k.what;
    }
    c->target = nullptr;
    p->psi.charmStrength = 0.0f;
    p->chrProp = nullptr;
    playerLevelEnd();
}

// A prop that goes takes its events with it, and whoever aimed at it takes the player instead.
TEST_F(EventTest, AReleasedPropLeavesNoEventsAndNoTargetBehind) {
    ChrRecord *guardA, *gone;
    PropRecord* po = twoAndThePlayer(&guardA, &gone);
    ASSERT_TRUE(po);
    PropRecord* obj = gone->obj.get();
    guardA->target = obj;
    // Slot 0 aims at the same prop as the guard, to show that the switch to the player passes over
    // the player's own character.
    chrRecordOf(po)->target = obj;  // a player's target word is its own
    const Vector3 p = at(6, 0, 0);
    // A lifetime of -1 never expires, so only the release can remove this event; its twin without
    // a source is the control.
    const u32 h = eventPost(EVENT_NONE, &p, 0, 0x2, 10.0f, -1.0f);
    eventGet(h)->source = obj->handle;
    const u32 kept = eventPost(EVENT_NONE, &p, 0, 0x2, 10.0f, -1.0f);
    propRelease(obj);
    EXPECT_EQ(eventGet(h), nullptr) << "the released prop's event is freed";
    EXPECT_NE(eventGet(kept), nullptr) << "an event of no source stays";
    EXPECT_EQ(guardA->target.get(), po) << "the guard takes the player";
    // The prop is released by now: obj serves only as a value to compare and is not read through.
    EXPECT_EQ(chrRecordOf(po)->target.get(), obj) << "the player's own word is left";
    chrRecordOf(po)->target = nullptr;
    guardA->target = nullptr;
    playerGet(0)->chrProp = nullptr;
    playerLevelEnd();
}

TEST_F(EventTest, CompareAsATable) {
    const Vector3 p = at(0, 0, 0);
    struct Case { u32 current; u32 candidate; bool laterCandidate; i32 want; const char* what; };
    // 0 means that the candidate takes over and 2 that the current event stays. Most rows make the
    // candidate the later one, so a 2 there shows that kind outranks age.
    const Case cases[] = {
        {0x100, 0x4000, true, 0, "a threat beats a non-threat"},
        {0x4000, 0x8000, true, 0, "moving beats not moving"},
        {0x8000, 0x4000, true, 2, "not moving never beats moving"},
        {0x100, 0x40000000, true, 0, "bit 30 beats its absence"},
        {0x40000000, 0x100, true, 2, "its absence loses to bit 30"},
        {0x100, 0x400000, true, 0, "global beats local"},
        {0x100, 0x100, true, 0, "the later replaces the earlier"},
        {0x100, 0x100, false, 2, "the same frame keeps the current"},
    };
    for (const Case& k : cases) {
        eventReset();
        const u32 cur = eventPost(EVENT_NONE, &p, 0, k.current, 1.0f, 5.0f);
        // Moving the tick between the posts is what makes the candidate later; without it both
        // carry the same frame and the current event is kept.
        if (k.laterCandidate) ++gameLevelTicks;
        const u32 cand = eventPost(EVENT_NONE, &p, 0, k.candidate, 1.0f, 5.0f);
        EXPECT_EQ(eventCompare(cur, eventGet(cand)), k.want) << k.what;
        EXPECT_EQ(eventCompare(EVENT_NONE, eventGet(cand)), 0) << "no current event";
    }
}

TEST_F(EventTest, ZeroTicksDeliversNothing) {
    place(1, 4.0f, AIB_RUN_SCRIPTS);
    const Vector3 p = at(0, 0, 0);
    const u32 h = eventPost(EVENT_NONE, &p, 0, 0x2, 10.0f, 0.0f);
    // The level tick still advances in frame(), but with zero ticks to serve, the pass neither
    // delivers nor ages. At lifetime 0 the event would not outlive a normal service.
    setTicks(0);
    frame();
    EXPECT_EQ(countHeard(AIMSG_EVENT), 0);
    EXPECT_NE(eventGet(h), nullptr) << "nor expires";
}

TEST_F(EventTest, PostFromAnObjectWithoutAPadGivesTheRecordBack) {
    // A bare prop with only a handle: with the pads unloaded below, no pad can be found for it and
    // the post must answer 0.
    PropRecord obj{};
    obj.handle = 1234;
    padLoadImage(nullptr, 0, 0);  // no pads at all
    EXPECT_EQ(eventPostFromObject(EVENT_NONE, &obj, -1, 0x2, 1.0f, 1.0f), 0u);
    const Vector3 p = at(0, 0, 0);
    // These posts give a position of their own and need no object. As threats that never expire,
    // they are not the first choice for eviction.
    for (i32 i = 0; i < EVENT_POOL; ++i) eventPost(EVENT_NONE, &p, 5, 0x4000, 1.0f, -1.0f);
    i32 live = 0;
    for (i32 i = 0; i < EVENT_POOL; ++i) live += eventPoolRecord(i)->kind ? 1 : 0;
    EXPECT_EQ(live, EVENT_POOL) << "the refused post kept no record";
}

TEST(EventRadii, LevelConstants) {
    // The running level is a global and this test has no fixture, so the old value is kept here
    // and put back at the end.
    const i32 saved = g_gameRunningLevel;
    struct Case { i32 level; f32 hurt, shout; };
    // Levels 66 and 67 shrink the hurt radius to 30 and 25, and 72 and 81 widen the shout to 20
    // and 25. Level 10 shows the values without such a change, and the call radius stays 10
    // throughout.
    for (const Case& k : {Case{10, 50.0f, 15.0f}, Case{66, 30.0f, 15.0f}, Case{67, 25.0f, 15.0f},
                          Case{72, 50.0f, 20.0f}, Case{81, 50.0f, 25.0f}}) {
        g_gameRunningLevel = k.level;
        EXPECT_EQ(eventHurtRadius(), k.hurt) << k.level;
        EXPECT_EQ(eventShoutRadius(), k.shout) << k.level;
        EXPECT_EQ(eventCallRadius(), 10.0f);
    }
    g_gameRunningLevel = saved;
}

}  // namespace
