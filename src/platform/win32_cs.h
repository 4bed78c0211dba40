// Console texture conversion: a 4 MiB model of the console's graphics memory that turns
// the stored order of console texture records back into row order, and the upload of such
// records into the texture table (emUploadConsoleTexture, declared with the table).
//
// Bases are in units of 64 words (256 bytes), buffer widths in units of 64 pixels.
#pragma once
#include "core/types.h"

constexpr u32 GS_MEMORY_BYTES = 4194304;
constexpr u32 GS_MEMORY_WORDS = GS_MEMORY_BYTES / 4;

// Console texture record: width and height at bytes 8 and 12, the palette (256 x red,
// green, blue, alpha 0..128) at 16, the index bytes at 1040.
constexpr u32 CONSOLETEX_WIDTH_OFFSET = 8;
constexpr u32 CONSOLETEX_HEIGHT_OFFSET = 12;
constexpr u32 CONSOLETEX_PALETTE_OFFSET = 16;
constexpr u32 CONSOLETEX_TEXELS_OFFSET = 1040;

// The four 16-bit layouts: colour, colour-signed, depth, depth-signed.
enum GsLayout16 { GS_CT16, GS_CT16S, GS_Z16, GS_Z16S };

// Addresses of pixel (x, y): words of the 32-bit colour and depth layouts, half-words of the
// 16-bit layouts, bytes of the 8-bit layout, nibbles of the 4-bit layout. Pages are 64 x 32
// (32-bit), 64 x 64 (16-bit), 128 x 64 (8-bit) and 128 x 128 (4-bit) pixels of 2048 words, and
// `width` page columns make one page row in every layout.
u32 gsAddr32(u32 base, u32 width, u32 x, u32 y);
u32 gsAddrZ32(u32 base, u32 width, u32 x, u32 y);
u32 gsAddr16(GsLayout16 layout, u32 base, u32 width, u32 x, u32 y);
u32 gsAddr8(u32 base, u32 width, u32 x, u32 y);
u32 gsAddr4(u32 base, u32 width, u32 x, u32 y);

// Rectangles of pixels, row by row (y outer, x inner). A rectangle that reaches outside
// the emulated memory is refused whole (false, nothing written).
bool gsWriteCT32(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u32* words);
bool gsReadT8(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, u8* bytes);
// The rest of the family.
bool gsReadCT32(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, u32* words);
bool gsWriteT8(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u8* bytes);
bool gsWriteZ32(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u32* words);
bool gsReadZ32(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, u32* words);
bool gsWriteCT16(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u16* halves);
bool gsWriteCT16S(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u16* halves);
bool gsWriteZ16(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u16* halves);
bool gsWriteZ16S(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u16* halves);
// 4-bit pixels packed two to a byte, the first in the low half; a read keeps the high half
// of its last byte when it ends on an odd pixel.
bool gsWriteT4(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, const u8* nibbles);
bool gsReadT4(u32 base, u32 width, u32 x, u32 y, u32 w, u32 h, u8* nibbles);

// The palette as the upload uses it: groups of 32 with entries 8..15 and 16..23 swapped,
// alpha doubled (at most 255); `out` as 0xAARRGGBB.
void csConvertPalette(const u8* consolePalette, u32 out[256]);
// The record's indices in row order into `out` (width x height bytes); false when the size
// cannot be converted (0, or beyond the emulated memory).
bool csUnswizzle(const u8* texels, u32 width, u32 height, u8* out);
// The buffer width the conversion uses for a texture width: width / 64, at least 1.
u32 csBufferWidth(u32 width);

struct TextureEntry;
// Fills a texture-table entry from a console palette and stored indices: palette
// conversion, unswizzle, an A8R8G8B8 managed texture. The entry keeps a null texture when
// none could be made. Sizes are the caller's to check (emUploadConsoleTexture does).
void setupd3dtexture(const u8* palette, const u8* indices, TextureEntry* entry, u32 width, u32 height);
