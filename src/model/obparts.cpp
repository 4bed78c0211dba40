/*
 * Finds parts and points of an object's model, and measures or edits whole models in place.
 * Lookups go from the object through its instance to the model header and give null, 0 or -1 when
 * a link is missing. The whole-model edits walk the part tree from part 0 and reach vertices
 * through each pass's batches and strips. They write into the model's own data, so running one
 * twice applies it twice, and parts that the tree does not link are left alone.
 */
#include "model/obparts.h"

#include "core/maths.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "props/prop.h"
#include "props/propmodel.h"

#include <cfloat>
#include <cstring>

namespace {

// Null when the object, its instance or the instance's model is missing, so callers need a single
// test.
const ModelHeader* objectModel(const PropRecord* object) {
    const ModelInstance* inst = object ? object->model.get() : nullptr;
    return inst ? inst->model.get() : nullptr;
}

// The part and point a handle names, or false.
bool handleOpen(const PropRecord* object, u32 handle, ModelPart** part, ModelPoint** point) {
    const ModelHeader* h = objectModel(object);
    // 0x00020005 names part 2, point 5. Neither half can come out negative, so the upper limits
    // are the checks needed. The outputs are written once both have passed.
    const i32 pi = static_cast<i32>(handle >> 16), qi = static_cast<i32>(handle & 0xffffu);
    if (!h || pi >= h->partCount) return false;
    ModelPart* p = obPart(h, pi);
    if (qi >= p->pointCount || !p->points) return false;
    *part = p;
    *point = &p->points.get()[qi];
    return true;
}

// The walk of every utility: a part, its child chain unless it is kind 3, then its next
// sibling. Bounded by the part count so that a looping tree ends.
template <class Visit> void partWalk(const ModelHeader* h, i32 part, i32* budget, Visit& visit) {
    // The budget is shared by all levels of the recursion, so a model of four parts gets at most
    // four visits even if its links loop. A negative or too large index ends a chain.
    while (part >= 0 && part < h->partCount && (*budget)-- > 0) {
        ModelPart* p = obPart(h, part);
        visit(p, part);
        // Child and sibling are read after the visit, so a visitor that changes these links
        // changes the rest of the walk.
        if (p->kind != 3) partWalk(h, p->child, budget, visit);
        part = p->sibling;
    }
}

// The visitor is taken by value here but passed on by reference, so state it holds itself lasts
// through the whole walk.
template <class Visit> void walkParts(const ModelHeader* h, i32 from, Visit visit) {
    i32 budget = h->partCount;
    partWalk(h, from, &budget, visit);
}

// Every vertex a pass's batches reach through their strips.
template <class Visit> void batchVertices(const ModelPart* p, i32 pass, Visit visit) {
    const ModelBatch* b = p->batches[pass];
    const ModelStreamSet& s = p->streams[pass];
    if (!b || !s.strips) return;
    for (; b->endMark >= 0; ++b) {
        // Vertex numbers run on from strip to strip within a batch. The low 15 bits of a strip's
        // first word are its vertex count and bit 15 marks the last strip: from vertex 10, words
        // 0x0004 and 0x8003 visit 10 to 16. A vertex that two batches cover is visited twice.
        i32 v = b->firstVertex;
        const u8* strip = s.strips.get() + static_cast<uptr>(b->firstStrip) * 16;
        for (;; strip += 16) {
            u32 word;
            std::memcpy(&word, strip, 4);
            for (u32 k = 0; k < (word & 0x7fffu); ++k) visit(v++);
            if (word & 0x8000u) break;
        }
    }
}

// Goes through a local copy because the address is a plain byte offset into a record, with no
// promise of alignment.
void transformAt(const Matrix4* m, u8* at) {
    Vector3 v;
    std::memcpy(&v, at, sizeof v);
    mtxTransformPoint(m, &v);
    std::memcpy(at, &v, sizeof v);
}

// x/z bounds of `count` points `stride` bytes apart into min x, min z, max x, max z.
void boundsXZ(u8* out, const u8* first, i32 count, u32 stride) {
    // Starts inside out so that the first point sets all four bounds; with no points the box is
    // written in that state. Points with x, z of (1, 5) and (-2, 3) give -2, 3, 1, 5.
    f32 b[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (i32 i = 0; i < count; ++i) {
        f32 p[3];
        std::memcpy(p, first + i * stride, sizeof p);
        b[0] = p[0] < b[0] ? p[0] : b[0];
        b[1] = p[2] < b[1] ? p[2] : b[1];
        b[2] = p[0] > b[2] ? p[0] : b[2];
        b[3] = p[2] > b[3] ? p[2] : b[3];
    }
    std::memcpy(out, b, sizeof b);
}

// Moves the positions stored in a part's records. Boxes are rebuilt from the moved points, since a
// rotated box no longer lines up with the axes.
void transformPartRecords(ModelPart* p, const Matrix4* m) {
    if (p->emitters)
        for (i32 e = 0; e < p->emitterCount; ++e) {
            u8* rec = p->emitters.get() + e * 176;
            // Two runs of five points, 12 bytes each: the first fills bytes 16 to 75 and the
            // second 76 to 135.
            for (i32 k = 0; k < 5; ++k) {
                transformAt(m, rec + 16 + 12 * k);
                transformAt(m, rec + 76 + 12 * k);
            }
        }
    if (p->points)
        for (i32 i = 0; i < p->pointCount; ++i) transformAt(m, reinterpret_cast<u8*>(p->points.get()[i].pos));
    if (p->listA)
        for (i32 i = 0; i < p->countA; ++i) {
            u8* rec = p->listA.get()[i];
            if (!rec) continue;
            u32 n;
            std::memcpy(&n, rec, 4);
            for (u32 v = 0; v < n; ++v) transformAt(m, rec + 36 + v * 24);
            // Must follow the loop above, because the box is taken from the points after they have
            // moved.
            boundsXZ(rec + 20, rec + 36, static_cast<i32>(n), 24);
        }
    if (p->listB)
        for (i32 i = 0; i < p->countB; ++i) {
            u8* rec = p->listB.get()[i];
            if (!rec) continue;
            transformAt(m, rec + 8);
            transformAt(m, rec + 20);
            f32 ends[6];
            std::memcpy(ends, rec + 8, 12);
            // The two end points are gathered 12 bytes apart, the stride given to boundsXZ, and
            // the box goes in right behind them at byte 32.
            std::memcpy(ends + 3, rec + 20, 12);
            boundsXZ(rec + 32, reinterpret_cast<const u8*>(ends), 2, 12);
        }
    if (p->listC)
        for (i32 i = 0; i < p->countC; ++i) {
            u8* rec = p->listC.get()[i];
            if (!rec) continue;
            // The count is 16 bits wide here, unlike the 32-bit one that opens a listA record.
            u16 n;
            std::memcpy(&n, rec + 42, 2);
            for (u32 v = 0; v < n; ++v) transformAt(m, rec + 64 + v * 28);
        }
    if (p->listD)
        for (i32 i = 0; i < p->countD; ++i)
            if (u8* rec = p->listD.get()[i]) transformAt(m, rec + 8);
    // listE is one run of 48-byte records, not a table of pointers like the four lists above, so
    // there are no null entries to skip.
    if (p->listE)
        for (i32 i = 0; i < p->countE; ++i) transformAt(m, p->listE.get() + i * 48 + 8);
}

}  // namespace

ModelPoint* obPartPoint(const PropRecord* object, u32 handle) {
    ModelPart* p;
    ModelPoint* q;
    return handleOpen(object, handle, &p, &q) ? q : nullptr;
}

i32 obPartPointWorld(const PropRecord* object, u32 handle, Vector3* out) {
    return propGetPartPoint(object, static_cast<i32>(handle >> 16), static_cast<i32>(handle & 0xffffu), out) ? 1 : 0;
}

i32 obPartPointCount(const PropRecord* object, i32 part) {
    const ModelPart* p = obPartByIndex(object, part);
    // A part without a point array reports 0 whatever its pointCount says, so a loop over the
    // result never reads a missing array.
    return p && p->points ? p->pointCount : 0;
}

ModelPart* obPartByIndex(const PropRecord* object, i32 index) {
    const ModelHeader* h = objectModel(object);
    if (!h || index < 0 || index >= h->partCount) return nullptr;
    return obPart(h, index);
}

uptr obPartPointAndPart(const PropRecord* object, u32 handle, ModelPoint** outPoint, ModelPart** outPart) {
    ModelPart* p;
    ModelPoint* q;
    if (!handleOpen(object, handle, &p, &q)) return 0;
    if (outPoint) *outPoint = q;
    if (outPart) {
        *outPart = p;
        return reinterpret_cast<uptr>(p);
    }
    return handle;
}

void obCountRigidParts(const ModelInstance* instance, i32 part, i32* count) {
    const ModelHeader* h = instance ? instance->model.get() : nullptr;
    if (!h || !count) return;
    // A start index outside the model adds nothing. The caller sets *count beforehand, which lets
    // several walks be summed.
    walkParts(h, part, [&](const ModelPart* p, i32) {
        if (p->kind == 0) ++*count;
    });
}

void obWalkParts(const ModelHeader* h, i32 from, ObPartVisitFn visit, void* user) {
    if (!h || !visit) return;
    walkParts(h, from, [&](ModelPart* p, i32 index) { visit(p, index, user); });
}

i32 obRigidPartIndex(const ModelInstance* instance, i32 n) {
    const ModelHeader* h = instance ? instance->model.get() : nullptr;
    if (!h || n < 0) return -1;
    // Goes by index and not by the tree walk. n drops just on rigid parts: with kinds 0, 1, 0 and
    // n = 1, part 0 lowers it to 0 and part 2 is returned.
    for (i32 i = 0; i < h->partCount; ++i)
        if (obPart(h, i)->kind == 0 && n-- == 0) return i;
    return -1;
}

u32 obVertexBufferSize(const ModelInstance* instance) {
    const ModelHeader* h = instance ? instance->model.get() : nullptr;
    if (!h || h->partCount <= 0) return 0;
    auto round16 = [](u32 x) { return (x + 15u) & ~15u; };
    u32 total = 0;
    for (i32 pass = 0; pass < 3; ++pass) {
        // Each pass has a table of 4 bytes a part, rounded up to 16 and doubled: three parts take
        // 12, so 16, so 32 bytes.
        total += 2 * round16(static_cast<u32>(h->partCount) * 4);
        for (i32 i = 0; i < h->partCount; ++i) {
            const ModelPart* p = obPart(h, i);
            // Each part's array is rounded on its own: 10 vertices need 40 bytes, so 48, and 96
            // for both copies.
            if (p->batches[pass]) total += 2 * round16(static_cast<u32>(obPartPassVertexCount(p, pass)) * 4);
        }
    }
    return total;
}

void obOffsetModelIndices(ModelHeader* h, ModelTextureRow* textureRows, i32 textureOffset, ModelMaterial* materialRows,
                          i32 materialOffset) {
    if (!h) return;
    // The offset goes into the rows the header holds now; the rows passed in are stored as they
    // are. A negative index means no texture and must stay negative.
    if (ModelMaterial* m = h->materials)
        for (; m->frame != MODEL_ROW_END; ++m)
            if (m->stage[0] >= 0) m->stage[0] += textureOffset;
    walkParts(h, 0, [&](ModelPart* p, i32) {
        if (p->emitters)
            for (i32 e = 0; e < p->emitterCount; ++e) {
                // An emitter keeps its texture row at byte 8 of its record, while a listE record
                // has it at byte 4.
                i32* row = reinterpret_cast<i32*>(p->emitters.get() + e * 176 + 8);
                if (*row >= 0) *row += textureOffset;
            }
        if (p->listE)
            for (i32 e = 0; e < p->countE; ++e) {
                i32* row = reinterpret_cast<i32*>(p->listE.get() + e * 48 + 4);
                if (*row >= 0) *row += textureOffset;
            }
    });
    for (i32 pass = 0; pass < 3; ++pass)
        walkParts(h, 0, [&](ModelPart* p, i32) {
            // Batches are kept per pass, hence a walk for each. The shifted index is narrowed to
            // 16 bits, so the combined material list must stay within 32767.
            if (ModelBatch* b = p->batches[pass])
                for (; b->endMark >= 0; ++b)
                    if (b->material >= 0) b->material = static_cast<i16>(b->material + materialOffset);
        });
    // Replaced last, because the material loop above has to reach the old rows through the header.
    h->textureRows = textureRows;
    h->materials = materialRows;
}

bool obTransformModel(ModelHeader* h, const Matrix4* m) {
    if (!h) return false;
    if (h->flags & OB_FLAG_PACKED_POS) {
        // Packed positions are 8 bytes apart; the transform walks float entries of 16.
        logPrintf("obTransformModel: packed positions are not transformed\n");
        return false;
    }
    // Positions are separate for each pass, so each pass's stream is moved through its own
    // batches.
    for (i32 pass = 0; pass < 3; ++pass)
        walkParts(h, 0, [&](ModelPart* p, i32) {
            if (u8* pos = p->streams[pass].positions)
                batchVertices(p, pass, [&](i32 v) { transformAt(m, pos + static_cast<uptr>(v) * 16); });
            // The records belong to the part and not to a pass, so they are moved in one pass out
            // of three; otherwise the matrix would be applied to them three times.
            if (pass == 1) transformPartRecords(p, m);
        });
    return true;
}

void obScaleVertexColours(ModelHeader* h, u32 factor) {
    if (!h) return;
    // Split in the order of the colour bytes in memory, so c[0] takes the factor's top byte.
    const u32 f[4] = {factor >> 24, (factor >> 16) & 0xff, (factor >> 8) & 0xff, factor & 0xff};
    for (i32 pass = 0; pass < 3; ++pass)
        walkParts(h, 0, [&](ModelPart* p, i32) {
            u8* colours = p->streams[pass].colours;
            // Leaves just this part's visit; the walk goes on with the next one.
            if (!colours) return;
            batchVertices(p, pass, [&](i32 v) {
                u8* c = colours + static_cast<uptr>(v) * 4;
                // The division by 256 means that 0x80 halves a channel, 200 becoming 100, and that
                // 0xff still takes one off: 255 becomes 254.
                for (i32 k = 0; k < 4; ++k) c[k] = static_cast<u8>(c[k] * f[k] / 256u);
            });
        });
}

// Only a negative index is refused, so the caller must keep it below the length of the list.
i32 obHasExpressionBlocks(const ModelMaterial* materials, i32 index) {
    if (!materials || index < 0) return 0;
    const ModelMaterial& m = materials[index];
    return (m.expressions[0] | m.expressions[1] | m.expressions[2] | m.expressions[3]) ? 1 : 0;
}
