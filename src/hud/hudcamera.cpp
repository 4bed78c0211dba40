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
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr i32 NOISE_ROWS = 2048;

// The bands that add to the rows, field by field so that a step moves four positions at once,
// and grouped by their intensity (1 .. 4): a band of intensity 0 adds nothing to any row, so
// where it is never shows and it is not kept. The entries past the kept bands stay at row 0
// with no speed, so that the last four or eight at a time read nothing outside the table.
constexpr i32 NOISE_INTENSITIES = 5;
alignas(32) f32 s_speed[NOISE_ROWS + 8];     // rows per step, 0 .. 1.5
alignas(32) f32 s_position[NOISE_ROWS + 8];  // 0 .. 2048
alignas(32) i32 s_bandRow[NOISE_ROWS + 8];   // each kept band's row in the step
i32 s_groupEnd[NOISE_INTENSITIES];           // bands of intensity k: [s_groupEnd[k - 1], s_groupEnd[k])
alignas(32) i32 s_rowSums[NOISE_ROWS];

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

// The monitor's untextured quads (one-pixel rows and rectangles alike, all of one drawing
// state, with whole-pixel corners) in their drawing order, in as few draws as a draw takes, a
// full draw's worth at a time. `total` counts the quads still to come that are known: each part
// adds its own before it writes them, and a draw holds no more than what is known when it opens.
struct QuadDraws {
    static constexpr i32 QUADS_PER_DRAW = DL_FLAT_QUADS_MAX;
    i32 total = 0;
    i32 room = 0;  // quads the open draw still takes
    i32 open() {
        if (!room) {
            room = total < QUADS_PER_DRAW ? total : QUADS_PER_DRAW;
            dlBeginFlatQuads(room);
        }
        return room;
    }
    void used(i32 k) {
        total -= k;
        room -= k;
        if (!room) dlEndFlatQuads();
    }
    // A rectangle as dlDrawRect gives it (colour 0xRRGGBBAA): the same two triangles.
    void rect(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour) {
        open();
        dlFlatQuad(x0, y0, x1, y1, dlRgbaToArgb(colour));
        used(1);
    }
    // Rows from x0 to x1, row i from ys[i] to ys[i] + 1 in colours[i] (A8R8G8B8).
    void rows(i32 x0, i32 x1, const i32* ys, const u32* colours, i32 n) {
        while (n > 0) {
            const i32 k = n < open() ? n : room;
            dlFlatQuadRows(x0, x1, ys, colours, k);
            ys += k, colours += k, n -= k;
            used(k);
        }
    }
    // A draw still open (a part counted more than it wrote) goes out with what it holds.
    void finish() {
        if (room) dlEndFlatQuads();
        room = total = 0;
    }
};

// The scan lines: every third row of the screen in one colour.
i32 scanLineCount(i32 top, i32 bottom) { return bottom > top ? (bottom - top + 2) / 3 : 0; }

void scanLines(QuadDraws& d, i32 left, i32 right, i32 top, i32 bottom) {
    // The rows from `top` every third row, and their colour (black, its alpha the colour's
    // own): kept from the last frame while the screen's top and row count stay the same.
    constexpr i32 MOST = (4096 + 2) / 3 + 1;
    static i32 ys[MOST];
    static u32 colours[MOST];
    static i32 keptTop = 0, kept = 0;
    for (i32 y = top; y < bottom;) {
        const i32 left3 = (bottom - y + 2) / 3;
        const i32 n = left3 < MOST ? left3 : MOST;
        if (y != keptTop || n > kept) {
            for (i32 i = 0; i < n; ++i) ys[i] = y + 3 * i, colours[i] = COLOUR_SCAN << 24;
            keptTop = y;
            kept = n;
        }
        d.rows(left, right + 1, ys, colours, n);
        y += 3 * n;
    }
}

// The sums of rows y .. y + n - 1 one after another: in the table itself, or where they wrap
// past its end copied into `spare`.
inline const i32* sumsOfRows(i32 y, i32 n, i32* spare) {
    const u32 at = static_cast<u32>(y) % NOISE_ROWS;
    if (at + static_cast<u32>(n) <= static_cast<u32>(NOISE_ROWS)) return s_rowSums + at;
    for (i32 i = 0; i < n; ++i) spare[i] = s_rowSums[static_cast<u32>(y + i) % NOISE_ROWS];
    return spare;
}

#if defined(__x86_64__) || defined(__i386__)
// For each set of eight lanes (bit i: lane i kept) the kept lanes' numbers in order, a byte
// each, the rest 0: the shuffle that moves a block's kept rows to its front.
struct PackTable {
    u64 lanes[256];
};
constexpr PackTable makePackTable() {
    PackTable t{};
    for (u32 m = 0; m < 256; ++m) {
        u64 v = 0;
        u32 at = 0;
        for (u32 i = 0; i < 8; ++i)
            if (m >> i & 1u) v |= static_cast<u64>(i) << (8 * at++);
        t.lanes[m] = v;
    }
    return t;
}
constexpr PackTable PACK = makePackTable();

[[gnu::target("avx2")]] inline __m256i packLanes(u32 mask) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACK.lanes + mask)));
}

// Eight rows at a time: the rows from y0 (`rows` of them, a multiple of eight) whose own alpha
// is not 0, their y and black colour stored one after another from ownY[*na] and own[*na] (each
// block stores eight, the lanes past its kept ones written again by the next).
[[gnu::target("avx2")]] void keepOwnWide(i32 y0, i32 rows, i32* ownY, u32* own, i32* na) {
    i32 n = *na;
    const __m256i top = _mm256_set1_epi32(127), zero = _mm256_setzero_si256();
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (i32 k = 0; k < rows; k += 8) {
        const i32 y = y0 + k;
        i32 spare[8];
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sumsOfRows(y, 8, spare)));
        const __m256i a = _mm256_min_epi32(v, top);
        const u32 mask = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(a, zero))));
        const __m256i pick = packLanes(mask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(own + n), _mm256_permutevar8x32_epi32(_mm256_slli_epi32(a, 24), pick));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ownY + n),
                            _mm256_permutevar8x32_epi32(_mm256_add_epi32(_mm256_set1_epi32(y), lane), pick));
        n += __builtin_popcount(mask);
    }
    *na = n;
}

// Of the first `rows` kept rows (a multiple of eight), those whose half alpha is not 0 (own
// alpha 2 or more): the rows below and above them and the half's colour, stored as above.
[[gnu::target("avx2")]] void keepHalfWide(const i32* ownY, const u32* own, i32 rows, i32* upperY, i32* lowerY,
                                          u32* half, i32* nh) {
    i32 n = *nh;
    const __m256i one = _mm256_set1_epi32(1), low = _mm256_set1_epi32(0x01FFFFFF);
    for (i32 k = 0; k < rows; k += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(own + k));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ownY + k));
        // Colours are alpha << 24 with alpha 1 .. 127, so above 0x01FFFFFF is alpha 2 or more.
        const u32 mask = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(c, low))));
        const __m256i pick = packLanes(mask);
        const __m256i h = _mm256_slli_epi32(_mm256_srli_epi32(c, 25), 24);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(half + n), _mm256_permutevar8x32_epi32(h, pick));
        const __m256i py = _mm256_permutevar8x32_epi32(y, pick);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(upperY + n), _mm256_add_epi32(py, one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lowerY + n), _mm256_sub_epi32(py, one));
        n += __builtin_popcount(mask);
    }
    *nh = n;
}

// 8: rows kept and bands moved eight at a time (the processor has AVX2); 4: four at a time.
i32 s_keepWidth = 0;
i32 keepWidth() {
    if (!s_keepWidth) s_keepWidth = __builtin_cpu_supports("avx2") ? 8 : 4;
    return s_keepWidth;
}
#else
constexpr i32 keepWidth() { return 4; }
#endif

// The interference of the pixel rows y0 .. y1 - 1: each row r is darkened by a black row of
// alpha h(r - 1), then one of a(r), then one of h(r + 1), where a is the row's band sum up to
// 127 (rows past the table take its rows again) and h = trunc(a x 0.5); the first row has
// none above it, the last none below. Each row's three go down in that order, so the picture
// is the same when they are drawn layer by layer: every row's upper one (from the row above),
// then every row's own, then every lower one (from the row below), each layer's rows in any
// order, and those of no alpha, which leave a row as it is, left out. The rows of one layer
// are those of the sums that are not 0, kept once for the middle layer and once for the halves,
// whose upper and lower layers are the same rows moved down and up by one. The dim cover
// under them goes first, once the first band's rows are counted, so that it shares their draw.
struct Rect {
    i32 x0, y0, x1, y1;
    u32 colour;
};
void interference(QuadDraws& d, const Rect& cover, i32 x0, i32 x1, i32 y0, i32 y1) {
    constexpr i32 ROWS = 4096;  // taller views go in bands of rows, each band as below
    alignas(16) static u32 colour[ROWS];
    // Eight past the rows: the eight-at-a-time steps store whole blocks.
    static i32 ownY[ROWS + 8], upperY[ROWS + 8], lowerY[ROWS + 8];
    static u32 own[ROWS + 8], half[ROWS + 8];
    const bool wide = keepWidth() == 8;
    for (i32 j0 = y0; j0 < y1; j0 += ROWS) {
        const i32 j1 = y1 - j0 < ROWS ? y1 : j0 + ROWS;
        const i32 rows = j1 - j0;
        // The rows with alpha (each written in place and counted only when it stays), then of
        // those the ones whose half has alpha too (a of 2 or more): eight rows at a time where
        // the processor can, the rest as below.
        i32 na = 0, nh = 0, kept = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (wide) {
            kept = rows / 8 * 8;
            keepOwnWide(j0, kept, ownY, own, &na);
        }
#endif
        // Each row's own alpha as its black colour, four rows at a time where they can.
        i32 j = j0 + kept;
#if defined(__SSE2__)
        for (; j + 4 <= j1; j += 4) {
            i32 spare[4];
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sumsOfRows(j, 4, spare)));
            const __m128i top = _mm_set1_epi32(127);
            const __m128i over = _mm_cmpgt_epi32(v, top);
            const __m128i a = _mm_or_si128(_mm_andnot_si128(over, v), _mm_and_si128(over, top));
            _mm_store_si128(reinterpret_cast<__m128i*>(colour + (j - j0)), _mm_slli_epi32(a, 24));
        }
#endif
        for (; j < j1; ++j) {
            const i32 sum = s_rowSums[static_cast<u32>(j) % NOISE_ROWS];
            colour[j - j0] = static_cast<u32>(sum < 127 ? sum : 127) << 24;
        }
        const auto keepOwn = [&](i32 k) {
            const u32 c = colour[k];
            ownY[na] = j0 + k;
            own[na] = c;
            na += c != 0;
        };
        const auto keepHalf = [&](i32 k) {
            const u32 h = own[k] >> 25 << 24;
            upperY[nh] = ownY[k] + 1;
            lowerY[nh] = ownY[k] - 1;
            half[nh] = h;
            nh += h != 0;
        };
        // Four at a time (the loops' own steps are a good part of their work), then the rest.
        i32 k = kept;
        for (; k + 4 <= rows; k += 4) keepOwn(k), keepOwn(k + 1), keepOwn(k + 2), keepOwn(k + 3);
        for (; k < rows; ++k) keepOwn(k);
        k = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (wide) {
            k = na / 8 * 8;
            keepHalfWide(ownY, own, k, upperY, lowerY, half, &nh);
        }
#endif
        for (; k + 4 <= na; k += 4) keepHalf(k), keepHalf(k + 1), keepHalf(k + 2), keepHalf(k + 3);
        for (; k < na; ++k) keepHalf(k);
        // The last row has no row below it to darken, the first none above.
        const i32 upper = nh - (nh && upperY[nh - 1] == y1 ? 1 : 0);
        const i32 skip = nh && lowerY[0] < y0 ? 1 : 0;
        d.total += upper + na + nh - skip;
        if (j0 == y0) {
            ++d.total;
            d.rect(cover.x0, cover.y0, cover.x1, cover.y1, cover.colour);
        }
        d.rows(x0, x1, upperY, half, upper);
        d.rows(x0, x1, ownY, own, na);
        d.rows(x0, x1, lowerY + skip, half + skip, nh - skip);
    }
}

// A 42 x 42 corner piece, its texture starting one texel inside, mirrored as asked: the two
// triangles of the rectangle dlDrawVavRect draws, into the open list.
void corner(i32 texture, i32 x0, i32 y0, i32 x1, i32 y1, bool flipX, bool flipY) {
    const i32 w = dlGetTextureWidth(texture), h = dlGetTextureHeight(texture);
    i16 u0 = 16, v0 = 16, u1 = static_cast<i16>(w * 16), v1 = static_cast<i16>(h * 16);
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    dlQuadVtx2D(static_cast<f32>(x0), static_cast<f32>(y0), static_cast<f32>(x1), static_cast<f32>(y1), u0, v0, u1, v1,
                COLOUR_FRAME);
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
    // The cover, the interference, the frame, the screen's tint and the scan lines share one
    // drawing state: their quads go down in that order in as few draws as they fit.
    QuadDraws d;
    d.total = (margins ? 5 : 0) + (alerted ? 1 : 0) + scanLineCount(top, bottom);
    if (state == 0) {
        const Rect cover{v.x0, v.y0, v.x1 + 1, v.y1 + 1, COLOUR_ON};
        if (v.y1 > v.y0) {
            interference(d, cover, v.x0, v.x1 + 1, v.y0, v.y1);
        } else {
            ++d.total;
            d.rect(cover.x0, cover.y0, cover.x1, cover.y1, cover.colour);
        }
    }
    if (margins) {
        d.rect(v.x0, v.y0, v.x1 + 1, top + 1, COLOUR_FRAME);
        d.rect(v.x0, bottom, v.x1 + 1, v.y1 + 1, COLOUR_FRAME);
        d.rect(v.x0, top, left + 1, bottom + 1, COLOUR_FRAME);
        d.rect(right, top, v.x1 + 1, bottom + 1, COLOUR_FRAME);
        d.rect(left, top, right + 1, bottom + 1, COLOUR_SCREEN);
    }
    if (alerted) d.rect(v.x0, v.y0, v.x1 + 1, v.y1 + 1, COLOUR_ALERT);
    scanLines(d, left, right, top, bottom);
    d.finish();
    const i32 font = textSetFont(players <= 2 ? 10 : 5);
    if (margins) {
        const i32 edge = guiGetSpriteTexture(SPRITE_EDGE);
        if (edge >= 0) {
            dlBeginQuads(146, 2, 4 * 4, edge);
            corner(edge, left - 2, top - 2, left + 40, top + 40, false, false);
            corner(edge, right - 38, top - 2, right + 2, top + 40, true, false);
            corner(edge, left - 2, bottom - 40, left + 40, bottom + 2, false, true);
            corner(edge, right - 38, bottom - 40, right + 2, bottom + 2, true, true);
            dlEnd();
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
    // Drawn band by band from the effects stream, then kept intensity by intensity.
    static f32 speed[NOISE_ROWS];
    static i32 intensity[NOISE_ROWS];
    for (i32 i = 0; i < NOISE_ROWS; ++i) {
        speed[i] = randFxFloat() * 1.5f;
        intensity[i] = static_cast<i32>(randFxNext() % 5u);
    }
    i32 n = 0;
    s_groupEnd[0] = 0;
    for (i32 k = 1; k < NOISE_INTENSITIES; ++k) {
        for (i32 i = 0; i < NOISE_ROWS; ++i) {
            if (intensity[i] != k) continue;
            s_speed[n] = speed[i];
            s_position[n] = static_cast<f32>(i);
            ++n;
        }
        s_groupEnd[k] = n;
    }
    for (i32 i = n; i < NOISE_ROWS + 8; ++i) s_speed[i] = s_position[i] = 0.0f;
    std::memset(s_rowSums, 0, sizeof s_rowSums);
}

namespace {
// Every band of intensity K adds K to the row it is on.
template <i32 K> void addBands(i32 from, i32 to) {
    i32 b = from;
    for (; b + 4 <= to; b += 4) {
        s_rowSums[s_bandRow[b]] += K;
        s_rowSums[s_bandRow[b + 1]] += K;
        s_rowSums[s_bandRow[b + 2]] += K;
        s_rowSums[s_bandRow[b + 3]] += K;
    }
    for (; b < to; ++b) s_rowSums[s_bandRow[b]] += K;
}

#if defined(__x86_64__) || defined(__i386__)
// The sums cleared and the bands' rows found and moved on as below, eight at a time (the same
// operations lane by lane).
[[gnu::target("avx2")]] void moveBandsWide(i32 n) {
    const __m256i zero = _mm256_setzero_si256();
    for (i32 r = 0; r < NOISE_ROWS; r += 32) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(s_rowSums + r), zero);
        _mm256_store_si256(reinterpret_cast<__m256i*>(s_rowSums + r + 8), zero);
        _mm256_store_si256(reinterpret_cast<__m256i*>(s_rowSums + r + 16), zero);
        _mm256_store_si256(reinterpret_cast<__m256i*>(s_rowSums + r + 24), zero);
    }
    const __m256 top = _mm256_set1_ps(static_cast<f32>(NOISE_ROWS));
    const __m256i last = _mm256_set1_epi32(NOISE_ROWS - 1);
    for (i32 i = 0; i < n; i += 8) {
        const __m256 p = _mm256_load_ps(s_position + i);
        _mm256_store_si256(reinterpret_cast<__m256i*>(s_bandRow + i), _mm256_and_si256(_mm256_cvttps_epi32(p), last));
        const __m256 q = _mm256_add_ps(p, _mm256_load_ps(s_speed + i));
        _mm256_store_ps(s_position + i, _mm256_sub_ps(q, _mm256_and_ps(_mm256_cmp_ps(q, top, _CMP_GE_OQ), top)));
    }
}
#endif
}  // namespace

void hudNoiseStep() {
    // Each band adds to the row it is on, then moves on and wraps past the last row. A position
    // lies in 0 .. 2048 (it starts on its row and wraps below 2048), so its row is below 2048;
    // the mask only keeps any other value inside the table.
    const i32 n = s_groupEnd[NOISE_INTENSITIES - 1];
#if defined(__x86_64__) || defined(__i386__)
    const bool wide = keepWidth() == 8;
    if (wide) moveBandsWide(n);
#else
    constexpr bool wide = false;
#endif
    if (!wide) std::memset(s_rowSums, 0, sizeof s_rowSums);
    for (i32 i = wide ? n : 0; i < n; i += 4) {
#if defined(__SSE2__)
        const __m128 top = _mm_set1_ps(static_cast<f32>(NOISE_ROWS));
        const __m128 p = _mm_load_ps(s_position + i);
        const __m128i last = _mm_set1_epi32(NOISE_ROWS - 1);
        _mm_store_si128(reinterpret_cast<__m128i*>(s_bandRow + i), _mm_and_si128(_mm_cvttps_epi32(p), last));
        const __m128 q = _mm_add_ps(p, _mm_load_ps(s_speed + i));
        _mm_store_ps(s_position + i, _mm_sub_ps(q, _mm_and_ps(_mm_cmpge_ps(q, top), top)));
#else
        for (i32 k = i; k < i + 4; ++k) {
            f32& p = s_position[k];
            s_bandRow[k] = static_cast<i32>(p) & (NOISE_ROWS - 1);
            p += s_speed[k];
            if (p >= static_cast<f32>(NOISE_ROWS)) p -= static_cast<f32>(NOISE_ROWS);
        }
#endif
    }
    addBands<1>(s_groupEnd[0], s_groupEnd[1]);
    addBands<2>(s_groupEnd[1], s_groupEnd[2]);
    addBands<3>(s_groupEnd[2], s_groupEnd[3]);
    addBands<4>(s_groupEnd[3], s_groupEnd[4]);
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

void hudCameraVectorWidthForTests(i32 width) {
#if defined(__x86_64__) || defined(__i386__)
    s_keepWidth = width == 8 && __builtin_cpu_supports("avx2") ? 8 : width == 4 ? 4 : 0;
#else
    (void)width;
#endif
}
