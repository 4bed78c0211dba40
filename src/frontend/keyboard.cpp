/*
 * Edits a caller's buffer in place from the queue of typed characters and draws the result with a
 * caret. keyboardOpen must come first, since updating and drawing do nothing while a record has no
 * text pointer. keyboardUpdate appends a character, measures the last line, and then keeps it,
 * breaks the line or takes it back. The outcome is left as flags in the record for the owner to
 * poll.
 */
#include "frontend/keyboard.h"

#include "core/ctrl.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/time.h"
#include "core/view.h"
#include "frontend/frontendinput.h"
#include "platform/win32_dl.h"
#include "platform/win32_main.h"
#include "sound/sound.h"

#include <cstring>

KeyboardRecord keyboardRecords[KEYBOARD_COUNT];

namespace {

KeyboardRecord* recordOf(i32 n) { return n >= 0 && n < KEYBOARD_COUNT ? &keyboardRecords[n] : nullptr; }

const char* lastLine(const char* text) {
    const char* nl = std::strrchr(text, '\n');
    return nl ? nl + 1 : text;
}

i32 lineCount(const char* text) {
    i32 n = 1;
    for (const char* p = text; *p; ++p) n += *p == '\n';
    return n;
}

bool lastLineFits(const KeyboardRecord& k) {
    const i32 font = textSetFont(KEYBOARD_FONT);
    // Room for the caret is counted in. Only the last line is measured, because earlier ones were
    // checked while they were being typed.
    const f32 w = textWidth(lastLine(k.text)) + textWidth("_");
    textSetFont(font);
    return w <= static_cast<f32>(k.lineWidth);
}

// The typed character is already appended; false when it has to go again.
bool wrap(KeyboardRecord& k, char c) {
    char* text = k.text;
    // The cursor already stands past the new character, so this is that character's index.
    const i32 at = k.cursor - 1;
    if (c == ' ') {
        // A blank that overflows becomes the line break itself, and the length stays the same.
        text[at] = '\n';
        return true;
    }
    char* line = const_cast<char*>(lastLine(text));
    // Breaking at the last blank moves the unfinished word down: "ab cd" becomes "ab\ncd" with no
    // change in length.
    if (char* space = std::strrchr(line, ' ')) {
        *space = '\n';
        return true;
    }
    // Without a blank the break needs a character of its own, so "abcX" becomes "abc\nX". The
    // buffer must hold charLimit characters plus the terminator.
    if (k.cursor + 1 > k.charLimit) return false;
    text[at] = '\n';
    text[at + 1] = c;
    text[at + 2] = 0;
    ++k.cursor;
    return true;
}

// Blanks at either end are trimmed: a profile's folder takes no name that starts or ends with one.
void trim(KeyboardRecord& k) {
    char* text = k.text;
    i32 n = static_cast<i32>(std::strlen(text));
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
    i32 lead = 0;
    while (lead < n && text[lead] == ' ') ++lead;
    // The ranges overlap, hence memmove, and the extra byte is the terminator. For two blanks and
    // "ab", n is 4, lead is 2 and 3 bytes move.
    if (lead) std::memmove(text, text + lead, static_cast<size_t>(n - lead + 1));
    k.cursor = n - lead;
}

}  // namespace

void keyboardOpen(i32 record, char* text, i32 charLimit, i32 lineLimit, i32 lineWidth, i32 x, i32 y, i32 mode) {
    KeyboardRecord* k = recordOf(record);
    if (!k || !text) return;
    // Drops characters typed before the field opened, so they do not land in the text.
    winCharQueueClear();
    std::memset(k, 0, sizeof *k);
    const Viewport* v = g_viewCurrent;
    k->text = text;
    k->charLimit = charLimit;
    k->lineLimit = lineLimit;
    k->lineWidth = lineWidth;
    // In a viewport 640 wide, centring gives 320 - 120 = 200. The vertical centre uses the full
    // KEYBOARD_HEIGHT, before the reductions below.
    k->x = x != 0 ? x : v->width / 2 - KEYBOARD_WIDTH / 2;
    k->y = y != 0 ? y : v->height / 2 - KEYBOARD_HEIGHT / 2;
    k->width = KEYBOARD_WIDTH;
    k->height = KEYBOARD_HEIGHT;
    if (mode == 2) k->height = static_cast<i32>(static_cast<f32>(k->height) * 0.83f);
    if (lineLimit > 2) k->height -= 20;
    // The buffer must hold terminated text on entry; what is there is kept and typing continues
    // after it.
    k->cursor = static_cast<i32>(std::strlen(text));
    k->mode = mode;
    k->gridColumn = k->gridRow = k->cursor > 0 ? 5 : 0;
}

void keyboardUpdate(i32 record) {
    KeyboardRecord* k = recordOf(record);
    if (!k || !k->text) return;
    if (frontendButtonsPressed(static_cast<u32>(record)) & JOY_ESCAPE) {
        k->cancelled = 1;
        soundPlay(SOUND_KEY_REFUSED);
        return;
    }
    const u32 c = winCharQueuePop();
    if (c == 0) return;
    char* text = k->text;
    // Enter trims first, so a text of blanks alone ends up empty and cancels instead of being
    // accepted.
    if (c == 13) {
        trim(*k);
        if (k->cursor > 0) k->accepted = 1;
        else k->cancelled = 1;
        guiPlayUiSound(1);
        return;
    }
    if (c == 8) {
        if (k->cursor <= 0) return;
        text[--k->cursor] = 0;
        guiPlayUiSound(3);
        return;
    }
    // The character has already left the queue, so at the limit it is dropped, not kept for later.
    if (k->cursor >= k->charLimit) {
        soundPlay(SOUND_KEY_REFUSED);
        return;
    }
    const i32 before = k->cursor;
    text[k->cursor++] = static_cast<char>(c);
    text[k->cursor] = 0;
    bool kept = lastLineFits(*k);
    // A break is tried only while another line is allowed. When wrap refuses, it has changed
    // nothing, so cutting the text at the old length restores it.
    if (!kept && lineCount(text) < k->lineLimit) kept = wrap(*k, static_cast<char>(c));
    if (kept) {
        soundPlay(SOUND_KEY_KEPT);
        return;
    }
    k->cursor = before;
    text[before] = 0;
    soundPlay(SOUND_KEY_REFUSED);
}

void keyboardDraw(i32 record, i32 inputShown, i32 alpha) {
    KeyboardRecord* k = recordOf(record);
    if (!k || !k->text || k->lineLimit >= 2) return;   // the key grid's layouts are not built
    const Viewport* v = g_viewCurrent;
    const i32 font = textSetFont(k->mode == 2 ? 18 : KEYBOARD_FONT);
    if (k->mode != 0 && k->mode != 1 && k->mode != 2 && k->mode != 5) k->height = KEYBOARD_FIELD_HEIGHT;
    const f32 left = static_cast<f32>(v->x0 + k->x), top = static_cast<f32>(v->y0 + k->y);
    const f32 fieldH = k->mode == 2 ? 14.0f : 20.0f;
    // Centres the line within KEYBOARD_WIDTH: a lineWidth of 200 starts 20 pixels in.
    const f32 fx = left + static_cast<f32>(KEYBOARD_WIDTH - k->lineWidth) * 0.5f;
    const f32 fy = top + static_cast<f32>(k->height) - 44.0f;
    // Clamped because it is ORed into the low byte of the colours, where a larger value would
    // spill into the other channels.
    const u32 a = static_cast<u32>(alpha < 0 ? 0 : alpha > 127 ? 127 : alpha);
    dlSetTexture(-1);
    dlDrawRectF(fx, fy, fx + static_cast<f32>(k->lineWidth), fy + fieldH, 0x40485400u | (a / 2));
    const char* text = k->text;
    if (text[0]) textDrawOutlined(fx, fy, text, 0x7f7f7f00u | a, a);
    // Bit 16 of stepTotal shows the caret for 16 counts and hides it for the next 16.
    if (inputShown && (stepTotal & 16)) textDrawOutlined(fx + textWidth(text), fy, "_", 0x7f7f7f00u | a, a);
    textSetFont(font);
}
