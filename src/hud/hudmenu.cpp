// The message menus and the run-time question.
#include "hud/hudmenu.h"

#include "core/ctrl.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/time.h"
#include "hud/hud.h"
#include "hud/hudinventory.h"
#include "hud/ingamemenu.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "sound/sound.h"

#include <cstring>

namespace {

// Runs one message box at a time from a single shared state. Opening measures the box and picks a
// row, each update fades it in and reads the pad, and choosing a row starts the fade out. The
// row's handler runs only once that fade has ended and the state is clear. The question is such a
// box, whose two handlers store the answer and resume the clock that asking paused.
constexpr i32 ALPHA_STEP = 12;
constexpr i32 ALPHA_MAX = 127;
constexpr i32 REPEAT_TICKS = 15;
constexpr u32 CHOOSE_MASK = JOY_UP2 | JOY_DOWN2 | JOY_BACK | JOY_START;  // 0x3c0
constexpr i32 AXIS_VERTICAL = 2;
constexpr f32 AXIS_PUSH = 0.25f, AXIS_CENTRE = 0.2f;
constexpr i32 FONT_ROW = 21, FONT_TITLE = 25;
constexpr i32 HEIGHT_ROW = 15, HEIGHT_TITLE = 24, HEIGHT_SEPARATOR = 10;
constexpr i32 SPRITE_SEPARATOR = 562;
constexpr i32 SOUND_OPEN = 2899, SOUND_MOVE = 2900, SOUND_CHOOSE = 2901;

struct MenuState {
    MenuDef* open;
    i32 selected;
    i32 boxWidth;
    i32 alpha;
    i32 phase;        // 0 none, 1 shown, 2 closing
    i32 countdown;
    MenuRowFn deferred;
};
MenuState s_menu;
i32 s_answer = 1;     // the question's answer; 1 at program start

// The question's rows point into these buffers, so they must outlast the call that fills them.
char s_texts[3][MENU_TEXT_MAX + 1];  // title, first answer, second answer

void answerFirst() {
    s_answer = 1;
    timeSetPause(0);
}
void answerSecond() {
    s_answer = 0;
    timeSetPause(0);
}

MenuItemRow s_questionRows[4] = {
    {s_texts[0], MENU_ROW_TITLE, nullptr},
    {nullptr, MENU_ROW_SEPARATOR, nullptr},
    {s_texts[1], MENU_ROW_CHOICE, answerFirst},
    {s_texts[2], MENU_ROW_CHOICE, answerSecond},
};

const char* rowText(const MenuItemRow& r) { return r.text ? r.text.get() : ""; }

i32 rowHeight(const MenuItemRow& r) {
    if (r.kind == MENU_ROW_TITLE) return HEIGHT_TITLE;
    if (r.kind == MENU_ROW_SEPARATOR) return HEIGHT_SEPARATOR;
    return HEIGHT_ROW;
}

// Each text is measured in the font it is drawn with; separators stretch to the result and so do
// not count.
i32 measureWidth(const MenuDef* m) {
    const i32 font = textGetFont();
    f32 widest = 0.0f;
    for (i32 i = 0; i < m->rowCount; ++i) {
        const MenuItemRow& r = m->rows[i];
        if (r.kind == MENU_ROW_SEPARATOR) continue;
        textSetFont(r.kind == MENU_ROW_TITLE ? FONT_TITLE : FONT_ROW);
        const f32 w = textWidth(rowText(r));
        if (w > widest) widest = w;
    }
    textSetFont(font);
    return static_cast<i32>(widest);
}

// Moves the selection by step (mod the row count) and on past rows that cannot be selected;
// a menu without a selectable row keeps its selection.
void moveSelection(i32 step) {
    const i32 n = s_menu.open->rowCount;
    i32 sel = s_menu.selected;
    for (i32 tries = 0; tries < n; ++tries) {
        // Adding n before the second modulo keeps a negative step in range. Moving up in the
        // question passes a step of 3: from row 2 it tries 1 (separator) and 0 (title), then lands
        // on 3.
        sel = ((sel + step) % n + n) % n;
        if (s_menu.open->rows[sel].kind <= MENU_ROW_CHOICE) {
            s_menu.selected = sel;
            return;
        }
    }
}

void chooseSelected() {
    MenuDef* m = s_menu.open;
    m->rememberedRow = 0;
    s_menu.countdown = 0;
    const MenuItemRow& r = m->rows[s_menu.selected];
    // Rows of a kind below MENU_ROW_CHOICE can be selected, but choosing one leaves the box up.
    if (r.kind != MENU_ROW_CHOICE) return;
    soundPlay(SOUND_CHOOSE);
    s_menu.phase = 2;
    s_menu.deferred = r.fn.get();
}

i32 menuController() {
    const PlayerRecord* p = playerGetActive();
    return p && p->controller < static_cast<u32>(CTRL_PAD_COUNT) ? static_cast<i32>(p->controller) : 0;
}

void updateShown() {
    s_menu.alpha = s_menu.alpha + ALPHA_STEP > ALPHA_MAX ? ALPHA_MAX : s_menu.alpha + ALPHA_STEP;
    const i32 pad = menuController();
    const u32 pressed = ctrlButtonsPressed(pad), held = ctrlButtonsHeld(pad);
    const f32 axis = ctrlAxis(pad, AXIS_VERTICAL);
    if (pressed & CHOOSE_MASK) {
        // JOY_UP2 is in the mask, yet its press ends the update here: nothing is chosen, even with
        // JOY_START in the same tick.
        if (pressed & JOY_UP2) return;
        if (s_menu.open->backPicksFirst && (pressed & JOY_BACK)) {
            // From the last row the step of 1 wraps to row 0, so the search ends at the first
            // selectable row.
            s_menu.selected = s_menu.open->rowCount - 1;
            moveSelection(1);
        }
        chooseSelected();
        return;
    }
    if (s_menu.countdown == 0) {
        i32 step = 0;
        if (axis < -AXIS_PUSH || (held & JOY_DOWN1)) step = 1;
        if (axis > AXIS_PUSH || (held & JOY_UP1)) step = s_menu.open->rowCount - 1;
        if (step != 0) {
            soundPlay(SOUND_MOVE);
            moveSelection(step);
            // A held direction moves on every 16th update: this one moves, the next 15 count down
            // to 0.
            s_menu.countdown = REPEAT_TICKS;
        }
        return;
    }
    --s_menu.countdown;
    // Letting go ends the wait at once, so quick taps are not held to the repeat rate.
    if (axis > -AXIS_CENTRE && axis < AXIS_CENTRE && !(held & (JOY_UP1 | JOY_DOWN1))) s_menu.countdown = 0;
}

void updateClosing() {
    s_menu.alpha -= ALPHA_STEP;
    // From 127 the tenth update still leaves 7; the eleventh gives -5 and goes on.
    if (s_menu.alpha >= 1) return;
    const MenuRowFn fn = s_menu.deferred;
    // Cleared before the handler runs, so that a menu the handler opens is not wiped; hence the
    // copy of the pointer above.
    s_menu = MenuState{};
    if (fn) fn();
}

// The caller passes the lower edge of the separator's row as top, so the one-pixel line lies near
// the middle of the 10-pixel row.
void drawSeparator(i32 x0, i32 top, i32 width, i32 alpha) {
    const i32 tex = guiGetSpriteTexture(SPRITE_SEPARATOR);
    const i32 w = tex >= 0 ? dlGetTextureWidth(tex) : 0, h = tex >= 0 ? dlGetTextureHeight(tex) : 0;
    const i16 v = static_cast<i16>(h * 8);  // the single texel row at half the height
    dlSetTexture(tex);
    dlDrawVavRect(x0, top - 6, x0 + width, top - 5, 0, v, static_cast<i16>(w * 16), v,
                  0x406000u | static_cast<u32>(alpha / 2));
}

}  // namespace

MenuDef ingameMenuDefs[INGAME_MENU_DEFS] = {
    {0, 0, nullptr, 0}, {0, 0, nullptr, 0}, {4, 0, s_questionRows, 0}, {0, 0, nullptr, 0},
    {0, 0, nullptr, 0}, {0, 0, nullptr, 0}, {0, 0, nullptr, 0},
};

// A choice still fading out is dropped without its handler being called, and s_answer keeps its
// value.
void hudMenuReset() { s_menu = MenuState{}; }

void hudMenuOpen(MenuDef* menu) {
    if (!menu || menu->rowCount <= 0 || !menu->rows) return;
    s_menu = MenuState{};
    s_menu.open = menu;
    s_menu.boxWidth = measureWidth(menu);
    s_menu.phase = 1;
    const i32 n = menu->rowCount;
    s_menu.selected = menu->rememberedRow >= 0 && menu->rememberedRow < n ? menu->rememberedRow : 0;
    // The question remembers row 0, its title, so the selection moves on to row 2, the first
    // answer.
    if (menu->rows[s_menu.selected].kind > MENU_ROW_CHOICE) moveSelection(1);
    soundPlay(SOUND_OPEN);
    ingamemenuCommand(INVENTORY_CLOSE);
}

bool hudMenuIsOpen() { return s_menu.open != nullptr; }

void hudMenuUpdate() {
    if (!s_menu.open) return;
    if (s_menu.phase == 1) updateShown();
    else if (s_menu.phase == 2) updateClosing();
}

void hudMenuDraw() {
    const MenuDef* m = s_menu.open;
    if (!m) return;
    const i32 font = textSetFont(FONT_ROW);
    const i32 depth = dlSetDepthMode(0);
    const i32 blend = dlSetBlendMode(1);
    i32 h = 0;
    for (i32 i = 0; i < m->rowCount; ++i) h += rowHeight(m->rows[i]);
    const i32 sw = dlScreenWidth(), sh = dlScreenHeight(), bw = s_menu.boxWidth;
    const i32 x0 = (sw - bw) / 2, x1 = (bw + sw) / 2, y0 = (sh - h) / 2, y1 = (sh + h) / 2;
    const i32 alpha = s_menu.alpha;
    // Panel colours carry alpha in the top byte, the text colours below in the lowest.
    const HudPanelBox panels[2] = {
        {x0 - 34, y0 - 18, x1 + 34, y1 + 18, (static_cast<u32>(alpha >> 2) << 24) | 0x1826u, 9},
        {x0 - 32, y0 - 16, x1 + 32, y1 + 16, static_cast<u32>(alpha >> 1) << 24, 8}};
    hudDrawPanels(panels, 2);
    // Rows are placed from the bottom up. For the question on a 480-line screen h is 24 + 10 + 15
    // + 15 = 64 and y1 is 272, so the tops are 257, 242, 232 and 208.
    i32 top = y1;
    for (i32 i = m->rowCount - 1; i >= 0; --i) {
        const MenuItemRow& r = m->rows[i];
        const i32 previous = top;
        top -= rowHeight(r);
        const i32 a = i == s_menu.selected ? alpha : alpha / 2;
        if (r.kind == MENU_ROW_SEPARATOR) {
            drawSeparator(x0, previous, bw, alpha);
            continue;
        }
        const bool title = r.kind == MENU_ROW_TITLE;
        const u32 shade = static_cast<u32>(title ? alpha : a);
        textSetFont(title ? FONT_TITLE : FONT_ROW);
        const char* text = rowText(r);
        const f32 x = static_cast<f32>((sw - static_cast<i32>(textWidth(text))) / 2);
        textDrawGlow(x, static_cast<f32>(top), text, 0x7f7f7f00u | shade, 0x406000u | (shade / 2));
    }
    textSetFont(font);
    dlSetDepthMode(depth);
    dlSetBlendMode(blend);
}

void hudMenuAskQuestion(const char* title, const char* first, const char* second) {
    // Must come before the pause and the copying: hudMenuOpen would replace the open menu, and an
    // open question would have its texts overwritten.
    if (s_menu.open) return;
    timeSetPause(1);
    const char* texts[3] = {title, first, second};
    for (i32 i = 0; i < 3; ++i) {
        std::strncpy(s_texts[i], texts[i] ? texts[i] : "", MENU_TEXT_MAX);
        s_texts[i][MENU_TEXT_MAX] = 0;
    }
    hudMenuOpen(&ingameMenuDefs[INGAME_MENU_QUESTION]);
}

HudMenuState hudMenuState() {
    return {s_menu.open, s_menu.phase, s_menu.alpha, s_menu.selected, s_menu.countdown, s_menu.boxWidth};
}

// Falls to 0 in the same update that runs the answer's handler; until then ingamemenuGetAnswer
// still gives the previous answer.
u32 gamePromptIsOpen() { return s_menu.open == &ingameMenuDefs[INGAME_MENU_QUESTION] ? 1u : 0u; }
i32 ingamemenuGetAnswer() { return s_answer; }
