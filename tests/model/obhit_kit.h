// Kit-made collision models for the hit tests, contact queries and their benchmarks: square
// polygons as batches of their own, and model files loaded into level memory.
#pragma once
#include "core/mem.h"
#include "datakit/model.h"
#include "model/ob.h"

#include <cstring>
#include <vector>

namespace obhit {

// The square |x - cx| <= s, |z - cz| <= s at height y, facing up (or down), as one batch
// whose collision polygon walks it counter-clockwise seen from its front.
inline datakit::ModelBatchDesc squareBatch(float y, float s, bool up, int material = -1, float cx = 0.0f,
                                           float cz = 0.0f) {
    auto v = [cx, cz](float x, float yy, float z) {
        datakit::ModelVertex m;
        m.pos = {cx + x, yy, cz + z};
        return m;
    };
    datakit::ModelBatchDesc b;
    b.material = material;
    if (up) b.strips.push_back({v(-s, y, -s), v(-s, y, s), v(s, y, -s), v(s, y, s)});
    else b.strips.push_back({v(-s, y, -s), v(s, y, -s), v(-s, y, s), v(s, y, s)});
    return b;
}

// Adds a square polygon to pass `pass` of the part.
inline void addSquare(datakit::ModelPartDesc& p, int pass, float y, float s, bool up = true, int material = -1,
                      float cx = 0.0f, float cz = 0.0f) {
    p.passes[static_cast<size_t>(pass)].push_back(squareBatch(y, s, up, material, cx, cz));
    datakit::CollisionPolyDesc c;
    c.pass = pass;
    c.batch = static_cast<int>(p.passes[static_cast<size_t>(pass)].size()) - 1;
    c.indices = {0, 1, 3, 2};
    c.derive = true;
    p.collision.push_back(c);
}

// A model file copied into level memory and relocated in place; its start and size through
// the out pointers when given.
inline ModelHeader* loadModelBytes(const std::vector<uint8_t>& bytes, u8** outStart = nullptr,
                                   u32* outSize = nullptr) {
    const u32 size = static_cast<u32>(bytes.size());
    u8* base = static_cast<u8*>(memAlloc(size, MEM_LEVEL));
    std::memcpy(base, bytes.data(), bytes.size());
    if (outStart) *outStart = base;
    if (outSize) *outSize = size;
    u32 words[3];
    std::memcpy(words, base, sizeof words);
    auto* h = reinterpret_cast<ModelHeader*>(base + words[1]);
    h->textureRows = words[0] ? reinterpret_cast<ModelTextureRow*>(base + words[0]) : nullptr;
    h->materials = words[2] ? reinterpret_cast<ModelMaterial*>(base + words[2]) : nullptr;
    obRelocateParts(h, base, size);
    return h;
}

}  // namespace obhit
