// Collision records of model parts: the polygon array, a tree of byte-quantised node boxes
// over leaf runs of polygons, the vertex-index bytes and the neighbour entries that the
// sphere test's edge smoothing reads.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

struct Image;
struct ModelPartDesc;

// Axes byte of a polygon with this normal: the dropped axis is the largest normal
// component (the earlier axis on ties); u and v the other two, ordered so that a point
// inside a polygon wound counter-clockwise seen from its front passes the one-sided
// inside test. The pass is not included.
uint8_t collisionAxes(const std::array<float, 3>& normal, const std::vector<std::array<float, 3>>& verts);

// The part's collision record; 0 when it has no polygons. With leafSize > 0 the polygons
// are split into a tree (at most leafSize per leaf) with node boxes, whose order the
// array then follows; with 0 one leaf holds them all in the given order.
uint32_t appendCollision(Image& img, const ModelPartDesc& part, int leafSize);

// The positions of a part's polygon in its batch (for tests and sample checks).
std::vector<std::array<float, 3>> collisionPolyVerts(const ModelPartDesc& part, size_t polygon);

}  // namespace datakit
