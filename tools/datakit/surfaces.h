// Surface textures made by rule: concrete, floor tiles, painted metal and wood planks, each
// 64 x 64 with its whole mip chain, for rooms that should look like places. The grain comes
// from a fixed hash, so the same call always gives the same texels.
#pragma once
#include "datakit/dds.h"

#include <cstdint>
#include <string>

namespace datakit {

enum class Surface { Concrete, Tiles, PaintedMetal, Wood };

// Stored by id in the by-id store (DXT1, full chain).
constexpr uint32_t SAMPLE_TEXTURE_CONCRETE = 0x000010;
constexpr uint32_t SAMPLE_TEXTURE_TILES = 0x000011;
constexpr uint32_t SAMPLE_TEXTURE_PAINTED_METAL = 0x000012;
constexpr uint32_t SAMPLE_TEXTURE_WOOD = 0x000013;
constexpr uint32_t SURFACE_SIZE = 64;

DdsImage surfaceImage(Surface kind);
uint32_t surfaceTextureId(Surface kind);

// All four under `out` ("textures/%06x.dds"). False with a message in *error.
bool writeSurfaceTextures(const std::string& out, std::string* error);

}  // namespace datakit
