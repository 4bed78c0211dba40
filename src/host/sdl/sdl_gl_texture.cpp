// Textures of the GL output: formats, creation, uploads, and DXT decoding where the
// driver has no compressed formats.
#include "host/sdl/sdl_gl.h"

#include <algorithm>
#include <cstring>

namespace {

// Maps each GfxFormat onto a GL internal format, upload layout and swizzle, and keeps the textures
// of SdlGlOutput in a table whose index plus one is the id callers hold. createTexture allocates
// every level filled with zeros; uploadTexture later replaces one whole level and asks
// sdlGlTextureFormat again, so both agree on the layout. Without S3TC support, DXT blocks are
// unpacked into scratch_, a buffer that creation and uploads share, and go up as BGRA8 texels.
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT1 = 0x83F1;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT3 = 0x83F2;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT5 = 0x83F3;

// Widens the 5- and 6-bit channels by repeating their top bits at the bottom, so 0 stays 0 and the
// maximum reaches 255: red 31 gives 248 | 7 = 255, red 16 gives 128 | 4 = 132. The result is
// 0x00RRGGBB.
u32 expand565(u16 c) {
    u32 r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return r << 16 | g << 8 | b;
}

// Blends per channel as (a * wa + b * wb) / d, rounded down. Callers pass wa + wb == d, which
// keeps each result within 8 bits so nothing spills into the next channel; 255 and 0 with weights
// 2 and 1 over 3 give 170.
u32 mix(u32 a, u32 b, u32 wa, u32 wb, u32 d) {
    u32 out = 0;
    for (u32 shift = 0; shift < 24; shift += 8) {
        u32 ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * wa + cb * wb) / d) << shift;
    }
    return out;
}

u16 read16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

// The colour part of a block: 16 colours (alpha bits left 0); DXT1 blocks with
// c0 <= c1 have three colours and a transparent black.
void colourBlock(const u8* b, bool dxt1, u32 out[16], bool transparent[16]) {
    u16 c0 = read16(b), c1 = read16(b + 2);
    u32 p[4] = {expand565(c0), expand565(c1), 0, 0};
    // The raw 565 words are compared, not the expanded colours. DXT3 and DXT5 store alpha
    // separately, so index 3 is an ordinary colour there whatever the order of the endpoints.
    bool four = !dxt1 || c0 > c1;
    if (four) {
        p[2] = mix(p[0], p[1], 2, 1, 3);
        p[3] = mix(p[0], p[1], 1, 2, 3);
    } else {
        p[2] = mix(p[0], p[1], 1, 1, 2);
        p[3] = 0;
    }
    // Two bits per texel, lowest first, row by row: texel 5 takes bits 10 and 11, which lie in
    // b[5].
    u32 bits = static_cast<u32>(b[4]) | static_cast<u32>(b[5]) << 8 | static_cast<u32>(b[6]) << 16 |
               static_cast<u32>(b[7]) << 24;
    for (u32 i = 0; i < 16; ++i) {
        u32 idx = (bits >> (2 * i)) & 3;
        out[i] = p[idx];
        transparent[i] = !four && idx == 3;
    }
}

// Builds eight alpha values from two endpoints and picks one per texel. With a[0] > a[1] the other
// six are steps between them: 255 and 0 give a[2] = 6 * 255 / 7 = 218. Otherwise, equal endpoints
// included, there are four steps and then the fixed 0 and 255.
void alphaBlock5(const u8* b, u8 out[16]) {
    u32 a[8] = {b[0], b[1]};
    if (a[0] > a[1]) {
        for (u32 i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
    } else {
        for (u32 i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    // Sixteen 3-bit indices need 48 bits, and some straddle two bytes (texel 2 takes bits 6 to 8),
    // so they are gathered into one u64 first.
    u64 bits = 0;
    for (u32 i = 0; i < 6; ++i) bits |= static_cast<u64>(b[2 + i]) << (8 * i);
    for (u32 i = 0; i < 16; ++i) out[i] = static_cast<u8>(a[(bits >> (3 * i)) & 7]);
}

}  // namespace

// Starts from BGRA8, where each texel is one 0xAARRGGBB word, and overrides what differs; an
// unlisted format keeps that default. Formats without alpha get GL_ONE in the alpha swizzle, so
// shaders sample 1 whatever the stored bits hold.
GlTextureFormat sdlGlTextureFormat(GfxFormat format, bool target, bool s3tc) {
    const GLint RGBA[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    GlTextureFormat f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {RGBA[0], RGBA[1], RGBA[2], RGBA[3]}, false};
    const bool noAlpha = format == GFXFMT_X8R8G8B8 || format == GFXFMT_X1R5G5B5 || format == GFXFMT_R5G6B5;
    if (target) {
        // Render targets are RGBA8 whatever they were asked as: every driver draws into it.
        if (noAlpha) f.swizzle[3] = GL_ONE;
        return f;
    }
    switch (format) {
    case GFXFMT_X8R8G8B8: f.swizzle[3] = GL_ONE; break;
    case GFXFMT_R5G6B5: f = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {RGBA[0], RGBA[1], RGBA[2], GL_ONE}, false}; break;
    case GFXFMT_X1R5G5B5:
    case GFXFMT_A1R5G5B5:
        f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {RGBA[0], RGBA[1], RGBA[2], RGBA[3]}, false};
        if (format == GFXFMT_X1R5G5B5) f.swizzle[3] = GL_ONE;
        break;
    case GFXFMT_A4R4G4B4: f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {RGBA[0], RGBA[1], RGBA[2], RGBA[3]}, false}; break;
    // A8 and L8 both store their byte in red; the swizzle then spreads it, as black with alpha for
    // A8 and as grey with alpha 1 for L8.
    case GFXFMT_A8: f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, false}; break;
    case GFXFMT_L8: f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, false}; break;
    case GFXFMT_DXT1: case GFXFMT_DXT3: case GFXFMT_DXT5:
        if (s3tc) {
            GLint internal = format == GFXFMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1
                             : format == GFXFMT_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3 : GL_COMPRESSED_RGBA_S3TC_DXT5;
            f = {internal, GL_RGBA, GL_UNSIGNED_BYTE, {RGBA[0], RGBA[1], RGBA[2], RGBA[3]}, true};
        }
        break;  // otherwise decoded into the BGRA8 default
    default: break;
    }
    return f;
}

// Writes a tightly packed image of 0xAARRGGBB words. pitch is the distance in bytes between rows
// of blocks, not rows of texels. Sizes round up to whole blocks: a 5x2 level reads two full
// blocks, so data must hold them even where the image ends inside one.
void sdlDecodeDxt(GfxFormat format, const u8* data, u32 pitch, u32 width, u32 height, u32* out) {
    const u32 blockBytes = format == GFXFMT_DXT1 ? 8 : 16;
    for (u32 by = 0; by < (height + 3) / 4; ++by) {
        for (u32 bx = 0; bx < (width + 3) / 4; ++bx) {
            const u8* b = data + static_cast<size_t>(by) * pitch + static_cast<size_t>(bx) * blockBytes;
            u32 colour[16];
            bool transparent[16];
            u8 alpha[16];
            if (format == GFXFMT_DXT1) {
                colourBlock(b, true, colour, transparent);
                for (u32 i = 0; i < 16; ++i) alpha[i] = transparent[i] ? 0 : 255;
            } else {
                // The first 8 bytes of a DXT3 or DXT5 block are alpha, the last 8 colour.
                colourBlock(b + 8, false, colour, transparent);
                if (format == GFXFMT_DXT3) {
                    for (u32 i = 0; i < 16; ++i) {
                        // Even texels sit in the low half of a byte. Multiplying by 17 repeats the
                        // nibble in both halves, so 0xF becomes 255 and 0x8 becomes 0x88.
                        u32 nibble = (b[i / 2] >> (4 * (i & 1))) & 0xF;
                        alpha[i] = static_cast<u8>(nibble * 17);
                    }
                } else {
                    alphaBlock5(b, alpha);
                }
            }
            for (u32 i = 0; i < 16; ++i) {
                u32 x = bx * 4 + (i & 3), y = by * 4 + i / 4;
                // Texels past the right or bottom edge are dropped; written out, they would land
                // in the next row or beyond the end of out.
                if (x < width && y < height) out[static_cast<size_t>(y) * width + x] = static_cast<u32>(alpha[i]) << 24 | colour[i];
            }
        }
    }
}

// Returns 0 on failure, which is why ids start at 1. The lowest empty slot is reused first, so an
// id can name a different texture after destroyTexture.
u32 SdlGlOutput::createTexture(const GfxTexture& tex) {
    if (!live()) return 0;
    while (glGetError() != GL_NO_ERROR) {}  // what fails below is ours alone
    GlTexture t;
    t.format = tex.format();
    t.width = tex.width();
    t.height = tex.height();
    t.levels = tex.GetLevelCount();
    t.target = (tex.usage() & GFXUSAGE_RENDERTARGET) != 0;
    GlTextureFormat f = sdlGlTextureFormat(t.format, t.target, s3tc_);
    t.decoded = gfxFormatIsCompressed(t.format) && !f.compressed;
    glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is far above a short chain and would leave the texture incomplete
    // under a mipmapping filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t.levels - 1));
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    // Every level starts as zeros (transparent black), as a new texture reads here.
    for (u32 l = 0; l < t.levels; ++l) {
        // Each side halves but stops at 1: an 8x2 texture goes 8x2, 4x1, 2x1, 1x1.
        u32 w = std::max(t.width >> l, 1u), h = std::max(t.height >> l, 1u);
        if (f.compressed) {
            u32 bytes = gfxFormatPitch(t.format, w) * gfxFormatRows(t.format, h);
            scratch_.assign(bytes, 0);
            glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), static_cast<GLenum>(f.internal),
                                   static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, static_cast<GLsizei>(bytes),
                                   scratch_.data());
        } else {
            scratch_.assign(static_cast<size_t>(w) * h * 4, 0);
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), f.internal, static_cast<GLsizei>(w),
                         static_cast<GLsizei>(h), 0, f.format, f.type, scratch_.data());
        }
    }
    // GL holds an error until it is read, so one check covers every level. The texture is not in
    // the table yet, and deleting its name is all the cleanup needed.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t.name);
        return 0;
    }
    for (size_t i = 0; i < textures_.size(); ++i)
        if (!textures_[i].name) {
            textures_[i] = t;
            return static_cast<u32>(i + 1);
        }
    textures_.push_back(t);
    return static_cast<u32>(textures_.size());
}

void SdlGlOutput::destroyTexture(u32 id) {
    GlTexture* t = texture(id);
    if (!t) return;
    // Rendering moves to the back buffer first, while the slot is still filled, so fbo_ does not
    // keep a deleted texture attached.
    if (targetId_ == id) setRenderTarget(GFX_OUTPUT_BACK_BUFFER, 0);
    if (live()) glDeleteTextures(1, &t->name);
    *t = {};
}

void SdlGlOutput::uploadTexture(u32 id, u32 level, const u8* data, u32 pitch) {
    GlTexture* t = texture(id);
    if (!t || !live() || !data || level >= t->levels || t->target) return;
    u32 w = std::max(t->width >> level, 1u), h = std::max(t->height >> level, 1u);
    GlTextureFormat f = sdlGlTextureFormat(t->format, false, s3tc_);
    glBindTexture(GL_TEXTURE_2D, t->name);
    if (f.compressed) {
        // GL takes compressed blocks as tightly packed and wants the exact byte size of the level,
        // so pitch must equal one packed row of blocks here.
        glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                                  static_cast<GLsizei>(h), static_cast<GLenum>(f.internal),
                                  static_cast<GLsizei>(pitch * gfxFormatRows(t->format, h)), data);
        return;
    }
    if (t->decoded) {
        scratch_.resize(static_cast<size_t>(w) * h * 4);
        sdlDecodeDxt(t->format, data, pitch, w, h, reinterpret_cast<u32*>(scratch_.data()));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                        static_cast<GLsizei>(h), f.format, f.type, scratch_.data());
        return;
    }
    u32 texel = gfxFormatBits(t->format) / 8;
    // GL counts row length in texels: a pitch of 256 bytes at 16 bits per texel gives 128. A value
    // of 0 means rows as wide as the upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(texel ? pitch / texel : 0));
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                    f.format, f.type, data);
    // The row length is context state; left set, it would skew later uploads with packed rows,
    // such as the zero fill in createTexture.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}
