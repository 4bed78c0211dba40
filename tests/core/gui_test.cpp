// The UI sprite table: level masks, queueing into the name arena, binding after the
// preload, the pulse values, projection, and what the 2D helpers hand to the device.
#include "core/colour.h"
#include "core/fonttest.h"
#include "core/maths.h"
#include "core/time.h"
#include "core/view.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The current camera as the game's camera hook would report it; null: none.
const ViewCamera* s_camera = nullptr;
bool testCamera(ViewCamera* out) {
    if (!s_camera) return false;
    *out = *s_camera;
    return true;
}

// Puts the global sprite rows, the camera hook and the name arena into a known state around a
// test. The rows outlive the test, so their texture ids and queued names are cleared by hand.
class Gui : public FontDevice {
protected:
    void SetUp() override {
        viewHooks.currentCamera = testCamera;
        FontDevice::SetUp();
        for (UiSpriteRow& r : guiSprites) r.textureId = -1;
        guiResetBefore();
    }
    void TearDown() override {
        guiSetNameArenaSizeForTests(0);
        for (UiSpriteRow& r : guiSprites) r.queued = nullptr, r.textureId = -1;
        s_camera = nullptr;
        FontDevice::TearDown();
    }
    static void level(i32 l, u32 flags = 0, i32 mode = 2) {
        g_gameSetupCurrent.level = l;
        g_gameSetupCurrent.flags = flags;
        g_gameSetupCurrent.gameMode = mode;
    }
};

TEST_F(Gui, LevelMasksDecideWhatIsNeeded) {
    // The cases vary level, setup flags and mode against the mask. At level 101 bit 0x2 applies
    // until setup flag 21 is on; 0x200000 in the mask also blocks it, and adding 0x100000 lets it
    // through again. Bit 0x4 applies at levels 50 and 82 but not at 0, 83, 101 or 103. At level
    // 50, 0x40 asks for mode 1, 0x2000 for setup flag 6, and 0x40000 cancels 0x4.
    struct Case { i32 level; u32 flags; i32 mode; u32 mask; bool needed; };
    const Case cases[] = {
        {101, 0, 0, 0x2, true},         {101, 1u << 21, 0, 0x2, false},  {101, 0, 0, 0x200002, false},
        {101, 0, 0, 0x300002, true},    {101, 0, 0, 0x4, false},         {102, 0, 0, 0x1, true},
        {103, 0, 0, 0x10, true},        {103, 0, 0, 0x4, false},         {104, 0, 0, 0x20, true},
        {50, 0, 2, 0x4, true},          {50, 0, 2, 0x40000 | 0x4, false}, {50, 0, 2, 0x40, false},
        {50, 0, 1, 0x40, true},         {50, 1u << 6, 2, 0x2000, true},  {50, 0, 2, 0x2000, false},
        {50, 0, 2, 0x400, true},        {100, 0, 2, 0x20000, true},      {50, 0, 2, 0x20000, false},
        {83, 0, 2, 0x4, false},         {0, 0, 2, 0x4, false},           {82, 0, 2, 0x4, true},
    };
    for (const Case& c : cases) {
        level(c.level, c.flags, c.mode);
        EXPECT_EQ(guiMaskApplies(c.mask), c.needed) << c.level << " mask " << std::hex << c.mask;
    }
}

TEST_F(Gui, ARowIsQueuedOnceWithItsOptions) {
    // Measured as a difference, so requests already queued do not matter. Four calls add one: the
    // second finds the row queued, and -1 and GUI_SPRITE_COUNT lie just outside the table.
    const i32 before = preloadGetCount();
    guiLoadSprite(GUI_ROW_STDBUTTON1);
    guiLoadSprite(GUI_ROW_STDBUTTON1);
    guiLoadSprite(-1);
    guiLoadSprite(GUI_SPRITE_COUNT);
    EXPECT_EQ(preloadGetCount(), before + 1);
    ASSERT_TRUE(guiSprites[GUI_ROW_STDBUTTON1].queued);
    EXPECT_STREQ(guiSprites[GUI_ROW_STDBUTTON1].queued, "textures/misc/stdbutton1.raw");
    const PreloadRequest* r = preloadFindTexture("textures/misc/stdbutton1.raw");
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->data, nullptr);  // the options record: clamp in both directions
    EXPECT_EQ(static_cast<const i32*>(r->data)[0], -1);
    EXPECT_EQ(static_cast<const i32*>(r->data)[2], 3);
    guiLoadSprite(0);  // no options flag
    EXPECT_EQ(preloadFindTexture("textures/misc/ribbon.raw")->data, nullptr);
    EXPECT_STREQ(guiGetSpriteName(GUI_ROW_AMOUNTBAR), "amountbar");
    EXPECT_STREQ(guiGetSpriteName(328), "cliptex");
    EXPECT_STREQ(guiGetSpriteName(329), "cliptexy");
    EXPECT_STREQ(guiGetSpriteName(GUI_ROW_EDGE_CORNER), "mm_edge_corner");
    EXPECT_STREQ(guiGetSpriteName(GUI_ROW_EDGE), "mm_edge");
}

TEST_F(Gui, TheNameArenaHoldsEveryRowOrSaysItIsFull) {
    openLog();
    for (i32 row = 0; row < GUI_SPRITE_COUNT; ++row) guiLoadSprite(row);
    for (i32 row = 0; row < GUI_SPRITE_COUNT; ++row) EXPECT_TRUE(guiSprites[row].queued) << row;
    EXPECT_EQ(logText().find("arena"), std::string::npos);

    // The path textures/misc/stdbutton1.raw is 28 characters plus its terminator, 29 bytes. Two
    // such names make 58, and a third would need 87 of the 64, so that row stays unqueued. The
    // reset has to come before the loads, as the loop above left these rows queued.
    guiSetNameArenaSizeForTests(64);
    guiResetBefore();
    guiLoadSprite(GUI_ROW_STDBUTTON1);       // 29 bytes
    guiLoadSprite(GUI_ROW_STDBUTTON1 + 1);   // 58
    guiLoadSprite(GUI_ROW_STDBUTTON1 + 2);   // would pass 64
    guiLoadSprite(GUI_ROW_STDBUTTON1 + 3);
    EXPECT_TRUE(guiSprites[GUI_ROW_STDBUTTON1 + 1].queued);
    EXPECT_FALSE(guiSprites[GUI_ROW_STDBUTTON1 + 2].queued);
    EXPECT_FALSE(guiSprites[GUI_ROW_STDBUTTON1 + 3].queued);
    const std::string log = logText();
    // The message names the first row that did not fit: row 8 is GUI_ROW_STDBUTTON1 + 2. The
    // failure of the row after it adds no second line.
    EXPECT_NE(log.find("sprite name arena (64 bytes) is full at row 8"), std::string::npos) << log;
    EXPECT_EQ(log.find("row 9"), std::string::npos);  // said once
}

TEST_F(Gui, PreloadAndResetBindRowsButtonIconsAndCursors) {
    level(50);
    // The order matters: the reset clears the rows, guiPreload queues what the level's masks ask
    // for, the requests receive their results, and guiReset copies these into rows, icons and
    // cursors. The test writes the results itself in place of a loader.
    guiResetBefore();
    guiPreload();
    EXPECT_TRUE(guiSprites[GUI_ROW_STDBUTTON1].queued);
    EXPECT_FALSE(guiSprites[0].queued);                     // mask 0: only on request
    EXPECT_TRUE(preloadFindTexture("textures/misc/mm_cursor1.raw"));
    EXPECT_FALSE(preloadFindTexture("textures/misc/mm_cursor5.raw"));  // front end only
    for (i32 i = 0; i < 5; ++i)
        preloadFindTexture(guiSprites[GUI_ROW_STDBUTTON1 + i].queued)->result = 100 + i;
    preloadFindTexture(guiSprites[GUI_ROW_DPAD].queued)->result = 110;
    preloadFindTexture("textures/misc/mm_cursor2.raw")->result = 120;
    guiReset();
    for (i32 i = 0; i < 5; ++i) EXPECT_EQ(guiButtonIcons[i], 100 + i);
    EXPECT_EQ(guiButtonIcons[5], 110);
    // Icon 6 and cursor 4 got no result here and keep -1, which is also the answer for a row
    // number outside the table.
    EXPECT_EQ(guiButtonIcons[6], -1);
    EXPECT_EQ(guiGetSpriteTexture(GUI_ROW_DPAD), 110);
    EXPECT_EQ(guiCursorTextures[1], 120);
    EXPECT_EQ(guiCursorTextures[4], -1);
    EXPECT_EQ(guiGetSpriteTexture(-5), -1);
    EXPECT_EQ(guiTexturesBound, 1);
    const i32* levels = guiStyleTable;
    level(101);
    guiReset();
    EXPECT_NE(guiStyleTable, levels);
    // The next level forgets the old level's texture ids.
    guiResetBefore();
    EXPECT_EQ(guiGetSpriteTexture(GUI_ROW_DPAD), -1);
}

TEST_F(Gui, PulseAndBlinkFollowTheFrameCounter) {
    // The pulse is a triangle of 128 frames: it climbs from 64 to 128 over the first 64 and falls
    // back over the next. Frame 70 is 6 past the peak, so 128 - 6 = 122, and frame 326 is 70 again
    // after two periods. The blink holds 64 for 32 frames, then 128 for 32.
    struct Case { u32 frame; i32 pulse, blink; };
    const Case cases[] = {{0, 64, 64}, {32, 96, 128}, {63, 127, 128}, {64, 128, 64}, {70, 122, 64},
                          {96, 96, 128}, {127, 65, 128}, {128, 64, 64}, {256 + 70, 122, 64}};
    const u32 saved = stepTotal;
    for (const Case& c : cases) {
        stepTotal = c.frame;
        guiUpdatePulse();
        EXPECT_EQ(guiPulse, c.pulse) << c.frame;
        EXPECT_EQ(guiBlink, c.blink) << c.frame;
    }
    stepTotal = saved;
}

TEST_F(Gui, ProjectionClampsOneAxisAndSaturates) {
    viewInit();
    viewReset();  // 640 x 480
    Matrix4 m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    i32 x = -7, y = -7;
    f32 depth = -7;
    // With an identity matrix w is 1 and the coordinates need no division. On 640 x 480, x maps by
    // (x + 1) * 320 and y by (1 - y) * 240, so y = 3 gives -480. A last argument of 0 clamps x = 2
    // to 1 and so to 640; with 1 it stays and gives 960. The result is 1 off the screen, 0 on it
    // and 2 for the point with negative depth.
    const Vector3 far = {2, 3, 0.5f};
    EXPECT_EQ(guiProjectWith(m.m, &far, &x, &y, &depth, 0), 1);
    EXPECT_EQ(x, 640);   // x clamped to 1
    EXPECT_EQ(y, -480);  // y left at 3
    EXPECT_FLOAT_EQ(depth, 0.5f);
    EXPECT_EQ(guiProjectWith(m.m, &far, &x, nullptr, nullptr, 1), 1);
    EXPECT_EQ(x, 960);
    const Vector3 inside = {0.5f, -0.5f, 0.25f};
    EXPECT_EQ(guiProjectWith(m.m, &inside, &x, &y, nullptr, 0), 0);
    EXPECT_EQ(x, 480);
    EXPECT_EQ(y, 360);
    const Vector3 behind = {0.5f, 0.5f, -1.0f};
    EXPECT_EQ(guiProjectWith(m.m, &behind, &x, &y, nullptr, 0), 2);
    // W = 0: infinities and NaN saturate instead of converting undefinedly.
    m.m[15] = 0.0f;
    // 1 / 0 is infinity and lands on INT_MAX, while 0 / 0 is NaN and becomes 0. Just bit 0 of the
    // result is tested, leaving the others open.
    const Vector3 edge = {1, 0, 0};
    EXPECT_EQ(guiProjectWith(m.m, &edge, &x, &y, nullptr, 1) & 1, 1);
    EXPECT_EQ(x, INT_MAX);
    EXPECT_EQ(y, 0);
    const Vector3 huge = {-3e38f, 0, 0};
    // -3e38 divided by 1e-30 overflows a float to minus infinity, which lands on INT_MIN.
    m.m[15] = 1e-30f;
    guiProjectWith(m.m, &huge, &x, nullptr, nullptr, 1);
    EXPECT_EQ(x, INT_MIN);

    // Through the current camera; without one nothing is written.
    x = y = -7;
    // The value -7 put in beforehand would expose a stray write. 2 is the answer for no camera
    // and, further down, for a camera without a view projection.
    EXPECT_EQ(guiProject(&inside, &x, &y, &depth, 0), 2);
    EXPECT_EQ(x, -7);
    static ViewCamera camera;
    static Matrix4 viewProjection = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    camera.viewProjection = &viewProjection;
    s_camera = &camera;
    EXPECT_EQ(guiWorldToScreen(&inside, &x, &y), 0);
    EXPECT_EQ(x, 480);
    camera.viewProjection = nullptr;
    EXPECT_EQ(guiProject(&inside, &x, &y, &depth, 0), 2);
}

TEST_F(Gui, LayoutRectMapsHundredUnits) {
    // The rectangle is split into a hundred units per axis: (600 - 40) / 100 = 5.6 and (420 - 20)
    // / 100 = 4, with the inverse 1 / 4 kept beside it.
    guiSetLayoutRect(40.0f, 20.0f, 600.0f, 420.0f);
    EXPECT_FLOAT_EQ(guiLayout.originX, 40.0f);
    EXPECT_FLOAT_EQ(guiLayout.scaleX, 5.6f);
    EXPECT_FLOAT_EQ(guiLayout.scaleY, 4.0f);
    EXPECT_FLOAT_EQ(guiLayout.invScaleY, 0.25f);
}

TEST_F(Gui, AmountBarIsCutAtTheFraction) {
    // The bar is 200 wide from x = 100. Its ends are 8 pixels wide and take the outer 8 texels on
    // each side; the middle 184 pixels share the other 48. At 0.5 the cut falls at 200, 92 pixels
    // into the middle, which is texel 8 + 48 * 92 / 184 = 32.
    guiSprites[GUI_ROW_AMOUNTBAR].textureId = renderTexture(64, 32);
    guiDrawAmountBar(0.5f, 100.0f, 50.0f, 200.0f, 16.0f, 0x10101080u, 0x7F00007Fu, 0x007F007Fu, 0);
    const std::vector<SeenQuad> q = rectQuads(0, 64, 32);
    ASSERT_EQ(q.size(), 4u);  // left end, the middle in two, right end
    const u32 mixed = colLerp(0x007F007Fu, 0x7F00007Fu, 0.5f);
    // Colours are passed as RGBA and reach the device as ARGB, so the low byte moves to the top.
    const u32 mixedArgb = (mixed >> 8) | (mixed << 24), emptyArgb = (0x10101080u >> 8) | (0x80u << 24);
    struct Want { f32 x0, x1, u0, u1, v0; u32 argb; };
    // Texture coordinates are in sixteenths of a texel: 128 is texel 8, and a v0 of 256 is texel
    // row 16, so the empty part is drawn from the lower half of the texture. The tolerance of 1.01
    // lets u be off by one such sixteenth.
    const Want want[4] = {{100, 108, 0, 128, 0, mixedArgb},
                          {108, 200, 128, 128 + 48 * 92.0f / 184.0f * 16.0f, 0, mixedArgb},
                          {200, 292, 128 + 48 * 92.0f / 184.0f * 16.0f, 56 * 16, 256, emptyArgb},
                          {292, 300, 56 * 16, 64 * 16, 256, emptyArgb}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q[i].x0, want[i].x0) << i;
        EXPECT_FLOAT_EQ(q[i].x1, want[i].x1) << i;
        EXPECT_NEAR(q[i].u0, want[i].u0, 1.01) << i;
        EXPECT_NEAR(q[i].u1, want[i].u1, 1.01) << i;
        EXPECT_NEAR(q[i].v0, want[i].v0, 0.01) << i;
        EXPECT_EQ(q[i].argb, want[i].argb) << i;
        EXPECT_FLOAT_EQ(q[i].y1, 66.0f);
    }
    nullOutputClearCalls();
    // The last argument 1 fills from the right: a quarter of 200 is 50, so the cut falls at 300 -
    // 50 = 250 and the empty colour comes first.
    guiDrawAmountBar(0.25f, 100.0f, 50.0f, 200.0f, 16.0f, 0x10101080u, 0x7F00007Fu, 0x007F007Fu, 1);
    const std::vector<SeenQuad> r = rectQuads(0, 64, 32);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_FLOAT_EQ(r[1].x1, 250.0f);  // the filled quarter on the right
    EXPECT_EQ(r[1].argb, emptyArgb);
    EXPECT_EQ(r[2].argb, (colLerp(0x007F007Fu, 0x7F00007Fu, 0.25f) >> 8) | (0x7Fu << 24));
}

TEST_F(Gui, SpritesAndArrowsUseTheirTextureRectangles) {
    guiSprites[GUI_ROW_DPAD].textureId = renderTexture(32, 16);
    guiDrawSprite(10.0f, 20.0f, GUI_ROW_DPAD, 0x7F7F7F7Fu);
    std::vector<SeenQuad> q = rectQuads(0, 32, 16);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].x1, 42.0f);
    EXPECT_FLOAT_EQ(q[0].y1, 36.0f);
    EXPECT_NEAR(q[0].u1, 32 * 16, 0.01);
    nullOutputClearCalls();
    guiDrawSprite(10.0f, 20.0f, 200, 0x7F7F7F7Fu);  // no texture: no natural size either
    EXPECT_TRUE(nullDraws().empty());

    guiSprites[GUI_ROW_BUTTONS].textureId = renderTexture(128, 64);
    guiDrawArrowPieceLeft(0, 0, 32, 32, 0x7F7F7F7Fu);
    guiDrawArrowPieceRight(0, 0, 32, 32, 0x7F7F7F7Fu);
    guiDrawArrowPieceUp(0, 0, 32, 32, 0x7F7F7F7Fu);
    guiDrawArrowPieceDown(0, 0, 32, 32, 0x7F7F7F7Fu);
    q = rectQuads(0, 128, 64);
    ASSERT_EQ(q.size(), 4u);
    // Texel corners u0, v0, u1, v1. The right arrow is the left one's 32 x 32 cell with u
    // exchanged, and the down arrow is the up one's with v exchanged, so two cells serve four
    // directions.
    const f32 want[4][4] = {{64, 32, 96, 64}, {96, 32, 64, 64}, {96, 32, 128, 64}, {96, 64, 128, 32}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q[i].u0, want[i][0] * 16, 0.01) << i;
        EXPECT_NEAR(q[i].v0, want[i][1] * 16, 0.01) << i;
        EXPECT_NEAR(q[i].u1, want[i][2] * 16, 0.01) << i;
        EXPECT_NEAR(q[i].v1, want[i][3] * 16, 0.01) << i;
    }
}

TEST_F(Gui, LoadingOverlayDarkensTheScreenAndDrawsTheBackdrop) {
    // Set to known values first, as the overlay must hand both modes back unchanged.
    dlSetBlendMode(0);
    dlSetDepthMode(4);
    guiDrawLoadingOverlay(0.5f);
    const std::vector<SeenQuad> q = rectQuads();
    ASSERT_EQ(q.size(), 1u + BOOT_SEGMENT_COUNT);
    EXPECT_EQ(q[0].argb, 63u << 24);
    EXPECT_FLOAT_EQ(q[0].x1, 640.0f);
    for (i32 k = 1; k <= BOOT_SEGMENT_COUNT; ++k) EXPECT_EQ(q[k].argb >> 24, 16u) << k;
    EXPECT_EQ(dlGetBlendMode(), 0);
    EXPECT_EQ(dlGetDepthMode(), 4);
}

// The corners of the last draw (a strip of four: top left, top right, bottom left, bottom
// right) as x, y and A8R8G8B8 colour.
struct Corner { f32 x, y; u32 argb; };
std::vector<Corner> corners(const NullDraw& d) {
    std::vector<Corner> c;
    // The offsets 0, 4 and 16 are bytes within a vertex: x, y and the colour word.
    for (u32 i = 0; i < d.vertexCount; ++i)
        c.push_back({d.vertexFloat(d.firstVertex + i, 0), d.vertexFloat(d.firstVertex + i, 4),
                     d.vertexWord(d.firstVertex + i, 16)});
    return c;
}

TEST_F(Gui, StripsAndSpriteRectsCarryTheirCornerColours) {
    struct Case { const char* what; u32 alpha[4]; };
    const Case cases[] = {{"gradient", {0x10, 0x70, 0x10, 0x70}}, {"fade", {0x10, 0x10, 0x70, 0x00}}};
    for (const Case& c : cases) {
        nullOutputClearCalls();
        if (c.what[0] == 'g') guiDrawGradientRect(10, 20, 110, 60, 0x204060FFu, 0x10, 0x70);
        else guiDrawFadeRect(10, 20, 110, 60, 0x204060FFu, 0x10, 0x70);
        ASSERT_EQ(nullDraws().size(), 1u) << c.what;
        const std::vector<Corner> v = corners(nullDraws()[0]);
        ASSERT_EQ(v.size(), 4u) << c.what;
        const f32 xs[4] = {10, 110, 10, 110}, ys[4] = {20, 20, 60, 60};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, xs[i]) << c.what << i;
            EXPECT_FLOAT_EQ(v[i].y, ys[i]) << c.what << i;
            // The alpha arguments replace the colour's own low byte, 0xFF, which must not show up
            // in a corner.
            EXPECT_EQ(v[i].argb, c.alpha[i] << 24 | 0x204060u) << c.what << i;
        }
    }

    // The row's whole texture over the rectangle, the top colour above, the bottom one below.
    const i32 texture = renderTexture(32, 16);
    guiSprites[GUI_ROW_DPAD].textureId = texture;
    nullOutputClearCalls();
    guiDrawSpriteRect2(10, 20, 110, 60, GUI_ROW_DPAD, 0x7F00007Fu, 0x007F0040u);
    ASSERT_EQ(nullDraws().size(), 1u);
    const NullDraw& d = nullDraws()[0];
    EXPECT_EQ(d.textures[0], emGetEntry(texture)->texture.get());
    const std::vector<Corner> v = corners(d);
    ASSERT_EQ(v.size(), 4u);
    // Corners 0 and 1 are the top pair. 0x7F00007F as RGBA is 0x7F7F0000 as ARGB, and 0x007F0040
    // is 0x40007F00.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].argb, i < 2 ? 0x7F7F0000u : 0x40007F00u) << i;
    const std::vector<SeenQuad> q = rectQuads(0, 32, 16);
    EXPECT_NEAR(q[0].u0, 0.0f, 0.01);
    EXPECT_NEAR(q[0].v1, 16 * 16.0f, 0.01);
    EXPECT_NEAR(q[0].u1, 32 * 16.0f, 0.01);
    nullOutputClearCalls();
    guiDrawSpriteRect(10, 20, 110, 60, GUI_ROW_DPAD, 0x7F00007Fu);
    ASSERT_EQ(nullDraws().size(), 1u);
    for (const Corner& c : corners(nullDraws()[0])) EXPECT_EQ(c.argb, 0x7F7F0000u);
}

TEST_F(Gui, BoxOutlinesAreOnePixelEdgesAroundAnOptionalFill) {
    guiDrawBoxOutline(10, 20, 110, 60, 0x7F7F7F7Fu, 0x0000207Fu);
    std::vector<SeenQuad> q = rectQuads();
    ASSERT_EQ(q.size(), 5u);
    // The fill comes first so that the edges lie over it, then top, bottom, left and right. The
    // edges stay inside the rectangle: the bottom one spans 59 to 60, the right one 109 to 110.
    const f32 want[5][4] = {{10, 20, 110, 60}, {10, 20, 110, 21}, {10, 59, 110, 60}, {10, 20, 11, 60},
                            {109, 20, 110, 60}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(q[i].x0, want[i][0]) << i;
        EXPECT_FLOAT_EQ(q[i].y0, want[i][1]) << i;
        EXPECT_FLOAT_EQ(q[i].x1, want[i][2]) << i;
        EXPECT_FLOAT_EQ(q[i].y1, want[i][3]) << i;
        EXPECT_EQ(q[i].argb, i ? 0x7F7F7F7Fu : 0x7F000020u) << i;
    }
    nullOutputClearCalls();
    guiDrawBoxOutline(10, 20, 110, 60, 0x7F7F7F7Fu, 0);
    EXPECT_EQ(rectQuads().size(), 4u);  // no fill
}

TEST_F(Gui, FramesDrawTheirPiecesFromTheirRows) {
    const i32 corner = renderTexture(16, 16), edge = renderTexture(32, 32);
    guiSprites[GUI_ROW_EDGE_CORNER].textureId = corner;
    guiSprites[GUI_ROW_EDGE].textureId = edge;
    const GfxTexture* cornerTex = emGetEntry(corner)->texture.get();
    const GfxTexture* edgeTex = emGetEntry(edge)->texture.get();
    const f32 x0 = 100, y0 = 100, x1 = 300, y1 = 200;

    // Four corners from row 324, edges and separators from row 108, all inside the rectangle.
    struct Case { i32 style; u32 fill; size_t pieces, corners; };
    // Style 0 is four corners and four edges, styles 1 and 2 add one and two separators, and a
    // fill adds one piece.
    const Case cases[] = {{0, 0, 8, 4}, {1, 0, 9, 4}, {2, 0, 10, 4}, {0, 0x0000207Fu, 9, 4}};
    for (const Case& c : cases) {
        nullOutputClearCalls();
        guiDrawFrame(x0, y0, x1, y1, c.fill, 0x7F7F7F7Fu, c.style);
        const std::vector<SeenQuad> q = rectQuads();
        ASSERT_EQ(q.size(), c.pieces) << c.style;
        size_t corners = 0, edges = 0;
        for (const SeenQuad& p : q) {
            EXPECT_GE(std::min(p.x0, p.x1), x0) << c.style;
            EXPECT_LE(std::max(p.x0, p.x1), x1) << c.style;
            EXPECT_GE(std::min(p.y0, p.y1), y0) << c.style;
            EXPECT_LE(std::max(p.y0, p.y1), y1) << c.style;
            // The fill matches neither texture and enters neither sum, so the expected edge count
            // leaves it out: 9 - 4 - 1 = 4 for the last case.
            const GfxTexture* t = nullDraws()[p.draw].textures[0];
            corners += t == cornerTex;
            edges += t == edgeTex;
        }
        EXPECT_EQ(corners, c.corners) << c.style;
        EXPECT_EQ(edges, c.pieces - c.corners - (c.fill ? 1 : 0)) << c.style;
    }

    // The edge frame: eight pieces of row 108 around the outside of a fill.
    nullOutputClearCalls();
    guiDrawEdgeFrame(x0, y0, x1, y1, 0x0000207Fu, 0x7F7F7F7Fu);
    const std::vector<SeenQuad> q = rectQuads();
    ASSERT_EQ(q.size(), 9u);
    EXPECT_FLOAT_EQ(q[0].x0, x0);
    EXPECT_FLOAT_EQ(q[0].y1, y1);
    for (size_t i = 1; i < q.size(); ++i) {
        EXPECT_EQ(nullDraws()[q[i].draw].textures[0], edgeTex) << i;
        // The strict comparisons let a piece touch the fill's border without counting as an
        // overlap.
        const bool inside = q[i].x0 < x1 && q[i].x1 > x0 && q[i].y0 < y1 && q[i].y1 > y0;
        EXPECT_FALSE(inside) << i;
        EXPECT_GE(q[i].x0, x0 - 8.0f) << i;
        EXPECT_LE(q[i].y1, y1 + 8.0f) << i;
    }
}

TEST_F(Gui, TextLinesAreCentredWithTheirColourPairs) {
    guiDrawTextLines("AB\n~AB\n`C", 100.0f, 0x7F00007Fu, 0x0000007Fu, 0x007F007Fu, 0x0000007Fu);
    // The markers '~' and '`' are not drawn, which leaves 2 + 2 + 1 glyphs, and five copies of
    // each make 25. A line's text follows its four outline copies: the first line is quads 0 to 9
    // with the text at 8 and 9, the second is 10 to 19 with it from 18, and 24 is the text of the
    // third.
    const std::vector<SeenQuad> q = glyphQuads(0, 256, 128);
    ASSERT_EQ(q.size(), 5u * 5u);  // each line outlined: five copies
    const f32 x = 320.0f - textWidth("AB") * 0.5f;
    EXPECT_FLOAT_EQ(q[8].x0, x);                       // the first line's text
    EXPECT_EQ(q[8].argb, (0x007F007Fu >> 8) | (0x7Fu << 24));
    EXPECT_EQ(q[18].argb, (0x7F00007Fu >> 8) | (0x7Fu << 24));  // '~': the second pair
    // The third line starts 2.5 steps of 19 below the first, 47.5 rather than the 38 of two plain
    // steps. The difference of the two glyphs' yOffset is added because quads are placed by it;
    // the glyph table starts at the space, character 32.
    EXPECT_FLOAT_EQ(q[24].y0 - q[8].y0, 19.0f * 2.5f + fontTextures[2].glyphs['C' - 32].yOffset -
                                            fontTextures[2].glyphs['A' - 32].yOffset);
}

}  // namespace
