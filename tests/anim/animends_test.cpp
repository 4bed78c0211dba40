// The root keys kept for each animation when its data is set: every channel type and form, the
// scales a placement uses (and odd ones), types without keys, ids set again, and the streamed
// animations of a cutscene, which are never kept.
#include "animtest.h"

#include "anim/animends.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using datakit::AnimChannelIn;
using datakit::AnimFileIn;
using datakit::AnimKeyIn;

using AnimEnds = AnimFixture;

AnimFileIn rootChannel(uint32_t type, int n, bool c, bool f, float shift) {
    AnimFileIn in;
    in.compressed = c;
    in.threeComponent = f;
    for (int i = 0; i < n; ++i) in.keyFrames.push_back(i * 4);
    AnimChannelIn ch;
    ch.type = type;
    for (int i = 0; i < n; ++i) {
        AnimKeyIn k;
        const float a = 0.2f * static_cast<float>(i);
        k.pos[0] = shift + 0.37f * static_cast<float>(i), k.pos[1] = 0.1f * static_cast<float>(i * i) - 0.5f;
        k.pos[2] = -1.3f * static_cast<float>(i) + 0.01f;
        k.rot[0] = 0.0f, k.rot[1] = std::sin(a / 2), k.rot[2] = 0.0f, k.rot[3] = std::cos(a / 2);
        ch.keys.push_back(k);
    }
    in.channels = {ch, ch};
    return in;
}

// The kept ends of the data under id against sampling its first and last keys, bit for bit, for
// the scales given, from a position filled in beforehand (types without keys leave it).
void expectSampled(i32 id, const char* what) {
    const AnimData* d = animGetData(id);
    ASSERT_NE(d, nullptr) << what;
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    for (f32 scale : {1.0f, 2.0f, 0.8730159f, -1.5f, 0.0f, -0.0f, nan, 1e-39f, 3e38f}) {
        f32 first[3] = {7.0f, -0.0f, 3.5f}, last[3] = {1.0f, 2.0f, -4.0f};
        f32 wantFirst[3], wantLast[3];
        std::memcpy(wantFirst, first, sizeof first);
        std::memcpy(wantLast, last, sizeof last);
        animSampleKeyPosition(d, 0, 0, wantFirst, scale);
        animSampleKeyPosition(d, 0, d->keyCount - 1, wantLast, scale);
        animRootEnds(id, d, scale, first, last);
        EXPECT_EQ(std::memcmp(first, wantFirst, sizeof first), 0) << what << " scale " << scale;
        EXPECT_EQ(std::memcmp(last, wantLast, sizeof last), 0) << what << " scale " << scale;
    }
}

TEST_F(AnimEnds, TheKeptEndsAreTheSampledKeysForEveryTypeAndForm) {
    struct Case {
        uint32_t type;
        bool c, f;
        int keys;
    };
    const Case cases[] = {
        {0, false, false, 3}, {0, true, true, 3},  {2, false, true, 4},  {2, true, false, 4}, {4, false, false, 5},
        {4, true, true, 5},   {4, false, true, 1}, {8, false, false, 6}, {8, true, true, 6},  {8, true, false, 1},
        {11, false, false, 4}, {12, true, false, 4}, {13, false, true, 4},
        {1, false, false, 3},  // no keys to decode: the positions stay as filled
        {10, false, false, 2},
    };
    i32 id = 600, kept = 0;
    for (const Case& c : cases) {
        const std::string what = "type " + std::to_string(c.type) + " c " + std::to_string(c.c) + " f " +
                                 std::to_string(c.f) + " keys " + std::to_string(c.keys);
        ASSERT_EQ(registerOne("e" + std::to_string(id), rootChannel(c.type, c.keys, c.c, c.f, 0.25f), id), 1) << what;
        kept += g_animRootEnds[id].data == animGetData(id);
        expectSampled(id, what.c_str());
        ++id;
    }
    EXPECT_EQ(kept, static_cast<i32>(std::size(cases))) << "every registered file's ends are kept";
}

TEST_F(AnimEnds, AnIdSetAgainKeepsItsNewDataAndDataUnderAnotherIdIsSampled) {
    ASSERT_EQ(registerOne("one", rootChannel(8, 4, false, false, 1.0f), 700), 1);
    ASSERT_EQ(registerOne("two", rootChannel(4, 3, true, false, -2.0f), 701), 1);
    AnimData* one = animGetData(700);
    AnimData* two = animGetData(701);
    // The other file registered under the first id, then set back by hand.
    ASSERT_EQ(animFileRegister(datakit::animMemberName("two").c_str(), 700, 0), 1);
    EXPECT_EQ(g_animRootEnds[700].data, two);
    expectSampled(700, "registered again");
    animSetData(700, one);
    EXPECT_EQ(g_animRootEnds[700].data, one);
    expectSampled(700, "set by hand");
    // Asked with a record the id does not hold: sampled.
    f32 first[3] = {0, 0, 0}, last[3] = {0, 0, 0}, wantFirst[3] = {0, 0, 0}, wantLast[3] = {0, 0, 0};
    animRootEnds(700, two, 1.5f, first, last);
    animSampleKeyPosition(two, 0, 0, wantFirst, 1.5f);
    animSampleKeyPosition(two, 0, two->keyCount - 1, wantLast, 1.5f);
    EXPECT_EQ(std::memcmp(first, wantFirst, sizeof first), 0);
    EXPECT_EQ(std::memcmp(last, wantLast, sizeof last), 0);
    animRootEnds(-1, one, 1.0f, first, last);  // outside the table: sampled too
    animSampleKeyPosition(one, 0, 0, wantFirst, 1.0f);
    EXPECT_EQ(std::memcmp(first, wantFirst, sizeof first), 0);
    animSetData(700, nullptr);
    EXPECT_EQ(g_animRootEnds[700].data, nullptr);
    animClearDataTable();
    EXPECT_EQ(g_animRootEnds[701].data, nullptr) << "the table is cleared with the data";
}

}  // namespace
