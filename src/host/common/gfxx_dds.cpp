// Textures from DirectDraw Surface files in memory: the header is checked against the
// bytes that follow it before anything is made, then every level is copied into a new
// texture through LockRect.
#include <cstring>

#include "host/gfx.h"
#include "host/gfxx.h"

namespace {

// Turns a DDS file held in memory into a texture, or just reports what the file holds. Both entry
// points go through parse, which reads the header fields at fixed offsets, maps the pixel
// description to a format and adds up the bytes of the stored levels. Creation then trims the
// level count if the caller asked for fewer, makes the texture and copies level after level with a
// source pointer that moves through the file. The copy does no bounds checks of its own, so parse
// has to succeed first.
constexpr u32 DDS_MAGIC = 0x20534444;  // "DDS "
constexpr u32 DDS_HEADER_BYTES = 124;
constexpr u32 DDS_PIXELFORMAT_BYTES = 32;
constexpr u32 DDS_DATA_OFFSET = 4 + DDS_HEADER_BYTES;

constexpr u32 DDSD_DEPTH = 0x800000;
constexpr u32 DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
constexpr u32 DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_VOLUME = 0x200000;

constexpr u32 MAX_SIDE = 32768;  // beyond any device's textures; keeps the sums below in range
// 32768 is 2 to the 15th, so halving it down to 1 gives 15 further levels after the first, 16 in
// all.
constexpr u32 MAX_CHAIN = 16;    // levels of a 32768 x 32768 image

// The header fields read, by byte offset from the start of the file.
struct DdsHeader {
    u32 magic;             // 0
    u32 size;              // 4
    u32 flags;             // 8
    u32 height, width;     // 12, 16
    u32 pitch;             // 20
    u32 depth;             // 24
    u32 mipCount;          // 28
    u32 pfSize, pfFlags;   // 76, 80
    u32 fourCc;            // 84
    u32 bitCount;          // 88
    u32 rMask, gMask, bMask, aMask;  // 92 .. 104
    u32 caps, caps2;       // 108, 112
};

// Copied with memcpy because p + at need not be aligned for a u32. The bytes are taken in the
// host's order, which is how DDS_MAGIC matches "DDS " on a little-endian machine.
u32 read32(const u8* p, u32 at) {
    u32 v;
    std::memcpy(&v, p + at, 4);
    return v;
}

// Reads up to byte 116 without a check, so the caller must have made sure that the header is
// there.
DdsHeader readHeader(const u8* p) {
    DdsHeader h;
    h.magic = read32(p, 0);
    h.size = read32(p, 4);
    h.flags = read32(p, 8);
    h.height = read32(p, 12);
    h.width = read32(p, 16);
    h.pitch = read32(p, 20);
    h.depth = read32(p, 24);
    h.mipCount = read32(p, 28);
    h.pfSize = read32(p, 76);
    h.pfFlags = read32(p, 80);
    h.fourCc = read32(p, 84);
    h.bitCount = read32(p, 88);
    h.rMask = read32(p, 92);
    h.gMask = read32(p, 96);
    h.bMask = read32(p, 100);
    h.aMask = read32(p, 104);
    h.caps = read32(p, 108);
    h.caps2 = read32(p, 112);
    return h;
}

GfxFormat pixelFormat(const DdsHeader& h) {
    if (h.pfFlags & DDPF_FOURCC) {
        // The code in the file is compared with the format enumerators directly, which works
        // because those carry the four-character codes as their values.
        switch (h.fourCc) {
        case GFXFMT_DXT1: return GFXFMT_DXT1;
        case GFXFMT_DXT3: return GFXFMT_DXT3;
        case GFXFMT_DXT5: return GFXFMT_DXT5;
        default: return GFXFMT_UNKNOWN;
        }
    }
    if (!(h.pfFlags & DDPF_RGB)) return GFXFMT_UNKNOWN;
    // The alpha mask counts only when the flag announces it: 32 bits with mask 0xFF000000 but no
    // DDPF_ALPHAPIXELS is found as X8R8G8B8, not as A8R8G8B8.
    u32 a = (h.pfFlags & DDPF_ALPHAPIXELS) ? h.aMask : 0;
    struct Known { u32 bits, r, g, b, a; GfxFormat format; };
    static const Known KNOWN[] = {
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, GFXFMT_A8R8G8B8},
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, GFXFMT_X8R8G8B8},
        {16, 0xF800, 0x07E0, 0x001F, 0, GFXFMT_R5G6B5},
        {16, 0x7C00, 0x03E0, 0x001F, 0x8000, GFXFMT_A1R5G5B5},
        {16, 0x7C00, 0x03E0, 0x001F, 0, GFXFMT_X1R5G5B5},
        {16, 0x0F00, 0x00F0, 0x000F, 0xF000, GFXFMT_A4R4G4B4},
    };
    for (const Known& k : KNOWN)
        if (k.bits == h.bitCount && k.r == h.rMask && k.g == h.gMask && k.b == h.bMask && k.a == a) return k.format;
    return GFXFMT_UNKNOWN;
}

// Counts the halvings of the longer side down to 1, plus the first level: 256 x 64 takes 8
// halvings and gives 9.
u32 fullChain(u32 width, u32 height) {
    u32 n = 1, m = width > height ? width : height;
    while (m > 1) {
        m >>= 1;
        ++n;
    }
    return n;
}

u32 levelSize(u32 size, u32 level) {
    // The shorter side reaches zero before the longer one and is held at 1: for 256 x 64, level 7
    // is 2 x 1.
    u32 s = size >> level;
    return s ? s : 1;
}

// Counted in 64 bits from the header's sizes, so that no pitch of a wide level can wrap
// round to a few bytes that a short file would seem to hold.
u64 levelBytes(GfxFormat f, u32 width, u32 height) {
    // Compressed levels are stored in 4 x 4 blocks, rounded up: a 2 x 2 DXT1 level still takes one
    // block of 8 bytes.
    if (gfxFormatIsCompressed(f))
        return ((static_cast<u64>(width) + 3) / 4) * ((static_cast<u64>(height) + 3) / 4) * (f == GFXFMT_DXT1 ? 8 : 16);
    // At the largest size a 32-bit format needs 32768 * 4 * 32768 bytes, exactly 2 to the 32nd,
    // which a u32 would turn into 0.
    return static_cast<u64>(width) * (gfxFormatBits(f) / 8) * height;
}

// Checks a whole file: its header, its format and that every stored level is present.
HResult parse(const void* data, u32 size, GfxxImageInfo* info) {
    // This comes before any read, and also keeps the subtraction from size further down from
    // wrapping.
    if (!data || size < DDS_DATA_OFFSET) return HR_GFX_INVALIDCALL;
    const u8* p = static_cast<const u8*>(data);
    DdsHeader h = readHeader(p);
    if (h.magic != DDS_MAGIC || h.size != DDS_HEADER_BYTES || h.pfSize != DDS_PIXELFORMAT_BYTES)
        return HR_GFX_INVALIDCALL;
    if ((h.caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) || ((h.flags & DDSD_DEPTH) && h.depth > 1))
        return HR_GFX_INVALIDCALL;
    if (!h.width || !h.height || h.width > MAX_SIDE || h.height > MAX_SIDE) return HR_GFX_INVALIDCALL;
    u32 chain = fullChain(h.width, h.height);
    // A count of 0 means that the file holds the one main image.
    u32 levels = h.mipCount ? h.mipCount : 1;
    if (levels > chain || levels > MAX_CHAIN) return HR_GFX_INVALIDCALL;
    GfxFormat format = pixelFormat(h);
    if (format == GFXFMT_UNKNOWN) return HR_GFX_INVALIDCALL;

    // An 8 x 8 DXT1 file with 4 levels needs 32 + 8 + 8 + 8 = 56 bytes after the 128 of the
    // header. Extra bytes at the end are accepted.
    u64 need = 0;
    for (u32 l = 0; l < levels; ++l) need += levelBytes(format, levelSize(h.width, l), levelSize(h.height, l));
    if (need > size - DDS_DATA_OFFSET) return HR_GFX_INVALIDCALL;

    info->width = h.width;
    info->height = h.height;
    info->depth = 1;
    info->mipLevels = levels;
    info->format = format;
    info->resourceType = GFXX_RESOURCE_TEXTURE;
    info->imageFileFormat = GFXX_IFF_DDS;
    return HR_OK;
}

// No scaling is done, so an asked size passes if it leaves the choice to the file or equals the
// file's own.
bool sizeAccepted(u32 asked, u32 file) { return asked == GFXX_DEFAULT || asked == 0 || asked == file; }

}  // namespace

HResult gfxxGetImageInfoFromFileInMemory(const void* data, u32 size, GfxxImageInfo* info) {
    if (!info) return HR_GFX_INVALIDCALL;
    // Parsed into a local, so that the caller's record stays as it was when the file is refused.
    GfxxImageInfo found;
    HResult hr = parse(data, size, &found);
    if (hrSucceeded(hr)) *info = found;
    return hr;
}

HResult gfxxCreateTextureFromFileInMemoryEx(GfxDevice* device, const void* data, u32 size, u32 width,
                                            u32 height, u32 mipLevels, u32 usage, GfxFormat format,
                                            GfxPool pool, u32, u32, u32 colorKey, GfxxImageInfo* info,
                                            void* palette, GfxTexture** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (!device) return HR_GFX_INVALIDCALL;
    GfxxImageInfo found;
    HResult hr = parse(data, size, &found);
    if (hrFailed(hr)) return hr;
    // Filled before the requests are judged, so a caller that gets HR_E_NOTIMPL can still read
    // what the file holds.
    if (info) *info = found;
    if (!sizeAccepted(width, found.width) || !sizeAccepted(height, found.height) || colorKey != 0 || palette ||
        (format != GFXFMT_UNKNOWN && format != found.format))
        return HR_E_NOTIMPL;

    // The stored count is the upper limit: with 9 levels in the file, asking for 3 makes 3 and
    // asking for 12 makes 9.
    u32 levels = found.mipLevels;
    if (mipLevels != GFXX_DEFAULT && mipLevels != GFXX_FROM_FILE && mipLevels != 0 && mipLevels < levels)
        levels = mipLevels;

    GfxTexture* texture = nullptr;
    hr = device->CreateTexture(found.width, found.height, levels, usage, found.format, pool, &texture);
    if (hrFailed(hr)) return hr;

    const u8* src = static_cast<const u8*>(data) + DDS_DATA_OFFSET;
    for (u32 l = 0; l < levels; ++l) {
        u32 lw = levelSize(found.width, l), lh = levelSize(found.height, l);
        u32 rowBytes = gfxFormatPitch(found.format, lw), rows = gfxFormatRows(found.format, lh);
        GfxLockedRect locked;
        hr = texture->LockRect(l, &locked, nullptr, 0);
        if (hrFailed(hr)) {
            // The caller's pointer is still null here, so the half-filled texture has to be given
            // up before leaving.
            texture->Release();
            return hr;
        }
        u8* dst = static_cast<u8*>(locked.bits);
        // Rows lie packed in the file but locked.pitch apart in the texture, so they are copied
        // one by one. For compressed formats a row is a row of blocks.
        for (u32 r = 0; r < rows; ++r) std::memcpy(dst + static_cast<size_t>(r) * locked.pitch, src + static_cast<size_t>(r) * rowBytes, rowBytes);
        texture->UnlockRect(l);
        // The levels follow each other without gaps, so the next one starts right after this one's
        // rows.
        src += static_cast<size_t>(rowBytes) * rows;
    }
    *out = texture;
    return HR_OK;
}

// Takes size, levels and format from the file and puts the texture in the managed pool.
HResult gfxxCreateTextureFromFileInMemory(GfxDevice* device, const void* data, u32 size, GfxTexture** out) {
    return gfxxCreateTextureFromFileInMemoryEx(device, data, size, GFXX_DEFAULT, GFXX_DEFAULT, GFXX_DEFAULT, 0,
                                               GFXFMT_UNKNOWN, GFXPOOL_MANAGED, GFXX_DEFAULT, GFXX_DEFAULT, 0,
                                               nullptr, nullptr, out);
}
