// Writer of DirectDraw Surface textures: a "DDS " magic, the 124-byte header, then the
// levels of the mip chain from the largest down, each level's rows tightly packed.
//
// Images are given as rows of 0xAARRGGBB words from the top. Sizes need not be powers of
// two: each level is max(1, size >> level) in both directions, DXT levels are stored in
// whole 4 x 4 blocks (edge texels repeated to fill the last block).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

enum class DdsFormat : uint32_t {
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5,
    A4R4G4B4,
    A8R8G8B8,
    X8R8G8B8,
    DXT1,   // colour only (stb_dxt never writes the transparent mode)
    DXT3,   // 4-bit alpha per texel
    DXT5,   // interpolated alpha
};

constexpr uint32_t DDS_HEADER_SIZE = 128;  // magic and header

struct DdsImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // width x height, 0xAARRGGBB
};

// The full chain length of a size: levels down to 1 x 1.
uint32_t ddsFullChain(uint32_t width, uint32_t height);

// The next level down: a 2 x 2 box filter (edge texels repeated for odd sizes).
DdsImage ddsHalve(const DdsImage& image);

// Bytes of one level of that size in the format.
uint32_t ddsLevelSize(DdsFormat format, uint32_t width, uint32_t height);

// One level's stored bytes.
std::vector<uint8_t> ddsEncodeLevel(const DdsImage& image, DdsFormat format);

// A whole file. levels 0: the full chain; otherwise min(levels, full chain) levels, the
// smaller ones made with ddsHalve. An empty image gives an empty result.
std::vector<uint8_t> ddsEncode(const DdsImage& image, DdsFormat format, uint32_t levels = 1);

// A whole file from levels given by the caller (each must be the size of its place in the
// chain; an empty result otherwise).
std::vector<uint8_t> ddsEncodeLevels(const std::vector<DdsImage>& levels, DdsFormat format);

bool ddsWrite(const std::string& path, const DdsImage& image, DdsFormat format, uint32_t levels = 1);

// The places the game reads textures from, under a data folder `root`:
// by 24-bit id "textures/%06x.dds", and by name: the game asks for
// "textures/misc/<name>.raw" and reads the file of that name with "dds" for "raw".
std::string ddsPathById(uint32_t id);
std::string ddsPathByName(const std::string& name);
bool ddsWriteTextureById(const std::string& root, uint32_t id, const DdsImage& image, DdsFormat format,
                         uint32_t levels = 1);
bool ddsWriteTextureByName(const std::string& root, const std::string& name, const DdsImage& image,
                           DdsFormat format, uint32_t levels = 1);

// A single-colour image.
DdsImage ddsSolid(uint32_t width, uint32_t height, uint32_t argb);

// The sample of the by-id store ("textures/%06x.dds") that the model and background
// loaders read their textures from: one texture per stored kind, each 16 x 16 with a
// pattern that shows whether texels, rows and colours arrived in place.
//   SAMPLE_TEXTURE_QUARTERS  A8R8G8B8, one level: red, green, blue and white quarters,
//                            top left to bottom right.
//   SAMPLE_TEXTURE_CHECKER   DXT1, the full chain: 4 x 4 cells (one block each), yellow
//                            where cell x + y is even (the top-left cell), magenta elsewhere.
//   SAMPLE_TEXTURE_STRIPES   R5G6B5, one level: rows of 4 texels, cyan, black, cyan, black
//                            from the top.
constexpr uint32_t SAMPLE_TEXTURE_QUARTERS = 0x000001;
constexpr uint32_t SAMPLE_TEXTURE_CHECKER = 0x000002;
constexpr uint32_t SAMPLE_TEXTURE_STRIPES = 0x000003;

// Every texture of the sample data set under `out`: "textures/misc/blank.dds" (the white
// texture every level registers) and the by-id sample above. False with a message in
// *error.
bool writeSampleTextures(const std::string& src, const std::string& out, std::string* error);

}  // namespace datakit
