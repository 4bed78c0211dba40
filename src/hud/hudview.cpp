// The view overlays of the reticle kinds: the black bands, the circular scope, the sights,
// the framed window, the goggles and the remote camera's cross-hair and monitor; the screen-effect requests that follow the
// reticle kind and the zoom; and the sight's two wandering gauges.
#include "hud/hud.h"

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/gui.h"
#include "core/rand.h"
#include "core/time.h"
#include "core/view.h"
#include "fx/screenfx.h"
#include "game/game.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playerframing.h"

#include <utility>

namespace {

constexpr u32 BLACK = 0x7Fu;
constexpr i32 SPRITE_SCOPE_EDGE = 42;
constexpr i32 SPRITE_LINE = 3;
constexpr u32 CAM_FLAG_LOOKING_THROUGH = 0x4;  // the camera's flag word value 4
constexpr u32 MOVE_MODES_OVERLAY[] = {0x200, 0x100, 0x400, 0x8000};
constexpr i32 KIND_FRAMED = 24;
constexpr i32 KIND_GOGGLES = 25;
constexpr u32 CROSS_GREEN = 0x144b1464u;
constexpr i32 SPRITE_GOGGLES = 351;
constexpr i32 SPRITE_RING = 109;
constexpr i32 RING_PAIRS = 19;  // 0 .. 360 degrees in steps of 20
constexpr i32 SPRITE_SIGHT_EDGE = 30;
constexpr i32 SPRITE_SIGHT_RING = 45;
constexpr i32 KIND_CENTRED_SIGHT = 15;

// A sprite over (x0, y0)..(x1, y1), mirrored as asked, its texture coordinates `inset`
// sixteenths of a texel inside its edges.
void spriteRect(i32 texture, i32 x0, i32 y0, i32 x1, i32 y1, bool flipX, bool flipY, u32 colour, i16 inset = 0) {
    const i32 w = dlGetTextureWidth(texture), h = dlGetTextureHeight(texture);
    i16 u0 = inset, v0 = inset, u1 = static_cast<i16>(w * 16 - inset), v1 = static_cast<i16>(h * 16 - inset);
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    dlDrawVavRect(x0, y0, x1, y1, u0, v0, u1, v1, colour);
}

void drawScope(const Viewport& v, i32 x, i32 y) {
    const i32 r = static_cast<i32>(static_cast<f32>(v.height) * 0.5f);
    const f32 rx = static_cast<f32>(r) * static_cast<f32>(dlScreenWidth()) / 512.0f;
    const i32 left = static_cast<i32>(static_cast<f32>(x) - rx), right = static_cast<i32>(static_cast<f32>(x) + rx);
    const i32 top = y - r, bottom = y + r;
    dlSetBlendMode(1);
    dlSetDepthMode(0);
    dlDrawRect(v.x0, v.y0, left + 1, v.y1 + 1, BLACK);
    dlDrawRect(v.x0, v.y0, v.x1 + 1, top + 1, BLACK);
    dlDrawRect(right, v.y0, v.x1 + 1, v.y1 + 1, BLACK);
    dlDrawRect(v.x0, bottom, v.x1 + 1, v.y1 + 1, BLACK);
    const i32 edge = guiGetSpriteTexture(SPRITE_SCOPE_EDGE);
    if (edge >= 0) {
        dlSetTexture(edge);
        spriteRect(edge, left, top, x + 2, y + 2, false, false, BLACK);
        spriteRect(edge, left, y, x + 2, bottom, false, true, BLACK);
        spriteRect(edge, x, top, right, y + 2, true, false, BLACK);
        spriteRect(edge, x, y, right, bottom, true, true, BLACK);
    }
    const i32 line = guiGetSpriteTexture(SPRITE_LINE);
    if (line >= 0) {
        dlSetTexture(line);
        spriteRect(line, x - 1, top, x + 1, bottom, false, false, 0x64u);
    }
    dlDrawRect(left, y - 2, right, y + 3, 0x64u);
}

// The remote camera's cross-hair: four one-pixel strokes around the view centre.
void drawCameraCross(const Viewport& v) {
    const f32 cx = static_cast<f32>(v.x0 + v.halfWidth), cy = static_cast<f32>(v.y0 + v.halfHeight);
    const i32 blend = dlSetBlendMode(2);
    const auto t = [](f32 f) { return static_cast<f32>(static_cast<i32>(f)); };
    dlDrawLineF(cx, t(cy - 10.0f), cx, t(cy - 18.0f), CROSS_GREEN);
    dlDrawLineF(cx, t(cy + 11.0f), cx, t(cy + 19.0f), CROSS_GREEN);
    dlDrawLineF(t(cx - 10.0f), cy, t(cx - 17.0f), cy, CROSS_GREEN);
    dlDrawLineF(t(cx + 11.0f), cy, t(cx + 18.0f), cy, CROSS_GREEN);
    dlSetBlendMode(blend);
}

HudGoggles s_goggles{-1, -1, 0, 1, 0};

// The goggles' flash: every 8 to 13 seconds of the game clock the level rises to 128 and
// falls back, a fixed step per draw.
void gogglesFlicker() {
    HudGoggles& g = s_goggles;
    if (g.delay == -1) {
        const f32 r1 = static_cast<f32>(randNext()) * (1.0f / 4294967296.0f);
        const f32 r2 = static_cast<f32>(randNext()) * (1.0f / 4294967296.0f);
        g.delay = static_cast<i32>((r1 * 5.0f + 8.0f) * 60.0f);
        g.ramp = static_cast<i32>((r2 * 0.7f + 0.1f) * 60.0f);
        g.elapsed = 0;
        g.direction = 1;
        return;
    }
    g.elapsed += gameTicks;
    if (g.elapsed <= g.delay) return;
    const f32 step = 256.0f / static_cast<f32>(g.ramp > 0 ? g.ramp : 1);
    if (g.direction > 0) {
        g.level = static_cast<i32>(static_cast<f32>(g.level) + step);
        if (g.level > 128) {
            g.level = 128;
            g.direction = -1;
        }
    } else {
        g.level = static_cast<i32>(static_cast<f32>(g.level) - step);
        if (g.level < 0) {
            g.level = 0;
            g.delay = -1;
        }
    }
}

// The frame-and-shade treatment: `shapes` draws the same shapes twice, the first pass
// writing colour, the second alpha only; the copy of the frame so far, shifted a little, then
// shows where that alpha lets it.
template <typename Shapes>
void frameAndShade(const Viewport& v, Shapes shapes) {
    dlSetBlendMode(1);
    shapes(1);
    dlSetColourWriteMode(1);
    dlSetColourWriteMode(3);
    shapes(2);
    dlSetColourWriteMode(1);
    dlSetTexture(DL_TEX_PREVIOUS);
    dlSetColourWriteMode(2);
    dlSetBlendMode(6);
    dlDrawVavRect(v.x0, v.y0, v.x1, v.y1, static_cast<i16>((v.x0 + 4) * 16), static_cast<i16>((v.y0 + 2) * 16),
                  static_cast<i16>((v.x1 - 4) * 16), static_cast<i16>((v.y1 - 2) * 16), 0x7f7f7f00u);
    dlSetColourWriteMode(1);
}

// With one rectangle over the view: alpha `shade` in the first pass, `mask` in the second.
void frameAndShadeView(const Viewport& v, u32 shade, u32 mask) {
    frameAndShade(v, [&](i32 pass) { dlDrawRect(v.x0, v.y0, v.x1 + 1, v.y1 + 1, pass == 1 ? shade : mask); });
}

struct Box {
    i32 left, top, right, bottom;
};

// Black at alpha a as a vertex colour.
u32 vertexAlpha(u32 a) { return a << 24; }

// The eight rectangles from the view's edges to the box's: each corner that touches the box
// in the inner alpha, the others in the outer one.
void aroundBox(const Viewport& v, const Box& b, u32 outer, u32 inner) {
    const f32 X0 = static_cast<f32>(v.x0), Y0 = static_cast<f32>(v.y0);
    const f32 X1 = static_cast<f32>(v.x1 + 1), Y1 = static_cast<f32>(v.y1 + 1);
    const f32 l = static_cast<f32>(b.left), t = static_cast<f32>(b.top);
    const f32 r = static_cast<f32>(b.right), bo = static_cast<f32>(b.bottom);
    const u32 o = vertexAlpha(outer), i = vertexAlpha(inner);
    dlSetTexture(-1);  // the gradients keep the binding: not the corner sprite's
    dlDrawRectGradF(X0, Y0, l, t, o, o, o, i);    // above-left
    dlDrawRectGradF(r, Y0, X1, t, o, o, i, o);    // above-right
    dlDrawRectGradF(X0, t, l, bo, o, i, o, i);    // left
    dlDrawRectGradF(l, Y0, r, t, o, o, i, i);     // above
    dlDrawRectGradF(r, t, X1, bo, i, o, i, o);    // right
    dlDrawRectGradF(l, bo, r, Y1, i, i, o, o);    // below
    dlDrawRectGradF(X0, bo, l, Y1, o, i, o, o);   // below-left
    dlDrawRectGradF(r, bo, X1, Y1, i, o, o, o);   // below-right
}

// A sprite mirrored into the four quarters of (l, t)..(r, b) meeting at (x, y).
void quarters(i32 texture, const Box& b, i32 x, i32 y, u32 colour, i16 inset) {
    spriteRect(texture, b.left, b.top, x, y, false, false, colour, inset);
    spriteRect(texture, x, b.top, b.right, y, true, false, colour, inset);
    spriteRect(texture, b.left, y, x, b.bottom, false, true, colour, inset);
    spriteRect(texture, x, y, b.right, b.bottom, true, true, colour, inset);
}

i32 playersInGame() { return g_gameRunningPlayers; }

// The sight at (x, y): a box with shaded surroundings and bracketed corners; with gauges
// (kind 7) also a cross-hair, two gauge columns and the left gun's ammunition in its lower
// right corner, without (kind 15) a ring.
void drawSight(const Viewport& v, const PlayerRecord* p, const HudPlayerState* s, i32 x, i32 y, bool gauges) {
    const i32 players = playersInGame();
    const f32 H = static_cast<f32>(v.height);
    i32 hx, hy, ix, iy;
    if (gauges) {
        const f32 q = players <= 1 ? 0.28f : 0.45f;
        hy = static_cast<i32>(H * q);
        hx = static_cast<i32>(H * q * static_cast<f32>(dlScreenWidth()) / static_cast<f32>(dlScreenHeight()));
        ix = static_cast<i32>(static_cast<f32>(hx) * 0.8f);
        iy = static_cast<i32>(static_cast<f32>(hy) * 0.8f);
    } else {
        hx = hy = static_cast<i32>(H * 0.8f);
        ix = static_cast<i32>(static_cast<f32>(hx) * 0.75f);
        iy = static_cast<i32>(static_cast<f32>(hy) * 0.75f);
    }
    Box box{x - hx, y - hy, x + hx, y + hy};
    Box inner{x - ix, y - iy, x + ix, y + iy};
    if (players >= 3) box = inner = Box{v.x0, v.y0, v.x1, v.y1};
    const i32 edge = guiGetSpriteTexture(SPRITE_SIGHT_EDGE);
    if (players <= 2) {
        const u32 c = gauges ? 0x1Eu : 0x2Du;
        frameAndShade(v, [&](i32 pass) {
            if (pass == 2) dlDrawRect(x - hx, y - hy, x + hx, y + hy, 0u);
            aroundBox(v, box, pass == 1 ? c : 0x6Eu, pass == 1 ? c : 0x2Bu);
            if (edge < 0) return;
            dlSetTexture(edge);
            const u32 colour = pass == 1 ? c : 0x2Bu;
            if (gauges) {
                spriteRect(edge, box.left, box.top, box.left + 25, box.top + 25, false, false, colour, 2);
                spriteRect(edge, box.right - 25, box.top, box.right, box.top + 25, true, false, colour, 2);
                spriteRect(edge, box.left, box.bottom - 25, box.left + 25, box.bottom, false, true, colour, 2);
                spriteRect(edge, box.right - 25, box.bottom - 25, box.right, box.bottom, true, true, colour, 2);
            } else {
                quarters(edge, box, x, y, colour, 2);
            }
        });
    }
    dlSetBlendMode(1);
    if (!gauges) {
        const i32 ring = guiGetSpriteTexture(SPRITE_SIGHT_RING);
        if (ring >= 0) {
            dlSetTexture(ring);
            quarters(ring, box, x, y, 0x7f7f7f3cu, 0);
        }
        return;
    }
    constexpr u32 CROSS = 0x0Fu;
    dlDrawRect(x - 1, box.top, x + 1, box.bottom, CROSS);
    dlDrawRect(box.left, y - 1, box.right, y + 2, CROSS);
    dlDrawRect(box.left, y - 3, inner.left, y + 4, CROSS);
    dlDrawRect(inner.right, y - 3, box.right, y + 4, CROSS);
    dlDrawRect(x - 3, box.top, x + 4, inner.top, CROSS);
    dlDrawRect(x - 3, inner.bottom, x + 4, box.bottom, CROSS);
    for (i32 column = 0; column < 2; ++column) {
        const i32 x0 = box.left + 15 + 15 * column;
        const i32 shown = static_cast<i32>(s->gaugeShown[column] * 10.0f);
        for (i32 i = 0; i < 10 && i <= shown; ++i) {
            const u32 r = column == 0 ? 0x14u + 13u * i : 0x28u + 6u * i;
            const u32 g = 0x14u + 2u * i;
            const u32 b = column == 0 ? 0x32u + 4u * i : 0x1Bu + 11u * i;
            const i32 y1 = box.bottom - 10 - 4 * i;
            dlDrawRect(x0, y1 - 2, x0 + 10, y1, r << 24 | g << 16 | b << 8 | 0x50u);
        }
    }
    if (p->gunHand[0].state != 0) {
        const bool framed = players <= 2;
        const i32 e = framed ? 20 : 0;
        const i32 f = framed ? static_cast<i32>(20.0f * v.heightFraction) : 0;
        g_hudMargins = {box.left - v.x0 + HUD_MARGIN, box.top - v.y0 + HUD_MARGIN, v.x1 - e - box.right + HUD_MARGIN,
                        v.y1 - f - box.bottom + HUD_MARGIN};
        ChrRecord* chr = chrRecordOf(p->chrProp.get());
        if (chr) hudDrawWeaponDisplay(chr, &p->gunHand[0], &chr->handA, 1);
    }
    dlSetBlendMode(2);
    dlDrawRect(box.right - 25, box.top + 15, box.right - 15, box.top + 25, 0x1414327fu);
    dlSetBlendMode(1);
}

// The framed window: the view shaded outside the player's framing rectangle, or all over
// while the framing is not active.
void drawFramedWindow(const Viewport& v, const PlayerRecord* p) {
    if (playersInGame() > 2) return;
    const bool active = playerFramingActive(p);
    i32 rect[4];
    playerGetFramingRect(p, rect);
    const Box window{rect[0], rect[1], rect[2], rect[3]};
    frameAndShade(v, [&](i32 pass) {
        const u32 outer = pass == 1 ? 0x0Fu : 40u, inner = pass == 1 ? 0x0Fu : 0x2Bu;
        if (!active) {
            dlDrawRect(v.x0, v.y0, v.x1 + 1, v.y1 + 1, outer);
            return;
        }
        if (pass == 2) dlDrawRect(window.left, window.top, window.right, window.bottom, 0u);
        aroundBox(v, window, outer, inner);
    });
    dlSetBlendMode(1);
}

void drawGoggles(const Viewport& v) {
    gogglesFlicker();
    if (g_gameRunningPlayers <= 2) frameAndShadeView(v, static_cast<u32>(s_goggles.level), 100u);
    dlSetBlendMode(1);
    const i32 tex = guiGetSpriteTexture(SPRITE_GOGGLES);
    if (tex < 0) return;
    dlSetTexture(tex);
    quarters(tex, Box{v.x0, v.y0, v.x1 + 1, v.y1 + 1}, v.x0 + v.halfWidth, v.y0 + v.halfHeight, 0x3c3c3c3cu, 0);
}

bool overlayGate(const PlayerRecord* p, const CameraRecord* cam, i32 kind) {
    if (cam && (cam->flags & CAM_FLAG_LOOKING_THROUGH)) return true;
    for (u32 m : MOVE_MODES_OVERLAY)
        if (p && p->moveMode == m) return true;
    return kind == KIND_FRAMED || kind == KIND_GOGGLES;
}

// The zoom share of the current camera: 0 unzoomed .. 1 fully zoomed; 0 without a zoom.
f32 zoomShare(const CameraRecord* cam) {
    if (!cam) return 0.0f;
    const f32 span = cam->zoomFov - 60.0f;
    if (span == 0.0f) return 0.0f;
    const f32 z = (cam->fov - 60.0f) / span;
    return z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0f;
}

}  // namespace

void hudDrawViewOverlay() {
    const PlayerRecord* p = currentPlayer;
    const HudPlayerState* s = hudStateOf(p);
    if (!s || !g_viewCurrent) return;
    const i32 kind = s->reticleKind;
    if (kind == HUD_KIND_INVENTORY || kind == HUD_KIND_CUTSCENE) return;
    dlSetDepthMode(0);
    const Viewport& v = *g_viewCurrent;
    if (kind == HUD_KIND_BLACK_BARS) {
        dlSetBlendMode(1);
        const i32 b = static_cast<i32>(static_cast<f32>(v.height) * 0.15f);
        dlDrawRect(v.x0, v.y0, v.x1 + 1, v.y0 + b, BLACK);
        dlDrawRect(v.x0, v.y1 - b, v.x1 + 1, v.y1 + 1, BLACK);
        dlDrawRect(v.x1, v.y0 + b, v.x1 + 1, v.y1 - b, BLACK);
    }
    if (!overlayGate(p, currentCamera, kind)) return;
    f32 ax = 0.0f, ay = 0.0f;
    playerGetAimOffset(p, &ax, &ay);
    const i32 x = v.x0 + v.halfWidth - static_cast<i32>(static_cast<f32>(static_cast<i32>(v.halfWidth * -0.8f)) * ax);
    const i32 y = v.y0 + v.halfHeight - static_cast<i32>(static_cast<f32>(static_cast<i32>(v.halfHeight * -0.8f)) * ay);
    if (kind == HUD_KIND_SCOPE) {
        drawScope(v, x, y);
    } else if (kind == HUD_KIND_SIGHT) {
        drawSight(v, p, s, x, y, true);
    } else if (kind == KIND_FRAMED) {
        drawFramedWindow(v, p);
    } else if (kind == KIND_GOGGLES) {
        drawGoggles(v);
    } else if (kind == KIND_CENTRED_SIGHT) {
        drawSight(v, p, s, v.x0 + v.halfWidth, v.y0 + v.halfHeight, false);
    } else if (kind == HUD_KIND_REMOTE_CAMERA) {
        if (hudRemoteCameraCrossHair(p)) drawCameraCross(v);
        hudDrawCameraView();
    }
}

// Kinds 13 and 14 follow the zoom; a camera without a zoom counts as unzoomed.
void hudScreenEffects(HudPlayerState* state) {
    if (!state) return;
    ScreenFx* fx = fxScreenGetCurrent();
    if (!fx) return;
    i32* w = fx->word;
    switch (state->reticleKind) {
    case HUD_KIND_SIGHT:
        w[12] += 5;
        w[13] += 25;
        w[14] += 10;
        break;
    case HUD_KIND_DIM:
        w[3] = static_cast<i32>(state->reticleValue * 0.5f);
        break;
    case 13:
    case 14: {
        const f32 z = zoomShare(currentCamera);
        if (state->reticleKind == 13) {
            w[10] += static_cast<i32>(z * 127.0f);
            w[9] += static_cast<i32>(z * 30.0f);
            w[11] += static_cast<i32>(z * 60.0f);
            w[7] += static_cast<i32>(z * 40.0f);
        } else {
            w[8] += static_cast<i32>(z * 127.0f);
            w[9] += static_cast<i32>(z * 60.0f);
            w[11] += static_cast<i32>(z * 60.0f);
            w[7] += static_cast<i32>(z * 60.0f);
        }
        w[24] += static_cast<i32>(z * 20.0f);
        break;
    }
    default: break;
    }
}

// The ring of pain over the view: 19 pairs of an inner vertex (transparent) and an outer one
// (in the colour), the texture swirling with the start angle.
void hudDrawRing(u32 colour, f32 startDegrees) {
    if (!g_viewCurrent) return;
    const Viewport& v = *g_viewCurrent;
    const f32 cx = static_cast<f32>(v.x0 + v.halfWidth), cy = static_cast<f32>(v.y0 + v.halfHeight);
    const f32 w = static_cast<f32>(v.width), h = static_cast<f32>(v.height);
    struct RingVertex {
        DlStripVertex p;
        DlStripTexel t;
    };
    static_assert(sizeof(RingVertex) == 20);
    RingVertex ring[2 * RING_PAIRS];
    constexpr f32 RAD = 0.017453292f;
    for (i32 i = 0; i < RING_PAIRS; ++i) {
        const f32 a = static_cast<f32>(i * 20) * RAD, b = (startDegrees + static_cast<f32>(i * 20)) * RAD;
        const f32 ca = sineTableCos(a), sa = sineTableSin(a), cb = sineTableCos(b), sb = sineTableSin(b);
        const i32 su = static_cast<i32>(cb * 64.0f + sa * 16.0f), sv = static_cast<i32>(sb * 64.0f + ca * 16.0f);
        RingVertex& in = ring[2 * i];
        RingVertex& out = ring[2 * i + 1];
        in.p = {colour & 0xFFFFFF00u, static_cast<i32>(cx + ca * 0.4f * h), static_cast<i32>(cy - sa * 0.25f * h)};
        out.p = {colour, static_cast<i32>(cx + ca * 0.75f * w), static_cast<i32>(cy - sa * 0.75f * h)};
        in.t = {(su + in.p.x) * 4 + 4096, (sv + in.p.y) * 4 + 4096};
        out.t = {((su & ~1) + out.p.x * 2 + 2048) * 2, ((sv & ~1) + out.p.y * 2 + 2048) * 2};
    }
    // The last pair closes the ring on the first one's positions.
    ring[2 * RING_PAIRS - 2].p.x = ring[0].p.x;
    ring[2 * RING_PAIRS - 2].p.y = ring[0].p.y;
    ring[2 * RING_PAIRS - 1].p.x = ring[1].p.x;
    ring[2 * RING_PAIRS - 1].p.y = ring[1].p.y;
    dlSetTexture(guiGetSpriteTexture(SPRITE_RING));
    dlDrawStrip2D(ring, 2 * RING_PAIRS, 1);
}

const HudGoggles* hudGogglesState() { return &s_goggles; }
void hudGogglesResetForTests() { s_goggles = HudGoggles{-1, -1, 0, 1, 0}; }

// The gauges hover around the aim with a little noise, only while the game clock runs.
void hudGaugeStep() {
    HudPlayerState* s = hudStateOf(currentPlayer);
    if (!s || s->reticleKind != HUD_KIND_SIGHT || gameTicks == 0) return;
    f32 ax = 0.0f, ay = 0.0f;
    playerGetAimOffset(currentPlayer, &ax, &ay);
    const f32 aim[2] = {3.0f * ax, -3.0f * ay};
    const f32 speed[2] = {0.05f, 0.025f};
    const f32 step = static_cast<f32>(frameStep);
    for (i32 i = 0; i < 2; ++i) {
        if (s->gaugeShown[i] == s->gaugeTarget[i]) {
            const f32 r = static_cast<f32>(randNext()) * (1.0f / 4294967296.0f);
            f32 t = aim[i] * 0.8f + (r - 0.5f) * 0.3f + 0.5f;
            s->gaugeTarget[i] = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
        }
        const f32 d = s->gaugeTarget[i] - s->gaugeShown[i], move = speed[i] * step;
        if (d > move) s->gaugeShown[i] += move;
        else if (d < -move) s->gaugeShown[i] -= move;
        else s->gaugeShown[i] = s->gaugeTarget[i];
    }
}
