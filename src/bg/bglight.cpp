/*
 * Boxes the level's emitter lights into a k-d tree held in level memory, and hands out that tree
 * and the room tree for lighting queries.
 */
#include "bg/bglight.h"

#include "bg/bg_internal.h"
#include "core/mem.h"
#include "model/obemitter.h"

#include <cmath>
#include <cstring>

namespace {

KdTree s_lightTree;
KdTreeItem s_items[OB_EMITTER_ROWS];

void* bgLightTreeAlloc(u32 bytes) { return memAllocAlign(16, bytes, MEM_LEVEL); }

}  // namespace

const KdTree* bgLightKdTree() { return &s_lightTree; }
const KdTree* bgRoomKdTree() { return &g_bg.roomTree; }

void bgPlaceLights() {
    EmitterLightTable* table = obEmitterLightTable();
    // Zero for the one update makes no row count as static; the saved split is then restored.
    const i32 firstDynamic = table->firstDynamic;
    table->firstDynamic = 0;
    obUpdateAttachments();
    table->firstDynamic = firstDynamic;
}

void bgClearLightTree() { std::memset(&s_lightTree, 0, sizeof s_lightTree); }

void bgBuildLightTree() {
    bgClearLightTree();
    EmitterLightTable* table = obEmitterLightTable();
    const i32 count = table->count < OB_EMITTER_ROWS ? table->count : OB_EMITTER_ROWS;
    for (i32 i = 0; i < count; ++i) {
        const EmitterLightRow& row = table->rows[i];
        // A radiusSq of 9 at x = 5 spans 2 to 8; zero, negative or NaN gives a point box.
        const f32 r = row.radiusSq > 0.0f ? std::sqrt(row.radiusSq) : 0.0f;
        KdTreeItem& it = s_items[i];
        it.id = static_cast<u32>(i);
        for (i32 k = 0; k < 3; ++k) {
            it.min[k] = row.position[k] - r;
            it.max[k] = row.position[k] + r;
        }
    }
    // Without rows the tree stays zeroed from the clear above.
    if (count > 0) {
        const KdTreeParams params = {4, 8};
        kdtreeBuild(&s_lightTree, &params, s_items, count, bgLightTreeAlloc);
    }
    obEmitterLightsMarkStatic();
}
