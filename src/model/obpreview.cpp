#include "model/obpreview.h"

#include "core/time.h"

#include <cmath>
#include <cstring>

namespace {
ModelPreviewRecord s_rigs[OB_PREVIEW_RIGS];
}

ModelPreviewRecord* obPreviewRig(i32 index) {
    return index >= 0 && index < OB_PREVIEW_RIGS ? &s_rigs[index] : nullptr;
}

i32 obPreviewReset(i32 index) {
    if (ModelPreviewRecord* r = obPreviewRig(index)) std::memset(r, 0, sizeof *r);
    return 0;
}

void obPreviewLightPositions(i32 index, const f32 centre[3], f32 positions[3][3], f32 directions[3][3]) {
    const ModelPreviewRecord* r = obPreviewRig(index);
    if (!r) return;
    for (i32 i = 0; i < 3; ++i) {
        const i32 a = static_cast<i32>(r->yaw[i] * 325.949f + 0.5f);
        const i32 b = static_cast<i32>(r->pitch[i] * 325.949f + 0.5f);
        const f32 sa = sineTable[a & 2047], ca = sineTable[(a + 512) & 2047];
        const f32 sb = sineTable[b & 2047], cb = sineTable[(b + 512) & 2047];
        const f32 d = r->distance[i];
        const f32 o[3] = {-ca * d, -sb * d, -cb * sa * d};
        const f32 len = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
        for (i32 k = 0; k < 3; ++k) {
            positions[i][k] = centre[k] - o[k];
            // A rig at distance 0 keeps direction 0 rather than normalising a zero vector.
            directions[i][k] = len > 0.0f ? o[k] / len : 0.0f;
        }
    }
}
