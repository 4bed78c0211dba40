// The terminal screen kit's desktop: input and its events, the scripted cursor, hover and glow,
// the windows under the cursor, clicks, drag and drop, the window flash and open animations,
// and the drawing of windows and icons.
#include "hud/terminals/termint.h"

#include "core/lang.h"

#include "core/ctrl.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/time.h"
#include "lv/lvservices.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {

// A release on the pressed icon counts as a click while dragTicks is below this. The count stops
// here, and it grows only for icons of kind 1 and up, so an icon of kind 0 can be held for any
// time and still click.
constexpr i32 DRAG_CLICK_TICKS = 20;
constexpr i32 CURSOR_MIN = 4, CURSOR_MAX = 251;
// 100 below the largest i32, so adding one more frame's ticks to a counter just under the cap does
// not overflow.
constexpr i32 IDLE_CAP = 2147483547;
// Icon sprites reach 16 pixels from their centre, so a dropped icon stays 2 pixels inside the
// window's edges.
constexpr i32 DROP_MARGIN = 18;

PropRecord* s_macroProp;  // the terminal the running macro drives (one at a time per terminal record)

// Null for an index out of range, -1 included, so the result of termZoneForLabel or
// termZoneAtCursor can be passed straight in.
TerminalZone* zoneAt(i32 i) {
    TerminalDef* d = g_term.def;
    return d && d->zones && i >= 0 && i < d->zoneCount && i < TERM_MAX_ZONES ? &d->zones.get()[i] : nullptr;
}

// TERM_PAGE_UNSHOWN is a marker and not a set of zone bits, so a page that still carries it counts
// as showing no zones.
u32 pageMask(const TerminalState* s) {
    const TerminalPage* p = s ? s->page.get() : nullptr;
    return p && p->mask != TERM_PAGE_UNSHOWN ? p->mask : 0;
}

f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }
i32 clampi(i32 v, i32 lo, i32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Runs the scripted cursor; returns the button it holds.
u32 macroStep(TerminalState* s, i32 ticks) {
    // Command 0 waits a seconds, 1 moves the cursor to (a, b) and 2 holds the button for a
    // seconds. The list must end with a command above 2, because the step after a finished command
    // reads the next entry unasked.
    const TerminalMacro* m = s->macro.get();
    u32 button = 0;
    s->macroTime += static_cast<f32>(gameTicks) / 60.0f;
    bool done = false;
    switch (m->command) {
    case 0: done = s->macroTime >= m->a; break;
    case 2:
        button = 1;
        done = s->macroTime >= m->a;
        break;
    case 1: {
        const f32 dx = m->a - s->cursorX, dy = m->b - s->cursorY;
        const f32 dist = std::sqrt(dx * dx + dy * dy);
        // A fifth of the way left, capped by a speed that grows with the command's time, so the
        // cursor starts slowly and slows again near the target. With 100 pixels to go after 0.5 s,
        // one tick moves min(20, 0.5 / 60 * 100), about 0.83 pixels.
        const f32 step = std::fmin(0.2f * dist, s->macroTime * static_cast<f32>(ticks) / 60.0f * 100.0f);
        // With the cursor already on the target the division would be by zero.
        if (dist > 0.0f) s->cursorX += dx / dist * step, s->cursorY += dy / dist * step;
        // Steps of a fifth only creep towards the target, so within 2 pixels on both axes counts
        // as there.
        done = std::fabs(m->a - s->cursorX) <= 2.0f && std::fabs(m->b - s->cursorY) <= 2.0f;
        break;
    }
    default:
        s->macro = nullptr;
        return 0;
    }
    // The time starts again from zero for each command. A button held by command 2 is still
    // returned on its last tick; the next call then reports the release.
    if (done) {
        s->macro = m + 1;
        s->macroTime = 0.0f;
        if (s->macro->command > 2) s->macro = nullptr;
    }
    return button;
}

}  // namespace

void termSetMacro(PropRecord* terminal, const TerminalMacro* commands) {
    TerminalState* s = termStateOf(terminal);
    if (!s) return;
    // Null, or a list that begins with its end marker, stops a running macro.
    s->macro = commands && commands->command <= 2 ? commands : nullptr;
    s->macroTime = 0.0f;
    s_macroProp = terminal;
}

void termPropInput(PropRecord* prop, i32 ticks) {
    TerminalState* s = termStateOf(prop);
    if (!s) return;
    PlayerRecord* player = playerGetActive();
    const bool active = prop == g_term.active;
    const u32 down = player && ctrlMouseButton() ? 1u : 0u;
    i32 event = 0;
    if (ticks == 0) {
        // While the clock stands, the latch follows the button, so a button still held when the
        // clock runs again is not taken as a press on the page.
        if (active && !g_term.uiClock) g_term.latch = down;
    } else {
        u32 button = 0;
        // A macro has the cursor and button to itself: the player's mouse is not read while it
        // runs, and the terminal need not be the active one.
        if (s->macro) {
            button = macroStep(s, ticks);
        } else if (active && player) {
            const i32 pad = static_cast<i32>(player->controller);
            if (std::fabs(ctrlAxis(pad, 3)) >= 0.0001f || std::fabs(ctrlAxis(pad, 4)) >= 0.0001f) {
                s->cursorX += 3.0f * ctrlMouseDeltaX();
                s->cursorY += 3.0f * ctrlMouseDeltaY();
                s->idleTicks = 0;
            }
            button = down;
            // A latched button reads as up until it is seen released. A nonzero uiClock goes round
            // the latch.
            if (g_term.latch && !g_term.uiClock) {
                button = 0;
                if (!down) g_term.latch = 0;
            }
        }
        s->cursorX = clampf(s->cursorX, CURSOR_MIN, CURSOR_MAX);
        s->cursorY = clampf(s->cursorY, CURSOR_MIN, CURSOR_MAX);
        // Events come from comparing with the last button state: 3 pressed, 2 held, 1 released, 0
        // idle. A button up, down, down, up, up gives 0, 3, 2, 1, 0.
        if (button != s->button) {
            event = button ? 3 : 1;
            s->button = button;
        } else {
            event = button ? 2 : 0;
        }
        if (event == 1 || event == 3) {
            const i32 sound = termClickSound(prop->def, event == 3);
            if (sound >= 0) termPlaySound(s, sound, 1.0f);
        }
        const TerminalStyle* st = termStyle();
        const TerminalSaver* saver = st ? st->saver.get() : nullptr;
        // The guard lets the saver tick once for each value of the level clock, however many
        // terminals come through here with it.
        if (s->idleTicks > TERM_IDLE_SAVER && saver && saver->tick && g_term.saverGuard != termLevelClock()) {
            g_term.saverGuard = termLevelClock();
            saver->tick.get()();
        }
        if (event != 0) {
            // idleTicks must still hold its old value here, so it is zeroed only after this test.
            // A mouse move earlier in the call has already zeroed it, and then the press does go
            // through.
            if (s->idleTicks > TERM_IDLE_SAVER && saver) {
                // The press that wakes the terminal goes no further.
                event = 0;
                // Without the latch the button, still held, would reach the page as event 2 on the
                // next call.
                if (active && !g_term.uiClock) g_term.latch = 1;
            }
            s->idleTicks = 0;
        }
        // An open mode takes the input alone: the page's update, the tooltip, the typing and the
        // dragging stand still meanwhile.
        if (active && termModeIsOpen(static_cast<i32>(g_term.uiClock))) {
            s->idleTicks = 0;
            termModeInput(s, event, ticks, static_cast<i32>(g_term.uiClock));
        } else {
            // The update runs before the drag input and may open another page, in which case
            // termDragInput already works on the new one.
            if (TerminalPage* page = s->page.get(); page && page->update) {
                Vector3 at = termPositionOf(s);
                page->update.get()(s, event, &at, ticks);
            }
            termTooltipTick(s, ticks);
            termTypeTick(s, ticks);
            termDragInput(s, event, ticks);
        }
    }
    const i32 frame = termTicks();
    // This runs with ticks at 0 too, so idle time follows termTicks and not the ticks passed in.
    if (s->idleTicks < IDLE_CAP) s->idleTicks += frame;
}

// Returns the number of the topmost shown zone under the cursor, or -1. Zones are bits of a u32,
// so those past TERM_MAX_ZONES are left out, and a count of 32 gets its own case because a shift
// by 32 is undefined.
i32 termZoneAtCursor(const TerminalState* s) {
    const TerminalDef* d = g_term.def;
    const i32 count = d && d->zones ? (d->zoneCount < TERM_MAX_ZONES ? d->zoneCount : TERM_MAX_ZONES) : 0;
    if (count <= 0) return -1;
    static_assert(TERM_MAX_ZONES == 32, "one mask bit a zone");
    // The page's zones that exist, the highest first.
    u32 live = pageMask(s) & (count == 32 ? ~0u : (1u << count) - 1u);
    if (!live) return -1;
    const TerminalStyle* st = termStyle();
    const i32 h = st ? st->headerHeight : 0;
    const TerminalZone* zones = d->zones.get();
    while (live) {
        // The highest set bit: live = 0b110 has 29 leading zeros, which gives zone 2. live must
        // not be zero here, as __builtin_clz has no result for it.
        const i32 i = 31 - __builtin_clz(live);
        live &= ~(1u << i);
        const TerminalZone* z = &zones[i];
        // The title bar lies above y0, so the window reaches up by the header's height; all four
        // edges belong to it.
        if (s->cursorX >= z->x0 && s->cursorX <= z->x1 && s->cursorY >= z->y0 - h && s->cursorY <= z->y1) return i;
    }
    return -1;
}

i32 termZoneForLabel(i32 label) {
    const TerminalDef* d = g_term.def;
    for (i32 i = 0; d && i < d->zoneCount && i < TERM_MAX_ZONES; ++i) {
        const TerminalZone* z = zoneAt(i);
        // A zone whose enable callback refuses is passed over and the search goes on, so several
        // zones may share a label and the first enabled one wins.
        if (z->label == label && (!z->enable || z->enable.get()())) return i;
    }
    return -1;
}

// Finds the icon under the cursor, which termDragInput and termCanDrop then rely on, and moves the
// glow and the hover fade on.
void termHoverTick(PropRecord* prop, i32 ticks) {
    TerminalState* s = termStateOf(prop);
    const TerminalDef* d = g_term.def;
    if (!s) return;
    const TerminalIcon* before = s->hovered.get();
    s->hovered = nullptr;
    const TerminalStyle* st = termStyle();
    const u32 mask = pageMask(s);
    const i32 cx = static_cast<i32>(s->cursorX), cy = static_cast<i32>(s->cursorY);
    const i32 under = termZoneAtCursor(s);
    bool draggedUnder = false;
    for (i32 i = 0; d && d->icons && i < d->iconCount; ++i) {
        TerminalIcon* ic = &d->icons.get()[i];
        if (ic->zone < 0 || ic->zone >= TERM_MAX_ZONES || !(mask & (1u << ic->zone))) continue;
        // A negative sprite marks a text button whose half width is the number itself: -30 reaches
        // 32 pixels to either side with the margin of 2.
        const i32 hw = ic->sprite >= 0 ? 16 : -ic->sprite + 2;
        // Only icons of the topmost zone can be hit, so a window shields the icons beneath it.
        const bool hit = ic->zone == under && ic->x - hw <= cx && cx < ic->x + hw && ic->y - 16 <= cy && cy < ic->y + 16;
        if (hit) {
            // The dragged icon gives way to another one under the cursor, which is how a drop
            // target is found; it counts as hovered only when nothing else is hit. Where other
            // icons overlap, the last in the table wins.
            if (ic == s->dragged.get()) draggedUnder = true;
            else s->hovered = ic;
        }
        // Each call with ticks covers half the way to the target, so from 0 towards 100 the glow
        // goes 50, 75. With ticks at 0 it stays.
        if (ticks && st) ic->glow = (ic->glow + (hit ? st->hoverGlow : st->normalGlow)) / 2;
    }
    if (!s->hovered && draggedUnder) s->hovered = s->dragged;
    if (s->hovered.get() != before) {
        s->hoverFade = 1.0f;
    } else if (st) {
        // Applied once a tick and not once a call, so the fade lasts as long at any frame rate.
        for (i32 t = 0; t < ticks; ++t) s->hoverFade *= st->hoverDecay;
    }
}

void termToggleZone(TerminalState* s, i32 zone) {
    TerminalPage* page = s ? s->page.get() : nullptr;
    if (!page || zone < 0 || zone >= TERM_MAX_ZONES) return;
    // The marker must become a real mask before a single bit is changed in it.
    if (page->mask == TERM_PAGE_UNSHOWN) page->mask = page->initialMask;
    if (page->mask & (1u << zone)) {
        page->mask &= ~(1u << zone);
    } else {
        page->mask |= 1u << zone;
        // Only opening is animated; a window being closed is gone at the next draw.
        termFlashStart(s, zone);
    }
}

// Icons below kind 2 cannot be dropped, kind 2 only within its own zone, kind 3 in any zone shown.
// On top of another icon, only kind 3 is accepted, and only if that icon's label names an enabled
// zone.
u32 termCanDrop(const TerminalState* s) {
    const TerminalIcon* ic = s ? s->dragged.get() : nullptr;
    if (!ic || ic->kind < 2) return 0;
    const i32 zone = termZoneAtCursor(s);
    if (zone < 0 || (zone != ic->zone && ic->kind != 3)) return 0;
    const TerminalIcon* over = s->hovered.get();
    if (over && over != ic) return ic->kind == 3 && termZoneForLabel(over->label) >= 0 ? 1 : 0;
    return 1;
}

void termDragInput(TerminalState* s, i32 event, i32 ticks) {
    switch (event) {
    // Null when nothing is hovered, and the release then does nothing.
    case 3: s->dragged = s->hovered; break;
    case 2:
        if (s->dragged && s->dragged->kind >= 1) s->dragTicks = s->dragTicks + ticks > DRAG_CLICK_TICKS ? DRAG_CLICK_TICKS : s->dragTicks + ticks;
        break;
    case 0: s->dragTicks = 0; break;
    case 1: {
        TerminalIcon* ic = s->dragged.get();
        if (!ic) break;
        TerminalIcon* over = s->hovered.get();
        if (s->dragTicks < DRAG_CLICK_TICKS && ic == over) {
            // A label that names a zone opens or closes that window, and only other labels reach
            // the level's click handler. On level 80 the label 5906 has a zone and toggles the
            // folder; 4081 has none and goes to click.
            const i32 zone = termZoneForLabel(ic->label);
            if (zone >= 0) termToggleZone(s, zone);
            else if (g_term.def && g_term.def->click) g_term.def->click.get()(s->owner.get(), ic->label);
        } else if (ic->kind >= 2) {
            // Dropped on another icon, a kind 3 icon moves into that icon's window, keeping its
            // own coordinates as far as they fit. For kind 2 the zone is -1, zoneAt gives null and
            // the icon stays put.
            if (over && over != ic) {
                const i32 zone = ic->kind == 3 ? termZoneForLabel(over->label) : -1;
                if (const TerminalZone* z = zoneAt(zone)) {
                    ic->zone = zone;
                    ic->x = clampi(ic->x, z->x0 + DROP_MARGIN, z->x1 - DROP_MARGIN);
                    ic->y = clampi(ic->y, z->y0 + DROP_MARGIN, z->y1 - DROP_MARGIN);
                }
            } else if (termCanDrop(s)) {
                const i32 zone = termZoneAtCursor(s);
                if (const TerminalZone* z = zoneAt(zone)) {
                    ic->zone = zone;
                    // In a window from x = 28 to 228 the centre is kept within 46 to 210, so a
                    // drop at 220 lands at 210.
                    ic->x = clampi(static_cast<i32>(s->cursorX), z->x0 + DROP_MARGIN, z->x1 - DROP_MARGIN);
                    ic->y = clampi(static_cast<i32>(s->cursorY), z->y0 + DROP_MARGIN, z->y1 - DROP_MARGIN);
                }
            }
        }
        s->dragged = nullptr;
        s->dragTicks = 0;
        break;
    }
    default: break;
    }
}

// ---- Window flash and open animations -------------------------------------------------------------

namespace {
// openTime is in seconds at 60 ticks each: 0.5 gives 30 ticks.
i32 openTicksFull() {
    const TerminalStyle* st = termStyle();
    return st ? static_cast<i32>(st->openTime * 60.0f) : 0;
}

// Counts the flash down from the level's tick list and takes itself off the list at zero.
void flashTick() {
    g_term.flashTicks -= termTicks();
    if (g_term.flashTicks <= 0) {
        g_term.flashTicks = 0;
        lvTickRemove(flashTick);
    }
}
}  // namespace

// There is one flash for all terminals: a new one replaces the last, whose window then reads as
// fully open at once.
void termFlashStart(TerminalState* s, i32 zone) {
    g_term.flashZone = zone;
    g_term.flashState = s;
    g_term.flashTicks = openTicksFull();
    lvTickAdd(flashTick);
    // A full tick list would leave the flash running for ever: it ends at once instead.
    if (!lvTickHas(flashTick)) g_term.flashTicks = 0;
}

// 1 is fully open. With openTime 0.5 and 15 ticks left it is 1 - 15 / 30 = 0.5. Zones other than
// the flashing one, and styles with no opening time, get 1, which also keeps the division from
// zero.
f32 termFlashProgress(const TerminalState* s, i32 zone) {
    const TerminalStyle* st = termStyle();
    if (zone != g_term.flashZone || s != g_term.flashState || !st || st->openTime <= 0.0f) return 1.0f;
    return 1.0f - static_cast<f32>(g_term.flashTicks) / (st->openTime * 60.0f);
}

void termStartOpenAnim(TerminalState* s) {
    if (s) s->openTicks = openTicksFull();
}

void termKitReset() {
    // No zone has the number -1, so progress reads 1 everywhere. A flashTick still in the list
    // finds the ticks at zero and removes itself.
    g_term.flashZone = -1;
    g_term.flashState = nullptr;
    g_term.flashTicks = 0;
    g_term.saverGuard = -1000;
}

// ---- Drawing windows and icons ---------------------------------------------------------------------

namespace {

bool s_fillApart = false;  // tests: every fill and the typing cursor drawn on its own

// holding means that rectangles may be kept back; held means that one is waiting now, and the
// other fields count only then.
struct HeldRect {
    bool holding, held;
    DlRectGrad rect;
    i32 blend;
    i32 scissor[4];  // inclusive, as dlGetScissor gives it
};
HeldRect s_held;

// Drawn in the blend and scissor it was held in.
void drawHeld() {
    if (!s_held.held) return;
    s_held.held = false;
    i32 now[4];
    dlGetScissor(&now[0], &now[1], &now[2], &now[3]);
    const i32 blend = dlSetBlendMode(s_held.blend);
    const i32* at = s_held.scissor;
    const bool moved = std::memcmp(now, at, sizeof now) != 0;
    // The scissor is touched only when it differs, and both it and the blend are put back, so a
    // caller in the middle of its own drawing notices no change.
    if (moved) dlSetScissor(at[0], at[1], at[2], at[3]);
    dlDrawRectsGrad(&s_held.rect, 1);
    if (moved) dlSetScissor(now[0], now[1], now[2], now[3]);
    dlSetBlendMode(blend);
}

// Whether the held rectangle may take fragments of a draw within (x0, y0)-(x1, y1): a pixel of
// margin all round.
bool heldMeets(f32 x0, f32 y0, f32 x1, f32 y1) {
    const DlRectGrad& r = s_held.rect;
    return s_held.held && x0 - 1.0f < r.x1 && r.x0 < x1 + 1.0f && y0 - 1.0f < r.y1 && r.y0 < y1 + 1.0f;
}

// The held rectangle can go into a draw made now when the scissor and blend are still its own.
bool heldJoins() {
    if (!s_held.held) return false;
    i32 now[4];
    dlGetScissor(&now[0], &now[1], &now[2], &now[3]);
    return dlGetBlendMode() == s_held.blend && std::memcmp(now, s_held.scissor, sizeof now) == 0;
}


}  // namespace

// Drops a rectangle still waiting without drawing it, so each hold must be closed with
// termHoldEnd.
void termHoldBegin(bool hold) {
    s_held.holding = hold && !s_fillApart;
    s_held.held = false;
}

void termHoldEnd() {
    drawHeld();
    s_held.holding = false;
}

void termFillRectHeld(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    // There is room for one rectangle: an earlier one is drawn first, which also keeps the two in
    // order.
    drawHeld();
    if (!s_held.holding) {
        termFillRect(x0, y0, x1, y1, colour);
        return;
    }
    const u32 c = dlRgbaToArgb(colour);
    s_held.rect = {x0, y0, x1, y1, c, c};
    // The blend and scissor of this moment are stored with it, since the real draw may come after
    // both have changed.
    s_held.blend = dlGetBlendMode();
    dlGetScissor(&s_held.scissor[0], &s_held.scissor[1], &s_held.scissor[2], &s_held.scissor[3]);
    s_held.held = true;
}

u32 termSetScissor(i32 x0, i32 y0, i32 x1, i32 y1) {
    // An inverted rectangle, such as the inside of a window that has just begun to open, is cut
    // down to the corner pixel, as the edges are inclusive.
    if (x0 <= x1 && y0 <= y1) dlSetScissor(x0, y0, x1, y1);
    else dlSetScissor(0, 0, 0, 0);
    return 1;
}
void termResetScissor() { dlSetScissor(0, 0, 255, 255); }

namespace {

// A plain fill of the window's inside (x0, y0)-(x1, y1) with a title bar's frame (kind 0) can
// go into the title bar's draw: the frame's lines run along the rows y0 - h, y0, y1 and the
// columns x0, x1, and the inside's scissor keeps the fill within x0 + 1 .. x1 - 1,
// y0 + 1 .. y1 - 1, so the lines drawn between the bar and the fill never meet it; nor does the
// title, while its scissor stays clear of the fill (a bar off the target's top gets the whole
// height as scissor). Clipped as its scissor clips it (whole-pixel edges: the same pixels), the
// fill is drawn under the bar's scissor, which must then hold all of it. False: the fill is
// drawn on its own.
bool fillBesideTitleBar(const TerminalStyle* st, i32 x0, i32 y0, i32 x1, i32 y1, i32 title, DlRectGrad* fill) {
    // Here termDrawZoneFrame has no plain fill to make (no colour, or a sprite in its place), or
    // the window is too small to have an inside.
    if (s_fillApart || !st->fillColour || st->highlightSprite >= 0 || x0 + 1 > x1 - 1 || y0 + 1 > y1 - 1) return false;
    i32 inside[4], held[4];
    dlScissorRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, inside);
    dlGetScissor(&held[0], &held[1], &held[2], &held[3]);
    const i32 l = x0 > inside[0] ? x0 : inside[0], t = y0 > inside[1] ? y0 : inside[1];
    const i32 r = x1 < inside[2] ? x1 : inside[2], b = y1 < inside[3] ? y1 : inside[3];
    if (l >= r || t >= b || l <= x0 || t <= y0 || r >= x1 + 1 || b >= y1 + 1) return false;
    // r and b lie one past the last pixel while the scissor's edges are inclusive, hence the + 1.
    if (l < held[0] || t < held[1] || r > held[2] + 1 || b > held[3] + 1) return false;
    if (title) {
        i32 bar[4];
        dlScissorRect(x0 + 1, y0 - st->headerHeight, x1 - 1, y0, bar);
        if (bar[0] < r && l < bar[2] && bar[1] < b && t < bar[3]) return false;
    }
    const u32 c = dlRgbaToArgb(st->fillColour);
    *fill = {f32(l), f32(t), f32(r), f32(b), c, c};
    return true;
}

}  // namespace

void termFillApartForTests(bool apart) { s_fillApart = apart; }

// Draws the frame, title and fill at the given stage of opening. It returns with the scissor set
// to the window's inside, so that what the caller draws next is clipped to it; termDrawZones
// resets it after the icons.
u32 termDrawZoneFrame(TerminalState* s, i32 x0, i32 y0, i32 x1, i32 y1, i32 title, f32 progress) {
    const TerminalStyle* st = termStyle();
    if (!st) return 1;
    f32 t;
    // t is the share still closed, 1 at the start and 0 when open. A progress below -0.5 asks for
    // the state's own openTicks, as set by termStartOpenAnim.
    if (progress < -0.5f) {
        const f32 full = st->openTime * 60.0f;
        t = full > 0.0f && s ? static_cast<f32>(s->openTicks) / full : 0.0f;
    } else {
        t = 1.0f - progress;
    }
    const f32 hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
    u32 c1 = st->headerColour1, c2 = st->headerColour2;
    f32 fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
    switch (st->openAnimation) {
    // Grows out of the centre on both axes together.
    case 1: fx0 += hw * t, fx1 -= hw * t, fy0 += hh * t, fy1 -= hh * t; break;
    case 2: {
        // First a flat line widens, then it opens in height. At t = 0.75 it is half the width with
        // no height; at t = 0.25 it has the full width and half the height.
        const f32 a = t > 0.5f ? 2.0f * (t - 0.5f) : 0.0f;
        fx0 += hw * a, fx1 -= hw * a;
        const f32 dy = t > 0.5f ? hh : hh * 2.0f * t;
        fy0 += dy, fy1 -= dy;
        break;
    }
    case 3:
        // The title bar stands alone until t falls below 0.4, blinking grey outside 0.6 to 0.8;
        // then the bottom edge comes down, half way at t = 0.2.
        if (t < 0.4f) {
            fy1 = y1 - (y1 - y0) * 2.5f * t;
        } else {
            fy1 = fy0;
            if (t < 0.6f || t > 0.8f) c1 = c2 = 0x7F7F7F7Fu;
        }
        break;
    default: break;
    }
    x0 = static_cast<i32>(fx0), y0 = static_cast<i32>(fy0), x1 = static_cast<i32>(fx1), y1 = static_cast<i32>(fy1);
    const i32 h = st->headerHeight;
    const u32 line = st->lineColour;
    // The held typing cursor first, then the title bar, then the fill, in one draw where they can
    // be; otherwise the cursor goes before the frame.
    const bool barFirst = c1 && (st->frameKind == 0 || st->frameKind == 3);
    DlRectGrad rects[3];
    i32 n = 0;
    // Joined or not, the cursor ends up beneath the frame: it is either the first rectangle of the
    // batch or drawn at once by drawHeld, which does nothing when it was joined.
    if (barFirst && heldJoins()) rects[n++] = s_held.rect, s_held.held = false;
    drawHeld();
    if (barFirst) rects[n++] = {f32(x0), f32(y0 - h), f32(x1), f32(y0), dlConsoleToArgb(c1), dlConsoleToArgb(c2)};
    // The fill is written to the next free slot and counted only if it may join. Cursor, bar and
    // fill make three at most, the size of rects.
    const bool fillWithBar = barFirst && st->frameKind == 0 && fillBesideTitleBar(st, x0, y0, x1, y1, title, &rects[n]);
    n += fillWithBar ? 1 : 0;
    if (st->frameKind == 0 || st->frameKind == 3) {
        if (n > 1) {
            dlDrawRectsGrad(rects, n);
        } else if (c1) {
            dlSetTexture(-1);
            dlDrawRectGradF(x0, y0 - h, x1, y0, c1, c2, c1, c2);
        }
        // This n counts lines and hides the rectangle count above. Kind 3 draws a second border
        // one pixel further in, ten lines in all.
        i32 lines[10][4], n = 0;
        for (i32 k = 0; k < (st->frameKind == 3 ? 2 : 1); ++k) {
            const i32 add[5][4] = {{x0 + k, y0, x1 - k, y0},
                                   {x0 + k, y0 - h + k, x1 - k, y0 - h + k},
                                   {x0 + k, y1 - k, x1 + 1 - k, y1 - k},
                                   {x0 + k, y0 - h + k, x0 + k, y1 - k},
                                   {x1 - k, y0 - h + k, x1 - k, y1 + 1 - k}};
            std::memcpy(lines[n], add, sizeof add);
            n += 5;
        }
        termLines(lines, n, line);
        if (title) {
            const i32 font = textSetFont(28);
            // A title too long for the bar is cut off at its ends and does not run over the
            // border.
            termSetScissor(x0 + 1, y0 - h, x1 - 1, y0);
            const char* text = textGet(title);
            const f32 x = (st->flags & TERM_STYLE_CENTRED_TITLES) ? (x0 + x1 - textWidth(text)) * 0.5f : x0 + 2.0f;
            textDraw(x, static_cast<f32>(y0 - h + 2), text, st->titleColour);
            textSetFont(font);
        }
    } else {
        if (st->frameKind == 1) termDrawSunkenBox(x0, y0, x1, y1);
        i32 lines[8][4], n = 0;
        // These kinds have no title bar but two nested boxes, the outer one 4 pixels further out.
        for (i32 k = 0; k <= 4; k += 4) {
            const i32 add[4][4] = {{x0 - k, y0 - k, x1 + 1 + k, y0 - k},
                                   {x0 - k, y1 + k, x1 + 1 + k, y1 + k},
                                   {x0 - k, y0 - k, x0 - k, y1 + 1 + k},
                                   {x1 + k, y0 - k, x1 + k, y1 + 1 + k}};
            std::memcpy(lines[n], add, sizeof add);
            n += 4;
        }
        termLines(lines, n, line);
    }
    termSetScissor(x0 + 1, y0 + 1, x1 - 1, y1 - 1);
    if (st->fillColour && !fillWithBar) {
        // The sprite is centred on the screen with a half size of 128, covering all 256 pixels,
        // and the scissor lets only the window's part through.
        if (st->highlightSprite >= 0) termDrawSpriteColour(128.0f, 128.0f, st->highlightSprite, st->fillColour, 128.0f);
        else termFillRect(x0, y0, x1, y1, st->fillColour);
    }
    return 1;
}

void termDrawIconLabel(const TerminalIcon* ic) {
    const TerminalStyle* st = termStyle();
    if (!ic || !st) return;
    const char* text = textGet(ic->label);
    // The button is twice -sprite wide, less 5 pixels at each end: -30 leaves 50, so a label 100
    // wide is drawn at scale 0.5.
    const f32 room = 2.0f * -ic->sprite - 10.0f;
    const f32 w = textWidth(text);
    f32 scale = 1.0f;
    if (w > room && w > 0.0f) {
        scale = room / w;
        textSetWidthScale(&scale);
    }
    const f32 shown = w * scale;
    textDraw(ic->x - shown * 0.5f, ic->y - textLineHeight() * 0.5f, text, st->labelColour);
    // Text drawn later would be narrowed too if the scale stayed set.
    if (scale != 1.0f) textSetWidthScale(nullptr);
}

namespace {

void drawHovered(const TerminalState* s, const TerminalIcon* ic, const TerminalStyle* st) {
    // p falls from 1 as hoverFade decays and passes zero at a fade of 1/6, where the effect ends
    // and the plain sprite remains.
    const f32 p = s->hoverFade * 1.2f - 0.2f;
    const f32 x = ic->x, y = ic->y;
    if (st->hoverEffect == 0 || p < 0.0f) {
        termDrawSprite(x, y, ic->sprite, ic->glow, 16.0f);
        return;
    }
    const i32 blend = dlGetBlendMode();
    switch (st->hoverEffect) {
    case 1:
        termDrawSprite(x, y, ic->sprite, ic->glow, 16.0f);
        // A second copy grows and fades over the icon: at p = 1 it has alpha 127 and half size 16,
        // at p = 0.5 alpha 63 and half size 20.
        termDrawSprite(x, y, ic->sprite, static_cast<i32>(p * 127.0f), (1.0f - p) * 8.0f + 16.0f);
        break;
    // The icon shrinks to a half size of 12 at first and swells back to 16.
    case 2: termDrawSprite(x, y, ic->sprite, ic->glow, 16.0f - 4.0f * p); break;
    case 3: {
        termDrawSprite(x, y, ic->sprite, ic->glow, 16.0f);
        dlSetBlendMode(2);
        const i32 a = static_cast<i32>(p * 80.0f);
        termDrawSprite(x - 1, y, ic->sprite, a, 16.0f);
        termDrawSprite(x + 1, y, ic->sprite, a, 16.0f);
        termDrawSprite(x, y - 1, ic->sprite, a, 16.0f);
        termDrawSprite(x, y + 1, ic->sprite, a, 16.0f);
        break;
    }
    case 4: {
        termDrawSprite(x, y, ic->sprite, ic->glow, 16.0f);
        dlSetBlendMode(2);
        const i32 a = static_cast<i32>(p * 127.0f);
        // Two ghosts start 6 pixels to either side and close in on the icon as they fade.
        termDrawSprite(x - 6.0f * p, y, ic->sprite, a, 16.0f);
        termDrawSprite(x + 6.0f * p, y, ic->sprite, a, 16.0f);
        break;
    }
    default: termDrawSprite(x, y, ic->sprite, ic->glow, 16.0f); break;
    }
    dlSetBlendMode(blend);
}

}  // namespace

void termDrawZones(TerminalState* s) {
    const TerminalDef* d = g_term.def;
    const TerminalStyle* st = termStyle();
    if (!s || !d || !st) return;
    const u32 mask = pageMask(s);
    // Rising order puts higher zones on top, matching termZoneAtCursor, which tests the highest
    // first. Each zone's icons are drawn before the next frame, so a window covers the icons below
    // it.
    for (i32 i = 0; i < d->zoneCount && i < TERM_MAX_ZONES; ++i) {
        if (!(mask & (1u << i))) continue;
        const TerminalZone* z = zoneAt(i);
        // A zone that starts at x = 0 gets no frame, only its icons.
        if (z->x0 != 0) termDrawZoneFrame(s, z->x0, z->y0, z->x1, z->y1, z->title, termFlashProgress(s, i));
        for (i32 k = 0; d->icons && k < d->iconCount; ++k) {
            TerminalIcon* ic = &d->icons.get()[k];
            if (ic->zone != i) continue;
            // The marker is replaced for good at the first draw: 26 pixels above the box's bottom
            // (200 gives 174), or 240 when box[0] is negative.
            if (ic->y == TERM_ICON_BOTTOM_LINE) ic->y = s->box[0] >= 0.0f ? static_cast<i32>(s->box[3]) - 26 : 240;
            if (ic->sprite < 0) {
                // The boxes and the label do not test for the held cursor as sprites do, so it
                // must be drawn before them.
                drawHeld();
                const i32 w = -ic->sprite;
                // The button looks pressed only while the cursor is still on it, and rises again
                // if dragged off.
                if (ic == s->dragged.get() && ic == s->hovered.get() && s->button)
                    termDrawSunkenBox(ic->x - w, ic->y - 14, ic->x + w, ic->y + 14);
                else
                    termDrawRaisedBox(ic->x - w, ic->y - 14, ic->x + w, ic->y + 14, ic->glow);
                termDrawIconLabel(ic);
            } else if (ic == s->hovered.get()) {
                drawHovered(s, ic, st);
            } else {
                termDrawSprite(ic->x, ic->y, ic->sprite, ic->glow, 16.0f);
            }
        }
        termResetScissor();
    }
}

// ---- Drawing helpers ----------------------------------------------------------------------------------

void termDrawSprite(f32 x, f32 y, i32 sprite, u32 alpha, f32 half) {
    const TerminalStyle* st = termStyle();
    termDrawSpriteColour(x, y, sprite, termWithAlpha(st ? st->iconColour : 0x7F7F7F00u, static_cast<i32>(alpha)), half);
}

void termDrawSpriteColour(f32 x, f32 y, i32 sprite, u32 colour, f32 half) {
    if (sprite < 0) return;
    // A sprite clear of the held cursor leaves it waiting, to join a later window's draw.
    if (heldMeets(x - half, y - half, x + half, y + half)) drawHeld();
    guiDrawSpriteRect(x - half, y - half, x + half, y + half, sprite, colour);
}

// Dark along the top and left, light along the bottom and right; termDrawRaisedBox swaps the two,
// so the light seems to come from the upper left.
void termDrawSunkenBox(i32 x0, i32 y0, i32 x1, i32 y1) {
    termFillRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 0x00000014u);
    const i32 dark[2][4] = {{x0, y0, x1, y0}, {x0, y0 + 1, x0, y1}};
    const i32 light[2][4] = {{x0 + 1, y1, x1 + 1, y1}, {x1, y0 + 1, x1, y1}};
    termLines(dark, 2, 0x00000050u);
    termLines(light, 2, 0xFFFFFF3Cu);
}

void termDrawRaisedBox(i32 x0, i32 y0, i32 x1, i32 y1, i32 level) {
    if (level > 0) termFillRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, termWithAlpha(0xFFFFFF00u, level));
    const i32 light[2][4] = {{x0, y0, x1, y0}, {x0, y0 + 1, x0, y1}};
    const i32 dark[2][4] = {{x0 + 1, y1, x1 + 1, y1}, {x1, y0 + 1, x1, y1}};
    // The edges stay visible without any glow: level 0 draws no fill but lines of alpha 60, and
    // level 40 makes them 100.
    termLines(light, 2, termWithAlpha(0xFFFFFF00u, level + 60));
    termLines(dark, 2, termWithAlpha(0, level + 60));
}
