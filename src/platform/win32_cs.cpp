#include "platform/win32_cs.h"

#include "host/gfx.h"
#include "platform/win32_em.h"
#include "platform/win32_frame.h"
#include "platform/win32_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The console's memory arrangement, entries as the hardware stores them. Block tables are
// indexed by block column + block row x blocks per page row.
const u8 BLOCK_ORDER[32] = {0,  1,  4,  5,  16, 17, 20, 21, 2,  3,  6,  7,  18, 19, 22, 23,
                            8,  9,  12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31};
// 32-bit depth: the colour arrangement with its two halves of the page exchanged.
const u8 BLOCK_ORDER_Z32[32] = {24, 25, 28, 29, 8,  9,  12, 13, 26, 27, 30, 31, 10, 11, 14, 15,
                                16, 17, 20, 21, 0,  1,  4,  5,  18, 19, 22, 23, 2,  3,  6,  7};
// The 16-bit layouts (4 x 8 blocks of 16 x 8 pixels) and the 4-bit layout (4 x 8 blocks of
// 32 x 16 pixels, arranged as the 16-bit colour layout).
const u8 BLOCK_ORDER_16[32] = {0,  2,  8,  10, 1,  3,  9,  11, 4,  6,  12, 14, 5,  7,  13, 15,
                               16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};
const u8 BLOCK_ORDER_16S[32] = {0,  2,  16, 18, 1,  3,  17, 19, 8,  10, 24, 26, 9,  11, 25, 27,
                                4,  6,  20, 22, 5,  7,  21, 23, 12, 14, 28, 30, 13, 15, 29, 31};
const u8 BLOCK_ORDER_Z16[32] = {24, 26, 16, 18, 25, 27, 17, 19, 28, 30, 20, 22, 29, 31, 21, 23,
                                8,  10, 0,  2,  9,  11, 1,  3,  12, 14, 4,  6,  13, 15, 5,  7};
const u8 BLOCK_ORDER_Z16S[32] = {24, 26, 8,  10, 25, 27, 9,  11, 16, 18, 0,  2,  17, 19, 1,  3,
                                 28, 30, 12, 14, 29, 31, 13, 15, 20, 22, 4,  6,  21, 23, 5,  7};
const u8 COLUMN_WORD32[16] = {0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15};
// Half-word in a 16 x 2 column: index = x mod 16 + (y mod 2) x 16. Pixels x and x + 8 share
// the word that the 32-bit layout gives pixel x, low half first.
const u8 COLUMN_HALF16[32] = {0, 2, 8,  10, 16, 18, 24, 26, 1, 3, 9,  11, 17, 19, 25, 27,
                              4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31};
// index = ((y mod 4) + (column mod 2) x 4) x 16 + x mod 16
const u8 COLUMN_WORD8[128] = {
    0,  1,  4,  5,  8,  9,  12, 13, 0,  1,  4,  5,  8,  9,  12, 13,   // even column, y mod 4 = 0
    2,  3,  6,  7,  10, 11, 14, 15, 2,  3,  6,  7,  10, 11, 14, 15,   // 1
    8,  9,  12, 13, 0,  1,  4,  5,  8,  9,  12, 13, 0,  1,  4,  5,    // 2
    10, 11, 14, 15, 2,  3,  6,  7,  10, 11, 14, 15, 2,  3,  6,  7,    // 3
    8,  9,  12, 13, 0,  1,  4,  5,  8,  9,  12, 13, 0,  1,  4,  5,    // odd column, y mod 4 = 0
    10, 11, 14, 15, 2,  3,  6,  7,  10, 11, 14, 15, 2,  3,  6,  7,    // 1
    0,  1,  4,  5,  8,  9,  12, 13, 0,  1,  4,  5,  8,  9,  12, 13,   // 2
    2,  3,  6,  7,  10, 11, 14, 15, 2,  3,  6,  7,  10, 11, 14, 15,   // 3
};
// index = (y mod 4) x 16 + x mod 16
const u8 COLUMN_BYTE8[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2,
    0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2,
    1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3,
    1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3,
};
// A 32 x 4 column of the 4-bit layout takes its words eight pixels at a time as the 8-bit
// column does; the nibble in the word: index = (y mod 4) x 32 + x mod 32.
const u8 COLUMN_NIBBLE4[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6,
    0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6,
    1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 7, 7, 7, 7, 7, 7, 7, 7,
    1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 7, 7, 7, 7, 7, 7, 7, 7,
};

constexpr u32 PAGE_WORDS = 2048;

// Reused by every conversion (base 0): one conversion at a time.
u32* gsMemory() {
    static std::vector<u32> memory(GS_MEMORY_WORDS, 0);
    return memory.data();
}

// The pages that a rectangle of pixels touches all lie inside the memory. Pages grow with
// x and y, and every address of a page lies below the next page's start.
bool gsRectFits(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, u32 pageW, u32 pageH) {
    u64 lastPage = (static_cast<u64>(x) + w - 1) / pageW + (static_cast<u64>(y) + h - 1) / pageH * width;
    u64 end = static_cast<u64>(base) * 64 + (lastPage + 1) * PAGE_WORDS;
    return end <= GS_MEMORY_WORDS;
}

// Visits the address of each pixel of a rectangle, row by row (y outer, x inner), once the
// whole rectangle is known to lie inside the memory.
template <typename Visit>
bool gsEachPixel(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, u32 pageW, u32 pageH,
                 u32 (*addr)(u32, u32, u32, u32), Visit visit) {
    if (!w || !h) return true;
    if (!gsRectFits(base, width, x, y, w, h, pageW, pageH)) return false;
    for (u32 j = 0; j < h; ++j)
        for (u32 i = 0; i < w; ++i) visit(addr(base, width, x + i, y + j));
    return true;
}

u32 gsAddr32With(const u8* blocks, u32 base, u32 width, u32 x, u32 y) {
    u32 page = x / 64 + (y / 32) * width;
    u32 block = blocks[(x % 64) / 8 + ((y % 32) / 8) * 8];
    u32 column = (y % 8) / 2;
    return base * 64 + page * PAGE_WORDS + block * 64 + column * 16 + COLUMN_WORD32[x % 8 + (y % 2) * 8];
}

u32 gsAddr16With(const u8* blocks, u32 base, u32 width, u32 x, u32 y) {
    u32 page = x / 64 + (y / 64) * width;
    u32 block = blocks[(x % 64) / 16 + ((y % 64) / 8) * 4];
    u32 column = (y % 8) / 2;
    return (base * 64 + page * PAGE_WORDS + block * 64 + column * 16) * 2 + COLUMN_HALF16[x % 16 + (y % 2) * 16];
}

u32 gsAddrCT16(u32 base, u32 width, u32 x, u32 y) { return gsAddr16With(BLOCK_ORDER_16, base, width, x, y); }
u32 gsAddrCT16S(u32 base, u32 width, u32 x, u32 y) { return gsAddr16With(BLOCK_ORDER_16S, base, width, x, y); }
u32 gsAddrZ16(u32 base, u32 width, u32 x, u32 y) { return gsAddr16With(BLOCK_ORDER_Z16, base, width, x, y); }
u32 gsAddrZ16S(u32 base, u32 width, u32 x, u32 y) { return gsAddr16With(BLOCK_ORDER_Z16S, base, width, x, y); }

template <typename T>
bool gsWriteWith(u32 (*addr)(u32, u32, u32, u32), u32 pageW, u32 pageH, u32 base, u32 width, u32 x, u32 y, u32 w,
                 u32 h, const T* src) {
    T* mem = reinterpret_cast<T*>(gsMemory());
    return gsEachPixel(base, width, x, y, w, h, pageW, pageH, addr, [&](u32 a) { mem[a] = *src++; });
}

template <typename T>
bool gsReadWith(u32 (*addr)(u32, u32, u32, u32), u32 pageW, u32 pageH, u32 base, u32 width, u32 x, u32 y, u32 w,
                u32 h, T* dst) {
    const T* mem = reinterpret_cast<const T*>(gsMemory());
    return gsEachPixel(base, width, x, y, w, h, pageW, pageH, addr, [&](u32 a) { *dst++ = mem[a]; });
}

}  // namespace

u32 gsAddr32(u32 base, u32 width, u32 x, u32 y) { return gsAddr32With(BLOCK_ORDER, base, width, x, y); }
u32 gsAddrZ32(u32 base, u32 width, u32 x, u32 y) { return gsAddr32With(BLOCK_ORDER_Z32, base, width, x, y); }

u32 gsAddr16(GsLayout16 layout, u32 base, u32 width, u32 x, u32 y) {
    switch (layout) {
    case GS_CT16S: return gsAddrCT16S(base, width, x, y);
    case GS_Z16: return gsAddrZ16(base, width, x, y);
    case GS_Z16S: return gsAddrZ16S(base, width, x, y);
    default: return gsAddrCT16(base, width, x, y);
    }
}

u32 gsAddr8(u32 base, u32 width, u32 x, u32 y) {
    u32 page = x / 128 + (y / 64) * width;
    u32 block = BLOCK_ORDER[(x % 128) / 16 + ((y % 64) / 16) * 8];
    u32 column = (y % 16) / 4;
    u32 word = base * 64 + page * PAGE_WORDS + block * 64 + column * 16 +
               COLUMN_WORD8[((y % 4) + (column % 2) * 4) * 16 + x % 16];
    return word * 4 + COLUMN_BYTE8[(y % 4) * 16 + x % 16];
}

u32 gsAddr4(u32 base, u32 width, u32 x, u32 y) {
    u32 page = x / 128 + (y / 128) * width;
    u32 block = BLOCK_ORDER_16[(x % 128) / 32 + ((y % 128) / 16) * 4];
    u32 column = (y % 16) / 4;
    u32 word = base * 64 + page * PAGE_WORDS + block * 64 + column * 16 +
               COLUMN_WORD8[((y % 4) + (column % 2) * 4) * 16 + x % 8];
    return word * 8 + COLUMN_NIBBLE4[(y % 4) * 32 + x % 32];
}

bool gsWriteCT32(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u32* words) {
    return gsWriteWith(gsAddr32, 64, 32, base, width, x, y, w, h, words);
}
bool gsReadCT32(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, u32* words) {
    return gsReadWith(gsAddr32, 64, 32, base, width, x, y, w, h, words);
}
bool gsWriteZ32(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u32* words) {
    return gsWriteWith(gsAddrZ32, 64, 32, base, width, x, y, w, h, words);
}
bool gsReadZ32(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, u32* words) {
    return gsReadWith(gsAddrZ32, 64, 32, base, width, x, y, w, h, words);
}
bool gsWriteCT16(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u16* halves) {
    return gsWriteWith(gsAddrCT16, 64, 64, base, width, x, y, w, h, halves);
}
bool gsWriteCT16S(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u16* halves) {
    return gsWriteWith(gsAddrCT16S, 64, 64, base, width, x, y, w, h, halves);
}
bool gsWriteZ16(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u16* halves) {
    return gsWriteWith(gsAddrZ16, 64, 64, base, width, x, y, w, h, halves);
}
bool gsWriteZ16S(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u16* halves) {
    return gsWriteWith(gsAddrZ16S, 64, 64, base, width, x, y, w, h, halves);
}
bool gsReadT8(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, u8* bytes) {
    return gsReadWith(gsAddr8, 128, 64, base, width, x, y, w, h, bytes);
}
bool gsWriteT8(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u8* bytes) {
    return gsWriteWith(gsAddr8, 128, 64, base, width, x, y, w, h, bytes);
}

// Nibble n of the memory is the low half of byte n / 2 when n is even; the source and
// destination streams pack their pixels the same way, first pixel in the low half.
namespace {
void gsCopyNibble(const u8* from, u32 i, u8* to, u32 j) {
    u32 v = (from[i / 2] >> ((i & 1) * 4)) & 0xF;
    u32 shift = (j & 1) * 4;
    to[j / 2] = static_cast<u8>((to[j / 2] & ~(0xFu << shift)) | v << shift);
}
}  // namespace

bool gsWriteT4(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u8* nibbles) {
    u8* mem = reinterpret_cast<u8*>(gsMemory());
    u32 n = 0;
    return gsEachPixel(base, width, x, y, w, h, 128, 128, gsAddr4, [&](u32 a) { gsCopyNibble(nibbles, n++, mem, a); });
}

bool gsReadT4(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, u8* nibbles) {
    const u8* mem = reinterpret_cast<const u8*>(gsMemory());
    u32 n = 0;
    return gsEachPixel(base, width, x, y, w, h, 128, 128, gsAddr4, [&](u32 a) { gsCopyNibble(mem, a, nibbles, n++); });
}

void csConvertPalette(const u8* consolePalette, u32 out[256]) {
    for (u32 group = 0; group < 256; group += 32)
        for (u32 k = 0; k < 32; ++k) {
            u32 from = k;
            if (k >= 8 && k < 16) from = k + 8;
            else if (k >= 16 && k < 24) from = k - 8;
            const u8* e = consolePalette + (group + from) * 4;
            u32 alpha = std::min<u32>(e[3] * 2u, 255u);
            out[group + k] = alpha << 24 | static_cast<u32>(e[0]) << 16 | static_cast<u32>(e[1]) << 8 | e[2];
        }
}

u32 csBufferWidth(u32 width) {
    // Below 64 pixels the buffer width would be 0 and every page row of a tall texture
    // would fall on the first, losing texels; one page column keeps them apart and changes
    // nothing for textures that fit one page row.
    return std::max(1u, width / 64);
}

bool csUnswizzle(const u8* texels, u32 width, u32 height, u8* out) {
    if (!width || !height) return false;
    u64 count = static_cast<u64>(width) * height;
    if (count > GS_MEMORY_BYTES) return false;
    u32 bw = csBufferWidth(width);
    if (!gsRectFits(0, bw, 0, 0, width, height, 128, 64)) return false;
    if (width / 2 && height / 2 && !gsRectFits(0, bw, 0, 0, width / 2, height / 2, 64, 32)) return false;

    std::vector<u32> scratch((count + 3) / 4, 0);
    std::memcpy(scratch.data(), texels, count);
    // The bytes as 32-bit pixels of a half-size image, then read back as 8-bit pixels.
    gsWriteCT32(0, bw, 0, 0, width / 2, height / 2, scratch.data());
    gsReadT8(0, bw, 0, 0, width, height, out);
    return true;
}

// ---- The upload -----------------------------------------------------------------------------

void setupd3dtexture(const u8* palette, const u8* indices, TextureEntry* entry, u32 width, u32 height) {
    char line[64];
    std::snprintf(line, sizeof line, "begin setupd3dtexture %d %d\n", static_cast<int>(width), static_cast<int>(height));
    winLogWrite(line);

    u32 colours[256];
    csConvertPalette(palette, colours);
    std::vector<u8> rows(static_cast<size_t>(width) * height);
    if (!csUnswizzle(indices, width, height, rows.data())) return;  // sizes were checked by the caller

    GfxTexture* texture = nullptr;
    HResult hr = g_dev ? g_dev->CreateTexture(width, height, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &texture)
                       : HR_GFX_INVALIDCALL;
    winReportError(hr, "win32_cs.cpp", __LINE__,
                   "g_dev->CreateTexture( w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, NULL )");
    if (hrFailed(hr)) return;
    GfxLockedRect locked;
    hr = winReportError(texture->LockRect(0, &locked, nullptr, 0), "win32_cs.cpp", __LINE__,
                        "tex->LockRect( 0, &lr, NULL, 0 )");
    if (hrFailed(hr)) {
        texture->Release();
        return;
    }
    for (u32 y = 0; y < height; ++y) {
        u32* dst = reinterpret_cast<u32*>(static_cast<u8*>(locked.bits) + static_cast<size_t>(y) * locked.pitch);
        const u8* src = rows.data() + static_cast<size_t>(y) * width;
        for (u32 x = 0; x < width; ++x) dst[x] = colours[src[x]];
    }
    texture->UnlockRect(0);
    entry->texture = texture;
    winLogWrite("end setupd3dtexture\n");
}

void emUploadConsoleTexture(const void* record, const void* description, i32* out, u32 recordSize) {
    if (out) *out = -1;
    if (!record) return;
    const u8* r = static_cast<const u8*>(record);
    if (recordSize < CONSOLETEX_TEXELS_OFFSET) {
        logPrintf("emUploadConsoleTexture: record of %u bytes\n", recordSize);
        return;
    }
    u32 width, height;
    std::memcpy(&width, r + CONSOLETEX_WIDTH_OFFSET, 4);
    std::memcpy(&height, r + CONSOLETEX_HEIGHT_OFFSET, 4);
    // Everything about the size is checked before an entry is taken or a byte written: the
    // texels must lie inside the record, and both layouts inside the emulated memory.
    u64 texels = static_cast<u64>(width) * height;
    u32 bw = csBufferWidth(width);
    bool fits = width && height && texels <= GS_MEMORY_BYTES &&
                texels <= static_cast<u64>(recordSize) - CONSOLETEX_TEXELS_OFFSET &&
                gsRectFits(0, bw, 0, 0, width, height, 128, 64) &&
                (width / 2 == 0 || height / 2 == 0 || gsRectFits(0, bw, 0, 0, width / 2, height / 2, 64, 32));
    if (!fits) {
        logPrintf("emUploadConsoleTexture: bad console texture %u x %u\n", width, height);
        return;
    }
    i32 index = emNewEntry(static_cast<i32>(width), static_cast<i32>(height), description);
    if (index < 0) return;
    TextureEntry* entry = emGetEntry(index);
    setupd3dtexture(r + CONSOLETEX_PALETTE_OFFSET, r + CONSOLETEX_TEXELS_OFFSET, entry, width, height);
    if (!entry->texture) {
        // No texture could be made: the entry goes back and the caller draws without one.
        emFreeTexture(index);
        return;
    }
    if (out) *out = index;
}
