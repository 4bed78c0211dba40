/*
 * Builds model descriptions in memory for the device meshes; nothing is written to a file here.
 * Quads become four-vertex strips whose flag words tell where triangles close, and boxes are six
 * such quads, one batch per face. The grid builder lays its own longer strips, while the chain
 * builder stacks boxes on bones and adds a quad shared by the first two. Both return a ModelDesc
 * whose parts carry int8 bone numbers, so part counts must stay within that range.
 */
#include "datakit/model_mesh.h"

namespace datakit {

ModelBatchDesc stripPrimitive(int material, int8_t kind, std::vector<ModelVertex> vertices) {
    ModelBatchDesc b;
    b.material = material;
    b.kind = kind;
    b.strips.push_back(std::move(vertices));
    return b;
}

std::vector<ModelVertex> quadStrip(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                   const std::array<float, 3>& c, const std::array<float, 3>& d, uint32_t colour,
                                   uint32_t selector) {
    // Strip order a, b, d, c: triangles (a, b, d) and (b, d, c) walk the quad one way.
    const std::array<float, 3> order[4] = {a, b, d, c};
    const std::array<float, 2> uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::vector<ModelVertex> v(4);
    for (int i = 0; i < 4; ++i) {
        v[i].pos = order[i];
        v[i].uv = uv[i];
        v[i].colour = colour;
        // The first two vertices of a strip cannot complete a triangle, so they carry the no-close
        // bit. With selector 1 the four words are 0x8009, 0x8009, 0x9, 0x9.
        v[i].flags = (i < 2 ? STRIP_NO_CLOSE : 0) | STRIP_WINDING | (selector & 3) << 3;
    }
    return v;
}

std::vector<ModelBatchDesc> boxPrimitives(const std::array<float, 3>& lo, const std::array<float, 3>& hi, int material,
                                          int8_t kind, uint32_t colour, uint32_t selector) {
    auto p = [&](int x, int y, int z) {
        return std::array<float, 3>{x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]};
    };
    // Corners are 0 for lo and 1 for hi on x, y, z, walked counter-clockwise as seen from outside
    // the box. Reordering a row turns that face inward.
    const int faces[6][4][3] = {
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
        {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
    };
    std::vector<ModelBatchDesc> out;
    for (const auto& f : faces) {
        const auto a = p(f[0][0], f[0][1], f[0][2]), b = p(f[1][0], f[1][1], f[1][2]);
        const auto c = p(f[2][0], f[2][1], f[2][2]), d = p(f[3][0], f[3][1], f[3][2]);
        // `out` is empty just for the first face, so that batch alone names the material and the
        // other five carry -1000.
        out.push_back(stripPrimitive(out.empty() ? material : -1000, kind, quadStrip(a, b, c, d, colour, selector)));
    }
    return out;
}

ModelDesc gridModel(int rows, int cols, int rowsPerPart, int materials, bool packed) {
    ModelDesc m;
    m.packedPositions = m.packedVavs = m.packedNormals = packed;
    for (int i = 0; i < materials; ++i) m.materials.push_back({i, 0, 0});
    m.textureRows.push_back({1, 0});
    // rowsPerPart is the loop's step and must be above 0 or the loop does not end. With 10 rows
    // and 4 per part, the parts start at rows 0, 4 and 8, and the last holds 2 rows.
    for (int r0 = 0; r0 < rows; r0 += rowsPerPart) {
        ModelPartDesc part;
        part.bone = static_cast<int8_t>(m.parts.size());
        for (int r = r0; r < rows && r < r0 + rowsPerPart; ++r) {
            std::vector<ModelVertex> strip;
            // Columns run to cols inclusive: 3 columns give 8 vertices, and as the first pair
            // closes nothing, 6 triangles.
            for (int c = 0; c <= cols; ++c)
                for (int k = 0; k < 2; ++k) {
                    ModelVertex v;
                    v.pos = {static_cast<float>(c) * 0.25f, 0.0f, static_cast<float>(r + k) * 0.25f};
                    v.uv = {static_cast<float>(c) / cols, static_cast<float>(r + k) / rows};
                    v.flags = (c == 0 ? STRIP_NO_CLOSE : 0) | STRIP_WINDING;
                    strip.push_back(v);
                }
            // The test also keeps the remainder from dividing by zero when there are no materials.
            part.passes[0].push_back(stripPrimitive(materials > 0 ? r % materials : -1, 0, strip));
        }
        m.parts.push_back(part);
    }
    m.skin = static_cast<int32_t>(m.parts.size());
    return m;
}

ModelDesc skinnedChainModel(int bones, float size) {
    ModelDesc m;
    m.materials = {{0, 0, 0}, {0, 0, 0}};
    m.textureRows.push_back({1, 0});
    m.skin = bones;
    for (int i = 0; i < bones; ++i) {
        ModelPartDesc part;
        part.bone = static_cast<int8_t>(i);
        part.parent = static_cast<int8_t>(i - 1);
        const float y = static_cast<float>(i) * size;
        // Boxes are 0.9 of the spacing high, which leaves a gap of a tenth below the next one.
        part.passes[0] = boxPrimitives({-size * 0.5f, y, -size * 0.5f}, {size * 0.5f, y + size * 0.9f, size * 0.5f},
                                       i % 2, 4, 0x7F7F7F7Fu);
        m.parts.push_back(part);
    }
    // A fillet between bones 0 and 1: selector 0 follows the first neighbour, 1 the second.
    ModelPartDesc fillet;
    // The fillet is added whatever the bone count and names bones 0 and 1, so the chain needs at
    // least two.
    fillet.kind = 1;
    fillet.bone = 0;
    fillet.parent = 0;
    fillet.child = 1;
    const float y = size * 0.9f;
    auto lower = quadStrip({-size * 0.4f, y, size * 0.4f}, {size * 0.4f, y, size * 0.4f},
                           {size * 0.4f, size, size * 0.4f}, {-size * 0.4f, size, size * 0.4f}, 0x7F7F7F7Fu, 0);
    // Strip order puts the upper edge at indices 2 and 3; moving them to selector 1 ties that edge
    // to bone 1 while the lower edge stays on bone 0.
    lower[2].flags = (lower[2].flags & ~0x18u) | 1u << 3;
    lower[3].flags = (lower[3].flags & ~0x18u) | 1u << 3;
    fillet.passes[0].push_back(stripPrimitive(0, 5, lower));
    m.parts.push_back(fillet);
    return m;
}

}  // namespace datakit
