// The panel builder: builder frames, panels, items, rows, scrolled areas, placement and
// the rebuild of a live panel. Items are laid out once each, as the next one is added.
#include "frontend/widget.h"

#include "core/font.h"
#include "core/gui.h"
#include "core/lang.h"
#include "platform/win32_log.h"

#include <cstring>

// Builds the rows of a menu panel and works out their places in layout units. widgetBuild and
// widgetRebuild push a build frame, reset the widget and run its buildFn, whose calls all act on
// the topmost frame. New items come from the shared pool, are linked to the widget and stay
// pending until widgetLayoutPending gives them a position and adds their height to the panel or to
// its scrolled content. widgetEndPanel lays out what is left and computes the pixel rectangle, and
// widgetBuildEnd pops the frame. Each push, even a refused one, has to be matched by one
// widgetBuildEnd.
WidgetBuildFrame widgetBuildFrames[WIDGET_BUILD_DEPTH];
i32 widgetBuildDepth;
u32 widgetBuildSerial;

namespace {

constexpr i32 TEXT_ID_SELECT_HINT = 745;
constexpr i32 TEXT_ID_BACK_HINT = 746;

i32 s_refusedPushes;       // pushes beyond four frames: their ends pop nothing
// Starts at a value far from the serial, which counts up from 0, so the first build that runs out
// of items is logged.
u32 s_itemFullLogged = ~0u;   // the build in which the full pool was last logged

bool selectableKind(i32 kind) { return kind == ITEM_PLAIN || kind == ITEM_TEXT || kind == ITEM_CUSTOM; }

WidgetBuildFrame* top() { return widgetBuildDepth > 0 ? &widgetBuildFrames[widgetBuildDepth - 1] : nullptr; }

// Text is measured through the layout scale, so the widget's context must be applied before its
// items are laid out. A null widget or a controller outside 0..3 falls back to context 0.
void applyContextLayout(const Widget* w) {
    const i32 c = w && w->controller >= 0 && w->controller < GUI_CONTEXT_COUNT ? w->controller : 0;
    guiApplyLayoutArea(&guiContexts[c]);
}

// Stores the styles current at the time of the call, so a style chosen after the panel has begun
// does not reach these four pointers.
void captureStyles(Widget* w) {
    w->styleSet = menuStyleCurrentSet();
    w->layoutStyle = menuStyleCurrentLayout();
    w->colourSet = menuStyleCurrentColours();
    w->frameStyle = menuStyleCurrentFrame();
}

// Closes the open row: its last item ends it, and it counts as one selectable row.
void closeRow(WidgetBuildFrame* f) {
    WidgetItem* head = f->openRow;
    if (!head) return;
    WidgetItem* last = head;
    while (last->nextInRow) last = last->nextInRow;
    // widgetLayoutPending moves down to the next row only at an item with this mark.
    last->endsRow = 1;
    f->openRow = nullptr;
    // Items added in row mode are not counted by widgetNewItem, so the whole row is counted here,
    // once.
    ++f->widget->rowCount;
}

f32 visibleHeight(const Widget* w) { return w->scrollBottom - w->scrollTop; }

// The frame remembers the tail, so an append normally needs no walk. The walk runs only when the
// tail is unknown and the widget already has items.
void appendToList(WidgetBuildFrame* f, WidgetItem* it) {
    Widget* w = f->widget;
    WidgetItem* last = f->lastItem;
    if (!last && w->items)
        for (last = w->items; last->next; last = last->next) {}
    if (last) last->next = it;
    else w->items = it;
    f->lastItem = it;
}

void hintSet(Widget* w, i32 slot, i32 glyph, const char* text) {
    WidgetHint& h = w->hints[slot];
    h.glyph = glyph;
    h.text = text;
    h.kind = 0;
    h.fn = nullptr;
}

}  // namespace

// ---- Frames --------------------------------------------------------------------------------

WidgetBuildFrame* widgetBuildTop() { return top(); }

Widget* widgetBuilding() {
    WidgetBuildFrame* f = top();
    return f ? f->widget.get() : nullptr;
}

// A refused push leaves the frames alone and only raises s_refusedPushes, which the matching
// widgetBuildEnd lowers again.
i32 widgetBuildPush(Widget* w, i32 fresh) {
    if (widgetBuildDepth >= WIDGET_BUILD_DEPTH) {
        ++s_refusedPushes;
        logPrintf("widgetBuildPush: builds nest %d deep at most, this build is refused\n", WIDGET_BUILD_DEPTH);
        return 0;
    }
    // Only an outermost build advances the serial, so nested builds share its single log line
    // about a full pool.
    if (widgetBuildDepth == 0) ++widgetBuildSerial;
    WidgetBuildFrame* below = top();
    WidgetBuildFrame* f = &widgetBuildFrames[widgetBuildDepth++];
    std::memset(f, 0, sizeof(WidgetBuildFrame));
    f->widget = w;
    f->fresh = fresh;
    f->savedId = f->savedOccurrence = -1;
    f->spanX1 = 100.0f;
    // A nested rebuild saves its choices behind those of the build below, which still needs them.
    // With 100 slots, a frame below starting at 95 with 7 entries puts this start at 102 % 100 =
    // 2.
    if (below && widgetItemPoolSize > 0) f->ringStart = (below->ringStart + below->ringCount) % widgetItemPoolSize;
    applyContextLayout(w);
    return 1;
}

void widgetBuildEnd() {
    // Refused pushes are the innermost ones, so their ends arrive first and must not pop a frame
    // that belongs to an outer build.
    if (s_refusedPushes > 0) {
        --s_refusedPushes;
        return;
    }
    WidgetBuildFrame* f = top();
    if (!f) return;
    Widget* w = f->widget;
    // Does the closing work if the build function did not call it. After an earlier call
    // panelState is 2, and only the pixel rectangles are computed again.
    widgetEndPanel();
    if (f->fresh && !f->selectionMade) {
        // A fresh panel starts with its first item selected, except in pointer mode, where it
        // starts without a selection unless WP_KEYS_IN_POINTER_MODE is set.
        const GuiContext& ctx = guiContexts[w->controller >= 0 && w->controller < GUI_CONTEXT_COUNT ? w->controller : 0];
        if (!ctx.pointerMode || (w->panelFlags & WP_KEYS_IN_POINTER_MODE)) widgetSelectItem(w, w->items);
    }
    if (f->fresh) widgetShow(w);
    --widgetBuildDepth;
    // The nested build applied its own context's layout. The outer build goes on measuring items
    // and needs its own back.
    if (WidgetBuildFrame* below = top()) applyContextLayout(below->widget);
}

// Clears what the build accumulates or sets again: height and scrollContent must start at 0
// because the layout adds to them. Position and items are left alone, so a rebuild calls
// widgetClearItems first.
void widgetResetForBuild(Widget* w, i32 fresh) {
    w->scrollContent = w->scrollTop = w->scrollBottom = 0.0f;
    w->height = 0.0f;
    w->scrollOffset = w->scrollTarget = w->scrollPixels = 0.0f;
    // One bit for the current context, for example context 2 gives mask 4.
    w->controllerMask = 1u << (guiCurrentContext & 3);
    w->panelFlags = WP_PANEL;
    w->stateFlags = 0;
    w->selectedColumn = 0;
    w->selectedRow = w->selectedId = w->selectedOccurrence = -1;
    w->selected = nullptr;
    w->selectFn = w->backFn = w->leftHeldFn = w->rightHeldFn = nullptr;
    w->drag = -1;
    w->renderTexture = WIDGET_NO_TEXTURE;
    for (WidgetHint& h : w->hints) {
        h.glyph = -1;
        h.text = nullptr;
        h.kind = 0;
        h.fn = nullptr;
    }
    if (fresh) {
        w->popupYesFn = w->popupNoFn = nullptr;
        w->spare = 0;
    }
}

void widgetClearItems(Widget* w) {
    if (!w) return;
    for (WidgetItem* it = w->items; it;) {
        WidgetItem* next = it->next;
        // The choices go back to their pool before the memset wipes the item's pointer to them.
        itemFreeChoices(it);
        std::memset(it, 0, sizeof(WidgetItem));
        const i32 slot = static_cast<i32>(it - widgetItemPool);
        // Keeps the rule that no free slot lies below widgetItemFirstFree: with the mark at 40,
        // freeing slot 12 lowers it to 12.
        if (slot >= 0 && slot < widgetItemFirstFree) widgetItemFirstFree = slot;
        it = next;
    }
    w->items = nullptr;
    w->itemCount = w->rowCount = 0;
    w->selected = nullptr;
    // An open build of this widget would otherwise append its next item to a released one.
    for (i32 d = 0; d < widgetBuildDepth; ++d)
        if (widgetBuildFrames[d].widget.get() == w) widgetBuildFrames[d].lastItem = nullptr;
}

void widgetBuild(Widget* w) {
    if (!w) return;
    if (!widgetBuildPush(w, 1)) {
        // Takes back the count of the refused push; no frame is popped.
        widgetBuildEnd();
        return;
    }
    widgetResetForBuild(w, 1);
    // A root without a build function gets an empty panel of full width. A child without one
    // begins no panel, and widgetEndPanel then only captures the styles.
    if (w->buildFn) w->buildFn(w);
    else if (!w->parent) widgetBeginPanel(0, "", 100.0f, nullptr, nullptr);
    widgetBuildEnd();
}

// Runs the build function again on a live widget while keeping its selection, scroll position,
// choices, keys and state flags. All of these are saved before the items are released.
void widgetRebuild(Widget* w) {
    if (!w || w->kind == WIDGET_FREE) return;
    if (!widgetBuildPush(w, 0)) {
        widgetBuildEnd();
        return;
    }
    WidgetBuildFrame* f = top();
    f->savedStateFlags = w->stateFlags;
    f->savedPressed = w->keysPressed;
    f->savedHeld = w->keysHeld;
    const WidgetItem* sel = w->selected;
    f->hasSavedSelection = sel != nullptr;
    f->savedId = sel ? sel->id : -1;
    f->savedOccurrence = sel ? widgetItemOccurrence(w, sel) : -1;
    // Scroll positions are saved relative to the selected item, so it stays at the same place on
    // screen. With offset 50 and the item at y 30, 20 is saved; if the item is at y 45 afterwards,
    // the offset becomes 65.
    f->savedOffset = w->scrollOffset - (sel ? sel->y : 0.0f);
    f->savedTarget = w->scrollTarget - (sel ? sel->y : 0.0f);
    const i32 ring = widgetItemPoolSize;
    for (const WidgetItem* it = w->items; it && ring > 0; it = it->next) {
        // Only items with choices are saved. The occurrence number tells apart items that share an
        // id.
        if (it->choiceCount <= 0 || f->ringCount >= ring) continue;
        WidgetSavedItem& r = widgetSaveRing[(f->ringStart + f->ringCount) % ring];
        r.id = it->id;
        r.occurrence = widgetItemOccurrence(w, it);
        r.choice = it->choice;
        ++f->ringCount;
    }
    widgetClearItems(w);
    widgetResetForBuild(w, 0);
    // Selections made by the build go to the saved item instead.
    if (!f->hasSavedSelection) f->savedId = -1;
    if (w->buildFn) w->buildFn(w);
    else if (!w->parent) widgetBeginPanel(0, "", 100.0f, nullptr, nullptr);
    // The last items must be laid out before the code below reads their y and the scroll range.
    widgetEndPanel();

    // Merged rather than assigned, so that bits set during the build survive too.
    w->stateFlags |= f->savedStateFlags;
    w->keysPressed |= f->savedPressed;
    w->keysHeld |= f->savedHeld;
    // With an empty item pool ringCount is still 0, so the modulo by ring is not reached. A saved
    // item that no longer exists is skipped.
    for (i32 k = 0; k < f->ringCount; ++k) {
        const WidgetSavedItem& r = widgetSaveRing[(f->ringStart + k) % ring];
        if (WidgetItem* it = widgetFindItemNth(w, r.id, r.occurrence)) itemSetChoice(it, r.choice);
    }
    if (!f->hasSavedSelection) {
        // Without a selection the saved positions are absolute and have to fit the new content:
        // content 80 with 60 visible allows at most 20, so a saved 35 becomes 20.
        f32 most = w->scrollContent - visibleHeight(w);
        if (most < 0.0f) most = 0.0f;
        auto clamp = [most](f32 v) { return v < 0.0f ? 0.0f : v > most ? most : v; };
        w->scrollOffset = clamp(f->savedOffset);
        w->scrollTarget = clamp(f->savedTarget);
    } else {
        f->selectionGuard = 1;
        WidgetItem* again = widgetFindItemNth(w, f->savedId, f->savedOccurrence);
        widgetSelectItem(w, again);
        f->selectionGuard = 0;
        // The relative position only makes sense if the same item could be selected again. If it
        // is gone or another one was selected, the scroll is reset.
        if (w->selected && w->selected.get() == again) {
            w->scrollOffset = f->savedOffset + again->y;
            w->scrollTarget = f->savedTarget + again->y;
        } else {
            widgetResetScroll(w);
        }
    }
    widgetBuildEnd();
}

// ---- Panels --------------------------------------------------------------------------------

void widgetBeginPanel(u32 flags, const char* title, f32 width, WidgetFn selectFn, WidgetFn backFn) {
    // Does nothing outside a build. Items copy the colours, font, margins and span set up here, so
    // the panel has to begin before its items are added.
    WidgetBuildFrame* f = top();
    if (!f) return;
    Widget* w = f->widget;
    f->panelState = 1;
    w->width = width;
    f->spanX1 = width;
    w->spareWidth[0] = w->spareWidth[1] = width;
    w->panelFlags |= flags;
    w->title = title;
    w->selectFn = selectFn;
    w->backFn = backFn;

    // Half panels take their styles from level 1 (left) or 2 (right), and left wins if both flags
    // are set. The level is switched only for the capture and then put back.
    const i32 level = (w->panelFlags & WP_LEFT_HALF) ? 1 : (w->panelFlags & WP_RIGHT_HALF) ? 2 : -1;
    const i32 previous = level >= 0 ? menuStyleSetLevel(level) : 0;
    captureStyles(w);
    if (level >= 0) menuStyleSetLevel(previous);

    // A hint set before the panel begins occupies slot 0 and suppresses both default hints.
    if ((w->panelFlags & WP_HINTS) && w->hints[0].glyph == -1) {
        hintSet(w, 0, 0, textGet(TEXT_ID_SELECT_HINT));
        if ((w->panelFlags & WP_BACK) || backFn) hintSet(w, 1, 1, textGet(TEXT_ID_BACK_HINT));
    }
    if (w->panelFlags & WP_QUICK_SCROLL) hintSet(w, 2, 2, "Quick scroll");

    const MenuLayoutStyle* ls = w->layoutStyle;
    if (ls) {
        w->scrollTime = ls->scrollTime;
        w->scrollBaseSpeed = w->scrollSpeed = ls->scrollSpeed;
        w->scrollStep = ls->scrollStep;
        w->extraSize[0] = ls->hotZone1;
        w->extraSize[1] = ls->hotZone2;
        w->styleWord = ls->spareWord;
        w->marginLeft = ls->marginLeft;
        w->marginRight = ls->marginRight;
        // Rows run between the insets: width 50 with insets 2 and 3 gives a span from 2 to 47.
        f->spanX0 = ls->rowInset;
        f->spanX1 = width - ls->rowRightInset;
        // Added before any item is laid out, so the first row starts below the top space.
        w->height += ls->topSpace;
    }
    if (w->panelFlags & WP_LEFT_HALF) w->dividerX = width;
    // A right half panel ends at the parent's right edge: width 40 puts both its x and the divider
    // at 60.
    if (w->panelFlags & WP_RIGHT_HALF) w->dividerX = w->x = 100.0f - width;
}

// May be called more than once: only the first call closes the row and adds the bottom space,
// later ones just refresh the placement and pixel rectangles.
void widgetEndPanel() {
    WidgetBuildFrame* f = top();
    if (!f) return;
    Widget* w = f->widget;
    if (f->panelState == 0) {
        captureStyles(w);
    } else if (f->panelState == 1) {
        // The row must be closed first, because widgetLayoutPending does nothing while one is
        // open.
        closeRow(f);
        f->rowMode = 0;
        widgetLayoutPending();
        if (w->layoutStyle) w->height += w->layoutStyle->bottomSpace;
    }
    f->panelState = 2;
    applyContextLayout(w);
    w->placedX = w->x;
    w->placedY = w->y;
    widgetUpdatePixels(w);
    std::memcpy(w->outerClip, w->pixel, sizeof w->pixel);
}

// ---- Layout --------------------------------------------------------------------------------

f32 guiTextHeight(i32 font, const char* text, f32 wrapWidth) {
    // The wrap width goes from layout units to pixels for counting lines, and the result goes back
    // to units. Two lines of 18 pixels with invScaleY 0.25 give 9. Null or empty text counts as
    // one line, and the caller's font is restored.
    const i32 previous = textSetFont(font);
    f32 lines = 1.0f;
    if (text && *text) {
        lines = textCountLines(text, wrapWidth * guiLayout.scaleX);
        if (lines < 1.0f) lines = 1.0f;
    }
    const f32 pixels = lines * textLineHeight();
    textSetFont(previous);
    return pixels * guiLayout.invScaleY;
}

f32 itemTextWidth(const WidgetItem* item) {
    if (!item || !item->text) return 0.0f;
    const i32 previous = textSetFont(item->font);
    const f32 w = textWidth(item->text);
    textSetFont(previous);
    return w * guiLayout.invScaleX;
}

// Leaves equal space on both sides: width 40 with text 10 wide gives 15.
f32 itemCentredTextX(const WidgetItem* item) { return (item->width - itemTextWidth(item)) * 0.5f; }
f32 itemCentredTextY(const WidgetItem* item) { return (item->labelHeight - item->textHeight) * 0.5f; }

// Lays out the items still waiting, once each; the items of an open row wait for its end.
void widgetLayoutPending() {
    WidgetBuildFrame* f = top();
    if (!f || !f->firstPending || f->openRow) return;
    Widget* w = f->widget;
    for (WidgetItem* it = f->firstPending; it; it = it->next) {
        it->flags &= ~WI_PENDING;
        // Only row heads have a rowCount above 0, so each row starts again at the left of its
        // span.
        if (it->rowCount > 0) f->runX = it->spanX0;
        it->x = f->runX;
        // Width 0 means the rest of the span: in a span from 2 to 47, an item after one 20 wide
        // starts at 22 and gets 25.
        if (it->width == 0.0f) it->width = it->spanX1 - it->x;
        f->runX += it->width;
        it->valueWidth = it->width;
        it->textHeight = it->text ? guiTextHeight(it->font, it->text, it->wrapWidth) : 0.0f;
        if (it->flags & WI_ADD_TEXT_HEIGHT) it->labelHeight += it->textHeight;
        const bool scrolled = (it->flags & WI_SCROLLED) != 0;
        // Scrolled items are placed from the top of the scrolled content, the others from the top
        // of the panel.
        it->y = scrolled ? w->scrollContent : w->height;
        it->valueX = it->x;
        if (it->valueKind && (it->valueFlags & WV_ADD_TEXT_HEIGHT)) it->valueHeight += itemValueTextHeight(it);
        // Value layouts 3 to 5 put the value below the label and add the heights, so 4 and 6 make
        // 10. Otherwise both share the same y and the larger height, 6, counts.
        if (it->valueKind && it->valueLayout >= 3 && it->valueLayout <= 5) {
            it->height += it->valueHeight + it->labelHeight;
            it->valueY = it->y + it->labelHeight;
        } else {
            it->valueY = it->y;
            it->height += it->labelHeight > it->valueHeight ? it->labelHeight : it->valueHeight;
        }
        if (it->flags & WI_CENTRE_Y) it->textY = (it->labelHeight - it->textHeight) * 0.5f;
        // Items of a row share one y because the total grows only at the row's last item, by that
        // item's height.
        if (it->endsRow) {
            f->runX = it->spanX0;
            if (scrolled) w->scrollContent += it->height;
            else w->height += it->height;
        }
    }
    f->firstPending = nullptr;
}

// Has an effect only on the widget being built on the topmost frame.
void widgetLayout(Widget* w) {
    if (w && w == widgetBuilding()) widgetLayoutPending();
}

void widgetCentreX(Widget* w) {
    if (!w) return;
    widgetLayout(w);
    w->x = (100.0f - w->width) * 0.5f;
}

// Centres within the band, or down to 100 when bandBottom is 0. A band from 20 to 80 with height
// 30 gives y = 35. Call it after the last item, since items added later grow the height without
// moving y.
void widgetCentreY(Widget* w) {
    if (!w) return;
    widgetLayout(w);
    const f32 t = w->bandTop < 1 ? 0.0f : static_cast<f32>(w->bandTop);
    const f32 b = static_cast<f32>(w->bandBottom);
    w->y = w->bandBottom > 0 ? (b - t - w->height) * 0.5f + t : (100.0f - t - w->height) * 0.5f + t;
}

void widgetCentre(Widget* w) {
    widgetCentreX(w);
    widgetCentreY(w);
}

void widgetSetPosition(Widget* w, f32 x, f32 y) {
    if (!w) return;
    w->x = x;
    w->y = y;
}

void widgetSetPositionY(Widget* w, f32 y) {
    if (w) w->y = y;
}

void widgetPlace(Widget* w) {
    if (!w) return;
    if (widgetStyleFlags(w) & MLS_PLACE_HIGH) {
        widgetCentreX(w);
        // Puts the panel's middle at 35 percent of the parent: height 30 gives y = 20.
        w->y = 35.0f - w->height * 0.5f;
    } else {
        widgetCentre(w);
    }
}

// ---- Items ---------------------------------------------------------------------------------

i32 widgetItemFont(const Widget* w, u32 flags) {
    const MenuLayoutStyle* ls = w && w->layoutStyle ? w->layoutStyle.get() : menuStyleCurrentLayout();
    if (!ls) return FONT_DEFAULT_STYLE;
    if (flags & WI_TITLE_FONT) return ls->fontTitle;
    if (flags & WI_SMALL_FONT) return ls->fontSmall;
    return ls->fontItem;
}

WidgetItem* widgetNewItem(i32 kind, f32 width, f32 height, u32 flags) {
    WidgetBuildFrame* f = top();
    if (!f) return nullptr;
    Widget* w = f->widget;
    // Puts a separator before each selectable row but the first, never inside an open row. The
    // nested call passes a kind that is not selectable, so it does not recurse further.
    if (selectableKind(kind) && (w->panelFlags & WP_SEPARATORS) && !f->openRow && w->rowCount > 0)
        widgetAddSeparator(0.0f);
    WidgetItem* it = nullptr;
    for (i32 i = widgetItemFirstFree; i < widgetItemPoolSize; ++i)
        if (widgetItemPool[i].kind == 0) {
            it = &widgetItemPool[i];
            widgetItemFirstFree = i + 1;
            break;
        }
    if (!it) {
        if (s_itemFullLogged != widgetBuildSerial)
            logPrintf("widgetNewItem: all %d items are in use, the item is not added\n", widgetItemPoolSize);
        s_itemFullLogged = widgetBuildSerial;
        f->current = nullptr;   // later item-level calls of this add do nothing
        return nullptr;
    }
    std::memset(it, 0, sizeof(WidgetItem));
    it->kind = kind;
    it->id = -1;
    ++w->itemCount;
    // In row mode closeRow does the counting instead.
    if (!f->rowMode && selectableKind(kind)) ++w->rowCount;

    f->current = it;
    it->owner = w;
    it->colours = w->colourSet.get();
    it->flags = flags | WI_PENDING;
    it->font = widgetItemFont(w, flags);
    it->spanX0 = f->spanX0;
    it->spanX1 = f->spanX1;
    it->choice = 0;
    it->lastChoice = -1;
    it->choiceValue = -1;
    it->valueKind = 0;
    if (f->scrollKind) it->flags |= WI_SCROLLED;
    if (!f->firstPending) f->firstPending = it;

    if (!f->openRow) {
        // The item heads a new row. Heads are chained through nextRow, while next links all items
        // in the order they were added.
        it->rowCount = 1;
        appendToList(f, it);
        if (f->lastHead) f->lastHead->nextRow = it;
        f->lastHead = it;
        // Outside row mode an item is a complete row of its own, and the width passed in is
        // replaced by the full span.
        if (!f->rowMode) {
            it->flags |= WI_SPAN_LEFT | WI_SPAN_RIGHT;
            it->width = it->spanX1 - it->spanX0;
            it->endsRow = 1;
            it->labelHeight = height;
        } else {
            f->openRow = it;
            it->flags |= WI_IN_ROW;
            it->width = width;
            it->labelHeight = height;
        }
    } else {
        // Joins the open row: linked through nextInRow and the flat list alike, and counted on the
        // row's head.
        WidgetItem* last = f->openRow;
        while (last->nextInRow) last = last->nextInRow;
        last->nextInRow = it;
        appendToList(f, it);
        ++f->openRow->rowCount;
        it->flags |= WI_IN_ROW;
        it->width = width;
        it->labelHeight = height;
    }

    // Text wraps between the margins: width 45 with margins 2 and 3 leaves 40.
    if (it->flags & WI_WRAP) it->wrapWidth = it->width - w->marginRight - w->marginLeft;
    // The style's alignment applies unless a flag overrides it, left before right before centre.
    // The flags are then cleared, and align alone holds the result.
    it->align = w->layoutStyle ? w->layoutStyle->align : 0;
    if (it->flags & WI_ALIGN_LEFT) it->align = 0;
    else if (it->flags & WI_ALIGN_RIGHT) it->align = 1;
    else if (it->flags & WI_ALIGN_CENTRE) it->align = 2;
    it->flags &= ~(WI_ALIGN_LEFT | WI_ALIGN_RIGHT | WI_ALIGN_CENTRE);
    it->textX = it->align == 1 ? it->width - w->marginRight : w->marginLeft;
    return it;
}

WidgetItem* widgetAddItemEx(const char* text, i32 id, u32 flags, f32 width, f32 height, WidgetFn selectFn,
                            ItemDrawFn drawFn) {
    WidgetBuildFrame* f = top();
    if (!f) return nullptr;
    flags |= f->defaultItemFlags;
    // Placement 2 adds the gap to the given height. Placement 1 also has the text height added at
    // layout, once the text is measured.
    if (f->placement == 2) height += f->gap;
    else if (f->placement == 1) flags |= WI_ADD_TEXT_HEIGHT, height += f->gap;

    // A full row is ended and a new one begun with the same settings: with a limit of 3, the
    // fourth item heads the next row.
    if (f->rowMode && f->openRow && f->rowLimit > 0 && f->openRow->rowCount >= f->rowLimit) {
        const i32 uniform = f->rowUniform, spare = f->rowSpare, limit = f->rowLimit;
        widgetEndRow();
        widgetBeginRow(uniform, spare, limit);
    }
    const f32 spanX1 = f->spanX1;
    // The narrowed span is meant for the row's head alone and is restored right after the item is
    // made, even if the pool was full.
    if (f->rowMode && !f->openRow && width > 0.0f) f->spanX1 = f->spanX0 + width;
    // In a uniform row the items after the head take its width, whatever the caller passed.
    if (f->rowMode && f->openRow && f->rowUniform) width = f->openRow->width;
    WidgetItem* it = widgetNewItem(ITEM_TEXT, width, height, flags);
    f->spanX1 = spanX1;
    if (!it) return nullptr;
    it->id = id;
    it->text = text;
    it->selectFn = selectFn;
    it->drawFn = drawFn;
    textSetFont(it->font);
    return it;
}

// Lays out the earlier items but leaves the new one pending, so the caller can still change its
// text, value or flags before it is measured.
WidgetItem* widgetAddItem(const char* text, i32 id, u32 flags, f32 height, WidgetFn selectFn, ItemDrawFn drawFn) {
    widgetLayoutPending();
    return widgetAddItemEx(text, id, flags, 0.0f, height, selectFn, drawFn);
}

WidgetItem* widgetAddItemNoLayout(const char* text, i32 id, u32 flags, f32 height, WidgetFn selectFn,
                                  ItemDrawFn drawFn) {
    return widgetAddItemEx(text, id, flags, 0.0f, height, selectFn, drawFn);
}

WidgetItem* widgetAddSeparator(f32 height) {
    widgetLayoutPending();
    return widgetNewItem(ITEM_SEPARATOR, 0.0f, height, WI_UNSELECTABLE);
}

WidgetItem* widgetAddSpacer(f32 height) {
    widgetLayoutPending();
    return widgetNewItem(ITEM_SPACER, 0.0f, height, WI_UNSELECTABLE);
}

WidgetItem* widgetAddStyleSpacer() {
    const Widget* w = widgetBuilding();
    const MenuLayoutStyle* ls = w && w->layoutStyle ? w->layoutStyle.get() : menuStyleCurrentLayout();
    return widgetAddSpacer(ls ? ls->spacerHeight : 0.0f);
}

// Applies to items added through widgetAddItemEx from now on. Each build starts with none, and a
// nested build does not disturb the outer one's flags.
void widgetSetDefaultItemFlags(u32 flags) {
    if (WidgetBuildFrame* f = top()) f->defaultItemFlags = flags;
}

void widgetSetItemPlacement(i32 mode, f32 gap, i32 setFirst, i32 setSecond) {
    WidgetBuildFrame* f = top();
    if (!f) return;
    if (setFirst) f->placement = mode, f->gap = gap;
    if (setSecond) f->placement2 = mode, f->gap2 = gap;
}

void widgetBeginRow(i32 uniform, i32 spare, i32 perRow) {
    WidgetBuildFrame* f = top();
    if (!f) return;
    // Closes a row that was left open, so that it can be laid out before the new one starts.
    closeRow(f);
    widgetLayoutPending();
    f->rowMode = 1;
    f->rowUniform = uniform;
    f->rowSpare = spare;
    f->rowLimit = perRow;
}

// Only closes the row; its items are laid out by the next call to widgetLayoutPending.
void widgetEndRow() {
    WidgetBuildFrame* f = top();
    if (!f) return;
    f->rowMode = 0;
    closeRow(f);
}

namespace {
void beginScroll(i32 kind, f32 size, i32 rows) {
    WidgetBuildFrame* f = top();
    // Scrolled areas do not nest: a second begin is ignored while one is open.
    if (!f || f->scrollKind) return;
    // The waiting items must add their height first, because the panel's height so far becomes the
    // top of the scrolled area.
    widgetLayoutPending();
    f->scrollKind = kind;
    f->scrollSize = size;
    f->scrollRows = rows;
    f->widget->scrollTop = f->widget->height;
}
}  // namespace

// Kind 1 shrinks to the content when there is less of it than the given size, kind 2 keeps its
// size: for size 50 and content 30 they show 30 and 50.
void widgetBeginScrollRows(f32 size, i32 rows) { beginScroll(1, size, rows); }
void widgetBeginScrollFixed(f32 size, i32 rows) { beginScroll(2, size, rows); }

void widgetEndScrollArea() {
    WidgetBuildFrame* f = top();
    if (!f || !f->scrollKind) return;
    closeRow(f);
    widgetLayoutPending();
    Widget* w = f->widget;
    f32 visible;
    if (f->scrollSize > 0.0f) {
        visible = f->scrollKind == 1 && w->scrollContent < f->scrollSize ? w->scrollContent : f->scrollSize;
    } else {
        // Without a size, the area is as high as the given number of rows of its first selectable
        // item: 5 rows of height 6 show 30. With no such item the height is 0.
        f32 h = 0.0f;
        for (const WidgetItem* it = w->items; it; it = it->next)
            if ((it->flags & WI_SCROLLED) && selectableKind(it->kind)) {
                h = it->height;
                break;
            }
        visible = h * static_cast<f32>(f->scrollRows);
        if (f->scrollKind == 1 && w->scrollContent < visible) visible = w->scrollContent;
    }
    // Scrolled items added only to scrollContent, so the panel grows here by just the part that is
    // visible.
    w->height += visible;
    w->scrollBottom = w->height;
    f->scrollKind = 0;
}

// Null outside a build and after an item was refused because the pool was full.
WidgetItem* widgetCurrentItem() {
    WidgetBuildFrame* f = top();
    return f ? f->current.get() : nullptr;
}

void widgetSetCurrentItem(WidgetItem* item) {
    if (WidgetBuildFrame* f = top()) f->current = item;
}

f32 widgetRowWidth() {
    const WidgetBuildFrame* f = top();
    return f ? f->spanX1 - f->spanX0 : 0.0f;
}

// Replaces the hint with the same glyph, else takes the first empty slot. If the slots all hold
// other glyphs, the hint is dropped.
void widgetSetHint(i32 glyph, const char* text, i32 kind, WidgetFn fn) {
    Widget* w = widgetBuilding();
    if (!w) return;
    WidgetHint* slot = nullptr;
    for (WidgetHint& h : w->hints)
        if (h.glyph == glyph) {
            slot = &h;
            break;
        }
    if (!slot)
        for (WidgetHint& h : w->hints)
            if (h.glyph == -1) {
                slot = &h;
                break;
            }
    if (!slot) return;
    slot->glyph = glyph;
    slot->text = text;
    slot->kind = kind;
    slot->fn = fn;
}
