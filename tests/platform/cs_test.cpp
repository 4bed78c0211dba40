/*
 * Checks the emulation of the console's graphics memory from the bottom up. Pixel addresses of
 * each layout come first, then rectangle writes and reads that use them, then byte reordering and
 * palette conversion, and at last whole texture records uploaded to the device. The memory is
 * shared by all layouts and keeps its contents between calls, so a test writes what it means to
 * read back. The data kit supplies encoded records and its own copy of the address arithmetic to
 * compare with.
 */
#include "platform/win32_cs.h"

#include "datakit/consoletex.h"
#include "emtest.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Addresses worked out by hand from the console's memory arrangement.
TEST(ConsoleMemory, AddressesOfBothLayouts) {
    struct Case { u32 base, width, x, y, address; };
    // Addresses count 32-bit words. A block is 8 x 8 pixels or 64 words, and a page 64 x 32 pixels
    // or 2048 words. The base counts blocks, so base 1 starts at 64. The width counts pages in a
    // row: with width 2, pixel (0, 32) lies below two pages, at 4096.
    const Case words32[] = {
        {0, 1, 0, 0, 0},      {0, 1, 1, 0, 1},      {0, 1, 2, 0, 4},    {0, 1, 0, 1, 2},
        {0, 1, 7, 1, 15},     {0, 1, 0, 2, 16},     {0, 1, 8, 0, 64},   {0, 1, 0, 8, 128},
        {0, 1, 8, 8, 192},    {0, 2, 64, 0, 2048},  {0, 2, 0, 32, 4096}, {1, 1, 0, 0, 64},
    };
    for (const Case& c : words32) EXPECT_EQ(gsAddr32(c.base, c.width, c.x, c.y), c.address) << c.x << "," << c.y;
    // Addresses count bytes here, and a page is 128 x 64 pixels or 8192 bytes. With width 1 both
    // (128, 0) and (0, 64) fall on the second page, at 8192; with width 2, (0, 64) moves on to
    // 16384.
    const Case bytes8[] = {
        {0, 1, 0, 0, 0},    {0, 1, 8, 0, 2},     {0, 1, 1, 0, 4},      {0, 1, 0, 1, 8},
        {0, 1, 0, 2, 33},   {0, 1, 0, 4, 96},    {0, 1, 15, 15, 255},  {0, 1, 16, 0, 256},
        {0, 1, 0, 16, 512}, {0, 1, 128, 0, 8192}, {0, 1, 0, 64, 8192}, {0, 2, 0, 64, 16384},
    };
    for (const Case& c : bytes8) EXPECT_EQ(gsAddr8(c.base, c.width, c.x, c.y), c.address) << c.x << "," << c.y;
    // The data kit's copy of the arrangement agrees everywhere on a whole page.
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 128; ++x) {
            // Base 3 and width 2 let a mistake in the base show too, which base 0 would hide.
            ASSERT_EQ(gsAddr8(3, 2, x, y), datakit::consoleTexAddr8(3, 2, x, y)) << x << "," << y;
            if (x < 64 && y < 32) {
                ASSERT_EQ(gsAddr32(3, 2, x, y), datakit::consoleTexAddr32(3, 2, x, y));
            }
        }
}

// The depth, 16-bit and 4-bit layouts: chosen addresses worked out by hand, and every address
// of one page taken by exactly one pixel (a slip in a table shows as a twice-used address).
TEST(ConsoleMemory, AddressesOfTheOtherLayouts) {
    struct Case { u32 width, x, y, address; };
    // In these cases the depth address is the colour address with 1536 exclusive-ored in. Pixel
    // (0, 0) goes from 0 to 1536, (8, 0) from 64 to 1600, and (32, 16) from 1536 back to 0.
    const Case z32[] = {{1, 0, 0, 1536}, {1, 1, 1, 1539}, {1, 32, 16, 0}, {1, 8, 0, 1600}, {2, 64, 0, 2048 + 1536}};
    for (const Case& c : z32) EXPECT_EQ(gsAddrZ32(0, c.width, c.x, c.y), c.address) << c.x << "," << c.y;
    struct Case16 { GsLayout16 layout; u32 width, x, y, address; };
    // Addresses count 16-bit halves, 128 to a block and 4096 to a page of 64 x 64. The layouts
    // differ in the order of their blocks: (32, 0) is at 1024 in GS_CT16 but at 2048 in GS_CT16S.
    const Case16 halves[] = {
        {GS_CT16, 1, 0, 0, 0},      {GS_CT16, 1, 8, 0, 1},      {GS_CT16, 1, 1, 0, 2},
        {GS_CT16, 1, 0, 1, 4},      {GS_CT16, 1, 0, 2, 32},     {GS_CT16, 1, 16, 0, 256},
        {GS_CT16, 1, 0, 8, 128},    {GS_CT16, 1, 32, 0, 1024},  {GS_CT16, 1, 0, 32, 2048},
        {GS_CT16, 2, 64, 0, 4096},  {GS_CT16, 1, 0, 64, 4096},  {GS_CT16S, 1, 32, 0, 2048},
        {GS_CT16S, 1, 0, 32, 512},  {GS_Z16, 1, 0, 0, 3072},    {GS_Z16, 1, 0, 32, 1024},
        {GS_Z16S, 1, 32, 0, 1024},  {GS_Z16S, 1, 0, 32, 3584},
    };
    for (const Case16& c : halves)
        EXPECT_EQ(gsAddr16(c.layout, 0, c.width, c.x, c.y), c.address) << c.layout << ": " << c.x << "," << c.y;
    // Addresses count 4-bit pixels, 512 to a block of 32 x 16 and 16384 to a page of 128 x 128.
    const Case nibbles[] = {
        {1, 0, 0, 0},    {1, 8, 0, 2},    {1, 1, 0, 8},      {1, 0, 1, 16},     {1, 0, 2, 65},
        {1, 0, 4, 192},  {1, 32, 0, 1024}, {1, 0, 16, 512},  {1, 128, 0, 16384}, {1, 0, 128, 16384},
    };
    for (const Case& c : nibbles) EXPECT_EQ(gsAddr4(0, c.width, c.x, c.y), c.address) << c.x << "," << c.y;

    // With base 0 and width 1, a page of any layout fills the addresses from 0 up to its pixel
    // count, so one table of counters per layout is enough.
    struct Layout { const char* name; u32 pageW, pageH; std::function<u32(u32, u32)> addr; };
    const Layout layouts[] = {
        {"CT32", 64, 32, [](u32 x, u32 y) { return gsAddr32(0, 1, x, y); }},
        {"Z32", 64, 32, [](u32 x, u32 y) { return gsAddrZ32(0, 1, x, y); }},
        {"CT16", 64, 64, [](u32 x, u32 y) { return gsAddr16(GS_CT16, 0, 1, x, y); }},
        {"CT16S", 64, 64, [](u32 x, u32 y) { return gsAddr16(GS_CT16S, 0, 1, x, y); }},
        {"Z16", 64, 64, [](u32 x, u32 y) { return gsAddr16(GS_Z16, 0, 1, x, y); }},
        {"Z16S", 64, 64, [](u32 x, u32 y) { return gsAddr16(GS_Z16S, 0, 1, x, y); }},
        {"T8", 128, 64, [](u32 x, u32 y) { return gsAddr8(0, 1, x, y); }},
        {"T4", 128, 128, [](u32 x, u32 y) { return gsAddr4(0, 1, x, y); }},
    };
    for (const Layout& l : layouts) {
        std::vector<int> used(l.pageW * l.pageH, 0);
        for (u32 y = 0; y < l.pageH; ++y)
            for (u32 x = 0; x < l.pageW; ++x) {
                u32 a = l.addr(x, y);
                // It has to stop the test before the increment, because an address past the page
                // would write outside the counters.
                ASSERT_LT(a, used.size()) << l.name << " " << x << "," << y;
                ++used[a];
            }
        EXPECT_EQ(std::count(used.begin(), used.end(), 1), static_cast<long>(used.size())) << l.name;
    }
}

// Writes and reads of the depth, 16-bit and 4-bit layouts: round trips over rectangles that
// cross pages, and the same memory seen through the 32-bit colour layout.
TEST(ConsoleMemory, OtherLayoutsRoundTripAndShareTheMemory) {
    std::vector<u32> words(70 * 40), back(70 * 40);
    // Multiplying by an odd constant gives every word a different value, so a pixel that lands in
    // the wrong place cannot go unnoticed.
    for (size_t i = 0; i < words.size(); ++i) words[i] = 0x9E3779B9u * static_cast<u32>(i + 1);
    // Columns 5 to 74 cross the page border at 64, and rows 3 to 42 the one at 32.
    ASSERT_TRUE(gsWriteZ32(4, 2, 5, 3, 70, 40, words.data()));
    ASSERT_TRUE(gsReadZ32(4, 2, 5, 3, 70, 40, back.data()));
    EXPECT_EQ(words, back);
    // Depth pixel (0, 0) is the word of colour pixel (32, 16).
    u32 one = 0x12345678u, seen = 0;
    ASSERT_TRUE(gsWriteZ32(0, 1, 0, 0, 1, 1, &one));
    ASSERT_TRUE(gsReadCT32(0, 1, 32, 16, 1, 1, &seen));
    EXPECT_EQ(seen, one);

    // A 16 x 8 block of 16-bit colour: pixels x and x + 8 are the halves of the word of
    // 32-bit pixel x. The other 16-bit layouts put pixel (0, 0) in their own first block.
    u16 halves[16 * 8];
    for (u32 i = 0; i < 16 * 8; ++i) halves[i] = static_cast<u16>(0x100 + i);
    ASSERT_TRUE(gsWriteCT16(0, 1, 0, 0, 16, 8, halves));
    u32 block[8 * 8];
    ASSERT_TRUE(gsReadCT32(0, 1, 0, 0, 8, 8, block));
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            ASSERT_EQ(block[y * 8 + x], static_cast<u32>(halves[y * 16 + x]) | static_cast<u32>(halves[y * 16 + x + 8]) << 16)
                << x << "," << y;
    struct Case { bool (*write)(u32, u32, u32, u32, u32, u32, const u16*); u32 x32, y32; };
    // The coordinates are those of the 32-bit colour pixel that holds pixel (0, 0) of each layout.
    // In GS_Z16 that pixel is half 3072, which is word 1536, and this is colour pixel (32, 16).
    const Case firsts[] = {{gsWriteCT16S, 0, 0}, {gsWriteZ16, 32, 16}, {gsWriteZ16S, 32, 16}};
    for (const Case& c : firsts) {
        const u16 mark = 0xBEEF;
        ASSERT_TRUE(c.write(8, 1, 0, 0, 1, 1, &mark));
        ASSERT_TRUE(gsReadCT32(8, 1, c.x32, c.y32, 1, 1, &seen));
        EXPECT_EQ(seen & 0xFFFF, mark) << c.x32;
        const u32 zero = 0;
        // Clears the mark, because the last two cases look at the same word; without this the
        // third could pass on what the second left there.
        ASSERT_TRUE(gsWriteCT32(8, 1, c.x32, c.y32, 1, 1, &zero));
    }

    // 4-bit pixels: an odd count at an odd place across a page border, and a one-pixel write
    // that leaves its neighbours in the same bytes alone.
    const u32 w = 41, h = 131, n = w * h;
    // 41 x 131 is 5371 pixels, an odd number, so they take 2686 bytes and the last one is half
    // used. Columns 100 to 140 and rows 3 to 133 both cross a border at 128.
    std::vector<u8> nibbles((n + 1) / 2), read((n + 1) / 2, 0);
    for (u32 i = 0; i < nibbles.size(); ++i) nibbles[i] = static_cast<u8>(i * 37 + 11);
    // The unused high half must be zero for the comparison below, since the buffer read into
    // starts as zeros.
    nibbles.back() &= 0x0F;  // the stream ends on the low half
    ASSERT_TRUE(gsWriteT4(0, 2, 100, 3, w, h, nibbles.data()));
    ASSERT_TRUE(gsReadT4(0, 2, 100, 3, w, h, read.data()));
    EXPECT_EQ(nibbles, read);
    const u8 row[2] = {0x21, 0x43};  // pixels 1, 2, 3, 4
    ASSERT_TRUE(gsWriteT4(0, 1, 0, 0, 4, 1, row));
    const u8 nine = 0x9;
    // The low half of a byte is the earlier pixel. Pixel 1 is the high half of the first byte, so
    // 0x21 turns into 0x91 and the 1 beside it stays.
    ASSERT_TRUE(gsWriteT4(0, 1, 1, 0, 1, 1, &nine));
    u8 out[2] = {};
    ASSERT_TRUE(gsReadT4(0, 1, 0, 0, 4, 1, out));
    EXPECT_EQ(out[0], 0x91);
    EXPECT_EQ(out[1], 0x43);

    // The same bounds as the other layouts: a rectangle reaching past the memory is refused whole.
    u16 big16[64] = {};
    EXPECT_FALSE(gsWriteCT16(16383, 1, 0, 0, 8, 8, big16));
    // The memory is 16384 x 64 words, which is 512 pages; 513 pages below each other are one too
    // many. The source array is far smaller than the rectangle, so the refusal has to come before
    // any pixel is fetched.
    EXPECT_FALSE(gsWriteZ16S(0, 1, 0, 0, 64, 64 * 513, big16));
    EXPECT_FALSE(gsReadZ32(16383, 1, 0, 0, 1, 1, &seen));
    EXPECT_FALSE(gsWriteT4(0, 1, 0, 0, 128, 128 * 513, nibbles.data()));
    u8 keep = 0x5A;
    // A refused read leaves the caller's buffer as it was.
    EXPECT_FALSE(gsReadT4(16383, 1, 0, 0, 1, 1, &keep));
    EXPECT_EQ(keep, 0x5A);
}

TEST(ConsoleMemory, SwizzleFixture) {
    // A 16 x 16 record whose stored bytes are 0, 1, 2, ...: where each lands in row order.
    u8 stored[256], rows[256];
    for (int i = 0; i < 256; ++i) stored[i] = static_cast<u8>(i);
    // Each stored byte equals its own offset, so the output shows where it came from. The result
    // matches writing the bytes as 32-bit pixels and reading them as 8-bit ones: pixel (0, 1) is
    // byte 8 of the block, in word 2, which is 32-bit pixel (0, 1), the ninth of its 8-wide rows,
    // at stored byte 32.
    ASSERT_TRUE(csUnswizzle(stored, 16, 16, rows));
    struct Case { u32 x, y; u8 stored; };
    const Case cases[] = {{0, 0, 0}, {4, 2, 1}, {8, 0, 2}, {12, 2, 3}, {1, 0, 4}, {0, 1, 32}, {0, 4, 80}, {15, 15, 255}};
    for (const Case& c : cases) EXPECT_EQ(rows[c.y * 16 + c.x], c.stored) << c.x << "," << c.y;
    // Every stored byte arrives exactly once.
    bool seen[256] = {};
    // 256 outputs that cover all 256 values leave no room for a repeat, so the reordering loses
    // nothing.
    for (u8 r : rows) seen[r] = true;
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(seen[i]) << i;
}

TEST(ConsoleMemory, RectanglesOutsideTheMemoryAreRefusedWhole) {
    u32 words[4] = {0xA1A2A3A4u, 0xB1B2B3B4u, 0xC1C2C3C4u, 0xD1D2D3D4u};
    // Known words at the start of the memory, to show later that the refused writes changed
    // nothing there.
    ASSERT_TRUE(gsWriteCT32(0, 1, 0, 0, 2, 2, words));
    u32 back[4] = {};
    ASSERT_TRUE(gsReadCT32(0, 1, 0, 0, 2, 2, back));
    EXPECT_EQ(std::memcmp(words, back, sizeof words), 0);
    // The last page is 16383 (base in units of 64 words: 16383 x 64 = the last 64 words).
    u32 big[64] = {};
    // These 64 words would just fit in the last block, yet the write is refused: the bounds are
    // coarser than the pixels touched, and a base near the end is no use even for a small
    // rectangle.
    EXPECT_FALSE(gsWriteCT32(16383, 1, 0, 0, 8, 8, big));
    EXPECT_FALSE(gsWriteCT32(0, 1, 0, 0, 64, 32 * 513, big));
    u8 bytes[16];
    // With a width this large a 32-bit product wraps as soon as the rectangle spans several rows
    // of pages, and a wrapped size could look small enough to pass.
    EXPECT_FALSE(gsReadT8(0, 0xFFFFFFFFu, 0, 0, 4, 0x10000, bytes));
    EXPECT_FALSE(gsWriteT8(16383, 64, 0, 0, 1, 1, bytes));
    // Nothing of the refused writes landed.
    ASSERT_TRUE(gsReadCT32(0, 1, 0, 0, 2, 2, back));
    EXPECT_EQ(std::memcmp(words, back, sizeof words), 0);
    // Bytes of the 8-bit layout through the other direction.
    u8 t8[4] = {1, 2, 3, 4};
    ASSERT_TRUE(gsWriteT8(0, 1, 0, 0, 4, 1, t8));
    u8 r8[4] = {};
    ASSERT_TRUE(gsReadT8(0, 1, 0, 0, 4, 1, r8));
    EXPECT_EQ(std::memcmp(t8, r8, 4), 0);
}

TEST(ConsoleMemory, PaletteGroupsSwapAndAlphaDoubles) {
    u8 palette[1024];
    for (int i = 0; i < 256; ++i) {
        // Red carries the entry's own number, so the red of an output colour names the entry it
        // was taken from.
        palette[i * 4 + 0] = static_cast<u8>(i);
        palette[i * 4 + 1] = 0x11;
        palette[i * 4 + 2] = 0x22;
        palette[i * 4 + 3] = 0;
    }
    // Console alpha runs to 128 for opaque and is doubled with a cap: 64 gives 128, while 128 and
    // 200 would give 256 and 400 and both stop at 255.
    palette[5 * 4 + 3] = 128;
    palette[6 * 4 + 3] = 64;
    palette[7 * 4 + 3] = 200;
    u32 out[256];
    csConvertPalette(palette, out);
    EXPECT_EQ(out[5] >> 24, 255u);
    EXPECT_EQ(out[6] >> 24, 128u);
    EXPECT_EQ(out[7] >> 24, 255u);
    struct Case { u32 entry, from; };
    // In every run of 32 entries the second and third groups of eight change places: 8 takes from
    // 16, 23 from 15, and 232 (7 x 32 + 8) from 240. The outer two groups stay.
    const Case cases[] = {{0, 0}, {7, 7}, {8, 16}, {15, 23}, {16, 8}, {23, 15}, {24, 24}, {31, 31}, {40, 48}, {248, 248}, {232, 240}};
    for (const Case& c : cases) EXPECT_EQ((out[c.entry] >> 16) & 0xFF, c.from) << c.entry;
    EXPECT_EQ(out[0] & 0xFFFF, 0x1122u);
}

using ConsoleTextures = TextureTable;

// A picture in plain row order whose palette entries all differ. Alpha covers 0 to 128, so the cap
// in the doubling is reached as well. The index pattern is uneven in x and y, which makes swapped
// or shifted pixels show.
datakit::ConsoleTexture sampleTexture(u32 w, u32 h) {
    datakit::ConsoleTexture t;
    t.width = w;
    t.height = h;
    for (u32 i = 0; i < 256; ++i)
        t.palette[i] = {static_cast<u8>(i), static_cast<u8>(255 - i), static_cast<u8>(i ^ 0x55), static_cast<u8>(i % 129)};
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) t.indices.push_back(static_cast<u8>(x * 7 + y * 13 + (x * y) / 5));
    return t;
}

// Works out the colour from the unencoded picture, without the console's byte or palette order.
// Entry 1 is red 1, green 254, blue 0x54 and alpha 1, which gives 0x0201FE54.
u32 expectedTexel(const datakit::ConsoleTexture& t, u32 x, u32 y) {
    const datakit::ConsolePaletteEntry& e = t.palette[t.indices[y * t.width + x]];
    u32 a = std::min(e.a * 2u, 255u);
    return a << 24 | static_cast<u32>(e.r) << 16 | static_cast<u32>(e.g) << 8 | e.b;
}

TEST_F(ConsoleTextures, WrittenRecordsUploadToTheirImage) {
    struct Size { u32 w, h; };
    const Size sizes[] = {{16, 16}, {64, 64}, {128, 32}, {256, 64}, {32, 128}, {16, 256}, {512, 512}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        datakit::ConsoleTexture tex = sampleTexture(s.w, s.h);
        std::vector<u8> record = datakit::consoleTexEncode(tex);
        // 16 bytes of header and 256 palette entries of 4 bytes make 1040; one byte per pixel
        // follows.
        ASSERT_EQ(record.size(), 1040u + s.w * s.h);
        u8* copy = gameCopy(record);
        i32 out = -1;
        emUploadConsoleTexture(copy, nullptr, &out, static_cast<u32>(record.size()));
        ASSERT_GE(out, 0);
        const TextureEntry& e = entry(out);
        ASSERT_TRUE(e.texture);
        EXPECT_EQ(e.texture->format(), GFXFMT_A8R8G8B8);
        EXPECT_EQ(e.texture->pool(), GFXPOOL_MANAGED);
        EXPECT_EQ(e.usedWidth, s.w);
        EXPECT_EQ(e.allocHeight, s.h);
        const u8* level = e.texture->levelBytes(0);
        u32 pitch = e.texture->levelPitch(0);
        for (u32 y = 0; y < s.h; ++y)
            for (u32 x = 0; x < s.w; ++x) {
                u32 v;
                // Rows are found by the texture's pitch, which need not be four times the width.
                std::memcpy(&v, level + y * pitch + x * 4, 4);
                ASSERT_EQ(v, expectedTexel(tex, x, y)) << x << "," << y;
            }
    }
    const std::string log = logText();
    EXPECT_NE(log.find("begin setupd3dtexture 64 64\n"), std::string::npos);
    EXPECT_NE(log.find("end setupd3dtexture\n"), std::string::npos);
}

TEST_F(ConsoleTextures, DescriptionsApply) {
    std::vector<u8> record = datakit::consoleTexEncode(sampleTexture(16, 16));
    Description d(2, 0x400000u);
    i32 out = -1;
    emUploadConsoleTexture(gameCopy(record), d.bytes, &out);
    ASSERT_GE(out, 0);
    EXPECT_EQ(entry(out).flags, 0x400000u);
    EXPECT_EQ(entry(out).clampV, 1);
    EXPECT_EQ(entry(out).id, -1);
}

TEST_F(ConsoleTextures, BrokenRecordsAreRefusedBeforeAnythingIsWritten) {
    std::vector<u8> good = datakit::consoleTexEncode(sampleTexture(16, 16));
    // Changes only the width at byte 8 and the height at byte 12; palette and pixels remain those
    // of the 16 x 16 record.
    auto withSize = [&](u32 w, u32 h) {
        std::vector<u8> r = good;
        std::memcpy(r.data() + 8, &w, 4);
        std::memcpy(r.data() + 12, &h, 4);
        return r;
    };
    struct Case { const char* what; std::vector<u8> record; u32 size; };
    // With size 0xFFFFFFFF the record length rules nothing out, so the dimensions alone must lead
    // to refusal. 0x10000 x 0x10000 wraps to 0 in 32 bits, and 2048 x 2048 is exactly the memory's
    // 4194304 bytes, so a check of the product alone would let both through. The 32 x 32 case
    // needs 2064 bytes and has 1296.
    const Case cases[] = {
        {"width 0", withSize(0, 16), 0xFFFFFFFFu},
        {"height 0", withSize(16, 0), 0xFFFFFFFFu},
        {"beyond the emulated memory", withSize(4096, 4096), 0xFFFFFFFFu},
        {"size product wraps", withSize(0x10000, 0x10000), 0xFFFFFFFFu},
        {"pages beyond the memory", withSize(2048, 2048), 0xFFFFFFFFu},
        {"texels past the record", withSize(32, 32), static_cast<u32>(good.size())},
        {"shorter than the header", good, 1000},
    };
    i32 cursor = table().cursor;
    u32 live = device->liveResources();
    for (const Case& c : cases) {
        // Starts at a value that is neither the failure mark nor a likely result, so -1 proves
        // that the upload wrote it.
        i32 out = 5;
        emUploadConsoleTexture(gameCopy(c.record), nullptr, &out, c.size);
        EXPECT_EQ(out, -1) << c.what;
    }
    // Neither a table slot nor a device resource may be used up by a refused record.
    EXPECT_EQ(table().cursor, cursor);
    EXPECT_EQ(device->liveResources(), live);
    EXPECT_NE(logText().find("bad console texture"), std::string::npos);
}

TEST(ConsoleTextureWriter, RefusesSizesTheUploadCannotCarry) {
    EXPECT_TRUE(datakit::consoleTexEncode(sampleTexture(8, 8)).empty());   // half-covered blocks
    EXPECT_TRUE(datakit::consoleTexEncode(sampleTexture(0, 8)).empty());
    datakit::ConsoleTexture wrongCount = sampleTexture(16, 16);
    // One index short of width x height, which the writer must reject.
    wrongCount.indices.pop_back();
    EXPECT_TRUE(datakit::consoleTexEncode(wrongCount).empty());
    // Palette slots are stored in the console's order.
    std::vector<u8> r = datakit::consoleTexEncode(sampleTexture(16, 16));
    ASSERT_FALSE(r.empty());
    // The palette begins at byte 16 and red is the first byte of a slot. The sample's red equals
    // the entry number, so this byte names the entry that was stored there.
    EXPECT_EQ(r[16 + 16 * 4], 8);   // slot 16 holds entry 8
    EXPECT_EQ(r[16 + 8 * 4], 16);   // slot 8 holds entry 16
    EXPECT_EQ(r[16 + 4 * 4], 4);
}

}  // namespace
