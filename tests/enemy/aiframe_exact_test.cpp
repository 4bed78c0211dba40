// The AI frame's quick forms against the plain ones they replace: the code sets of the message
// chain's fixed handlers, read by one shift, against the lists they are built from; the chain's
// quick answer to messages no stage acts on against the whole chain; the heading of a direction
// against the angle wrapped by its floor; the angle difference in line against the stepped one.
#include "enemy/aitest.h"

#include "core/maths.h"
#include "core/mathutil.h"
#include "enemy/aichr.h"
#include "enemy/aiint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

template <class Set>
bool listed(i32 code) {
    return std::find(std::begin(Set::codes), std::end(Set::codes), code) != std::end(Set::codes);
}

TEST(AiMessageCodeSets, EveryCodeReadsAsItsList) {
    std::vector<i32> codes = {INT_MIN, -2001, -64, -1, 0, 64, 65, 1999, 2064, 2065, 4000, 2000 + 64 * 2, INT_MAX};
    for (i32 c = 0; c < 70; ++c) codes.push_back(c);
    for (i32 c = 1990; c < 2070; ++c) codes.push_back(c);
    i32 pre = 0, def = 0;
    for (i32 c : codes) {
        EXPECT_EQ(aiMessagePreActs(c), listed<AiPreHandlerCodes>(c)) << c;
        EXPECT_EQ(aiDefaultActs(c), listed<AiDefaultHandlerCodes>(c)) << c;
        pre += aiMessagePreActs(c), def += aiDefaultActs(c);
    }
    EXPECT_EQ(pre, static_cast<i32>(std::size(AiPreHandlerCodes::codes)));
    EXPECT_EQ(def, static_cast<i32>(std::size(AiDefaultHandlerCodes::codes)));
    // The per-frame messages: the turn goes to the default handler, the look and the pre-update
    // to neither fixed handler.
    EXPECT_TRUE(aiDefaultActs(AIMSG_TURN));
    EXPECT_FALSE(aiMessagePreActs(AIMSG_TURN));
    for (i32 c : {AIMSG_LOOK, AIMSG_PRE_UPDATE}) EXPECT_FALSE(aiMessagePreActs(c) || aiDefaultActs(c)) << c;
}

// Bit for bit (the sign of a zero included) over a sweep of directions, the axes, both zeros,
// denormal and huge components and NaN.
TEST(AiHeading, ReadsAsTheWrappedAngle) {
    auto plain = [](f32 dx, f32 dz) {
        const f32 a = std::atan2(dx, dz) * MATHS_RAD_TO_DEG;
        return a - std::floor(a / 360.0f) * 360.0f;
    };
    auto same = [](f32 a, f32 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const f32 tiny = std::numeric_limits<f32>::denorm_min(), big = std::numeric_limits<f32>::max();
    std::vector<f32> parts = {0.0f, -0.0f, tiny, -tiny, 2 * tiny, -2 * tiny, 1e-40f, -1e-40f, 1e-30f, -1e-30f,
                              1.0f, -1.0f, 1e30f, -1e30f, big, -big, std::numeric_limits<f32>::infinity(),
                              -std::numeric_limits<f32>::infinity(), std::nanf("")};
    i32 cases = 0;
    for (f32 dx : parts)
        for (f32 dz : parts) {
            ASSERT_TRUE(same(aiHeadingTo(dx, dz), plain(dx, dz)) || (std::isnan(plain(dx, dz)) && std::isnan(aiHeadingTo(dx, dz))))
                << dx << " " << dz;
            ++cases;
        }
    for (i32 i = 0; i < 20000; ++i) {
        const f32 a = static_cast<f32>(i) * 0.000314159f, r = 0.001f + static_cast<f32>(i % 97) * 3.7f;
        const f32 dx = r * std::sin(a), dz = r * std::cos(a);
        ASSERT_TRUE(same(aiHeadingTo(dx, dz), plain(dx, dz))) << dx << " " << dz;
        ++cases;
    }
    EXPECT_GT(cases, 20000);
    EXPECT_EQ(aiHeadingTo(1.0f, 0.0f), 90.0f);
    EXPECT_EQ(aiHeadingTo(-1.0f, 0.0f), 270.0f);
}

// The angle difference in line (its quick answer within the half turn) against the stepped one,
// bit for bit: both ends of the half turn and a hair beyond, both zeros, whole turns, huge,
// infinite and NaN differences.
TEST(AiAngleDiff, InLineAnswersAsTheSteppedDifference) {
    auto plain = [](f32 a, f32 b) {
        f32 d = b - a;
        if (std::fabs(d) > 64.0f * 360.0f) d = std::fmod(d, 360.0f);
        while (d <= -180.0f) d += 360.0f;
        while (d > 180.0f) d -= 360.0f;
        return d;
    };
    auto same = [](f32 a, f32 b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); };
    const f32 inf = std::numeric_limits<f32>::infinity();
    std::vector<f32> parts = {0.0f, -0.0f, 180.0f, -180.0f, std::nextafter(180.0f, 0.0f),
                              std::nextafter(180.0f, 400.0f), std::nextafter(-180.0f, 0.0f),
                              std::nextafter(-180.0f, -400.0f), 360.0f, -360.0f, 540.0f, -540.0f, 1e-30f,
                              359.99f, 720.5f, 64.0f * 360.0f + 1.0f, 1e9f, -1e9f, inf, -inf, std::nanf("")};
    i32 cases = 0;
    for (f32 a : parts)
        for (f32 b : parts) {
            ASSERT_TRUE(same(mathAngleDiffDeg(a, b), plain(a, b))) << a << " " << b;
            ++cases;
        }
    for (i32 i = 0; i < 20000; ++i) {
        const f32 a = static_cast<f32>(i % 733) * 0.4919f - 90.0f, b = static_cast<f32>(i) * 0.0731f - 700.0f;
        ASSERT_TRUE(same(mathAngleDiffDeg(a, b), plain(a, b))) << a << " " << b;
        ++cases;
    }
    EXPECT_GT(cases, 20000);
    EXPECT_EQ(mathAngleDiffDeg(10.0f, 190.0f), 180.0f);
    EXPECT_EQ(mathAngleDiffDeg(190.0f, 10.0f), 180.0f) << "-180 is outside the half turn";
}


// The turn service's kept headings: offsets asked again (the same bits), changed by one bit,
// by sign only (0 and -0) or NaNs of other payloads, over every slot and both uses and outside
// them, answer bit for bit as the function.
TEST(AiHeading, KeptHeadingsAnswerAsTheFunction) {
    auto bits = [](f32 v) {
        u32 b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    auto fromBits = [](u32 b) {
        f32 v;
        std::memcpy(&v, &b, sizeof v);
        return v;
    };
    const f32 specials[] = {0.0f, -0.0f, fromBits(0x7fc00001u), fromBits(0x7fc00002u), fromBits(0xffc00000u),
                            std::numeric_limits<f32>::infinity(), 1e-40f, -1e-40f, 3.0f, -3.0f};
    u32 seed = 31337;
    auto next = [&seed]() { return (seed = seed * 1664525u + 1013904223u) >> 12; };
    f32 lastX[CHR_RECORDS + 2][3] = {}, lastZ[CHR_RECORDS + 2][3] = {};
    i32 repeats = 0;
    for (i32 n = 0; n < 60000; ++n) {
        const i32 slot = static_cast<i32>(next() % (CHR_RECORDS + 2)) - 1, use = static_cast<i32>(next() % 3) - (n % 50 == 0);
        const i32 row = slot + 1, col = use < 0 ? 2 : use;
        f32 dx, dz;
        switch (next() % 4) {
        case 0:  // the same offsets again
            dx = lastX[row][col], dz = lastZ[row][col];
            ++repeats;
            break;
        case 1:  // one bit away
            dx = fromBits(bits(lastX[row][col]) ^ (1u << (next() % 32)));
            dz = lastZ[row][col];
            break;
        case 2:
            dx = specials[next() % 10], dz = specials[next() % 10];
            break;
        default:
            dx = static_cast<f32>(static_cast<i32>(next() % 2001) - 1000) * 0.01f;
            dz = static_cast<f32>(static_cast<i32>(next() % 2001) - 1000) * 0.01f;
        }
        lastX[row][col] = dx, lastZ[row][col] = dz;
        ASSERT_EQ(bits(aiHeadingKept(slot, use, dx, dz)), bits(aiHeadingTo(dx, dz)))
            << n << ": slot " << slot << " use " << use << " " << dx << " " << dz;
    }
    EXPECT_GT(repeats, 10000);
}

using AiChainQuick = AiTest;

// Every code of both ranges to characters with and without an own handler, with a kind that has
// a handler or not, in behaviours with and without one: the answer and the record left are those
// of the whole chain, sent to a copy of the same record.
TEST_F(AiChainQuick, AnswersAsTheWholeChain) {
    ChrRecord* chr = spawn(1, 0.0f, 0.0f, AIB_RETURN, false);
    ASSERT_NE(chr, nullptr);
    PropRecord* o = chr->obj.get();
    std::vector<i32> codes;
    for (i32 c = -1; c <= 19; ++c) codes.push_back(c);
    for (i32 c = 2000; c <= 2048; ++c)
        if (c != AIMSG_SAVE_STATE) codes.push_back(c);
    struct Config {
        bool own;
        u32 kind;
        i32 behaviour;
    };
    const Config configs[] = {{false, 0, AIB_RETURN},  {true, 0, AIB_RETURN},  {false, 0x40, AIB_RETURN},
                              {false, 0x4, AIB_RETURN}, {false, 0, AIB_FIGHT},  {false, 0, AIB_GUARD_POST},
                              {false, 0, AIB_COVER_FIGHT}, {true, 0x40, AIB_FIGHT}};
    const ChrRecord kept = *chr;
    i32 quiet = 0, frameMessages = 0;
    for (const Config& k : configs) {
        for (i32 code : codes) {
            SCOPED_TRACE(testing::Message() << "code " << code << " kind " << k.kind << " behaviour " << k.behaviour);
            auto prepare = [&] {
                std::memcpy(static_cast<void*>(chr), &kept, sizeof kept);
                chr->msgHandler = k.own ? recordingHandler : nullptr;
                chr->kind = k.kind;
                const AiBehaviourMask m = aiMask(k.behaviour);
                chr->behaviour[0] = chr->pendingBehaviour[0] = m.lo;
                chr->behaviour[1] = chr->pendingBehaviour[1] = m.hi;
                heard().clear();
            };
            alignas(8) unsigned char argA[512] = {}, argB[512] = {};
            prepare();
            const i32 plain = aiSendMessageAlongChain(o, code, argA, 0);
            std::vector<unsigned char> plainRecord(reinterpret_cast<unsigned char*>(chr),
                                                   reinterpret_cast<unsigned char*>(chr) + sizeof *chr);
            const size_t plainHeard = heard().size();
            prepare();
            const i32 quick = aiSendMessage(o, code, argB, 0);
            EXPECT_EQ(quick, plain);
            EXPECT_EQ(heard().size(), plainHeard);
            EXPECT_EQ(std::memcmp(plainRecord.data(), chr, sizeof *chr), 0);
            EXPECT_EQ(std::memcmp(argA, argB, sizeof argA), 0);
            quiet += !k.own && k.kind == 0 && k.behaviour == AIB_RETURN && !aiMessagePreActs(code) && !aiDefaultActs(code);
            // The frame's own messages sent with the record at hand answer the same.
            if (code == AIMSG_PRE_UPDATE || code == AIMSG_TURN || code == AIMSG_LOOK) {
                alignas(8) unsigned char argC[512] = {};
                prepare();
                const i32 held = code == AIMSG_TURN   ? aiSendMessageOf<AIMSG_TURN>(chr, o, argC)
                                 : code == AIMSG_LOOK ? aiSendLookMessage(chr, o)
                                                      : aiSendMessageOf<AIMSG_PRE_UPDATE>(chr, o, argC);
                EXPECT_EQ(held, plain);
                EXPECT_EQ(heard().size(), plainHeard);
                EXPECT_EQ(std::memcmp(plainRecord.data(), chr, sizeof *chr), 0);
                EXPECT_EQ(std::memcmp(argA, argC, sizeof argA), 0);
                ++frameMessages;
            }
        }
    }
    EXPECT_EQ(frameMessages, 3 * static_cast<i32>(std::size(configs)));
    std::memcpy(static_cast<void*>(chr), &kept, sizeof kept);
    EXPECT_GT(quiet, 40);  // the quick answer was given
}

// The turn message with the steering flags, the busy flag and positioning, with and without an
// animation playing, to the turn service's quick form and along the whole chain: the same answers
// and turns, those of the steering test.
TEST_F(AiChainQuick, TheTurnAnswerReadsTheSteeringFlagsAsTheChain) {
    ChrRecord* chr = spawn(1, 0.0f, 0.0f, AIB_RETURN, false);
    ASSERT_NE(chr, nullptr);
    PropRecord* o = chr->obj.get();
    chr->moveTurnDiff = 40.0f;
    chr->turnRate = 3.0f;
    const ChrRecord kept = *chr;
    const u32 keptA = o->model->trackA.animId, keptB = o->model->trackB.animId;
    i32 answered = 0, refused = 0;
    for (u32 flags2 : {0u, 0x400u, 0x800u, 0xc00u, 0x200u, 0x600u, 0xa00u, 0x1u})  // 0x200: busy
        for (u32 flags1 : {0u, 0x1000u})  // positioning
            for (i32 behaviour : {static_cast<i32>(AIB_RETURN), static_cast<i32>(AIB_FIGHT), -1}) {
                SCOPED_TRACE(testing::Message() << flags2 << " " << flags1 << " " << behaviour);
                // Without an animation playing, no animation group holds the steering back.
                o->model->trackA.animId = behaviour == -1 ? 0 : keptA;
                o->model->trackB.animId = behaviour == -1 ? 0 : keptB;
                f32 plainTurn = -7.0f, quickTurn = -7.0f;
                auto prepare = [&] {
                    std::memcpy(static_cast<void*>(chr), &kept, sizeof kept);
                    chr->flags2 |= flags2;
                    chr->flags1 |= flags1;
                    const AiBehaviourMask m = aiMask(behaviour == -1 ? AIB_RETURN : behaviour);
                    chr->behaviour[0] = chr->pendingBehaviour[0] = m.lo;
                    chr->behaviour[1] = chr->pendingBehaviour[1] = m.hi;
                };
                prepare();
                const i32 plain = aiSendMessageAlongChain(o, AIMSG_TURN, &plainTurn, 0);
                prepare();
                const i32 quick = aiSendMessageOf<AIMSG_TURN>(chr, o, &quickTurn);
                EXPECT_EQ(quick, plain);
                EXPECT_EQ(std::memcmp(&quickTurn, &plainTurn, sizeof plainTurn), 0);
                // The steering test itself: the busy flag refuses, else the test answers.
                const bool steers = !(flags2 & 0x200) && aiCanSteer(o);
                EXPECT_EQ(plain, steers ? -1 : 0);
                if (steers) EXPECT_EQ(quickTurn, aiGroupSteerTurn(o));
                answered += plain == -1, refused += plain == 0;
            }
    std::memcpy(static_cast<void*>(chr), &kept, sizeof kept);
    o->model->trackA.animId = keptA, o->model->trackB.animId = keptB;
    EXPECT_GT(answered, 4);
    EXPECT_GT(refused, 4);
}

}  // namespace
