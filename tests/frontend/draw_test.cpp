// Panels on level 101 as the device sees them: the menu texture and its presentation, the
// pulsing selection bar, item colours, scrolling and clipping, scroll bar parts, the hint
// bar and the value part of choice items.
#include "widget_fixture.h"

#include "core/font.h"
#include "core/time.h"
#include "host/null/null_output.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"

#include <cmath>
#include <cstring>

namespace {

struct Quad {
    f32 x0, y0, x1, y1;
    u32 argb;
    const GfxTexture* texture;
    u32 target;
    GfxRect scissor;
};

std::vector<Quad> quads() {
    std::vector<Quad> out;
    for (const NullDraw& d : nullDraws()) {
        if (d.primitive != GFXPT_TRIANGLESTRIP || d.vertexCount != 4) continue;
        out.push_back({d.vertexFloat(d.firstVertex, 0), d.vertexFloat(d.firstVertex, 4),
                       d.vertexFloat(d.firstVertex + 3, 0), d.vertexFloat(d.firstVertex + 3, 4),
                       d.vertexWord(d.firstVertex, 16), d.textures[0], d.target, d.scissor});
    }
    return out;
}

const GfxTexture* textureOf(i32 id) { return id >= 0 ? emGetEntry(id)->texture.get() : nullptr; }

class WidgetDrawTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        for (i32 row : {0, 11, 258}) {
            saved_.push_back({row, guiSprites[row].textureId});
            i32 id = -1;
            emCreateRenderTexture(32, 32, &id);
            guiSprites[row].textureId = id;
        }
        realTicksF = 6000.0;   // a whole second: the pulses start at their middle
    }
    void TearDown() override {
        for (auto [row, id] : saved_) guiSprites[row].textureId = id;
        WidgetTest::TearDown();
    }
    // The tree drawn once more with the tick clock at `ticks`.
    std::vector<Quad> drawAt(i32 ticks) {
        realTicks = ticks;
        nullOutputClearCalls();
        widgetDrawRoot(root);
        return quads();
    }
    static u32 argb(u32 rgba) { return dlRgbaToArgb(rgba); }
    std::vector<std::pair<i32, i32>> saved_;
};

void listOf(i32 n, u32 panelFlags = 0) {
    widgetBeginPanel(panelFlags, "", 60.0f, nullptr, nullptr);
    widgetBeginScrollFixed(40.0f, 0);
    for (i32 i = 0; i < n; ++i) widgetAddItem("Row", i, 0, 10.0f, nullptr, nullptr);
    widgetEndScrollArea();
}

}  // namespace

// Texture mode: the tree is painted into the kit's texture, then each visible widget shows
// its part of it on the screen in light grey.
TEST_F(WidgetDrawTest, TextureModePaintsTheMenuTextureThenOneQuadPerVisibleWidget) {
    ASSERT_GE(widgetRenderTexture, 0);
    guiSetRenderModeAll(1, 0);
    testScreenBuild(0) = [](Widget*) { listOf(3); };
    widgetOpenScreen(root, screen(0));
    Widget* w = shown();
    runUntilOpen(w);
    nullOutputClearCalls();
    runFrames(1);
    const u32 menu = emGetEntry(widgetRenderTexture)->texture->backendId();
    const std::vector<Quad> q = quads();
    size_t painted = 0, shownQuads = 0;
    const Quad* present = nullptr;
    for (const Quad& d : q) {
        painted += d.target == menu;
        if (d.target == 0 && d.texture == textureOf(widgetRenderTexture)) ++shownQuads, present = &d;
    }
    EXPECT_GT(painted, 0u);
    EXPECT_EQ(widgetIsVisible(root), 0);  // no items: no height
    EXPECT_EQ(widgetIsVisible(w), 1);
    ASSERT_EQ(shownQuads, 1u);
    EXPECT_EQ(present->argb, 0x7f7f7f7fu);
    const f32 sx = static_cast<f32>(dlScreenWidth()) / 512.0f, sy = static_cast<f32>(dlScreenHeight()) / 448.0f;
    EXPECT_NEAR(present->x0, w->clip[0] * sx, 0.01f);
    EXPECT_NEAR(present->y1, w->clip[3] * sy, 0.01f);
    EXPECT_EQ(w->renderTexture, widgetRenderTexture);
    EXPECT_LE(w->clip[2], 512.0f);  // laid out in the texture's 512 x 448
    EXPECT_LE(w->clip[3], 448.0f);

    // A layout style with a model hook also puts the texture on that instance's slot.
    static ModelTextureRow rows[3] = {{7, 0, 0, 0}, {8, 0, 0, 0}, {MODEL_ROW_END, 0, 0, 0}};
    static ModelHeader header;
    static ModelInstance instance;
    header.textureRows = rows;
    instance.model = &header;
    static struct { u32 word; Ptr32<ModelInstance> instance; } hook;
    hook.instance = &instance;
    w->layoutStyle->modelHook = &hook;
    w->layoutStyle->modelSlot = 1;
    widgetPaintToTexture(root, widgetPaintRoot);
    ASSERT_NE(instance.privateTextures.get(), nullptr);
    EXPECT_EQ(instance.privateTextures[1].texture, static_cast<u32>(widgetRenderTexture));
    EXPECT_EQ(instance.privateTextures[0].texture, 7u);
    EXPECT_EQ(rows[1].texture, 8u);  // the model's own list is left alone
    w->layoutStyle->modelHook = nullptr;
}

// Without the kit's texture a context keeps laying out for the screen.
TEST_F(WidgetDrawTest, TextureModeWithoutTheKitTextureStaysOnTheScreen) {
    const i32 texture = widgetRenderTexture;
    widgetRenderTexture = -1;
    guiSetRenderMode(1, 1, 0);
    EXPECT_EQ(guiContexts[1].textureMode, 0);
    EXPECT_EQ(guiContexts[1].layoutArea[2], static_cast<f32>(dlScreenWidth()));
    widgetRenderTexture = texture;
    guiSetRenderMode(1, 1, 0);
    EXPECT_EQ(guiContexts[1].textureMode, 1);
}

// The selection bar's alpha pulses once a second around 0.65 of the fill's alpha; a greyed
// focused item is drawn in pair 4 and does not pulse.
TEST_F(WidgetDrawTest, SelectionBarPulsesAndGreyedFocusedItemsUsePairFour) {
    testScreenBuild(0) = [](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        widgetAddItem("A", 1, 0, 10.0f, nullptr, nullptr);
        widgetAddItem("B", 2, WI_GREYED, 10.0f, nullptr, nullptr);
    };
    widgetOpenScreen(root, screen(0));
    Widget* w = shown();
    runUntilOpen(w);
    ASSERT_EQ(w->selectedId, 1);
    WidgetItem* a = widgetFindItem(w, 1);
    const u32 fill = w->colourSet->itemBarFill;
    struct Case { i32 ticks; f32 factor; f32 textFactor; };
    const Case cases[] = {{0, 0.65f, 0.7f}, {15, 0.8f, 1.0f}, {30, 0.65f, 0.7f}};
    for (const Case& c : cases) {
        const std::vector<Quad> q = drawAt(c.ticks);
        const u32 alpha = static_cast<u32>(static_cast<f32>(fill & 0xFF) * c.factor);
        bool found = false;
        for (const Quad& d : q)
            found |= d.argb == argb((fill & 0xFFFFFF00u) | alpha) && d.texture == textureOf(guiSprites[0].textureId) &&
                     std::fabs(d.y0 - a->clip[1]) < 0.01f;
        EXPECT_TRUE(found) << c.ticks;
        u32 text, outline;
        itemColours(w, a, &text, &outline);
        EXPECT_EQ(text & 0xFF, static_cast<u32>(0x7f * c.textFactor)) << c.ticks;
    }
    widgetSelectId(w, 2);  // greyed items can still be selected
    ASSERT_EQ(w->selectedId, 2);
    WidgetItem* b = widgetFindItem(w, 2);
    for (i32 ticks : {0, 15}) {
        realTicks = ticks;
        u32 text, outline;
        itemColours(w, b, &text, &outline);
        EXPECT_EQ(text, w->colourSet->text[4][0]) << ticks;
        EXPECT_EQ(outline, w->colourSet->text[4][1]) << ticks;
    }
}

// Clipping: an item half outside the scrolled area is cut at its edge, one wholly outside is
// clipped out and not drawn; a fitting list has no scroll parts and a zero scroll range.
TEST_F(WidgetDrawTest, ScrolledItemsAreClippedToTheAreaAndFittingListsShowNoScrollParts) {
    testScreenBuild(0) = [](Widget*) { listOf(10); };
    testScreenBuild(1) = [](Widget*) { listOf(3); };
    widgetOpenScreen(root, screen(0));
    Widget* w = shown();
    runUntilOpen(w);
    widgetSetScrollTarget(w, 5.0f);
    widgetScrollSnap(w);
    runFrames(1);
    const f32 top = guiLayout.originY + guiLayout.scaleY * (w->placedY + w->scrollTop) + 1.0f;
    const f32 bottom = guiLayout.originY + guiLayout.scaleY * (w->placedY + w->scrollBottom);
    WidgetItem* first = widgetFindItem(w, 0);   // y 0..10, scrolled by 5: half outside
    WidgetItem* fifth = widgetFindItem(w, 4);   // y 40..50: 35..45 against a 40 tall area
    WidgetItem* sixth = widgetFindItem(w, 5);   // wholly below
    EXPECT_FALSE(first->flags & WI_CLIPPED);
    EXPECT_FLOAT_EQ(first->clip[1], top);
    EXPECT_FLOAT_EQ(fifth->clip[3], bottom);
    EXPECT_TRUE(sixth->flags & WI_CLIPPED);
    WidgetBarGeometry g;
    EXPECT_EQ(widgetBarGeometry(w, &g), 1);
    // The default style draws arrows: up while scrolled, down while not at the end.
    size_t arrows = 0;
    for (const Quad& d : drawAt(0)) arrows += d.texture == textureOf(guiSprites[258].textureId);
    EXPECT_EQ(arrows, 2u);

    widgetOpenScreen(root, screen(1));
    Widget* f = shown();
    runUntilOpen(f);
    runFrames(13);
    EXPECT_EQ(widgetScrollRange(f), 0.0f);
    widgetSetScrollTarget(f, 7.0f);
    EXPECT_EQ(f->scrollTarget, 0.0f);
    widgetScrollToFraction(f, 1.0f);
    EXPECT_EQ(f->scrollTarget, 0.0f);
    EXPECT_EQ(widgetBarGeometry(f, &g), 0);
    arrows = 0;
    for (const Quad& d : drawAt(0)) arrows += d.texture == textureOf(guiSprites[258].textureId);
    EXPECT_EQ(arrows, 0u);
}

TEST_F(WidgetDrawTest, PageDownStepsByMostOfTheAreaAndReturnsToTheTopAtTheEnd) {
    testScreenBuild(0) = [](Widget*) { listOf(10, WP_LIST); };
    widgetOpenScreen(root, screen(0));
    Widget* w = shown();
    runUntilOpen(w);
    ASSERT_FLOAT_EQ(widgetScrollRange(w), 60.0f);
    const f32 want[] = {36.0f, 60.0f, 0.0f};
    for (f32 t : want) {
        widgetPageDown(w);
        EXPECT_FLOAT_EQ(w->scrollTarget, t);
    }
    // The offset eases towards its target without passing it.
    widgetPageDown(w);
    f32 last = w->scrollOffset;
    for (i32 i = 0; i < 40; ++i) {
        runFrames(1);
        EXPECT_GE(w->scrollOffset, last);
        EXPECT_LE(w->scrollOffset, 36.0f);
        last = w->scrollOffset;
    }
    EXPECT_FLOAT_EQ(w->scrollOffset, 36.0f);
}

// Hints: a glyph, a blank and the text, cut at 255 characters; hints that do not fit on one
// line move the bar up to 0.16 of the view's height.
TEST_F(WidgetDrawTest, HintBarLinesAndTheBoundedHintText) {
    static std::string longText(400, 'x');
    WidgetHint h{0, longText.c_str(), 0, nullptr};
    char out[256];
    widgetComposeHint(out, sizeof out, h);
    EXPECT_EQ(std::strlen(out), 255u);
    EXPECT_EQ(std::string(out).substr(0, std::strlen(guiButtonGlyphs[0].glyph) + 1),
              std::string(guiButtonGlyphs[0].glyph) + " ");

    static const char* hintText = "Select";
    testScreenBuild(0) = [](Widget*) {
        widgetBeginPanel(WP_HINTS | WP_BACK, "", 60.0f, nullptr, nullptr);
        widgetAddItem("A", 1, 0, 10.0f, nullptr, nullptr);
        widgetSetHint(3, hintText, 0, nullptr);
    };
    widgetOpenScreen(root, screen(0));
    Widget* w = shown();
    runUntilOpen(w);
    const f32 viewH = guiContexts[0].viewRect[3];
    auto barTop = [&]() {
        nullOutputClearCalls();
        widgetDrawHintBar(w);
        for (const Quad& d : quads())
            if (d.texture == textureOf(guiSprites[0].textureId)) return d.y0;
        return -1.0f;
    };
    EXPECT_NEAR(barTop(), viewH * 0.91f, 0.01f);
    for (WidgetHint& slot : w->hints)
        if (slot.glyph == 3) slot.text = longText.c_str();
    EXPECT_NEAR(barTop(), viewH * 0.84f, 0.01f);
}

// The value part: arrows on either side of the current choice; a right-aligned value ends
// 8 + 2a px further left; no choices draw nothing, a current index outside the list no text.
TEST_F(WidgetDrawTest, ChoiceValuesDrawArrowsAroundTheirText) {
    testScreenBuild(0) = [](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        widgetAddItem("Left", 1, 0, 10.0f, nullptr, nullptr);
        widgetSetChoiceValue(0x100400, 2.0f);
        widgetAddChoice("On");
        widgetAddChoice("Off");
        widgetAddItem("Right", 2, 0, 10.0f, nullptr, nullptr);
        widgetSetChoiceValue(0x140400, 2.0f);
        widgetAddChoice("On");
        widgetAddItem("Plain", 3, 0, 10.0f, nullptr, nullptr);
        widgetSetChoiceValue(0x100400, 2.0f);
    };
    widgetOpenScreen(root, screen(0));
    Widget* w = shown();
    runUntilOpen(w);
    WidgetItem* left = widgetFindItem(w, 1);
    WidgetItem* right = widgetFindItem(w, 2);
    EXPECT_EQ(left->valueLayout, 0);
    EXPECT_EQ(right->valueLayout, 1);
    EXPECT_EQ(right->valueFlags & 0x40000, 0u);  // layout flags are cleared once read
    const GfxTexture* arrows = textureOf(guiSprites[11].textureId);
    auto arrowQuads = [&]() {
        std::vector<Quad> out;
        for (const Quad& d : drawAt(0))
            if (d.texture == arrows) out.push_back(d);
        return out;
    };
    std::vector<Quad> q = arrowQuads();
    ASSERT_EQ(q.size(), 4u);  // two items with choices, none for the plain one
    const f32 a = q[0].x1 - q[0].x0;
    f32 r[4];
    itemValueRect(w, left, r);
    EXPECT_FLOAT_EQ(q[0].x0, r[0]);                      // left-aligned: starts at the value's x
    itemValueRect(w, right, r);
    EXPECT_FLOAT_EQ(q[3].x1, r[0]);                      // right-aligned: ends where it would start
    const i32 font = textSetFont(right->valueFont);
    const f32 textW = textWidth("On");
    EXPECT_FLOAT_EQ(a, textLineHeight() - 4.0f);
    textSetFont(font);
    EXPECT_FLOAT_EQ(q[2].x0, r[0] - (textW + 2.0f * a + 8.0f));
    itemSetChoice(right, 5);  // outside the list: arrows, but no text
    EXPECT_EQ(itemCurrentChoice(right), nullptr);
    q = arrowQuads();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[3].x1 - q[2].x0, 2.0f * a + 8.0f);
}
