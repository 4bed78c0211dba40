// Kit-made models in game memory, relocated in place, with an owner object and an instance
// for the hit tests and contact queries.
#pragma once
#include "core/maths.h"
#include "core/memtest.h"

#include "datakit/model.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>
#include <vector>

namespace obhit {

// The square |x| <= s, |z| <= s at height y, facing up (or down), as one batch whose
// collision polygon walks it counter-clockwise seen from its front.
inline datakit::ModelBatchDesc squareBatch(float y, float s, bool up, int material = -1) {
    auto v = [](float x, float yy, float z) {
        datakit::ModelVertex m;
        m.pos = {x, yy, z};
        return m;
    };
    datakit::ModelBatchDesc b;
    b.material = material;
    if (up) b.strips.push_back({v(-s, y, -s), v(-s, y, s), v(s, y, -s), v(s, y, s)});
    else b.strips.push_back({v(-s, y, -s), v(s, y, -s), v(-s, y, s), v(s, y, s)});
    return b;
}

// Adds a square polygon to pass `pass` of the part.
inline void addSquare(datakit::ModelPartDesc& p, int pass, float y, float s, bool up = true, int material = -1) {
    p.passes[static_cast<size_t>(pass)].push_back(squareBatch(y, s, up, material));
    datakit::CollisionPolyDesc c;
    c.pass = pass;
    c.batch = static_cast<int>(p.passes[static_cast<size_t>(pass)].size()) - 1;
    c.indices = {0, 1, 3, 2};
    c.derive = true;
    p.collision.push_back(c);
}

}  // namespace obhit

class ObHitFixture : public MemFixture {
protected:
    PropRecord owner{};
    u32 fileSize = 0;
    u8* fileStart = nullptr;

    void SetUp() override {
        MemFixture::SetUp();
        std::memset(&owner, 0, sizeof owner);
        owner.type = 1;
        for (f32& h : owner.halfExtents) h = 100.0f;
    }

    // The model's file in level memory, relocated; null when refused.
    ModelHeader* load(const datakit::ModelDesc& d, u32 faults = 0) { return loadBytes(datakit::writeModel(d, faults)); }
    ModelHeader* loadBytes(const std::vector<uint8_t>& bytes) {
        u8* base = static_cast<u8*>(memAlloc(static_cast<u32>(bytes.size()), MEM_LEVEL));
        std::memcpy(base, bytes.data(), bytes.size());
        fileSize = static_cast<u32>(bytes.size());
        fileStart = base;
        u32 words[3];
        std::memcpy(words, base, sizeof words);
        auto* h = reinterpret_cast<ModelHeader*>(base + words[1]);
        h->textureRows = words[0] ? reinterpret_cast<ModelTextureRow*>(base + words[0]) : nullptr;
        h->materials = words[2] ? reinterpret_cast<ModelMaterial*>(base + words[2]) : nullptr;
        obRelocateParts(h, base, fileSize);
        return h;
    }
    // An instance of the model owned by `owner`, every part switched on.
    ModelInstance* instance(ModelHeader* h, PropRecord* o = nullptr) {
        if (!o) o = &owner;
        auto* inst = static_cast<ModelInstance*>(memAlloc(sizeof(ModelInstance), MEM_LEVEL));
        std::memset(inst, 0, sizeof *inst);
        inst->owner = o;
        inst->model = h;
        inst->baseModel = h;
        inst->partMask = 0xFFFFFFFFu;
        o->model = inst;
        return inst;
    }
    // Bone matrices of the instance: one 64-byte matrix per skin bone, identity.
    Matrix4* bones(ModelInstance* inst, i32 count) {
        auto* m = static_cast<Matrix4*>(memAlloc(static_cast<u32>(count) * 64, MEM_LEVEL));
        for (i32 i = 0; i < count; ++i) mtxIdentity(&m[i]);
        inst->boneMatrices = reinterpret_cast<f32*>(m);
        return m;
    }
};
