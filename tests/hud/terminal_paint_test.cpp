// A terminal's screen painted with each window's plain fill and the page's typing cursor in a
// title bar's draw against the same screen painted with every fill and the cursor on their own:
// every pixel of the target takes the same fragments in the same order, over many random
// desktops (styles, frame kinds, windows, icons and text buttons, hover effects, open
// animations, page text typing with its cursor) on the sample level's terminal, and over window
// frames drawn under random scissors.
#include "e2e/sample_player.h"
#include "host/draw_coverage.h"

#include "core/time.h"
#include "host/null/null_output.h"
#include "hud/terminals/term.h"
#include "mkdata/sample_props.h"
#include "platform/win32_dl.h"
#include "props/prop.h"

#include <cstring>
#include <random>

namespace {

// The records of the random desktops: the terminal records hold 32-bit pointers to them.
TerminalStyle s_style;
TerminalZone s_zones[6];
TerminalIcon s_icons[8];
TerminalPage s_page;
Ptr32<TerminalPage> s_pages[1];
TerminalPageText s_text;
TerminalDef s_def;

constexpr i32 SPRITES[] = {410, 414, 419};
constexpr i32 TITLES[] = {0, 6102, 6105, 6106};

class TerminalPaint : public SamplePlayerTest {
protected:
    void SetUp() override {
        SamplePlayerTest::SetUp();
        startSample(2);
        ASSERT_FALSE(HasFatalFailure());
        for (i32 i = 0; i < propCount() && !terminal_; ++i) {
            PropRecord* p = propGetByIndex(i);
            if (p && propIsLive(p) && p->def == mkdata::SAMPLE_DEF_TERMINAL) terminal_ = p;
        }
        ASSERT_NE(terminal_, nullptr);
        state_ = termStateOf(terminal_);
        ASSERT_NE(state_, nullptr);
        std::memcpy(&saved_, state_, sizeof saved_);
        savedTicks_ = gameLevelTicks;
        savedDef_ = termSetDefinition(&s_def);
    }
    void TearDown() override {
        termFillApartForTests(false);
        if (state_) std::memcpy(state_, &saved_, sizeof saved_);
        gameLevelTicks = savedTicks_;
        termSetDefinition(savedDef_);
        SamplePlayerTest::TearDown();
    }

    // A random desktop with a random page on the terminal.
    void randomDesktop(std::mt19937& rng) {
        const auto in = [&](i32 lo, i32 hi) { return lo + static_cast<i32>(rng() % static_cast<u32>(hi - lo + 1)); };
        const auto colour = [&]() { return static_cast<u32>(rng()) | 0x10u; };
        std::memset(&s_style, 0, sizeof s_style);
        s_style.backgroundSprite = -1;
        s_style.highlightSprite = in(0, 4) == 0 ? 39 : -1;
        s_style.textColour = colour(), s_style.lineColour = colour();
        s_style.fillColour = in(0, 5) == 0 ? 0 : colour();
        s_style.headerColour1 = in(0, 5) == 0 ? 0 : colour();
        s_style.headerColour2 = colour();
        s_style.titleColour = colour(), s_style.iconColour = colour(), s_style.labelColour = colour();
        s_style.headerHeight = in(6, 20);
        s_style.flags = static_cast<u32>(in(0, 3));
        s_style.normalGlow = 0x20, s_style.hoverGlow = 0x60;
        s_style.frameKind = in(0, 4) == 0 ? in(1, 3) : 0;
        s_style.openAnimation = in(0, 3);
        s_style.openTime = 0.3f;
        s_style.hoverEffect = in(0, 4);
        s_style.hoverDecay = 0.92f;
        s_style.cursorSprite = 407;
        s_style.backgroundColour = in(0, 3) == 0 ? colour() : 0;
        const i32 zones = in(1, 6);
        for (i32 z = 0; z < zones; ++z) {
            const i32 x0 = z == 0 && in(0, 1) ? 0 : in(-10, 220), y0 = in(-10, 220);
            s_zones[z] = {x0, y0, x0 + in(-4, 200), y0 + in(-4, 200), TITLES[in(0, 3)], 7000 + z, nullptr};
        }
        const i32 icons = in(0, 8);
        for (i32 i = 0; i < icons; ++i) {
            const i32 sprite = in(0, 3) == 0 ? -in(8, 40) : SPRITES[in(0, 2)];
            // Many near the page text's first lines, where the typing cursor blinks.
            const i32 zone = in(0, zones - 1), x = in(10, 246);
            const i32 y = in(0, 9) == 0 ? TERM_ICON_BOTTOM_LINE : in(0, 1) ? in(0, 60) : in(10, 246);
            s_icons[i] = {zone, x, y, sprite, 6103, in(0, 3), zone, x, y, 6103, in(0, 0x60)};
        }
        s_page = {1, static_cast<u32>(rng()) & ((1u << zones) - 1u), nullptr, nullptr, nullptr, 0};
        s_pages[0] = &s_page;
        s_text = {0, {6100, TERM_TEXT_PARAGRAPH, 6101}, in(0, 120), in(0, 80), TITLES[in(0, 3)]};
        s_def = {&s_style, nullptr, s_zones, zones, s_icons, icons, nullptr, nullptr, nullptr, nullptr, nullptr,
                 s_pages, 1};
        TerminalState* s = state_;
        termOpenPage(s, &s_page, in(0, 3) == 0 ? nullptr : &s_text, nullptr, static_cast<u32>(in(0, 1)));
        s_page.mask = static_cast<u32>(rng()) & ((1u << zones) - 1u);
        s->typed = static_cast<f32>(in(0, 150));
        s->idleTicks = 0;
        s->openTicks = in(0, 3) == 0 ? in(0, 18) : 0;
        s->cursorX = static_cast<f32>(in(4, 251)), s->cursorY = static_cast<f32>(in(4, 251));
        s->hoverFade = static_cast<f32>(in(0, 100)) / 100.0f;
        s->hovered = icons && in(0, 1) ? &s_icons[in(0, icons - 1)] : nullptr;
        s->tooltip = 0;
        gameLevelTicks = static_cast<u32>(in(0, 1000));  // the typing cursor shows while bit 3 is set
    }

    // The terminal painted once (the paint moves its scan lines and some icons: given back
    // after), its draws.
    std::vector<NullDraw> paint(bool apart) {
        TerminalState before;
        std::memcpy(&before, state_, sizeof before);
        TerminalIcon icons[8];
        std::memcpy(icons, s_icons, sizeof icons);
        termFillApartForTests(apart);
        termFrameBegin();  // the same slot of the pool each time
        termFrameBegin();
        nullOutputClearCalls();
        termPropPaint(terminal_, 0);
        std::vector<NullDraw> drawn = nullDraws();
        std::memcpy(state_, &before, sizeof before);
        std::memcpy(s_icons, icons, sizeof icons);
        return drawn;
    }

    PropRecord* terminal_ = nullptr;
    TerminalState* state_ = nullptr;
    TerminalState saved_;
    TerminalDef* savedDef_ = nullptr;
    u32 savedTicks_ = 0;
};

TEST_F(TerminalPaint, FillsAndTheCursorInTitleBarsDrawsCoverEveryPixelAsDrawnOnTheirOwn) {
    ASSERT_GE(termScreenTextureCount(), 1);
    std::mt19937 rng(81);
    size_t apartDraws = 0, togetherDraws = 0;
    std::uint64_t fragments = 0;
    for (i32 round = 0; round < 100; ++round) {
        randomDesktop(rng);
        const std::vector<NullDraw> apart = paint(true), together = paint(false);
        ASSERT_GT(apart.size(), 3u);
        for (const NullDraw& d : together) ASSERT_NE(d.target, 0u) << "round " << round << ": into the screen's texture";
        apartDraws += apart.size();
        togetherDraws += together.size();
        ASSERT_EQ(coverageDifferences(256, 256, apart, together, &fragments), 0u) << "round " << round;
    }
    EXPECT_GT(fragments, 5000000u);
    EXPECT_LT(togetherDraws + 50, apartDraws) << "many fills went into their title bars' draws";
}

// The typing cursor goes into the window's draw with the fill, unless an icon drawn between
// them lies over it: then it is drawn before the icon.
TEST_F(TerminalPaint, TheCursorWaitsForTheWindowUnlessAnIconLiesOverIt) {
    std::mt19937 rng(5);
    randomDesktop(rng);
    std::memset(&s_style, 0, sizeof s_style);
    s_style.backgroundSprite = s_style.highlightSprite = -1;
    s_style.textColour = 0x60D06080u, s_style.lineColour = 0x50B05080u, s_style.fillColour = 0x00180C70u;
    s_style.headerColour1 = 0x80A04000u, s_style.headerColour2 = 0x40502000u, s_style.titleColour = 0x90FF9080u;
    s_style.iconColour = 0x7F7F7F80u, s_style.headerHeight = 14, s_style.cursorSprite = 407;
    s_zones[0] = {0, 0, 256, 256, 0, 0, nullptr};
    s_zones[1] = {64, 96, 236, 236, 6102, 6103, nullptr};
    s_def.zoneCount = 2;
    s_def.iconCount = 1;
    termOpenPage(state_, &s_page, &s_text, nullptr, 0);
    s_page.mask = 3;
    state_->typed = 1.0f;
    state_->hovered = nullptr;
    gameLevelTicks = 8;  // the cursor shows
    for (const bool over : {false, true}) {
        const i32 y = over ? 16 : 200;
        s_icons[0] = {0, 16, y, SPRITES[0], 6103, 0, 0, 16, y, 6103, 0x20};
        const std::vector<NullDraw> apart = paint(true), together = paint(false);
        std::uint64_t fragments = 0;
        EXPECT_EQ(coverageDifferences(256, 256, apart, together, &fragments), 0u) << "icon over the cursor " << over;
        EXPECT_EQ(together.size() + (over ? 1 : 2), apart.size()) << "icon over the cursor " << over;
    }
}

// Frames of every kind at random places, some of them inverted or a pixel wide, each under a
// random scissor that may cut into the window: a fill the held scissor would cut is drawn on
// its own.
TEST_F(TerminalPaint, AFrameUnderAnyScissorCoversEveryPixelAsWithItsFillOnItsOwn) {
    std::mt19937 rng(63);
    const auto in = [&](i32 lo, i32 hi) { return lo + static_cast<i32>(rng() % static_cast<u32>(hi - lo + 1)); };
    const i32 target = termScreenTexture(0);
    ASSERT_GE(target, 0);
    size_t apartDraws = 0, togetherDraws = 0;
    std::uint64_t fragments = 0;
    for (i32 round = 0; round < 400; ++round) {
        randomDesktop(rng);
        s_style.frameKind = in(0, 3) ? 0 : in(1, 3);
        const i32 x0 = in(-20, 200), y0 = in(-20, 200), x1 = x0 + in(-3, 120), y1 = y0 + in(-3, 120);
        const bool whole = in(0, 1) == 0;
        const i32 scissor[4] = {whole ? 0 : in(-5, 200), whole ? 0 : in(-5, 200), whole ? 255 : in(40, 260),
                                whole ? 255 : in(40, 260)};
        const f32 progress = in(0, 1) ? -1.0f : static_cast<f32>(in(0, 100)) / 100.0f;
        const i32 title = TITLES[in(0, 3)];
        std::vector<NullDraw> drawn[2];
        for (const bool apart : {true, false}) {
            termFillApartForTests(apart);
            dlSetRenderTarget(target);
            dlSetDepthMode(0);
            dlSetBlendMode(1);
            dlSetScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
            nullOutputClearCalls();
            termDrawZoneFrame(state_, x0, y0, x1, y1, title, progress);
            drawn[apart ? 0 : 1] = nullDraws();
            dlSetRenderTarget(-1);
        }
        apartDraws += drawn[0].size();
        togetherDraws += drawn[1].size();
        ASSERT_EQ(coverageDifferences(256, 256, drawn[0], drawn[1], &fragments), 0u) << "round " << round;
    }
    EXPECT_GT(fragments, 1000000u);
    EXPECT_LT(togetherDraws + 50, apartDraws);
    EXPECT_GT(togetherDraws * 10, apartDraws * 8) << "and many fills stay on their own";
}

}  // namespace
