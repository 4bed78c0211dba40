// Writer of console texture records, as background and model files embed them:
//   0   8 bytes   not read by the game (written as zero)
//   8   u32       width in pixels
//   12  u32       height in pixels
//   16  1024      palette: 256 entries of red, green, blue, alpha (alpha 0..128), in the
//                 console's palette order (in every group of 32, entries 8..15 and 16..23
//                 change places)
//   1040          width x height index bytes in the order the console's graphics memory
//                 gives when the 8-bit image is uploaded as 32-bit pixels of a half-size
//                 image.
//
// The writer does what the console's upload undoes: it places the indices in a 4 MiB model
// of the graphics memory with the 8-bit layout and reads them back with the 32-bit layout
// (buffer width max(1, width / 64) in units of 64 pixels, base 0).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

constexpr uint32_t CONSOLETEX_HEADER_SIZE = 1040;
constexpr uint32_t CONSOLETEX_GS_BYTES = 4194304;

struct ConsolePaletteEntry {
    uint8_t r, g, b, a;  // a: 0..128, 128 opaque
};

struct ConsoleTexture {
    uint32_t width = 0, height = 0;
    ConsolePaletteEntry palette[256] = {};  // by index, in the order the indices use
    std::vector<uint8_t> indices;           // width x height, rows from the top
};

// The palette position in the console's order of logical entry i (its own inverse).
uint32_t consoleTexPaletteSlot(uint32_t i);

// Word address of 32-bit pixel (x, y), and byte address of 8-bit pixel (x, y), in the
// console's memory arrangement (base in units of 64 words, width in units of 64 pixels).
uint32_t consoleTexAddr32(uint32_t base, uint32_t width, uint32_t x, uint32_t y);
uint32_t consoleTexAddr8(uint32_t base, uint32_t width, uint32_t x, uint32_t y);

// The record; empty when the size is 0, the index count does not match, the image does not
// fit the graphics memory, or the size does not survive the upload (an 8-bit texel that
// the half-size 32-bit image does not cover: sizes in whole 16 x 16 blocks always do).
std::vector<uint8_t> consoleTexEncode(const ConsoleTexture& tex);
bool consoleTexWrite(const std::string& path, const ConsoleTexture& tex);

}  // namespace datakit
