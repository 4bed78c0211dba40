// Models of the data kit placed in game memory and relocated as the loader does, on a
// null device with the effect files, for the device-mesh tests.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "datakit/model.h"
#include "datakit/model_mesh.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/dl_fixture.h"
#include "platform/win32_mesh.h"
#include "platform/win32_resman.h"

class MeshDevice : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        meshLevelRelease();
        meshSetSkinnedDrawing(1);
    }
    void TearDown() override {
        meshLevelRelease();
        DlDevice::TearDown();
    }

    // The model file in level memory, its rows and parts relocated.
    static ModelHeader* place(const datakit::ModelDesc& m) {
        const std::vector<uint8_t> bytes = datakit::writeModel(m);
        u8* base = static_cast<u8*>(memAlloc(static_cast<u32>(bytes.size()), MEM_LEVEL));
        std::memcpy(base, bytes.data(), bytes.size());
        u32 words[3];
        std::memcpy(words, base, sizeof words);
        auto* h = reinterpret_cast<ModelHeader*>(base + words[OB_FILE_HEADER / 4]);
        h->textureRows = reinterpret_cast<ModelTextureRow*>(base + words[0]);
        h->materials = reinterpret_cast<ModelMaterial*>(base + words[2]);
        EXPECT_TRUE(obRelocateParts(h, base, static_cast<u32>(bytes.size())));
        return h;
    }

    // An instance of the model whose bone matrices are `bones` translations along x.
    static ModelInstance* instance(ModelHeader* h, i32 bones) {
        auto* inst = static_cast<ModelInstance*>(memAlloc(sizeof(ModelInstance), MEM_LEVEL));
        std::memset(inst, 0, sizeof *inst);
        inst->model = h;
        auto* m = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4) * static_cast<u32>(bones), MEM_LEVEL));
        for (i32 b = 0; b < bones; ++b) {
            m[b] = Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<f32>(b), 0, 0, 1}};
        }
        inst->boneMatrices = reinterpret_cast<f32*>(m);
        inst->partMask = 0xFFFFFFFFu;
        return inst;
    }

    // Materials that name texture-table entries themselves.
    static void textureIndexMaterials(datakit::ModelDesc& m, i32 count) {
        m.materials.clear();
        for (i32 i = 0; i < count; ++i) m.materials.push_back({-1, OB_MAT_TEXTURE_INDEX, 0});
    }

    // The draws of the recording since `from` that came from effect passes named `effect`.
    static std::vector<const NullDraw*> drawsOf(size_t from, const char* effect = nullptr) {
        std::vector<const NullDraw*> out;
        for (size_t i = from; i < nullDraws().size(); ++i)
            if (!effect || nullDraws()[i].effect == effect) out.push_back(&nullDraws()[i]);
        return out;
    }
};
