// The terminal screen kit's text: pages and their laid-out text, typing with its sound, the
// text box, the code entry box, tooltips, text lists with their scroll bar, sounds and the
// blank page.
#include "hud/terminals/termint.h"

#include "core/lang.h"

#include "core/font.h"
#include "core/rand.h"
#include "core/time.h"
#include "platform/win32_dl.h"
#include "props/prop.h"
#include "sound/music.h"
#include "sound/sound.h"

#include <cstring>

// Lays out, types and draws the text of terminal pages, along with code entry, tooltips, scrolled
// lists and centred text. termOpenPage fades the old typing sound, lets termPageTextBuild fill
// pageText and box in the TerminalState, resets the page's other fields and then calls the page's
// open callback. From there the tick functions move counters in that state and the draw functions
// read them. Text lists take their position from a TerminalScrollBar instead. The current font is
// shared, so page and list code selects its own and puts the previous one back.
TerminalPage g_termBlankPage = {0, 0, nullptr, termResetIdle, termDrawBlank, 0};

namespace {

constexpr u32 PAGE_TEXT_BYTES = sizeof(TerminalState::pageText);

void trimTrailing(char* s, char c) {
    size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == c) s[--n] = '\0';
}

// Adds as much of src as fits; size counts the terminator, so with size 8 and five characters in
// dst at most two more go in. A full buffer is left as it is.
void append(char* dst, u32 size, const char* src) {
    const size_t n = std::strlen(dst);
    if (n + 1 >= size) return;
    std::strncat(dst, src, size - 1 - n);
}

// Clears the handle to -1 after the fade, so a second call does nothing.
void fadeTyping(TerminalState* s) {
    if (s->typingSound < 0) return;
    Vector3 at = termPositionOf(s);
    soundFadeOut(&s->typingSound, 1.0f, 0.2f, &at);
    s->typingSound = -1;
}

}  // namespace

// Returns -1 for a negative sound id, the same value typingSound uses for silence. Without a state
// there is no position, and the sound plays unplaced.
i32 termPlaySound(TerminalState* state, i32 sound, f32 volume) {
    if (sound < 0) return -1;
    if (!state) return soundPlayVol(sound, volume);
    Vector3 at = termPositionOf(state);
    return soundPlayVolAt(sound, volume, &at);
}

void termBeep() { soundPlay(2732 + static_cast<i32>(randNext() % 3)); }

u32 termGetTextColour() {
    const TerminalStyle* st = termStyle();
    return st ? st->textColour : 0x7F7F7F80u;
}

// Joins up to ten entries, stopping at the first 0: positive ones are text ids, negative ones are
// break codes. Without TERM_TEXT_LINES, the entries A, TERM_TEXT_PARAGRAPH, B, 0 become "A\n\nB",
// because the blank added after each text is trimmed before a break and at the end.
void termPageTextBuild(TerminalState* s, const TerminalPageText* text, u32 instant) {
    const TerminalStyle* st = termStyle();
    const i32 font = textSetFont(TERM_FONT);
    char buf[PAGE_TEXT_BYTES];
    buf[0] = '\0';
    for (i32 i = 0; text && i < 10; ++i) {
        const i32 e = text->entries[i];
        if (e == 0) break;
        if (e < 0) {
            // Only blanks are trimmed here: with TERM_TEXT_LINES the text before ends in a newline
            // that stays, so a paragraph code then leaves two empty lines.
            trimTrailing(buf, ' ');
            append(buf, sizeof buf, e == TERM_TEXT_PARAGRAPH ? "\n\n" : (e == TERM_TEXT_QUOTE_LINE ? "\n`" : "\n"));
            continue;
        }
        const char* t = textGet(e);
        append(buf, sizeof buf, t ? t : "");
        append(buf, sizeof buf, (text->flags & TERM_TEXT_LINES) ? "\n" : " ");
    }
    trimTrailing(buf, '\n');
    trimTrailing(buf, ' ');
    // Unboxed text starts at x 6, so 244 leaves the same margin of 6 on the right of the 256 wide
    // screen. Boxed text is narrower, as the frame adds 6 on each side.
    const f32 width = st && (st->flags & TERM_STYLE_TEXT_BOX) ? 236.0f : 244.0f;
    const char* wrapped = textWrap(buf, width);
    // Wrapping adds line breaks: the result is cut to the buffer again.
    std::strncpy(s->pageText, wrapped ? wrapped : buf, PAGE_TEXT_BYTES - 1);
    s->pageText[PAGE_TEXT_BYTES - 1] = '\0';
    const size_t len = std::strlen(s->pageText);
    // Typed counts characters as a float, because one tick adds only a third of one. Instant or
    // empty text starts out done, which also keeps the typing sound from starting below.
    s->typed = instant ? static_cast<f32>(len) : 0.0f;
    s->typingDone = len == 0 || instant ? 1 : 0;
    if (text && st && (st->flags & TERM_STYLE_TEXT_BOX)) {
        f32 w = 0.0f, h = 0.0f;
        textMeasure(&w, &h, s->pageText, 0);
        if (text->flags & TERM_TEXT_TALL) h += 48.0f;
        if (w < text->minWidth) w = static_cast<f32>(text->minWidth);
        if (h < text->minHeight) h = static_cast<f32>(text->minHeight);
        // The box is centred on 128 with a margin of 6 around the text: text 100 wide gives a left
        // edge of 72 and a right edge of 184.
        s->box[0] = 128.0f - w * 0.5f - 6.0f;
        s->box[1] = 128.0f - h * 0.5f - 6.0f;
        s->box[2] = 134.0f + w * 0.5f;
        s->box[3] = 134.0f + h * 0.5f;
    } else {
        // A negative left edge means there is no box; the other three edges keep their old values,
        // so test this one before reading them.
        s->box[0] = -1.0f;
    }
    s->boxTitle = text ? text->title : 0;
    textSetFont(font);
    // This overwrites the handle, so a sound still playing must be faded before the build, as
    // termOpenPage does.
    s->typingSound = s->typingDone || !st ? -1 : termPlaySound(s, st->typingSound, 1.0f);
}

void termOpenPage(TerminalState* s, TerminalPage* page, const TerminalPageText* text, Vector3* position, u32 instant) {
    if (!s) return;
    if (s->typingSound >= 0) {
        soundFadeOut(&s->typingSound, 1.0f, 0.2f, position);
        s->typingSound = -1;
    }
    termPageTextBuild(s, text, instant);
    s->page = page;
    s->tooltip = 0;
    // -20 is the tooltip's fully withdrawn position, from which termTooltipTick slides it in.
    s->tooltipOffset = -20;
    s->entryProgress = 0.0f;
    s->entryText = -1;
    s->hovered = nullptr;
    termStartOpenAnim(s);
    // The initial mask goes in only while the page is still marked unshown, so later changes to
    // the mask survive reopening the page.
    if (page && page->mask == TERM_PAGE_UNSHOWN) page->mask = page->initialMask;
    // The open callback comes after the resets, so whatever it sets in the state is kept.
    if (page && page->open) page->open.get()(s, position);
    termKeepActive(s->owner.get());
}

u32 termIsTyping(TerminalState* s) { return s && !s->typingDone ? 1 : 0; }

void termTypeTick(TerminalState* s, i32 ticks) {
    if (s->typingDone) return;
    // At 60 ticks a second this is 20 characters a second.
    s->typed += static_cast<f32>(ticks) / 60.0f * 20.0f;
    // Typing ends half a character past the end: ten characters need 10.5, reached after 32 single
    // ticks, so the last character is seen before the sound fades.
    if (s->typed >= static_cast<f32>(std::strlen(s->pageText)) + 0.5f) {
        s->typingDone = 1;
        fadeTyping(s);
    }
}

// Draws the whole text once typing is done, otherwise the part typed so far with a block cursor
// behind it. Text starts at 6, 6 without a box, or 6 inside the box's corner.
void termDrawTextBox(TerminalState* s) {
    const TerminalStyle* st = termStyle();
    const i32 font = textSetFont(TERM_FONT);
    f32 x = 6.0f, y = 6.0f;
    if (s->box[0] >= 0.0f) {
        termDrawZoneFrame(s, static_cast<i32>(s->box[0]), static_cast<i32>(s->box[1]), static_cast<i32>(s->box[2]),
                          static_cast<i32>(s->box[3]), s->boxTitle, -1.0f);
        termResetScissor();
        x = s->box[0] + 6.0f, y = s->box[1] + 6.0f;
    }
    const u32 colour = st ? st->textColour : 0x7F7F7F80u;
    if (s->pageText[0]) {
        if (s->typingDone) {
            textDraw(x, y, s->pageText, colour);
        } else {
            char part[PAGE_TEXT_BYTES];
            const size_t n = static_cast<size_t>(s->typed);
            std::strncpy(part, s->pageText, n < PAGE_TEXT_BYTES ? n : PAGE_TEXT_BYTES - 1);
            part[n < PAGE_TEXT_BYTES ? n : PAGE_TEXT_BYTES - 1] = '\0';
            textDrawPosF(&x, &y, part, colour);
            // The position was handed to the text call by address and now places the cursor, which
            // is on for eight counts of the level clock and off for the next eight.
            if (termLevelClock() & 8) termFillRectHeld(x, y, x + 6.0f, y + textLineHeight(), colour);
        }
    }
    textSetFont(font);
}

// Call repeatedly with the wanted text id; returns 1 once that text is fully typed and a short
// pause has passed. If another text is in the box, its characters are deleted one by one before
// the new text is typed.
u32 termTypeEntry(TerminalState* s, i32 id) {
    if (!s) return 0;
    // While the page itself is still typing, the entry only notes its text and shows nothing.
    if (!s->typingDone || s->entryText == -1) {
        s->entryText = id;
        s->entryShown = 0;
        return 0;
    }
    const char* current = textGet(s->entryText);
    const i32 length = current ? static_cast<i32>(std::strlen(current)) : 0;
    // The first five units of progress are a pause. With four letters, n reaches its limit of 5 at
    // progress 10, and the entry counts as finished once progress passes 14.
    i32 n = static_cast<i32>(s->entryProgress) - 5;
    n = n < 0 ? 0 : (n > length + 1 ? length + 1 : n);
    const TerminalStyle* st = termStyle();
    // On an inactive or sleeping terminal progress stands still and picks up later where it
    // stopped.
    const bool asleep = st && st->saver && s->idleTicks > TERM_IDLE_SAVER;
    if (!termIsActive(s) || asleep) return 0;
    if (n != s->entryShown) {
        termBeep();
        // Resetting the idle count with each change keeps the screen saver away while characters
        // appear.
        s->entryShown = n;
        s->idleTicks = 0;
    } else if (n == 0) {
        // The text is swapped only when no character of the old one is left, so the visible part
        // never jumps from one text to the other.
        s->entryText = id;
    } else if (s->entryProgress > static_cast<f32>(length) + 10.0f && s->entryText == id) {
        return 1;
    }
    const f32 r = static_cast<f32>(randNext()) / 4294967296.0f;
    // The random step averages 0.1 for each tick, about six characters a second at 60 ticks, with
    // an uneven rhythm.
    const f32 step = r * static_cast<f32>(termTicks()) * 0.2f;
    if (s->entryText == id) s->entryProgress += step;
    else s->entryProgress -= step;
    if (s->entryProgress < 0.0f) s->entryProgress = 0.0f;
    return 0;
}

void termDrawEntryBox(TerminalState* s) {
    const TerminalStyle* st = termStyle();
    if (!st) return;
    // b is the bottom edge of a box 32 high: 10 above the text box's bottom, or 144 when the page
    // has none.
    const i32 b = s->box[0] >= 0.0f && (st->flags & TERM_STYLE_TEXT_BOX) ? static_cast<i32>(s->box[3]) - 10 : 144;
    if (st->fillColour) termFillRect(51, b - 32, 204, b, st->fillColour);
    const i32 frame[4][4] = {{51, b - 32, 204, b - 32}, {51, b, 205, b}, {51, b - 32, 51, b}, {204, b - 32, 204, b + 1}};
    termLines(frame, 4, st->lineColour);
    if (s->entryText == -1) return;
    char shown[64];
    const char* t = textGet(s->entryText);
    // Sixty characters, the underscore and the terminator fit the 64 bytes. A count past the
    // text's end is harmless to the copy, since strncpy fills the rest with zeros.
    const i32 n = s->entryShown < 0 ? 0 : (s->entryShown > 60 ? 60 : s->entryShown);
    std::strncpy(shown, t ? t : "", static_cast<size_t>(n));
    shown[n] = '\0';
    if (std::strlen(shown) < static_cast<size_t>(n)) shown[std::strlen(shown)] = '\0';
    std::strcat(shown, "_");
    textDraw(56.0f, static_cast<f32>(b - 22), shown, st->textColour);
}

// Slides the hovered icon's label in by 16 a tick, up to 127. When the hovered label changes, the
// old one slides out first; the new one is taken up on the call after it has passed -20.
void termTooltipTick(TerminalState* s, i32 ticks) {
    const TerminalIcon* h = s->hovered.get();
    // An icon with a negative sprite gives no tooltip, even if it has a label.
    const i32 candidate = h && h->sprite >= 0 ? h->label : 0;
    if (s->tooltip == 0) s->tooltip = candidate;
    if (s->tooltip == 0) return;
    if (s->tooltip == candidate) {
        s->tooltipOffset = s->tooltipOffset + 16 * ticks > 127 ? 127 : s->tooltipOffset + 16 * ticks;
    } else {
        s->tooltipOffset -= 16 * ticks;
        if (s->tooltipOffset < -20) s->tooltip = 0, s->tooltipOffset = -20;
    }
}

void termTooltipDraw(TerminalState* s) {
    const TerminalStyle* st = termStyle();
    if (s->tooltip && s->tooltipOffset > 0 && st && st->tooltipDrawer) st->tooltipDrawer.get()(s);
}

f32 termDrawTextCentred(const char* text, f32 y, u32 colour) {
    f32 x = (256.0f - textWidth(text)) * 0.5f;
    textDrawPosF(&x, &y, text, colour);
    return x;
}

void termDrawTextInWidth(const char* text, f32 y, f32 width, u32 colour) {
    // Each wrapped line is centred in the column.
    const char* wrapped = textWrap(text, width);
    char line[256];
    const char* p = wrapped ? wrapped : text;
    while (p && *p) {
        const char* e = std::strchr(p, '\n');
        const size_t n = e ? static_cast<size_t>(e - p) : std::strlen(p);
        // A line over 255 characters is cut for drawing, but p still moves on by the full line, so
        // the next one starts in the right place.
        const size_t k = n < sizeof line - 1 ? n : sizeof line - 1;
        std::memcpy(line, p, k);
        line[k] = '\0';
        textDraw((256.0f - textWidth(line)) * 0.5f, y, line, colour);
        y += textLineHeight();
        p = e ? e + 1 : nullptr;
    }
}

// Restarts the count that termTypeEntry compares with TERM_IDLE_SAVER.
void termResetIdle(TerminalState* s, i32, Vector3*, i32) {
    if (s) s->idleTicks = 0;
}

void termDrawBlank(TerminalState*, i32* cursorSprite) {
    termFillRect(0.0f, 0.0f, 256.0f, 256.0f, 0x000000FFu);
    if (cursorSprite) *cursorSprite = -1;
}

TerminalIcon* termFindIconByLabel(i32 textId) {
    TerminalDef* d = g_term.def;
    for (i32 i = 0; d && d->icons && i < d->iconCount; ++i)
        if (d->icons.get()[i].label == textId) return &d->icons.get()[i];
    return nullptr;
}

// ---- Scroll bar and text lists ------------------------------------------------------------------

f32 termScrollBarValue(TerminalScrollBar* b) { return b ? (1.0f - b->t) * b->first + b->t * b->last : 0.0f; }

// y0 and y1 bound the thumb's top edge, not the track, so the track is drawn down to y1 plus the
// thumb's height.
void termScrollBarDraw(TerminalScrollBar* b) {
    if (!b) return;
    const f32 top = (1.0f - b->t) * b->y0 + b->t * b->y1;
    termDrawSunkenBox(b->x0, b->y0, b->x1, b->y1 + b->thumbHeight);
    termDrawRaisedBox(b->x0 + 2, static_cast<i32>(top) + 2, b->x1 - 2, static_cast<i32>(top) + b->thumbHeight - 2, 70);
}

// Returns 1 when the bar used the event. Event 3 inside the bar takes hold of the thumb or nudges
// it; event 2 then drags a held thumb, even with the cursor outside.
u32 termScrollBarInput(TerminalState* s, TerminalScrollBar* b, i32 event) {
    if (!s || !b) return 0;
    const f32 cx = s->cursorX, cy = s->cursorY;
    const bool inside = b->x0 < cx && cx <= b->x1 && b->y0 < cy && cy <= b->y1 + b->thumbHeight;
    // With nothing to scroll the bar still claims events over it.
    if (!(b->last > b->first)) return inside ? 1 : 0;
    if (event == 2 && b->grab >= -0.5f) {
        // grab is the cursor's distance below the thumb's top, so the thumb doesn't jump when
        // dragged. With y0 20, y1 128 and a grab of 10, a cursor at 104 puts the top at 94 and t
        // at 74/108, about 0.69.
        f32 y = cy - b->grab;
        y = y < b->y0 ? b->y0 : (y > b->y1 ? b->y1 : y);
        b->t = b->y1 > b->y0 ? (y - b->y0) / static_cast<f32>(b->y1 - b->y0) : 0.0f;
        return 1;
    }
    if (event == 3 && inside) {
        const f32 top = (1.0f - b->t) * b->y0 + b->t * b->y1;
        b->grab = cy - top;
        // A press above or below the thumb moves it by a hundredth of the range and takes no hold,
        // so -1 goes back into grab.
        if (b->grab < 0.0f) {
            b->grab = -1.0f;
            b->t -= 0.01f;
        } else if (b->grab > b->thumbHeight) {
            b->grab = -1.0f;
            b->t += 0.01f;
        }
        b->t = b->t < 0.0f ? 0.0f : (b->t > 1.0f ? 1.0f : b->t);
        return 1;
    }
    b->grab = -1.0f;
    return 0;
}

namespace {
void buildList(const i32* list, char* buffer, i32 size) {
    if (!buffer || size <= 0) return;
    buffer[0] = '\0';
    if (!list) return;
    const i32 n = list[0];
    const char* const* pairs = reinterpret_cast<const char* const*>(list + 1);
    (void)pairs;
    // The list is a count followed by (text id, suffix) pairs; the suffix is a 32-bit pointer.
    for (i32 i = 0; i < n; ++i) {
        const i32 id = list[1 + 2 * i];
        const char* suffix = reinterpret_cast<const char*>(static_cast<uptr>(static_cast<u32>(list[2 + 2 * i])));
        const char* t = textGet(id);
        append(buffer, static_cast<u32>(size), t ? t : "");
        if (suffix) append(buffer, static_cast<u32>(size), suffix);
    }
}
}  // namespace

// Counts the wrapped lines and sizes the thumb to the visible share. Use the same font, line count
// and list as in termTextListDraw, or the range won't match the text. x0, x1 and y0 are not set
// here.
void termTextListInit(const i32* list, i32 font, i32 lines, TerminalScrollBar* bar, char* buffer, i32 size) {
    if (!bar) return;
    const i32 old = textSetFont(font);
    buildList(list, buffer, size);
    const char* w = textWrap(buffer ? buffer : "", 201.0f);
    i32 count = 1;
    for (const char* p = w; p && *p; ++p) count += *p == '\n';
    if (count > lines && lines > 0) {
        // The value is cut to a whole line when drawn, so the 0.99 gives the last position a share
        // of the travel too. Thirty lines with 15 visible give 15.99, a thumb of 108 and a y1 of
        // 128.
        bar->last = static_cast<f32>(count - lines) + 0.99f;
        bar->thumbHeight = lines * 216 / count;
    } else {
        // A last value below first tells termScrollBarInput that there is nothing to scroll.
        bar->last = -1.0f;
        bar->thumbHeight = 216;
    }
    bar->first = 0.0f;
    bar->grab = -1.0f;
    bar->t = 0.0f;
    bar->y1 = 236 - bar->thumbHeight;
    textSetFont(old);
}

void termTextListDraw(const i32* list, i32 font, i32 lines, TerminalScrollBar* bar, char* buffer, i32 size) {
    if (!bar || !buffer || size <= 0) return;
    const i32 old = textSetFont(font);
    buildList(list, buffer, size);
    const char* w = textWrap(buffer, 201.0f);
    i32 skip = static_cast<i32>(termScrollBarValue(bar));
    const char* p = w ? w : buffer;
    while (skip > 0 && p && *p) {
        if (*p == '\n') --skip;
        ++p;
    }
    char shown[1024];
    i32 k = 0, n = 0;
    for (; p && *p && k < static_cast<i32>(sizeof shown) - 1; ++p) {
        // Stops at the newline that ends the last visible line, without copying it.
        if (*p == '\n' && ++n >= lines) break;
        shown[k++] = *p;
    }
    shown[k] = '\0';
    textDraw(20.0f, 25.0f, shown, termGetTextColour());
    textSetFont(old);
    termScrollBarDraw(bar);
}
