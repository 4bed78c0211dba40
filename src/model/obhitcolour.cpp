// The colour of the polygon last hit, for impact effects that take the surface's colour.
#include "model/obhit.h"

#include "model/ob.h"
#include "model/obhitint.h"
#include "model/obinstance.h"

namespace {
constexpr u32 NO_VERTEX_COLOURS = 0x5f5f5f5f;
}

// Checks run from the instance down to the polygon, since the record may name a part or polygon
// the model does not have; each index is tested before it is used.
u32 obHitAverageColour(const ModelHitRecord* hit) {
    if (!hit || !hit->instance || hit->part < 0) return 0;
    const ModelHeader* h = hit->instance->model.get();
    if (!h || hit->part >= h->partCount) return 0;
    const ModelPart* part = obPart(h, hit->part);
    const ModelCollision* c = part->collision.get();
    if (!c || !c->polygons || hit->polygon < 0 || hit->polygon >= c->polygonCount) return 0;
    const ModelPolygon* poly = &c->polygons.get()[hit->polygon];
    // The pass is what remains of axes above its low six bits: 0x80 gives pass 2, while 0xC0 gives
    // 3 and is refused.
    const i32 pass = poly->axes >> 6;
    if (pass > 2 || !part->batches[pass]) return 0;
    if (part->kind != 0 || h->skin != 0) return NO_VERTEX_COLOURS;
    const ModelStreamSet& s = part->streams[pass];
    if (!s.colours || poly->vertexCount <= 0 || !c->indices) return NO_VERTEX_COLOURS;
    ObPassBatches batches;
    obPassBatchesOpen(&batches, part);
    if (poly->batch >= batches.count[pass]) return 0;
    const ModelBatch* b = &part->batches[pass].get()[poly->batch];
    const i8* idx = c->indices.get() + poly->indexOffset;
    const i32 n = poly->vertexCount;
    u32 sum[4] = {0, 0, 0, 0};
    for (i32 k = 0; k < n; ++k) {
        // Indices are signed and count from the batch's first vertex; a single one outside the
        // batch makes the whole answer 0.
        if (idx[k] < 0 || idx[k] >= b->vertexCount) return 0;
        // Four bytes per vertex: firstVertex 10 and index 3 read bytes 52 to 55.
        const u8* v = s.colours.get() + (static_cast<uptr>(b->firstVertex) + static_cast<uptr>(idx[k])) * 4;
        for (i32 j = 0; j < 4; ++j) sum[j] += v[j];
    }
    u8 out[4];
    // Division truncates, so 255, 255 and 254 average to 254.
    for (i32 j = 0; j < 4; ++j) out[j] = static_cast<u8>(sum[j] / static_cast<u32>(n));
    return static_cast<u32>(out[0]) | static_cast<u32>(out[1]) << 8 | static_cast<u32>(out[2]) << 16 |
           static_cast<u32>(out[3]) << 24;
}
