// The lines of the statistics pages: profile 0's figures over all levels, or for one level
// row, at a difficulty (0 or 1), added as label and value items of the page's scrolled area.
// Every text a page formats goes into that page's text buffer of the front end, one after
// another; a line that no longer fits is left out.
#pragma once
#include "core/types.h"

struct Widget;
struct WidgetItem;

constexpr i32 STATS_HIT_SHARES = 7;

// The page's buffer and how much of it the lines have used.
struct StatsLineBuffer {
    char* data;
    u32 size, used;
};

// The header item of a page: two arrows at its sides, lit while Left or Right is held.
void statsArrowsDraw(Widget* w, WidgetItem* item, const f32* rect);

// The lines of the totals page and of a level row's page (nothing for a row outside 0..16,
// without profile 0 or without a buffer).
void statsTotalsBuild(i32 difficulty, StatsLineBuffer* buffer);
void statsLevelBuild(i32 difficulty, i32 levelRow, StatsLineBuffer* buffer);
// The front end's buffer of a page: the totals use the first two, the level pages the others.
StatsLineBuffer statsPageBuffer(bool levelPage, i32 difficulty);

// ---- The pieces, for the pages and their tests ---------------------------------------------
// Seven shares in percent of word 21 of a level record or of the totals (words 24, 22, 26 to
// 30), truncated, then nudged by one at a time until they add up to 100 where they can.
void statsHitShares(const f32* words, i32 out[STATS_HIT_SHARES]);
// "h:mm:ss" of a number of seconds.
void statsFormatTime(char* out, u32 size, f32 seconds);
// A distance in metres as miles (language 1) or kilometres, one decimal.
void statsFormatDistance(char* out, u32 size, f32 metres, i32 language);
// The totals of a difficulty area: sums, best highs and best lows over the played rows.
void statsTotals(i32 difficulty, f32 out[36]);
