// The remote-camera view: while the player looks through a security camera the view becomes
// a monitor picture (dark frame, tinted screen, scan lines, corner pieces, a status line and
// a blinking dot), with rolling interference while the camera is in its state 0 (off).
#include "hud/hud.h"

#include "core/font.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/rand.h"
#include "core/view.h"
#include "game/game.h"
#include "game/gameticks.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "props/watcher.h"

#include <cmath>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr i32 NOISE_ROWS = 2048;

// The bands, field by field, so that a step moves four positions at once.
alignas(16) f32 s_speed[NOISE_ROWS];     // rows per step, 0 .. 1.5
alignas(16) f32 s_position[NOISE_ROWS];  // 0 .. 2048
i32 s_intensity[NOISE_ROWS];             // 0 .. 4
i32 s_rowSums[NOISE_ROWS];

constexpr u32 COLOUR_GREEN = 0x144b1464u;
constexpr u32 COLOUR_ON = 0x1e1e1e64u;
constexpr u32 COLOUR_FRAME = 0x7Fu;
constexpr u32 COLOUR_SCREEN = 0x1e3c1e28u;
constexpr u32 COLOUR_ALERT = 0x1Eu;
constexpr u32 COLOUR_SCAN = 0x0Au;
constexpr i32 SPRITE_EDGE = 30;
constexpr i32 SPRITE_DOT = 4;
constexpr i32 TEXT_ALERTED = 235;
constexpr i32 TEXT_ON = 236;
constexpr i32 TEXT_WATCHING = 237;

// The watcher the player's character looks through from a console and its state number
// (0 off, 1 broken, 2 disabled, 3 active, 4 steered): the picture rolls with interference at
// 0, reads text 235 at 1 and 2 and shows the recording text and dot otherwise. False while
// the character holds none.
WatcherRecord* watcherOf(const PlayerRecord* player) {
    const PropRecord* chr = player ? player->chrProp.get() : nullptr;
    return chr ? propWatcherOf(propWatcherHeldBy(chr)) : nullptr;
}

bool watchedCamera(const PlayerRecord* player, i32* state) {
    WatcherRecord* w = watcherOf(player);
    if (!w) return false;
    *state = propWatcherGetState(w);
    return true;
}

// Each pixel row's interference alpha: its band sum up to 127 (rows past the table take the
// table's rows again).
inline u32 rowAlpha(i32 r) {
    const i32 sum = s_rowSums[static_cast<u32>(r) % NOISE_ROWS];
    return static_cast<u32>(sum < 127 ? sum : 127);
}

// Black one-pixel rows across the view with their own alphas, as quads of as few draws as
// the vertex buffer allows: the same triangles in the same order as a draw per row.
struct RowBatch {
    static constexpr i32 QUADS_PER_DRAW = 3000;  // 18,000 vertices
    static constexpr f32 Z = 0.001f;              // the depth every 2D rectangle is drawn at
    f32 x0, x1;
    i32 quads = 0;
    void row(i32 y, u32 alpha) {
        if (alpha == 0) return;  // a black row of no alpha leaves the picture as it is
        s_ys[quads] = y;
        s_colours[quads] = alpha << 24;  // black
        if (++quads == QUADS_PER_DRAW) end();
    }
    // The three rows of every pixel row from y0 to y1 - 1: r - 1 and r + 1 at half its alpha
    // a (0 .. 127) and r itself at a, each left out at no alpha, and the first row's upper and
    // the last row's lower one left out: written in place and counted only when they stay, as
    // `row` would add them one by one.
    void interference(i32 y0, i32 y1) {
        if (y0 >= y1) return;
        size_t q = static_cast<size_t>(quads);  // kept out of memory while the rows are written
        // Row r's three at q; `above`/`below` false leave the outer ones out at the view's edges.
        const auto three = [&q](i32 r, bool above, bool below) {
            const u32 a = rowAlpha(r);
            const u32 half = a >> 1;
            const size_t outer = half != 0 ? 1 : 0;
            s_ys[q] = r - 1;
            s_colours[q] = half << 24;
            q += above ? outer : 0;
            s_ys[q] = r;
            s_colours[q] = a << 24;
            q += a != 0 ? 1 : 0;
            s_ys[q] = r + 1;
            s_colours[q] = half << 24;
            q += below ? outer : 0;
        };
        const auto full = [this, &q] {
            if (q < static_cast<size_t>(QUADS_PER_DRAW)) return;
            quads = static_cast<i32>(q);
            spill();
            q = static_cast<size_t>(quads);
        };
        const i32 last = y1 - 1;
        three(y0, false, y0 != last);
        full();
        i32 r = y0 + 1;
#if defined(__SSE2__)
        // Four inner rows at a time: their alphas, halves, colours and counts in four lanes,
        // then their twelve rows written as above (a full draw's worth is sent once the four
        // are in: the arrays have room for them).
        for (; r + 4 <= last; r += 4) {
            alignas(16) i32 sums[4];
            const u32 at = static_cast<u32>(r) % NOISE_ROWS;
            __m128i v;
            if (at + 4 <= static_cast<u32>(NOISE_ROWS)) {
                v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_rowSums + at));
            } else {
                for (i32 k = 0; k < 4; ++k) sums[k] = s_rowSums[static_cast<u32>(r + k) % NOISE_ROWS];
                v = _mm_load_si128(reinterpret_cast<const __m128i*>(sums));
            }
            const __m128i top = _mm_set1_epi32(127), one = _mm_set1_epi32(1), zero = _mm_setzero_si128();
            const __m128i over = _mm_cmpgt_epi32(v, top);
            const __m128i a = _mm_or_si128(_mm_andnot_si128(over, v), _mm_and_si128(over, top));
            const __m128i half = _mm_srli_epi32(a, 1);
            alignas(16) u32 colour[4], halfColour[4];
            alignas(16) i32 outer[4], on[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(colour), _mm_slli_epi32(a, 24));
            _mm_store_si128(reinterpret_cast<__m128i*>(halfColour), _mm_slli_epi32(half, 24));
            _mm_store_si128(reinterpret_cast<__m128i*>(outer), _mm_add_epi32(one, _mm_cmpeq_epi32(half, zero)));
            _mm_store_si128(reinterpret_cast<__m128i*>(on), _mm_add_epi32(one, _mm_cmpeq_epi32(a, zero)));
            for (i32 k = 0; k < 4; ++k) {
                const i32 y = r + k;
                s_ys[q] = y - 1;
                s_colours[q] = halfColour[k];
                q += static_cast<size_t>(outer[k]);
                s_ys[q] = y;
                s_colours[q] = colour[k];
                q += static_cast<size_t>(on[k]);
                s_ys[q] = y + 1;
                s_colours[q] = halfColour[k];
                q += static_cast<size_t>(outer[k]);
            }
            full();
        }
#endif
        for (; r < last; ++r) {
            three(r, true, true);
            full();
        }
        if (last > y0) {
            three(last, true, false);
            full();
        }
        quads = static_cast<i32>(q);
    }
    void end() { draw(quads); }
    // A full draw's worth goes out; the rows past it start the next draw.
    void spill() {
        const i32 rest = quads - QUADS_PER_DRAW;
        draw(QUADS_PER_DRAW);
        for (i32 i = 0; i < rest; ++i) {
            s_ys[i] = s_ys[QUADS_PER_DRAW + i];
            s_colours[i] = s_colours[QUADS_PER_DRAW + i];
        }
        quads = rest;
    }
    void draw(i32 n) {
        if (!n) return;
        dlBeginQuads(130, 2, n * 4, -1);
        dlQuadRows2DFlat(x0, x1, Z, s_ys, s_colours, n);
        dlEnd();
        quads = 0;
    }
    // Room for four pixel rows' twelve past a full draw.
    static constexpr i32 ROOM = QUADS_PER_DRAW + 12;
    static i32 s_ys[ROOM];
    static u32 s_colours[ROOM];
};
i32 RowBatch::s_ys[RowBatch::ROOM];
u32 RowBatch::s_colours[RowBatch::ROOM];

// A 42 x 42 corner piece, its texture starting one texel inside, mirrored as asked.
void corner(i32 texture, i32 x0, i32 y0, i32 x1, i32 y1, bool flipX, bool flipY) {
    const i32 w = dlGetTextureWidth(texture), h = dlGetTextureHeight(texture);
    i16 u0 = 16, v0 = 16, u1 = static_cast<i16>(w * 16), v1 = static_cast<i16>(h * 16);
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    dlDrawVavRect(x0, y0, x1, y1, u0, v0, u1, v1, COLOUR_FRAME);
}

void drawMonitor(i32 state) {
    const Viewport& v = *g_viewCurrent;
    const i32 players = g_gameRunningPlayers;
    const bool margins = players <= 1;
    const i32 mx = margins ? static_cast<i32>(static_cast<f32>(v.width) * 0.03f) : 0;
    const i32 my = margins ? static_cast<i32>(static_cast<f32>(v.height) * 0.15f) : 0;
    const i32 left = v.x0 + mx, right = v.x1 - mx, top = v.y0 + my, bottom = v.y1 - my;
    const i32 ty = players <= 2 ? static_cast<i32>(static_cast<f32>(bottom) - 31.0f)
                                : static_cast<i32>(static_cast<f32>(top) + 16.0f);
    const bool alerted = state == 1 || state == 2;
    const i32 blend = dlSetBlendMode(1);
    if (state == 0) {
        dlDrawRect(v.x0, v.y0, v.x1 + 1, v.y1 + 1, COLOUR_ON);
        // Three black rows for each pixel row, in that order, batched into a few draws (those
        // of no alpha left out); rows past the table take the table's rows again.
        // The half alpha is trunc(a x 0.5) of a in 0 .. 127.
        RowBatch batch{static_cast<f32>(v.x0), static_cast<f32>(v.x1 + 1)};
        batch.interference(v.y0, v.y1);
        batch.end();
    }
    if (margins) {
        dlDrawRect(v.x0, v.y0, v.x1 + 1, top + 1, COLOUR_FRAME);
        dlDrawRect(v.x0, bottom, v.x1 + 1, v.y1 + 1, COLOUR_FRAME);
        dlDrawRect(v.x0, top, left + 1, bottom + 1, COLOUR_FRAME);
        dlDrawRect(right, top, v.x1 + 1, bottom + 1, COLOUR_FRAME);
        dlDrawRect(left, top, right + 1, bottom + 1, COLOUR_SCREEN);
    }
    if (alerted) dlDrawRect(v.x0, v.y0, v.x1 + 1, v.y1 + 1, COLOUR_ALERT);
    RowBatch scan{static_cast<f32>(left), static_cast<f32>(right + 1)};
    for (i32 y = top; y < bottom; y += 3) scan.row(y, COLOUR_SCAN);
    scan.end();
    const i32 font = textSetFont(players <= 2 ? 10 : 5);
    if (margins) {
        const i32 edge = guiGetSpriteTexture(SPRITE_EDGE);
        if (edge >= 0) {
            dlSetTexture(edge);
            corner(edge, left - 2, top - 2, left + 40, top + 40, false, false);
            corner(edge, right - 38, top - 2, right + 2, top + 40, true, false);
            corner(edge, left - 2, bottom - 40, left + 40, bottom + 2, false, true);
            corner(edge, right - 38, bottom - 40, right + 2, bottom + 2, true, true);
        }
    }
    const u32 align = textAlign;
    textAlign = TEXT_ALIGN_RIGHT;
    if (alerted || state == 0) {
        textDraw(static_cast<f32>(right - 25), static_cast<f32>(ty), textGet(alerted ? TEXT_ALERTED : TEXT_ON), COLOUR_GREEN);
    } else {
        const char* text = textGet(TEXT_WATCHING);
        const f32 tx = static_cast<f32>(right - 20) - textWidth(text);
        textDraw(static_cast<f32>(right - 20), static_cast<f32>(ty), text, COLOUR_GREEN);
        const i32 d = players <= 2 ? static_cast<i32>(static_cast<f32>(bottom) - 23.0f)
                                   : static_cast<i32>(static_cast<f32>(top) + 17.0f);
        const i32 dot = guiGetSpriteTexture(SPRITE_DOT);
        const u32 alpha = gameLevelTicks % 60 < 30 ? 0x7Fu : 0u;
        if (dot >= 0) {
            dlSetTexture(dot);
            const i32 w = dlGetTextureWidth(dot), h = dlGetTextureHeight(dot);
            const i32 x = static_cast<i32>(tx);
            dlDrawVavRect(x - 20, d, x - 10, d + 10, 0, 0, static_cast<i16>(w * 16), static_cast<i16>(h * 16),
                          0x7F000000u | alpha);
        }
    }
    textAlign = align;
    textSetFont(font);
    // The camera option row is drawn by the camera options of the HUD's panels.
    dlSetBlendMode(blend);
}

}  // namespace

void hudNoiseReset() {
    for (i32 i = 0; i < NOISE_ROWS; ++i) {
        s_speed[i] = randFxFloat() * 1.5f;
        s_position[i] = static_cast<f32>(i);
        s_intensity[i] = static_cast<i32>(randFxNext() % 5u);
    }
    std::memset(s_rowSums, 0, sizeof s_rowSums);
}

void hudNoiseStep() {
    std::memset(s_rowSums, 0, sizeof s_rowSums);
    static_assert(NOISE_ROWS % 4 == 0, "the bands go four at a time");
    for (i32 i = 0; i < NOISE_ROWS; i += 4) {
        // Each band adds to the row it is on, then moves on and wraps past the last row.
        alignas(16) i32 rows[4];
#if defined(__SSE2__)
        const __m128 top = _mm_set1_ps(static_cast<f32>(NOISE_ROWS));
        const __m128 p = _mm_load_ps(s_position + i);
        // A position lies in 0 .. 2048 (it starts on its row and wraps below 2048), so its row
        // is below 2048; the mask only keeps any other value inside the table.
        const __m128i last = _mm_set1_epi32(NOISE_ROWS - 1);
        _mm_store_si128(reinterpret_cast<__m128i*>(rows), _mm_and_si128(_mm_cvttps_epi32(p), last));
        const __m128 q = _mm_add_ps(p, _mm_load_ps(s_speed + i));
        _mm_store_ps(s_position + i, _mm_sub_ps(q, _mm_and_ps(_mm_cmpge_ps(q, top), top)));
        for (i32 k = 0; k < 4; ++k) s_rowSums[rows[k]] += s_intensity[i + k];
#else
        for (i32 k = 0; k < 4; ++k) {
            f32& p = s_position[i + k];
            rows[k] = static_cast<i32>(p);
            p += s_speed[i + k];
            if (p >= static_cast<f32>(NOISE_ROWS)) p -= static_cast<f32>(NOISE_ROWS);
        }
        for (i32 k = 0; k < 4; ++k)
            if (static_cast<u32>(rows[k]) < static_cast<u32>(NOISE_ROWS)) s_rowSums[rows[k]] += s_intensity[i + k];
#endif
    }
}

const i32* hudNoiseRowSums() { return s_rowSums; }

bool hudRemoteCameraWatching(const PlayerRecord* player) {
    i32 state = -1;
    return watchedCamera(player, &state) && state == 0;
}

bool hudRemoteCameraCrossHair(const PlayerRecord* player) {
    constexpr u32 CROSS_HAIR_FLAGS = WATCHER_ARMED | WATCHER_POSE_PART;
    const WatcherRecord* w = watcherOf(player);
    return w && (w->watchFlags & CROSS_HAIR_FLAGS) == CROSS_HAIR_FLAGS;
}

void hudDrawCameraView() {
    i32 state = -1;
    if (watchedCamera(currentPlayer, &state)) drawMonitor(state);
}

void hudDrawCameraViewForTests(i32 state) { drawMonitor(state); }
