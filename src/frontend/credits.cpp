/*
 * Shows the credits as a loop of timed pages over the backdrop. A constant table of rows is built
 * at compile time; creditsPageStep keeps the clock, the first row of the current page and its
 * layout in g_credits, and creditsPageDraw reads them to place and fade the text. creditsReset has
 * to precede the first tick, and a tick the first draw, because the step computes the top of the
 * text.
 */
#include "frontend/credits.h"

#include "core/font.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "frontend/backdrop.h"
#include "fx/screenfx.h"
#include "platform/win32_dl.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

CreditsState g_credits;

namespace {

constexpr u32 FONT = 23;
constexpr u32 LEFT_COLOUR = 0x0060687fu, RIGHT_COLOUR = 0x7f7f7f7fu;
constexpr u32 SHADOW = 127;
constexpr u32 FIRST_TEXT = 6132, LAST_TEXT = 6300, TITLE_TEXT = 128;
constexpr f32 PI = 3.14159265f;
constexpr i32 MARGIN = 64;

constexpr CreditsRow text(i32 kind, u32 id, u32 colour) { return CreditsRow{FONT, colour, SHADOW, kind, id, 0.0f, 0.0f}; }
// A break row carries its height in the font field, which the step and the drawing both read back
// as pixels.
constexpr CreditsRow gap(u32 pixels) { return CreditsRow{pixels, 0, 0, CREDITS_BREAK, 0, 0.0f, 0.0f}; }

// Thirty pages: the title and a 35-pixel break, then 29 pages of a heading over pairs of a
// left title and a right name, each pair followed by a 30-pixel break; holds of 2, 3 and 4
// seconds in turn.
constexpr std::array<CreditsRow, CREDITS_ROW_COUNT> buildTable() {
    std::array<CreditsRow, CREDITS_ROW_COUNT> t{};
    i32 n = 0;
    u32 id = FIRST_TEXT;
    auto next = [&id]() {
        const u32 v = id;
        // The 29 headings and 186 pair texts need 215 ids, but the range holds 169, so the
        // numbering starts over and the first 46 appear twice.
        id = id == LAST_TEXT ? FIRST_TEXT : id + 1;
        return v;
    };
    t[n++] = text(CREDITS_CENTRED, TITLE_TEXT, RIGHT_COLOUR);
    t[n++] = gap(35);
    t[n++] = CreditsRow{0, 0, 0, CREDITS_PAGE_END, 0, 0.0f, 3.0f};
    for (i32 page = 1; page < CREDITS_PAGE_COUNT; ++page) {
        t[n++] = text(CREDITS_CENTRED, next(), page % 2 ? LEFT_COLOUR : RIGHT_COLOUR);
        t[n++] = gap(15);
        const i32 pairs = page <= 6 ? 4 : 3;   // 93 pairs in all
        for (i32 k = 0; k < pairs; ++k) {
            t[n++] = text(CREDITS_LEFT, next(), LEFT_COLOUR);
            t[n++] = text(CREDITS_RIGHT, next(), RIGHT_COLOUR);
            t[n++] = gap(30);
        }
        // Page 1 holds for 3 seconds, page 2 for 4, page 3 for 2, and so on round.
        t[n++] = CreditsRow{0, 0, 0, CREDITS_PAGE_END, 0, 0.0f, static_cast<f32>(2 + page % 3)};
    }
    t[n++] = CreditsRow{0, 0, 0, CREDITS_TABLE_END, 0, 0.0f, 0.0f};
    // The rows come to 3 + 29 * 3 + 93 * 3 + 1 = 370; a change to the pages or pairs has to change
    // CREDITS_ROW_COUNT with it.
    return n == CREDITS_ROW_COUNT ? t : std::array<CreditsRow, CREDITS_ROW_COUNT>{};
}

constexpr std::array<CreditsRow, CREDITS_ROW_COUNT> TABLE = buildTable();
static_assert(TABLE[CREDITS_ROW_COUNT - 1].kind == CREDITS_TABLE_END, "the credits fill their rows exactly");

const CreditsRow* s_rows = TABLE.data();

// Replaces the low byte: a fade of 1 gives 0x80, 0.5 gives 0x40.
u32 withAlpha(u32 colour, f32 fade) { return (colour & 0xFFFFFF00u) | static_cast<u32>(fade * 128.0f); }

void fillScreen(u32 colour) {
    const Viewport* v = g_viewCurrent;
    dlSetTexture(-1);
    dlDrawRectF(static_cast<f32>(v->x0), static_cast<f32>(v->y0), static_cast<f32>(v->x1 + 1),
                static_cast<f32>(v->y1 + 1), colour);
}

// Word-wrapped into `width`, each line ending at `right`.
void drawWrappedRight(f32 right, f32 y, f32 width, const char* s, u32 colour) {
    char lines[512];
    // Copied because the loop cuts the text into lines by overwriting each newline with a
    // terminator. Text beyond 511 characters is dropped.
    std::snprintf(lines, sizeof lines, "%s", textWrap(s, width));
    const f32 step = textLineHeight();
    char* line = lines;
    while (line) {
        char* brk = std::strchr(line, '\n');
        if (brk) *brk = '\0';
        textDraw(right - textWidth(line), y, line, colour);
        y += step;
        line = brk ? brk + 1 : nullptr;
    }
}

}  // namespace

const CreditsRow* creditsTable() { return TABLE.data(); }

// Null brings the built-in table back. The rows are not copied, so they must outlive their use,
// and they need a table-end row to stop the scans.
void creditsSetTableForTests(const CreditsRow* rows) { s_rows = rows ? rows : TABLE.data(); }

void creditsReset() {
    backdropReset();
    g_credits = CreditsState{0.0f, 0, 0.0f, 0.0f, 0.0f};
}

void creditsResetAfter() { creditsReset(); }

void creditsTick() {
    backdropTick();
    creditsPageStep();
}

// A table whose last page lacks its end row ends that page at the table's end.
i32 creditsPageEnd(i32 first) {
    i32 r = first;
    while (s_rows[r].kind != CREDITS_PAGE_END && s_rows[r].kind != CREDITS_TABLE_END) ++r;
    return r;
}

void creditsPageStep() {
    CreditsState& c = g_credits;
    i32 end = creditsPageEnd(c.first);
    c.clock += frameStepF * (1.0f / TIME_TICKS_PER_SECOND);
    // The extra 2 seconds are one of fade-in and one of fade-out: the title page, with a hold of
    // 3, lasts 5 seconds.
    if (c.clock >= s_rows[end].startDelay + s_rows[end].hold + 2.0f) {
        c.clock = 0.0f;
        c.first = s_rows[end].kind == CREDITS_TABLE_END ? 0 : end + 1;
        // After the last page's own end row comes the table's end, which would be an empty page,
        // so the credits start over.
        if (s_rows[c.first].kind == CREDITS_TABLE_END) c.first = 0;
        end = creditsPageEnd(c.first);
    }
    // Just the breaks count towards the height. Page 1 has 15 + 4 * 30 = 135, so in a view 448
    // high its text starts at 224 - 67 = 157.
    i32 height = 0;
    for (i32 r = c.first; r < end; ++r)
        if (s_rows[r].kind == CREDITS_BREAK) height += static_cast<i32>(s_rows[r].font);
    c.startDelay = s_rows[end].startDelay;
    c.hold = s_rows[end].hold;
    const i32 vh = g_viewCurrent ? g_viewCurrent->height : dlScreenHeight();
    c.textTop = static_cast<f32>(vh / 2 - height / 2);
}

f32 creditsPageFade() {
    const CreditsState& c = g_credits;
    // Negative means not begun yet, which creditsPageDraw takes as nothing to draw.
    if (c.clock < c.startDelay) return -1.0f;
    const f32 x = c.clock - c.startDelay;
    f32 fade;
    // Half a sine wave eases the fade in: 0 at x 0, 0.5 at x 0.5, 1 at x 1. With a hold of 3, the
    // cosine below brings it back to 0.5 at x 4.5 and to 0 at x 5.
    if (x < 1.0f) fade = (sineTableSin(x * PI - PI * 0.5f) + 1.0f) * 0.5f;
    else if (c.hold > 0.0f && x < 1.0f + c.hold) fade = 1.0f;
    else if (2.0f + c.hold > 0.0f) fade = (sineTableCos((x - (1.0f + c.hold)) * PI) + 1.0f) * 0.5f;
    else fade = 0.0f;
    return fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
}

void creditsPageDraw() {
    const f32 fade = creditsPageFade();
    if (fade < 0.0f) return;
    dlSetBlendMode(1);
    const f32 sw = static_cast<f32>(dlScreenWidth());
    f32 penY = g_credits.textTop, lineWidth = 0.0f;
    const i32 end = creditsPageEnd(g_credits.first);
    const i32 font = textGetFont();
    for (i32 r = g_credits.first; r < end; ++r) {
        const CreditsRow& row = s_rows[r];
        if (row.kind == CREDITS_BREAK) {
            penY += static_cast<f32>(row.font);
            lineWidth = 0.0f;
            continue;
        }
        textSetFont(static_cast<i32>(row.font));
        const char* s = textGet(static_cast<i32>(row.text));
        // lineWidth adds up the texts since the last break, so for a name, before is the width of
        // its title.
        const f32 w = textWidth(s), before = lineWidth;
        lineWidth += w;
        f32 x = static_cast<f32>(MARGIN);
        if (row.kind == CREDITS_CENTRED) x = sw * 0.5f - w * 0.5f;
        else if (row.kind == CREDITS_RIGHT) x = sw - static_cast<f32>(MARGIN) - w;
        // A row without a shadow is drawn in its own colour and takes no part in the fade.
        if (row.shadowAlpha == 0) {
            textDraw(x, penY, s, row.colour);
        } else if (row.kind == CREDITS_RIGHT && sw - 144.0f < lineWidth) {
            // The name does not fit beside its title: wrapped, right-aligned, one line lower on.
            f32 box = (sw - static_cast<f32>(MARGIN)) - (before + 80.0f);
            if (box < 64.0f) box = 64.0f;
            drawWrappedRight(sw - static_cast<f32>(MARGIN), penY, box, s, withAlpha(row.colour, fade));
            // Moves the rows that follow down as well, an amount the centring in creditsPageStep
            // does not include.
            penY += (textFlags & TEXT_FLAG_HALF_SIZE) ? textLineHeight() * 0.5f : textLineHeight();
        } else {
            textDrawShadowed(x, penY, s, withAlpha(row.colour, fade), static_cast<u32>(fade * 128.0f));
        }
    }
    textSetFont(font);
}

void creditsDraw() {
    const Viewport* v = g_viewCurrent;
    dlSetScissor(v->x0, v->y0, v->x1, v->y1);
    dlSetBlendMode(1);
    dlSetDepthMode(0);
    // Black goes down first, then the backdrop, the text and the overlay; each covers what came
    // before, so the order matters.
    fillScreen(0x7fu);
    dlSetDepthMode(4);
    backdropDrawScene(0.0f, 0.0f, static_cast<f32>(dlScreenWidth()), static_cast<f32>(dlScreenHeight()));
    creditsPageDraw();
    screenfxDrawOverlay();
    dlSetBlendMode(1);
    // A thin black layer over the finished picture darkens everything a little, the text included.
    fillScreen(0x0fu);
}

void creditsEnd() {}
