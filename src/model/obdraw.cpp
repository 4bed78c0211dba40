#include "model/ob.h"
#include "model/obtexture.h"
#include "model/obdraw.h"

#include "core/geom.h"
#include "platform/win32_dl.h"

#include <cfloat>

#include <cstring>

namespace {

constexpr i32 OB_DRAW_ROWS_MAX = 4096;  // bounds the row counts of models nothing has checked

i32 obBoundedCount(const u8* p, u32 stride, u32 endWordAt) {
    if (!p) return 0;
    for (i32 n = 0; n < OB_DRAW_ROWS_MAX; ++n, p += stride) {
        u32 w;
        std::memcpy(&w, p + endWordAt, 4);
        if (w == MODEL_ROW_END) return n;
    }
    return 0;
}

i32 obBatchTexture(const ModelHeader* h, const ModelBatch* b, i32 materials, i32 rows) {
    if (b->material < 0 || b->material >= materials) return -1;
    const ModelMaterial& m = h->materials.get()[b->material];
    if (!(m.flags & (OB_MAT_TEXTURE_INDEX | OB_MAT_ANIMATED0)) && (m.stage[0] < 0 || m.stage[0] >= rows)) return -1;
    const i32 t = obMaterialRowTexture(&m, h->textureRows.get());
    return t < 0 || t > 0xFFFF ? -1 : t;
}

}  // namespace

void obDrawModelTextured(const ModelHeader* h, i32 pass) {
    if (!h || pass < 0 || pass > 2) return;
    const i32 materials = obBoundedCount(reinterpret_cast<const u8*>(h->materials.get()), 48, 16);
    const i32 rows = obBoundedCount(reinterpret_cast<const u8*>(h->textureRows.get()), 16, 0);
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        const ModelStreamSet* s = &p->streams[pass];
        const ModelBatch* b = p->batches[pass];
        if (!b || !s->positions || !s->strips) continue;
        for (; b->endMark >= 0; ++b) {
            const i32 tex = obBatchTexture(h, b, materials, rows);
            const u8* strip = s->strips.get() + static_cast<uptr>(b->firstStrip) * 16;
            i32 v = 0;
            for (;; strip += 16) {
                u32 word;
                std::memcpy(&word, strip, 4);
                const i32 n = static_cast<i32>(word & 0x7FFF);
                dlBegin(2, 145, 0, n, tex);
                for (i32 k = 0; k < n; ++k, ++v) {
                    f32 pos[3], vav[3] = {0, 0, 0};
                    obGetVertexPos(pos, h, s, b, v);
                    if (s->vavs) obGetVertexNormal(vav, h, s, b, v);
                    u32 colour = 0x80808080u;  // full strength in the console scale
                    if (s->colours) {
                        const u8* c = s->colours.get() + static_cast<uptr>(b->firstVertex + v) * 4;
                        colour = (static_cast<u32>(c[3]) << 24) | (static_cast<u32>(c[0]) << 16) |
                                 (static_cast<u32>(c[1]) << 8) | c[2];
                    }
                    dlVertexPos3fv(pos);
                    dlVertexColour(colour);
                    dlVertexUv(vav[0], vav[1]);
                }
                dlEnd();
                if (word & 0x8000) break;
            }
        }
    }
}

// Least bodies until the model drawing is built.
void obDrawInstance(ModelInstance*, i32, i32, i32) {}
void obDrawInstancePass(ModelInstance*, i32, i32, i32) {}
void obDrawParts(ModelInstance*, ModelPart*, i32, i32, i32) {}
