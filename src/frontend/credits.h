// The credits (level 104): pages of text rows shown one after another over the animated menu
// backdrop, each fading in over a second, holding, and fading out over a second; after the
// last page they start again.
#pragma once
#include "core/types.h"

// Row kinds.
constexpr i32 CREDITS_BREAK = 0;      // font holds the break's height in pixels
constexpr i32 CREDITS_LEFT = 1;
constexpr i32 CREDITS_CENTRED = 2;
constexpr i32 CREDITS_RIGHT = 3;
constexpr i32 CREDITS_PAGE_END = 4;   // startDelay and hold of the page
constexpr i32 CREDITS_TABLE_END = -1;

struct CreditsRow {
    u32 font;                          // a break's height for kind 0
    u32 colour;                        // RGBA, alpha in the low byte
    u32 shadowAlpha;                   // 127 every text row; 0 a plain draw without fade
    i32 kind;                          // CREDITS_*
    u32 text;                          // string id of a text row
    f32 startDelay;                    // page end: seconds before the page shows
    f32 hold;                          // page end: seconds at full strength
};
static_assert(sizeof(CreditsRow) == 28);

constexpr i32 CREDITS_ROW_COUNT = 370;   // with the end marker
constexpr i32 CREDITS_PAGE_COUNT = 30;
const CreditsRow* creditsTable();      // the game's own rows, CREDITS_ROW_COUNT of them

struct CreditsState {
    f32 clock;                         // seconds into the page
    i32 first;                         // the page's first row
    f32 startDelay, hold;              // of the page, from its end row
    f32 textTop;                       // pixels
};
extern CreditsState g_credits;

void creditsReset();
void creditsResetAfter();              // level reset of level 104
void creditsTick();
void creditsDraw();
void creditsPageStep();
void creditsPageDraw();
void creditsEnd();                     // level end: nothing to release
f32 creditsPageFade();                 // 0..1 at the page clock; < 0 before the page shows
i32 creditsPageEnd(i32 first);         // the page's end row (a table end counts as one)

// Test hook: the rows the credits show (null: the game's own table).
void creditsSetTableForTests(const CreditsRow* rows);
