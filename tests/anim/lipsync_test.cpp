// Lip-sync curves from subtitle texts: the letter values, the thinning, the two-pass count and
// fill into level memory, and the evaluation that the speaking character's jaw follows.
#include "anim/lipsyncint.h"

#include "core/memtest.h"

#include <cstring>
#include <fstream>
#include <random>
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

// The keys of the quick build against those of the plain letter values and thinning, bit for
// bit, counted and filled behind keys already written: the sample's string table and subtitle
// lines, random lines of letters, stops, apostrophes and speaker names, the long lines cut at
// index 347, and the lines around 98 deviating values, past which the 98 largest are chosen.
// (A deviation of exactly the limit does not arise from letters: the thinning's own test above
// holds that case.)
TEST(LipSync, TheQuickBuildGivesThePlainKeysToTheBit) {
    std::vector<std::string> lines = {"", "Name: Stop!", "...!?", "'''", ": ", "a: b: c", "Guard: ", "A'B", "9 e"};
    std::ifstream table(std::string(ORVANE_SOURCE_DIR) + "/data/sample/strings.txt");
    for (std::string l; std::getline(table, l);)
        if (!l.empty() && l[0] != '#') lines.push_back(l.substr(l.find('=') + 1));
    ASSERT_GT(lines.size(), 300u) << "the sample's string table";
    lines.push_back(std::string(400, 'a'));
    for (i32 at = 340; at <= 348; ++at) {
        lines.push_back(std::string(static_cast<size_t>(at), 'o') + ".b");
        lines.push_back(std::string(static_cast<size_t>(at), 'e') + "'!x");
    }
    lines.push_back(std::string(420, 'N') + ": " + "Said after a long name.");
    for (i32 len = 90; len <= 110; ++len) {
        std::string alternating;
        for (i32 i = 0; i < len; ++i) alternating += i % 2 ? 't' : 'a';
        lines.push_back(alternating);
        lines.push_back("Ann: " + alternating + "'s");
    }
    std::mt19937 random(51);
    const std::string letters = "aeiouAEIOUbcdtxyzBCDTXYZ0123456789 .!?',:-\x80\xff";
    for (i32 i = 0; i < 3000; ++i) {
        const size_t len = std::uniform_int_distribution<size_t>(0, i % 10 == 0 ? 450 : 80)(random);
        std::string l;
        // Every other line of any bytes but the terminator.
        for (size_t k = 0; k < len; ++k)
            l += i % 2 ? letters[random() % letters.size()] : static_cast<char>(1 + random() % 255);
        if (random() % 3 == 0) l.insert(random() % (l.size() + 1), ": ");
        lines.push_back(l);
    }
    i32 fallbacks = 0;
    for (const std::string& l : lines) {
        i32 quickCount = 7, plainCount = 7;
        EXPECT_EQ(animLipSyncFromText(l.c_str(), &quickCount, nullptr), nullptr);
        animLipSyncFromTextPlain(l.c_str(), &plainCount, nullptr);
        ASSERT_EQ(quickCount, plainCount) << l;
        const i32 keys = quickCount - 7;
        fallbacks += keys == LIPSYNC_MAX_KEYS;
        std::vector<LipSyncKey> quick(static_cast<size_t>(quickCount) + 1, LipSyncKey{-1.0f, -1.0f});
        std::vector<LipSyncKey> plain = quick;
        quickCount = plainCount = 7;
        EXPECT_EQ(animLipSyncFromText(l.c_str(), &quickCount, quick.data()), quick.data() + 7);
        EXPECT_EQ(animLipSyncFromTextPlain(l.c_str(), &plainCount, plain.data()), plain.data() + 7);
        EXPECT_EQ(quickCount, 7 + keys);
        ASSERT_EQ(std::memcmp(quick.data(), plain.data(), quick.size() * sizeof(LipSyncKey)), 0) << l;
    }
    EXPECT_GT(fallbacks, 10) << "lines that keep 100 keys";
    // The null text counts as empty in both.
    i32 a = 0, b = 0;
    animLipSyncFromText(nullptr, &a, nullptr);
    animLipSyncFromTextPlain(nullptr, &b, nullptr);
    EXPECT_EQ(a, b);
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
