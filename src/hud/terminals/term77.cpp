// Level 77's terminals: the arcade cabinet ("ARCA") shows the game's title until a press
// starts the game; the three office computers ("PC_1".."PC_3") boot line by line when the
// level starts them, then show a desktop whose folder holds two documents and the map.
#include "hud/terminals/termint.h"

#include "core/font.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/maths.h"
#include "core/rand.h"

#include <cstring>

namespace {

constexpr i32 LABEL_FOLDER = 4492, LABEL_FILES = 4495, LABEL_MAP = 4494;
constexpr i32 DOCUMENT_LINES = 15;
constexpr i32 BOOT_FIRST = 4481, BOOT_LAST_SHOWN = 4490, BOOT_END = 4491;
constexpr i32 SPRITE_BOOT_TITLE = 406, SPRITE_TITLE_A = 371, SPRITE_TITLE_B = 372;
constexpr i32 TEXT_PRESS = 4503;
constexpr i32 SPRITE_CURSOR = 407;

TerminalZone s_zones[] = {
    {0, 0, 256, 256, 0, 0, nullptr},                              // "PC_1"'s desktop
    {0, 0, 256, 256, 0, 0, nullptr},                              // "PC_2"'s
    {0, 0, 256, 256, 0, 0, nullptr},                              // "PC_3"'s
    {70, 140, 180, 240, LABEL_FOLDER, LABEL_FOLDER, nullptr},     // the folder
    {100, 40, 230, 100, LABEL_FILES, LABEL_FILES, nullptr},       // the files
};
TerminalIcon s_icons[] = {
    {0, 20, 20, 388, LABEL_FOLDER, 1, 0, 20, 20, LABEL_FOLDER, 0},
    {1, 20, 20, 388, LABEL_FOLDER, 1, 1, 20, 20, LABEL_FOLDER, 0},
    {2, 20, 20, 388, LABEL_FOLDER, 1, 2, 20, 20, LABEL_FOLDER, 0},
    {3, 90, 200, 391, LABEL_FILES, 2, 3, 90, 200, LABEL_FILES, 0},
    {3, 130, 180, 390, LABEL_MAP, 3, 3, 130, 180, LABEL_MAP, 0},
    {4, 120, 70, 389, 4496, 3, 4, 120, 70, 4496, 0},
    {4, 170, 60, 389, 4499, 3, 4, 170, 60, 4499, 0},
};

// Each bit selects the zone with the same index, which gives each computer a desktop of its own;
// the folder and files zones are common to the three.
TerminalPage s_home[3] = {
    {1u << 0, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0},
    {1u << 1, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0},
    {1u << 2, TERM_PAGE_UNSHOWN, nullptr, nullptr, nullptr, 0},
};

// The home page of a terminal by its tag ("PC_1" .. "PC_3"; the first for any other).
TerminalPage* homeOf(const TerminalState* s) {
    const u32 tag = termTagOf(s);
    if (tag == termTag("PC_2")) return &s_home[1];
    if (tag == termTag("PC_3")) return &s_home[2];
    return &s_home[0];
}

void openHome(TerminalState* s, Vector3* at) { termOpenPage(s, homeOf(s), nullptr, at, 1); }

// ---- The documents ----------------------------------------------------------------------------

TermDocument s_document = {1, {{0, nullptr}}};
i32 s_documentTitle;
void documentOpen(TerminalState*, Vector3*) { termDocumentOpen(&s_document, DOCUMENT_LINES, s_documentTitle); }
void documentUpdate(TerminalState* s, i32 event, Vector3* at, i32) {
    if (termDocumentLeaves(s, event)) openHome(s, at);
}
void documentDraw(TerminalState* s, i32*) { termDocumentDraw(s); }
TerminalPage s_documentPage = {0, TERM_PAGE_UNSHOWN, documentOpen, documentUpdate, documentDraw, 0};

// ---- The boot -------------------------------------------------------------------------------------

Term77Boot s_boot;

// Opening the page restarts the one boot record, so a boot begins at the first line however the
// previous one ended.
void bootOpen(TerminalState*, Vector3*) {
    s_boot.line = BOOT_FIRST;
    s_boot.ticks = 0;
    s_boot.nextLine = randRange(15, 54);
}

void bootUpdate(TerminalState* s, i32, Vector3* at, i32 ticks) {
    s_boot.ticks += ticks;
    // A countdown to the next line. The overshoot is dropped when a new interval is drawn, and a
    // long update still advances by one line at most.
    s_boot.nextLine -= ticks;
    if (s_boot.nextLine > 0) return;
    s_boot.nextLine = randRange(15, 54);
    // Starting from 4481, the tenth step reaches 4491 and shows no new text; the eleventh passes
    // BOOT_END and opens the desktop.
    if (++s_boot.line > BOOT_END) openHome(s, at);
}

// Redraws the list from its first line on each call. The black cover starts at alpha 127 and loses
// one per tick, so 27 is left after 100 ticks, and it is skipped from tick 127 on, where the alpha
// would reach 0 and then turn negative.
void bootDraw(TerminalState*, i32*) {
    guiDrawSpriteRect(124.0f, 4.0f, 252.0f, 68.0f, SPRITE_BOOT_TITLE, 0x7F7F7F7Fu);
    const u32 colour = termGetTextColour();
    const i32 last = s_boot.line < BOOT_LAST_SHOWN ? s_boot.line : BOOT_LAST_SHOWN;
    f32 x = 4.0f, y = 64.0f;
    for (i32 line = BOOT_FIRST; line <= last; ++line) {
        x = 4.0f;
        textDrawPosF(&x, &y, textGet(line), colour);
        // The last line doesn't advance y, which leaves the blinking cursor on that line rather
        // than below it.
        if (line < last) y += textLineHeight();
    }
    if (termLevelClock() & 0x10) textDrawPosF(&x, &y, "_", colour);
    // The screen comes up out of black.
    if (s_boot.ticks < 127) termFillRect(0.0f, 0.0f, 256.0f, 256.0f, termWithAlpha(0, 127 - s_boot.ticks));
}

TerminalPage s_bootPage = {0, TERM_PAGE_UNSHOWN, bootOpen, bootUpdate, bootDraw, TERM_PAGE_KEEP_PAINTED};

// ---- The game's title -----------------------------------------------------------------------------

Term77Title s_title;

void titleReset() {
    s_title = Term77Title{};
    // Starts the title 20 units beyond the right edge of the 256-wide screen.
    s_title.x = 276.0f;
}

// Moves the title one tick at a time, so its path doesn't depend on how many ticks a frame covers.
// It slides across to the left, drops in and bounces, then holds while it pulses, and starts over.
void titleStep(i32 ticks) {
    for (i32 t = 0; t < ticks; ++t) {
        s_title.blink = (s_title.blink + 1) % 32;
        if (s_title.phase == 0) {
            s_title.x -= 6.67f;
            // The title is 256 wide and out of sight below -256; the rest of the way to -1536 is a
            // wait with only the prompt on screen. At 6.67 a tick from 276, the whole phase takes
            // 272 ticks.
            if (s_title.x < -1536.0f) {
                s_title.phase = 1;
                s_title.x = 0.0f;
                s_title.drop = 1.0f;
                s_title.speed = 0.0f;
            }
        } else if (s_title.phase == 1) {
            // The drop is the height left, from 1 to 0, and a positive speed is downwards. The
            // first fall crosses 0 on the tenth tick at speed 0.2, and the bounce sends it back up
            // at half that, -0.1.
            s_title.speed += 0.02f;
            s_title.drop -= s_title.speed;
            if (s_title.drop < 0.0f) {
                s_title.drop = 0.0f;
                s_title.speed *= -0.5f;
            }
            const f32 speed = s_title.speed < 0.0f ? -s_title.speed : s_title.speed;
            // Both must be small: at the top of a bounce the speed is near 0 but the title is
            // still high, and on a hard landing the height is 0 but the speed isn't.
            if (s_title.drop < 0.01f && speed < 0.01f) {
                s_title.phase = 2;
                s_title.pause = 128.0f;
            }
        } else {
            s_title.pause -= 0.8333f;
            if (s_title.pause <= 0.0f) {
                // The blink counter is carried over the reset so that the prompt keeps its rhythm
                // when the title starts again.
                const i32 blink = s_title.blink;
                titleReset();
                s_title.blink = blink;
            }
        }
    }
}

void titleUpdate(TerminalState* s, i32 event, Vector3*, i32) {
    if (event == 3) termModeOpen(&g_termShooterMode, static_cast<i32>(termIsUiClock()));
    // Clearing the idle count on each update keeps the cabinet's screen from going to sleep.
    s->idleTicks = 0;
}

void titleDraw(TerminalState*, i32*) {
    // The animation advances here and not in titleUpdate(), so it moves only when the page is
    // drawn, and a second draw in a frame would move it again.
    titleStep(termTicks());
    termFillRect(0.0f, 0.0f, 256.0f, 256.0f, 0x00001E80u);
    const f32 y = 80.0f - s_title.drop * 80.0f;
    u32 alpha = 0x7F;
    // The pause runs down from 128 and its low six bits set the brightness: 127 gives 0x7F, 64
    // gives 0x40, and 63 is back at 0x7F, so the title fades twice before it restarts.
    if (s_title.phase == 2) alpha = 0x40 + static_cast<u32>(static_cast<i32>(s_title.pause) & 0x3F);
    const u32 colour = 0x7F7F7F00u | alpha;
    guiDrawSpriteRect(s_title.x, y, s_title.x + 128.0f, y + 64.0f, SPRITE_TITLE_A, colour);
    guiDrawSpriteRect(s_title.x + 128.0f, y, s_title.x + 256.0f, y + 64.0f, SPRITE_TITLE_B, colour);
    // The counter runs from 0 to 31, so the prompt shows for 15 ticks of every 32.
    if (s_title.blink > 16) termDrawTextCentred(textGet(TEXT_PRESS), 200.0f, termGetTextColour());
}

TerminalPage s_titlePage = {0, TERM_PAGE_UNSHOWN, nullptr, titleUpdate, titleDraw, TERM_PAGE_KEEP_PAINTED};

Ptr32<TerminalPage> s_pages[] = {&s_home[0], &s_home[1], &s_home[2], &s_bootPage, &s_titlePage, &s_documentPage};

const TerminalStyle STYLE = {
    0,           -1,          0,           -1,          0x70B0D080u, 0x5080A080u, 0x00101860u,
    0x80304800u, 0x40182400u, 0xA0D0FF80u, 0x7F7F7F80u, 0x90C0FF80u, 14,          TERM_STYLE_TEXT_BOX,
    0x10,        0x40,        0,           2730,        nullptr,     nullptr,     nullptr,
    2,           0.4f,        2,           0.9f,        SPRITE_CURSOR,
};

void install(TerminalState* s, Vector3* at) {
    if (termTagOf(s) == termTag("ARCA")) {
        titleReset();
        termOpenPage(s, &s_titlePage, nullptr, at, 1);
    } else {
        // The computers stay on the blank page until term77Boot() is called for them.
        termOpenPage(s, &g_termBlankPage, nullptr, at, 1);
    }
}

void click(PropRecord* terminal, i32 label) {
    TerminalState* s = termStateOf(terminal);
    if (!s) return;
    Vector3 at = termPositionOf(s);
    if (label == LABEL_MAP) {
        termMapShow(terminal);
    } else if (label == 4496 || label == 4499) {
        // The row and the title are written before the page opens; 4496 gets text 4498 under title
        // 4497, and 4499 gets text 4501 under title 4500.
        s_document.rows[0].text = label == 4496 ? 4498 : 4501;
        s_documentTitle = label == 4496 ? 4497 : 4500;
        termOpenPage(s, &s_documentPage, nullptr, &at, 1);
    }
}

}  // namespace

TerminalDef g_term77Def = {&STYLE, nullptr, s_zones, 5, s_icons, 7, click, nullptr, install, nullptr,
                           nullptr, s_pages, 6};

// Does nothing when the prop has no terminal state. Otherwise it opens the boot page, whose update
// goes on to the home page that matches the terminal's tag.
void term77Boot(PropRecord* terminal) {
    TerminalState* s = termStateOf(terminal);
    if (!s) return;
    Vector3 at = termPositionOf(s);
    termOpenPage(s, &s_bootPage, nullptr, &at, 1);
}

const Term77Boot& term77BootState() { return s_boot; }
const Term77Title& term77TitleState() { return s_title; }
