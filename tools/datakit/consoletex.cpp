#include "datakit/consoletex.h"

#include "datakit/datakit.h"

#include <algorithm>

namespace datakit {

namespace {

// Block order within a page (block column + block row x 8), both layouts.
const uint8_t BLOCK_ORDER[32] = {0,  1,  4,  5,  16, 17, 20, 21, 2,  3,  6,  7,  18, 19, 22, 23,
                                 8,  9,  12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31};
// Word within a column of the 32-bit layout (x mod 8 + (y mod 2) x 8).
const uint8_t WORD_IN_COLUMN32[16] = {0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15};

// Word within a column of the 8-bit layout, built from its four eight-word runs: even
// columns take rows a, b, c, d for y mod 4 = 0..3, odd columns c, d, a, b.
uint32_t wordInColumn8(uint32_t column, uint32_t x, uint32_t y) {
    static const uint8_t RUNS[4][8] = {
        {0, 1, 4, 5, 8, 9, 12, 13},   // a
        {2, 3, 6, 7, 10, 11, 14, 15}, // b
        {8, 9, 12, 13, 0, 1, 4, 5},   // c
        {10, 11, 14, 15, 2, 3, 6, 7}, // d
    };
    uint32_t run = (y % 4 + (column % 2) * 2) % 4;
    return RUNS[run][x % 8];
}

uint32_t byteInWord8(uint32_t x, uint32_t y) { return (y % 4 < 2 ? 0 : 1) + (x % 16 < 8 ? 0 : 2); }

}  // namespace

uint32_t consoleTexPaletteSlot(uint32_t i) {
    uint32_t inGroup = i % 32;
    if (inGroup >= 8 && inGroup < 16) return i + 8;
    if (inGroup >= 16 && inGroup < 24) return i - 8;
    return i;
}

uint32_t consoleTexAddr32(uint32_t base, uint32_t width, uint32_t x, uint32_t y) {
    uint32_t page = x / 64 + (y / 32) * width;
    uint32_t block = BLOCK_ORDER[(x % 64) / 8 + ((y % 32) / 8) * 8];
    uint32_t column = (y % 8) / 2;
    return base * 64 + page * 2048 + block * 64 + column * 16 + WORD_IN_COLUMN32[x % 8 + (y % 2) * 8];
}

uint32_t consoleTexAddr8(uint32_t base, uint32_t width, uint32_t x, uint32_t y) {
    uint32_t page = x / 128 + (y / 64) * width;
    uint32_t block = BLOCK_ORDER[(x % 128) / 16 + ((y % 64) / 16) * 8];
    uint32_t column = (y % 16) / 4;
    uint32_t word = base * 64 + page * 2048 + block * 64 + column * 16 + wordInColumn8(column, x, y);
    return word * 4 + byteInWord8(x, y);
}

std::vector<uint8_t> consoleTexEncode(const ConsoleTexture& tex) {
    const uint32_t w = tex.width, h = tex.height;
    if (!w || !h || w > 4096 || h > 4096 || tex.indices.size() != static_cast<size_t>(w) * h) return {};
    const uint32_t bufferWidth = std::max(1u, w / 64);

    // Where each stored word lands when uploaded as 32-bit pixels of the half-size image.
    const uint32_t hw = w / 2, hh = h / 2;
    std::vector<uint32_t> wordAt(static_cast<size_t>(hw) * hh);
    std::vector<uint8_t> covered(CONSOLETEX_GS_BYTES / 4, 0);
    for (uint32_t y = 0; y < hh; ++y)
        for (uint32_t x = 0; x < hw; ++x) {
            uint32_t a = consoleTexAddr32(0, bufferWidth, x, y);
            if (a >= CONSOLETEX_GS_BYTES / 4) return {};
            wordAt[static_cast<size_t>(y) * hw + x] = a;
            covered[a] = 1;
        }

    std::vector<uint8_t> gs(CONSOLETEX_GS_BYTES, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t a = consoleTexAddr8(0, bufferWidth, x, y);
            if (a >= CONSOLETEX_GS_BYTES || !covered[a / 4]) return {};
            gs[a] = tex.indices[static_cast<size_t>(y) * w + x];
        }

    std::vector<uint8_t> out(CONSOLETEX_HEADER_SIZE + static_cast<size_t>(w) * h, 0);
    for (int i = 0; i < 4; ++i) {
        out[8 + i] = static_cast<uint8_t>(w >> (8 * i));
        out[12 + i] = static_cast<uint8_t>(h >> (8 * i));
    }
    for (uint32_t i = 0; i < 256; ++i) {
        const ConsolePaletteEntry& e = tex.palette[i];
        uint8_t* p = out.data() + 16 + consoleTexPaletteSlot(i) * 4;
        p[0] = e.r;
        p[1] = e.g;
        p[2] = e.b;
        p[3] = e.a;
    }
    uint8_t* texels = out.data() + CONSOLETEX_HEADER_SIZE;
    for (size_t k = 0; k < wordAt.size(); ++k)
        for (uint32_t b = 0; b < 4; ++b) texels[k * 4 + b] = gs[static_cast<size_t>(wordAt[k]) * 4 + b];
    return out;
}

bool consoleTexWrite(const std::string& path, const ConsoleTexture& tex) {
    std::vector<uint8_t> bytes = consoleTexEncode(tex);
    return !bytes.empty() && writeFile(path, bytes.data(), bytes.size());
}

}  // namespace datakit
