/*
 * Turns profile 0's stored statistics into label and value rows of the panel being built. A page
 * takes its text buffer from statsPageBuffer and passes it to the totals or the level builder; the
 * totals are first folded together from the played level rows, while a level page reads its record
 * directly. Both builders then go through the same line helpers, which append each formatted value
 * to the buffer and add the row once the text fits. The buffer's used count carries over from line
 * to line, so the order of the calls is the order on the page and decides which lines are dropped
 * when room runs out.
 */
#include "frontend/statslines.h"

#include "core/gui.h"
#include "core/lang.h"
#include "frontend/frontend.h"
#include "frontend/widget.h"
#include "game/stats.h"
#include "platform/win32_dl.h"
#include "platform/win32_main.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr u32 LINE_FLAGS = 0x101400;
constexpr u32 VALUE_FLAGS = LINE_FLAGS | 0x40004;   // right-aligned, not selectable
constexpr f32 LABEL_WIDTH = 50.0f, VALUE_MARGIN = 55.0f, LINE_HEIGHT = 2.0f;
// Starting values of the best-high and best-low words. They double as "nothing recorded" marks,
// which statsLineOrDash shows as a dash.
constexpr f32 BEST_HIGH_START = -9999.0f, BEST_LOW_START = 9999.0f;
constexpr i32 WORD_SHOTS = 21;
// Paired with SHARE_TEXTS by index: the first share is word 24 and carries text 694. Reordering
// one table means reordering the other.
constexpr i32 SHARE_WORDS[STATS_HIT_SHARES] = {24, 22, 26, 27, 28, 29, 30};
constexpr i32 SHARE_TEXTS[STATS_HIT_SHARES] = {694, 697, 710, 713, 695, 698, 5227};
constexpr i32 LANGUAGE_MILES = 1;
constexpr u32 HELD_LEFT = 0x4, HELD_RIGHT = 0x8;

// A text formatted at the end of the buffer; null when it does not fit in what is left.
char* put(StatsLineBuffer* b, const char* format, ...) {
    if (!b || !b->data || b->used >= b->size) return nullptr;
    char* out = b->data + b->used;
    const u32 room = b->size - b->used;
    va_list args;
    va_start(args, format);
    const i32 n = std::vsnprintf(out, room, format, args);
    va_end(args);
    // vsnprintf's count leaves out the terminator, hence the + 1: with 10 bytes left a 9-character
    // text fits and a 10-character one does not.
    if (n < 0 || static_cast<u32>(n) + 1 > room) {
        *out = 0;
        // The used count has not moved, so a later, shorter text may still take the room.
        return nullptr;
    }
    // Counting the terminator makes the next text start behind it, leaving each one a separate
    // string.
    b->used += static_cast<u32>(n) + 1;
    return out;
}

// One row of the page: the label and, right of it, the value filling the panel less the margin.
void addLine(const char* label, const char* value) {
    const Widget* panel = widgetBuilding();
    if (!panel) return;
    widgetBeginRow(0, 0, 0);
    widgetAddItemEx(label, -1, LINE_FLAGS, LABEL_WIDTH, LINE_HEIGHT, nullptr, nullptr);
    // On a panel 100 units wide the label takes 50 and the value 45, which leaves 5 over.
    widgetAddItemEx(value, -1, VALUE_FLAGS, panel->width - VALUE_MARGIN, LINE_HEIGHT, nullptr, nullptr);
    widgetEndRow();
}

// The value text first: a line whose value does not fit is left out whole.
void statsLine(StatsLineBuffer* b, i32 text, const char* format, f32 value) {
    if (const char* v = put(b, format, static_cast<double>(value))) addLine(textGet(text), v);
}

// Puts two texts into the buffer, the value and then a copy of the label behind four spaces. They
// go in together or not at all.
void statsLineIndented(StatsLineBuffer* b, i32 text, const char* format, f32 value) {
    const u32 mark = b ? b->used : 0;
    const char* v = put(b, format, static_cast<double>(value));
    const char* label = v ? put(b, "    %s", textGet(text)) : nullptr;
    if (!label) {
        // Gives back the bytes of a value whose label did not fit.
        if (b) b->used = mark;
        return;
    }
    addLine(label, v);
}

void statsLineTime(StatsLineBuffer* b, i32 text, f32 seconds) {
    char t[48];
    statsFormatTime(t, sizeof t, seconds);
    if (const char* v = put(b, "%s", t)) addLine(textGet(text), v);
}

// Both comparisons are strict, so a value still at -9999 or 9999 becomes a dash.
void statsLineOrDash(StatsLineBuffer* b, i32 text, const char* format, f32 value) {
    if (value > BEST_HIGH_START && value < BEST_LOW_START) statsLine(b, text, format, value);
    else if (const char* v = put(b, "-")) addLine(textGet(text), v);
}

void statsLineDistance(StatsLineBuffer* b, i32 text, f32 metres) {
    char t[48];
    statsFormatDistance(t, sizeof t, metres, winLanguage);
    if (const char* v = put(b, "%s", t)) addLine(textGet(text), v);
}

void hitShareLines(StatsLineBuffer* b, const f32* words) {
    i32 shares[STATS_HIT_SHARES];
    statsHitShares(words, shares);
    for (i32 i = 0; i < STATS_HIT_SHARES; ++i)
        if (shares[i] > 0) statsLineIndented(b, SHARE_TEXTS[i], "%.0f%%", static_cast<f32>(shares[i]));
}

// Word 0 above zero marks a played row; statsTotals skips the others, whose words would otherwise
// enter the best lows.
bool rowPlayed(const ProfileLevelRecord& r) { return r.v[0] > 0.0f; }

// Null stands for an unused profile 0 as well as for a difficulty other than 0 or 1, so the
// callers need one test before they read the records.
const ProfileSkillGroup* area(i32 difficulty) {
    if (!statsProfileInUse(0) || difficulty < 0 || difficulty > 1) return nullptr;
    return &g_profiles[0].stats.group[difficulty];
}

}  // namespace

// Truncation can leave the sum short: three equal shares come out as 33 + 33 + 33 = 99, and the
// first in table order is raised to 34. A total of zero gives seven zeros without dividing.
void statsHitShares(const f32* words, i32 out[STATS_HIT_SHARES]) {
    const f32 total = words[WORD_SHOTS];
    for (i32 i = 0; i < STATS_HIT_SHARES; ++i)
        out[i] = total > 0.0f ? static_cast<i32>(words[SHARE_WORDS[i]] / total * 100.0f) : 0;
    if (total <= 0.0f) return;
    i32 sum = 0;
    for (i32 i = 0; i < STATS_HIT_SHARES; ++i) sum += out[i];
    // Only a share above 1 may move; when none can, the sum stays as it is.
    for (bool moved = true; sum != 100 && moved;) {
        // A pass that moves nothing ends the loop; without this, shares that are all 0 or 1 would
        // keep it running forever.
        moved = false;
        for (i32 i = 0; i < STATS_HIT_SHARES && sum != 100; ++i) {
            // A share of 0 therefore stays 0 and gets no line, and lowering stops at 1.
            if (out[i] <= 1) continue;
            const i32 step = sum < 100 ? 1 : -1;
            out[i] += step;
            sum += step;
            moved = true;
        }
    }
}

// 3725 seconds are 62 whole minutes and 1 whole hour, leaving 2 minutes and 5 seconds: "1:02:05".
// Hours are not wrapped into days.
void statsFormatTime(char* out, u32 size, f32 seconds) {
    const f32 wholeMinutes = std::floor(seconds / 60.0f);
    const f32 hours = std::floor(wholeMinutes / 60.0f);
    const i32 h = static_cast<i32>(hours);
    const i32 m = static_cast<i32>(wholeMinutes - 60.0f * hours);
    const i32 s = static_cast<i32>(seconds - 60.0f * wholeMinutes);
    std::snprintf(out, size, "%d:%s%d:%s%d", h, m < 10 ? "0" : "", m, s < 10 ? "0" : "", s);
}

void statsFormatDistance(char* out, u32 size, f32 metres, i32 language) {
    if (language == LANGUAGE_MILES) std::snprintf(out, size, "%.1f miles", static_cast<double>(metres * 0.0006213712f));
    else std::snprintf(out, size, "%.1f km", static_cast<double>(metres * 0.001f));
}

void statsTotals(i32 difficulty, f32 out[PROFILE_LEVEL_WORDS]) {
    for (i32 w = 0; w < static_cast<i32>(PROFILE_LEVEL_WORDS); ++w) out[w] = 0.0f;
    for (i32 w : {2, 3, 13, 14}) out[w] = BEST_HIGH_START;
    for (i32 w : {5, 9, 11, 16}) out[w] = BEST_LOW_START;
    const ProfileSkillGroup* g = area(difficulty);
    // The caller still gets a filled array here: zero sums, and the best words at their starting
    // values.
    if (!g) return;
    for (const ProfileLevelRecord& r : g->level) {
        if (!rowPlayed(r)) continue;
        for (i32 w = 0; w < static_cast<i32>(PROFILE_LEVEL_WORDS); ++w) {
            switch (w) {
            case 2: case 3: case 13: case 14: out[w] = std::max(out[w], r.v[w]); break;
            case 9: case 11: case 16: out[w] = std::min(out[w], r.v[w]); break;
            // Word 5 is not combined across levels and keeps 9999 in the totals; the level page
            // shows it as a time of its own.
            case 5: break;
            default: out[w] += r.v[w]; break;
            }
        }
    }
}

StatsLineBuffer statsPageBuffer(bool levelPage, i32 difficulty) {
    // Totals give 0 or 1 and level pages 2 or 3, so a level page at difficulty 1 uses buffer 3. A
    // missing buffer gets size 0, which makes put refuse each text.
    const i32 n = (levelPage ? 2 : 0) + (difficulty == 1 ? 1 : 0);
    char* data = g_frontendTextBuffers[n];
    return {data, data ? frontendTextBufferSize(n) : 0u, 0u};
}

void statsTotalsBuild(i32 difficulty, StatsLineBuffer* b) {
    if (!area(difficulty)) return;
    f32 t[PROFILE_LEVEL_WORDS];
    statsTotals(difficulty, t);
    statsLineTime(b, 1373, t[34]);
    statsLine(b, 5231, "%.0f", t[0]);
    statsLine(b, 5232, "%.0f", t[1]);
    statsLine(b, 1413, "%.2f", t[21]);
    hitShareLines(b, t);
    statsLineDistance(b, 1382, t[20]);
    statsLine(b, 5228, "%.1f", t[19]);
    statsLine(b, 5229, "%.1f", t[18]);
    statsLine(b, 1383, "%.0f", t[35]);
    // The four extra counters hold floats in the profile's words.
    f32 counters[4], sum = 0.0f;
    for (i32 i = 0; i < 4; ++i) sum += counters[i] = std::bit_cast<f32>(g_profiles[0].stats.counters[i]);
    // The negated test also returns when the sum is NaN.
    if (!(sum > 0.0f)) return;
    if (const char* v = put(b, "")) addLine(textGet(5218), v);
    constexpr i32 COUNTER_TEXTS[4] = {5220, 5221, 5219, 5176};
    for (i32 i = 0; i < 4; ++i)
        if (counters[i] > 0.0f) statsLineIndented(b, COUNTER_TEXTS[i], "%.0f", counters[i]);
}

void statsLevelBuild(i32 difficulty, i32 levelRow, StatsLineBuffer* b) {
    const ProfileSkillGroup* g = area(difficulty);
    if (!g || levelRow < 0 || levelRow >= static_cast<i32>(PROFILE_LEVEL_RECORDS)) return;
    const f32* r = g->level[levelRow].v;
    statsLineTime(b, 1373, r[34]);
    // Without a recorded value this line is left out, not shown as a dash.
    if (r[5] < BEST_LOW_START) statsLineTime(b, 1453, r[5]);
    statsLine(b, 5231, "%.0f", r[0]);
    statsLine(b, 5232, "%.0f", r[1]);
    statsLineOrDash(b, 1440, "%.0f%%", r[2]);
    statsLineOrDash(b, 5233, "%.0f", r[9]);
    statsLineOrDash(b, 1445, "%.0f%%", r[3]);
    statsLineOrDash(b, 5234, "%.0f", r[11]);
    // Word 14 as a percentage of word 12: 3 of 4 gives 75%. A zero divisor or an unset word 14
    // shows 0%.
    statsLine(b, 5216, "%.0f%%", r[12] <= 0.0f || r[14] <= BEST_HIGH_START ? 0.0f : r[14] / r[12] * 100.0f);
    // Word 13 is a fraction, unlike words 2 and 3. An unset -9999 times 100 still lies below the
    // limit and gives a dash.
    statsLineOrDash(b, 5235, "%.0f%%", r[13] * 100.0f);
    statsLineOrDash(b, 5237, "%.0f", r[16]);
    statsLine(b, 1413, "%.2f", r[21]);
    hitShareLines(b, r);
    statsLine(b, 1416, "%.0f", r[23]);
    statsLine(b, 5236, "%.0f", r[31]);
    statsLineDistance(b, 1382, r[20]);
    statsLine(b, 5228, "%.1f", r[19]);
    statsLine(b, 5229, "%.1f", r[18]);
    statsLine(b, 1383, "%.0f", r[35]);
}

void statsArrowsDraw(Widget* w, WidgetItem*, const f32* rect) {
    if (!w || !rect) return;
    const MenuColourSet* cs = w->colourSet.get();
    const u32 normal = cs ? cs->text[0][0] : 0x7f7f7f7fu, lit = cs ? cs->text[1][0] : 0x7f7f7f7fu;
    auto faded = [&](u32 c) {
        // The low byte of a colour is its opacity: 128 at a fade of 0.5 becomes 64. The clamp
        // below keeps the result from spilling into the colour bytes.
        const f32 a = static_cast<f32>(c & 0xFFu) * w->fade;
        return (c & 0xFFFFFF00u) | static_cast<u32>(a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a));
    };
    const f32 y0 = rect[1] + 8.0f, y1 = rect[3] - 8.0f;
    // The value returned here is set again after drawing, so the blend change does not outlast the
    // arrows.
    const i32 blend = dlSetBlendMode(1);
    guiDrawArrowPieceLeft(rect[0] + 9.0f, y0, rect[0] + 25.0f, y1, faded(w->keysHeld & HELD_LEFT ? lit : normal));
    guiDrawArrowPieceRight(rect[2] - 25.0f, y0, rect[2] - 9.0f, y1, faded(w->keysHeld & HELD_RIGHT ? lit : normal));
    dlSetTexture(-1);
    dlSetBlendMode(blend);
}
