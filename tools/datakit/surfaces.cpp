/*
 * Computes four tiling textures texel by texel and stores them as DXT1 files by id. surfaceImage
 * calls one colour function per texel; those functions combine lattice noise (hashUnit, smoothed
 * by valueNoise, layered by grain) with seams, joints and tints, and pack the result through rgb.
 * No state is kept between texels, so a texel depends only on its coordinates and the fixed seeds.
 * The patterns repeat every 16 or 32 texels, which divide SURFACE_SIZE, so changing either size
 * can break the seamless edges.
 */
#include "datakit/surfaces.h"

#include <algorithm>
#include <cmath>

namespace datakit {

namespace {

// A value in 0..1 for a lattice point, from an integer hash.
float hashUnit(int x, int y, uint32_t seed) {
    // Unsigned arithmetic wraps on overflow by definition, which keeps the hash the same on every
    // platform.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

// Smooth noise that tiles with period `period` lattice cells.
float valueNoise(float x, float y, int period, uint32_t seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // Wrapping the lattice index makes the noise tile: with period 4, index 4 reads point 0 again.
    // Adding the period before the second remainder also brings negatives into range, -1 becoming
    // 3.
    auto at = [&](int i, int j) { return hashUnit(((i % period) + period) % period, ((j % period) + period) % period, seed); };
    // The smoothing curve has zero slope at 0 and 1, so cell borders show no creases; a fraction
    // of 0.25 becomes 0.15625.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Octaves of noise over the texture (which stays seamless): about 0..1.
float grain(uint32_t x, uint32_t y, int cells, uint32_t seed) {
    float sum = 0, weight = 0, amp = 1;
    for (int o = 0; o < 3; ++o) {
        // With 4 cells the octaves use 4, 8 and 16 cells across 64 texels. Each passes its own
        // cell count as the period, so texel 64 would land on lattice point 0 and the edges meet.
        const float scale = static_cast<float>(cells << o) / static_cast<float>(SURFACE_SIZE);
        sum += amp * valueNoise(static_cast<float>(x) * scale, static_cast<float>(y) * scale, cells << o, seed + o);
        weight += amp;
        amp *= 0.5f;
    }
    // Dividing by the summed weights, 1 + 0.5 + 0.25 = 1.75, brings the result back to the range
    // of one octave.
    return sum / weight;
}

uint32_t rgb(float r, float g, float b) {
    // Clamping must come before the cast, since converting a negative float to unsigned is
    // undefined.
    auto c = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t concrete(uint32_t x, uint32_t y) {
    const float n = grain(x, y, 4, 11), speck = hashUnit(static_cast<int>(x), static_cast<int>(y), 12);
    // Grain moves the base between 98 and 138, and about 7 percent of texels are darkened as
    // specks.
    float v = 118 + 40 * (n - 0.5f) + (speck > 0.93f ? -22.0f : 0.0f);
    // formwork seams across the slab
    if (y % 32 == 0) v -= 18;
    return rgb(v, v * 0.98f, v * 0.94f);
}

uint32_t tiles(uint32_t x, uint32_t y) {
    const uint32_t tile = 16;
    if (x % tile == 0 || y % tile == 0) return rgb(70, 68, 62);  // grout
    const int tx = static_cast<int>(x / tile), ty = static_cast<int>(y / tile);
    const float shade = 0.9f + 0.15f * hashUnit(tx, ty, 21) + 0.08f * (grain(x, y, 8, 22) - 0.5f);
    // Four tiles fit across the texture, an even number, so the light and dark pattern continues
    // over the edge.
    const bool dark = (tx + ty) % 2 != 0;
    return dark ? rgb(92 * shade, 104 * shade, 112 * shade) : rgb(196 * shade, 190 * shade, 176 * shade);
}

uint32_t paintedMetal(uint32_t x, uint32_t y) {
    const float n = grain(x, y, 8, 31);
    float r = 52 + 16 * (n - 0.5f), g = 96 + 20 * (n - 0.5f), b = 88 + 18 * (n - 0.5f);
    // panel joints with rivets beside them, and paint worn through to the steel
    if (x % 32 == 0 || y % 32 == 0) r *= 0.55f, g *= 0.55f, b *= 0.55f;
    else if ((x % 32 == 3 || x % 32 == 29) && y % 8 == 4) r += 40, g += 40, b += 40;
    // Wear is applied last so that it covers joints and rivets too.
    if (grain(x, y, 4, 33) > 0.72f) r = g = b = 128 + 30 * n;
    return rgb(r, g, b);
}

uint32_t wood(uint32_t x, uint32_t y) {
    const uint32_t plank = 16;
    const int row = static_cast<int>(y / plank);
    // each plank its own tone, the grain running along x and wavering
    const float tone = 0.85f + 0.25f * hashUnit(row, 0, 41);
    // Dividing x by 16 spans 4 lattice cells, matching the period, so the wave tiles along x. The
    // row picks the lattice line, giving each plank its own wave.
    const float wave = 3.0f * valueNoise(static_cast<float>(x) / 16.0f, static_cast<float>(row), 4, 42);
    const float rings = 0.5f + 0.5f * std::sin((static_cast<float>(y % plank) + wave) * 1.3f);
    float r = (120 + 36 * rings) * tone, g = (78 + 24 * rings) * tone, b = (42 + 12 * rings) * tone;
    if (y % plank == 0) r *= 0.45f, g *= 0.45f, b *= 0.45f;
    return rgb(r, g, b);
}

}  // namespace

DdsImage surfaceImage(Surface kind) {
    DdsImage img = ddsSolid(SURFACE_SIZE, SURFACE_SIZE, 0);
    for (uint32_t y = 0; y < SURFACE_SIZE; ++y)
        for (uint32_t x = 0; x < SURFACE_SIZE; ++x) {
            uint32_t& t = img.pixels[y * SURFACE_SIZE + x];
            switch (kind) {
            case Surface::Concrete: t = concrete(x, y); break;
            case Surface::Tiles: t = tiles(x, y); break;
            case Surface::PaintedMetal: t = paintedMetal(x, y); break;
            case Surface::Wood: t = wood(x, y); break;
            }
        }
    return img;
}

uint32_t surfaceTextureId(Surface kind) {
    switch (kind) {
    case Surface::Concrete: return SAMPLE_TEXTURE_CONCRETE;
    case Surface::Tiles: return SAMPLE_TEXTURE_TILES;
    case Surface::PaintedMetal: return SAMPLE_TEXTURE_PAINTED_METAL;
    case Surface::Wood: return SAMPLE_TEXTURE_WOOD;
    }
    // Reached only by a value that is none of the enumerators.
    return 0;
}

bool writeSurfaceTextures(const std::string& out, std::string* error) {
    for (Surface s : {Surface::Concrete, Surface::Tiles, Surface::PaintedMetal, Surface::Wood}) {
        const uint32_t id = surfaceTextureId(s);
        // Stops at the first failure; textures already written stay on disk.
        if (!ddsWriteTextureById(out, id, surfaceImage(s), DdsFormat::DXT1, 0)) {
            if (error) *error = "cannot write " + out + "/" + ddsPathById(id);
            return false;
        }
    }
    return true;
}

}  // namespace datakit
