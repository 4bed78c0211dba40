// The kit, the GUI contexts, screens and their history, widget states and the per-frame
// update.
#include "frontend/widget.h"

#include "core/ctrl.h"
#include "core/gui.h"
#include "core/mem.h"
#include "core/time.h"
#include "game/game.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "platform/win32_log.h"

#include <cmath>
#include <cstring>

// A slot is free while its kind is WIDGET_FREE. Slots are given back by clearing them to zeros, so
// that constant has to stay zero.
Widget widgetPool[WIDGET_POOL_SIZE];
// Allocated by widgetKitInit with widgetItemPoolSize entries; null again after widgetKitLevelEnd.
WidgetItem* widgetItemPool;
i32 widgetItemPoolSize;
i32 widgetItemFirstFree;
WidgetSavedItem* widgetSaveRing;
ItemChoice itemChoicePool[ITEM_CHOICE_POOL_SIZE];
GuiContext guiContexts[GUI_CONTEXT_COUNT];
// The step in which each context last read its input. widgetUpdate compares it with the running
// step so that a context is read once per step; -1 means not read yet.
i32 guiContextLastRead[GUI_CONTEXT_COUNT] = {-1, -1, -1, -1};
// The context that guiContext() and widgetSwitchScreen work on. widgetUpdate sets it from the
// widget at hand, so callbacks run with their own widget's context current.
i32 guiCurrentContext;
u32 widgetKitFlags;
i32 widgetRenderTexture = -1;
u32 widgetKeyMasks[WIDGET_KEY_SLOTS];

namespace {

u32 s_widgetFullLogged = ~0u;   // the build in which the full pool was last logged
i32 s_noTextureLogged;           // once per kit reset

// A null widget or a controller out of range maps to context 0, which keeps the result usable as
// an index.
i32 contextOf(const Widget* w) {
    const i32 c = w ? w->controller : 0;
    return c >= 0 && c < GUI_CONTEXT_COUNT ? c : 0;
}

bool isClosingState(i32 s) { return s == WS_CLOSING || s == WS_CLOSING_PARENT; }

// Without a layout style the delay and both transitions last 0.2 seconds, and the input threshold
// of 1 holds activation back until the widget is fully open.
f32 delayOf(const Widget* w) { return w->layoutStyle ? w->layoutStyle->delay : 0.2f; }
f32 openTimeOf(const Widget* w) { return w->layoutStyle ? w->layoutStyle->openTime : 0.2f; }
f32 closeTimeOf(const Widget* w) { return w->layoutStyle ? w->layoutStyle->closeTime : 0.2f; }
f32 thresholdOf(const Widget* w) { return w->layoutStyle ? w->layoutStyle->inputThreshold : 1.0f; }

// A screen that waits for its closing sibling screen to be gone.
bool mustWait(const Widget* w) {
    if (!(widgetStyleFlags(w) & MLS_WAIT_FOR_SIBLING) || w->kind != WIDGET_SCREEN || !w->parent) return false;
    for (const Widget* c = w->parent->firstChild; c; c = c->nextSibling)
        if (c != w && c->kind == WIDGET_SCREEN && c->state == WS_CLOSING) return true;
    return false;
}

// Openness runs from 0 to 1. With 0.2-second transitions and the timer at 0.05, an opening widget
// is at 0.25 and a closing one at 0.75. A duration of zero gives 0 instead of a division, and so
// do the new and waiting states.
void recomputeOpenness(Widget* w) {
    f32 t = 0.0f;
    switch (w->state) {
    case WS_OPENING: t = openTimeOf(w) > 0.0f ? w->stateTimer / openTimeOf(w) : 0.0f; break;
    case WS_OPEN: t = 1.0f; break;
    case WS_CLOSING:
    case WS_CLOSING_PARENT: t = closeTimeOf(w) > 0.0f ? 1.0f - w->stateTimer / closeTimeOf(w) : 0.0f; break;
    default: break;
    }
    w->openness = t;
}

// Used with WS_CLOSING_PARENT: descendants fade along with the closing widget but do not destroy
// themselves in widgetUpdate, since they are freed with its tree.
void setDescendantsState(Widget* w, i32 state) {
    for (Widget* c = w->firstChild; c; c = c->nextSibling) {
        widgetSetState(c, state);
        setDescendantsState(c, state);
    }
}

void unlink(Widget* w) {
    Widget* p = w->parent;
    if (!p) return;
    if (p->firstChild.get() == w) {
        p->firstChild = w->nextSibling.get();
    } else {
        for (Widget* c = p->firstChild; c; c = c->nextSibling)
            if (c->nextSibling.get() == w) {
                c->nextSibling = w->nextSibling.get();
                break;
            }
    }
    // A focus left on the removed child would point into a pool slot that the next widgetCreate
    // may hand out again.
    if (p->focus.get() == w) {
        p->focus = nullptr;
        p->focusRow = nullptr;
    }
    w->nextSibling = nullptr;
    w->parent = nullptr;
}

// A stack of kind 1 remembers scroll positions, the others row indices. The float's bits are
// copied unchanged into the integer cursor, because a conversion would lose the fraction;
// applyScroll reverses the copy.
i32 screenStackCursorOf(const Widget* w, const ScreenStack* stack) {
    if (stack->kind == 1) {
        i32 bits;
        std::memcpy(&bits, &w->scrollTarget, 4);
        return bits;
    }
    return w->selectedRow;
}

void applyScroll(Widget* w, i32 bits) {
    f32 v;
    std::memcpy(&v, &bits, 4);
    // Offset and target are set together, so no scrolling distance is left over.
    w->scrollOffset = w->scrollTarget = v;
}

bool selectableKind(i32 kind) { return kind == ITEM_PLAIN || kind == ITEM_TEXT || kind == ITEM_CUSTOM; }
bool selectable(const WidgetItem* it) { return selectableKind(it->kind) && !(it->flags & WI_UNSELECTABLE); }

// Rows are counted by item kind alone: a row whose items carry WI_UNSELECTABLE still takes an
// index. itemAtRow and widgetItemRowIndex both count this way and must keep agreeing, or saved row
// numbers would land on other rows.
bool rowHasSelectableKind(const WidgetItem* head) {
    for (const WidgetItem* it = head; it; it = it->nextInRow)
        if (selectableKind(it->kind)) return true;
    return false;
}

// The item at a row index (rows with items of a selectable kind) and column; an index past
// the last row takes the last row, a column past the row's end its last item.
WidgetItem* itemAtRow(const Widget* w, i32 index, i32 column, i32* rowOut) {
    WidgetItem* found = nullptr;
    i32 r = -1;
    for (WidgetItem* head = w->items; head; head = head->nextRow) {
        if (!rowHasSelectableKind(head)) continue;
        ++r;
        // Remembering the latest counted row is what makes an index past the end fall back to the
        // last one. A negative index matches no row and ends there too.
        found = head;
        if (r == index) break;
    }
    if (!found) return nullptr;
    if (rowOut) *rowOut = r;
    WidgetItem* it = found;
    for (i32 c = 0; c < column && it->nextInRow; ++c) it = it->nextInRow;
    return it;
}

}  // namespace

// ---- Kit and contexts ----------------------------------------------------------------------

void widgetKitInit(u32 flags) {
    widgetKitFlags = flags;
    // The pool size has to be settled before the two allocations and the reset, which all use it.
    widgetItemPoolSize = g_gameSetupCurrent.level == LEVEL_MENUS ? WIDGET_ITEMS_FRONTEND : WIDGET_ITEMS_DEFAULT;
    const u32 items = static_cast<u32>(widgetItemPoolSize);
    // Byte counts are rounded up to a multiple of 16: 100 would become 112.
    widgetItemPool = static_cast<WidgetItem*>(memAlloc((items * sizeof(WidgetItem) + 15) & ~15u, MEM_LEVEL));
    widgetSaveRing = static_cast<WidgetSavedItem*>(memAlloc((items * sizeof(WidgetSavedItem) + 15) & ~15u, MEM_LEVEL));
    // Forgets the former texture index, so that the reset below creates a texture if the flags ask
    // for one.
    widgetRenderTexture = -1;
    menuStyleDefaults();
    widgetKitReset();
}

// Empties the pools without calling any close function and rebuilds the contexts in screen mode.
// Widget and item pointers held elsewhere are stale afterwards.
void widgetKitReset() {
    std::memset(widgetPool, 0, sizeof widgetPool);
    if (widgetItemPool) std::memset(widgetItemPool, 0, sizeof(WidgetItem) * static_cast<u32>(widgetItemPoolSize));
    widgetItemFirstFree = itemChoiceFirstFree = 0;
    std::memset(itemChoicePool, 0, sizeof itemChoicePool);
    std::memset(widgetBuildFrames, 0, sizeof widgetBuildFrames);
    widgetBuildDepth = 0;
    // An index that is already valid is kept, so repeated resets do not create further textures.
    if ((widgetKitFlags & WIDGET_KIT_TEXTURE) && widgetRenderTexture < 0)
        emCreateRenderTexture(WIDGET_TEXTURE_SIZE, WIDGET_TEXTURE_SIZE, &widgetRenderTexture);
    for (i32 c = 0; c < GUI_CONTEXT_COUNT; ++c) {
        guiContextLastRead[c] = -1;
        // Must come before guiSetRenderMode, which fills in the rectangles and the cursor that
        // this clears.
        std::memset(&guiContexts[c], 0, sizeof(GuiContext));
        guiSetRenderMode(c, 0, 0);
    }
    guiCurrentContext = 0;
    s_noTextureLogged = 0;
    // In the order of the key slots. Two masks are taken from the button glyph table as it stands
    // now, so a later change to that table needs another reset to show up here.
    const u32 masks[WIDGET_KEY_SLOTS] = {JOY_CURSOR_UP, JOY_CURSOR_DOWN, JOY_CURSOR_LEFT,       JOY_CURSOR_RIGHT,
                                         JOY_ENTER,     JOY_ESCAPE,      guiButtonGlyphs[2].mask, guiButtonGlyphs[3].mask,
                                         JOY_ENTER};
    std::memcpy(widgetKeyMasks, masks, sizeof masks);
}

Widget* guiContextInit(i32 ctrl, const ScreenClass* row, ScreenStack* stack, ScreenStack* memory) {
    if (ctrl < 0 || ctrl >= GUI_CONTEXT_COUNT) return nullptr;
    // The context and its stacks are in place before the root is created, because widgetCreate
    // already runs the root's build function.
    guiCurrentContext = ctrl;
    GuiContext& ctx = guiContexts[ctrl];
    ctx.stack = stack;
    ctx.memory = memory;
    Widget* root = widgetCreate(nullptr, row, WIDGET_SCREEN);
    if (root) {
        // widgetCreate gives a screen without a parent controller 0, so the real one is entered
        // afterwards; while the root's build function runs it is still 0.
        root->controller = ctrl;
        root->title = "";
    }
    ctx.root = root;
    return root;
}

Widget* guiContextInitFirst(const ScreenClass* row, ScreenStack* stack, ScreenStack* memory) {
    return guiContextInit(0, row, stack, memory);
}

GuiContext* guiContext() { return &guiContexts[guiCurrentContext]; }

// Resets the context's layout, view and cursor rectangles to the full target, which discards areas
// set earlier by guiSetLayoutArea or guiSetViewRect. The third parameter is ignored.
void guiSetRenderMode(i32 c, i32 toTexture, i32) {
    if (c < 0 || c >= GUI_CONTEXT_COUNT) return;
    if (toTexture && widgetRenderTexture < 0) {
        // Nothing could show menus laid out for a texture that does not exist.
        if (!s_noTextureLogged)
            logPrintf("guiSetRenderMode: the kit has no render texture, the menus stay on the screen\n");
        s_noTextureLogged = 1;
        toTexture = 0;
    }
    GuiContext& ctx = guiContexts[c];
    ctx.textureMode = toTexture;
    const f32 w = toTexture ? static_cast<f32>(WIDGET_TEXTURE_SIZE) : static_cast<f32>(dlScreenWidth());
    const f32 h = toTexture ? static_cast<f32>(WIDGET_TEXTURE_LAYOUT_HEIGHT) : static_cast<f32>(dlScreenHeight());
    const f32 rect[4] = {0.0f, 0.0f, w, h};
    std::memcpy(ctx.layoutArea, rect, sizeof rect);
    std::memcpy(ctx.viewRect, rect, sizeof rect);
    std::memcpy(ctx.cursorRect, rect, sizeof rect);
    // The cursor starts in the middle, kept both as 50 of 100 layout units and as half the
    // target's size in pixels.
    ctx.cursorUnits[0] = ctx.cursorUnits[1] = 50.0f;
    ctx.cursorPixels[0] = w * 0.5f;
    ctx.cursorPixels[1] = h * 0.5f;
}

void guiSetRenderModeAll(i32 toTexture, i32 spare) {
    for (i32 c = 0; c < GUI_CONTEXT_COUNT; ++c) guiSetRenderMode(c, toTexture, spare);
}

// The cursor's bounds follow the layout area; the view rectangle keeps its own value.
void guiSetLayoutArea(f32 x0, f32 y0, f32 x1, f32 y1) {
    GuiContext* ctx = guiContext();
    const f32 rect[4] = {x0, y0, x1, y1};
    std::memcpy(ctx->layoutArea, rect, sizeof rect);
    std::memcpy(ctx->cursorRect, rect, sizeof rect);
}

void guiSetViewRect(f32 x0, f32 y0, f32 x1, f32 y1) {
    GuiContext* ctx = guiContext();
    const f32 rect[4] = {x0, y0, x1, y1};
    std::memcpy(ctx->viewRect, rect, sizeof rect);
}

i32 guiIsTextureMode() { return guiContext()->textureMode; }

void guiApplyLayoutArea(const GuiContext* ctx) {
    guiSetLayoutRect(ctx->layoutArea[0], ctx->layoutArea[1], ctx->layoutArea[2], ctx->layoutArea[3]);
}

// Sets the repeat timers of the current context below zero by the block time. widgetSwitchScreen
// does this on each switch, even when it opens no screen.
void guiBlockMenuKeys() {
    for (f32& t : guiContext()->repeatTimers) t = -WIDGET_KEY_BLOCK_SECONDS;
}

void screenStackInit(ScreenStack* stack, i32 kind) {
    if (!stack) return;
    std::memset(stack, 0, sizeof(ScreenStack));
    stack->kind = kind;
}

i32 screenStackFind(const ScreenStack* stack, const ScreenClass* row) {
    if (!stack) return -1;
    // The count is capped at the array size before the search. A null stack gives -1, so callers
    // that test for an index of 0 or more need no null check of their own.
    const i32 n = stack->count < SCREEN_STACK_SIZE ? stack->count : SCREEN_STACK_SIZE;
    for (i32 i = 0; i < n; ++i)
        if (stack->rows[i].get() == row) return i;
    return -1;
}

// ---- States --------------------------------------------------------------------------------

void widgetSetState(Widget* w, i32 s) {
    // Asking for the state a widget already has leaves its timer running instead of starting the
    // transition again.
    if (!w || w->state == s) return;
    const i32 was = w->state;
    w->stateTimer = 0.0f;
    // Steps without a duration are skipped within the same call: waiting turns into opening when
    // there is no delay and no sibling to wait for, and opening turns into open when its time is
    // zero.
    if (s == WS_WAITING && delayOf(w) <= 0.0f && !mustWait(w)) s = WS_OPENING;
    // Reopening a closing widget continues from where it stands: at openness 0.25 with an opening
    // time of 0.2 the timer starts at 0.05, so there is no jump.
    if (s == WS_OPENING) {
        if (openTimeOf(w) <= 0.0f) s = WS_OPEN;
        else if (isClosingState(was)) w->stateTimer = openTimeOf(w) * w->openness;
    }
    if (s == WS_OPEN) w->fade = w->fade2 = 1.0f;
    if (isClosingState(s)) {
        // The mirror case, closing a half-open widget: at openness 0.25 with a closing time of 0.2
        // the timer starts at 0.15, which again gives 0.25.
        if (was == WS_WAITING || was == WS_OPENING) w->stateTimer = (1.0f - w->openness) * closeTimeOf(w);
        w->drag = -1;
    }
    w->state = s;
    // Brings openness in line with the new state at once. It has to follow the timer settings
    // above, which still need the old openness.
    recomputeOpenness(w);
}

void widgetShow(Widget* w) {
    if (!w) return;
    if (w->state == WS_NEW) {
        w->stateFlags |= WSF_SHOWN;
        // The fades are cleared before the state changes, because widgetSetState may go straight
        // to open and set them to 1.
        w->fade = w->fade2 = 0.0f;
        widgetSetState(w, WS_WAITING);
    } else if (isClosingState(w->state)) {
        // A widget that is on its way out is turned round. One already waiting, opening or open is
        // left alone.
        widgetSetState(w, WS_OPENING);
    }
}

// ---- Screens -------------------------------------------------------------------------------

void widgetOpenScreen(Widget* root, const ScreenClass* row) {
    if (!root) return;
    guiCurrentContext = contextOf(root);
    GuiContext& ctx = guiContexts[guiCurrentContext];
    ScreenStack* stack = ctx.stack;
    Widget* shown = root->focus;
    // Only a screen that is still staying goes into the history; a closing one was already left.
    if (stack && shown && shown->row && !widgetIsClosing(shown)) {
        if (stack->count >= SCREEN_STACK_SIZE) {
            logPrintf("widgetOpenScreen: the screen stack is full (%d entries), the shown screen is not kept\n",
                      SCREEN_STACK_SIZE);
        } else {
            stack->rows[stack->count] = shown->row.get();
            stack->cursors[stack->count] = screenStackCursorOf(shown, stack);
            ++stack->count;
        }
    }
    // Opening a screen that is already in the history cuts the history back to it. With A, B
    // stored and C shown, opening A first pushes C, then finds A at 0 and sets the count to 0, so
    // Back from A does not lead through B and C again.
    const i32 at = screenStackFind(stack, row);
    if (at >= 0) stack->count = at;
    widgetSwitchScreen(root, row, -1);
}

// Closes the root's other children and shows the one of the wanted class, creating it if needed.
// It works on guiCurrentContext, not on the root's controller, so callers set that first. A null
// row just closes.
Widget* widgetSwitchScreen(Widget* root, const ScreenClass* row, i32 cursor) {
    if (!root) return nullptr;
    GuiContext& ctx = guiContexts[guiCurrentContext];
    ScreenStack* memory = ctx.memory;
    Widget* staying = nullptr;
    for (Widget* c = root->firstChild; c; c = c->nextSibling) {
        // Overlays belonging to another controller are not part of this switch.
        if (c->kind == WIDGET_OVERLAY && c->controller != guiCurrentContext) continue;
        // The first child of the wanted class is reused, even if it is closing; widgetShow below
        // then reopens it.
        if (c->row.get() == row && row) {
            if (!staying) staying = c;
            continue;
        }
        if (c->row && !widgetIsClosing(c) && memory) {
            // The memory keeps a cursor for classes already listed in it and does not add new
            // ones.
            const i32 at = screenStackFind(memory, c->row);
            if (at >= 0) memory->cursors[at] = screenStackCursorOf(c, memory);
        }
        widgetSetState(c, WS_CLOSING);
        setDescendantsState(c, WS_CLOSING_PARENT);
    }
    Widget* child = staying;
    if (row && !staying) {
        child = widgetCreate(root, row, (root->panelFlags & WP_OVERLAY_CHILDREN) ? WIDGET_OVERLAY : WIDGET_SCREEN);
        if (child) {
            const i32 at = screenStackFind(memory, row);
            if (at >= 0) {
                // A remembered position wins over the cursor passed in. Memory of kind 1 restores
                // the scrolling and leaves the row selection alone.
                if (memory->kind == 1) applyScroll(child, memory->cursors[at]);
                else cursor = memory->cursors[at];
            }
            if (cursor != -1 && !(memory && memory->kind == 1)) {
                widgetSelectIndex(child, cursor);
                widgetShowSelection(child);
            }
        }
    }
    guiBlockMenuKeys();
    if (child) {
        widgetSetFocus(root, child);
        widgetShow(child);
        // Affects a newly created child only; a reused one keeps its controller.
        if (child != staying && (child->panelFlags & WP_BACK_CURRENT_CONTEXT)) child->controller = 0;
    }
    return child;
}

void widgetBack(Widget* root) {
    if (!root) return;
    const i32 c = (root->panelFlags & WP_BACK_CURRENT_CONTEXT) ? guiCurrentContext : 0;
    guiCurrentContext = c;
    ScreenStack* stack = guiContexts[c].stack;
    if (stack && stack->count > 0) {
        // The entry is taken off before the switch, and the screen being left is not pushed, so
        // repeated Back steps walk down the history.
        --stack->count;
        const ScreenClass* row = stack->rows[stack->count];
        const i32 saved = stack->cursors[stack->count];
        // For a stack of kind 1 the saved value is the bits of a scroll position, not a row, so it
        // is withheld here and applied once the screen exists.
        Widget* w = widgetSwitchScreen(root, row, stack->kind == 1 ? -1 : saved);
        if (w && stack->kind == 1) applyScroll(w, saved);
    } else {
        // With the history empty, Back closes the children and opens nothing in their place.
        widgetSwitchScreen(root, nullptr, -1);
    }
    // The same press would otherwise still be there for the next reader of this controller.
    ctrlConsumeButtons(c, JOY_ESCAPE);
}

void widgetBackFrom(Widget* w) {
    if (w && w->parent) widgetBack(w->parent);
}

Widget* widgetCreate(Widget* parent, const ScreenClass* row, i32 type) {
    WidgetBuildFrame* top = widgetBuildTop();
    // While a parent is being rebuilt, its build function runs through its create calls again.
    // These return the child made the first time, rebuilt, and null if there is none; no second
    // copy is made.
    if (top && !top->fresh && parent && top->widget.get() == parent) {
        Widget* existing = widgetFindChild(parent, row);
        if (existing) widgetRebuild(existing);
        return existing;
    }
    Widget* w = nullptr;
    for (Widget& slot : widgetPool)
        if (slot.kind == WIDGET_FREE) {
            w = &slot;
            break;
        }
    if (!w) {
        // Logged once per build serial, so a build that asks for many widgets does not fill the
        // log.
        if (s_widgetFullLogged != widgetBuildSerial)
            logPrintf("widgetCreate: all %d widgets are in use, the widget is not created\n", WIDGET_POOL_SIZE);
        s_widgetFullLogged = widgetBuildSerial;
        return nullptr;
    }
    std::memset(w, 0, sizeof(Widget));
    w->kind = type;
    w->parent = parent;
    // Overlays and children of a flagged parent belong to the current context, the others to
    // context 0.
    const bool current = type == WIDGET_OVERLAY || (parent && (parent->panelFlags & WP_CHILDREN_CURRENT_CONTEXT));
    w->controller = current ? guiCurrentContext : 0;
    w->state = WS_NEW;
    w->renderTexture = WIDGET_NO_TEXTURE;
    w->selectedRow = w->selectedId = w->selectedOccurrence = -1;
    w->drag = -1;
    for (WidgetHint& h : w->hints) h.glyph = -1;
    if (parent) {
        w->bandTop = parent->bandTop;
        w->bandBottom = parent->bandBottom;
        // Appended at the end, so siblings stay in creation order, which is also the order
        // widgetUpdate visits them in.
        if (!parent->firstChild) {
            parent->firstChild = w;
        } else {
            Widget* last = parent->firstChild;
            while (last->nextSibling) last = last->nextSibling;
            last->nextSibling = w;
        }
    }
    if (row) {
        w->row = row;
        w->buildFn = row->build.get();
        w->updateFn = row->update.get();
        w->drawFn = row->draw.get();
        w->closeFn = row->close.get();
    }
    if (!widgetBuildPush(w, 1)) {
        widgetBuildEnd();
        // Unlinking needs the parent pointer, so it comes before the slot is cleared.
        if (parent) unlink(w);
        std::memset(w, 0, sizeof(Widget));
        return nullptr;
    }
    widgetResetForBuild(w, 1);
    // A build function has to open its own panel. A root without one gets an empty panel 100 units
    // wide.
    if (w->buildFn) w->buildFn(w);
    else if (!parent) widgetBeginPanel(0, "", 100.0f, nullptr, nullptr);
    widgetBuildEnd();
    return w;
}

void widgetSetFocus(Widget* parent, Widget* child) {
    if (!parent) return;
    const WidgetBuildFrame* top = widgetBuildTop();
    if (top && !top->fresh) return;  // a rebuild keeps the focus as it is
    parent->focus = child;
    parent->focusRow = child ? child->row.get() : nullptr;
}

Widget* widgetFocusClass(Widget* parent, const ScreenClass* row) {
    Widget* c = widgetFindChild(parent, row);
    if (c) widgetSetFocus(parent, c);
    return c;
}

Widget* widgetFocusChild(Widget* w) { return w ? w->focus.get() : nullptr; }

Widget* widgetDeepestFocus(Widget* w) {
    if (!w) return nullptr;
    while (w->focus) w = w->focus;
    return w;
}

// Looks at direct children only and may return one that is closing.
Widget* widgetFindChild(Widget* w, const ScreenClass* row) {
    if (!w) return nullptr;
    for (Widget* c = w->firstChild; c; c = c->nextSibling)
        if (c->row.get() == row) return c;
    return nullptr;
}

i32 widgetIsClosing(const Widget* w) { return w && isClosingState(w->state) ? 1 : 0; }

// Each widget on the way up must be its parent's focus, or an overlay, which needs no focus. A
// root is reachable by itself.
i32 widgetIsReachable(const Widget* w) {
    if (!w || w->kind == WIDGET_FREE) return 0;
    for (const Widget* n = w; n->parent; n = n->parent)
        if (n->parent->focus.get() != n && n->kind != WIDGET_OVERLAY) return 0;
    return 1;
}

// Input belongs to the end of the focus chain. A focused child that has begun to close no longer
// counts, so its parent gets the keys back before the child is gone.
i32 widgetIsActive(const Widget* w) {
    if (!widgetIsReachable(w) || widgetIsClosing(w)) return 0;
    const Widget* f = w->focus;
    return !f || widgetIsClosing(f) ? 1 : 0;
}

i32 widgetIsActiveUnderPopup(const Widget* w) {
    if (w && w->popup) return widgetIsReachable(w) && !widgetIsClosing(w) ? 1 : 0;
    return widgetIsActive(w);
}

void widgetClosePopup(Widget* w) {
    if (!w) return;
    widgetSetState(w, WS_CLOSING);
    Widget* parent = w->parent;
    // The focus goes back to the popup's parent, one level further up. The popup itself is still
    // there, fading out.
    if (parent && parent->parent) widgetSetFocus(parent->parent, parent);
    if (parent && guiContexts[contextOf(parent)].pointerMode) widgetPointerUpdate(parent);
}

void widgetCloseChildren(Widget* w) {
    // Ends because widgetDestroy unlinks the first child each time, which moves the next one up.
    if (!w) return;
    while (w->firstChild) widgetDestroy(w->firstChild);
}

// Frees children before their parent and does not unlink the top widget. For a widget still
// attached to a parent use widgetDestroy, or the parent keeps a pointer to a cleared slot.
void widgetFreeTree(Widget* w) {
    if (!w) return;
    for (Widget* c = w->firstChild; c;) {
        Widget* next = c->nextSibling;
        widgetFreeTree(c);
        c = next;
    }
    widgetClearItems(w);
    std::memset(w, 0, sizeof(Widget));
}

void widgetDestroy(Widget* w) {
    if (!w || w->kind == WIDGET_FREE) return;
    unlink(w);
    widgetFreeTree(w);
    // A context whose root is destroyed must not keep pointing at the cleared slot.
    for (GuiContext& ctx : guiContexts)
        if (ctx.root.get() == w) ctx.root = nullptr;
}

void widgetRequestRebuild(Widget* w) {
    // The rebuild itself happens in the widget's next update, which makes the request possible
    // from inside its own callbacks.
    if (w) w->stateFlags |= WSF_REBUILD;
}

i32 widgetCount() {
    i32 n = 0;
    for (const Widget& w : widgetPool) n += w.kind != WIDGET_FREE;
    return n;
}

// ---- Items and selection -------------------------------------------------------------------

WidgetItem* widgetFindItem(Widget* w, i32 id) { return widgetFindItemNth(w, id, 0); }

WidgetItem* widgetFindItemNth(Widget* w, i32 id, i32 n) {
    if (!w) return nullptr;
    for (WidgetItem* it = w->items; it; it = it->next)
        if (it->id == id && n-- == 0) return it;
    return nullptr;
}

WidgetItem* widgetSelectedItem(Widget* w) { return w ? w->selected.get() : nullptr; }

// Id and occurrence together name an item even when ids repeat: the second item with id 5 has
// occurrence 1. widgetSelectItem uses such a pair to find the selection again after a rebuild.
i32 widgetItemOccurrence(const Widget* w, const WidgetItem* item) {
    i32 n = 0;
    for (const WidgetItem* it = w->items; it && it != item; it = it->next) n += it->id == item->id;
    return n;
}

// An item in a row without selectable kinds gets the index of the next row that counts, so
// selecting a heading leads to the line below it. An item not found gives the number of counted
// rows.
i32 widgetItemRowIndex(const Widget* w, const WidgetItem* item, i32* column) {
    i32 rows = 0;
    for (const WidgetItem* head = w->items; head; head = head->nextRow) {
        i32 c = 0;
        for (const WidgetItem* it = head; it; it = it->nextInRow, ++c)
            if (it == item) {
                if (column) *column = c;
                return rows;
            }
        if (rowHasSelectableKind(head)) ++rows;
    }
    if (column) *column = 0;
    return rows;
}

void widgetSelectItem(Widget* w, WidgetItem* item) {
    if (!w) return;
    WidgetBuildFrame* top = widgetBuildTop();
    if (top && top->widget.get() != w) top = nullptr;
    // In a rebuild the selection from before it takes precedence over the item asked for. The
    // guard lets the nested call pass this test instead of recursing without end.
    if (top && !top->fresh && top->hasSavedSelection && !top->selectionGuard) {
        top->selectionGuard = 1;
        widgetSelectItem(w, widgetFindItemNth(w, top->savedId, top->savedOccurrence));
        top->selectionGuard = 0;
        return;
    }
    // Tries the item and then those after it until one can be selected. Going through row and
    // column moves an item from a heading to the next counted row.
    for (WidgetItem* it = item; it; it = it->next) {
        i32 column = 0;
        i32 row = widgetItemRowIndex(w, it, &column);
        WidgetItem* at = itemAtRow(w, row, column, &row);
        if (!at || !selectable(at)) continue;
        w->selected = at;
        w->selectedRow = row;
        w->selectedColumn = column;
        w->selectedId = at->id;
        w->selectedOccurrence = widgetItemOccurrence(w, at);
        const GuiContext& ctx = guiContexts[contextOf(w)];
        // In pointer mode the list does not scroll to the selection, unless the panel also takes
        // keys there.
        if (!ctx.pointerMode || (w->panelFlags & WP_KEYS_IN_POINTER_MODE)) widgetScrollToItem(w, at);
        if (top) {
            if (top->fresh) widgetShowSelection(w);
            top->selectionMade = 1;
        }
        return;
    }
    w->selected = nullptr;
    // The column is left as it was, so a later widgetSelectIndex still aims at it.
    w->selectedRow = w->selectedId = w->selectedOccurrence = -1;
    if (top) widgetResetScroll(w);
}

void widgetSelectIndex(Widget* w, i32 index) {
    if (!w) return;
    widgetSelectItem(w, itemAtRow(w, index, w->selectedColumn, nullptr));
}

void widgetSelectId(Widget* w, i32 id) { widgetSelectItem(w, widgetFindItem(w, id)); }

i32 widgetItemsInUse() {
    i32 n = 0;
    for (i32 i = 0; i < widgetItemPoolSize; ++i) n += widgetItemPool[i].kind != 0;
    return n;
}

// ---- Per frame -----------------------------------------------------------------------------

void widgetKitLevelEnd() {
    std::memset(widgetPool, 0, sizeof widgetPool);
    std::memset(itemChoicePool, 0, sizeof itemChoicePool);
    std::memset(guiContexts, 0, sizeof guiContexts);
    // The pools are dropped here, not freed; widgetKitInit allocates them anew. The size of 0
    // below keeps loops over the pool from touching the null pointer.
    widgetItemPool = nullptr;
    widgetSaveRing = nullptr;
    widgetItemPoolSize = 0;
    widgetItemFirstFree = itemChoiceFirstFree = 0;
    widgetRenderTexture = -1;
}

// Position takes origin and scale, size the scale alone: with origin 0 and scale 6.4, 50 units
// become 320 pixels. The last two values are width and height, not a far corner.
void widgetUpdatePixels(Widget* w) {
    w->pixel[0] = guiLayout.originX + guiLayout.scaleX * w->placedX;
    w->pixel[1] = guiLayout.originY + guiLayout.scaleY * w->placedY;
    w->pixel[2] = guiLayout.scaleX * w->width;
    w->pixel[3] = guiLayout.scaleY * w->height;
}

// Runs one frame for a widget and then its children: input, rebuild, transition, the update
// callback, navigation and highlights. Parents come first, so a child can take over keys its
// parent has just read. The widget may be gone when this returns.
void widgetUpdate(Widget* w) {
    if (!w || w->kind == WIDGET_FREE) return;
    const f32 dt = frameStepF * (1.0f / TIME_TICKS_PER_SECOND);
    guiCurrentContext = contextOf(w);
    GuiContext& ctx = guiContexts[guiCurrentContext];
    const Widget* deepest = widgetDeepestFocus(w);
    // A panel that shares input stays responsive while its direct child is the end of the focus
    // chain.
    const bool shares = (w->panelFlags & WP_SHARE_INPUT) && deepest != w && deepest->parent.get() == w;

    w->keysPressed = w->keysHeld = 0;
    const bool active = widgetIsActive(w) != 0;
    if (active || shares) {
        const i32 frame = static_cast<i32>(stepTotal);
        // The first widget of a context to get here reads the input for this step. A child of a
        // sharing parent copies the keys instead.
        if (guiContextLastRead[guiCurrentContext] != frame) {
            widgetReadInput(w);
            guiContextLastRead[guiCurrentContext] = frame;
        } else if (!shares && w->parent && (w->parent->panelFlags & WP_SHARE_INPUT)) {
            w->keysPressed = w->parent->keysPressed;
            w->keysHeld = w->parent->keysHeld;
        }
    }

    // Rebuilding and the pixel conversion both depend on the current layout, so the context's area
    // is applied before them.
    guiApplyLayoutArea(&ctx);
    if ((w->panelFlags & WP_REBUILD_EACH_FRAME) || (w->stateFlags & WSF_REBUILD)) {
        w->stateFlags &= ~WSF_REBUILD;
        widgetRebuild(w);
        // Cleared a second time so that a request raised during the rebuild does not cause another
        // one next frame.
        w->stateFlags &= ~WSF_REBUILD;
    }
    widgetUpdatePixels(w);

    w->stateTimer += dt;
    switch (w->state) {
    case WS_CLOSING:
    case WS_CLOSING_PARENT:
        // Capping the timer brings openness to exactly 0 at the end, which the destroy test at the
        // bottom waits for.
        if (w->stateTimer > closeTimeOf(w)) w->stateTimer = closeTimeOf(w);
        recomputeOpenness(w);
        w->fade = w->fade2 = w->openness;
        break;
    case WS_WAITING:
        // The delay does not run while a sibling screen is still closing; it starts in full once
        // that one is gone.
        if (mustWait(w)) w->stateTimer = 0.0f;
        else if (w->stateTimer >= delayOf(w)) widgetSetState(w, WS_OPENING);
        break;
    case WS_OPENING:
        recomputeOpenness(w);
        if (w->stateTimer >= openTimeOf(w)) {
            widgetSetState(w, WS_OPEN);
        } else {
            // The root makes the fade run ahead of the openness: at 0.25 it is already 0.5.
            // Closing fades linearly.
            w->fade = w->fade2 = w->openness > 0.0f ? std::sqrt(w->openness) : 0.0f;
        }
        break;
    default: break;
    }

    // Escape is swallowed until the widget is open enough for input, so a screen cannot be left
    // while it is still appearing.
    if (w->openness < thresholdOf(w) && active) ctrlConsumeButtons(contextOf(w), JOY_ESCAPE);

    if (w->layoutStyle && w->layoutStyle->frameFn) w->layoutStyle->frameFn(w);
    const bool closing = widgetIsClosing(w) != 0;
    // The callback rests while the widget waits or closes, unless its panel asks for updates at
    // all times.
    if (w->updateFn && ((!closing && w->state != WS_WAITING) || (w->panelFlags & WP_UPDATE_ALWAYS))) w->updateFn(w);
    if (w->kind == WIDGET_FREE) return;  // the screen's own update took it away

    if ((w->panelFlags & WP_PANEL) && (w->stateFlags & WSF_SHOWN)) {
        widgetScrollStep(w);
        widgetClip(w);
        if (!closing && !(ctx.flags & GUI_CONTEXT_KEYS_BLOCKED)) {
            widgetScrollKeys(w);
            if (active || shares) {
                const bool keyMode = !ctx.pointerMode || (w->panelFlags & WP_KEYS_IN_POINTER_MODE);
                if (keyMode) widgetNavigate(w);
                else widgetPointerUpdate(w);
                widgetPageKey(w);
                if (!(w->panelFlags & WP_LIST) && keyMode && w->selected) widgetScrollToItem(w, w->selected);
                // Moving the selection is possible during the opening, but activating an item
                // waits for the input threshold.
                if (w->openness >= thresholdOf(w)) widgetActivate(w);
            }
        }
        // Asked again, because the callback or the input handling above may have opened a child or
        // started closing.
        const bool activeNow = widgetIsActive(w) != 0;
        for (WidgetItem* it = w->items; it; it = it->next) {
            const f32 to = activeNow && w->selected.get() == it ? 1.0f : 0.0f;
            // Highlights move by the frame's seconds towards 0 or 1, so a full change takes one
            // second.
            it->highlight = to > it->highlight ? std::fmin(it->highlight + dt, 1.0f) : std::fmax(it->highlight - dt, 0.0f);
            const f32 vto = (it->valueFlags & WV_HIGHLIGHT) ? 1.0f : 0.0f;
            it->valueHighlight = vto > it->valueHighlight ? std::fmin(it->valueHighlight + dt, 1.0f)
                                                          : std::fmax(it->valueHighlight - dt, 0.0f);
        }
    }

    // A child closing out is destroyed by its own update: take its sibling first.
    for (Widget* c = w->firstChild; c;) {
        Widget* next = c->nextSibling;
        widgetUpdate(c);
        c = next;
    }

    // Only the widget that was told to close destroys itself, after its children had their last
    // update; widgetDestroy then frees the subtree.
    if (w->state == WS_CLOSING && w->openness <= 0.0f) widgetDestroy(w);
}
