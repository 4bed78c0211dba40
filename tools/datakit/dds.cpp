/*
 * Turns rows of 0xAARRGGBB words into DDS file bytes and writes them to disk. ddsEncode makes the
 * smaller levels by repeated halving and hands the chain to ddsEncodeLevels, which checks the
 * sizes before it writes the header and appends the encoded levels. formatInfo picks the path: a
 * nonzero bit count packs texels through channel masks, zero goes through 4 x 4 blocks. A bad
 * image travels up as an empty vector, which ddsWrite turns into false before it touches a file.
 */
#include "datakit/dds.h"
#include "datakit/surfaces.h"

#include "datakit/datakit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace datakit {

namespace {

constexpr uint32_t DDS_MAGIC = 0x20534444;  // "DDS "

constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;

struct FormatInfo {
    uint32_t bits;                 // per texel; 0 for block formats
    uint32_t fourCc;               // block formats
    uint32_t r, g, b, a;           // channel masks of the uncompressed formats
};

FormatInfo formatInfo(DdsFormat f) {
    switch (f) {
    case DdsFormat::R5G6B5: return {16, 0, 0xF800, 0x07E0, 0x001F, 0};
    case DdsFormat::X1R5G5B5: return {16, 0, 0x7C00, 0x03E0, 0x001F, 0};
    case DdsFormat::A1R5G5B5: return {16, 0, 0x7C00, 0x03E0, 0x001F, 0x8000};
    case DdsFormat::A4R4G4B4: return {16, 0, 0x0F00, 0x00F0, 0x000F, 0xF000};
    case DdsFormat::A8R8G8B8: return {32, 0, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    case DdsFormat::X8R8G8B8: return {32, 0, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    // Stored low byte first, 0x31545844 comes out as the bytes 44 58 54 31, the characters DXT1.
    case DdsFormat::DXT1: return {0, 0x31545844, 0, 0, 0, 0};
    case DdsFormat::DXT3: return {0, 0x33545844, 0, 0, 0, 0};
    case DdsFormat::DXT5: return {0, 0x35545844, 0, 0, 0, 0};
    }
    return {};
}

// DXT1 stores 8 colour bytes per block; DXT3 and DXT5 put 8 alpha bytes in front of them.
uint32_t blockBytes(DdsFormat f) { return f == DdsFormat::DXT1 ? 8 : 16; }

// Overwrites four bytes in place, low byte first; out must already reach at + 4, which is why the
// header is sized before its first field.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An 8-bit channel in `bits` bits, rounded to the nearest step.
uint32_t quantise(uint32_t v, uint32_t bits) {
    uint32_t top = (1u << bits) - 1;
    // Adding 127 before the division rounds to nearest: 128 in 5 bits is (128 * 31 + 127) / 255 =
    // 16, and 255 gives the full 31.
    return (v * top + 127) / 255;
}

// A mask's width in bits and its lowest bit.
void maskShape(uint32_t mask, uint32_t* shift, uint32_t* bits) {
    *shift = 0;
    *bits = 0;
    // A zero mask has no lowest bit, so the search below would shift past bit 31. A mask of 0x07E0
    // gives shift 5 and 6 bits.
    if (!mask) return;
    while (!(mask & (1u << *shift))) ++*shift;
    while (*shift + *bits < 32 && (mask & (1u << (*shift + *bits)))) ++*bits;
}

// Channels go from the top byte down, matching the order of masks. 0xFFFF00FF in R5G6B5 has no
// alpha mask, red 31 << 11, green 0 and blue 31, which makes 0xF81F.
uint32_t packTexel(uint32_t argb, const FormatInfo& fi) {
    const uint32_t masks[4] = {fi.a, fi.r, fi.g, fi.b};
    uint32_t v = 0;
    for (int c = 0; c < 4; ++c) {
        uint32_t shift, bits;
        maskShape(masks[c], &shift, &bits);
        if (!bits) continue;
        uint32_t channel = (argb >> (24 - 8 * c)) & 0xFF;
        v |= quantise(channel, bits) << shift;
    }
    return v;
}

// Clamping repeats the last column and row for reads past the edge. The image must not be empty:
// width - 1 would wrap around for a width of 0.
uint32_t texel(const DdsImage& img, uint32_t x, uint32_t y) {
    x = std::min(x, img.width - 1);
    y = std::min(y, img.height - 1);
    return img.pixels[static_cast<size_t>(y) * img.width + x];
}

// Gathers one block's texels and compresses them to blockBytes(f) bytes at dest. In a 6-wide image
// the second block reads columns 4, 5, 5, 5.
void encodeBlock(const DdsImage& img, uint32_t bx, uint32_t by, DdsFormat f, uint8_t* dest) {
    uint8_t rgba[16 * 4];
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t p = texel(img, bx * 4 + i, by * 4 + j);
            uint8_t* o = rgba + (j * 4 + i) * 4;
            o[0] = static_cast<uint8_t>(p >> 16);
            o[1] = static_cast<uint8_t>(p >> 8);
            o[2] = static_cast<uint8_t>(p);
            o[3] = static_cast<uint8_t>(p >> 24);
        }
    switch (f) {
    case DdsFormat::DXT1: stb_compress_dxt_block(dest, rgba, 0, STB_DXT_HIGHQUAL); break;
    case DdsFormat::DXT5: stb_compress_dxt_block(dest, rgba, 1, STB_DXT_HIGHQUAL); break;
    case DdsFormat::DXT3:
        // Explicit alpha: 4 bits per texel in row order, the first texel in the low nibble.
        for (int t = 0; t < 16; t += 2) {
            uint32_t lo = quantise(rgba[t * 4 + 3], 4), hi = quantise(rgba[(t + 1) * 4 + 3], 4);
            dest[t / 2] = static_cast<uint8_t>(lo | hi << 4);
        }
        // The colour half follows the eight alpha bytes just written; the 0 keeps stb_dxt from
        // writing an alpha block of its own.
        stb_compress_dxt_block(dest + 8, rgba, 0, STB_DXT_HIGHQUAL);
        break;
    default: break;
    }
}

bool validImage(const DdsImage& img) {
    return img.width && img.height && img.pixels.size() == static_cast<size_t>(img.width) * img.height;
}

}  // namespace

// The longer side sets the length: 16 x 4 goes 16, 8, 4, 2, 1 and gives 5, while the shorter side
// waits at 1.
uint32_t ddsFullChain(uint32_t width, uint32_t height) {
    uint32_t n = 1, m = std::max(width, height);
    while (m > 1) {
        m >>= 1;
        ++n;
    }
    return n;
}

// A side of 1 stays 1; texel then reads the same row or column twice, which leaves the average
// unchanged.
DdsImage ddsHalve(const DdsImage& img) {
    DdsImage out;
    out.width = std::max(1u, img.width / 2);
    out.height = std::max(1u, img.height / 2);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            uint32_t sum[4] = {};
            for (uint32_t j = 0; j < 2; ++j)
                for (uint32_t i = 0; i < 2; ++i) {
                    uint32_t p = texel(img, x * 2 + i, y * 2 + j);
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            uint32_t v = 0;
            // Adding 2 rounds to nearest: 255 + 255 + 0 + 0 gives 512 / 4 = 128. Four times 255
            // gives 1022 / 4 = 255, so a channel stays within its byte.
            for (int c = 0; c < 4; ++c) v |= ((sum[c] + 2) / 4) << (8 * c);
            out.pixels[static_cast<size_t>(y) * out.width + x] = v;
        }
    return out;
}

uint32_t ddsLevelSize(DdsFormat f, uint32_t width, uint32_t height) {
    FormatInfo fi = formatInfo(f);
    if (fi.bits) return width * height * (fi.bits / 8);
    // Partial blocks count whole: DXT1 at 6 x 6 takes 2 * 2 * 8 = 32 bytes, and a 1 x 1 level
    // still takes 8.
    return ((width + 3) / 4) * ((height + 3) / 4) * blockBytes(f);
}

std::vector<uint8_t> ddsEncodeLevel(const DdsImage& img, DdsFormat f) {
    std::vector<uint8_t> out;
    if (!validImage(img)) return out;
    out.resize(ddsLevelSize(f, img.width, img.height));
    FormatInfo fi = formatInfo(f);
    if (fi.bits) {
        uint32_t bytes = fi.bits / 8;
        for (size_t i = 0; i < img.pixels.size(); ++i) {
            uint32_t v = packTexel(img.pixels[i], fi);
            for (uint32_t b = 0; b < bytes; ++b) out[i * bytes + b] = static_cast<uint8_t>(v >> (8 * b));
        }
        return out;
    }
    uint32_t bw = (img.width + 3) / 4, bh = (img.height + 3) / 4;
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) encodeBlock(img, bx, by, f, out.data() + (by * bw + bx) * blockBytes(f));
    return out;
}

std::vector<uint8_t> ddsEncodeLevels(const std::vector<DdsImage>& levels, DdsFormat f) {
    std::vector<uint8_t> out;
    if (levels.empty() || !validImage(levels[0])) return out;
    uint32_t w = levels[0].width, h = levels[0].height;
    // This limit also keeps the shifts below in range: a full chain has at most 32 levels, so i
    // stays under 32.
    if (levels.size() > ddsFullChain(w, h)) return out;
    for (size_t i = 0; i < levels.size(); ++i) {
        // For 16 x 4, level 3 must be 2 x 1, as 4 >> 3 is 0 and is raised to 1. out is still empty
        // during these checks, so returning it reports failure.
        uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
        if (!validImage(levels[i]) || levels[i].width != lw || levels[i].height != lh) return out;
    }

    FormatInfo fi = formatInfo(f);
    out.assign(DDS_HEADER_SIZE, 0);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    // The flag tells a reader what the word at offset 20 holds: bytes per row for uncompressed
    // formats, bytes of the whole top level for block formats. 16 x 16 gives 32 in R5G6B5 and 128
    // in DXT1.
    flags |= fi.bits ? DDSD_PITCH : DDSD_LINEARSIZE;
    uint32_t caps = DDSCAPS_TEXTURE;
    if (levels.size() > 1) {
        flags |= DDSD_MIPMAPCOUNT;
        caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    }
    put32(out, 0, DDS_MAGIC);
    put32(out, 4, 124);
    put32(out, 8, flags);
    put32(out, 12, h);
    put32(out, 16, w);
    put32(out, 20, fi.bits ? w * (fi.bits / 8) : ddsLevelSize(f, w, h));
    put32(out, 24, 0);  // depth
    put32(out, 28, static_cast<uint32_t>(levels.size()));
    // Pixel format at 76.
    put32(out, 76, 32);
    if (fi.bits) {
        put32(out, 80, DDPF_RGB | (fi.a ? DDPF_ALPHAPIXELS : 0));
        put32(out, 88, fi.bits);
        put32(out, 92, fi.r);
        put32(out, 96, fi.g);
        put32(out, 100, fi.b);
        put32(out, 104, fi.a);
    } else {
        put32(out, 80, DDPF_FOURCC);
        put32(out, 84, fi.fourCc);
    }
    put32(out, 108, caps);
    for (const DdsImage& level : levels) {
        std::vector<uint8_t> bytes = ddsEncodeLevel(level, f);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<uint8_t> ddsEncode(const DdsImage& img, DdsFormat f, uint32_t levels) {
    if (!validImage(img)) return {};
    uint32_t full = ddsFullChain(img.width, img.height);
    // For 16 x 16 the full chain is 5, so 0 and 9 both give 5 and 3 gives 3.
    uint32_t n = levels == 0 ? full : std::min(levels, full);
    std::vector<DdsImage> chain;
    chain.push_back(img);
    while (chain.size() < n) chain.push_back(ddsHalve(chain.back()));
    return ddsEncodeLevels(chain, f);
}

bool ddsWrite(const std::string& path, const DdsImage& img, DdsFormat f, uint32_t levels) {
    std::vector<uint8_t> bytes = ddsEncode(img, f, levels);
    return !bytes.empty() && writeFile(path, bytes.data(), bytes.size());
}

std::string ddsPathById(uint32_t id) {
    char name[32];
    // The mask keeps six hex digits, so the name fits the buffer: id 0x12000003 gives
    // textures/000003.dds.
    std::snprintf(name, sizeof name, "textures/%06x.dds", id & 0xFFFFFFu);
    return name;
}

std::string ddsPathByName(const std::string& name) { return "textures/misc/" + name + ".dds"; }

bool ddsWriteTextureById(const std::string& root, uint32_t id, const DdsImage& img, DdsFormat f, uint32_t levels) {
    return ddsWrite(root + "/" + ddsPathById(id), img, f, levels);
}

bool ddsWriteTextureByName(const std::string& root, const std::string& name, const DdsImage& img, DdsFormat f,
                           uint32_t levels) {
    return ddsWrite(root + "/" + ddsPathByName(name), img, f, levels);
}

DdsImage ddsSolid(uint32_t width, uint32_t height, uint32_t argb) {
    DdsImage img;
    img.width = width;
    img.height = height;
    img.pixels.assign(static_cast<size_t>(width) * height, argb);
    return img;
}

namespace {

// A 16 x 16 image whose texel (x, y) is colour(x, y), opaque.
template <typename Colour>
DdsImage samplePattern(Colour colour) {
    DdsImage img = ddsSolid(16, 16, 0);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) img.pixels[y * 16 + x] = 0xFF000000u | colour(x, y);
    return img;
}

}  // namespace

bool writeSampleTextures(const std::string&, const std::string& out, std::string* error) {
    if (!ddsWriteTextureByName(out, "blank", ddsSolid(8, 8, 0xFFFFFFFFu), DdsFormat::A8R8G8B8)) {
        if (error) *error = "cannot write " + out + "/" + ddsPathByName("blank");
        return false;
    }
    // The colours are exact in every format used (565 included), so a reader can compare
    // them without tolerance for the encoding.
    struct ById {
        uint32_t id;
        DdsImage image;
        DdsFormat format;
        uint32_t levels;
    };
    // Indexed row first: texel (12, 3) falls in cell 0 * 2 + 1 = 1, green.
    const uint32_t quarters[4] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
    // Levels 0 gives the checker its full chain. Before encoding, the levels from 16 down to 4
    // texels wide keep pure yellow and magenta; at 2 x 2 a texel averages two of each to
    // 0xFFFF8080.
    const ById byId[] = {
        {SAMPLE_TEXTURE_QUARTERS,
         samplePattern([&](uint32_t x, uint32_t y) { return quarters[(y / 8) * 2 + x / 8]; }), DdsFormat::A8R8G8B8,
         1},
        {SAMPLE_TEXTURE_CHECKER,
         samplePattern([](uint32_t x, uint32_t y) { return ((x / 4 + y / 4) % 2) ? 0xFF00FFu : 0xFFFF00u; }),
         DdsFormat::DXT1, 0},
        {SAMPLE_TEXTURE_STRIPES, samplePattern([](uint32_t, uint32_t y) { return (y / 4) % 2 ? 0u : 0x00FFFFu; }),
         DdsFormat::R5G6B5, 1},
    };
    // Stops at the first failure; files written before it stay.
    for (const ById& t : byId)
        if (!ddsWriteTextureById(out, t.id, t.image, t.format, t.levels)) {
            if (error) *error = "cannot write " + out + "/" + ddsPathById(t.id);
            return false;
        }
    return writeSurfaceTextures(out, error);
}

}  // namespace datakit
