#include "model/obtexture.h"

#include "core/file.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "core/time.h"
#include "model/ob.h"
#include "platform/win32_em.h"
#include "platform/win32_log.h"
#include "props/prop.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Every texture row list relocated this level, with the count taken then: later walks use
// it, because a failed texture load leaves -1 (the end mark) in a row. The lists also tell
// the release which textures other models still show.
struct RowList {
    ModelTextureRow* rows;
    i32 count;
    u32 ids;               // a digest of the rows' texture ids (a load never rewrites them)
    bool pak;              // prepared from a pak held in memory (done once per level)
};
constexpr i32 OB_ROW_LISTS_MAX = 1024;
RowList s_rowLists[OB_ROW_LISTS_MAX];
i32 s_rowListCount;

u32 obRowIdDigest(const ModelTextureRow* rows, i32 count) {
    u32 h = 2166136261u;
    for (i32 i = 0; i < count; ++i) h = (h ^ rows[i].id) * 16777619u;
    return h;
}

RowList* obFindRowList(const ModelTextureRow* rows) {
    // The lists hold each row array at most once, so the list found last, while it still holds
    // `rows`, is the one the search finds (models ask for the same rows draw after draw).
    static i32 s_last = 0;
    if (s_last < s_rowListCount && s_rowLists[s_last].rows == rows) return &s_rowLists[s_last];
    for (i32 i = 0; i < s_rowListCount; ++i)
        if (s_rowLists[i].rows == rows) {
            s_last = i;
            return &s_rowLists[i];
        }
    return nullptr;
}

// The list registered for `rows` when it still describes the file of `size` bytes at `base`
// lying there now. A list of another file that lay at the same address (a level whose lists
// nobody forgot, a block buffer read again) is dropped: its count would walk rows the file
// does not have.
RowList* obFindLiveRowList(const ModelTextureRow* rows, const u8* base, u32 size) {
    RowList* l = obFindRowList(rows);
    if (!l) return nullptr;
    const u8* p = reinterpret_cast<const u8*>(rows);
    const u64 span = (static_cast<u64>(l->count) + 1) * sizeof(ModelTextureRow);
    if (p >= base && static_cast<u64>(p - base) <= size && span <= size - static_cast<u64>(p - base) &&
        rows[l->count].texture == MODEL_ROW_END && obRowIdDigest(rows, l->count) == l->ids)
        return l;
    *l = s_rowLists[--s_rowListCount];
    return nullptr;
}

RowList* obRegisterRowList(ModelTextureRow* rows, i32 count) {
    RowList* l = obFindRowList(rows);
    if (!l) {
        if (s_rowListCount == OB_ROW_LISTS_MAX) {
            logPrintf("models: more than %d texture row lists this level\n", OB_ROW_LISTS_MAX);
            return nullptr;
        }
        l = &s_rowLists[s_rowListCount++];
        *l = RowList{rows, 0, 0, false};
    }
    l->count = count;
    l->ids = obRowIdDigest(rows, count);
    return l;
}

bool obTextureShared(const ModelTextureRow* own, u32 texture) {
    for (i32 i = 0; i < s_rowListCount; ++i) {
        const RowList& l = s_rowLists[i];
        if (l.rows == own) continue;
        for (i32 k = 0; k < l.count; ++k)
            if ((l.rows[k].flags & OB_TEXROW_USED) && l.rows[k].texture == texture) return true;
    }
    return false;
}

// Offsets inside one file; a bad one is logged once per relocation.
struct FileCheck {
    u8* base;
    u32 size;
    bool ok = true;
    void refuse(const char* what, u32 value) {
        if (ok) logPrintf("model at %p: %s %u lies outside its %u bytes or rows\n", static_cast<void*>(base), what,
                          value, size);
        ok = false;
    }
    bool fits(u32 off, u64 need) const { return off <= size && need <= size - off; }
    // A record of `need` bytes at a word-aligned offset inside the file.
    bool record(u32 off, u64 need, const char* what) {
        if (!fits(off, need)) {
            refuse(what, off);
            return false;
        }
        if (off & 3u) {
            if (ok) logPrintf("model at %p: %s %u is not a multiple of 4\n", static_cast<void*>(base), what, off);
            ok = false;
            return false;
        }
        return true;
    }
    u32 address() const { return static_cast<u32>(reinterpret_cast<uptr>(base)); }
};

// The byte ranges the material relocation rewrites: a frame list or expression block
// inside one of them would be rewritten under the loop that reads it.
struct Span {
    const u8* at;
    u64 bytes;
    bool overlaps(const void* p, u64 n) const {
        const u8* q = static_cast<const u8*>(p);
        return q < at + bytes && at < q + n;
    }
};

// A frame list at a file offset: its entries inside the file, their rows inside the list of
// texture rows (a bad row becomes -1, which shows no texture). Null when it does not fit.
MaterialFrameList* obCheckFrameList(FileCheck& f, u32 off, i32 rowCount, const Span& rows, const Span& mats) {
    if (!f.record(off, MATERIAL_FRAME_LIST_HEAD, "frame list")) return nullptr;
    auto* list = reinterpret_cast<MaterialFrameList*>(f.base + off);
    const u64 bytes = MATERIAL_FRAME_LIST_HEAD + static_cast<u64>(list->count) * sizeof(MaterialFrameEntry);
    if (!f.fits(off, bytes)) {
        f.refuse("frame list length", list->count);
        return nullptr;
    }
    if (rows.overlaps(list, bytes) || mats.overlaps(list, bytes)) {
        f.refuse("frame list overlapping the rows at", off);
        return nullptr;
    }
    for (u32 i = 0; i < list->count; ++i) {
        u32& row = list->entries[i].row;
        if (row != MODEL_ROW_END && row >= static_cast<u32>(rowCount)) {
            f.refuse("frame list row", row);
            row = MODEL_ROW_END;
        }
    }
    return list;
}

// The five words of an expression block: each an offset below the file's address becomes a
// pointer when its expression fits the file; words already at or above the address were
// relocated through another material sharing the block.
bool obRelocateExpressionBlock(FileCheck& f, u32* block) {
    bool any = false;
    for (u32 w = 0; w < MATERIAL_EXPRESSION_WORDS; ++w) {
        const u32 v = block[w];
        if (v == 0) continue;
        any = true;
        if (v >= f.address()) continue;
        u32 length = 0;
        if (v & 3u) {
            f.refuse("misaligned expression", v);
            block[w] = 0;
            continue;
        }
        if (f.fits(v, 4)) std::memcpy(&length, f.base + v, 4);
        if (!f.fits(v, 4 + static_cast<u64>(length) * 4)) {
            f.refuse("expression", v);
            block[w] = 0;
            continue;
        }
        block[w] = f.address() + v;
    }
    return any;
}

// Relocation of both row lists, then every used row gets its texture: an embedded image at
// once, a texture by id through the second preload pass.
void obPrepareRows(u8* data, u32 size, u32 materialsWord, bool reportNames) {
    if (size < OB_FILE_HEAD_SIZE) {
        logPrintf("models: file of %u bytes has no head\n", size);
        return;
    }
    u32 rowsOff, matsOff;
    std::memcpy(&rowsOff, data + OB_FILE_TEXTURE_ROWS, 4);
    std::memcpy(&matsOff, data + materialsWord, 4);
    FileCheck f{data, size};
    ModelTextureRow* rows = nullptr;
    if (rowsOff && f.record(rowsOff, sizeof(ModelTextureRow), "texture rows"))
        rows = reinterpret_cast<ModelTextureRow*>(data + rowsOff);
    if (rows && !obRelocateTextureRows(rows, data, size) && obCountTextureRows(rows, data, size) < 0) rows = nullptr;
    if (matsOff && f.record(matsOff, sizeof(ModelMaterial), "material rows"))
        obRelocateMaterials(reinterpret_cast<ModelMaterial*>(data + matsOff), data, size, rows);
    if (rows) obLoadRowTextures(rows, data, size, reportNames);
}

// Device meshes of kind-6 models, kept over the restart read.
struct SavedMeshes {
    PreloadRequest* request;
    u32 words[3];
};
SavedMeshes s_saved[MAX_PRELOAD_REQUESTS];
i32 s_savedCount;

ModelHeader* obRequestHeader(const PreloadRequest* r) {
    if (!r->data || r->result < static_cast<i32>(OB_FILE_HEAD_SIZE)) return nullptr;
    u32 off;
    std::memcpy(&off, static_cast<const u8*>(r->data) + OB_FILE_HEADER, 4);
    if (off == 0 || off > static_cast<u32>(r->result) || static_cast<u32>(r->result) - off < sizeof(ModelHeader))
        return nullptr;
    return reinterpret_cast<ModelHeader*>(static_cast<u8*>(r->data) + off);
}

}  // namespace

// ---- Row lists ---------------------------------------------------------------------------------

bool obIsTileSetName(const char* name) {
    return std::strstr(name, "tileset") && std::strlen(name) > 8 && std::strstr(name + 8, "tile");
}

void obTextureRowsForget() {
    s_rowListCount = 0;
    s_savedCount = 0;
}

i32 obTextureRowCount(const ModelTextureRow* rows) {
    if (!rows) return 0;
    if (const RowList* l = obFindRowList(rows)) return l->count;
    i32 n = 0;
    while (rows[n].texture != MODEL_ROW_END) ++n;
    return n;
}

i32 obCountTextureRows(const ModelTextureRow* rows, const u8* base, u32 size) {
    if (!rows) return 0;
    if (const RowList* l = obFindLiveRowList(rows, base, size)) return l->count;
    const u8* p = reinterpret_cast<const u8*>(rows);
    for (i32 n = 0;; ++n, p += sizeof(ModelTextureRow)) {
        if (p < base || static_cast<u64>(p - base) + sizeof(ModelTextureRow) > size) return -1;
        if (reinterpret_cast<const ModelTextureRow*>(p)->texture == MODEL_ROW_END) return n;
    }
}

i32 obCountMaterials(const ModelMaterial* materials, const u8* base, u32 size) {
    if (!materials) return 0;
    const u8* p = reinterpret_cast<const u8*>(materials);
    for (i32 n = 0;; ++n, p += sizeof(ModelMaterial)) {
        if (p < base || static_cast<u64>(p - base) + sizeof(ModelMaterial) > size) return -1;
        if (reinterpret_cast<const ModelMaterial*>(p)->frame == MODEL_ROW_END) return n;
    }
}

// ---- Textures of the rows ---------------------------------------------------------------------

void obLoadRowTextures(ModelTextureRow* rows, u8* data, u32 size, bool reportNames) {
    const i32 n = obTextureRowCount(rows);
    const uptr end = reinterpret_cast<uptr>(data) + size;
    for (i32 i = 0; i < n; ++i) {
        ModelTextureRow& row = rows[i];
        if (row.texture == MODEL_TEXTURE_NONE || !(row.flags & OB_TEXROW_USED)) continue;
        if (row.flags & OB_TEXROW_EMBEDDED) {
            const uptr record = row.texture;
            emUploadConsoleTexture(reinterpret_cast<const void*>(record), &row, reinterpret_cast<i32*>(&row.texture),
                                   static_cast<u32>(end - record));
            continue;
        }
        row.texture = row.id;
        preloadAddTextureId(static_cast<i32>(row.id), &row, reinterpret_cast<i32*>(&row.texture));
        if (reportNames) {
            char name[32];
            std::snprintf(name, sizeof name, "textures/%05d.raw", static_cast<i32>(row.id));
            fileNoteAccess(name, 0);
        }
    }
}

// ---- Relocation --------------------------------------------------------------------------------

bool obRelocateTextureRows(ModelTextureRow* rows, u8* base, u32 size) {
    const i32 n = obCountTextureRows(rows, base, size);
    if (n < 0) {
        logPrintf("model at %p: texture rows run past its %u bytes\n", static_cast<void*>(base), size);
        return false;
    }
    obRegisterRowList(rows, n);
    bool ok = true;
    for (i32 i = 0; i < n; ++i) {
        ModelTextureRow& row = rows[i];
        if (row.texture == MODEL_TEXTURE_NONE || !(row.flags & OB_TEXROW_EMBEDDED)) continue;
        if (row.texture >= size) {
            logPrintf("model at %p: embedded texture %u outside the file\n", static_cast<void*>(base), row.texture);
            row.texture = MODEL_TEXTURE_NONE;
            ok = false;
            continue;
        }
        row.texture = static_cast<u32>(reinterpret_cast<uptr>(base + row.texture));
    }
    return ok;
}

bool obRelocateMaterials(ModelMaterial* materials, u8* base, u32 size, ModelTextureRow* textureRows) {
    const i32 n = obCountMaterials(materials, base, size);
    if (n < 0) {
        logPrintf("model at %p: materials run past its %u bytes\n", static_cast<void*>(base), size);
        return false;
    }
    const i32 rows = textureRows ? obTextureRowCount(textureRows) : 0;
    FileCheck f{base, size};
    const Span rowSpan{reinterpret_cast<const u8*>(textureRows), textureRows ? (static_cast<u64>(rows) + 1) * sizeof(ModelTextureRow) : 0};
    const Span matSpan{reinterpret_cast<const u8*>(materials), (static_cast<u64>(n) + 1) * sizeof(ModelMaterial)};
    if (rowSpan.overlaps(materials, matSpan.bytes) || (reinterpret_cast<uptr>(materials) & 3u)) {
        logPrintf("model at %p: materials overlap the texture rows or are misaligned\n", static_cast<void*>(base));
        return false;
    }
    for (i32 i = 0; i < n; ++i) {
        ModelMaterial& m = materials[i];
        for (u32& off : m.expressions) {
            if (!off) continue;
            if (!f.record(off, MATERIAL_EXPRESSION_WORDS * 4, "expression block") ||
                rowSpan.overlaps(base + off, MATERIAL_EXPRESSION_WORDS * 4) ||
                matSpan.overlaps(base + off, MATERIAL_EXPRESSION_WORDS * 4)) {
                f.refuse("expression block", off);
                off = 0;
                continue;
            }
            u32* block = reinterpret_cast<u32*>(base + off);
            off = f.address() + off;
            if (obRelocateExpressionBlock(f, block)) m.flags |= OB_MAT_EXPRESSIONS;
        }
        for (u32 k = 0; k < 4; ++k) {
            const u32 animated = k == 0 ? OB_MAT_ANIMATED0 : (0x10u << (k - 1));
            i32& stage = m.stage[k];
            if (m.flags & animated) {
                // A null list stays null: the stage shows nothing and marks no row.
                if (stage == 0) continue;
                MaterialFrameList* list = obCheckFrameList(f, static_cast<u32>(stage), rows, rowSpan, matSpan);
                if (!list) {
                    m.flags &= ~animated;
                    stage = -1;
                    continue;
                }
                stage = static_cast<i32>(reinterpret_cast<uptr>(list));
                if (k == 0)
                    for (u32 e = 0; e < list->count; ++e)
                        if (const u32 row = list->entries[e].row; row < static_cast<u32>(rows))
                            textureRows[row].flags |= OB_TEXROW_USED;
                continue;
            }
            if (k == 0 && (m.flags & OB_MAT_TEXTURE_INDEX)) continue;
            if (stage < 0) continue;
            if (stage >= rows) {
                f.refuse("stage texture row", static_cast<u32>(stage));
                stage = -1;
                continue;
            }
            if (k == 0) textureRows[stage].flags |= OB_TEXROW_USED;
        }
        if (m.type == 19) m.flags |= OB_MAT_TYPE19;
    }
    return f.ok;
}

// ---- Preparation -------------------------------------------------------------------------------

void obPreparePreloadedModel(const char* name) {
    PreloadRequest* r = name ? preloadFindModel(name) : nullptr;
    if (!r || !r->data || r->result <= 0) return;
    const u32 mats = obIsTileSetName(name) ? OB_FILE_TILE_MATERIALS : OB_FILE_MATERIALS;
    obPrepareRows(static_cast<u8*>(r->data), static_cast<u32>(r->result), mats,
                  (r->flags & PRELOAD_FLAG_REPORT_NAMES) != 0);
}

void obSaveRestartModel(const char* name) {
    PreloadRequest* r = name ? preloadFindModel(name) : nullptr;
    const ModelHeader* h = r && (r->flags & PRELOAD_FLAG_RELOCATED) ? obRequestHeader(r) : nullptr;
    if (!h) return;
    SavedMeshes* s = nullptr;
    for (i32 i = 0; i < s_savedCount && !s; ++i)
        if (s_saved[i].request == r) s = &s_saved[i];
    if (!s && s_savedCount < MAX_PRELOAD_REQUESTS) s = &s_saved[s_savedCount++];
    if (!s) return;
    s->request = r;
    s->words[0] = h->mesh.raw();
    s->words[1] = h->meshVariants[0].raw();
    s->words[2] = h->meshVariants[1].raw();
}

// The read put the file back in its block as offsets: the model is relocated again and
// converted again at its next instance; its device meshes stay, and skeleton records built
// in its reserved buffer are gone with the read.
void obPrepareRestartModel(const char* name) {
    PreloadRequest* r = name ? preloadFindModel(name) : nullptr;
    if (!r || !r->data || r->result <= 0) return;
    u8* data = static_cast<u8*>(r->data);
    const u32 size = static_cast<u32>(r->result);
    obPrepareRows(data, size, OB_FILE_MATERIALS, false);
    r->flags &= static_cast<u16>(~(PRELOAD_FLAG_RELOCATED | PRELOAD_FLAG_BIND_POSE));
    ModelHeader* h = obLoad(name);
    for (i32 i = 0; i < s_savedCount; ++i) {
        if (s_saved[i].request != r || !h) continue;
        h->mesh.setRaw(s_saved[i].words[0]);
        h->meshVariants[0].setRaw(s_saved[i].words[1]);
        h->meshVariants[1].setRaw(s_saved[i].words[2]);
    }
    const uptr lo = reinterpret_cast<uptr>(data), hi = lo + size;
    for (i32 d = 0; d < PROPDEF_COUNT; ++d) {
        PropDef* def = propGetDef(d);
        const uptr at = reinterpret_cast<uptr>(def->skeleton.get());
        if (at >= lo && at < hi) def->skeleton = nullptr;
    }
}

void obPreparePakModel(const char* name) {
    PreloadRequest* r = name ? preloadFindMemoryModel(name) : nullptr;
    if (!r || !r->data) return;
    i32 slot = -1;
    const PakEntry* e = packfileFind(name, PAK_FIND_MEMORY, &slot);
    if (!e) return;
    u8* data = static_cast<u8*>(r->data);
    u32 rowsOff = 0;
    if (e->size >= OB_FILE_HEAD_SIZE) std::memcpy(&rowsOff, data + OB_FILE_TEXTURE_ROWS, 4);
    // A pak stays in memory for the level: its rows are prepared the first time only.
    RowList* done = rowsOff && rowsOff <= e->size
                        ? obFindLiveRowList(reinterpret_cast<ModelTextureRow*>(data + rowsOff), data, e->size)
                        : nullptr;
    if (done && done->pak) return;
    obPrepareRows(data, e->size, OB_FILE_MATERIALS, false);
    if (rowsOff)
        if (RowList* l = obFindRowList(reinterpret_cast<ModelTextureRow*>(data + rowsOff))) l->pak = true;
}

// ---- Lookups -----------------------------------------------------------------------------------

i32 obGameTick() { return static_cast<i32>(stepTotal); }

i32 obFrameListCurrent(MaterialFrameList* list) {
    const i32 tick = obGameTick();
    if (list->tick == tick) return static_cast<i32>(list->cached);
    f32 t = static_cast<f32>(tick) / 60.0f;
    t -= std::floor(t / list->period) * list->period;
    for (u32 i = list->count; i-- > 0;) {
        if (list->entries[i].start <= t) {
            list->tick = tick;
            list->cached = list->entries[i].row;
            return static_cast<i32>(list->cached);
        }
    }
    return -1;
}

i32 obMaterialRowTexture(const ModelMaterial* m, const ModelTextureRow* rows) {
    if (!m) return -1;
    if (m->flags & OB_MAT_TEXTURE_INDEX) return m->stage[0];
    i32 row;
    if (m->flags & OB_MAT_ANIMATED0) {
        auto* list = reinterpret_cast<MaterialFrameList*>(static_cast<uptr>(static_cast<u32>(m->stage[0])));
        row = list ? obFrameListCurrent(list) : -1;
    } else {
        row = m->stage[0];
    }
    return row >= 0 && rows ? static_cast<i32>(rows[row].texture) : -1;
}

i32 obMaterialTexture(i32 material, const ModelMaterial* materials, const ModelTextureRow* rows) {
    if (material < 0 || !materials) return -1;
    return obMaterialRowTexture(&materials[material], rows);
}

i32 obMaterialStageIndex(const ModelMaterial* m, i32 stage) {
    if (!m || stage < 0 || stage > 3) return -1;
    const u32 animated = stage == 0 ? OB_MAT_ANIMATED0 : (0x10u << (stage - 1));
    if (m->flags & animated) {
        auto* list = reinterpret_cast<MaterialFrameList*>(static_cast<uptr>(static_cast<u32>(m->stage[stage])));
        return list ? obFrameListCurrent(list) : -1;
    }
    return m->stage[stage];
}

// ---- Release -----------------------------------------------------------------------------------

void obReleaseModelTextures(ModelHeader* h) {
    ModelTextureRow* rows = h ? h->textureRows.get() : nullptr;
    if (!rows) return;
    const i32 n = obTextureRowCount(rows);
    for (i32 i = 0; i < n; ++i) {
        ModelTextureRow& row = rows[i];
        if (row.texture == MODEL_TEXTURE_NONE) continue;
        // Rows no material used still hold their file word, and a failed load holds -1:
        // neither names a texture of the table.
        const u32 texture = row.texture;
        row.texture = MODEL_TEXTURE_NONE;
        if (!(row.flags & OB_TEXROW_USED) || static_cast<i32>(texture) < 0) continue;
        if (!obTextureShared(rows, texture)) emFreeTexture(static_cast<i32>(texture));
    }
}
// ---- Resolved and private texture state --------------------------------------------------------

void obMarkTexturesResolved(ModelHeader* h) {
    if (!(h->flags & (OB_FLAG_TEXTURES_RESOLVED | OB_FLAG_PRIVATE_TEXTURES))) h->flags |= OB_FLAG_TEXTURES_RESOLVED;
}

void obSetTexturesPrivate(ModelHeader* h, i32 isPrivate) {
    if (h->flags & OB_FLAG_TEXTURES_RESOLVED) {
        obUnresolveMaterialTextures(h->materials.get(), h->textureRows.get());
        h->flags &= ~OB_FLAG_TEXTURES_RESOLVED;
    }
    if (isPrivate) h->flags |= OB_FLAG_PRIVATE_TEXTURES;
}

void obUnresolveMaterialTextures(ModelMaterial* m, const ModelTextureRow* rows) {
    if (!m) return;
    for (; m->frame != MODEL_ROW_END; ++m) {
        if (!(m->flags & OB_MAT_TEXTURE_INDEX)) continue;
        i32 index = -1;
        if (rows) {
            const i32 n = obTextureRowCount(rows);
            for (i32 k = 0; k < n; ++k) {
                if (rows[k].texture == static_cast<u32>(m->stage[0])) {
                    index = k;
                    break;
                }
            }
        }
        m->stage[0] = index;
        m->flags &= ~OB_MAT_TEXTURE_INDEX;
    }
}
