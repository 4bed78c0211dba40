// Lip-sync curves from subtitle texts: the letter values, the thinning, the two-pass count and
// fill into level memory, and the evaluation that the speaking character's jaw follows.
#include "anim/lipsyncint.h"

#include "core/memtest.h"

#include <string>
#include <vector>

namespace {

std::vector<LipSyncKey> keysOf(const char* text) {
    i32 count = 0;
    animLipSyncFromText(text, &count, nullptr);
    std::vector<LipSyncKey> keys(static_cast<size_t>(count));
    i32 filled = 0;
    EXPECT_EQ(animLipSyncFromText(text, &filled, keys.data()), keys.data());
    EXPECT_EQ(filled, count);
    return keys;
}

TEST(LipSync, LettersGiveTheirValuesAfterTheSpeakerName) {
    struct Case {
        const char* text;
        std::vector<LipSyncKey> keys;
    };
    const Case cases[] = {
        // The name is cut after the first ": "; the stop's two zeros are trailing zeros.
        {"Name: Stop!", {{1.0f, 0}, {0.8f, 0.3f}, {0.6f, 0.2f}, {0.4f, 0.3f}, {0.2f, 0.2f}, {0.0f, 0}}},
        {"", {{1.0f, 0}, {0.0f, 0}}},
        {nullptr, {{1.0f, 0}, {0.0f, 0}}},
        {"...!?", {{1.0f, 0}, {0.0f, 0}}},
        {"Guard: ", {{1.0f, 0}, {0.0f, 0}}},
        // Capital vowels 0.4, other capitals 0.3, digits 0.3; an apostrophe adds nothing.
        {"A'B", {{1.0f, 0}, {2.0f / 3.0f, 0.4f}, {1.0f / 3.0f, 0.3f}, {0.0f, 0}}},
        {"9 e", {{1.0f, 0}, {0.75f, 0.3f}, {0.5f, 0}, {0.25f, 0.2f}, {0.0f, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<LipSyncKey> keys = keysOf(c.text);
        ASSERT_EQ(keys.size(), c.keys.size()) << (c.text ? c.text : "null");
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_NEAR(keys[i].t, c.keys[i].t, 1e-6f) << c.text << " key " << i;
            EXPECT_NEAR(keys[i].value, c.keys[i].value, 1e-6f) << c.text << " key " << i;
        }
    }
}

TEST(LipSync, ALongLineStopsAtIndex347) {
    f32 v[LIPSYNC_MAX_VALUES + 1];
    const std::string letters(400, 'a');
    ASSERT_EQ(animLipSyncValues(letters.c_str(), v), 348);
    EXPECT_FLOAT_EQ(v[346], 0.3f);
    EXPECT_FLOAT_EQ(v[347], 0.0f) << "the closing zero";
    // A stop met at index 346 still adds both its zeros; nothing after it is read.
    const std::string stop = std::string(345, 'a') + ".b";
    ASSERT_EQ(animLipSyncValues(stop.c_str(), v), 347);
    EXPECT_FLOAT_EQ(v[345], 0.3f);
    EXPECT_FLOAT_EQ(v[346], 0.0f);
}

TEST(LipSync, ThinningKeepsAtMost100KeysThatDeviateByMoreThanTheLimit) {
    struct Case {
        std::vector<f32> values;
        std::vector<u8> kept;
    };
    const Case cases[] = {
        {{0, 0.025f, 0}, {1, 0, 1}},                    // exactly the limit is not enough
        {{0, 0.026f, 0}, {1, 1, 1}},
        {{0, 0.1f, 0.2f, 0.3f, 0}, {1, 0, 0, 1, 1}},    // a straight run says nothing new
        // Measured against the unthinned neighbours: the middle of a plateau stays out.
        {{0, 0.3f, 0.3f, 0.3f, 0}, {1, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<u8> kept(c.values.size());
        const i32 n = animLipSyncThin(c.values.data(), static_cast<i32>(c.values.size()), kept.data());
        EXPECT_EQ(kept, c.kept);
        i32 ones = 0;
        for (u8 k : kept) ones += k;
        EXPECT_EQ(n, ones);
    }
    // Every interior letter of an alternating line deviates; only 100 keys are kept.
    std::string alternating;
    for (i32 i = 0; i < 380; ++i) alternating += i % 2 ? 't' : 'a';
    EXPECT_EQ(keysOf(alternating.c_str()).size(), 100u);
    // Among equal deviations the first is kept: 98 of the alternating run's first keys.
    const std::vector<LipSyncKey> keys = keysOf(alternating.c_str());
    EXPECT_NEAR(keys[1].t, 1.0f - 1.0f / 347.0f, 1e-6f);
    EXPECT_NEAR(keys[98].t, 1.0f - 98.0f / 347.0f, 1e-6f);
    EXPECT_EQ(keys[99].t, 0.0f);
}

class LipSyncMemory : public MemFixture {};

TEST_F(LipSyncMemory, LinesAreCountedThenFilledOneAfterTheOtherInLevelMemory) {
    const char* lines[] = {"Name: Stop!", "Go", ""};
    i32 count = 0;
    for (const char* l : lines) EXPECT_EQ(animLipSyncFromText(l, &count, nullptr), nullptr);
    EXPECT_EQ(count, 6 + 4 + 2);
    void* buffer = animLipSyncAlloc(&count);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(count, 0) << "reset for the filling pass";
    LipSyncKey* first = static_cast<LipSyncKey*>(buffer);
    EXPECT_EQ(animLipSyncFromText(lines[0], &count, buffer), first);
    EXPECT_EQ(animLipSyncFromText(lines[1], &count, buffer), first + 6);
    EXPECT_EQ(animLipSyncFromText(lines[2], &count, buffer), first + 10);
    EXPECT_EQ(count, 12);
    EXPECT_FLOAT_EQ(first[6].t, 1.0f);
    EXPECT_FLOAT_EQ(first[7].value, 0.3f) << "G";

    for (i32 none : {0, -3}) {
        i32 n = none;
        EXPECT_EQ(animLipSyncAlloc(&n), nullptr) << none;
        EXPECT_EQ(n, 0);
    }
    EXPECT_EQ(animLipSyncAlloc(nullptr), nullptr);
}

TEST(LipSync, EvaluationFollowsTheKeysAndStaysOnTheCurve) {
    const std::vector<LipSyncKey> keys = keysOf("Name: Stop!");
    EXPECT_EQ(animLipSyncEval(nullptr, 0.5f), 0.0f);
    const LipSyncKey* none = nullptr;
    EXPECT_EQ(animLipSyncEval(&none, 0.5f), 0.0f);

    // The line plays from x = 1 down to 0; at each key's time its value.
    const LipSyncKey* cursor = keys.data();
    for (const LipSyncKey& k : keys) EXPECT_NEAR(animLipSyncEval(&cursor, k.t), k.value, 1e-6f) << k.t;
    cursor = keys.data();
    EXPECT_NEAR(animLipSyncEval(&cursor, 0.7f), 0.25f, 1e-6f) << "halfway between 0.3 and 0.2";
    EXPECT_EQ(cursor, keys.data() + 1);

    // Below 0 the cursor stops on the last pair, never past the closing key.
    cursor = keys.data();
    EXPECT_EQ(animLipSyncEval(&cursor, -0.5f), 0.0f);
    EXPECT_EQ(cursor, keys.data() + keys.size() - 2);
    // A cursor left on the closing key reads its value.
    cursor = keys.data() + keys.size() - 1;
    EXPECT_EQ(animLipSyncEval(&cursor, 0.3f), 0.0f);
    EXPECT_EQ(cursor, keys.data() + keys.size() - 1);
    // Above 1 the curve starts at its first key; a cursor further on does not run backwards.
    cursor = keys.data();
    EXPECT_EQ(animLipSyncEval(&cursor, 1.5f), 0.0f);
    cursor = keys.data() + 3;  // between t 0.4 and 0.2
    EXPECT_NEAR(animLipSyncEval(&cursor, 0.9f), 0.3f, 1e-6f) << "held at the pair's first key";
}

}  // namespace
