#include "datakit/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace datakit {

namespace {

struct Row {
    uint32_t options, mask;
    const char* name;
};

#define ROW(options, mask, name) {options, mask, name}
const Row ROWS[SPRITE_ROW_COUNT] = {
#include "core/gui_sprites.inc"
};
#undef ROW

int rowNamed(const char* name) {
    for (int i = 0; i < SPRITE_ROW_COUNT; ++i)
        if (std::strcmp(ROWS[i].name, name) == 0) return i;
    return -1;
}

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

DdsImage blank(uint32_t w, uint32_t h) { return ddsSolid(w, h, 0x00FFFFFFu); }

void put(DdsImage& img, int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < static_cast<int>(img.width) && y < static_cast<int>(img.height))
        img.pixels[static_cast<size_t>(y) * img.width + x] = c;
}

void fill(DdsImage& img, int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) put(img, x, y, c);
}

// A framed tile in a colour of the row's own, so placeholders can be told apart.
DdsImage tile(int row) {
    DdsImage img = ddsSolid(32, 32, 0);
    const uint32_t r = 96 + (row * 53) % 160, g = 96 + (row * 97) % 160, b = 96 + (row * 31) % 160;
    fill(img, 0, 0, 32, 32, argb(255, r / 2, g / 2, b / 2));
    fill(img, 2, 2, 30, 30, argb(255, r, g, b));
    return img;
}

// A soft round spot: the effect sprites.
DdsImage spot() {
    DdsImage img = blank(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double d = std::hypot(x - 15.5, y - 15.5) / 16.0;
            const uint32_t a = static_cast<uint32_t>(std::clamp(1.0 - d, 0.0, 1.0) * 255.0);
            put(img, x, y, argb(a, 255, 255, 255));
        }
    return img;
}

// A white picture whose alpha is a(x, y) for x, y in -1..1 across its 32 x 32 pixels.
template <class F> DdsImage alphaPicture(F a) {
    DdsImage img = blank(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double u = (x - 15.5) / 16.0, v = (y - 15.5) / 16.0;
            put(img, x, y, argb(static_cast<uint32_t>(std::clamp(a(u, v), 0.0, 1.0) * 255.0), 255, 255, 255));
        }
    return img;
}

// A fixed hash of a lattice point, 0..1: the lumps of smoke and fire.
double lump(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ static_cast<uint32_t>(seed) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<double>(h & 0xFFFF) / 65535.0;
}

// Smooth lattice noise over -1..1 at cells of 1 / scale.
double noise(double u, double v, double scale, int seed) {
    const double x = (u + 1.0) * scale, y = (v + 1.0) * scale;
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = lump(x0, y0, seed), b = lump(x0 + 1, y0, seed), c = lump(x0, y0 + 1, seed),
                 d = lump(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// The effect pictures: a lumpy smoke puff, a spark streak, a ragged ring of flame, a spark's
// hot point, a wide glow and a beam's soft band.
DdsImage smokePuff() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v);
        return (1.0 - r) * (0.55 + 0.45 * noise(u, v, 3.0, 136)) * 1.4;
    });
}
// The sample level's emitters: a wispy steam puff, a four-pointed spark, a lamp glow with
// a bright core, and a thin ring for ripples on the floor.
DdsImage steamPuff() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v * 1.2);
        return (1.0 - r) * (0.35 + 0.65 * noise(u, v, 5.0, 152)) * 0.9;
    });
}
DdsImage sparkStar() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v);
        return std::exp(-r * r * 30.0) + (1.0 - std::fabs(u) * 8.0) * (1.0 - std::fabs(v)) +
               (1.0 - std::fabs(v) * 8.0) * (1.0 - std::fabs(u));
    });
}
DdsImage lampGlow() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v);
        return 0.6 * std::exp(-r * r * 40.0) + 0.5 * (1.0 - r) * (1.0 - r);
    });
}
DdsImage rippleRing() {
    return alphaPicture([](double u, double v) { return 1.0 - std::fabs(std::hypot(u, v) - 0.75) * 5.0; });
}
DdsImage sparkStreak() {
    return alphaPicture([](double u, double v) { return (1.0 - std::fabs(v) * 4.0) * (1.0 - u * u); });
}
DdsImage flameRing() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v), ragged = 0.6 + 0.25 * noise(u, v, 4.0, 147);
        return (1.0 - std::fabs(r - ragged) * 3.5) + (r < ragged ? 0.35 * (1.0 - r) : 0.0);
    });
}
DdsImage sparkPoint() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v);
        return std::exp(-r * r * 18.0) + 0.35 * (1.0 - r);
    });
}
DdsImage wideGlow() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v);
        return (1.0 - r) * (1.0 - r) * 0.9;
    });
}
// A spark streak's soft line, brightest along its middle and fading to both ends.
DdsImage softStreak() {
    return alphaPicture([](double u, double v) { return std::exp(-v * v * 12.0) * (1.0 - u * u); });
}
DdsImage beamBand() {
    return alphaPicture([](double, double v) { return std::cos(v * 1.5707963) * (1.0 - 0.3 * std::fabs(v)); });
}

// The guns' and shots' pictures: the dynamic lights' falloff, the muzzle flash, the scope's
// reticle, its two rings and its lens, the ring shot's ring, the spinning shot's swirl and
// the bolt's glow.
DdsImage lightFalloff() {
    return alphaPicture([](double u, double v) { return 1.0 - (u * u + v * v); });
}
DdsImage muzzleFlash() {
    DdsImage img = alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v), a = std::atan2(v, u);
        const double rays = std::pow(std::fabs(std::cos(a * 3.0)), 6.0) * (1.0 - r);
        return std::exp(-r * r * 10.0) + rays * 0.9;
    });
    for (uint32_t& t : img.pixels) t = (t & 0xFF000000u) | 0xFFE0A0u;  // warm white
    return img;
}
DdsImage scopeReticle() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v);
        const double cross = (std::fabs(u) < 0.04 || std::fabs(v) < 0.04) && r > 0.12 ? 1.0 : 0.0;
        return std::max(cross, 1.0 - std::fabs(r - 0.85) * 20.0);
    });
}
DdsImage scopeRing(int ticks) {
    return alphaPicture([ticks](double u, double v) {
        const double r = std::hypot(u, v), a = std::atan2(v, u) / 6.2831853 * ticks;
        const bool tick = a - std::floor(a) < 0.12 && r > 0.72 && r < 0.92;
        return std::max(tick ? 1.0 : 0.0, 1.0 - std::fabs(r - 0.92) * 25.0);
    });
}
DdsImage scopeLens() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v);
        return r > 0.95 ? 1.0 : 0.25 * r * r;
    });
}
DdsImage shotRing() {
    return alphaPicture([](double u, double v) { return 1.0 - std::fabs(std::hypot(u, v) - 0.8) * 8.0; });
}
DdsImage shotSwirl() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v), a = std::atan2(v, u);
        return (0.5 + 0.5 * std::cos(2.0 * a - r * 9.0)) * (1.0 - r);
    });
}
DdsImage boltGlow() {
    return alphaPicture([](double u, double v) {
        const double r = std::hypot(u, v);
        return std::exp(-r * r * 40.0) + 0.45 * std::exp(-r * r * 4.0) * (1.0 - r);
    });
}

// Frame i of the ten-frame fireball flipbook: a burst that swells, breaks into lumps and
// thins out to smoke.
DdsImage fireballFrame(int i) {
    const double k = i / 9.0;
    return alphaPicture([k, i](double u, double v) {
        const double r = std::hypot(u, v) / (0.35 + 0.6 * k);
        const double lumps = noise(u, v, 2.5 + 3.0 * k, 214 + i);
        const double body = (1.0 - r) * (1.3 - 0.8 * k) + (lumps - 0.5) * (0.4 + 0.8 * k);
        return r > 1.0 ? 0.0 : body;
    });
}

// Frame i (0..7) of the fire sprites: a flame tongue that rises, splits and thins; the
// second set is its grey smoke.
DdsImage fireFrame(int i, bool grey) {
    const double k = i / 7.0;
    DdsImage img = alphaPicture([k, i](double u, double v) {
        const double lift = v + 0.6 * k - 0.3;
        const double width = 0.55 - 0.25 * k + 0.15 * std::sin(6.0 * lift + i);
        const double tongue = 1.0 - std::fabs(u) / (width > 0.1 ? width : 0.1) - lift * lift * (0.8 + k);
        return tongue + (noise(u, v, 3.0 + 2.0 * k, 199 + i) - 0.5) * (0.3 + 0.6 * k);
    });
    for (uint32_t& p : img.pixels) {
        const uint32_t a = p >> 24, c = ((p >> 16 & 0xff) + (p >> 8 & 0xff) + (p & 0xff)) / 3;
        // Flames run from a yellow core to red edges; smoke keeps the grey.
        p = grey ? a << 24 | c << 16 | c << 8 | c : a << 24 | c << 16 | (c * 3 / 4) << 8 | (c / 4 + a / 16);
    }
    return img;
}

DdsImage button(int row) {
    DdsImage img = blank(32, 32);
    const uint32_t hue = static_cast<uint32_t>(row * 40) % 200;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (std::hypot(x - 15.5, y - 15.5) <= 15.0) put(img, x, y, argb(255, 55 + hue, 200 - hue, 120));
    return img;
}

// "buttons": the left arrow at (64, 32)-(95, 63) and the up arrow at (96, 32)-(127, 63).
DdsImage arrows() {
    DdsImage img = blank(128, 64);
    const uint32_t c = argb(255, 255, 255, 255);
    for (int i = 0; i < 32; ++i) {
        const int half = i / 2;
        for (int j = 16 - half; j <= 15 + half; ++j) {
            put(img, 64 + i, 32 + j, c);        // points left: widens to the right
            put(img, 96 + j, 32 + i, c);        // points up: widens downwards
        }
    }
    return img;
}

// "amountbar": 64 x 32, rows 0-15 the filled bar, rows 16-31 the empty one, with 8-pixel
// end pieces rounded off.
DdsImage amountBar() {
    DdsImage img = blank(64, 32);
    for (int half = 0; half < 2; ++half)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                const int ex = x < 8 ? 8 - x : (x >= 56 ? x - 55 : 0);
                const int ey = y < 2 ? 2 - y : (y >= 14 ? y - 13 : 0);
                if (ex * ex + ey * ey > 64) continue;
                const uint32_t v = half ? 96 : 255;
                put(img, x, half * 16 + y, argb(255, v, v, v));
            }
    return img;
}

// "mm_edge": a 3 x 3 grid of frame pieces (a 2-pixel rim around the outside of each part).
DdsImage edge() {
    DdsImage img = blank(32, 32);
    fill(img, 0, 0, 32, 32, argb(96, 255, 255, 255));
    fill(img, 0, 0, 32, 2, argb(255, 255, 255, 255));
    fill(img, 0, 30, 32, 32, argb(255, 255, 255, 255));
    fill(img, 0, 0, 2, 32, argb(255, 255, 255, 255));
    fill(img, 30, 0, 32, 32, argb(255, 255, 255, 255));
    return img;
}

// "mm_edge_corner": the top-left corner; the game mirrors it for the others.
DdsImage corner() {
    DdsImage img = blank(16, 16);
    fill(img, 0, 0, 16, 3, argb(255, 255, 255, 255));
    fill(img, 0, 0, 3, 16, argb(255, 255, 255, 255));
    return img;
}

// "hudrectcorner": one rounded corner of the HUD's panel box, seen the way the box maps it
// onto its top-left corner: the fill at the top-right texel, the rounded outside towards
// the bottom left, and a light rim along the curve.
DdsImage panelCorner() {
    constexpr int W = 16;
    DdsImage img = blank(W, W);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = static_cast<float>(W) - (static_cast<float>(x) + 0.5f);
            const float dy = static_cast<float>(y) + 0.5f;
            const float d = std::sqrt(dx * dx + dy * dy);  // from the fill's corner
            const float r = static_cast<float>(W) - 1.0f;
            if (d > r + 1.0f) continue;
            const uint32_t a = d > r ? static_cast<uint32_t>((r + 1.0f - d) * 255.0f) : 255u;
            const uint32_t c = d > r - 2.0f ? 255u : 200u;  // the rim
            put(img, x, y, argb(a, c, c, c));
        }
    return img;
}

// ---- The HUD's view overlays -----------------------------------------------------------------

// Coverage of a soft edge: 1 inside radius r of the distance d, fading over one texel.
float soft(float d, float r) { return d <= r ? 1.0f : (d >= r + 1.0f ? 0.0f : r + 1.0f - d); }

// "aaline": a vertical line with soft sides, the cross-hair's stroke.
DdsImage aaLine() {
    DdsImage img = blank(8, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 8; ++x) {
            const float d = std::fabs(static_cast<float>(x) + 0.5f - 4.0f);
            put(img, x, y, argb(static_cast<uint32_t>(soft(d, 1.0f) * 255.0f), 255, 255, 255));
        }
    return img;
}

// "shadowcircle": a white disc fading to its rim (the camera's recording dot, blob shadows).
DdsImage shadowCircle() {
    DdsImage img = blank(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - 16.0f, dy = static_cast<float>(y) + 0.5f - 16.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float a = d < 10.0f ? 1.0f : (d < 15.0f ? (15.0f - d) / 5.0f : 0.0f);
            put(img, x, y, argb(static_cast<uint32_t>(a * 255.0f), 255, 255, 255));
        }
    return img;
}

// "scopeedge": a monitor's or sight's top-left corner bracket: two bars meeting in a rounded
// corner, brighter along their inner edge.
DdsImage scopeEdge() {
    DdsImage img = blank(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            // distance from the bracket's centre line: a quarter circle of radius 10 at (14, 14)
            // joined by straight bars
            float d;
            if (fx < 14.0f && fy < 14.0f) d = std::fabs(std::sqrt((14.0f - fx) * (14.0f - fx) + (14.0f - fy) * (14.0f - fy)) - 10.0f);
            else if (fx < 14.0f) d = std::fabs(fx - 4.0f) + (fy > 28.0f ? fy - 28.0f : 0.0f);
            else if (fy < 14.0f) d = std::fabs(fy - 4.0f) + (fx > 28.0f ? fx - 28.0f : 0.0f);
            else continue;
            const float a = soft(d, 2.0f);
            if (a <= 0.0f) continue;
            const uint32_t c = d < 1.0f ? 255u : 190u;
            put(img, x, y, argb(static_cast<uint32_t>(a * 255.0f), c, c, c));
        }
    return img;
}

// "oldscopeedge": the scope's edge mask for the top-left quarter of its box: opaque outside
// the lens circle (centred on the texture's bottom-right corner), a soft rim, clear inside.
// A 64 x 64 quarter picture drawn from each texel's distance and angle (degrees, 0 along
// the bottom edge) to the texture's bottom-right corner, the centre of the full picture.
template <typename Texel>
DdsImage quarter(Texel texel) {
    constexpr int W = 64;
    DdsImage img = blank(W, W);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = static_cast<float>(W) - (static_cast<float>(x) + 0.5f);
            const float dy = static_cast<float>(W) - (static_cast<float>(y) + 0.5f);
            uint32_t c = 0;
            if (texel(std::sqrt(dx * dx + dy * dy), std::atan2(dy, dx) * 57.29578f, &c)) put(img, x, y, c);
        }
    return img;
}

DdsImage oldScopeEdge() {
    return quarter([](float d, float, uint32_t* c) {
        const float r = 61.0f;
        const float a = d >= r + 2.0f ? 1.0f : (d <= r ? 0.0f : (d - r) / 2.0f);
        *c = argb(static_cast<uint32_t>(a * 255.0f), 0, 0, 0);
        return true;
    });
}

// "scoperotate": a quarter of the sight's ring: an arc with ticks every 15 degrees.
DdsImage scopeRotate() {
    return quarter([](float d, float deg, uint32_t* c) {
        const bool tick = std::fmod(deg + 1.5f, 15.0f) < 3.0f && d > 44.0f && d < 54.0f;
        const float a = std::max(soft(std::fabs(d - 50.0f), 1.0f), tick ? 1.0f : 0.0f);
        *c = argb(static_cast<uint32_t>(a * 255.0f), 255, 255, 255);
        return a > 0.0f;
    });
}

// "hudpain": red veins on dark red, the ring of pain's texture.
DdsImage hudPain() {
    constexpr int W = 64;
    DdsImage img = blank(W, W);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            const float fx = static_cast<float>(x) / W * 6.2831855f, fy = static_cast<float>(y) / W * 6.2831855f;
            const float v = std::sin(fx * 2.0f + std::sin(fy * 3.0f) * 1.5f) * std::cos(fy * 2.0f + std::sin(fx) * 2.0f);
            const uint32_t r = 110u + static_cast<uint32_t>(std::fabs(v) * 145.0f);
            put(img, x, y, argb(255, r, 10u + static_cast<uint32_t>(std::fabs(v) * 30.0f), 12));
        }
    return img;
}

// "goggles": the top-left quarter of the goggles' frame: dark outside two joined lenses,
// a lit rim around them.
DdsImage goggles() {
    constexpr int W = 64;
    DdsImage img = blank(W, W);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            // the left lens: an ellipse centred near the quarter's bottom right
            const float ex = (static_cast<float>(x) + 0.5f - 40.0f) / 30.0f;
            const float ey = (static_cast<float>(y) + 0.5f - 44.0f) / 26.0f;
            const float e = std::sqrt(ex * ex + ey * ey);
            if (e < 0.95f) continue;
            const uint32_t c = e < 1.05f ? 160u : 20u;
            put(img, x, y, argb(255, c, c + 10u, c));
        }
    return img;
}

// ---- The ammunition row ---------------------------------------------------------------------

// A strip of `count` cartridges side by side, each `cw` texels wide and standing upright: a
// case of `body` with a darker rim at its base and a rounded tip of `tip` over its top
// `tipLen` texels, transparent between them.
DdsImage cartridgeStrip(int count, int cw, int h, uint32_t body, uint32_t tip, int tipLen) {
    DdsImage img = blank(static_cast<uint32_t>(count * cw), static_cast<uint32_t>(h));
    const float half = static_cast<float>(cw) * 0.5f - 1.0f;  // one clear texel either side
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < cw; ++x) {
                const float dx = std::fabs(static_cast<float>(x) + 0.5f - static_cast<float>(cw) * 0.5f);
                float r = half;
                if (y < tipLen) {  // the tip narrows to its top
                    const float t = 1.0f - static_cast<float>(tipLen - y) / static_cast<float>(tipLen + 1);
                    r = half * std::sqrt(t);
                }
                const float a = soft(dx, r - 0.5f);
                if (a <= 0.0f) continue;
                const uint32_t c = y < tipLen ? tip : (y >= h - 2 ? (body >> 1) & 0x7F7F7Fu : body);
                const uint32_t shade = dx < half * 0.4f ? 0x202020u : 0u;  // a highlight down the middle
                const uint32_t rgb = std::min(0xFFu, ((c >> 16) & 0xFF) + (shade >> 16)) << 16 |
                                     std::min(0xFFu, ((c >> 8) & 0xFF) + ((shade >> 8) & 0xFF)) << 8 |
                                     std::min(0xFFu, (c & 0xFF) + (shade & 0xFF));
                put(img, i * cw + x, y, static_cast<uint32_t>(a * 255.0f) << 24 | rgb);
            }
    return img;
}

// "hudarrows": four darts, each a steel point, a shaft and red flights at the bottom.
DdsImage dartStrip() {
    DdsImage img = blank(32, 32);
    for (int i = 0; i < 4; ++i) {
        const int cx = i * 8 + 4;
        for (int y = 0; y < 32; ++y) {
            if (y < 6) {  // the point
                for (int x = cx - y / 3; x < cx + (y + 2) / 3; ++x) put(img, x, y, argb(255, 210, 215, 225));
            } else if (y < 24) {
                fill(img, cx - 1, y, cx + 1, y + 1, argb(255, 150, 120, 80));
            } else {  // the flights widen to the tail
                const int wing = 1 + (y - 24) / 3;
                fill(img, cx - 1 - wing, y, cx + 1 + wing, y + 1, argb(255, 200, 40, 30));
            }
        }
    }
    return img;
}

// "ammo_big": a box of rounds seen from the front, three cartridge tips showing over its rim.
DdsImage ammoBox() {
    DdsImage img = blank(32, 32);
    fill(img, 3, 12, 29, 30, argb(255, 70, 80, 50));
    fill(img, 4, 13, 28, 29, argb(255, 95, 108, 66));
    fill(img, 8, 18, 24, 24, argb(255, 200, 190, 120));  // the label
    for (int i = 0; i < 3; ++i) {
        const int cx = 9 + i * 7;
        for (int y = 4; y < 12; ++y) {
            const int r = y < 7 ? (y - 3) / 2 + 1 : 2;
            fill(img, cx - r, y, cx + r, y + 1, y < 7 ? argb(255, 190, 120, 70) : argb(255, 220, 180, 80));
        }
    }
    return img;
}

// "ammo_infinity": a figure of eight lying on its side, for ammunition that never runs out.
DdsImage ammoInfinity() {
    DdsImage img = blank(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float d = std::min(std::fabs(std::hypot(fx - 9.5f, fy - 8.0f) - 5.5f),
                                     std::fabs(std::hypot(fx - 22.5f, fy - 8.0f) - 5.5f));
            const float a = soft(d, 1.2f);
            if (a > 0.0f) put(img, x, y, argb(static_cast<uint32_t>(a * 255.0f), 235, 235, 235));
        }
    return img;
}

// "ammo_plasma": an energy cell: a capped cylinder glowing blue-green in its window.
DdsImage ammoPlasma() {
    DdsImage img = blank(16, 32);
    fill(img, 3, 2, 13, 30, argb(255, 70, 70, 80));
    fill(img, 5, 0, 11, 2, argb(255, 150, 150, 160));
    for (int y = 6; y < 26; ++y)
        for (int x = 5; x < 11; ++x) {
            const float glow = 1.0f - std::fabs(static_cast<float>(x) + 0.5f - 8.0f) / 3.0f;
            put(img, x, y, argb(255, 40, 120 + static_cast<uint32_t>(glow * 120.0f), 150 + static_cast<uint32_t>(glow * 100.0f)));
        }
    return img;
}

// "ammo_knife": a throwing knife pointing up: a bright blade and a dark wrapped grip.
DdsImage ammoKnife() {
    DdsImage img = blank(16, 32);
    for (int y = 0; y < 20; ++y) {
        const int w = std::min(3, 1 + y / 3);
        fill(img, 8 - w, y, 8 + w, y + 1, argb(255, 215, 220, 230));
        put(img, 8, y, argb(255, 250, 250, 255));  // the edge catches the light
    }
    fill(img, 4, 20, 12, 22, argb(255, 120, 120, 125));  // the guard
    for (int y = 22; y < 31; ++y) fill(img, 6, y, 10, y + 1, (y % 2) ? argb(255, 60, 40, 30) : argb(255, 85, 60, 40));
    return img;
}

// "cliptex", "cliptexy": white with edges fading out, the box mode's clip textures.
DdsImage clip() {
    DdsImage img = blank(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int e = std::min(std::min(x, 31 - x), std::min(y, 31 - y));
            put(img, x, y, argb(static_cast<uint32_t>(std::min(255, e * 64)), 255, 255, 255));
        }
    return img;
}


// ---- The front end's pictures ----------------------------------------------------------------

// 3 x 5 digits, a row of three bits per line, top line first.
const uint8_t DIGITS[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
                               {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

void number(DdsImage& img, int value, int x, int y, int scale, uint32_t c) {
    const std::string text = std::to_string(value);
    for (char ch : text) {
        const uint8_t* d = DIGITS[ch - '0'];
        for (int ly = 0; ly < 5; ++ly)
            for (int lx = 0; lx < 3; ++lx)
                if (d[ly] & (4 >> lx)) fill(img, x + lx * scale, y + ly * scale, x + (lx + 1) * scale, y + (ly + 1) * scale, c);
        x += 4 * scale;
    }
}

// A backdrop picture: a dim screen with a tinted horizon and its number.
DdsImage backdropPicture(int row) {
    DdsImage img = ddsSolid(64, 64, 0);
    const int n = row - 596;
    const uint32_t r = 40 + (n * 37) % 120, g = 40 + (n * 71) % 120, b = 60 + (n * 53) % 140;
    for (int y = 0; y < 64; ++y) {
        const uint32_t k = static_cast<uint32_t>(y < 40 ? 40 + y * 3 : 160 - (y - 40) * 4);
        fill(img, 0, y, 64, y + 1, argb(255, r * k / 160, g * k / 160, b * k / 160));
    }
    number(img, n, 6, 8, 4, argb(255, 235, 235, 220));
    return img;
}

// A level picture of the carousel: a landscape under its own sky, a ground line, a frame and
// the picture's number (1..17).
DdsImage levelPicture(int row) {
    DdsImage img = ddsSolid(128, 96, 0);
    const int n = row - 329;
    const uint32_t r = 50 + (n * 47) % 150, g = 60 + (n * 29) % 130, b = 90 + (n * 61) % 150;
    for (int y = 0; y < 96; ++y) {
        const bool ground = y > 60 + (n * 7) % 12;
        const uint32_t k = static_cast<uint32_t>(ground ? 70 : 90 + y * 2);
        fill(img, 0, y, 128, y + 1, ground ? argb(255, r / 3, g * k / 255, b / 4) : argb(255, r * k / 255, g * k / 255, b * k / 255));
    }
    for (int i = 0; i < 5; ++i) {
        const int x = 10 + ((n * 31 + i * 23) % 100), h = 10 + ((n * 13 + i * 17) % 30);
        fill(img, x, 62 - h, x + 8, 66, argb(255, 30, 30, 40));
    }
    fill(img, 0, 0, 128, 3, argb(255, 200, 200, 210));
    fill(img, 0, 93, 128, 96, argb(255, 200, 200, 210));
    number(img, n, 8, 8, 5, argb(255, 240, 240, 230));
    return img;
}

// The panel's frame glow: bright edges fading into a clear middle.
DdsImage frameGlow() {
    DdsImage img = blank(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int e = std::min(std::min(x, 63 - x), std::min(y, 63 - y));
            put(img, x, y, argb(static_cast<uint32_t>(std::max(0, 255 - e * 40)), 160, 200, 255));
        }
    return img;
}

// Grey speckle: the noise laid over the backdrop.
DdsImage noise() {
    DdsImage img = blank(64, 64);
    uint32_t state = 12345;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            state = state * 1103515245u + 12345u;
            const uint32_t v = (state >> 16) & 255;
            put(img, x, y, argb(v, v, v, v));
        }
    return img;
}

// The logo: a bar of light with a ring at each end.
DdsImage logo(uint32_t w, uint32_t h) {
    DdsImage img = blank(w, h);
    const int cy = static_cast<int>(h) / 2, ring = static_cast<int>(h) / 3;
    for (int y = 0; y < static_cast<int>(h); ++y)
        for (int x = 0; x < static_cast<int>(w); ++x) {
            const double dl = std::hypot(x - ring - 2.0, y - cy), dr = std::hypot(x - (static_cast<int>(w) - ring - 3.0), y - cy);
            const bool ringPx = std::fabs(dl - ring + 2) < 2.5 || std::fabs(dr - ring + 2) < 2.5;
            const bool bar = std::abs(y - cy) < static_cast<int>(h) / 10 && x > ring && x < static_cast<int>(w) - ring;
            if (ringPx || bar) put(img, x, y, argb(255, 220, 230, 255));
        }
    return img;
}

// A notice page: a header in the language's colour and lines of text as bars.
DdsImage notice(int row) {
    DdsImage img = ddsSolid(128, 128, 0);
    fill(img, 0, 0, 128, 128, argb(255, 20, 22, 30));
    const uint32_t hue = static_cast<uint32_t>(row - 591) * 45;
    fill(img, 8, 8, 120, 24, argb(255, 80 + hue % 150, 120, 200 - hue % 150));
    for (int line = 0; line < 9; ++line) fill(img, 12, 34 + line * 10, 116 - (line * 17) % 40, 38 + line * 10, argb(255, 170, 170, 170));
    return img;
}

// The profile list's icons, 16 x 15: a plus for a new profile, a head and shoulders for one.
// "q7envtest": the environment the power shell reflects, a sky over a horizon seen in a
// sphere: bright pale blue above, a warm band at the middle, dark ground below, with a sun glint.
DdsImage environment() {
    DdsImage img = blank(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double v = (y - 31.5) / 32.0, u = (x - 31.5) / 32.0;
            double r, g, b;
            if (v < 0.0) {
                r = 150 + 80 * (1 + v), g = 180 + 60 * (1 + v), b = 230 + 25 * (1 + v);
            } else {
                r = 120 - 70 * v, g = 100 - 60 * v, b = 80 - 50 * v;
            }
            const double band = std::exp(-v * v * 60.0);
            r += 60 * band, g += 40 * band, b += 10 * band;
            const double glint = std::exp(-((u - 0.35) * (u - 0.35) + (v + 0.45) * (v + 0.45)) * 90.0);
            r += 90 * glint, g += 90 * glint, b += 80 * glint;
            put(img, x, y, argb(255, static_cast<uint32_t>(std::clamp(r, 0.0, 255.0)),
                                static_cast<uint32_t>(std::clamp(g, 0.0, 255.0)),
                                static_cast<uint32_t>(std::clamp(b, 0.0, 255.0))));
        }
    return img;
}

DdsImage profileIcon(bool fresh) {
    DdsImage img = blank(16, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x) {
            bool on;
            if (fresh) {
                on = (std::abs(x - 8) < 2 && y > 1 && y < 14) || (std::abs(y - 7) < 2 && x > 1 && x < 15);
            } else {
                const bool head = std::hypot(x - 7.5, y - 4.5) < 3.6;
                const bool body = y >= 9 && std::hypot(x - 7.5, y - 15.0) < 6.5;
                on = head || body;
            }
            if (on) put(img, x, y, argb(255, 235, 235, 235));
        }
    return img;
}

}  // namespace

DdsImage scanLines();
DdsImage busyMarker();
DdsImage noDropMarker();
DdsImage desktopIcon(int row);
DdsImage cameraIcon();
DdsImage monitorButton(int row);

const char* spriteRowName(int row) { return row >= 0 && row < SPRITE_ROW_COUNT ? ROWS[row].name : ""; }

uint32_t spriteRowMask(int row) { return row >= 0 && row < SPRITE_ROW_COUNT ? ROWS[row].mask : 0; }

DdsImage spritePlaceholder(int row) {
    const char* name = spriteRowName(row);
    if (row == rowNamed("buttons")) return arrows();
    if (row == rowNamed("amountbar")) return amountBar();
    if (row == rowNamed("mm_edge")) return edge();
    if (row == rowNamed("mm_edge_corner")) return corner();
    if (row == rowNamed("hudrectcorner")) return panelCorner();
    if (row == rowNamed("aaline")) return aaLine();
    if (row == rowNamed("shadowcircle")) return shadowCircle();
    if (row == rowNamed("scopeedge")) return scopeEdge();
    if (row == rowNamed("oldscopeedge")) return oldScopeEdge();
    if (row == rowNamed("scoperotate")) return scopeRotate();
    if (row == rowNamed("hudpain")) return hudPain();
    if (row == rowNamed("goggles")) return goggles();
    if (row == rowNamed("cliptex") || row == rowNamed("cliptexy")) return clip();
    if (row == rowNamed("hudpistols")) return cartridgeStrip(8, 8, 16, 0xD8B050u, 0xB87048u, 5);
    if (row == rowNamed("hudclip16")) return cartridgeStrip(8, 8, 24, 0xC8A848u, 0xA86840u, 8);
    if (row == rowNamed("hudsniper")) return cartridgeStrip(8, 8, 32, 0xD0B058u, 0x9098A0u, 11);
    if (row == rowNamed("hudshotgunshells")) return cartridgeStrip(8, 8, 24, 0xB82820u, 0xD8B050u, 0);
    if (row == rowNamed("hudarrows")) return dartStrip();
    if (row == rowNamed("ammo_big")) return ammoBox();
    if (row == rowNamed("ammo_infinity")) return ammoInfinity();
    if (row == rowNamed("ammo_plasma")) return ammoPlasma();
    if (row == rowNamed("ammo_knife")) return ammoKnife();
    if (row == rowNamed("q7envtest")) return environment();
    if (std::strncmp(name, "stdbutton", 9) == 0 || std::strcmp(name, "dpad") == 0) return button(row);
    if (row >= 199 && row <= 206) return fireFrame(row - 199, false);
    if (row >= 207 && row <= 213) return fireFrame(row - 207, true);
    if (row >= 214 && row <= 223) return fireballFrame(row - 214);
    switch (row) {
    case 136: return smokePuff();
    case 146: return sparkStreak();
    case 147: return flameRing();
    case 149: return sparkPoint();
    case 151: return wideGlow();
    case 163: return beamBand();
    case 182: return softStreak();
    case 155: return steamPuff();
    case 156: return sparkStar();
    case 157: return lampGlow();
    case 158: return rippleRing();
    case 170: return shotRing();
    case 172: return shotSwirl();
    case 173: return boltGlow();
    case 327: return lightFalloff();
    case 347: return muzzleFlash();
    case 350: return scopeLens();
    case 484: return scopeReticle();
    case 485: return scopeRing(12);
    case 486: return scopeRing(36);
    default: break;
    }
    if (row >= 136 && row <= 170) return spot();
    if (row == 407) return spriteCursor(1);            // the menus' pointer
    if (row == 39) return scanLines();
    if (row == 408) return busyMarker();
    if (row == 409) return noDropMarker();
    if (row == 419) return cameraIcon();
    if (row >= 420 && row <= 424) return monitorButton(row);
    if (row >= 410 && row <= 434) return desktopIcon(row);
    if (row == 498) return noise();
    if (row == 309 || row == 310) return profileIcon(row == 309);
    if (row >= 330 && row <= 346) return levelPicture(row);
    if (row == 588) return logo(256, 64);
    if (row == 589) return logo(128, 32);
    if (row >= 591 && row <= 595) return notice(row);
    if (row == 596) return frameGlow();
    if (row >= 597 && row <= 688) return backdropPicture(row);
    return tile(row);
}

// The terminal screens' pictures: scan lines (bands in a clear strip), the busy and
// no-drop markers and the desktop icons (a page, a folder or a disc by the row).
DdsImage scanLines() {
    // 16 lines in a texture 64 high: a screen takes two strips of it.
    DdsImage img = blank(32, 64);
    for (int y = 0; y < 64; y += 4) fill(img, 0, y, 32, y + 2, argb(255, 255, 255, 255));
    return img;
}

DdsImage busyMarker() {
    DdsImage img = blank(32, 32);
    for (int y = 4; y < 28; ++y) {
        const int half = std::abs(16 - y) * 10 / 12 + 1;
        fill(img, 16 - half, y, 16 + half, y + 1, argb(255, 230, 210, 120));
    }
    return img;
}

DdsImage noDropMarker() {
    DdsImage img = blank(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float dx = x + 0.5f - 16.0f, dy = y + 0.5f - 16.0f, d = std::sqrt(dx * dx + dy * dy);
            const bool ring = d > 11.0f && d < 14.5f, slash = std::fabs(dx + dy) < 2.5f && d < 12.0f;
            if (ring || slash) put(img, x, y, argb(255, 230, 40, 30));
        }
    return img;
}

DdsImage desktopIcon(int row) {
    DdsImage img = blank(32, 32);
    const uint32_t edge = argb(255, 20, 30, 20);
    switch (row % 3) {
    case 0:  // a page of text with a folded corner
        fill(img, 7, 3, 25, 29, argb(255, 235, 235, 225));
        fill(img, 20, 3, 25, 8, argb(255, 170, 170, 160));
        for (int y = 10; y < 26; y += 3) fill(img, 10, y, 22, y + 1, edge);
        break;
    case 1:  // a folder
        fill(img, 3, 7, 14, 11, argb(255, 220, 170, 60));
        fill(img, 3, 10, 29, 27, argb(255, 240, 195, 80));
        fill(img, 3, 26, 29, 27, edge);
        break;
    default:  // a disc
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float dx = x + 0.5f - 16.0f, dy = y + 0.5f - 16.0f, d = std::sqrt(dx * dx + dy * dy);
                if (d < 13.0f && d > 3.0f) put(img, x, y, argb(255, 90 + (row * 37) % 120, 140, 200));
            }
        break;
    }
    return img;
}

// The camera monitor's desktop icon: a camera housing with its lens on a bracket.
DdsImage cameraIcon() {
    DdsImage img = blank(32, 32);
    fill(img, 4, 9, 24, 21, argb(255, 200, 205, 210));   // the housing
    fill(img, 24, 11, 29, 19, argb(255, 60, 70, 80));    // the lens hood
    fill(img, 26, 13, 28, 17, argb(255, 90, 160, 230));  // the glass
    fill(img, 12, 21, 15, 28, argb(255, 110, 110, 115)); // the bracket
    fill(img, 6, 27, 22, 29, argb(255, 110, 110, 115));
    fill(img, 6, 11, 9, 14, argb(255, 230, 40, 30));     // the live light
    return img;
}

// The camera monitor's buttons on a dark square: previous (left arrow), on/off (a power ring),
// zoom in (+), zoom out (-), next (right arrow).
DdsImage monitorButton(int row) {
    DdsImage img = blank(32, 32);
    const uint32_t face = argb(255, 40, 60, 40), mark = argb(255, 150, 255, 150);
    fill(img, 1, 1, 31, 31, face);
    switch (row) {
    case 420:
    case 424:
        for (int x = 0; x < 14; ++x) {
            const int half = row == 420 ? x / 2 + 1 : (13 - x) / 2 + 1;
            fill(img, 9 + x, 16 - half, 10 + x, 16 + half, mark);
        }
        break;
    case 421:
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float dx = x + 0.5f - 16.0f, dy = y + 0.5f - 17.0f, d = std::sqrt(dx * dx + dy * dy);
                if (d > 7.0f && d < 10.0f && !(dy < 0.0f && std::fabs(dx) < 4.0f)) put(img, x, y, mark);
            }
        fill(img, 15, 5, 17, 16, mark);
        break;
    case 422: fill(img, 15, 8, 17, 24, mark); [[fallthrough]];
    default: fill(img, 8, 15, 24, 17, mark); break;
    }
    return img;
}

DdsImage spriteCursor(int cursor) {
    DdsImage img = blank(32, 32);
    const uint32_t c = argb(255, 255, 255, 255 - static_cast<uint32_t>(cursor % 4) * 60);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x <= y / 2 + 1 && x < 16; ++x) put(img, x + y / 4, y, c);
    return img;
}

bool writeSampleSprites(const std::string& out, std::string* error) {
    for (int row = 0; row < SPRITE_ROW_COUNT; ++row)
        if (!ddsWriteTextureByName(out, ROWS[row].name, spritePlaceholder(row), DdsFormat::A8R8G8B8)) {
            *error = "cannot write the sprite texture " + ddsPathByName(ROWS[row].name);
            return false;
        }
    for (int i = 1; i <= SPRITE_CURSOR_COUNT; ++i) {
        const std::string name = "mm_cursor" + std::to_string(i);
        if (!ddsWriteTextureByName(out, name, spriteCursor(i), DdsFormat::A8R8G8B8)) {
            *error = "cannot write the cursor texture " + ddsPathByName(name);
            return false;
        }
    }
    return true;
}

}  // namespace datakit
