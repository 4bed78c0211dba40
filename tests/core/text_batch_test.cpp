// Texts drawn in a batch against the same texts drawn one after another: every pixel takes the
// same fragments in the same order, while the batch takes fewer draws. The cases mix fonts,
// the outline, glow, shadow and fade draws, a walk drawn twice in one batch in two colours,
// walks kept in another order than they are drawn, a long text that fills a draw, more texts
// than a draw collects, and the drawing layer's buffer emptied part way.
#include "core/fonttest.h"
#include "host/draw_coverage.h"

#include <cstring>
#include <random>
#include <string>

namespace {

class TextBatch : public FontDevice {};

struct Item {
    i32 style, how;  // how: 0 outlined, 1 plain, 2 glow, 3 shadowed, 4 fade
    f32 x, y;
    const char* s;
    u32 colour;
};

void drawItem(const Item& t) {
    textSetFont(t.style);
    switch (t.how) {
    case 0: textDrawOutlined(t.x, t.y, t.s, t.colour, t.colour & 0xFF); break;
    case 1: textDraw(t.x, t.y, t.s, t.colour); break;
    case 2: textDrawGlow(t.x, t.y, t.s, t.colour, 0x20304000u); break;
    case 3: textDrawShadowed(t.x, t.y, t.s, t.colour, 0x60); break;
    default: textDrawFade(t.x, t.y, 0.0f, t.s, t.colour, t.y - 4.0f, t.y + 4.0f, t.y + 8.0f, t.y + 14.0f); break;
    }
}

TEST_F(TextBatch, TextsInABatchCoverEveryPixelAsOneAfterAnother) {
    static std::string longText;
    if (longText.empty())
        for (i32 i = 0; i < 30; ++i) longText += "a long line of text ";  // 600 glyphs, 3000 quads outlined
    const char* const TEXTS[] = {"Checkpoint reached", "One minute left", "x", "Ten seconds left",
                                 "Picked up: three rounds\nof the pistol's ammunition", longText.c_str()};
    static const i32 STYLES[] = {21, 21, 21, 18, 24};
    static const u32 COLOURS[] = {0x64646440u, 0x64646420u, 0x80808040u};
    std::mt19937 rng(91);
    const i32 w = dlScreenWidth(), h = dlScreenHeight();
    size_t drawsAlone = 0, drawsBatched = 0;  // of the rounds kept in drawing order
    std::uint64_t fragments = 0;
    for (i32 round = 0; round < 60; ++round) {
        if (round % 10 == 0) textKeepWalksForTests(true);  // every walk forgotten now and then
        std::vector<Item> items(1 + rng() % 60);
        for (Item& t : items) {
            const u32 r = rng() % 20;
            t.how = r < 14 ? 0 : static_cast<i32>(r - 14) % 5;
            t.style = STYLES[rng() % 5];
            t.x = static_cast<f32>(rng() % 500), t.y = static_cast<f32>(rng() % 400);
            t.s = TEXTS[rng() % 6 == 0 ? rng() % 6 : rng() % 5];
            t.colour = COLOURS[rng() % 3];
        }
        // Now and then a text drawn again in the same place in another colour.
        if (items.size() > 2 && rng() % 3 == 0) {
            items.push_back(items[rng() % items.size()]);
            items.back().colour ^= 0x00100000u;
        }
        // Kept in another order than they are drawn in: their vertices lie apart in the buffer.
        const bool reversed = rng() % 2;
        if (reversed)
            for (size_t i = items.size(); i-- > 0;) drawItem(items[i]);
        // Now and then the drawing layer's buffer of kept vertices emptied part way (every range
        // in it free to be taken again by the texts after).
        const size_t emptied = rng() % 4 == 0 ? rng() % items.size() : items.size();
        const auto drawAll = [&] {
            if (emptied < items.size()) dlKeptForget();  // the first texts kept again from its start
            for (size_t i = 0; i < items.size(); ++i) {
                if (i == emptied) dlKeptForget();
                drawItem(items[i]);
            }
        };
        nullOutputClearCalls();
        drawAll();
        const std::vector<NullDraw> alone = nullDraws();
        nullOutputClearCalls();
        textBatchBegin();
        drawAll();
        textBatchEnd();
        const std::vector<NullDraw> batched = nullDraws();
        if (!reversed) drawsAlone += alone.size(), drawsBatched += batched.size();
        ASSERT_EQ(coverageDifferences(w, h, alone, batched, &fragments), 0u) << "round " << round;
    }
    EXPECT_GT(fragments, 1000000u);
    EXPECT_LT(drawsBatched * 3, drawsAlone * 2);
}

// Kept walks drawn in a batch in the order they were kept share one draw from the drawing
// layer's buffer; a change of font starts the next draw; the end draws the rest; batches nest.
TEST_F(TextBatch, ConsecutiveKeptTextsOfOneFontShareADraw) {
    // Styles 24 and 17 are drawn from two font textures.
    const auto draw = [](i32 style, f32 y) {
        textSetFont(style);
        textDrawOutlined(20.0f, y, "Ten seconds left", 0x64646440u, 0x40);
    };
    const auto all = [&] {
        draw(24, 10.0f), draw(24, 40.0f), draw(24, 70.0f), draw(17, 100.0f), draw(17, 130.0f), draw(24, 160.0f);
    };
    all();  // walked and kept in this order
    nullOutputClearCalls();
    all();
    EXPECT_EQ(nullDraws().size(), 6u);
    nullOutputClearCalls();
    textBatchBegin();
    textBatchBegin();
    all();
    textBatchEnd();
    EXPECT_EQ(nullDraws().size(), 2u);  // the two runs closed by a change of font
    textBatchEnd();
    ASSERT_EQ(nullDraws().size(), 3u);
    const size_t quads[3] = {3, 2, 1};  // texts in each draw
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(nullDraws()[i].vertexCount, quads[i] * nullDraws()[2].vertexCount) << i;
}

// One buffer drawn in two places in turn (a title's two copies) is found kept for both; what
// each draw puts down is what a fresh walk puts down there, also once the buffer's bytes change.
TEST_F(TextBatch, ATextDrawnInTwoPlacesDrawsWhatFreshWalksDraw) {
    const auto vertices = [](f32 x, const char* s) {
        nullOutputClearCalls();
        textDrawOutlined(x, 50.0f, s, 0x64646440u, 0x40);
        std::vector<u8> out;
        for (const NullDraw& d : nullDraws()) out.insert(out.end(), d.vertices.begin(), d.vertices.end());
        return out;
    };
    textSetFont(21);
    static const char* const BYTES[] = {"Mission failed", "Mission passed", "Mission"};
    const f32 xs[2] = {10.0f, 300.0f};
    std::vector<u8> want[3][2];
    textKeepWalksForTests(false);
    for (i32 b = 0; b < 3; ++b)
        for (i32 i = 0; i < 2; ++i) want[b][i] = vertices(xs[i], BYTES[b]);
    textKeepWalksForTests(true);
    char text[32];
    for (i32 b : {0, 1, 0, 2, 1}) {
        std::strcpy(text, BYTES[b]);
        for (i32 round = 0; round < 3; ++round)
            for (i32 i = 0; i < 2; ++i) {
                ASSERT_FALSE(want[b][i].empty());
                EXPECT_EQ(vertices(xs[i], text), want[b][i]) << BYTES[b] << " at " << xs[i] << " round " << round;
            }
    }
}

}  // namespace
