/*
 * Keeps two picture panels that flip from sprite to sprite, draws them with a logo and noise, and
 * paints the menu texture. backdropReset deals the first pictures and places; backdropTick then
 * advances each panel's flip value and swaps its picture at the edge-on moment; backdropDrawScene
 * reads that state and adds random flicker. The picture table and g_backdrop carry the state
 * between them, so the reset belongs before the first tick or draw. menuPaint layers a fill, the
 * scene, the widget tree and the pointer into one texture. The two callbacks at the end use their
 * widget's fade and leave the panels alone.
 */
#include "frontend/backdrop.h"

#include "camera/camera.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "core/view.h"
#include "frontend/frontend.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "game/game.h"
#include "game/stats.h"
#include "platform/win32_dl.h"

#include <cmath>

// The last two columns are the running state of the choice; backdropReset overwrites both, so the
// zeros here hold only until then.
BackdropPicture g_backdropPictures[BACKDROP_PICTURE_COUNT] = {
    // sprite, the story level that must be completed first (0: none), use count, tie key
    {597, 0, 0, 0.0f}, {598, 0, 0, 0.0f}, {599, 0, 0, 0.0f}, {600, 0, 0, 0.0f},
    {601, 0, 0, 0.0f}, {602, 0, 0, 0.0f}, {603, 0, 0, 0.0f}, {604, 0, 0, 0.0f},
    {605, 0, 0, 0.0f}, {606, 0, 0, 0.0f}, {607, 0, 0, 0.0f}, {608, 0, 0, 0.0f},
    {609, 0, 0, 0.0f}, {610, 0, 0, 0.0f}, {611, 0, 0, 0.0f}, {612, 0, 0, 0.0f},
    {613, 0, 0, 0.0f}, {614, 0, 0, 0.0f}, {615, 0, 0, 0.0f}, {616, 0, 0, 0.0f},
    {617, 0, 0, 0.0f}, {618, 0, 0, 0.0f}, {619, 0, 0, 0.0f}, {620, 0, 0, 0.0f},
    {621, 0, 0, 0.0f}, {622, 0, 0, 0.0f}, {623, 0, 0, 0.0f}, {624, 60, 0, 0.0f},
    {625, 60, 0, 0.0f}, {626, 60, 0, 0.0f}, {627, 60, 0, 0.0f}, {628, 67, 0, 0.0f},
    {629, 67, 0, 0.0f}, {630, 67, 0, 0.0f}, {631, 67, 0, 0.0f}, {632, 66, 0, 0.0f},
    {633, 66, 0, 0.0f}, {634, 66, 0, 0.0f}, {635, 66, 0, 0.0f}, {636, 63, 0, 0.0f},
    {637, 63, 0, 0.0f}, {638, 63, 0, 0.0f}, {639, 63, 0, 0.0f}, {640, 70, 0, 0.0f},
    {641, 70, 0, 0.0f}, {642, 70, 0, 0.0f}, {643, 70, 0, 0.0f}, {644, 52, 0, 0.0f},
    {645, 52, 0, 0.0f}, {646, 52, 0, 0.0f}, {647, 52, 0, 0.0f}, {648, 72, 0, 0.0f},
    {649, 72, 0, 0.0f}, {650, 72, 0, 0.0f}, {651, 72, 0, 0.0f}, {652, 77, 0, 0.0f},
    {653, 77, 0, 0.0f}, {654, 77, 0, 0.0f}, {655, 77, 0, 0.0f}, {656, 75, 0, 0.0f},
    {657, 75, 0, 0.0f}, {658, 75, 0, 0.0f}, {659, 75, 0, 0.0f}, {660, 68, 0, 0.0f},
    {661, 68, 0, 0.0f}, {662, 68, 0, 0.0f}, {663, 68, 0, 0.0f}, {664, 78, 0, 0.0f},
    {665, 78, 0, 0.0f}, {666, 78, 0, 0.0f}, {667, 78, 0, 0.0f}, {668, 71, 0, 0.0f},
    {669, 71, 0, 0.0f}, {670, 71, 0, 0.0f}, {671, 71, 0, 0.0f}, {672, 62, 0, 0.0f},
    {673, 62, 0, 0.0f}, {674, 62, 0, 0.0f}, {675, 62, 0, 0.0f}, {676, 61, 0, 0.0f},
    {677, 61, 0, 0.0f}, {678, 61, 0, 0.0f}, {679, 61, 0, 0.0f}, {680, 80, 0, 0.0f},
    {681, 80, 0, 0.0f}, {682, 80, 0, 0.0f}, {683, 80, 0, 0.0f}, {684, 76, 0, 0.0f},
    {685, 76, 0, 0.0f}, {686, 76, 0, 0.0f}, {687, 76, 0, 0.0f}, {688, 81, 0, 0.0f},
};
BackdropState g_backdrop;

namespace {

constexpr f32 PANEL_X = 0.65f;
constexpr f32 PANEL_Z = -1.0f;
constexpr f32 HALF_PI = 1.5707964f;

// Compares sprite numbers, because a panel stores the sprite and not the table index. A panel at
// -1 matches no row.
bool inUse(i32 panel, i32 index) {
    return g_backdrop.panels[panel].picture == static_cast<i32>(g_backdropPictures[index].sprite);
}

// Scanned from the last row to the first: a later candidate must be strictly better (fewer
// uses, then the higher tie key). -1 when nothing is available.
i32 bestPicture(bool excludeA, bool excludeB) {
    i32 best = -1;
    for (i32 i = BACKDROP_PICTURE_COUNT - 1; i >= 0; --i) {
        const BackdropPicture& p = g_backdropPictures[i];
        if (!backdropPictureAvailable(p) || (excludeA && inUse(0, i)) || (excludeB && inUse(1, i))) continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const BackdropPicture& b = g_backdropPictures[best];
        // Uses of 0 beat uses of 1 whatever the tie keys; with equal uses a key of 0.7 beats 0.4.
        // On a full tie the row found first, the later one in the table, stays.
        if (p.useCount < b.useCount || (p.useCount == b.useCount && p.tieKey > b.tieKey)) best = i;
    }
    return best;
}

// When both panels are dealt (alone false), A may take any available row and B then avoids the one
// A just got, so A has to go first. When one panel changes alone, both current pictures are
// excluded: the other's to avoid a duplicate, its own so that the flip shows something new.
void choosePanel(i32 panel, bool alone) {
    const i32 won = panel == 0 ? bestPicture(alone, alone) : bestPicture(true, alone);
    if (won < 0) return;  // the panel keeps what it shows
    BackdropPicture& p = g_backdropPictures[won];
    // The raised count puts this row behind the less used ones, and the fresh key reshuffles its
    // place among its equals.
    p.tieKey = randFxFloat();
    ++p.useCount;
    g_backdrop.panels[panel].picture = static_cast<i32>(p.sprite);
}

void placePanel(i32 panel) {
    randFxNext();
    const f32 r = randFxFloat();
    f32* at = g_backdrop.panels[panel].position;
    at[0] = panel == 0 ? -PANEL_X : PANEL_X;
    at[1] = (r - 0.5f) * 0.5f;
    at[2] = PANEL_Z;
}

// 0 resting, 1 edge-on.
f32 flipAmount(f32 flip) {
    // Resting values lie above 1, and the clamp turns them into phase 0, a panel facing front.
    const f32 f = flip < 0.0f ? 0.0f : (flip > 1.0f ? 1.0f : flip);
    // A triangle that reaches 1 at flip 0.5 and is back at 0 at flip 1. At flip 0.25 the phase is
    // 0.5, an eighth of a turn, whose sine 0.707 gives 0.84 after the root; the root makes a panel
    // leave rest fast and linger near edge-on.
    const f32 phase = f < 0.5f ? 2.0f * f : 2.0f - 2.0f * f;
    const f32 s = sineTable[static_cast<i32>(phase * (SINE_TABLE_SIZE / 4)) & SINE_TABLE_MASK];
    return s > 0.0f ? std::sqrt(s) : 0.0f;
}

struct Quad {
    f32 p[4][3];  // top left, top right, bottom left, bottom right
};

// Two triangles, 0-1-2 and 1-2-3, share the diagonal from top right to bottom left.
void drawQuad(const Quad& q, i32 texture, u32 argb) {
    static const f32 UV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    static const i32 ORDER[6] = {0, 1, 2, 1, 2, 3};
    dlBegin(5, 146, 0, 4, texture);
    for (i32 k : ORDER) {
        dlVertexPos3fv(q.p[k]);
        dlVertexColour(argb);
        dlVertexUv(UV[k][0], UV[k][1]);
    }
    dlEnd();
}

// The panel's quad turned about its upright axis by the flip, pushed back along its normal;
// the left and right halves scaled apart (the frame glow closes over a flipping panel).
Quad panelQuad(const f32* c, f32 amount, f32 back, f32 leftScale, f32 rightScale) {
    const f32 angle = amount * HALF_PI;
    // Half the panel's width, 0.5, split between x and z: all of it along x at amount 0, all along
    // z at amount 1.
    const f32 rx = std::cos(angle) * 0.5f, rz = std::sin(angle) * 0.5f;
    const f32 nx = -std::sin(angle), nz = std::cos(angle);
    // At rest the normal points along +z, towards the eye, so a back of 0.2 moves the centre from
    // z -1 to -1.2.
    const f32 cx = c[0] - nx * back, cy = c[1], cz = c[2] - nz * back;
    Quad q;
    const f32 l = leftScale, r = rightScale;
    const f32 pts[4][3] = {{cx - rx * l, cy + 0.5f, cz - rz * l}, {cx + rx * r, cy + 0.5f, cz + rz * r},
                           {cx - rx * l, cy - 0.5f, cz - rz * l}, {cx + rx * r, cy - 0.5f, cz + rz * r}};
    for (i32 i = 0; i < 4; ++i)
        for (i32 k = 0; k < 3; ++k) q.p[i][k] = pts[i][k];
    return q;
}

void drawPanel(const BackdropPanel& panel) {
    const f32 amount = flipAmount(panel.flip);
    // The offsets reach 0.125 sideways and 0.075 up or down; the usual frame keeps a twentieth of
    // that. They go into a copy of the position, so the jitter does not add up over frames.
    f32 jx = (randFxFloat() - 0.5f) * 0.25f, jy = (randFxFloat() - 0.5f) * 0.15f;
    if (randNext() & 31) {  // a strong jerk about once in 32 frames
        jx *= 0.05f;
        jy *= 0.05f;
    }
    const f32 c[3] = {panel.position[0] + jx, panel.position[1] + jy, panel.position[2]};
    const i32 texture = panel.picture >= 0 ? guiGetSpriteTexture(panel.picture) : -1;
    for (f32 back : {0.2f, 0.125f}) drawQuad(panelQuad(c, amount, back, 1.0f, 1.0f), texture, 0x40808080u);
    // The left half closes faster: at amount 0.5 the scales are 0.375 and 0.5. Beyond 0.8 the left
    // one would turn negative and fold the quad over, hence the floor at 0.
    const f32 front = 1.0f - 1.25f * amount, rear = 1.0f - amount;
    drawQuad(panelQuad(c, amount, 0.0f, front > 0.0f ? front : 0.0f, rear > 0.0f ? rear : 0.0f),
             guiGetSpriteTexture(BACKDROP_SPRITE_GLOW), 0x80000000u);
}

void drawLogo() {
    f32 w, h;
    frontendSpriteSize(BACKDROP_SPRITE_LOGO, &w, &h);
    f32 r = randFxFloat();
    if (randNext() & 31) r *= 0.15f;
    // In 31 of 32 draws r stays below 0.15 and the alpha lies between 92 and 95; in the odd one it
    // can drop to 76.
    const u32 alpha = static_cast<u32>((0.75f - 0.15f * r) * 127.0f);
    const f32 x = g_backdrop.logoPosition[0], y = g_backdrop.logoPosition[1];
    guiDrawSpriteRect(x, y, x + 0.55f * w * g_backdrop.logoScale[0], y + 0.45f * h * g_backdrop.logoScale[1],
                      BACKDROP_SPRITE_LOGO, 0x7f7f7f00u | alpha);
}

void drawNoise(f32 x0, f32 y0, f32 x1, f32 y1) {
    // One tint serves all the tiles of a call, so the noise shimmers as a whole. Red is 16..31,
    // green 32..47, blue 48..63 and alpha 24..39.
    const u32 r = 16 + (randNext() & 15), g = 32 + (randNext() & 15), b = 48 + (randNext() & 15),
              a = 24 + (randNext() & 15);
    const u32 colour = (r << 24) | (g << 16) | (b << 8) | a;
    f32 tw, th;
    frontendSpriteSize(BACKDROP_SPRITE_NOISE, &tw, &th);
    // A size of 0 would keep the loops below from ever advancing.
    if (tw < 1.0f || th < 1.0f) tw = th = 64.0f;
    // The last column and row may run past x1 and y1; the scissor set in backdropDrawScene cuts
    // them off.
    for (f32 y = y0; y < y1; y += th)
        for (f32 x = x0; x < x1; x += tw) guiDrawSpriteRect(x, y, x + tw, y + th, BACKDROP_SPRITE_NOISE, colour);
}

}  // namespace

// Without a profile in use, just the rows that require no level are available.
i32 backdropPictureAvailable(const BackdropPicture& p) {
    if (p.requiredLevel == 0) return 1;
    if (!statsProfileInUse(0)) return 0;
    const i32 row = gameProgressRowIndex(static_cast<i32>(p.requiredLevel));
    if (row >= GAME_PROGRESS_ROWS) return 0;
    const u32 mask = frontendUnlockMask(g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED]);
    // The level's progress row is the bit number: row 5 tests 0x20.
    return (mask >> row) & 1u;
}

// Any negative value deals both panels, and values above 1 do nothing.
void backdropChoose(i32 panel) {
    if (panel < 0) {
        choosePanel(0, false);
        choosePanel(1, false);
    } else if (panel < 2) {
        choosePanel(panel, true);
    }
}

void backdropReset() {
    // ~clock is -1 with the clock at 0 here.
    for (BackdropPicture& p : g_backdropPictures) {
        p.useCount = 0;
        // Keys are steps of 1/256 from 0 to 255/256. With every count at 0 they alone rank the
        // available rows for the first deal.
        p.tieKey = static_cast<f32>((randFxNext() + 1u) & 255u) / 256.0f;
    }
    // Cleared before the choice, because a panel without a candidate keeps its value and would
    // otherwise carry a picture over the reset.
    g_backdrop.panels[0].picture = g_backdrop.panels[1].picture = -1;
    backdropChoose(-1);
    placePanel(0);
    placePanel(1);
    // From 1.1, at 2 a second, a panel needs 10.9 / 2 = 5.45 seconds before it may flip.
    g_backdrop.panels[0].flip = g_backdrop.panels[1].flip = BACKDROP_REST;
}

// The position is the logo's top left corner; the scales multiply the sprite size in drawLogo.
void backdropSetLogo(f32 x, f32 y, f32 scaleX, f32 scaleY) {
    g_backdrop.logoPosition[0] = x;
    g_backdrop.logoPosition[1] = y;
    g_backdrop.logoScale[0] = scaleX;
    g_backdrop.logoScale[1] = scaleY;
}

void backdropTick() {
    const f32 dt = frameStepF * (1.0f / TIME_TICKS_PER_SECOND);
    for (i32 i = 0; i < 2; ++i) {
        BackdropPanel& panel = g_backdrop.panels[i];
        const f32 old = panel.flip;
        // At 2 a second a flip from 0 to 1 takes half a second; the same value then goes on rising
        // and times the rest.
        f32 next = old + 2.0f * dt;
        if (old < 1.0f) {
            // Tested as a crossing, so it holds in one tick per flip (0.49 to 0.52, say) and a
            // long step that jumps beyond 1 still swaps the picture. The height changes here too,
            // while the panel shows its edge.
            if (old < 0.5f && next >= 0.5f) {  // edge-on: the new picture
                backdropChoose(i);
                placePanel(i);
            }
        } else if (old > BACKDROP_FLIP_AFTER && (randFxNext() & 127) == 0) {
            // Starts a flip. Past the threshold each tick has a 1 in 128 chance, so the two panels
            // seldom turn together.
            next = 0.0f;
        }
        panel.flip = next;
    }
}

void backdropDrawScene(f32 x0, f32 y0, f32 x1, f32 y1) {
    Matrix4* projection = static_cast<Matrix4*>(memsbAlloc(sizeof(Matrix4)));
    Matrix4* view = static_cast<Matrix4*>(memsbAlloc(sizeof(Matrix4)));
    // Checked before any drawing state changes, so a failed allocation just leaves the scene out.
    if (!projection || !view) return;
    mtxPerspective(projection, 1.333f, 1.3962634f, 0.15f, 1800.0f);
    const Vector3 eye = {0.0f, 0.0f, 0.0f}, target = {0.0f, 0.0f, -1.0f}, up = {0.0f, 1.0f, 0.0f};
    mtxLookAt(view, &eye, &target, &up);
    dlSetProjection(projection);
    dlSetModelView(view);
    // The right and bottom edges are inclusive: a range of 0 to 512 becomes 0..511.
    const i32 ix0 = static_cast<i32>(x0), iy0 = static_cast<i32>(y0), ix1 = static_cast<i32>(x1) - 1,
              iy1 = static_cast<i32>(y1) - 1;
    dlSetScissor(ix0, iy0, ix1, iy1);
    Viewport* saved = g_viewCurrent;
    // A copy, so the shared viewport keeps its rectangle and depth range. It lives on this stack
    // frame, so the saved viewport must be current again before returning. g_viewCurrent must not
    // be null here.
    Viewport local = *saved;
    viewSetRect(&local, ix0, iy0, ix1, iy1);
    viewSetDepth(&local, 8388608.0f, -32767.0f, local.depthScale);
    viewSetCurrent(&local);
    viewApplyCurrent();

    const i32 depth = dlSetDepthMode(0);
    const i32 blend = dlSetBlendMode(2);
    drawPanel(g_backdrop.panels[0]);
    drawPanel(g_backdrop.panels[1]);
    // The credits draw this scene too, but without the logo.
    if (g_gameRunningLevel == LEVEL_MENUS) drawLogo();
    dlSetBlendMode(3);
    drawNoise(x0, y0, x1, y1);
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);

    viewSetCurrent(saved);
    viewApplyCurrent();
    // The scene replaced both matrices, so the camera's are put back for whatever is drawn next.
    if (currentCamera) {
        if (currentCamera->projection) dlSetProjection(currentCamera->projection);
        if (currentCamera->view) dlSetModelView(currentCamera->view);
    }
}

void backdropDrawPointer() {
    const GuiContext& ctx = guiContexts[0];
    f32 w, h;
    frontendSpriteSize(BACKDROP_SPRITE_POINTER, &w, &h);
    const f32 x = ctx.cursorPixels[0], y = ctx.cursorPixels[1];
    // The sprite's top left corner sits exactly on the cursor position.
    guiDrawSpriteRect(x, y, x + w, y + h, BACKDROP_SPRITE_POINTER, 0x7f7f7f7fu);
}

void menuPaint(i32, u32 arg) {
    Ptr32<Widget> root;
    // The argument is the root widget as a raw Ptr32 value.
    root.setRaw(arg);
    const i32 blend = dlSetBlendMode(14);
    const f32 w = static_cast<f32>(WIDGET_TEXTURE_SIZE), h = static_cast<f32>(WIDGET_TEXTURE_LAYOUT_HEIGHT);
    dlSetScissor(0, 0, WIDGET_TEXTURE_SIZE - 1, WIDGET_TEXTURE_LAYOUT_HEIGHT - 1);
    dlSetTexture(-1);
    dlDrawRectF(0.0f, 0.0f, w, h, MENU_TEXTURE_FILL);
    backdropDrawScene(0.0f, 0.0f, w, h);
    // The tree and the pointer blend as they do on the screen: a plain copy would show the
    // whole cell of every glyph and the pointer's square.
    dlSetBlendMode(1);
    widgetDraw(root);
    // Whatever the widgets wrote into the alpha, the texture ends opaque.
    const i32 writes = dlSetColourWriteMode(3);
    dlSetTexture(-1);
    // Set again because the fill has to reach the whole texture, whatever scissor the scene and
    // the widgets left.
    dlSetScissor(0, 0, WIDGET_TEXTURE_SIZE - 1, WIDGET_TEXTURE_LAYOUT_HEIGHT - 1);
    dlDrawRectF(0.0f, 0.0f, w, h, 0x80u);
    dlSetColourWriteMode(1);
    // Comes last so that it lies above the widgets.
    backdropDrawPointer();
    dlSetColourWriteMode(writes);
    dlSetBlendMode(blend);
}

// ---- Item draw callbacks -------------------------------------------------------------------

namespace {
u32 fadeColour(const Widget* w) {
    // Cut to a whole number and held within 0..127: a fade of 0.5 gives 63, so the colour is
    // 0x7f7f7f3f.
    const f32 a = w->fade * 127.0f;
    return 0x7f7f7f00u | (a <= 0.0f ? 0u : a >= 127.0f ? 127u : static_cast<u32>(a));
}
}  // namespace

void frontendE3LogoGfx(Widget* w, WidgetItem*, const f32* rect) {
    const i32 depth = dlSetDepthMode(-1), blend = dlGetBlendMode();
    f32 sw, sh;
    frontendSpriteSize(FRONTEND_SPRITE_LOGO, &sw, &sh);
    // Centred between the rectangle's left and right edges; its top and bottom are ignored, as the
    // logo hangs from a fixed -16.
    const f32 x = (rect[0] + rect[2]) * 0.5f - sw * 0.5f;
    guiDrawSpriteRect(x, -16.0f, x + sw, -16.0f + sh, FRONTEND_SPRITE_LOGO, fadeColour(w));
    dlSetDepthMode(depth);
    dlSetBlendMode(blend);
}

void frontendE3LoadLevelGfx(Widget* w, WidgetItem*, const f32* rect) {
    // Nothing is drawn unless the load-level screen is a child of this widget.
    if (!widgetFindChild(w, &frontendScreenTable[SCREEN_LOAD_LEVEL])) return;
    const u32 colour = fadeColour(w);
    const i32 blend = dlSetBlendMode(6);
    guiDrawSpriteRect(rect[0] + 16.0f, rect[1] + 48.0f, rect[2] - 16.0f, rect[3] - 48.0f, 335, colour);
    dlSetBlendMode(1);
    guiDrawSpriteRect(rect[0] + 16.0f, rect[1] + 48.0f, rect[2] - 16.0f, rect[3] - 48.0f, 335, colour);
    dlSetBlendMode(blend);
    const Widget* focus = w->focus;
    // The sprite is already drawn by now; without a focused widget that has a title, just the
    // caption is left out.
    if (!focus || !focus->title) return;
    const i32 font = textSetFont(FRONTEND_FONT);
    const char* title = focus->title;
    const f32 tw = textWidth(title), th = textHeight(title);
    textDraw((rect[0] + rect[2]) * 0.5f - tw * 0.5f, rect[1] + 24.0f - th * 0.5f, title, colour);
    textSetFont(font);
}
