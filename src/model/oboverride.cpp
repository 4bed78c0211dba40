// The per-frame overrides of a model instance: draw modes, tint, private texture and
// material rows and replacement vertex streams, all in frame memory.
#include "model/obinstance.h"

#include "anim/anim.h"
#include "core/maths.h"
#include "core/mem.h"
#include "model/obskeleton.h"
#include "model/obtexture.h"
#include "props/prop.h"
#include "boss/boss.h"

#include <cstring>

namespace {

// Each part has one batch list and one stream set per pass, so an override table is indexed as
// part * OB_PASSES + pass.
constexpr i32 OB_PASSES = 3;
constexpr i32 OB_MATERIAL_ROWS_MAX = 4096;  // a material list without its end row is cut here

// The mark goes on the owning object, not on the instance; an instance without an owner is changed
// without one.
void obMarkChanged(ModelInstance* in) {
    if (PropRecord* owner = in->owner.get()) owner->frameFlags |= PROP_FRAME_RESET_DRAW_STATE;
}

// Any negative mode means no override. Other values keep their low eight bits.
u8 obModeByte(i32 mode) { return mode < 0 ? OB_MODE_NONE : static_cast<u8>(mode); }

// A batch list ends at an entry with a negative endMark. Returns the entry before that one, or
// null for a bad pass, a missing list or a list that starts with its end entry.
const ModelBatch* obLastBatch(const ModelPart* p, i32 pass) {
    if (!p || pass < 0 || pass >= OB_PASSES || !p->batches[pass]) return nullptr;
    const ModelBatch* b = p->batches[pass].get();
    if (b->endMark < 0) return nullptr;
    while (b[1].endMark >= 0) ++b;
    return b;
}

// Tests neither the part nor its list, so call it after obLastBatch has returned a batch for the
// same part and pass.
i32 obBatchCount(const ModelPart* p, i32 pass) {
    const ModelBatch* b = p->batches[pass].get();
    i32 n = 0;
    while (b[n].endMark >= 0) ++n;
    return n;
}

ModelPart* obInstancePart(ModelInstance* in, i32 part) {
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h || part < 0 || part >= h->partCount) return nullptr;
    return obPart(h, part);
}

// The clear runs to the next multiple of 16, so a 20-byte request has 32 bytes zeroed and the
// block must reach that far. Zeroed stream pointers read as "no override".
void* obFrameBlock(u32 bytes) {
    void* p = memdbAlloc(bytes);
    std::memset(p, 0, (bytes + 15) & ~15u);
    return p;
}

}  // namespace

// ---- Draw modes and tint -----------------------------------------------------------------------

void obSetInstanceDrawModes(ModelInstance* in, i32 blendMode, i32, i32 depthMode, i32 blendValue) {
    if (!in) return;
    in->blendMode = obModeByte(blendMode);
    in->depthMode = obModeByte(depthMode);
    in->blendModeValue = static_cast<u8>(blendValue);
    obMarkChanged(in);
}

// The modes are stored in the model's own part, not in the instance, so they hold for whatever
// else draws from the same model header.
void obSetPartDrawModes(ModelInstance* in, i32 part, i32 blendMode, i32 depthMode, i32 blendValue) {
    ModelPart* p = obInstancePart(in, part);
    if (!p) return;
    p->blendOverride = obModeByte(blendMode);
    p->depthOverride = obModeByte(depthMode);
    p->blendValue = static_cast<u8>(blendValue);
    obMarkChanged(in);
}

void obSetInstanceTint(ModelInstance* in, f32 fade, u8 red, u8 green, u8 blue) {
    if (!in) return;
    // Truncates rather than rounds: 0.5 gives 127 and 1.0 gives 255. Keep fade within 0..1, as the
    // narrowing to a byte drops the higher bits.
    in->fadeAmount = static_cast<u8>(static_cast<i32>(fade * 255.0f));
    in->fadeColour[0] = red;
    in->fadeColour[1] = green;
    in->fadeColour[2] = blue;
    obMarkChanged(in);
}

// ---- Private texture and material rows ---------------------------------------------------------

i32 obCountTextureRows(const ModelHeader* h) { return h ? obTextureRowCount(h->textureRows.get()) : 0; }

// The count includes the end row: 0 means no list, 1 an empty one. Copies can use it as it is,
// while index checks must take 1 off.
i32 obCountMaterialRows(const ModelHeader* h) {
    const ModelMaterial* m = h ? h->materials.get() : nullptr;
    if (!m) return 0;
    i32 n = 0;
    while (n < OB_MATERIAL_ROWS_MAX && m[n].frame != MODEL_ROW_END) ++n;
    return n + 1;
}

// Each call copies the model's rows afresh, so calling it again drops textures set on an earlier
// copy. One row past the count is copied too; obSetInstanceTexture checks slots against the bare
// count and so cannot overwrite it.
ModelTextureRow* obPrivateTextureRows(ModelInstance* in) {
    ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h || !h->textureRows) return nullptr;
    const u32 bytes = static_cast<u32>(obCountTextureRows(h) + 1) * sizeof(ModelTextureRow);
    auto* rows = static_cast<ModelTextureRow*>(memdbAlloc(bytes));
    std::memcpy(rows, h->textureRows.get(), bytes);
    in->privateTextures = rows;
    obMarkChanged(in);
    // This flag and the call below act on the model header, while the rows themselves belong to
    // the instance.
    h->flags |= OB_FLAG_PRIVATE_TEXTURES;
    obSetTexturesPrivate(h, 1);
    return rows;
}

void obSetInstanceTexture(ModelInstance* in, i32 slot, i32 texture) {
    ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h || slot < 0 || slot >= obCountTextureRows(h)) return;
    // The first change makes the copy and later ones write into it, so changes to several slots
    // add up.
    ModelTextureRow* rows = in->privateTextures ? in->privateTextures.get() : obPrivateTextureRows(in);
    if (rows) rows[slot].texture = static_cast<u32>(texture);
}

ModelMaterial* obCopyInstanceMaterials(ModelInstance* in) {
    const ModelHeader* h = in ? in->model.get() : nullptr;
    const i32 n = obCountMaterialRows(h);
    // Zero also covers a missing instance or model, which is why h can be used below without a
    // test of its own.
    if (n == 0) return nullptr;
    const u32 bytes = static_cast<u32>(n) * sizeof(ModelMaterial);
    auto* rows = static_cast<ModelMaterial*>(memdbAlloc(bytes));
    std::memcpy(rows, h->materials.get(), bytes);
    in->privateMaterials = rows;
    return rows;
}

// The pointer is kept and the rows are not copied, so they must stay valid for as long as the
// instance uses them.
void obSetInstanceMaterials(ModelInstance* in, ModelMaterial* rows) {
    if (!in || !in->model || !in->model->materials) return;
    in->privateMaterials = rows;
}

void obClearInstanceMaterials(ModelInstance* in, i32 clearChanged) {
    if (!in) return;
    in->privateMaterials = nullptr;
    // This is the same flag that the draw mode, tint and texture setters raise, so clearing it
    // withdraws their mark as well.
    if (clearChanged)
        if (PropRecord* owner = in->owner.get()) owner->frameFlags &= ~PROP_FRAME_RESET_DRAW_STATE;
}

void obSetInstanceMaterialMatrix(ModelInstance* in, i32 material, Matrix4* matrix) {
    const ModelHeader* h = in ? in->model.get() : nullptr;
    // Taking 1 off keeps the end row out of reach: three materials count as 4, so 0 to 2 are
    // accepted. Without a list the limit is -1 and every index is refused.
    if (!h || material < 0 || material >= obCountMaterialRows(h) - 1) return;
    ModelMaterial* rows = in->privateMaterials ? in->privateMaterials.get() : obCopyInstanceMaterials(in);
    if (!rows) return;
    // The matrix is kept by address, so it must outlive the use of these rows.
    rows[material].matrix = matrix;
    // The same field marks the end row with MODEL_ROW_END, so a stamped row must never hold that
    // value.
    rows[material].frame = g_bossTickCount;
}

// ---- Replacement streams -----------------------------------------------------------------------

i32 obPartPassVertexCount(const ModelPart* p, i32 pass) {
    // Relies on the last batch also reaching the highest vertex: a first vertex of 40 with 24
    // vertices gives 64.
    const ModelBatch* b = obLastBatch(p, pass);
    return b ? b->firstVertex + b->vertexCount : 0;
}

// The last batch's strips run from its first entry to the one marked last.
i32 obPartPassStripCount(const ModelPart* p, i32 pass) {
    const ModelBatch* b = obLastBatch(p, pass);
    // The set is picked before b is tested, so a bad pass is clamped to 0 just to keep the index
    // in range; the next line still returns 0 for it.
    const ModelStreamSet& s = p ? p->streams[pass < 0 || pass >= OB_PASSES ? 0 : pass] : ModelStreamSet{};
    if (!b) return 0;
    // Strip entries are 16 bytes and bit 15 of the first word marks a batch's last one. Starting
    // at entry 5 with the mark on entry 7, the count is 8, which includes the entries of earlier
    // batches.
    i32 last = b->firstStrip;
    if (s.strips)
        while (!(*reinterpret_cast<const u32*>(s.strips.get() + static_cast<u32>(last) * 16u) & 0x8000u)) ++last;
    return last + 1;
}

void obAllocStreamOverrides(ModelInstance* in) {
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h) return;
    // The table is indexed by part and pass, so 60 bytes a part must hold three stream sets. A
    // second call installs an empty table and loses the streams set in the first.
    in->streamOverrides = static_cast<ModelStreamSet*>(obFrameBlock(static_cast<u32>(h->partCount) * 60u));
    obMarkChanged(in);
}

// The bits of which can be combined to make several streams in one call. The new streams hold
// zeros until the caller fills them, and asking again for a stream replaces its block.
void obCreateStreamOverride(ModelInstance* in, i32 part, i32 pass, u32 which) {
    const ModelPart* p = obInstancePart(in, part);
    if (!p || !obLastBatch(p, pass)) return;
    if (!in->streamOverrides) obAllocStreamOverrides(in);
    ModelStreamSet& s = in->streamOverrides.get()[part * OB_PASSES + pass];
    const u32 n = static_cast<u32>(obPartPassVertexCount(p, pass));
    const u32 strips = static_cast<u32>(obPartPassStripCount(p, pass));
    if (which & OB_STREAM_POSITIONS) s.positions = static_cast<u8*>(obFrameBlock(n * 16u));
    if (which & OB_STREAM_COLOURS) s.colours = static_cast<u8*>(obFrameBlock(n * 4u));
    if (which & OB_STREAM_VAVS) s.vavs = static_cast<u8*>(obFrameBlock(n * 12u));
    if (which & OB_STREAM_STRIPS) s.strips = static_cast<u8*>(obFrameBlock(strips * 16u));
    if (which & OB_STREAM_NORMALS) s.normals = static_cast<u8*>(obFrameBlock(n * 16u));
    // Six bytes a vertex, starting two bytes into the block. Ten vertices give 81, cut to 80
    // bytes, of which 2 to 61 are used. It shares the vavs pointer with the unpacked form, so with
    // both bits set this one wins.
    if (which & OB_STREAM_PACKED_VAVS)
        s.vavs = static_cast<u8*>(obFrameBlock((n * 6u + 21u) & ~15u)) + 2;
}

// Here which must be a single stream, since a combination falls to the default and returns null.
// The counts are filled in even when no override exists, so a caller can size its data first.
void* obGetStreamOverride(ModelInstance* in, i32 part, i32 pass, u32 which, i32* batchCount, i32* stripCount,
                          i32* vertexCount) {
    const ModelPart* p = obInstancePart(in, part);
    if (!p || !obLastBatch(p, pass)) return nullptr;
    if (batchCount) *batchCount = obBatchCount(p, pass);
    if (stripCount) *stripCount = obPartPassStripCount(p, pass);
    if (vertexCount) *vertexCount = obPartPassVertexCount(p, pass);
    if (!in->streamOverrides) return nullptr;
    const ModelStreamSet& s = in->streamOverrides.get()[part * OB_PASSES + pass];
    switch (which) {
    case OB_STREAM_POSITIONS: return s.positions.get();
    case OB_STREAM_VAVS:
    // Both forms live in one pointer, so the caller has to know which one was created.
    case OB_STREAM_PACKED_VAVS: return s.vavs.get();
    case OB_STREAM_COLOURS: return s.colours.get();
    case OB_STREAM_STRIPS: return s.strips.get();
    case OB_STREAM_NORMALS: return s.normals.get();
    default: return nullptr;
    }
}

// ---- Pose copy ---------------------------------------------------------------------------------

void obCopyPoseMatrices(PropRecord* object) {
    ModelInstance* in = object ? object->model.get() : nullptr;
    if (!in || (object->flags & 0x80000000u) || !in->model) return;
    const BindPoseRow* row = in->skeletonRow.get();
    const AnimData* bind = row ? animGetData(row->animId) : nullptr;
    const i32 count = bind ? bind->boneCount : 0;
    if (!in->boneMatrices || !in->lowerDetail1 || count <= 0) return;
    const SkeletonRecord* s = in->skeleton.get();
    const i32 slots = in->model->skin;
    auto* copy = static_cast<f32*>(memdbAlloc(static_cast<u32>(count) * 64u));
    for (i32 k = 0; k < count; ++k) {
        // Bones without a map use their own index as the slot. The k < slots test also keeps the
        // map from being read past the slot count.
        const i32 slot = s && s->boneMap && k < slots ? static_cast<i32>(s->boneMap.get()[k]) : k;
        // A bone whose slot is out of range gets a zero matrix: with 20 bones, 16 slots and no
        // map, bones 16 to 19 are zeroed.
        if (slot >= 0 && slot < slots) std::memcpy(copy + k * 16, in->boneMatrices.get() + slot * 16, 64);
        else std::memset(copy + k * 16, 0, 64);
    }
    in->poseCopy = copy;
}
