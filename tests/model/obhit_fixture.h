// Kit-made models in game memory, relocated in place, with an owner object and an instance
// for the hit tests and contact queries.
#pragma once
#include "core/maths.h"
#include "core/memtest.h"
#include "model/obhit_kit.h"

#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>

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
        return obhit::loadModelBytes(bytes, &fileStart, &fileSize);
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
