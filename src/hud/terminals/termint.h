// What the terminal module's files share.
#pragma once
#include "hud/terminals/term.h"

struct TermGlobals {
    TerminalDef* def;
    PropRecord* active;
    PropRecord* pending;
    u32 uiClock;
    u32 latch;                         // the button is ignored until released once
    i32 screenCount;                   // -1 after reset-before
    i32 textures[4];
    u32 slotOwner[4];                  // handles of the objects that painted this frame
    PropRecord* nearest;
    u8 paints, lastSlot;
    u32 cameraHold;                    // 0xFFFFFFFF none
    i32 flashZone;
    TerminalState* flashState;
    i32 flashTicks;
    i32 saverGuard;                    // the level clock at the last saver tick
    u32 user;                          // the handle of the character at the terminal, 0 none
};
extern TermGlobals g_term;

constexpr u32 TERM_NO_HOLD = 0xFFFFFFFFu;
constexpr u32 PROP_FRAME_KEEP_ACTIVE = 0x40;  // the object stays active and painted this frame
constexpr i32 TERM_SCREEN = 256;
constexpr i32 TERM_IDLE_SAVER = 1000;
constexpr i32 TERM_FONT = 30;

inline const TerminalStyle* termStyle() { return g_term.def ? g_term.def->style.get() : nullptr; }
i32 termTicks();                       // the frame's ticks of the selected clock
i32 termLevelClock();
void termKeepActive(PropRecord* prop);
u32 termByteSwap(u32 c);
Vector3 termPositionOf(const TerminalState* state);
void termFillRect(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void termLines(const i32 (*lines)[4], i32 count, u32 colour);  // one draw
// The page's typing cursor, a plain rectangle, held back while the desktop is drawn (between
// termHoldBegin(true) and termHoldEnd) so that it can go into the first window frame's draw
// when the blend and scissor are still its own; it is drawn (in its own blend and scissor)
// before anything that might meet it, and at the end. Outside a hold termFillRectHeld is
// termFillRect.
void termHoldBegin(bool hold);
void termHoldEnd();
void termFillRectHeld(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
u32 termWithAlpha(u32 colour, i32 alpha);
i32 termModeCurrentSlot();            // the slot the last mode call worked on
void termPlayerSay(i32 line, f32 delay);  // the active player's character says the line

// One scrolling document at a time, for the levels' document pages: a text list of up to five
// (text, suffix) rows in a titled window, its scroll bar on the right.
struct TermDocument {
    i32 count;
    struct Row {
        i32 text;
        Ptr32<const char> suffix;
    } rows[5];
};
static_assert(sizeof(TermDocument) == 44);
void termDocumentOpen(const TermDocument* document, i32 lines, i32 title);
u32 termDocumentLeaves(TerminalState* state, i32 event);  // 1 for a press beside the scroll bar
void termDocumentDraw(TerminalState* state);
