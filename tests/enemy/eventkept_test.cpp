// The event service keeps each listener's answers while its fields stay the same. Against the
// rules asked in full: one pair at a time over random listeners and every kind bit, and whole
// event services over random crowds whose message handlers change other characters mid-frame,
// and over crowds where many characters' messages meet only stages that write nothing.
#include "enemy/aitest.h"

#include "core/rand.h"
#include "core/time.h"
#include "enemy/aiint.h"
#include "enemy/event.h"
#include "enemy/eventai.h"
#include "enemy/eventint.h"
#include "player/player.h"

#include <cstring>
#include <random>

namespace {

constexpr i32 CROWD = 18;  // slots 1..CROWD, the player's character in slot 0

struct Delivery {
    i32 frame, decision, seen, slot;
    u32 handle, kind;
    bool operator==(const Delivery&) const = default;
};
struct Message {
    i32 frame, slot, code;
    bool operator==(const Message&) const = default;
};

// What a run saw and left behind.
struct Outcome {
    std::vector<Delivery> deliveries;
    std::vector<Message> messages;
    std::vector<i32> rays;  // by frame
    std::vector<u8> state;  // the listeners' states, calls, notes and words, the pool, the seed
};

std::mt19937 s_rng;
i32 s_frame;
Outcome* s_out;
ChrRecord* s_crowd[CROWD + 1];

u32 draw(u32 n) { return static_cast<u32>(s_rng() % n); }

const i32 BEHAVIOURS[] = {0, 1, 2, 7, 8, 9, 12, 13, 18, 23, 26, 27, 28, 29, 33, 35, 37, 41, 42, 43, 46, -1, -2};
const u32 CHR_KINDS[] = {0, 0, 0, 0x1, 0x8, 0x40, 0x100, 0x2080, 0x2000000, 0x2000008, 0x47b038ee, 0x4000, 0x800};
ChrSpawnDef s_defs[4];  // none, deaf, blind, both

// One of the fields the rules read, changed at random.
void changeListener(ChrRecord* c) {
    EventChrState* st = eventChrState(c->slot);
    switch (draw(9)) {
    case 0: {
        const i32 b = BEHAVIOURS[draw(std::size(BEHAVIOURS))];
        const u64 w = b == -1 ? 0 : b == -2 ? aiBit(9) | aiBit(33) : aiBit(b);
        c->behaviour[0] = static_cast<u32>(w), c->behaviour[1] = static_cast<u32>(w >> 32);
        break;
    }
    case 1: c->flags1 ^= draw(2) ? 0x20u : 0x4u; break;
    case 2: c->kind = CHR_KINDS[draw(std::size(CHR_KINDS))]; break;
    case 3: c->moveMode = draw(6) == 0 ? 0x8 : 0; break;
    case 4: st->attention = static_cast<i32>(draw(4)); break;
    case 5: st->attentionLevel = static_cast<i32>(draw(8)) - 1; break;
    case 6: st->neverTake = draw(4) == 0 ? 1u << draw(32) : 0; break;
    case 7:
        c->obj->flags ^= draw(2) ? 0x100u : 0;
        c->obj->room = draw(5) == 0 ? 0 : 1;
        break;
    default: {
        const u32 d = draw(6);
        c->def = d < 4 ? &s_defs[d] : nullptr;
        const ChrRecord* t = s_crowd[draw(CROWD + 1)];
        c->target = draw(2) && t ? t->obj.get() : nullptr;
        break;
    }
    }
}

// The crowd's own stage of the message chain: it notes the message and may change any
// character, as a script may.
i32 crowdHandler(PropRecord* object, u32 code, void*, i32) {
    const ChrRecord* chr = chrRecordOf(object);
    if (s_out) s_out->messages.push_back({s_frame, chr ? chr->slot : -1, static_cast<i32>(code)});
    if (code == AIMSG_EVENT && draw(3) == 0) changeListener(s_crowd[1 + draw(CROWD)]);
    return draw(5) == 0 ? 1 : 0;
}

void noteDelivery(i32 decision, i32 seen, const EventRecord* e, const ChrRecord* chr) {
    if (s_out) s_out->deliveries.push_back({s_frame, decision, seen, chr->slot, e->handle, e->kind});
}

template <class T> void keep(std::vector<u8>& out, const T& v) {
    const u8* p = reinterpret_cast<const u8*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

class EventKept : public AiTest {
public:
    void SetUp() override {
        AiTest::SetUp();
        s_defs[1].w[15] = 1u << 1;
        s_defs[2].w[15] = 1u << 8;
        s_defs[3].w[15] = 1u << 1 | 1u << 8;
    }
    void TearDown() override {
        eventSetDeliveryTrace(nullptr);
        eventSetPlainDecisions(false);
        s_out = nullptr;
        eventReset();
        AiTest::TearDown();
    }

    // A new crowd for a seed: the same crowd every time for the same seed. With quiet, the
    // even slots (odd seeds) or all (even seeds) have no handler of their own: their messages
    // meet the chain's stages alone.
    void buildCrowd(u32 seed, bool quiet = false) {
        AiTest::TearDown();
        AiTest::SetUp();
        eventLevelReset();
        aiEventCallsClear();
        playerReset();
        randSeed(seed);
        s_rng.seed(seed);
        gameLevelTicks = 100;
        std::memset(s_crowd, 0, sizeof s_crowd);
        PropRecord* po = chrSpawn(0, 0, 0, 6.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0, 0);
        if (po && playerGet(0)) playerGet(0)->chrProp = po;
        s_crowd[0] = chrRecordOf(po);
        for (i32 slot = 1; slot <= CROWD; ++slot) {
            ChrRecord* c = spawn(slot, static_cast<f32>(draw(1300)) * 0.01f, static_cast<f32>(draw(600)) * 0.01f - 3.0f,
                                 AIB_RUN_SCRIPTS, false);
            ASSERT_TRUE(c);
            c->msgHandler = quiet && (slot % 2 == 0 || seed % 2 == 0) ? nullptr : crowdHandler;
            c->curPad = padFindNearest(c->obj->position, 0.0f);
            c->obj->room = 1;
            c->obj->flags &= ~0x100u;
            c->obj->yaw = static_cast<f32>(draw(360));
            c->headPos[1] = 1.5f;
            c->senseRange = 4.0f + static_cast<f32>(draw(30));
            c->viewCos = static_cast<f32>(draw(19)) * 0.1f - 1.0f;
            s_crowd[slot] = c;
        }
        for (i32 slot = 1; slot <= CROWD; ++slot)
            for (i32 n = 0; n < 3; ++n) changeListener(s_crowd[slot]);
        if (quiet) {
            // The active list in slot order (seed % 3 == 0), out of it (1: a character left the
            // list and came back), in order with a slot missing (2).
            if (seed % 3 == 1) {
                aiActiveRemove(s_crowd[7]);
                aiActiveAdd(s_crowd[7]);
            }
            if (seed % 3 == 2) {
                for (i32 slot = CROWD; slot >= 7; --slot) aiActiveRemove(s_crowd[slot]);
                for (i32 slot = 8; slot <= CROWD; ++slot) aiActiveAdd(s_crowd[slot]);
            }
        }
    }

    // 0 to 4 events of random kinds, sources, addressees and lifetimes.
    void postSome() {
        for (u32 n = draw(5); n > 0; --n) {
            u32 kind = 1u << draw(32);
            if (draw(10) == 0) kind |= 1u << draw(32);
            const Vector3 p = {static_cast<f32>(draw(1300)) * 0.01f, 0.5f + static_cast<f32>(draw(200)) * 0.01f,
                               static_cast<f32>(draw(600)) * 0.01f - 3.0f};
            const f32 lifetimes[] = {0.0f, -1.0f, 0.5f, 2.0f};
            const u32 h = eventPost(EVENT_NONE, &p, static_cast<i32>(draw(4)), kind, 3.0f + static_cast<f32>(draw(22)),
                                    lifetimes[draw(4)]);
            const ChrRecord* by = s_crowd[draw(CROWD + 1)];
            if (draw(3) == 0 && by) eventSetSource(h, 0, by->obj->handle);
            const ChrRecord* to = s_crowd[draw(CROWD + 1)];
            if (draw(7) == 0 && to) eventSetObject(h, to->obj.get());
        }
    }

    // A new crowd with only the given slots on the active list, each a plain scripted listener
    // without a handler of its own: nothing about it refuses an event but its attention.
    void plainListeners(u32 seed, i32 first, i32 last) {
        buildCrowd(seed);
        for (i32 slot = 1; slot <= CROWD; ++slot) aiActiveRemove(s_crowd[slot]);
        const AiBehaviourMask m = aiMask(AIB_RUN_SCRIPTS);
        for (i32 slot = first; slot <= last; ++slot) {
            ChrRecord* c = s_crowd[slot];
            c->kind = 0, c->flags1 = 0, c->moveMode = 0, c->def = nullptr, c->target = nullptr;
            c->obj->flags &= ~0x100u, c->obj->room = 1;
            c->msgHandler = nullptr;
            c->behaviour[0] = m.lo, c->behaviour[1] = m.hi;
            *eventChrState(slot) = {};
            eventChrState(slot)->curEvent = EVENT_NONE;
            aiActiveAdd(c);
        }
        aiEventCallsClear();
    }

    Outcome run(u32 seed, bool plain, i32 frames, bool quiet = false) {
        Outcome out;
        buildCrowd(seed, quiet);
        eventSetPlainDecisions(plain);
        eventSetDeliveryTrace(noteDelivery);
        eventRaysCastTake();
        s_out = &out;
        for (s_frame = 0; s_frame < frames; ++s_frame) {
            for (u32 n = draw(4); n > 0; --n) changeListener(s_crowd[1 + draw(CROWD)]);
            postSome();
            ++gameLevelTicks;
            eventTick();
            out.rays.push_back(eventRaysCastTake());
            if (!plain) {
                EXPECT_TRUE(eventKeptSlotsHold()) << "seed " << seed << ", frame " << s_frame;
            }
        }
        s_out = nullptr;
        eventSetDeliveryTrace(nullptr);
        eventSetPlainDecisions(false);
        for (i32 slot = 0; slot <= CROWD; ++slot) {
            keep(out.state, *eventChrState(slot));
            keep(out.state, *aiEventCallOf(slot));
            keep(out.state, *eventDeliveryNote(slot));
            if (const ChrRecord* c = s_crowd[slot]) {
                keep(out.state, c->behaviour);
                keep(out.state, c->pendingBehaviour);
                keep(out.state, c->flags1);
            }
        }
        for (i32 i = 0; i < EVENT_POOL; ++i) keep(out.state, *eventPoolRecord(i));
        keep(out.state, randState);
        keep(out.state, eventReactionFrame());
        return out;
    }
};

TEST_F(EventKept, TheKeptAnswersOfAPairAreTheFullRulesAnswersForEveryKindBit) {
    buildCrowd(7);
    const Vector3 p = {4.0f, 1.0f, 0.0f};
    static PropRecord bare{};  // a target without a handle
    i32 asked = 0, taken = 0;
    for (i32 round = 0; round < 300; ++round) {
        ChrRecord* c = s_crowd[1 + draw(CROWD)];
        changeListener(c);
        if (draw(10) == 0) c->target = &bare;
        for (i32 bit = 0; bit < 32; ++bit) {
            eventReset();
            const u32 h = eventPost(EVENT_NONE, &p, 0, 1u << bit, 10.0f, 1.0f);
            EventRecord* e = eventGet(h);
            if (draw(8) == 0) eventSetObject(h, s_crowd[draw(CROWD + 1)]->obj.get());
            if (draw(8) == 0) e->notified[c->slot >> 5] |= 1u << (c->slot & 31);
            const i32 full = eventDecide(e, c);
            const i32 kept = eventKeptDecide(e, c);
            EXPECT_EQ(kept, full) << "bit " << bit << ", round " << round << ", slot " << c->slot;
            ++asked;
            taken += full != 2;
        }
        if (c->target.get() == &bare) c->target = nullptr;
    }
    EXPECT_GT(taken, asked / 20) << "the rounds reach the answers other than 2";
}

// The kept answers' run against the full rules' for a seed: the same deliveries, messages,
// rays and state. Returns the plain run.
Outcome compareRuns(EventKept& t, u32 seed, bool quiet) {
    const Outcome plain = t.run(seed, true, 150, quiet);
    const Outcome kept = t.run(seed, false, 150, quiet);
    EXPECT_EQ(kept.deliveries.size(), plain.deliveries.size()) << "seed " << seed;
    for (size_t i = 0; i < plain.deliveries.size() && i < kept.deliveries.size(); ++i) {
        const Delivery& a = plain.deliveries[i];
        const Delivery& b = kept.deliveries[i];
        if (a == b) continue;
        ADD_FAILURE() << "seed " << seed << ", delivery " << i << ": frame " << a.frame << "/" << b.frame << ", slot " << a.slot
                      << "/" << b.slot << ", kind 0x" << std::hex << a.kind << "/0x" << b.kind;
        break;
    }
    EXPECT_TRUE(kept.messages == plain.messages) << "seed " << seed;
    EXPECT_EQ(kept.rays, plain.rays) << "seed " << seed;
    EXPECT_TRUE(kept.state == plain.state) << "seed " << seed;
    return plain;
}

TEST_F(EventKept, WholeServicesDeliverAsTheFullRulesOverRandomCrowds) {
    i64 delivered = 0, rays = 0;
    for (u32 seed = 1; seed <= 8; ++seed) {
        const Outcome plain = compareRuns(*this, seed, false);
        delivered += static_cast<i64>(plain.deliveries.size());
        for (const i32 r : plain.rays) rays += r;
    }
    EXPECT_GT(delivered, 800) << "the crowds take events";
    EXPECT_GT(rays, 100) << "and look for them";
}

// Characters without a handler of their own: a delivery to one changes only its own event
// state, and the others' answers are kept across it; their neighbours' handlers still change
// anyone.
TEST_F(EventKept, CrowdsWhoseMessagesOftenWriteNothingDeliverAsTheFullRules) {
    i64 quietDeliveries = 0;
    for (u32 seed = 11; seed <= 18; ++seed)
        for (const Delivery& d : compareRuns(*this, seed, true).deliveries)
            quietDeliveries += d.slot % 2 == 0 && d.slot > 0 && d.decision == 0;
    EXPECT_GT(quietDeliveries, 300) << "the characters without a handler react";
}

// A speaker keeping the event that a watcher before it keeps against a moving threat: the
// comparison kept from the watcher does not answer for it, the rules do, and it says its line.
TEST_F(EventKept, AListenerWhoseAnswerIsNotTheComparisonsIsAskedInFullBesideOnesThatKeepTheSameEvent) {
    buildCrowd(5);
    for (i32 slot = 1; slot <= CROWD; ++slot) aiActiveRemove(s_crowd[slot]);
    ChrRecord* watcher = s_crowd[1];
    ChrRecord* speaker = s_crowd[2];
    const Vector3 far = {40.0f, 1.0f, 40.0f};
    // The pool hands out its records from the top: the earlier event is walked first.
    gameLevelTicks = 200;
    const u32 kept = eventPost(EVENT_NONE, &far, 0, 0x8000, 10.0f, -1.0f);
    gameLevelTicks = 100;
    const u32 e = eventPost(EVENT_NONE, &far, 0, 0x8000, 10.0f, -1.0f);
    ASSERT_LT(eventGet(e) - eventPoolRecord(0), eventGet(kept) - eventPoolRecord(0));
    eventSetObject(kept, watcher->obj.get());  // the speaker may meet it only in the other's walk
    gameLevelTicks = 200;
    ASSERT_TRUE(eventGet(e) && eventGet(kept));
    for (ChrRecord* c : {watcher, speaker}) {
        c->kind = 0, c->flags1 = 0, c->moveMode = 0, c->def = nullptr, c->target = nullptr;
        c->obj->flags &= ~0x100u, c->obj->room = 1;
        c->msgHandler = nullptr;
        EventChrState* st = eventChrState(c->slot);
        *st = {};
        st->curEvent = kept;
        aiActiveAdd(c);
    }
    const AiBehaviourMask w = aiMask(9), f = aiMask(0);
    watcher->behaviour[0] = w.lo, watcher->behaviour[1] = w.hi;
    speaker->behaviour[0] = f.lo, speaker->behaviour[1] = f.hi;
    eventChrState(speaker->slot)->attention = 1;
    speaker->def = &s_defs[0];  // not afraid: no courage to measure
    speaker->senseParamB = 0.0f;
    eventReactionFrame() = 0;
    aiEventCallsClear();
    ++gameLevelTicks;
    eventTick();
    EXPECT_EQ(aiEventCallOf(speaker->slot)->lastReaction, 11) << "the fighter says its line, the watcher beside it";
    EXPECT_EQ(aiEventCallOf(watcher->slot)->lastReaction, -1);
}

// Heard events walked in turn: a prop's noise that the listeners take without looking (so the
// kind's walk after it finds their answers read), a kind they refuse (they investigate already),
// a threat that makes them look, and the refused kind again, which looking they take. The last
// walk must see what the delivery before it changed.
TEST_F(EventKept, AWalkOfAKindSeesWhatADeliveryAfterTheKindsLastWalkChanged) {
    for (const bool plain : {true, false}) {
        plainListeners(3, 1, 4);
        for (i32 slot = 1; slot <= 4; ++slot) {
            s_crowd[slot]->senseRange = 0.5f;  // they hear the events, and do not see them
            eventChrState(slot)->attention = 2, eventChrState(slot)->attentionLevel = 1;
        }
        eventSetPlainDecisions(plain);
        // The pool hands out its records from the top: the last posted is walked first.
        const Vector3 p = {6.0f, 1.0f, 0.0f};
        const u32 last = eventPost(EVENT_NONE, &p, -1, 0x2, 30.0f, 1.0f);
        const u32 threat = eventPost(EVENT_NONE, &p, -1, 0x4000, 30.0f, 1.0f);
        const u32 first = eventPost(EVENT_NONE, &p, -1, 0x2, 30.0f, 1.0f);
        eventPost(EVENT_NONE, &p, -1, 0x2000000, 30.0f, 1.0f);
        ASSERT_LT(eventGet(first) - eventPoolRecord(0), eventGet(threat) - eventPoolRecord(0));
        ASSERT_LT(eventGet(threat) - eventPoolRecord(0), eventGet(last) - eventPoolRecord(0));
        ++gameLevelTicks;
        eventTick();
        for (i32 slot = 1; slot <= 4; ++slot) {
            EXPECT_EQ(aiEventCallOf(slot)->kind, AIEV_INVESTIGATE) << "slot " << slot << (plain ? ", in full" : ", kept");
            EXPECT_EQ(eventDeliveryNote(slot)->handle, last) << "slot " << slot << (plain ? ", in full" : ", kept");
        }
        eventSetPlainDecisions(false);
    }
}

// A comparison kept from the hearing pass meets the sight pass after the listener's current
// event was released in between: the sight pass compares afresh and the listener takes the noise.
TEST_F(EventKept, AComparisonKeptFromAnEarlierWalkIsFoundAfreshOnceItsEventsChange) {
    for (const bool plain : {true, false}) {
        plainListeners(9, 1, 1);
        ChrRecord* c = s_crowd[1];
        c->obj->position[0] = 6.0f, c->obj->position[2] = 0.0f, c->obj->yaw = 0.0f;
        c->curPad = padFindNearest(c->obj->position, 0.0f);
        c->senseRange = 20.0f;
        eventSetPlainDecisions(plain);
        // The current event, walked after the noise in each pass: taken (and released) in the
        // hearing pass; until then the noise, posted in the same frame, does not replace it.
        const Vector3 ahead = {6.0f, 1.5f, 3.0f};
        const u32 current = eventPost(EVENT_NONE, &ahead, -1, 0x200, 20.0f, 1.0f);
        const u32 noise = eventPost(EVENT_NONE, &ahead, -1, 0x8000000, 20.0f, 1.0f);
        ASSERT_LT(eventGet(noise) - eventPoolRecord(0), eventGet(current) - eventPoolRecord(0));
        EventChrState* st = eventChrState(c->slot);
        st->curEvent = current;
        st->curEventFrame = static_cast<i32>(gameLevelTicks);  // a look that has not timed out
        st->attention = 3;
        ++gameLevelTicks;
        eventTick();
        EXPECT_FALSE(eventGet(current)) << (plain ? "in full" : "kept");
        EXPECT_EQ(st->curEvent, noise) << (plain ? "in full" : "kept");
        eventSetPlainDecisions(false);
    }
}

ChrRecord* s_quiet;
i32 sendOnHandler(PropRecord*, u32, void*, i32) {
    aiSendMessage(s_quiet->obj.get(), AIMSG_EVENT, nullptr, 0);
    return 0;
}

// The chain tells whether a stage that may write a character ran: the event service keeps its
// listeners' answers across a message that met none.
TEST_F(EventKept, AMessageTellsWhetherAStageThatMayWriteACharacterRan) {
    ChrRecord* c = spawn(1, 1.0f, 0.0f, AIB_RUN_SCRIPTS, false);
    ChrRecord* quiet = spawn(2, 2.0f, 0.0f, AIB_RUN_SCRIPTS, false);
    ASSERT_TRUE(c && quiet);
    s_quiet = quiet;
    struct Case {
        const char* what;
        i32 behaviour, code;
        i32 (*handler)(PropRecord*, u32, void*, i32);
        u32 flags2, kind;
        bool wrote;
    };
    const Case cases[] = {
        {"a handler that only answers", AIB_RUN_SCRIPTS, AIMSG_EVENT, nullptr, 0, 0, false},
        {"no behaviour handler", 1, AIMSG_EVENT, nullptr, 0, 0, false},
        {"a behaviour handler that acts", AIB_HEAR_NOISE, AIMSG_EVENT, nullptr, 0, 0, true},
        {"an own handler", AIB_RUN_SCRIPTS, AIMSG_EVENT, recordingHandler, 0, 0, true},
        {"in a conversation", AIB_RUN_SCRIPTS, AIMSG_EVENT, nullptr, 0x1000, 0, true},
        {"a kind with a handler", AIB_RUN_SCRIPTS, AIMSG_EVENT, nullptr, 0, 0x4, true},
        {"a code the default handler answers", AIB_RUN_SCRIPTS, AIMSG_DAMAGE, nullptr, 0, 0, true},
        {"a code no stage acts on", 1, AIMSG_PRE_UPDATE, nullptr, 0, 0, false},
        {"a handler sending a quiet message", AIB_RUN_SCRIPTS, AIMSG_EVENT, sendOnHandler, 0, 0, true},
    };
    for (const Case& k : cases) {
        const AiBehaviourMask m = aiMask(k.behaviour);
        c->behaviour[0] = m.lo, c->behaviour[1] = m.hi;
        c->msgHandler = k.handler;
        c->flags2 = k.flags2;
        c->kind = k.kind;
        aiSendMessage(quiet->obj.get(), AIMSG_EVENT, nullptr, 0);
        ASSERT_FALSE(aiLastMessageMayHaveWritten()) << k.what;
        aiSendMessage(c->obj.get(), k.code, nullptr, 0);
        EXPECT_EQ(aiLastMessageMayHaveWritten(), k.wrote) << k.what;
        const i32 answer = aiSendMessageAlongChain(c->obj.get(), k.code, nullptr, 0);
        EXPECT_EQ(aiLastMessageMayHaveWritten(), k.wrote) << k.what << ", the whole chain";
        if (k.code != AIMSG_EVENT) continue;
        // The events' own path passes a quiet chain by: the same answer and note.
        aiSendMessage(quiet->obj.get(), AIMSG_DAMAGE, nullptr, 0);
        EXPECT_EQ(aiSendMessageOf<AIMSG_EVENT>(c, c->obj.get(), nullptr), answer) << k.what;
        EXPECT_EQ(aiLastMessageMayHaveWritten(), k.wrote) << k.what << ", the events' path";
    }
}

}  // namespace
