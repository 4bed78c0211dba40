// The flags an investigation starts with, for every kind bit that reaches a reaction: the rows
// below are the rules as the kinds list them, the delivery finds the kind's own from a table.
#include "enemy/aitest.h"

#include "enemy/event.h"
#include "enemy/eventai.h"

namespace {

class EventReact : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        eventLevelReset();
        aiEventCallsClear();
    }
    void TearDown() override {
        eventReset();
        AiTest::TearDown();
    }
};

// One flag for the kinds that meet a mask (or equal a kind), set unless `unless`.
struct FlagRow {
    u32 kinds;
    bool exact;  // the kind itself, not any of the bits
    u32 flag;
    bool unless = false;
};
const FlagRow FLAG_ROWS[] = {
    {0x11A03E7D, false, 0x40000000}, {0x4, true, 0x20000000},       {0x800005, false, 0x4000000},
    {0x10, true, 0x1000000},         {0x1062, false, 0x800000},     {0x801255, false, 0x10000000},
    {0x200204, false, 0x20000, true}, {0x5222212, false, 0x8000},   {0x800000, true, 0x80000},
};

u32 expectedFlags(u32 kind, bool low) {
    u32 f = 0;
    for (const FlagRow& r : FLAG_ROWS) {
        const bool meets = r.exact ? kind == r.kinds : (kind & r.kinds) != 0;
        if (meets != r.unless) f |= r.flag;
    }
    if ((kind & 0x200004) && low) f |= 0x8000000;  // on the ground: less than 0.7 above its pad
    return f;
}

TEST_F(EventReact, AnInvestigationStartsWithTheFlagsOfItsKind) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RUN_SCRIPTS, false);
    ASSERT_TRUE(c);
    i32 reacted = 0;
    for (const bool low : {false, true}) {
        for (i32 bit = 0; bit < 32; ++bit) {
            const u32 kind = 1u << bit;
            if ((kind & EVENT_CONTINUOUS) || kind == 0x10000000) continue;  // no investigation
            eventReset();
            const Vector3 p = {4.0f, low ? 0.5f : 2.0f, 0.0f};
            EventRecord* e = eventGet(eventPost(EVENT_NONE, &p, -1, kind, 10.0f, 1.0f));
            ASSERT_TRUE(e);
            const i32 before = aiEventCallOf(c->slot)->count;
            eventDeliver(0, 0, e, c);
            const AiEventCall* call = aiEventCallOf(c->slot);
            ASSERT_EQ(call->count, before + 1) << "kind 0x" << std::hex << kind;
            EXPECT_EQ(call->flags, expectedFlags(kind, low)) << "kind 0x" << std::hex << kind << (low ? ", low" : "");
            ++reacted;
        }
    }
    EXPECT_EQ(reacted, 2 * 16);
}

}  // namespace
