// The value part of a menu item: a list of choices shown after the label between a left and
// a right arrow, stepped by select, by left and right, or by the pointer.
#include "frontend/widget.h"

#include "core/font.h"
#include "core/gui.h"
#include "platform/win32_dl.h"

#include <cmath>

namespace {

// Divided by 16, this is the square from texel 64, 32 to texel 95, 63.
constexpr i16 ARROW_U0 = 1024, ARROW_V0 = 512, ARROW_U1 = 1520, ARROW_V1 = 1008;   // sixteenths of a texel

// Clamps before the cast, since converting an out-of-range float to an integer is undefined. The
// negated test also sends NaN to 0.
u32 byteOf(f32 v) {
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<u32>(v);
}

// The panel's own style comes before the current one, and the title flag wins when both font flags
// are set.
i32 valueFontFor(const Widget* w, u32 flags) {
    const MenuLayoutStyle* ls = w && w->layoutStyle ? w->layoutStyle.get() : menuStyleCurrentLayout();
    if (!ls) return FONT_DEFAULT_STYLE;
    if (flags & WI_TITLE_FONT) return ls->valueFontTitle;
    if (flags & WI_SMALL_FONT) return ls->valueFontSmall;
    return ls->valueFontItem;
}

// The panel neither takes input itself nor shares it, and is never drawn dimmed otherwise.
bool takesNoInput(const Widget* w) {
    if (w->panelFlags & (WP_UNDIMMED | WP_UNDIMMED2)) return false;
    if (widgetIsActive(w)) return false;
    const Widget* deepest = widgetDeepestFocus(const_cast<Widget*>(w));
    // A panel that shares input still counts as taking it while the deepest focus is its direct
    // child; a deeper descendant does not count.
    return !((w->panelFlags & WP_SHARE_INPUT) && deepest != w && deepest->parent.get() == w);
}

}  // namespace

void guiDrawArrowLeft(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    dlSetTexture(guiGetSpriteTexture(GUI_ROW_BUTTONS));
    // U runs from high to low, which mirrors the picture used for the right arrow.
    dlDrawVavRectF(x0, y0, x1, y1, ARROW_U1, ARROW_V0, ARROW_U0, ARROW_V1, colour);
}

void guiDrawArrowRight(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    dlSetTexture(guiGetSpriteTexture(GUI_ROW_BUTTONS));
    dlDrawVavRectF(x0, y0, x1, y1, ARROW_U0, ARROW_V0, ARROW_U1, ARROW_V1, colour);
}

// A null item stands for the one being built. Font and alignment are resolved here once, so later
// changes to the panel's style do not reach this value.
void widgetSetValueKind(WidgetItem* item, i32 kind, u32 flags, f32 height) {
    WidgetBuildFrame* f = widgetBuildTop();
    if (!item) item = widgetCurrentItem();
    if (!item) return;
    const Widget* w = item->owner;
    item->valueKind = kind;
    u32 vf = flags;
    if (f && f->placement == 1) vf |= WV_ADD_TEXT_HEIGHT;
    vf |= item->flags & WI_CENTRE_Y;
    item->valueFont = valueFontFor(w, vf);
    // Under placements 1 and 2 the build frame's gap becomes part of the value's height.
    item->valueHeight = height + (f && (f->placement == 1 || f->placement == 2) ? f->gap : 0.0f);
    // Starts from the panel's alignment, which an explicit flag overrides; left wins over right
    // and right over centre.
    i32 layout = w && w->layoutStyle ? w->layoutStyle->align : 0;
    if (vf & WI_ALIGN_LEFT) layout = 0;
    else if (vf & WI_ALIGN_RIGHT) layout = 1;
    else if (vf & WI_ALIGN_CENTRE) layout = 2;
    // The alignment now lives in valueLayout, so its bits are dropped before the rest is merged
    // into valueFlags. That merge keeps bits set by earlier calls.
    vf &= ~(WI_ALIGN_LEFT | WI_ALIGN_RIGHT | WI_ALIGN_CENTRE);
    item->valueFlags |= vf;
    item->valueLayout = layout;
    const f32 left = w ? w->marginLeft : 0.0f, right = w ? w->marginRight : 0.0f;
    // Layout 1 anchors at the item's right edge, and widgetDrawValue then shifts left by the drawn
    // width. Other layouts start at the left margin.
    item->valueOffsetX = layout == 1 ? item->width - right : left;
    if (kind == 3) item->flags |= 0x4;
}

void widgetSetChoiceValue(u32 flags, f32 height) { widgetSetValueKind(nullptr, 1, flags, height); }

f32 itemValueTextHeight(const WidgetItem* item) {
    if (!item || item->valueKind != 1) return 0.0f;
    const i32 font = textSetFont(item->valueFont);
    // The line height is in pixels, and invScaleY brings it back to the layout units that
    // valueHeight uses.
    const f32 h = textLineHeight() * guiLayout.invScaleY;
    textSetFont(font);
    return h;
}

// Fills r with left, top, right and bottom in pixels. All sums are done in layout units first and
// then scaled.
void itemValueRect(const Widget* w, const WidgetItem* item, f32* r) {
    f32 y = w->placedY + item->valueY;
    if ((item->valueFlags & 0x40) || (item->flags & WI_SCROLLED)) y += w->scrollTop - w->scrollOffset;
    // Half the spare height goes above the text: a height of 20 with text of 12 moves it down by
    // 4.
    if (item->valueFlags & WV_CENTRE_Y) y += (item->valueHeight - itemValueTextHeight(item)) * 0.5f;
    const f32 x = w->placedX + item->valueX + item->valueOffsetX;
    r[0] = guiLayout.originX + guiLayout.scaleX * x;
    r[1] = guiLayout.originY + guiLayout.scaleY * y;
    r[2] = r[0] + guiLayout.scaleX * item->valueWidth;
    r[3] = guiLayout.originY + guiLayout.scaleY * (y + item->valueHeight);
}

void itemActivateValue(WidgetItem* item) {
    if (item && item->valueKind == 1) itemNextChoice(item);
}

void widgetDrawValue(Widget* w, WidgetItem* item) {
    if (!w || !item || item->valueKind != 1) return;
    // Blend mode, depth mode and font are saved here and put back at the end, so a new early
    // return in between would leak them into later drawing.
    const i32 blend = dlSetBlendMode(1);
    const i32 depth = dlSetDepthMode(0);
    widgetScissorItem(w, item);
    const i32 font = textSetFont(item->valueFont);
    // Arrow side in pixels: 4 less than the line height, so the 2 pixel offset below centres it on
    // the line.
    const f32 a = textLineHeight() - 4.0f;

    // Arrow states: 0 plain, 1 selected, 2 its key held, 3 greyed or without input.
    i32 left = 0, right = 0;
    const bool noInput = takesNoInput(w);
    // The order decides: a panel without input overrides selection, and a selected item shows its
    // arrows as selected even when greyed.
    if (noInput) {
        left = right = 3;
    } else if (w->selected.get() == item) {
        left = (w->keysHeld & 0x4) ? 2 : 1;
        right = (w->keysHeld & 0x8) ? 2 : 1;
    } else if (item->flags & WI_GREYED) {
        left = right = 3;
    }
    auto arrowColour = [w, item](i32 state) {
        const u32 c = itemTextColour(item, state);
        // The colour's low byte is alpha, and only that byte is scaled by the panel's fade.
        return (c & 0xFFFFFF00u) | byteOf(static_cast<f32>(c & 0xFF) * w->fade);
    };

    const ItemChoice* choice = itemCurrentChoice(item);
    const char* text = choice ? choice->text.get() : nullptr;
    const f32 tw = text ? textWidth(text) : 0.0f;
    f32 r[4];
    itemValueRect(w, item, r);
    f32 x = r[0];
    const f32 y = r[1];
    // Arrow, 4 pixels, text, 4 pixels, arrow: with text 50 wide and arrows of 12 the shift is 82,
    // which puts the right arrow's outer edge on the anchor.
    if (item->valueLayout == 1) x -= tw + 2.0f * a + 8.0f;
    guiDrawArrowLeft(x, y + 2.0f, x + a, y + 2.0f + a, arrowColour(left));
    guiDrawArrowRight(x + tw + a + 8.0f, y + 2.0f, x + tw + 2.0f * a + 8.0f, y + 2.0f + a, arrowColour(right));

    if (text) {
        u32 colour, outline;
        itemColours(w, item, &colour, &outline);
        if (noInput && (choice->flags & 8)) colour = (colour & 0xFFFFFF00u) | byteOf(w->fade * 64.0f);
        if (item->valueFlags & WV_HIGHLIGHT) {
            const f32 h = item->valueHighlight;
            // A highlight of 0 gives 127, 127, 127 and one of 1 gives 95, 31, 31, so the text
            // turns from grey to red.
            const u32 red = byteOf(127.0f - 32.0f * h), gb = byteOf(127.0f - 96.0f * h);
            colour = red << 24 | gb << 16 | gb << 8 | byteOf(127.0f * w->fade);
        }
        if (w->selected.get() == item) textDrawOutlined(x + a + 4.0f, y, text, colour, outline);
        else textDraw(x + a + 4.0f, y, text, colour);
    }
    textSetFont(font);
    dlSetDepthMode(depth);
    dlSetBlendMode(blend);
}
