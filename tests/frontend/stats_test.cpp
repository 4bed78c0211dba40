// The statistics lines: their number formats, the hit shares and what a totals or a level page
// lists from profile 0's records, built into a test panel with a text buffer of the test's own.
#include "core/lang_fresh.h"
#include "frontend/widget_fixture.h"

#include "core/lang.h"
#include "datakit/strings.h"
#include "frontend/statslines.h"
#include "host/null/null_output.h"
#include "game/stats.h"
#include "platform/win32_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

TEST(StatsFormats, TimesAndDistances) {
    struct Time { f32 seconds; const char* text; };
    for (const Time& c : {Time{3725.0f, "1:02:05"}, {59.0f, "0:00:59"}, {0.0f, "0:00:00"}, {3600.0f, "1:00:00"},
                          {600.5f, "0:10:00"}}) {
        char out[32];
        statsFormatTime(out, sizeof out, c.seconds);
        EXPECT_STREQ(out, c.text) << c.seconds;
    }
    struct Distance { f32 metres; i32 language; const char* text; };
    for (const Distance& c : {Distance{1609.344f, 1, "1.0 miles"}, {1609.344f, 0, "1.6 km"}, {1609.344f, 2, "1.6 km"}}) {
        char out[32];
        statsFormatDistance(out, sizeof out, c.metres, c.language);
        EXPECT_STREQ(out, c.text) << c.language;
    }
}

TEST(StatsFormats, HitSharesAddUpWhereTheyCan) {
    struct Case { const char* name; f32 total; std::vector<std::pair<i32, f32>> counts; std::vector<i32> shares; };
    const Case cases[] = {
        {"thirds: the first share takes the missing one", 3, {{24, 1}, {22, 1}, {26, 1}}, {34, 33, 33, 0, 0, 0, 0}},
        {"no shots", 0, {{24, 5}}, {0, 0, 0, 0, 0, 0, 0}},
        {"the order of the words", 4, {{30, 1}, {22, 3}}, {0, 75, 0, 0, 0, 0, 25}},
        {"counts over the total come down in turn", 2, {{24, 2}, {22, 2}}, {50, 50, 0, 0, 0, 0, 0}},
        {"no share above 1: left as it is", 300, {{24, 1}, {22, 1}}, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        f32 words[PROFILE_LEVEL_WORDS] = {};
        words[21] = c.total;
        for (const auto& [w, v] : c.counts) words[w] = v;
        i32 shares[STATS_HIT_SHARES];
        statsHitShares(words, shares);
        EXPECT_EQ(std::vector<i32>(shares, shares + STATS_HIT_SHARES), c.shares) << c.name;
    }
}

class StatsPages : public WidgetTest {
protected:
    void SetUp() override {
        // The menus load the table of the current language as they start: language 0, in
        // which each label reads back as "L" and its id.
        std::memcpy(&saved_, &g_profiles[0], sizeof saved_);
        savedLanguage_ = winLanguage;
        winLanguage = 0;
        datakit::StringTexts texts;
        for (i32 id : {1373, 1453, 5231, 5232, 1440, 5233, 1445, 5234, 5216, 5235, 5237, 1413, 694, 697, 710, 713,
                       695, 698, 5227, 1416, 5236, 1382, 5228, 5229, 1383, 5218, 5220, 5221, 5219, 5176})
            texts[id] = "L" + std::to_string(id);
        std::filesystem::create_directories("data");
        ASSERT_TRUE(datakit::writeStringTable(datakit::stringTableFileName(0), texts));
        WidgetTest::SetUp();
        textLoadLanguageFresh();
        std::memset(&g_profiles[0].stats, 0, sizeof g_profiles[0].stats);
        static ProfileNameEntry entry;   // a 32-bit link: it lives with the program
        g_profiles[0].nameEntry = &entry;
    }
    void TearDown() override {
        std::memcpy(&g_profiles[0], &saved_, sizeof saved_);
        winLanguage = savedLanguage_;
        WidgetTest::TearDown();
    }
    static f32* row(i32 difficulty, i32 r) { return g_profiles[0].stats.group[difficulty].level[r].v; }
    static void clearBests(f32* v) {
        for (i32 w : {2, 3, 13, 14}) v[w] = -9999.0f;
        for (i32 w : {5, 9, 11, 16}) v[w] = 9999.0f;
    }

    // The page built into a test screen with a buffer of `size` bytes: its label and value pairs.
    Lines build(std::function<void(StatsLineBuffer*)> lines, u32 size = 1500) {
        EXPECT_LE(size, sizeof buffer_);
        std::memset(buffer_, 0, sizeof buffer_);
        testScreenBuild(0) = [lines, size](Widget*) {
            widgetBeginPanel(0, "", 78.0f, nullptr, nullptr);
            StatsLineBuffer b = {buffer_, size, 0};
            lines(&b);
        };
        if (shown() && shown()->row.get() == screen(0)) widgetRebuild(shown());
        else widgetOpenScreen(root, screen(0));
        runFrames(2);
        Lines out;
        const WidgetItem* label = nullptr;
        for (const WidgetItem* it = shown()->items.get(); it; it = it->next) {
            if (it->kind != ITEM_TEXT) continue;
            if (!(it->flags & WI_UNSELECTABLE)) label = it;
            else if (label) out.push_back({label->text.get(), it->text.get()}), label = nullptr;
        }
        return out;
    }

private:
    PlayerProfile saved_;
    i32 savedLanguage_ = 0;
    // The items keep 32-bit links to their texts: the buffer lives with the program, never
    // on the heap, whose blocks may lie above 4 GiB.
    static inline char buffer_[1500];
};

TEST_F(StatsPages, ALevelPageListsItsLinesWithDashesAndShares) {
    f32* v = row(1, 4);
    clearBests(v);
    v[0] = 2;
    v[34] = 3725;
    v[9] = -9999;   // a best low never set: a dash too
    v[3] = 50;
    v[11] = 7;
    v[12] = 4, v[14] = 2;
    v[13] = 0.25f;
    v[21] = 3, v[24] = 1, v[22] = 1, v[26] = 1;
    v[20] = 1609.344f;
    const Lines expected = {
        {"L1373", "1:02:05"}, {"L5231", "2"}, {"L5232", "0"}, {"L1440", "-"}, {"L5233", "-"}, {"L1445", "50%"},
        {"L5234", "7"}, {"L5216", "50%"}, {"L5235", "25%"}, {"L5237", "-"}, {"L1413", "3.00"},
        {"    L694", "34%"}, {"    L697", "33%"}, {"    L710", "33%"}, {"L1416", "0"}, {"L5236", "0"},
        {"L1382", "1.6 km"}, {"L5228", "0.0"}, {"L5229", "0.0"}, {"L1383", "0"},
    };
    EXPECT_EQ(build([](StatsLineBuffer* b) { statsLevelBuild(1, 4, b); }), expected);
    v[5] = 59;   // a best time: its line follows the time played
    const Lines withBest = build([](StatsLineBuffer* b) { statsLevelBuild(1, 4, b); });
    ASSERT_GE(withBest.size(), 2u);
    EXPECT_EQ(withBest[1], (std::pair<std::string, std::string>{"L1453", "0:00:59"}));
    EXPECT_TRUE(build([](StatsLineBuffer* b) { statsLevelBuild(0, 17, b); }).empty()) << "a row outside 0..16";
}

// Sums over the played rows only, the best highs and lows kept, and the extra counters.
TEST_F(StatsPages, TheTotalsPageFoldsThePlayedRowsAndTheCounters) {
    f32* a = row(0, 1);
    f32* b = row(0, 6);
    f32* unplayed = row(0, 9);
    clearBests(a), clearBests(b), clearBests(unplayed);
    a[0] = 1, a[34] = 60, a[21] = 2, a[24] = 2, a[19] = 1.5f, a[2] = 40;
    b[0] = 3, b[34] = 3600, b[21] = 2, b[22] = 2, b[19] = 2.0f, b[2] = 70;
    unplayed[1] = 50, unplayed[34] = 999;
    f32 t[PROFILE_LEVEL_WORDS];
    statsTotals(0, t);
    EXPECT_EQ(t[0], 4.0f);
    EXPECT_EQ(t[1], 0.0f) << "an unplayed row adds nothing";
    EXPECT_EQ(t[2], 70.0f) << "the best high";
    EXPECT_EQ(t[9], 9999.0f) << "the best low never set";
    g_profiles[0].stats.counters[0] = std::bit_cast<u32>(3.0f);
    g_profiles[0].stats.counters[2] = std::bit_cast<u32>(1.0f);
    const Lines expected = {
        {"L1373", "1:01:00"}, {"L5231", "4"}, {"L5232", "0"}, {"L1413", "4.00"}, {"    L694", "50%"},
        {"    L697", "50%"}, {"L1382", "0.0 km"}, {"L5228", "3.5"}, {"L5229", "0.0"}, {"L1383", "0"},
        {"L5218", ""}, {"    L5220", "3"}, {"    L5219", "1"},
    };
    EXPECT_EQ(build([](StatsLineBuffer* buf) { statsTotalsBuild(0, buf); }), expected);
}

TEST_F(StatsPages, AFullBufferDropsTheRestAndNoProfileAddsNothing) {
    f32* v = row(0, 2);
    clearBests(v);
    v[0] = 2, v[34] = 3725;
    // "1:02:05" and "2" take 10 bytes with their ends; nothing after them fits in 11.
    const Lines cut = build([](StatsLineBuffer* b) { statsLevelBuild(0, 2, b); }, 11);
    EXPECT_EQ(cut, (Lines{{"L1373", "1:02:05"}, {"L5231", "2"}}));
    g_profiles[0].nameEntry = nullptr;
    EXPECT_TRUE(build([](StatsLineBuffer* b) { statsLevelBuild(0, 2, b); }).empty());
    EXPECT_TRUE(build([](StatsLineBuffer* b) { statsTotalsBuild(0, b); }).empty());
    StatsLineBuffer none = {nullptr, 0, 0};
    statsTotalsBuild(0, &none);   // no buffer: no lines, no write
    EXPECT_EQ(none.used, 0u);
}

TEST_F(StatsPages, ThePagesUseTheFrontEndsBuffers) {
    EXPECT_EQ(statsPageBuffer(false, 0).size, 500u);
    EXPECT_EQ(statsPageBuffer(false, 1).size, 500u);
    EXPECT_EQ(statsPageBuffer(true, 0).size, 1500u);
    EXPECT_NE(statsPageBuffer(true, 1).data, statsPageBuffer(true, 0).data);
}

// The arrows at the header's sides: 16 pixels wide, 9 inside its ends and 8 inside its top and
// bottom, each in the highlight colour while its key is held.
TEST_F(StatsPages, TheHeaderArrowsLightWhileTheirKeyIsHeld) {
    build([](StatsLineBuffer*) {});
    Widget* w = shown();
    ASSERT_NE(w, nullptr);
    w->fade = 1.0f;
    static MenuColourSet colours;   // normal and highlight text colours of the panel's style
    colours.text[0][0] = 0x40404080u;
    colours.text[1][0] = 0x7f7f2080u;
    w->colourSet = &colours;
    const f32 rect[4] = {100.0f, 50.0f, 400.0f, 80.0f};
    struct Arrow { f32 x0, x1, y0, y1; u32 colour; };
    auto draw = [&](u32 held) {
        w->keysHeld = held;
        nullOutputClearCalls();
        statsArrowsDraw(w, nullptr, rect);
        std::vector<Arrow> out;
        for (const NullDraw& d : nullDraws()) {
            Arrow a = {1e9f, -1e9f, 1e9f, -1e9f, d.vertexWord(d.firstVertex, 16)};
            for (u32 i = d.firstVertex; i < d.firstVertex + d.vertexCount; ++i) {
                a.x0 = std::min(a.x0, d.vertexFloat(i, 0)), a.x1 = std::max(a.x1, d.vertexFloat(i, 0));
                a.y0 = std::min(a.y0, d.vertexFloat(i, 4)), a.y1 = std::max(a.y1, d.vertexFloat(i, 4));
            }
            out.push_back(a);
        }
        return out;
    };
    const std::vector<Arrow> still = draw(0);
    ASSERT_EQ(still.size(), 2u);
    EXPECT_FLOAT_EQ(still[0].x0, 109.0f);
    EXPECT_FLOAT_EQ(still[0].x1, 125.0f);
    EXPECT_FLOAT_EQ(still[1].x0, 375.0f);
    EXPECT_FLOAT_EQ(still[1].x1, 391.0f);
    EXPECT_FLOAT_EQ(still[0].y0, 58.0f);
    EXPECT_FLOAT_EQ(still[0].y1, 72.0f);
    EXPECT_EQ(still[0].colour, still[1].colour);
    const std::vector<Arrow> left = draw(0x4), right = draw(0x8);
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_NE(left[0].colour, still[0].colour) << "Left held lights the left arrow";
    EXPECT_EQ(left[1].colour, still[1].colour);
    EXPECT_EQ(right[0].colour, still[0].colour);
    EXPECT_NE(right[1].colour, still[1].colour) << "Right held lights the right arrow";
}

}  // namespace
