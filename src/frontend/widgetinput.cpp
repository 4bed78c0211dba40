// The kit's input: the nine menu keys with their own auto-repeat, the mouse pointer with
// its speed and brakes, key navigation between rows and columns, activation, and the
// pointer's scroll-bar dragging and hit testing.
#include "frontend/widget.h"

#include "core/ctrl.h"
#include "core/gui.h"
#include "core/time.h"
#include "host/win.h"

#include <cmath>
#include <cstdio>

namespace {

// Seconds of holding: 0.37 before the first repeat, then 0.1 between repeats.
constexpr f32 REPEAT_FIRST = 0.37f, REPEAT_NEXT = 0.1f;
constexpr f32 TIME_EPSILON = 1e-5f;   // frame steps of 1/60 s add up a little short
// The speed gains one step per read while the mouse moves, so climbing from 0.625 to 2.25 takes 64
// reads.
constexpr f32 SPEED_MIN = 0.625f, SPEED_STEP = 0.0256f, SPEED_MAX = 2.25f;

// A fired bit is the key's slot plus 16, and widgetReadInput sets it on the press and again on
// each repeat. Up is slot 0, select slot 4 (0x100000), second select slot 8.
constexpr u32 FIRED_UP = 0x10000, FIRED_DOWN = 0x20000, FIRED_LEFT = 0x40000, FIRED_RIGHT = 0x80000;
constexpr u32 FIRED_SELECT = 0x100000, FIRED_BACK = 0x200000, FIRED_PAGE = 0x400000, FIRED_SELECT2 = 0x1000000;
// The low half uses the bare slot number. In keysPressed such a bit means a fresh press without
// repeats; in keysHeld it means the key is down.
constexpr u32 HELD_LEFT = 0x4, HELD_RIGHT = 0x8, HELD_SELECT = 0x10, PRESSED_SELECT = 0x10;

// A missing widget or an out-of-range controller falls back to context 0, so the result can index
// guiContexts directly.
i32 contextIndex(const Widget* w) {
    const i32 c = w ? w->controller : 0;
    return c >= 0 && c < GUI_CONTEXT_COUNT ? c : 0;
}

bool selectableKind(i32 kind) { return kind == ITEM_PLAIN || kind == ITEM_TEXT || kind == ITEM_CUSTOM; }
bool selectable(const WidgetItem* it) { return it && selectableKind(it->kind) && !(it->flags & WI_UNSELECTABLE); }

// Looks at the kind and ignores WI_UNSELECTABLE, so setting that flag on an item doesn't renumber
// the rows below it.
bool rowCounts(const WidgetItem* head) {
    for (const WidgetItem* it = head; it; it = it->nextInRow)
        if (selectableKind(it->kind)) return true;
    return false;
}

i32 rowTotal(const Widget* w) {
    i32 n = 0;
    for (const WidgetItem* head = w->items; head; head = head->nextRow) n += rowCounts(head);
    return n;
}

// The index skips rows that don't count: with a heading row above rows A and B, index 1 is B.
// Out-of-range indices give null.
WidgetItem* rowHead(const Widget* w, i32 index) {
    i32 r = -1;
    for (WidgetItem* head = w->items; head; head = head->nextRow)
        if (rowCounts(head) && ++r == index) return head;
    return nullptr;
}

// Counts every item, selectable or not, because a column is a plain position in the row.
i32 rowLength(const WidgetItem* head) {
    i32 n = 0;
    for (; head; head = head->nextInRow) ++n;
    return n;
}

WidgetItem* inRow(WidgetItem* head, i32 column) {
    for (i32 c = 0; head && c < column; ++c) head = head->nextInRow;
    return head;
}

// Rectangles run left, top, right, bottom. The right and bottom edges are outside, so two parts
// sharing an edge can't both be hit.
bool inside(const f32* r, f32 x, f32 y) { return x >= r[0] && x < r[2] && y >= r[1] && y < r[3]; }

// The result is not clamped: a cursor outside the rectangle gives a value below 0 or above 1. An
// empty rectangle gives 0 instead of a division by zero.
void storeFraction(Widget* w, const f32* r, const GuiContext& ctx) {
    const f32 wdt = r[2] - r[0], hgt = r[3] - r[1];
    w->cursorFraction[0] = wdt > 0.0f ? (ctx.cursorPixels[0] - r[0]) / wdt : 0.0f;
    w->cursorFraction[1] = hgt > 0.0f ? (ctx.cursorPixels[1] - r[1]) / hgt : 0.0f;
}

// With no item selected, selectedId carries what the pointer is on: -1 nothing, -2 thumb, -3 up
// arrow, -4 down arrow, -5 track. selectedColumn keeps its old value.
void clearSelection(Widget* w, i32 hot) {
    w->selected = nullptr;
    w->selectedRow = -1;
    w->selectedId = hot;
    w->selectedOccurrence = -1;
}

// The inverse of the mapping in guiClampCursor. Both read the global guiLayout, so the context's
// layout must be applied first.
void unitsFromPixels(GuiContext& ctx) {
    ctx.cursorUnits[0] = (ctx.cursorPixels[0] - guiLayout.originX) * guiLayout.invScaleX;
    ctx.cursorUnits[1] = (ctx.cursorPixels[1] - guiLayout.originY) * guiLayout.invScaleY;
}

f32 nextSpeed(f32 speed, f32 move) {
    if (std::fabs(move) < 0.1f) return SPEED_MIN;
    // Only a stop resets the speed: after a thumb drag (speed 0) the cursor eases up again.
    const f32 s = speed + SPEED_STEP;
    return s > SPEED_MAX ? SPEED_MAX : s;
}

// The mouse moves the cursor; it belongs to no controller, so this runs once per read.
void movePointer(GuiContext& ctx) {
    const f32 dx = ctrlMouseDeltaX();
    const f32 dy = ctrlMouseDeltaY();   // grows downwards, as the cursor's y does
    ctx.cursorSpeed[0] = nextSpeed(ctx.cursorSpeed[0], dx);
    ctx.cursorSpeed[1] = nextSpeed(ctx.cursorSpeed[1], dy);
    const f32 brakeX = dx < 0.1f ? ctx.brakes[2] : ctx.brakes[3];
    const f32 brakeY = dy <= -0.1f ? ctx.brakes[0] : ctx.brakes[1];
    // A brake of 0 lets the move through whole and a brake of 1 cancels it, which is how a thumb
    // drag pins the cursor.
    ctx.cursorUnits[0] += (1.0f - brakeX) * ctx.cursorSpeed[0] * dx;
    ctx.cursorUnits[1] += (1.0f - brakeY) * (guiLayout.scaleY * guiLayout.invScaleX) * ctx.cursorSpeed[1] * dy;
    // The raw move is kept without speed or brakes, so a thumb drag can still scroll by it while
    // the cursor is pinned.
    ctx.mouseMove[0] = dx;
    ctx.mouseMove[1] = dy;
    guiClampCursor(&ctx);
}

}  // namespace

// ---- Cursor --------------------------------------------------------------------------------

void guiSetPointerMode() { guiContext()->pointerMode = 1; }

void guiSetCursorClamp(const f32* rect) {
    if (!rect) return;
    GuiContext* ctx = guiContext();
    for (i32 i = 0; i < 4; ++i) ctx->cursorRect[i] = rect[i];
}

void guiSetCursorPixel(f32 x, f32 y) {
    GuiContext* ctx = guiContext();
    // Must come before the conversion below, which reads the layout this call sets.
    guiApplyLayoutArea(ctx);
    ctx->cursorPixels[0] = x;
    ctx->cursorPixels[1] = y;
    unitsFromPixels(*ctx);
}

void guiClampCursor(GuiContext* ctx) {
    if (!ctx) return;
    // Units are the master here and pixels are derived from them. The limits are in pixels, so
    // units are recomputed only when a limit was hit; otherwise they stay free of rounding.
    ctx->cursorPixels[0] = guiLayout.originX + guiLayout.scaleX * ctx->cursorUnits[0];
    ctx->cursorPixels[1] = guiLayout.originY + guiLayout.scaleY * ctx->cursorUnits[1];
    bool moved = false;
    for (i32 axis = 0; axis < 2; ++axis) {
        f32& p = ctx->cursorPixels[axis];
        const f32 lo = ctx->cursorRect[axis], hi = ctx->cursorRect[axis + 2];
        if (p < lo) p = lo, moved = true;
        if (p > hi) p = hi, moved = true;
    }
    if (moved) {
        ctx->flags |= GUI_CONTEXT_CLAMPED;
        unitsFromPixels(*ctx);
    }
}

// Each hit also writes the cursor and the rectangle to the debug output; a miss or a null
// rectangle writes nothing.
i32 guiCursorInRect(const f32* r) {
    const GuiContext* ctx = guiContext();
    const f32 x = ctx->cursorPixels[0], y = ctx->cursorPixels[1];
    if (!r || !inside(r, x, y)) return 0;
    char line[128];
    std::snprintf(line, sizeof line, "Cursor pixel x %f y %f\n", x, y);
    hostDebugOutput(line);
    std::snprintf(line, sizeof line, "rect %f %f %f %f\n", r[0], r[1], r[2], r[3]);
    hostDebugOutput(line);
    return 1;
}

void widgetCursorFraction(Widget* w, const f32* rect) {
    if (w && rect) storeFraction(w, rect, guiContexts[contextIndex(w)]);
}

// ---- Keys ----------------------------------------------------------------------------------

void widgetReadInput(Widget* w) {
    if (!w) return;
    GuiContext& ctx = guiContexts[contextIndex(w)];
    // The pointer move below converts between units and pixels, so the layout has to be in place
    // by then.
    guiApplyLayoutArea(&ctx);
    const f32 dt = frameStepF * (1.0f / TIME_TICKS_PER_SECOND);
    // Cleared before the pointer moves, so a clamp during this read can set it again.
    ctx.flags &= ~GUI_CONTEXT_CLAMPED;
    const bool keyMode = !ctx.pointerMode || (w->panelFlags & WP_KEYS_IN_POINTER_MODE);
    if (!keyMode) movePointer(ctx);

    // What the controllers of the mask hold together, slot by slot.
    bool down[WIDGET_KEY_SLOTS] = {};
    const u32 mouse = ctrlMouseButton();
    for (i32 c = 0; c < CTRL_PAD_COUNT; ++c) {
        if (!(w->controllerMask & (1u << c))) continue;
        const u32 held = ctrlButtonsHeld(c) | mouse;
        const f32 ax = ctrlAxis(c, 1), ay = ctrlAxis(c, 2);
        const bool stick[4] = {ay > 0.5f, ay < -0.5f, ax < -0.5f, ax > 0.5f};
        // In pointer mode the four direction slots are skipped, leaving their timers untouched and
        // their bits out of previousHeld. The mouse button counts for each controller in the mask.
        for (i32 n = keyMode ? 0 : 4; n < WIDGET_KEY_SLOTS; ++n)
            down[n] = down[n] || (widgetKeyMasks[n] & held) || (keyMode && n < 4 && stick[n]);
    }

    const bool actionRepeat = !(widgetStyleFlags(w) & MLS_NO_ACTION_REPEAT);
    u32 pressed = 0, held = 0;
    for (i32 n = keyMode ? 0 : 4; n < WIDGET_KEY_SLOTS; ++n) {
        f32& timer = ctx.repeatTimers[n];
        i32& repeating = ctx.repeating[n];
        const bool wasHeld = (ctx.previousHeld >> n) & 1;
        // A negative timer mutes the key while it climbs to 0. The key isn't recorded as held
        // meanwhile, so one still down afterwards counts as a fresh press.
        if (timer < 0.0f) {
            timer = std::fmin(timer + dt, 0.0f);
            repeating = 0;
        } else if (down[n]) {
            held |= 1u << n;
            // Sets both the fresh-press bit and the fired bit: for slot 4, 0x10 and 0x100000.
            if (!wasHeld) pressed |= (1u << n) | (1u << (n + 16));
            timer += dt;
            const bool repeat = n < 4 || actionRepeat;
            if (!repeating) {
                // At 1/60 s a step the first repeat comes on the 23rd held read and later ones
                // every 6 reads. Without the epsilon, a sum just short of 0.1 would wait for a
                // seventh.
                if (timer >= REPEAT_FIRST - TIME_EPSILON) {
                    repeating = 1;
                    timer = 0.0f;
                    if (repeat) pressed |= 1u << (n + 16);
                }
            } else if (timer >= REPEAT_NEXT - TIME_EPSILON) {
                timer = 0.0f;
                if (repeat) pressed |= 1u << (n + 16);
            }
        } else {
            timer = 0.0f;
            repeating = 0;
            // The high half of keysHeld reports a release, for the one read in which the key came
            // up.
            if (wasHeld) held |= 1u << (n + 16);
        }
    }
    // Bits are added to what the widget already has; nothing here clears them.
    w->keysPressed |= pressed;
    w->keysHeld |= held;
    // Release bits are dropped. This state and the timers belong to the context, so a second
    // widget reading the same context in one frame finds the key already held and advances its
    // repeat again.
    ctx.previousHeld = held & 0xFFFF;
}

// ---- Navigation ----------------------------------------------------------------------------

void widgetNavigate(Widget* w) {
    if (!w || !w->selected) return;
    const u32 fired = w->keysPressed;
    const i32 rows = rowTotal(w);
    if (rows <= 0) return;
    i32 row = w->selectedRow >= 0 && w->selectedRow < rows ? w->selectedRow : 0;
    i32 column = w->selectedColumn;
    const i32 startRow = row, startColumn = column;
    // Finds the item a vertical move would land on, using the last item when the row is shorter:
    // column 3 in a row of two gives position 1.
    auto at = [w](i32 r, i32 c) {
        WidgetItem* head = rowHead(w, r);
        const i32 n = rowLength(head);
        return inRow(head, c < n ? c : n - 1);
    };
    const i32 step = (fired & FIRED_UP) ? -1 : (fired & FIRED_DOWN) ? 1 : 0;
    if (step) {
        // At most one turn round the list: with nothing selectable the selection stays.
        i32 r = row;
        for (i32 k = 0; k < rows; ++k) {
            // Adding rows keeps the remainder from going negative: up from row 0 of 5 gives (0 - 1
            // + 5) % 5 = 4.
            r = (r + step + rows) % rows;
            if (selectable(at(r, column))) {
                row = r;
                break;
            }
        }
    }
    WidgetItem* head = rowHead(w, row);
    const i32 count = rowLength(head);
    if (count <= 0) return;
    // The shortened column is what gets stored, so passing through a short row loses the wider
    // column.
    if (column >= count) column = count - 1;
    const i32 side = (fired & FIRED_LEFT) ? -1 : (fired & FIRED_RIGHT) ? 1 : 0;
    if (side) {
        i32 c = column;
        for (i32 k = 0; k < count; ++k) {
            c = (c + side + count) % count;
            if (selectable(inRow(head, c))) {
                column = c;
                break;
            }
        }
    }
    WidgetItem* item = inRow(head, column);
    if (!selectable(item)) return;
    w->selected = item;
    w->selectedRow = row;
    w->selectedColumn = column;
    w->selectedId = item->id;
    w->selectedOccurrence = widgetItemOccurrence(w, item);
    if (row != startRow || column != startColumn) guiPlayUiSound(0);
    // Runs after the column move, so left and right change the choice of the item now selected.
    if (item->valueKind == 1) {
        if (fired & FIRED_LEFT) itemPrevChoice(item);
        else if (fired & FIRED_RIGHT) itemNextChoice(item);
    }
}

void widgetPageKey(Widget* w) {
    if (w && (w->keysPressed & FIRED_PAGE) && (w->panelFlags & WP_QUICK_SCROLL)) widgetPageDown(w);
}

void widgetActivate(Widget* w) {
    if (!w) return;
    const u32 fired = w->keysPressed;
    const bool second = (widgetStyleFlags(w) & MLS_SECOND_SELECT) && (fired & FIRED_SELECT2);
    if ((fired & FIRED_SELECT) || second) {
        WidgetItem* item = w->selected;
        bool itemRan = false;
        if (item && !(item->flags & (WI_GREYED | WI_UNSELECTABLE))) {
            if (item->selectFn) {
                item->selectFn(w);
                itemRan = true;
            }
            if (item->valueKind) itemActivateValue(item);
        }
        // The widget's own handler steps in when the item's did not run, but a greyed item without
        // a handler swallows the key.
        const bool greyedAlone = item && (item->flags & WI_GREYED) && !item->selectFn;
        if (!itemRan && !greyedAlone && w->selectFn) w->selectFn(w);
        // A handler may have closed this widget, so its kind is checked before any more of its
        // fields are used.
        if (w->kind == WIDGET_FREE) return;
    }
    if (fired & FIRED_BACK) {
        // The widget's own back handler replaces the default, which climbs to the enclosing screen
        // and goes back from there.
        if (w->backFn) {
            w->backFn(w);
        } else if (w->panelFlags & WP_BACK) {
            Widget* s = w;
            while (s && s->kind != WIDGET_SCREEN) s = s->parent;
            if (s) widgetBackFrom(s);
        }
        if (w->kind == WIDGET_FREE) return;
    }
    // These follow the held bits, so they run on each call while the key is down, without the
    // repeat delay.
    if ((w->keysHeld & HELD_LEFT) && w->leftHeldFn) w->leftHeldFn(w);
    if ((w->keysHeld & HELD_RIGHT) && w->rightHeldFn) w->rightHeldFn(w);
}

// ---- Pointer -------------------------------------------------------------------------------

void widgetPointerUpdate(Widget* w) {
    if (!w) return;
    GuiContext& ctx = guiContexts[contextIndex(w)];
    // Brakes are released on each update, and a drag still in progress sets them again below for
    // the next pointer move.
    for (f32& b : ctx.brakes) b = 0.0f;
    const f32 cx = ctx.cursorPixels[0], cy = ctx.cursorPixels[1];
    const bool selectHeld = (w->keysHeld & HELD_SELECT) != 0, selectDown = (w->keysPressed & PRESSED_SELECT) != 0;
    WidgetBarGeometry g;
    widgetBarGeometry(w, &g);   // no parts while the content fits

    i32 hot = -1;
    // A drag lasts while select is held, even if the mouse strays off the bar; the hit tests are
    // skipped meanwhile.
    if (w->drag == -2 && selectHeld && g.shown) {
        widgetSetScrollTarget(w, w->scrollOffset + 3.0f * ctx.mouseMove[1]);
        widgetScrollSnap(w);
        // The geometry is read again after scrolling, so the cursor lands on the thumb's new
        // place. It keeps the grabbed point: a thumb from 100 to 140 held at fraction 0.25 puts it
        // at 110.
        widgetBarGeometry(w, &g);
        ctx.cursorPixels[1] = g.thumb[1] + w->cursorFraction[1] * (g.thumb[3] - g.thumb[1]);
        unitsFromPixels(ctx);
        for (f32& b : ctx.brakes) b = 1.0f;
        ctx.cursorSpeed[0] = ctx.cursorSpeed[1] = 0.0f;
        hot = -2;
    } else {
        if (!selectHeld) w->drag = -1;
        if (g.shown && inside(g.bar, cx, cy)) {
            if (inside(g.up, cx, cy)) {
                hot = -3;
            } else if (inside(g.down, cx, cy)) {
                hot = -4;
            } else if (inside(g.thumb, cx, cy)) {
                hot = -2;
                w->drag = -1;
                // Needs a fresh press, so a button already held while sliding onto the thumb
                // doesn't grab it.
                if (selectDown) {
                    w->drag = -2;
                    storeFraction(w, g.thumb, ctx);
                }
            } else if (inside(g.track, cx, cy)) {
                hot = -5;
                storeFraction(w, g.track, ctx);
                // A press on the track jumps to that fraction of it and reports the thumb, but
                // starts no drag.
                if (selectDown) {
                    widgetScrollToFraction(w, w->cursorFraction[1]);
                    widgetScrollSnap(w);
                    hot = -2;
                }
            }
        }
    }
    if (hot != -1) {
        clearSelection(w, hot);
        return;
    }

    // The item under the cursor: the smallest x wins, then the smallest y.
    WidgetItem* best = nullptr;
    const f32* bestRect = nullptr;
    f32 valueRect[4];
    for (WidgetItem* it = w->items; it; it = it->next) {
        if (!selectable(it) || (it->flags & WI_CLIPPED)) continue;
        const f32* r = nullptr;
        if (inside(it->clip, cx, cy)) {
            r = it->clip;
        } else if (it->valueKind) {
            // An item with a value can also be hit through its value's rectangle, when the cursor
            // misses its clip rectangle.
            itemValueRect(w, it, valueRect);
            if (inside(valueRect, cx, cy)) r = valueRect;
        }
        if (!r) continue;
        const bool better = !best || it->clip[0] < best->clip[0] - 0.001f ||
                            (std::fabs(it->clip[0] - best->clip[0]) <= 0.001f && it->clip[1] < best->clip[1]);
        // valueRect is overwritten by later items, so the item's own clip rectangle is kept
        // instead. After such a hit the stored fraction can lie outside 0..1.
        if (better) best = it, bestRect = r == valueRect ? it->clip : r;
    }
    if (!best) {
        clearSelection(w, -1);
        return;
    }
    storeFraction(w, bestRect, ctx);
    i32 column = 0;
    const i32 row = widgetItemRowIndex(w, best, &column);
    w->selected = best;
    w->selectedRow = row;
    w->selectedColumn = column;
    w->selectedId = best->id;
    w->selectedOccurrence = widgetItemOccurrence(w, best);
}
