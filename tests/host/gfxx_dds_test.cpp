/*
 * Checks the DDS writer and the texture loader against each other on a null device. A generated
 * image is encoded in memory, loaded as a texture and read back by decoders written here, so that
 * an error shared by writer and loader can't hide. Further tests compare the stored bytes of whole
 * mip chains, damage a good file one way at a time, and pin down which sizes, level counts and
 * formats the loader accepts. Tests that create textures release them, and several then check that
 * the device has no live resources left.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "datakit/dds.h"
#include "host/common/backend.h"
#include "host/gfxx.h"
#include "host_fixture.h"
#include "null_device_helper.h"

namespace {

using datakit::DdsFormat;
using datakit::DdsImage;

class DdsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        GfxCaps caps = {};
        // Zeroed caps would leave the texture limits at 0. The 32768-wide image further down is
        // only asked for its information and never becomes a texture.
        caps.maxTextureWidth = caps.maxTextureHeight = 4096;
        hostTestNullDevice(64, 32, caps, GFX_CREATE_MIXED_VERTEXPROCESSING, &output, &device);
    }
    void TearDown() override {
        device.reset();
        output.reset();
        HostTest::TearDown();
    }
    std::unique_ptr<GfxOutput> output;
    std::unique_ptr<GfxDevice> device;
};

// An image whose 4 x 4 blocks each hold two colours, so DXT keeps them closely.
DdsImage testImage(u32 w, u32 h) {
    DdsImage img;
    img.width = w;
    img.height = h;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            // Texels with odd x + y get a fixed colour, the others one that depends on the block.
            // For x = 4, y = 0 block is 7, so red is 280 & 255 = 24, green 118 and blue 231. Alpha
            // is just 0 or 255, so even a single alpha bit keeps it exactly.
            u32 block = (x / 4) * 7 + (y / 4) * 13;
            bool second = ((x + y) & 1) != 0;
            u32 r = second ? 255 : (block * 40) & 0xFF;
            u32 g = second ? 0 : (block * 90) & 0xFF;
            u32 b = second ? 128 : 255 - ((block * 40) & 0xFF);
            u32 a = second ? 255 : 0;
            img.pixels.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    return img;
}

// ---- An independent reader of the stored texels ----------------------------------------

u32 expand(u32 v, u32 bits) {
    u32 top = (1u << bits) - 1;
    // Rounds to the nearest 8-bit value: 16 in 5 bits gives (4080 + 15) / 31 = 132, and the
    // largest input gives 255.
    return (v * 255 + top / 2) / top;
}

u32 rgb565(u16 c) { return expand(c >> 11, 5) << 16 | expand((c >> 5) & 63, 6) << 8 | expand(c & 31, 5); }

// Weighted mean of each colour byte, rounded down: 255 and 0 mixed 2 to 1 give 170. The loop stops
// below bit 24, so callers have to add the alpha.
u32 mix(u32 a, u32 b, u32 wa, u32 wb) {
    u32 out = 0;
    for (int s = 0; s < 24; s += 8)
        out |= ((((a >> s) & 0xFF) * wa + ((b >> s) & 0xFF) * wb) / (wa + wb)) << s;
    return out;
}

// A block holds two 5-6-5 end colours and then 2 bits per texel, texel 0 in the lowest. In DXT1
// the order of the end colours selects the palette: c0 above c1 gives two mixed colours, otherwise
// there is one halfway colour and index 3 is transparent black. DXT3 and DXT5 use the four-colour
// form whatever the order.
void decodeColourBlock(const u8* p, bool dxt1, u32 out[16]) {
    u16 c0 = static_cast<u16>(p[0] | p[1] << 8), c1 = static_cast<u16>(p[2] | p[3] << 8);
    u32 c[4] = {rgb565(c0) | 0xFF000000u, rgb565(c1) | 0xFF000000u, 0, 0};
    if (!dxt1 || c0 > c1) {
        c[2] = mix(c[0], c[1], 2, 1) | 0xFF000000u;
        c[3] = mix(c[0], c[1], 1, 2) | 0xFF000000u;
    } else {
        c[2] = mix(c[0], c[1], 1, 1) | 0xFF000000u;
        c[3] = 0;
    }
    // The top byte is widened before its shift, since as an int it could run into the sign bit.
    u32 bits = static_cast<u32>(p[4] | p[5] << 8 | p[6] << 16) | static_cast<u32>(p[7]) << 24;
    for (int t = 0; t < 16; ++t) out[t] = c[(bits >> (2 * t)) & 3];
}

// Two end values, then 3 bits per texel. With the first one larger there are six steps between
// them: 255 and 0 give 218, 182 and so on down to 36. Otherwise there are four steps, and indices
// 6 and 7 are fixed at 0 and 255.
void decodeDxt5Alpha(const u8* p, u32 alpha[16]) {
    u32 a[8] = {p[0], p[1]};
    if (a[0] > a[1])
        for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
    else {
        for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    u64 bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<u64>(p[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) alpha[t] = a[(bits >> (3 * t)) & 7];
}

// Turns a stored level into 32-bit texels, row by row with alpha on top, so that each format
// compares directly with the source image.
std::vector<u32> decodeLevel(const GfxTexture* tex, u32 level) {
    u32 w = tex->levelWidth(level), h = tex->levelHeight(level), pitch = tex->levelPitch(level);
    const u8* bytes = tex->levelBytes(level);
    std::vector<u32> px(static_cast<size_t>(w) * h);
    GfxFormat f = tex->format();
    if (f == GFXFMT_DXT1 || f == GFXFMT_DXT3 || f == GFXFMT_DXT5) {
        u32 blockBytes = f == GFXFMT_DXT1 ? 8 : 16;
        // Block counts round up: 13 x 7 is 4 x 2 blocks. The pitch spans one row of blocks, not of
        // texels.
        for (u32 by = 0; by < (h + 3) / 4; ++by)
            for (u32 bx = 0; bx < (w + 3) / 4; ++bx) {
                const u8* b = bytes + by * pitch + bx * blockBytes;
                u32 colour[16], alpha[16];
                // In DXT3 and DXT5 the first 8 bytes of a block are alpha and the colours follow.
                decodeColourBlock(b + (f == GFXFMT_DXT1 ? 0 : 8), f == GFXFMT_DXT1, colour);
                for (int t = 0; t < 16; ++t) alpha[t] = colour[t] >> 24;
                if (f == GFXFMT_DXT3)
                    for (int t = 0; t < 16; ++t) alpha[t] = expand((b[t / 2] >> (4 * (t & 1))) & 15, 4);
                if (f == GFXFMT_DXT5) decodeDxt5Alpha(b, alpha);
                for (u32 t = 0; t < 16; ++t) {
                    u32 x = bx * 4 + t % 4, y = by * 4 + t / 4;
                    // Texels of an edge block outside the level are padding; at width 13 the last
                    // block keeps only x = 12.
                    if (x < w && y < h) px[y * w + x] = (colour[t] & 0xFFFFFF) | alpha[t] << 24;
                }
            }
        return px;
    }
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const u8* p = bytes + y * pitch;
            u32 v;
            switch (f) {
            case GFXFMT_A8R8G8B8: std::memcpy(&v, p + x * 4, 4); break;
            case GFXFMT_X8R8G8B8: std::memcpy(&v, p + x * 4, 4); v |= 0xFF000000u; break;
            // Everything else is read as two bytes, so a new format of another size needs its own
            // case.
            default: {
                u16 c;
                std::memcpy(&c, p + x * 2, 2);
                if (f == GFXFMT_R5G6B5) v = rgb565(c) | 0xFF000000u;
                else if (f == GFXFMT_A4R4G4B4)
                    v = expand(c >> 12, 4) << 24 | expand((c >> 8) & 15, 4) << 16 | expand((c >> 4) & 15, 4) << 8 |
                        expand(c & 15, 4);
                else
                    v = ((f == GFXFMT_A1R5G5B5 && !(c & 0x8000)) ? 0u : 0xFF000000u) | expand((c >> 10) & 31, 5) << 16 |
                        expand((c >> 5) & 31, 5) << 8 | expand(c & 31, 5);
            }
            }
            px[y * w + x] = v;
        }
    return px;
}

// Overwrites four bytes in place; at + 4 must not pass the end of the vector.
void put32(std::vector<u8>& f, u32 at, u32 v) { std::memcpy(f.data() + at, &v, 4); }

int channelDiff(u32 a, u32 b, int shift) { return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)); }

struct FormatCase {
    DdsFormat format;
    GfxFormat gfx;
    int colourTolerance;
    int alphaTolerance;  // -1: the format has no alpha (reads 255)
};

// Five-bit steps are about 8.2 apart, so rounding to the nearest is off by little more than 4 and
// fits into 5, while cutting bits off could miss by 8. Four-bit steps are 17 apart, hence 9. DXT5
// has to keep the alpha values 0 and 255 exactly.
const FormatCase FORMATS[] = {
    {DdsFormat::A8R8G8B8, GFXFMT_A8R8G8B8, 0, 0},   {DdsFormat::X8R8G8B8, GFXFMT_X8R8G8B8, 0, -1},
    {DdsFormat::R5G6B5, GFXFMT_R5G6B5, 5, -1},      {DdsFormat::X1R5G5B5, GFXFMT_X1R5G5B5, 5, -1},
    {DdsFormat::A1R5G5B5, GFXFMT_A1R5G5B5, 5, 0},   {DdsFormat::A4R4G4B4, GFXFMT_A4R4G4B4, 9, 9},
    {DdsFormat::DXT1, GFXFMT_DXT1, 12, -1},         {DdsFormat::DXT3, GFXFMT_DXT3, 12, 9},
    {DdsFormat::DXT5, GFXFMT_DXT5, 12, 0},
};

TEST_F(DdsTest, HeaderLayoutIsTheFileFormats) {
    // A level count of 0 asks for the whole chain. Texel data starts at 128, after the 4-byte
    // magic and the 124-byte header.
    std::vector<u8> file = datakit::ddsEncode(testImage(12, 8), DdsFormat::DXT5, 0);
    auto word = [&](u32 at) { u32 v; std::memcpy(&v, file.data() + at, 4); return v; };
    EXPECT_EQ(std::memcmp(file.data(), "DDS ", 4), 0);
    EXPECT_EQ(word(4), 124u);
    EXPECT_EQ(word(12), 8u);       // height before width
    EXPECT_EQ(word(16), 12u);
    EXPECT_EQ(word(20), 96u);      // linear size of level 0: 3 x 2 blocks of 16 bytes
    EXPECT_EQ(word(28), 4u);       // 12 x 8, 6 x 4, 3 x 2, 1 x 1
    EXPECT_EQ(word(76), 32u);
    EXPECT_EQ(std::memcmp(file.data() + 84, "DXT5", 4), 0);
    EXPECT_EQ(file.size(), 128u + 96 + 32 + 16 + 16);  // 3 x 2, 2 x 1, 1 and 1 blocks
}

TEST_F(DdsTest, EveryFormatRoundTripsThroughWriterAndLoader) {
    const DdsImage img = testImage(13, 7);  // not a power of two, not whole blocks
    for (const FormatCase& c : FORMATS) {
        SCOPED_TRACE(static_cast<int>(c.format));
        std::vector<u8> file = datakit::ddsEncode(img, c.format, 1);
        GfxTexture* tex = nullptr;
        GfxxImageInfo info = {};
        ASSERT_EQ(gfxxCreateTextureFromFileInMemoryEx(device.get(), file.data(), static_cast<u32>(file.size()),
                                                      GFXX_DEFAULT, GFXX_DEFAULT, GFXX_DEFAULT, 0, GFXFMT_UNKNOWN,
                                                      GFXPOOL_MANAGED, GFXX_DEFAULT, GFXX_DEFAULT, 0, &info,
                                                      nullptr, &tex),
                  HR_OK);
        EXPECT_EQ(info.width, 13u);
        EXPECT_EQ(info.height, 7u);
        EXPECT_EQ(info.mipLevels, 1u);
        EXPECT_EQ(info.format, c.gfx);
        EXPECT_EQ(info.imageFileFormat, GFXX_IFF_DDS);
        ASSERT_EQ(tex->format(), c.gfx);
        EXPECT_EQ(tex->pool(), GFXPOOL_MANAGED);
        std::vector<u32> px = decodeLevel(tex, 0);
        for (size_t i = 0; i < px.size(); ++i) {
            for (int s = 0; s < 24; s += 8)
                ASSERT_LE(channelDiff(px[i], img.pixels[i], s), c.colourTolerance) << "texel " << i;
            // For DXT1 this means that the writer may not use the transparent index, although
            // about half the source texels have alpha 0.
            if (c.alphaTolerance < 0)
                ASSERT_EQ(px[i] >> 24, 255u) << "texel " << i;
            else
                ASSERT_LE(channelDiff(px[i], img.pixels[i], 24), c.alphaTolerance) << "texel " << i;
        }
        tex->Release();
    }
    EXPECT_EQ(device->liveResources(), 0u);
}

TEST_F(DdsTest, MipChainsLoadLevelByLevel) {
    const DdsImage img = testImage(13, 7);
    for (const FormatCase& c : FORMATS) {
        SCOPED_TRACE(static_cast<int>(c.format));
        std::vector<u8> file = datakit::ddsEncode(img, c.format, 0);
        GfxTexture* tex = nullptr;
        ASSERT_EQ(gfxxCreateTextureFromFileInMemory(device.get(), file.data(), static_cast<u32>(file.size()), &tex),
                  HR_OK);
        ASSERT_EQ(tex->GetLevelCount(), 4u);  // 13 x 7, 6 x 3, 3 x 1, 1 x 1
        const u32 sizes[4][2] = {{13, 7}, {6, 3}, {3, 1}, {1, 1}};
        // Walks the file alongside the texture. For DXT1 the levels take 64, 16, 8 and 8 bytes, so
        // at goes from 128 to 224, which must be the file's length.
        size_t at = 128;
        for (u32 l = 0; l < 4; ++l) {
            EXPECT_EQ(tex->levelWidth(l), sizes[l][0]);
            EXPECT_EQ(tex->levelHeight(l), sizes[l][1]);
            // The stored bytes arrive unchanged, row by row.
            u32 rowBytes = gfxFormatPitch(c.gfx, sizes[l][0]), rows = gfxFormatRows(c.gfx, sizes[l][1]);
            // Rows are compared one at a time, so the texture's pitch may differ from the packed
            // row in the file.
            for (u32 r = 0; r < rows; ++r)
                ASSERT_EQ(std::memcmp(tex->levelBytes(l) + r * tex->levelPitch(l), file.data() + at + r * rowBytes,
                                      rowBytes),
                          0)
                    << "level " << l << " row " << r;
            at += static_cast<size_t>(rowBytes) * rows;
        }
        EXPECT_EQ(at, file.size());
        tex->Release();
    }
}

TEST_F(DdsTest, SmallerMipCountTakesTheFirstLevels) {
    std::vector<u8> file = datakit::ddsEncode(testImage(16, 16), DdsFormat::A8R8G8B8, 0);
    struct Case { u32 asked, levels; };
    // A 16 x 16 chain has 5 levels. Both constants and 0 take all the file has, and 9 is cut down
    // to 5 instead of being refused.
    const Case cases[] = {{GFXX_DEFAULT, 5}, {GFXX_FROM_FILE, 5}, {0, 5}, {2, 2}, {1, 1}, {9, 5}};
    for (const Case& c : cases) {
        GfxTexture* tex = nullptr;
        ASSERT_EQ(gfxxCreateTextureFromFileInMemoryEx(device.get(), file.data(), static_cast<u32>(file.size()),
                                                      GFXX_DEFAULT, GFXX_DEFAULT, c.asked, 0, GFXFMT_UNKNOWN,
                                                      GFXPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, &tex),
                  HR_OK);
        EXPECT_EQ(tex->GetLevelCount(), c.levels) << c.asked;
        tex->Release();
    }
}

TEST_F(DdsTest, ImageInformationWithoutATexture) {
    // Three levels are stored though a 20 x 12 chain could have five, so the count has to come
    // from the header and not from the size.
    std::vector<u8> file = datakit::ddsEncode(testImage(20, 12), DdsFormat::DXT1, 3);
    GfxxImageInfo info = {};
    ASSERT_EQ(gfxxGetImageInfoFromFileInMemory(file.data(), static_cast<u32>(file.size()), &info), HR_OK);
    EXPECT_EQ(info.width, 20u);
    EXPECT_EQ(info.height, 12u);
    EXPECT_EQ(info.depth, 1u);
    EXPECT_EQ(info.mipLevels, 3u);
    EXPECT_EQ(info.format, GFXFMT_DXT1);
    EXPECT_EQ(info.resourceType, GFXX_RESOURCE_TEXTURE);
    EXPECT_EQ(device->liveResources(), 0u);
}

TEST_F(DdsTest, BrokenFilesAreRefused) {
    const std::vector<u8> good = datakit::ddsEncode(testImage(8, 8), DdsFormat::A8R8G8B8, 0);  // 4 levels
    struct Case {
        const char* what;
        void (*breakIt)(std::vector<u8>&);
    };
    // The good file has 128 + 256 + 64 + 16 + 4 = 468 bytes. Sides of 0x10000 make 2^32 texels,
    // which is 0 in 32 bits, so a wrapped total would seem to fit. The 32769-wide case also gets
    // one row, one level and all its data, so that missing bytes can't be the reason for the
    // refusal.
    const Case cases[] = {
        {"shorter than the header", [](std::vector<u8>& f) { f.resize(100); }},
        {"empty", [](std::vector<u8>& f) { f.clear(); }},
        {"bad magic", [](std::vector<u8>& f) { f[0] = 'X'; }},
        {"header size", [](std::vector<u8>& f) { put32(f, 4, 120); }},
        {"pixel format size", [](std::vector<u8>& f) { put32(f, 76, 0); }},
        {"width 0", [](std::vector<u8>& f) { put32(f, 16, 0); }},
        {"height 0", [](std::vector<u8>& f) { put32(f, 12, 0); }},
        {"mip count past the chain", [](std::vector<u8>& f) { put32(f, 28, 5); }},
        {"huge mip count", [](std::vector<u8>& f) { put32(f, 28, 0xFFFFFFFFu); }},
        {"last byte missing", [](std::vector<u8>& f) { f.pop_back(); }},
        {"size beyond the data", [](std::vector<u8>& f) { put32(f, 16, 0x10000); put32(f, 12, 0x10000); }},
        // 0x40000001 texels of 4 bytes: a 32-bit pitch would wrap round to 4.
        {"width whose pitch wraps", [](std::vector<u8>& f) { put32(f, 16, 0x40000001); put32(f, 12, 1); put32(f, 28, 1); }},
        {"side above 32768", [](std::vector<u8>& f) { put32(f, 16, 32769); put32(f, 12, 1); put32(f, 28, 1); f.resize(128 + 32769 * 4); }},
        {"unknown four-cc", [](std::vector<u8>& f) { put32(f, 80, 4); put32(f, 84, 0x32545844); }},
        {"unknown masks", [](std::vector<u8>& f) { put32(f, 92, 0xFF); }},
        {"24-bit", [](std::vector<u8>& f) { put32(f, 88, 24); }},
        {"cube map", [](std::vector<u8>& f) { put32(f, 112, 0x200 | 0xFC00); }},
        {"volume", [](std::vector<u8>& f) { put32(f, 112, 0x200000); }},
    };
    for (const Case& c : cases) {
        std::vector<u8> f = good;
        c.breakIt(f);
        // Starts non-null to show that a refused load clears the pointer.
        GfxTexture* tex = reinterpret_cast<GfxTexture*>(1);
        EXPECT_TRUE(hrFailed(gfxxCreateTextureFromFileInMemory(device.get(), f.data(), static_cast<u32>(f.size()), &tex)))
            << c.what;
        EXPECT_EQ(tex, nullptr) << c.what;
        GfxxImageInfo info;
        // The information reader has to refuse the same files, so it must check the data length as
        // well as the header.
        EXPECT_TRUE(hrFailed(gfxxGetImageInfoFromFileInMemory(f.data(), static_cast<u32>(f.size()), &info))) << c.what;
    }
    EXPECT_EQ(device->liveResources(), 0u);
    GfxTexture* tex = nullptr;
    EXPECT_TRUE(hrFailed(gfxxCreateTextureFromFileInMemory(device.get(), nullptr, 128, &tex)));
    // The widest side still read.
    std::vector<u8> wide = good;
    put32(wide, 16, 32768);
    put32(wide, 12, 1);
    put32(wide, 28, 1);
    // The data has to grow with the width, to 32768 * 4 = 131072 bytes after the header, or the
    // file would count as cut short.
    wide.resize(128 + 32768 * 4);
    GfxxImageInfo info = {};
    EXPECT_EQ(gfxxGetImageInfoFromFileInMemory(wide.data(), static_cast<u32>(wide.size()), &info), HR_OK);
    EXPECT_EQ(info.width, 32768u);
}

// A size or format may be named only if it matches the file: 8 x 8 can't become 16 x 8, nor
// A8R8G8B8 become R5G6B5. A height of 0 means the file's own, so the last call succeeds.
TEST_F(DdsTest, NoScalingOrConversionIsOffered) {
    std::vector<u8> file = datakit::ddsEncode(testImage(8, 8), DdsFormat::A8R8G8B8, 1);
    GfxTexture* tex = nullptr;
    EXPECT_EQ(gfxxCreateTextureFromFileInMemoryEx(device.get(), file.data(), static_cast<u32>(file.size()), 16, 8,
                                                  GFXX_DEFAULT, 0, GFXFMT_UNKNOWN, GFXPOOL_MANAGED, 0, 0, 0, nullptr,
                                                  nullptr, &tex),
              HR_E_NOTIMPL);
    EXPECT_EQ(gfxxCreateTextureFromFileInMemoryEx(device.get(), file.data(), static_cast<u32>(file.size()), 8, 8,
                                                  GFXX_DEFAULT, 0, GFXFMT_R5G6B5, GFXPOOL_MANAGED, 0, 0, 0, nullptr,
                                                  nullptr, &tex),
              HR_E_NOTIMPL);
    EXPECT_EQ(tex, nullptr);
    ASSERT_EQ(gfxxCreateTextureFromFileInMemoryEx(device.get(), file.data(), static_cast<u32>(file.size()), 8, 0,
                                                  GFXX_DEFAULT, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, 0, 0, 0, nullptr,
                                                  nullptr, &tex),
              HR_OK);
    tex->Release();
}

}  // namespace
