// Scrolling, clipping and drawing of panels: the smooth scroll of a panel's scrolled area,
// the clip rectangles of panels and items (computed once per update, only read by the
// draw), the panel background, item bars and texts, scroll bar and arrows, the button-hint
// bar, and the texture mode in which the whole tree is painted into the kit's render
// texture and then shown.
#include "frontend/widget.h"

#include "core/colour.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/rtpaint.h"
#include "core/time.h"
#include "core/view.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "platform/win32_log.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 TWO_PI = 6.28318530718f;
constexpr i32 SPRITE_BAR = 0;
constexpr i32 SPRITE_CORNER = 31;
constexpr i32 SPRITE_SCROLL_ARROW = 258;
constexpr u32 HINT_BRIGHT = 0x646464u, HINT_DIM = 0x282828u;
constexpr u32 HINT_TEXT_MAX = 255;

bool selectableKind(i32 kind) { return kind == ITEM_PLAIN || kind == ITEM_TEXT || kind == ITEM_CUSTOM; }

// Null or an out-of-range controller falls back to context 0, so the result can index guiContexts
// without a further check.
i32 contextIndex(const Widget* w) {
    const i32 c = w ? w->controller : 0;
    return c >= 0 && c < GUI_CONTEXT_COUNT ? c : 0;
}

// The negated comparison sends NaN to 0 along with zero and negative values. Fractions are cut
// off, not rounded: 254.9 gives 254, and 255 or more gives 255.
u32 byteOf(f32 v) {
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<u32>(v);
}

// The alpha byte times f, kept within a byte.
u32 scaledAlpha(u32 c, f32 f) { return (c & 0xFFFFFF00u) | byteOf(static_cast<f32>(c & 0xFF) * f); }
u32 withAlpha(u32 c, u32 a) { return (c & 0xFFFFFF00u) | (a & 0xFF); }
// The shift also moves each channel's lowest bit into the top bit of the channel below it. The
// 0x7F masks drop those strays, and the alpha byte is put back unshifted: 0xFF8040C8 becomes
// 0x7F4020C8.
u32 halfRgb(u32 c) { return ((c >> 1) & 0x7F7F7F00u) | (c & 0xFF); }
u32 mixRgb(u32 a, u32 b) {  // half-way, alpha of a
    u32 out = a & 0xFF;
    for (i32 s = 8; s < 32; s += 8) out |= (((a >> s & 0xFF) + (b >> s & 0xFF)) >> 1) << s;
    return out;
}

// The drawing API's gradient takes colours byte-reversed.
void gradient(f32 x0, f32 y0, f32 x1, f32 y1, u32 tl, u32 tr, u32 bl, u32 br) {
    dlDrawRectGradF(x0, y0, x1, y1, __builtin_bswap32(tl), __builtin_bswap32(tr), __builtin_bswap32(bl),
                    __builtin_bswap32(br));
}

// Texture coordinates count sixteen units to a texel and must fit an i16, so 2047 texels (32752)
// is the largest size that converts without overflow.
i16 texel(i32 n) { return static_cast<i16>(n * 16); }

// Binds a UI sprite and gives its texel size (1 x 1 without a texture).
void bindSprite(i32 row, i32* w, i32* h) {
    const i32 t = guiGetSpriteTexture(row);
    dlSetTexture(t);
    *w = t >= 0 ? dlGetTextureWidth(t) : 1;
    *h = t >= 0 ? dlGetTextureHeight(t) : 1;
}

void spriteRect(i32 row, f32 x0, f32 y0, f32 x1, f32 y1, u32 colour, bool flipV = false) {
    i32 tw, th;
    bindSprite(row, &tw, &th);
    // Swapping the two v ends turns the sprite upside down, which lets one arrow image serve both
    // scroll directions.
    const i16 v0 = flipV ? texel(th) : 0, v1 = flipV ? 0 : texel(th);
    dlDrawVavRectF(x0, y0, x1, y1, 0, v0, texel(tw), v1, colour);
}

i32 toInt(f32 v) { return static_cast<i32>(std::floor(v)); }
void scissorRect(f32 x0, f32 y0, f32 x1, f32 y1) { dlSetScissor(toInt(x0), toInt(y0), toInt(x1) - 1, toInt(y1) - 1); }

f32 clockSeconds() { return static_cast<f32>(realTicks) * (1.0f / TIME_TICKS_PER_SECOND); }
// One full swing per second between -1 and 1. Callers rescale it to the range of brightness they
// want.
f32 pulseSine() { return std::sin(TWO_PI * clockSeconds()); }

const MenuColourSet* coloursOf(const Widget* w) { return w ? w->colourSet.get() : nullptr; }

// scrollTop and scrollBottom are layout units measured from the panel's placedY, so both
// conversions add placedY before scaling to pixels.
f32 scrollTopPixels(const Widget* w) { return guiLayout.originY + guiLayout.scaleY * (w->placedY + w->scrollTop); }
f32 scrollBottomPixels(const Widget* w) {
    return guiLayout.originY + guiLayout.scaleY * (w->placedY + w->scrollBottom);
}

bool contentFits(const Widget* w) { return w->scrollContent <= widgetVisibleHeight(w); }

// Keeps a scroll target between 0 and the scroll range. When the content fits, the range is 0 and
// every request ends at 0.
f32 clampTarget(const Widget* w, f32 y) {
    const f32 top = widgetScrollRange(w);
    return y < 0.0f ? 0.0f : y > top ? top : y;
}

// Size of the surface being painted now, which is the render texture in texture mode and the
// screen otherwise. widgetDraw uses it to open the scissor again.
void textureSize(f32* w, f32* h) {
    if (guiIsTextureMode()) {
        *w = static_cast<f32>(WIDGET_TEXTURE_SIZE);
        *h = static_cast<f32>(WIDGET_TEXTURE_LAYOUT_HEIGHT);
    } else {
        *w = static_cast<f32>(dlScreenWidth());
        *h = static_cast<f32>(dlScreenHeight());
    }
}

}  // namespace

// ---- Scrolling -----------------------------------------------------------------------------

f32 widgetVisibleHeight(const Widget* w) { return w ? w->scrollBottom - w->scrollTop : 0.0f; }

// The largest useful offset, at which the end of the content meets the bottom of the visible area:
// content 500 with 300 visible gives 200. Content shorter than the area gives 0, never a negative
// range.
f32 widgetScrollRange(const Widget* w) {
    if (!w) return 0.0f;
    const f32 top = w->scrollContent - widgetVisibleHeight(w);
    return top > 0.0f ? top : 0.0f;
}

// Moves scrollOffset one frame towards scrollTarget. The other scroll functions mostly set only
// the target and leave the movement to this step.
void widgetScrollStep(Widget* w) {
    if (!w) return;
    f32 speed = w->scrollBaseSpeed;
    const f32 distance = std::fabs(w->scrollTarget - w->scrollOffset);
    // Far from the target the speed follows the remaining distance, so the scroll slows as it
    // closes in. Within 3 units the base speed takes over, because a speed tied to the distance
    // would keep shrinking near the end. The scrollTime test also keeps the division off zero.
    if (!(w->panelFlags & WP_CONSTANT_SCROLL) && distance > 3.0f && w->scrollContent != widgetVisibleHeight(w) &&
        w->scrollTime != 0.0f)
        speed = distance / w->scrollTime / TIME_TICKS_PER_SECOND;
    w->scrollSpeed = speed;
    const f32 step = speed * frameStepF;
    // Clamping to the target prevents overshoot and makes the offset end exactly equal to it.
    // widgetScrollKeys compares the two for equality and would stay blocked if they only came
    // close.
    if (w->scrollOffset < w->scrollTarget) w->scrollOffset = std::fmin(w->scrollOffset + step, w->scrollTarget);
    else if (w->scrollOffset > w->scrollTarget) w->scrollOffset = std::fmax(w->scrollOffset - step, w->scrollTarget);
    w->scrollPixels = guiLayout.scaleY * w->scrollOffset;
}

// Moves the target just far enough to show the item with some margin, and leaves it alone if the
// item already fits. It compares against scrollTarget, not scrollOffset, so a scroll still under
// way does not disturb the choice. Items outside the scrolled area are ignored.
void widgetScrollToItem(Widget* w, WidgetItem* item) {
    if (!w || !item || !(item->flags & WI_SCROLLED)) return;
    const f32 visible = widgetVisibleHeight(w);
    // The margin is the item's own height but at most a third of the visible area, so a tall item
    // cannot demand more room around it than the area can give.
    const f32 margin = std::fmin(item->height, visible / 3.0f);
    f32 lead = 0.0f;
    // Adds up the rows that come before the first selectable item, such as headings. Height is
    // added only where endsRow is set, so a row of several items counts once. Taking this lead off
    // the upper limit lets headings scroll back into view when the selection returns to the top.
    for (const WidgetItem* it = w->items; it; it = it->next) {
        if (!(it->flags & WI_SCROLLED)) continue;
        if (selectableKind(it->kind) && !(it->flags & WI_UNSELECTABLE)) break;
        if (it->endsRow) lead += it->height;
    }
    // With visible 100, target 0, no lead and an item at y 250 of height 20, the margin is 20 and
    // the upper limit 230 is not below the target. The lower edge 290 lies beyond 100, so the
    // target becomes 190, if the range allows it. The upper test comes first and wins when both
    // would apply.
    const f32 above = item->y - margin - lead;
    if (above < w->scrollTarget) w->scrollTarget = clampTarget(w, above);
    else if (item->y + item->height + margin > w->scrollTarget + visible)
        w->scrollTarget = clampTarget(w, item->y + item->height + margin - visible);
}

// Brings the selection into view at once, without the smooth scroll, and sets its highlight to
// full. With nothing selected it still jumps to the present target.
void widgetShowSelection(Widget* w) {
    if (!w) return;
    if (w->selected) {
        widgetScrollToItem(w, w->selected);
        w->selected->highlight = 1.0f;
    }
    w->scrollOffset = w->scrollTarget;
}

void widgetScrollSnap(Widget* w) {
    if (w) w->scrollOffset = w->scrollTarget;
}

void widgetSetScrollTarget(Widget* w, f32 y) {
    if (w) w->scrollTarget = clampTarget(w, y);
}

// Puts the point at fraction f of the content in the middle of the visible area: f 0.5 with
// content 1000 and 200 visible gives 400. Near either end the clamp wins over centring.
void widgetScrollToFraction(Widget* w, f32 f) {
    if (w) w->scrollTarget = clampTarget(w, f * w->scrollContent - widgetVisibleHeight(w) * 0.5f);
}

// Pages by nine tenths of the visible height so that a strip of the old page stays in sight, and
// wraps to the top from within 2 units of the end. With 100 visible and a range of 200 the targets
// run 0, 90, 180, 200, 0.
void widgetPageDown(Widget* w) {
    if (!w) return;
    if (w->scrollTarget >= widgetScrollRange(w) - 2.0f) w->scrollTarget = 0.0f;
    else w->scrollTarget = clampTarget(w, w->scrollTarget + 0.9f * widgetVisibleHeight(w));
}

void widgetResetScroll(Widget* w) {
    if (!w) return;
    w->scrollOffset = w->scrollTarget = w->scrollPixels = 0.0f;
}

// Accepts a new step only when the previous scroll has arrived, so a held key repeats at the pace
// of the scrolling instead of piling up targets.
void widgetScrollKeys(Widget* w) {
    if (!w || w->scrollOffset != w->scrollTarget) return;
    const GuiContext& ctx = guiContexts[contextIndex(w)];
    f32 dir = 0.0f;
    // In list panels bit 0x2 scrolls down and bit 0x1 up, and down wins if both are held.
    if (w->panelFlags & WP_LIST) {
        if (w->keysHeld & 0x2) dir = 1.0f;
        else if (w->keysHeld & 0x1) dir = -1.0f;
    }
    // Tried only if the list keys gave no direction. While 0x10 is held, selectedId -4 scrolls
    // down and -3 up; these are the ids for which widgetDrawScrollBar brightens the track.
    if (dir == 0.0f && ctx.pointerMode && !(w->panelFlags & WP_KEYS_IN_POINTER_MODE) && (w->keysHeld & 0x10)) {
        if (w->selectedId == -4) dir = 1.0f;
        else if (w->selectedId == -3) dir = -1.0f;
    }
    if (dir != 0.0f) w->scrollTarget = clampTarget(w, w->scrollOffset + dir * w->scrollStep);
}

// ---- Clipping ------------------------------------------------------------------------------

void widgetItemPixelRect(const Widget* w, const WidgetItem* it, f32* r) {
    // Scrolled items keep y relative to the top of the scrolled area, the others relative to the
    // panel. With scrollTop 40 and offset 25, a scrolled item at y 100 lies 115 units below
    // placedY.
    const f32 scrolled = (it->flags & WI_SCROLLED) ? w->scrollTop - w->scrollOffset : 0.0f;
    r[0] = w->pixel[0] + guiLayout.scaleX * it->x;
    r[1] = guiLayout.originY + guiLayout.scaleY * (w->placedY + it->y + scrolled);
    r[2] = r[0] + guiLayout.scaleX * it->width;
    r[3] = r[1] + guiLayout.scaleY * it->height;
}

// Must run after the scroll offset and the panel's pixel rectangle are settled. The draw works out
// item rectangles afresh from scrollOffset but takes the clip rectangles as stored here, so a
// later change would leave the two out of step.
void widgetClip(Widget* w) {
    if (!w) return;
    const Viewport* v = g_viewCurrent;
    f32* c = w->clip;
    c[0] = std::fmax(w->pixel[0], static_cast<f32>(v->x0));
    c[1] = std::fmax(w->pixel[1], static_cast<f32>(v->y0));
    // pixel holds x, y, width and height, while clip holds four edges. The viewport's x1 and y1
    // are the last pixels inside it, so one is added to get the outer edge.
    c[2] = std::fmin(w->pixel[0] + w->pixel[2], static_cast<f32>(v->x1 + 1));
    c[3] = std::fmin(w->pixel[1] + w->pixel[3], static_cast<f32>(v->y1 + 1));
    // Anything no more than one pixel wide or high counts as clipped. The items are flagged here
    // because the loop below is skipped, and their stored rectangles keep their former values.
    if (c[2] <= c[0] + 1.0f || c[3] <= c[1] + 1.0f) {
        w->stateFlags |= WSF_CLIPPED;
        for (WidgetItem* it = w->items; it; it = it->next) it->flags |= WI_CLIPPED;
        return;
    }
    w->stateFlags &= ~WSF_CLIPPED;
    const f32 areaTop = scrollTopPixels(w) + 1.0f, areaBottom = scrollBottomPixels(w);
    for (WidgetItem* it = w->items; it; it = it->next) {
        f32 r[4];
        widgetItemPixelRect(w, it, r);
        r[0] = std::fmax(r[0], c[0]);
        r[1] = std::fmax(r[1], c[1]);
        r[2] = std::fmin(r[2], c[2]);
        r[3] = std::fmin(r[3], c[3]);
        // Scrolled items are also cut to the scrolled area, so they do not run over fixed items
        // above or below it.
        if (it->flags & WI_SCROLLED) {
            r[1] = std::fmax(r[1], areaTop);
            r[3] = std::fmin(r[3], areaBottom);
        }
        // The rectangle is stored even when it is empty or inverted, so test WI_CLIPPED before
        // using it. The flag is set or cleared on each pass, which lets an item reappear when it
        // scrolls back into view.
        std::memcpy(it->clip, r, sizeof r);
        if (r[2] <= r[0] + 1.0f || r[3] <= r[1] + 1.0f) it->flags |= WI_CLIPPED;
        else it->flags &= ~WI_CLIPPED;
    }
}

// ---- Scroll-bar geometry -------------------------------------------------------------------

i32 widgetBarGeometry(const Widget* w, WidgetBarGeometry* g) {
    // Cleared before the first test, so a caller that gets 0 finds zeroes and shown unset. g must
    // not be null.
    std::memset(g, 0, sizeof(WidgetBarGeometry));
    if (!w || contentFits(w) || w->scrollContent <= 0.0f) return 0;
    const MenuLayoutStyle* ls = w->layoutStyle;
    const i32 side = ls ? ls->barSide : 1;
    const f32 o1 = ls ? ls->barOffset1 : -2.5f, o2 = ls ? ls->barOffset2 : 0.0f;
    // The bar hangs on the left or right edge of the clipped panel, with both offsets in layout
    // units from that edge. The swap below puts the edges in order whichever offset is larger.
    const f32 edge = side > 0 ? w->clip[2] : w->clip[0];
    f32 x0 = edge + guiLayout.scaleX * o1, x1 = edge + guiLayout.scaleX * o2;
    if (x1 < x0) std::swap(x0, x1);
    const f32 y0 = scrollTopPixels(w), y1 = scrollBottomPixels(w);
    // The arrow boxes are squares as high as the bar is wide, less the inset, and the track is
    // what remains between them. With width 20 and the bar from 100 to 300, the up box spans 102.5
    // to 117.5 and the track 120 to 280.
    const f32 width = x1 - x0, inset = 2.5f;
    const f32 bar[4] = {x0, y0, x1, y1};
    const f32 up[4] = {x0 + inset, y0 + inset, x1 - inset, y0 + width - inset};
    const f32 down[4] = {x0 + inset, y1 - width + inset, x1 - inset, y1 - inset};
    const f32 track[4] = {x0, y0 + width, x1, y1 - width};
    const f32 span = track[3] - track[1];
    // The thumb covers the visible share of the content. On a track from 120 to 280, content 400
    // with 200 visible and offset 100 gives 0.25 and 0.75, so the thumb runs from 160 to 240. The
    // early return has already ruled out dividing by zero.
    const f32 t0 = w->scrollOffset / w->scrollContent;
    const f32 t1 = (w->scrollOffset + widgetVisibleHeight(w)) / w->scrollContent;
    const f32 thumb[4] = {x0, track[1] + span * t0, x1, track[1] + span * (t1 > 1.0f ? 1.0f : t1)};
    std::memcpy(g->bar, bar, sizeof bar);
    std::memcpy(g->up, up, sizeof up);
    std::memcpy(g->down, down, sizeof down);
    std::memcpy(g->track, track, sizeof track);
    std::memcpy(g->thumb, thumb, sizeof thumb);
    g->shown = 1;
    return 1;
}

// ---- Colours -------------------------------------------------------------------------------

u32 itemTextColour(const WidgetItem* item, i32 pair) {
    // The pairs that itemColours asks for are 0 for normal, 1 for focused, 3 for greyed and 4 for
    // greyed with focus. A missing colour set or a pair outside 0 to 4 gives a neutral grey.
    const MenuColourSet* c = item ? item->colours.get() : nullptr;
    return c && pair >= 0 && pair < 5 ? c->text[pair][0] : 0x7f7f7f7fu;
}

u32 itemOutlineColour(const WidgetItem* item, i32 pair) {
    const MenuColourSet* c = item ? item->colours.get() : nullptr;
    return c && pair >= 0 && pair < 5 ? c->text[pair][1] : 0x7fu;
}

u32 itemBarColour(const WidgetItem* item, i32 n) {
    const MenuColourSet* c = item ? item->colours.get() : nullptr;
    return c && n >= 0 && n < 5 ? c->bar[n] : 0;
}

u32 widgetColour(const Widget* w, i32 n) {
    const MenuColourSet* c = coloursOf(w);
    return c && n >= 0 && n < 5 ? c->widget[n] : 0;
}

u32 widgetFadedColour(const Widget* w, i32 n) { return scaledAlpha(widgetColour(w, n), w ? w->fade : 0.0f); }

i32 itemIsFocused(const WidgetItem* item) {
    const Widget* w = item ? item->owner.get() : nullptr;
    return w && widgetIsActive(w) && w->selected.get() == item ? 1 : 0;
}

i32 itemIsFocusedUnderPopup(const WidgetItem* item) {
    const Widget* w = item ? item->owner.get() : nullptr;
    return w && widgetIsActiveUnderPopup(w) && w->selected.get() == item ? 1 : 0;
}

// A panel counts as dimmed unless it is active, an open popup above it being allowed for, or one
// of the two undimmed flags exempts it. Null counts as not dimmed.
i32 widgetIsDimmed(const Widget* w) {
    if (!w || (w->panelFlags & (WP_UNDIMMED | WP_UNDIMMED2))) return 0;
    return widgetIsActiveUnderPopup(w) ? 0 : 1;
}

// Picks text and outline colours by the first case that fits, so the order of the tests matters:
// greyed comes before focused, and focused before normal. The panel's fade scales the alpha in
// each case.
void itemColours(Widget* w, WidgetItem* item, u32* text, u32* outline) {
    const f32 fade = w->fade;
    const bool dimmed = widgetIsDimmed(w) != 0;
    u32 t, o;
    if ((item->flags & WI_GREYED) && !dimmed) {
        const i32 pair = itemIsFocused(item) ? 4 : 3;
        t = scaledAlpha(itemTextColour(item, pair), fade);
        o = scaledAlpha(itemOutlineColour(item, pair), fade);
    } else if (itemIsFocused(item)) {
        // The sine moves this factor between 0.4 and 1.0 of the fade, so focused text pulses but
        // never vanishes.
        const f32 a = fade * ((pulseSine() + 1.0f) * 0.3f + 0.4f);
        t = scaledAlpha(itemTextColour(item, 1), a);
        o = scaledAlpha(itemOutlineColour(item, 1), a);
    } else if (!dimmed && !(item->flags & WI_GREY_COLOURS)) {
        t = scaledAlpha(itemTextColour(item, 0), fade);
        o = scaledAlpha(itemOutlineColour(item, 0), fade);
        // Text on a plain bar is drawn at half brightness, and its outline is averaged with a dark
        // grey: a black outline channel becomes 0x0A. Alpha is left as it was.
        if (item->flags & WI_BAR) {
            t = halfRgb(t);
            o = mixRgb(o, 0x14141400u | (o & 0xFF));
        }
    } else {
        // Reached by items of dimmed panels and by those marked WI_GREY_COLOURS. They use the
        // normal pair at half brightness with the alpha unchanged, so 0x7f7f7f7f at full fade
        // becomes 0x3f3f3f7f.
        t = halfRgb(scaledAlpha(itemTextColour(item, 0), fade));
        o = halfRgb(scaledAlpha(itemOutlineColour(item, 0), fade));
    }
    *text = t;
    *outline = o;
}

// ---- Pieces --------------------------------------------------------------------------------

void guiDrawArrow(i32 direction, f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    switch (direction) {
    case 0: guiDrawArrowPieceUp(x0, y0, x1, y1, colour); break;
    case 1: guiDrawArrowPieceDown(x0, y0, x1, y1, colour); break;
    case 2: guiDrawArrowPieceLeft(x0, y0, x1, y1, colour); break;
    default: guiDrawArrowPieceRight(x0, y0, x1, y1, colour); break;
    }
}

void widgetScissorItem(Widget*, WidgetItem* item) {
    if (item) scissorRect(item->clip[0], item->clip[1], item->clip[2], item->clip[3]);
}

// The panel's shape written into the destination alpha; later draws in blend mode 8 show
// only inside it.
void widgetDrawFrame(Widget* w, f32 alpha) {
    if (!w) return;
    // Both setters return the former mode, and both are put back at the end. Without that, the
    // caller's next draws would still go out in the mask's modes.
    const i32 writes = dlSetColourWriteMode(3);
    const i32 blend = dlSetBlendMode(14);
    const u32 c = 0xFFFFFF00u | byteOf(alpha);
    const f32 x0 = w->pixel[0], y0 = w->pixel[1], x1 = x0 + w->pixel[2], y1 = y0 + w->pixel[3];
    const MenuLayoutStyle* ls = w->layoutStyle;
    f32 cw = ls ? guiLayout.scaleX * ls->cornerWidth : 0.0f, ch = ls ? guiLayout.scaleY * ls->cornerHeight : 0.0f;
    dlSetTexture(-1);
    if (cw <= 0.0f || ch <= 0.0f) {
        dlDrawRectF(x0, y0, x1, y1, c);
    } else {
        // Corners are limited to half the panel, otherwise opposite corners would overlap and the
        // strips between them would turn inside out on small panels.
        cw = std::fmin(cw, (x1 - x0) * 0.5f);
        ch = std::fmin(ch, (y1 - y0) * 0.5f);
        // The middle band takes the full width, while the top and bottom strips stop short of the
        // corners. No area is covered twice, and the corner sprites fill the four gaps.
        dlDrawRectF(x0, y0 + ch, x1, y1 - ch, c);
        dlDrawRectF(x0 + cw, y0, x1 - cw, y0 + ch, c);
        dlDrawRectF(x0 + cw, y1 - ch, x1 - cw, y1, c);
        i32 tw, th;
        bindSprite(SPRITE_CORNER, &tw, &th);
        const i16 u = texel(tw), v = texel(th);
        // A single corner sprite serves all four places. Swapping the u ends, the v ends or both
        // mirrors it for the other corners.
        dlDrawVavRectF(x0, y0, x0 + cw, y0 + ch, 0, 0, u, v, c);
        dlDrawVavRectF(x1 - cw, y0, x1, y0 + ch, u, 0, 0, v, c);
        dlDrawVavRectF(x0, y1 - ch, x0 + cw, y1, 0, v, u, 0, c);
        dlDrawVavRectF(x1 - cw, y1 - ch, x1, y1, u, v, 0, 0, c);
    }
    dlSetBlendMode(blend);
    dlSetColourWriteMode(writes);
}

void widgetDrawButtonBox(Widget* w, const f32* r) {
    if (!w || !r) return;
    const MenuColourSet* cs = coloursOf(w);
    const u32 upper = cs ? cs->buttonUpper : 0, lower = cs ? cs->buttonLower : 0;
    // Only the alpha follows the fade. The colour channels are raised by 1.4 and stop at 255, so
    // 100 becomes 140 and 200 becomes 255.
    auto tone = [w](u32 c) {
        u32 out = byteOf(static_cast<f32>(c & 0xFF) * w->fade);
        for (i32 s = 8; s < 32; s += 8) out |= std::min<u32>(byteOf(static_cast<f32>(c >> s & 0xFF) * 1.4f), 0xFF) << s;
        return out;
    };
    const u32 a = tone(upper), b = tone(lower);
    gradient(r[0], r[1], r[2], r[3], a, a, b, b);
    // The same gradient is laid over the first one, two pixels further in. No blend mode is set
    // here, so the caller's stays in force for both.
    gradient(r[0] + 2.0f, r[1] + 2.0f, r[2] - 2.0f, r[3] - 2.0f, a, a, b, b);
}

namespace {

// The bar behind an item: the selection bar pulses, the plain bar does not.
void drawItemBar(Widget* w, WidgetItem* it, const f32* r, f32 alphaFactor) {
    const MenuColourSet* cs = coloursOf(w);
    const u32 fill = cs ? cs->itemBarFill : 0, upperC = cs ? cs->itemBarUpper : 0, lowerC = cs ? cs->itemBarLower : 0;
    const u32 barAlpha = byteOf(static_cast<f32>(fill & 0xFF) * alphaFactor);
    const u32 fillC = withAlpha(fill, barAlpha);
    i32 tw, th;
    // In a half panel the bar reaches from the side of the view to the divider instead of covering
    // just the item.
    if (w->panelFlags & (WP_LEFT_HALF | WP_RIGHT_HALF)) {
        const f32 divider = guiLayout.originX + guiLayout.scaleX * w->dividerX;
        const f32 viewW = guiContexts[contextIndex(w)].viewRect[2];
        const bool left = (w->panelFlags & WP_LEFT_HALF) != 0;
        const f32 x0 = left ? 0.0f : divider, x1 = left ? divider : viewW;
        const f32 y0 = r[1], y1 = r[3] - 1.0f;
        // The span flags let the bar run past the item's clip rectangle to the full end on that
        // side. Its top and bottom stay within the clip.
        const f32 s0 = (it->flags & WI_SPAN_LEFT) ? x0 : it->clip[0];
        const f32 s1 = (it->flags & WI_SPAN_RIGHT) ? x1 : it->clip[2];
        scissorRect(s0, it->clip[1], s1, it->clip[3]);
        // The mask has to be written before the switch to blend mode 8, which reads it. The bar
        // sprite is bound afterwards because drawing the mask changes the texture.
        widgetDrawFrame(w, static_cast<f32>(barAlpha));
        i32 blend = dlSetBlendMode(8);
        bindSprite(SPRITE_BAR, &tw, &th);
        dlDrawVavRectF(x0, y0, x1, y1, 0, 0, texel(tw), texel(th), fillC);
        dlSetBlendMode(6);
        dlSetTexture(-1);
        const bool choices = it->choiceCount > 0;
        // An item with choices gets no upright line on the divider side, left or right, so the bar
        // stays open towards the other half.
        if (!(choices && !left)) dlDrawLineF(x0, y0, x0, y1, withAlpha(upperC, barAlpha));
        if (!(choices && left)) dlDrawLineF(x1, y0, x1, y1, withAlpha(lowerC, barAlpha));
        dlDrawLineF(x0, y0, x1, y0, withAlpha(upperC, barAlpha));
        dlDrawLineF(x0, y1 - 2.0f, x1, y1 - 2.0f, withAlpha(lowerC, barAlpha));
        if (choices) {
            // A band from the divider to the item's far edge, fading out towards the edge.
            dlSetBlendMode(1);
            const f32 far = left ? r[0] : r[2];
            const f32 bx0 = left ? far : divider, bx1 = left ? divider : far;
            // Alpha is 127 at the divider and 0 at the far end. The divider is the right end of a
            // left panel and the left end of a right one, so the two corner colours change roles
            // with the side.
            auto at = [left](u32 rgb, bool dividerSide) { return (rgb << 8) | (dividerSide ? 127u : 0u); };
            const u32 a0 = at(0x28282d, !left), a1 = at(0x28282d, left);
            gradient(bx0, y0, bx1, y1, a0, a1, a0, a1);
            // A lighter line one pixel high along the top and a darker one along the bottom give
            // the band a raised edge, with the same fade as the band.
            gradient(bx0, y0, bx1, y0 + 1.0f, at(0x414141, !left), at(0x414141, left), at(0x414141, !left),
                     at(0x414141, left));
            gradient(bx0, y1 - 1.0f, bx1, y1, at(0x141414, !left), at(0x141414, left), at(0x141414, !left),
                     at(0x141414, left));
        }
        dlSetBlendMode(blend);
        // The scissor was widened for the bar, and the item's own drawing and text come next, so
        // its clip rectangle is set again.
        widgetScissorItem(w, it);
        return;
    }
    widgetDrawFrame(w, static_cast<f32>(barAlpha));
    const i32 blend = dlSetBlendMode(8);
    bindSprite(SPRITE_BAR, &tw, &th);
    dlDrawVavRectF(r[0], r[1], r[2], r[3], 0, 0, texel(tw), texel(th), fillC);
    dlSetBlendMode(blend);
}

void drawItemText(Widget* w, WidgetItem* it, const f32* r) {
    if (it->flags & WI_NO_TEXT) return;
    u32 text, outline;
    itemColours(w, it, &text, &outline);
    const i32 font = textSetFont(it->font);
    const u32 align = textAlign;
    f32 x = guiLayout.scaleX * it->textX + r[0];
    const f32 y = guiLayout.scaleY * it->textY + r[1];
    f32 wrap = guiLayout.scaleX * it->wrapWidth;
    if (it->align == 1) {
        textAlign = TEXT_ALIGN_RIGHT;
    } else if (it->align == 2) {
        // Centred text is centred within wrapWidth, or within the whole item if that is zero. The
        // resulting textX is written back to the item, replacing what was there: width 200 with
        // wrapWidth 120 gives 40.
        const f32 width = it->wrapWidth > 0.0f ? it->wrapWidth : it->width;
        it->textX = (it->width - width) * 0.5f;
        x = guiLayout.scaleX * it->textX + r[0];
        wrap = guiLayout.scaleX * width;
        textAlign = TEXT_ALIGN_CENTRE;
    }
    // The fade is left to handle the edges here, so the scissor is opened to the whole view. The
    // text gets a band one line high at the top and at the bottom of the scrolled area, then the
    // item's scissor returns.
    if (it->flags & WI_FADE_EDGES) {
        const GuiContext& ctx = guiContexts[contextIndex(w)];
        scissorRect(ctx.viewRect[0], ctx.viewRect[1], ctx.viewRect[2], ctx.viewRect[3]);
        const f32 top = scrollTopPixels(w), bottom = scrollBottomPixels(w), line = textLineHeight();
        textDrawFade(x, y, wrap, it->text, text, top, top + line, bottom - line, bottom);
        widgetScissorItem(w, it);
    } else {
        textDrawWrappedOutlined(x, y, wrap, it->text, text, outline);
    }
    // Alignment and font are shared text state, so both are put back for whoever draws text next.
    textAlign = align;
    textSetFont(font);
}

void drawScrollArrows(Widget* w) {
    if (w->panelFlags & WP_NO_ARROWS) return;
    const bool small = (w->panelFlags & WP_SMALL_ARROWS) != 0;
    const f32 aw = small ? 24.0f : 32.0f, ah = small ? 8.0f : 16.0f, gap = small ? 14.0f : 8.0f;
    const u32 colour = 0x20262a00u | byteOf(w->fade * 127.0f);
    // The item loop leaves the last item's scissor set, which would cut the arrows off.
    scissorRect(w->clip[0], w->clip[1], w->clip[2], w->clip[3]);
    const i32 blend = dlSetBlendMode(1);
    const f32 x1 = w->clip[2] - 4.0f, x0 = x1 - aw;
    // Each arrow appears only if there is content left in its direction, so at the top only the
    // lower one shows and at the end only the upper one.
    if (w->scrollOffset > 0.0f) {
        const f32 y = scrollTopPixels(w) + gap;
        spriteRect(SPRITE_SCROLL_ARROW, x0, y, x1, y + ah, colour);
    }
    if (w->scrollOffset < widgetScrollRange(w)) {
        const f32 y = scrollBottomPixels(w) - gap;
        spriteRect(SPRITE_SCROLL_ARROW, x0, y - ah, x1, y, colour, true);
    }
    dlSetBlendMode(blend);
}

u32 brighten(u32 c, f32 f) {
    u32 out = c & 0xFF;
    for (i32 s = 8; s < 32; s += 8) out |= byteOf(static_cast<f32>(c >> s & 0xFF) * f) << s;
    return out;
}

}  // namespace

void widgetDrawScrollBar(Widget* w) {
    WidgetBarGeometry g;
    if (!w || !widgetBarGeometry(w, &g)) return;
    const MenuColourSet* cs = coloursOf(w);
    const i32 pairSide = w->layoutStyle && w->layoutStyle->barSide != 0 ? 1 : 0;
    const u32 start = scaledAlpha(cs ? cs->trackStart[pairSide] : 0x7f7f7f7fu, w->fade);
    const u32 end = scaledAlpha(cs ? cs->trackEnd[pairSide] : 0x7f7f7f7fu, w->fade);
    const u32 arrow = scaledAlpha(cs ? cs->arrow : 0x7fu, w->fade);
    const f32 factor = cs ? cs->brighten : 1.0f;
    const f32 span = g.track[3] - g.track[1];
    // Positions of the thumb's ends along the track: a thumb from 160 to 240 on a track from 120
    // to 280 gives 0.25 and 0.75. They choose the thumb's colours, and an empty track falls back
    // to 0 and 1.
    const f32 f0 = span > 0.0f ? (g.thumb[1] - g.track[1]) / span : 0.0f;
    const f32 f1 = span > 0.0f ? (g.thumb[3] - g.track[1]) / span : 1.0f;
    u32 thumbA = colLerp(end, start, f0), thumbB = colLerp(end, start, f1);
    u32 trackA = start, trackB = end;
    // The thumb stays bright during a drag even if the selected id is no longer -2.
    if (w->selectedId == -2 || w->drag == -2) thumbA = brighten(thumbA, factor), thumbB = brighten(thumbB, factor);
    if (w->selectedId == -3 || w->selectedId == -4) trackA = brighten(trackA, factor), trackB = brighten(trackB, factor);
    scissorRect(g.bar[0], g.bar[1], g.bar[2], g.bar[3]);
    const i32 blend = dlSetBlendMode(1);
    i32 tw, th;
    bindSprite(SPRITE_BAR, &tw, &th);
    dlDrawVavRectF(g.bar[0], g.bar[1], g.bar[2], g.bar[3], 0, 0, texel(tw), texel(th), byteOf(w->fade * 127.0f));
    dlSetTexture(-1);
    gradient(g.bar[0] + 1.0f, g.bar[1] + 2.0f, g.bar[2] - 1.0f, g.bar[3] - 2.0f, trackA, trackA, trackB, trackB);
    dlDrawRectF(g.bar[0] + 3.0f, g.bar[1] + 2.0f, g.bar[2] - 3.0f, g.bar[3] - 2.0f, byteOf(w->fade * 80.0f));
    guiDrawArrow(0, g.up[0], g.up[1], g.up[2], g.up[3], arrow);
    guiDrawArrow(1, g.down[0], g.down[1], g.down[2], g.down[3], arrow);
    dlSetTexture(-1);
    gradient(g.thumb[0] + 4.0f, g.thumb[1] + 1.0f, g.thumb[2] - 4.0f, g.thumb[3] - 1.0f, thumbA, thumbA, thumbB,
             thumbB);
    dlSetBlendMode(blend);
}

void widgetDrawSeparator(Widget* w, WidgetItem*, const f32* r) {
    // Flooring the middle puts the first line on a whole pixel, with the second directly beneath
    // it in the other colour.
    const f32 mid = std::floor((r[1] + r[3]) * 0.5f);
    dlSetTexture(-1);
    dlDrawLineF(r[0], mid, r[2], mid, widgetFadedColour(w, 0));
    dlDrawLineF(r[0], mid + 1.0f, r[2], mid + 1.0f, widgetFadedColour(w, 1));
}

// Relies on the flag and rectangle left by widgetClip, so the answer is only as fresh as the last
// clip pass.
i32 widgetIsVisible(const Widget* w) {
    if (!w || !(w->panelFlags & WP_PANEL) || !(w->stateFlags & WSF_SHOWN) || (w->stateFlags & WSF_CLIPPED)) return 0;
    return w->clip[2] > w->clip[0] + 1.0f && w->clip[3] > w->clip[1] + 1.0f ? 1 : 0;
}

// ---- The default background ----------------------------------------------------------------

void menuStyleDefaultBackground(Widget* w) {
    // A fill colour with zero alpha means no background, and the mask is then not written either.
    const u32 fill = widgetColour(w, 2);
    if (!(fill & 0xFF)) return;
    widgetDrawFrame(w, static_cast<f32>(fill & 0xFF) * w->fade);
    const i32 blend = dlSetBlendMode(6);
    dlSetTexture(-1);
    dlDrawRectF(w->clip[0], w->clip[1], w->clip[2], w->clip[3], scaledAlpha(fill, w->fade));
    dlSetBlendMode(blend);
}

// ---- Drawing -------------------------------------------------------------------------------

void widgetDraw(Widget* w) {
    // Draws a panel and then its children. The children are visited even when the panel itself is
    // hidden or clipped, since each one tests its own visibility.
    if (!w || w->kind == WIDGET_FREE) return;
    if (widgetIsVisible(w)) {
        guiCurrentContext = contextIndex(w);
        guiApplyLayoutArea(&guiContexts[guiCurrentContext]);
        scissorRect(w->clip[0], w->clip[1], w->clip[2], w->clip[3]);
        const i32 writes = dlSetColourWriteMode(1);
        const MenuLayoutStyle* ls = w->layoutStyle;
        // A style's own background function replaces the gradient entirely. Without one, the
        // gradient needs a colour set and the absence of MLS_NO_BACKGROUND.
        if (ls && ls->backgroundFn) {
            ls->backgroundFn(w);
        } else if (!(widgetStyleFlags(w) & MLS_NO_BACKGROUND)) {
            const MenuColourSet* cs = coloursOf(w);
            if (cs) {
                dlSetTexture(-1);
                gradient(w->clip[0], w->clip[1], w->clip[2], w->clip[3], scaledAlpha(cs->background[0], w->fade),
                         scaledAlpha(cs->background[1], w->fade), scaledAlpha(cs->background[2], w->fade),
                         scaledAlpha(cs->background[3], w->fade));
            }
        }
        if (w->drawFn) w->drawFn(w);
        // The panel's draw function may have closed the widget, in which case its items must not
        // be walked.
        if (w->kind == WIDGET_FREE) return;
        // Runs between 0.5 and 0.8 of the fade, so the selection bar breathes in time with the
        // focused text, which uses the same sine.
        const f32 pulse = (0.5f + 0.15f * (pulseSine() + 1.0f)) * w->fade;
        for (WidgetItem* it = w->items; it; it = it->next) {
            if (it->flags & WI_CLIPPED) continue;
            widgetScissorItem(w, it);
            f32 r[4];
            widgetItemPixelRect(w, it, r);
            if (itemIsFocused(it) && !(it->flags & WI_NO_SELECTION_BAR)) {
                if (ls && ls->selectionBarFn) ls->selectionBarFn(w, it, r);
                else drawItemBar(w, it, r, pulse);
            } else if (it->flags & WI_BAR) {
                // The factor may exceed 1, and byteOf then holds the alpha at 255: a fill alpha of
                // 200 at full fade would be 300.
                drawItemBar(w, it, r, 1.5f * w->fade);
            }
            if (it->drawFn) it->drawFn(w, it, r);
            else if (it->kind == ITEM_SEPARATOR) widgetDrawSeparator(w, it, r);
            if (selectableKind(it->kind) && it->text) drawItemText(w, it, r);
            if (ls && ls->itemHookFn) ls->itemHookFn(it);
        }
        if (!contentFits(w)) {
            // Arrows take precedence when a style asks for both arrows and a bar.
            if (widgetStyleFlags(w) & MLS_SCROLL_ARROWS) drawScrollArrows(w);
            else if (widgetStyleFlags(w) & MLS_SCROLL_BAR) {
                if (ls && ls->scrollBarFn) ls->scrollBarFn(w);
                else widgetDrawScrollBar(w);
            }
        }
        // Values are drawn in a second pass so that they lie over all the item bars and texts, and
        // over the scroll bar.
        for (WidgetItem* it = w->items; it; it = it->next) {
            if (!selectableKind(it->kind) || (it->flags & (WI_CLIPPED | WI_NO_TEXT))) continue;
            if (it->choiceCount > 0 || it->valueKind == 5 || it->valueKind == 6) widgetDrawValue(w, it);
        }
        f32 sw, sh;
        textureSize(&sw, &sh);
        // Opens the scissor to the whole surface before the post-draw hook and the children, which
        // would otherwise inherit the last item's clip.
        dlSetScissor(0, 0, toInt(sw) - 1, toInt(sh) - 1);
        dlSetColourWriteMode(writes);
        if (ls && ls->postDrawFn) ls->postDrawFn(w);
    }
    for (Widget* c = w->firstChild; c; c = c->nextSibling) widgetDraw(c);
}

// ---- Button hints --------------------------------------------------------------------------

void widgetComposeHint(char* out, u32 size, const WidgetHint& h) {
    const char* glyph = h.glyph >= 0 && h.glyph < GUI_BUTTON_GLYPH_COUNT ? guiButtonGlyphs[h.glyph].glyph.get() : "";
    const char* text = h.text ? h.text.get() : "";
    u32 n = 0;
    // Joins glyph, one space and text, cutting off whatever does not fit. One byte is kept for the
    // terminator, so size must be at least 1. The space is written even if the glyph or the text
    // is empty.
    for (const char* parts[3] = {glyph ? glyph : "", " ", text}; const char* p : parts)
        for (; *p && n + 1 < size; ++p) out[n++] = *p;
    out[n] = 0;
}

void widgetDrawHintBar(Widget* w) {
    if (!w) return;
    const GuiContext& ctx = guiContexts[contextIndex(w)];
    const f32 viewW = ctx.viewRect[2] - ctx.viewRect[0], viewH = ctx.viewRect[3] - ctx.viewRect[1];
    const i32 font = textSetFont(24);
    char texts[WIDGET_HINT_SLOTS][HINT_TEXT_MAX + 1];
    f32 xs[WIDGET_HINT_SLOTS];
    i32 lines[WIDGET_HINT_SLOTS];
    bool shown[WIDGET_HINT_SLOTS] = {};
    const f32 left = 0.078f * viewW;
    f32 x = left;
    i32 line = 0;
    // The first pass composes and places the hints, because the height of the bar depends on how
    // many lines they need. The second pass draws them.
    for (i32 k = 0; k < WIDGET_HINT_SLOTS; ++k) {
        const WidgetHint& h = w->hints[k];
        if (h.glyph == -1 || h.kind == 2) continue;
        widgetComposeHint(texts[k], sizeof texts[k], h);
        const f32 width = textWidth(texts[k]);
        // A hint that would pass the right margin starts a new line, unless it is already first on
        // its line. In a view 640 wide, hints 200 wide start at 49.92 and 269.92, and the third
        // would end at 689.92, beyond 630, so it wraps.
        if (x > left && x + width > viewW - 10.0f) x = left, ++line;
        xs[k] = x;
        lines[k] = line;
        shown[k] = true;
        x += width + 20.0f;
    }
    // One line of hints takes the lowest 9 percent of the view and more lines take 16: with a
    // height of 480 the bar starts 43.2 or 76.8 pixels above the bottom.
    const f32 top = ctx.viewRect[1] + viewH * (1.0f - (line > 0 ? 0.16f : 0.09f));
    const i32 blend = dlSetBlendMode(1);
    spriteRect(SPRITE_BAR, ctx.viewRect[0], top, ctx.viewRect[2], ctx.viewRect[3], 0x0000007fu);
    dlSetTexture(-1);
    dlDrawLineF(ctx.viewRect[0], top + 3.0f, ctx.viewRect[2], top + 3.0f, 0x7f7f7f7fu);
    const Widget* focus = w->focus;
    const bool live = widgetIsActive(w) || (w->panelFlags & WP_OVERLAY_CHILDREN) ||
                      (focus && (focus->stateFlags & WSF_POPUP_OPEN));
    const WidgetItem* sel = w->selected;
    for (i32 k = 0; k < WIDGET_HINT_SLOTS; ++k) {
        if (!shown[k]) continue;
        const WidgetHint& h = w->hints[k];
        bool bright = live && h.kind == 0;
        // With an item selected, the hint for glyph 0 is bright only if choosing the item can do
        // something. A greyed item dims it, and so does having no select function on item or panel
        // when the panel sets WP_ITEM_HINTS.
        if (bright && h.glyph == 0 && sel)
            bright = !(sel->flags & WI_GREYED) && (sel->selectFn || w->selectFn || !(w->panelFlags & WP_ITEM_HINTS));
        const u32 colour = ((bright ? HINT_BRIGHT : HINT_DIM) << 8) | byteOf(w->fade * 127.0f);
        textDraw(ctx.viewRect[0] + xs[k], top + (0.024f + 0.07f * static_cast<f32>(lines[k])) * viewH, texts[k],
                 colour);
    }
    dlSetBlendMode(blend);
    textSetFont(font);
}

// ---- Texture mode --------------------------------------------------------------------------

namespace {

void assignTexture(Widget* w, i32 texture) {
    if (!w || w->kind == WIDGET_FREE) return;
    if (widgetIsVisible(w)) {
        // Only widgets visible at the time of the call receive the texture, but the walk goes on
        // into the children of hidden ones.
        w->renderTexture = texture;
        const MenuLayoutStyle* ls = w->layoutStyle;
        if (ls && ls->modelHook) {
            // The hook's second word is the model instance that shows the menus.
            const Ptr32<ModelInstance>* words = static_cast<const Ptr32<ModelInstance>*>(ls->modelHook.get());
            if (ModelInstance* instance = words[1]) obSetInstanceTexture(instance, ls->modelSlot, texture);
        }
    }
    for (Widget* c = w->firstChild; c; c = c->nextSibling) assignTexture(c, texture);
}

void presentTree(Widget* w, i32 texture) {
    if (!w || w->kind == WIDGET_FREE) return;
    if (widgetIsVisible(w)) {
        // The widget's part of the texture, shown where it lies on the screen.
        const f32 sx = static_cast<f32>(dlScreenWidth()) / static_cast<f32>(WIDGET_TEXTURE_SIZE);
        const f32 sy = static_cast<f32>(dlScreenHeight()) / static_cast<f32>(WIDGET_TEXTURE_LAYOUT_HEIGHT);
        // In texture mode the clip rectangles are in texture pixels. They serve unscaled as the
        // source and, scaled by screen over texture size, as the place on the screen.
        const f32 tex[4] = {w->clip[0], w->clip[1], w->clip[2], w->clip[3]};
        const f32 screen[4] = {tex[0] * sx, tex[1] * sy, tex[2] * sx, tex[3] * sy};
        const MenuLayoutStyle* ls = w->layoutStyle;
        if (ls && ls->textureQuadFn) {
            ls->textureQuadFn(w, tex, screen, 0);
        } else {
            dlSetTexture(texture);
            dlDrawVavRectF(screen[0], screen[1], screen[2], screen[3], static_cast<i16>(tex[0] * 16.0f),
                           static_cast<i16>(tex[1] * 16.0f), static_cast<i16>(tex[2] * 16.0f),
                           static_cast<i16>(tex[3] * 16.0f), 0x7f7f7f7fu);
        }
    }
    for (Widget* c = w->firstChild; c; c = c->nextSibling) presentTree(c, texture);
}

}  // namespace

void widgetPaintRoot(i32, u32 arg) {
    Ptr32<Widget> root;
    // The painter's argument is the raw form of a widget pointer, as packed by
    // widgetPaintToTexture, and is turned back into a pointer here.
    root.setRaw(arg);
    widgetDraw(root);
}

void widgetSetRenderTexture(Widget* root, i32 texture) { assignTexture(root, texture); }

void widgetPaintToTexture(Widget* root, RtPaintFn painter) {
    // A negative texture means there is none to paint into, so nothing is queued.
    if (!root || widgetRenderTexture < 0) return;
    const Ptr32<Widget> arg = root;
    // This only queues the painting. The root must still exist when widgetDrawRoot runs the queue,
    // since the raw pointer is read then.
    rtpaintAdd(widgetRenderTexture, painter, 0, arg.raw());
    assignTexture(root, widgetRenderTexture);
}

void widgetDrawRoot(Widget* root) {
    if (!root) return;
    const i32 depth = dlSetDepthMode(0);
    const i32 blend = dlSetBlendMode(1);
    if (guiContexts[contextIndex(root)].textureMode && widgetRenderTexture >= 0) {
        // The queued painting has to run before the tree is presented, because presentTree reads
        // the texture it fills. If the texture is missing, the tree is drawn straight to the
        // screen instead.
        rtpaintRun(widgetRenderTexture);
        presentTree(root, widgetRenderTexture);
        rtpaintFinish(widgetRenderTexture);
    } else {
        widgetDraw(root);
    }
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
}
