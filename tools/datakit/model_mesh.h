// Models for the device meshes: primitives as single strips (their end marks in the
// vertices' flag words), grids of many triangles, and skinned chains of boxes with one
// bone per part.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "datakit/model.h"

namespace datakit {

// Flag-word bits of a strip vertex: it closes no triangle; the strip's winding.
constexpr uint32_t STRIP_NO_CLOSE = 0x8000;
constexpr uint32_t STRIP_WINDING = 0x1;

// One primitive: the vertices of one strip, each with its flag word as given.
ModelBatchDesc stripPrimitive(int material, int8_t kind, std::vector<ModelVertex> vertices);
// A quad a, b, c, d (walked around its edge) as a strip of four vertices: two triangles.
// `selector` goes into flag bits 3-4 (the bone a fillet vertex follows).
std::vector<ModelVertex> quadStrip(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                   const std::array<float, 3>& c, const std::array<float, 3>& d, uint32_t colour,
                                   uint32_t selector = 0);
// The six faces of a box as six quad primitives of one material and kind.
std::vector<ModelBatchDesc> boxPrimitives(const std::array<float, 3>& lo, const std::array<float, 3>& hi, int material,
                                          int8_t kind, uint32_t colour, uint32_t selector = 0);

// A flat grid of rows x cols quads in parts of at most rowsPerPart rows, one strip per
// row, the materials alternating between the first `materials` rows: 2 x rows x cols
// triangles.
ModelDesc gridModel(int rows, int cols, int rowsPerPart, int materials, bool packed);
// A chain of `bones` boxes up the y axis, part i on bone i, and a fillet part between
// the first two that blends their bones; skin = bones.
ModelDesc skinnedChainModel(int bones, float boxSize);

}  // namespace datakit
