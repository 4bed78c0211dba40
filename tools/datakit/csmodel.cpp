/*
 * Serialises a cutscene character mesh into one relocatable byte image and builds a box figure to
 * feed it. The writer flattens the vertices of all groups and strips into one list, so a strip
 * refers to its vertices by first index and count, and then emits the parallel position, uv and
 * normal arrays from that list. Header offsets are filled in last, once each array has its place.
 * The figure builder takes its bone rows from csModelBoneRows and returns only the description,
 * which the caller passes to the writer.
 */
#include "datakit/csmodel.h"

#include <cmath>
#include <cstring>

#include "datakit/figure.h"
#include "datakit/model.h"

namespace datakit {
namespace {
// Rounds to the nearest step and clamps to the signed 16-bit range, so a large value saturates
// instead of wrapping to the other sign. With unit 1024, 1.5 becomes 1536 and 40 becomes 32767,
// just under 32.
uint16_t fixed(float v, float unit) {
    const long r = std::lround(v * unit);
    return static_cast<uint16_t>(static_cast<int16_t>(r < -32768 ? -32768 : r > 32767 ? 32767 : r));
}
}  // namespace

std::vector<uint8_t> writeCutsceneModel(const CsModelIn& in) {
    Image b;
    b.alloc(80, 4);
    std::memcpy(b.bytes.data(), "CHR1", 4);
    b.put32(4, in.flags);
    std::vector<const CsModelVertexIn*> verts;
    // Runs parallel to verts: the flat list loses track of the group, but the bone byte below
    // needs that group's base.
    std::vector<uint32_t> vertBoneBase;
    // The group records are reserved in one block before any strips, because readers index them by
    // a fixed 24-byte stride.
    const uint32_t groups = b.alloc(24 * in.groups.size(), 4);
    for (size_t g = 0; g < in.groups.size(); ++g) {
        const CsModelGroupIn& gr = in.groups[g];
        const uint32_t strips = b.alloc(12 * gr.strips.size(), 4);
        for (size_t s = 0; s < gr.strips.size(); ++s) {
            const uint32_t at = strips + static_cast<uint32_t>(12 * s);
            b.put32(at, gr.strips[s].material);
            // Must be read before this strip's vertices are pushed: the current list length is the
            // index of its first vertex.
            b.put32(at + 4, static_cast<uint32_t>(verts.size()));
            b.put32(at + 8, static_cast<uint32_t>(gr.strips[s].vertices.size()));
            for (const CsModelVertexIn& v : gr.strips[s].vertices) {
                verts.push_back(&v);
                vertBoneBase.push_back(gr.boneBase);
            }
        }
        const uint32_t at = groups + static_cast<uint32_t>(24 * g);
        b.put32(at, gr.id);
        b.put32(at + 4, strips);
        b.put32(at + 8, static_cast<uint32_t>(gr.strips.size()));
        b.put32(at + 16, gr.boneBase);
    }
    const uint32_t n = static_cast<uint32_t>(verts.size());
    const uint32_t positions = b.alloc(size_t{n} * (in.packed ? 8 : 16), 4);
    const uint32_t uvs = b.alloc(size_t{n} * (in.packed ? 4 : 8), 4);
    const uint32_t normals = b.alloc(size_t{n} * (in.packed ? 8 : 16), 4);
    for (uint32_t i = 0; i < n; ++i) {
        const CsModelVertexIn& v = *verts[i];
        // The cast keeps eight bits, so a bone must lie 0 to 31 above its group's base. Bone 7
        // with base 4 gives 3 << 3 = 24; a distance of 32 would wrap to 0.
        const uint8_t bone = static_cast<uint8_t>((v.bone - vertBoneBase[i]) << 3);
        if (in.packed) {
            // The offset is taken off before scaling, which lets a model far from the origin use
            // the 16-bit range; the header carries the same offset for adding back.
            for (uint32_t k = 0; k < 3; ++k) b.put16(positions + 8 * i + 2 * k, fixed(v.pos[k] - in.offset[k], 1024.0f));
            b.put16(positions + 8 * i + 6, v.flags);
            for (uint32_t k = 0; k < 2; ++k) b.put16(uvs + 4 * i + 2 * k, fixed(v.uv[k], 1024.0f));
            for (uint32_t k = 0; k < 3; ++k) b.put16(normals + 8 * i + 2 * k, fixed(v.normal[k], 32767.0f));
            b.put8(normals + 8 * i + 6, bone);
        } else {
            for (uint32_t k = 0; k < 3; ++k) b.putF(positions + 16 * i + 4 * k, v.pos[k]);
            // The flags are stored as a float value here, exact for any 16-bit number, whereas the
            // bone in the normal's fourth word below stays an integer.
            b.putF(positions + 16 * i + 12, static_cast<float>(v.flags));
            for (uint32_t k = 0; k < 2; ++k) b.putF(uvs + 8 * i + 4 * k, v.uv[k]);
            for (uint32_t k = 0; k < 3; ++k) b.putF(normals + 16 * i + 4 * k, v.normal[k]);
            b.put32(normals + 16 * i + 12, bone);
        }
    }
    const uint32_t bones = b.alloc(4 * in.bones.size(), 4);
    for (size_t i = 0; i < in.bones.size(); ++i)
        for (uint32_t k = 0; k < 3; ++k) b.put8(bones + static_cast<uint32_t>(4 * i) + k, static_cast<uint8_t>(in.bones[i][k]));
    const uint32_t passes = b.alloc(in.groups.size(), 4);
    for (size_t g = 0; g < in.groups.size(); ++g) b.put8(passes + static_cast<uint32_t>(g), in.groups[g].passes);
    const uint32_t bounds = b.alloc(24 * in.groups.size(), 4);
    // An empty array still got a position from alloc, so its offset is replaced by 0, the layout's
    // mark for none.
    b.put32(8, n ? positions : 0);
    b.put32(12, n ? uvs : 0);
    b.put32(16, n ? normals : 0);
    b.put32(20, in.packed ? 7 : 0);
    b.put32(24, in.groups.empty() ? 0 : groups);
    b.put32(28, static_cast<uint32_t>(in.groups.size()));
    b.put32(32, n);
    b.put32(36, static_cast<uint32_t>(in.bones.size()));
    b.put32(40, in.bones.empty() ? 0 : bones);
    b.put32(44, in.groups.empty() ? 0 : passes);
    b.put32(48, in.groups.empty() ? 0 : bounds);
    for (uint32_t k = 0; k < 3; ++k) b.putF(52 + 4 * k, in.offset[k]);
    b.putF(64, in.extraRadius);
    b.put32(68, static_cast<uint32_t>(in.skeletonType));
    return b.bytes;
}

// Both searches start after the bone itself, so a parent must precede its children, and indices
// must fit int8_t. Parents {-1, 0, 0, 1} give {-1, 1, -1}, {0, 3, 2}, {0, -1, -1} and {1, -1, -1}.
std::vector<std::array<int8_t, 3>> csModelBoneRows(const std::vector<int>& parents) {
    const int n = static_cast<int>(parents.size());
    std::vector<std::array<int8_t, 3>> rows(parents.size(), {-1, -1, -1});
    for (int b = 0; b < n; ++b) {
        rows[b][0] = static_cast<int8_t>(parents[b]);
        for (int c = b + 1; c < n && rows[b][1] < 0; ++c)
            if (parents[c] == b) rows[b][1] = static_cast<int8_t>(c);
        // Roots are left unlinked: without the parents[b] >= 0 test, several roots would chain as
        // siblings through their shared -1.
        for (int s = b + 1; s < n && rows[b][2] < 0 && parents[b] >= 0; ++s)
            if (parents[s] == parents[b]) rows[b][2] = static_cast<int8_t>(s);
    }
    return rows;
}

CsModelIn figureCutsceneModel() {
    CsModelIn m;
    m.skeletonType = FIGURE_SKELETON_TYPE;
    // The limb boxes reach past the bones by their half widths, the stubs by their length.
    float widest = FIGURE_BOX_HALF;
    for (int bone = 0; bone < FIGURE_BONES; ++bone) widest = std::fmax(widest, FIGURE_LIMB_FILL * figureSegmentRadius(bone));
    m.extraRadius = widest + FIGURE_STUB_LENGTH;
    const auto& parents = figureParents();
    m.bones = csModelBoneRows(std::vector<int>(parents.begin(), parents.end()));
    CsModelGroupIn group;
    // Each face: its normal and its corners in strip order as box corner selectors (0 the
    // low side, 1 the high side on x, y, z; the second triangle's winding comes from the
    // strip parity).
    struct Face {
        std::array<float, 3> normal;
        std::array<std::array<int, 3>, 4> corner;
    };
    const Face faces[6] = {
        {{0, 1, 0}, {{{0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {1, 1, 1}}}},
        {{0, -1, 0}, {{{0, 0, 1}, {1, 0, 1}, {0, 0, 0}, {1, 0, 0}}}},
        {{0, 0, 1}, {{{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}}}},
        {{0, 0, -1}, {{{1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}}}},
        {{1, 0, 0}, {{{1, 0, 1}, {1, 1, 1}, {1, 0, 0}, {1, 1, 0}}}},
        {{-1, 0, 0}, {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}}}},
    };
    // Corners are not shared between faces, since each vertex carries its face's flat normal. The
    // single group keeps bone base 0, so the bone index is also the relative one and must stay
    // below 32.
    for (int bone = 0; bone < FIGURE_BONES; ++bone) {
        std::array<float, 3> lo, hi;
        figureLimbBox(bone, &lo, &hi);
        for (const Face& f : faces) {
            CsModelStripIn strip;
            for (const auto& k : f.corner) {
                CsModelVertexIn v;
                for (int i = 0; i < 3; ++i) v.pos[static_cast<size_t>(i)] = k[static_cast<size_t>(i)] ? hi[static_cast<size_t>(i)] : lo[static_cast<size_t>(i)];
                v.normal = f.normal;
                v.bone = static_cast<uint32_t>(bone);
                strip.vertices.push_back(v);
            }
            group.strips.push_back(strip);
        }
    }
    m.groups.push_back(group);
    return m;
}

}  // namespace datakit
