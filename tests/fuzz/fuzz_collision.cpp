// Collision queries after a load: a loose model file through the game's loader, then rays
// from around it and through it against an instance of it with every part switched on.
#include "fuzz/fuzz.h"

#include "core/maths.h"
#include "core/mem.h"
#include "model/ob.h"
#include "model/obhit.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>

void fuzzOne(const uint8_t* data, size_t size) {
    obLevelReset2();
    fuzzPut("models/fuzz.raw", data, size);
    ModelHeader* h = obLoad("models/fuzz.raw");
    if (!h || h->partCount <= 0 || h->partCount > 1024) return;
    static PropRecord owner;
    owner = PropRecord{};
    auto* in = static_cast<ModelInstance*>(memAlloc(sizeof(ModelInstance), MEM_LEVEL));
    std::memset(in, 0, sizeof *in);
    in->owner = &owner;
    in->model = h;
    in->baseModel = h;
    in->partMask = 0xFFFFFFFFu;
    owner.model = in;
    auto* bones = static_cast<Matrix4*>(memAlloc(static_cast<u32>(h->partCount) * sizeof(Matrix4), MEM_LEVEL));
    for (i32 i = 0; i < h->partCount; ++i) mtxIdentity(&bones[i]);
    in->boneMatrices = reinterpret_cast<f32*>(bones);
    static const Vector3 RAYS[][2] = {
        {{0, 10, 0}, {0, -20, 0}},  {{10, 0.5f, 0}, {-20, 0, 0}}, {{0, 0.5f, 10}, {0, 0, -20}},
        {{-5, 5, -5}, {10, -10, 10}}, {{0.5f, 0.5f, 0.5f}, {0, -1, 0}},
    };
    for (const auto& r : RAYS)
        for (u32 filter : {0u, OB_RAY_ROOMS_ONLY}) {
            Vector3 p, n;
            obRayHitModel(in, &r[0], &r[1], 0, &p, &n, filter);
            obRayHitModel(in, &r[0], &r[1], 1, &p, &n, filter);
        }
    obCommitLastHit();
}
