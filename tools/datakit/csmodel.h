// Writer of a cutscene character model (a CHR actor's ".raw" file in the cutscene pak).
//
// File layout (little-endian, offsets from the file start; 0 = none):
//   0  "CHR1"
//   4  u32 model flags: 8 drawn late (deferred), 0x20 << pass the passes its groups use,
//      0x100 vertices already relative to their bones
//   8  the mesh fields: positions, uvs and normals offsets; u32 array flags (bit 0 16-bit
//      positions, bit 1 16-bit uvs, bit 2 16-bit normals); groups offset; group count;
//      vertex count
//  36  u32 bone count; bone rows offset (4 bytes each: i8 parent, first child, next
//      sibling, -1 none; a pad byte)
//  44  group passes offset (one byte per group: bit p drawn in pass p); group bounds offset
//      (six floats per group: minimum x, y, z then maximum, grown when the mesh is posed)
//  52  f32 offset x, y, z (added to 16-bit positions); f32 extra radius
//  68  i32 skeleton type of the bind pose (-1 none); u32 0 (set once relocated); f32 0 (the
//      bounding radius, computed at load)
//  80  the arrays: groups (24 bytes: id, strips offset, strip count, 0, bone base, 0), strips
//      (12 bytes: material, first vertex, vertex count), vertex arrays, bone rows, passes,
//      bounds, each 4-aligned.
// A vertex's flag word (the fourth position value) holds bit 15 for a vertex that closes no
// triangle and bit 0 its winding; its normal's bone byte is (bone - bone base) << 3.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace datakit {

struct CsModelVertexIn {
    std::array<float, 3> pos{0, 0, 0};
    std::array<float, 2> uv{0, 0};
    std::array<float, 3> normal{0, 1, 0};
    uint32_t bone = 0;     // absolute bone: the group's base is taken off
    uint16_t flags = 0;
};

struct CsModelStripIn {
    uint32_t material = 0;
    std::vector<CsModelVertexIn> vertices;
};

struct CsModelGroupIn {
    uint32_t id = 0;
    uint32_t boneBase = 0;
    uint8_t passes = 1;    // bit p: drawn in pass p
    std::vector<CsModelStripIn> strips;
};

struct CsModelIn {
    uint32_t flags = 0;    // model flags (8 deferred, 0x100 bone-relative vertices)
    bool packed = false;   // 16-bit positions (value x 1024 after the offset), uvs and normals
    std::array<float, 3> offset{0, 0, 0};
    float extraRadius = 0;
    int32_t skeletonType = -1;
    std::vector<std::array<int8_t, 3>> bones;  // parent, first child, next sibling
    std::vector<CsModelGroupIn> groups;
};

std::vector<uint8_t> writeCutsceneModel(const CsModelIn& in);

// Bone rows {parent, first child, next sibling} of a parent list.
std::vector<std::array<int8_t, 3>> csModelBoneRows(const std::vector<int>& parents);

// The kit's figure as a CHR actor: one box per bone (24 vertices, six strips of four) around
// the bone's bind position, one group of all bones, pass 0, skeleton type 21.
CsModelIn figureCutsceneModel();

}  // namespace datakit
