// The message menus: small centred boxes of rows (a title, separators, choosable rows) with
// their own fade, input and drawing, one at a time. Play opens only the run-time question.
#pragma once
#include "core/ptr32.h"
#include "core/types.h"

typedef void (*MenuRowFn)();

constexpr i32 MENU_ROW_CHOICE = 5;     // choosing it fades the box out, then calls the function
constexpr i32 MENU_ROW_TITLE = 6;      // never selected
constexpr i32 MENU_ROW_SEPARATOR = 10; // never selected
constexpr i32 MENU_TEXT_MAX = 255;     // the run-time question's texts are cut here
constexpr i32 INGAME_MENU_DEFS = 7;
constexpr i32 INGAME_MENU_QUESTION = 2;

struct MenuItemRow {
    Ptr32<const char> text;  // null: empty
    i32 kind;                // MENU_ROW_*; rows of kind 5 or less are selectable
    Fn32<MenuRowFn> fn;      // the handler of a kind-5 row
};
static_assert(sizeof(MenuItemRow) == 12);

struct MenuDef {
    i32 rowCount;            // title and separators included
    i32 rememberedRow;       // the row selected when the menu opens
    Ptr32<MenuItemRow> rows;
    i32 backPicksFirst;      // 1: the back buttons choose the first selectable row
};
static_assert(sizeof(MenuDef) == 16);

extern MenuDef ingameMenuDefs[INGAME_MENU_DEFS];

void hudMenuReset();                 // every level reset and restart, before the level's resets
void hudMenuOpen(MenuDef* menu);     // shown at once, replacing any open menu; null ignored
void hudMenuUpdate();                // once per game tick
void hudMenuDraw();                  // each player view's overlay draw
bool hudMenuIsOpen();
// The run-time question: when no message menu is open the game clock pauses and the box opens
// with the three texts copied (cut at 255 characters; null reads as empty).
void hudMenuAskQuestion(const char* title, const char* first, const char* second);

// Test hooks: the open menu (null none), its phase (0 none, 1 shown, 2 closing), alpha,
// selected row and repeat countdown.
struct HudMenuState {
    const MenuDef* open;
    i32 phase, alpha, selected, countdown, boxWidth;
};
HudMenuState hudMenuState();
