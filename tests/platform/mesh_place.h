// A data-kit model placed in level memory and relocated as the loader does (rows and
// parts), and an instance of it with one translation per bone along x.
#pragma once
#include <cstring>
#include <vector>

#include "core/maths.h"
#include "core/mem.h"
#include "datakit/model.h"
#include "model/ob.h"
#include "model/obinstance.h"

inline ModelHeader* meshTestPlace(const datakit::ModelDesc& m) {
    const std::vector<uint8_t> bytes = datakit::writeModel(m);
    u8* base = static_cast<u8*>(memAlloc(static_cast<u32>(bytes.size()), MEM_LEVEL));
    std::memcpy(base, bytes.data(), bytes.size());
    u32 words[3];
    std::memcpy(words, base, sizeof words);
    auto* h = reinterpret_cast<ModelHeader*>(base + words[OB_FILE_HEADER / 4]);
    h->textureRows = reinterpret_cast<ModelTextureRow*>(base + words[0]);
    h->materials = reinterpret_cast<ModelMaterial*>(base + words[2]);
    if (!obRelocateParts(h, base, static_cast<u32>(bytes.size()))) return nullptr;
    return h;
}

inline ModelInstance* meshTestInstance(ModelHeader* h, i32 bones) {
    auto* inst = static_cast<ModelInstance*>(memAlloc(sizeof(ModelInstance), MEM_LEVEL));
    std::memset(inst, 0, sizeof *inst);
    inst->model = h;
    auto* m = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4) * static_cast<u32>(bones), MEM_LEVEL));
    for (i32 b = 0; b < bones; ++b) m[b] = Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<f32>(b), 0, 0, 1}};
    inst->boneMatrices = reinterpret_cast<f32*>(m);
    inst->partMask = 0xFFFFFFFFu;
    return inst;
}
