/*
 * Finds model files, turns the offsets inside them into pointers in place, and reads and writes
 * their vertices in packed or full form. A load looks for the data in preload requests, memory
 * paks and loose files, checks the header, fixes the texture row and material lists, and then
 * relocates the parts. Relocation overwrites the offsets, so an image must go through it once;
 * request flags and a list of pak images record that. A piece that fails its checks is set to null
 * and the rest of the model stays usable, so users must test each pointer.
 */
#include "model/ob.h"
#include "model/obhit.h"
#include "core/bytes.h"

#include "model/obemitter.h"
#include "model/obinstance.h"
#include "model/obtexture.h"

#include "core/maths.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "core/relocclaim.h"
#include "platform/win32_log.h"

#include <cstdio>
#include <cstring>

namespace {

// Model data found in a pak carries no relocation mark of its own: the loader remembers
// which images it relocated, so a second load of the same name hands back the header
// untouched instead of adding the base to pointers a second time.
constexpr i32 OB_RELOCATED_MAX = 256;
// Start addresses of pak images already relocated. They mean something only while the level's pak
// memory stays in place, and obLevelReset2 empties the list.
const u8* s_relocated[OB_RELOCATED_MAX];
i32 s_relocatedCount;

bool obWasRelocated(const u8* base) {
    for (i32 i = 0; i < s_relocatedCount; ++i)
        if (s_relocated[i] == base) return true;
    return false;
}

void obMarkRelocated(const u8* base) {
    if (s_relocatedCount < OB_RELOCATED_MAX) s_relocated[s_relocatedCount++] = base;
}

// One relocation pass over one file: offsets are checked against the file's size and
// alignment, records that are rewritten or trusted claim their bytes, and the first refusal
// is logged.
struct Reloc {
    // The offsets are relative to base, and size bounds each of them.
    u8* base;
    u32 size;
    // Turns false at the first refusal and stays so. It also silences later messages, because one
    // damaged offset often leads to many more.
    bool ok = true;

    void refuseWhy(const char* what, u32 value, const char* why) {
        if (ok) logPrintf("model at %p: %s %u %s\n", static_cast<void*>(base), what, value, why);
        ok = false;
    }
    void refuse(const char* what, u32 value) {
        if (ok) logPrintf("model at %p: %s %u lies outside its %u bytes\n", static_cast<void*>(base), what, value, size);
        ok = false;
    }
    // The subtraction comes after the test of off, so it cannot wrap, and need is 64 bits wide so
    // that large counts keep their size. In a file of 100 bytes, offset 96 has room for 4 bytes
    // but not for 5.
    bool fits(u32 off, u64 need) const { return off <= size && need <= size - off; }
    u32 offsetOf(const void* p) const { return static_cast<u32>(static_cast<const u8*>(p) - base); }
    // Claims a record that is rewritten or whose counts are trusted from here on.
    bool claim(const void* p, u64 bytes, const char* what) {
        // A record rewritten twice would have the base added to its pointers twice; claiming its
        // bytes first refuses the second use.
        if (relocClaim(p, bytes)) return true;
        refuseWhy(what, offsetOf(p), "overlaps another record");
        return false;
    }

    // Every record of the file starts on a word.
    template <class T> bool field(Ptr32<T>& f, u64 need, const char* what) {
        // Replaces a file offset by a pointer. Offset 0 means there is no record and counts as
        // success, so callers must test the pointer as well as the result.
        const u32 off = f.raw();
        if (off == 0) return true;
        if (!fits(off, need)) {
            refuse(what, off);
            // A refused offset is cleared because later code would otherwise take the raw number
            // for an address.
            f = nullptr;
            return false;
        }
        if (off & 3u) {
            refuseWhy(what, off, "is not a multiple of 4");
            f = nullptr;
            return false;
        }
        f = reinterpret_cast<T*>(base + off);
        return true;
    }
    // A table of `count` offsets, each relocated to a record of at least `need` bytes. The
    // table may not overlap the record that names it (nor any other claimed record).
    bool table(Ptr32<Ptr32<u8>>& f, i32 count, u32 need, const char* what) {
        if (count < 0) {
            refuse(what, static_cast<u32>(count));
            f = nullptr;
            return false;
        }
        // An absent table is no error, and a refused one has already cleared f and ok. That is why
        // callers test the pointer and not this result.
        if (!field(f, static_cast<u64>(count) * 4u, what) || !f) return true;
        Ptr32<u8>* entries = f.get();
        // The claim has to come before the loop below, which overwrites the entries.
        if (!claim(entries, static_cast<u64>(count) * 4u, what)) {
            f = nullptr;
            return false;
        }
        // A bad entry becomes null on its own and the table is kept, so walkers must skip null
        // entries.
        for (i32 i = 0; i < count; ++i) field(entries[i], need, what);
        return true;
    }
};

// The low 15 bits of an entry's first word are its vertex count and bit 15 marks the last strip:
// 0x8005 is a final strip of 5 vertices.
i32 obStripCount(const u8* entry) { return static_cast<i32>(*reinterpret_cast<const u32*>(entry) & 0x7FFFu); }
bool obStripIsLast(const u8* entry) { return (*reinterpret_cast<const u32*>(entry) & 0x8000u) != 0; }

// A pass's batches must keep their vertices and strips inside the file.
bool obCheckBatches(Reloc& r, const ModelHeader* h, const ModelStreamSet& s, const ModelBatch* list) {
    // Walks the batches up to the record with a negative endMark and checks what each one reaches.
    // The stream pointers must already be relocated, and a single bad batch makes the caller drop
    // the whole pass.
    const u32 posSize = obVertexPosSize(h), vavSize = obVertexVavSize(h), nrmSize = obVertexNormalSize(h);
    u32 off = r.offsetOf(list);
    for (;; off += sizeof(ModelBatch)) {
        // The list has no count, so each record must be shown to lie inside the file before its
        // endMark is read.
        if (!r.fits(off, sizeof(ModelBatch))) {
            r.refuse("batch list end", off);
            return false;
        }
        const ModelBatch* b = reinterpret_cast<const ModelBatch*>(r.base + off);
        // The end record is claimed with the list, since walkers rely on it to stop.
        if (b->endMark < 0) return r.claim(list, off + sizeof(ModelBatch) - r.offsetOf(list), "batch list");
        if (b->firstVertex < 0 || b->firstStrip < 0) {
            r.refuse("batch start", off);
            return false;
        }
        // One past the batch's last vertex, counted from the start of the stream, so a first
        // vertex of 10 with 20 vertices needs 30 elements.
        const u32 end = static_cast<u32>(b->firstVertex) + b->vertexCount;
        // Absent streams are passed over here; positions and strips are the two a batch cannot do
        // without.
        struct Stream { const u8* p; u32 size; };
        const Stream streams[] = {{s.positions, posSize}, {s.vavs, vavSize}, {s.normals, nrmSize}, {s.colours, 4}};
        for (const Stream& st : streams)
            if (st.p && !r.fits(r.offsetOf(st.p), end * st.size)) {
                r.refuse("batch vertices", end);
                return false;
            }
        if (!s.positions || !s.strips) {
            r.refuse("batch without streams", off);
            return false;
        }
        // Strips from the first until the one marked last; their counts share the batch's vertices.
        const u32 firstStrip = r.offsetOf(s.strips) + static_cast<u32>(b->firstStrip) * 16u;
        u32 soff = firstStrip;
        u32 total = 0;
        // Each entry is 16 bytes and must lie in the file before its last mark is read, or a
        // missing mark would lead the walk past the end.
        for (;; soff += 16) {
            if (!r.fits(soff, 16)) {
                r.refuse("strip entries", soff);
                return false;
            }
            total += static_cast<u32>(obStripCount(r.base + soff));
            if (obStripIsLast(r.base + soff)) break;
        }
        // The strips use up the batch's vertices one after another. Strips of 4 and 3 need a
        // vertexCount of at least 7.
        if (total > b->vertexCount) {
            r.refuse("strip vertices", total);
            return false;
        }
        if (!r.claim(r.base + firstStrip, soff + 16 - firstStrip, "strip entries")) return false;
    }
}

// Relocates everything one part names. Records whose own fields are rewritten, or whose counts are
// relied on, are also claimed; plain data gets a check of its range.
void obRelocatePart(Reloc& r, ModelHeader* h, ModelPart* p) {
    for (i32 k = 0; k < 3; ++k) {
        ModelStreamSet& s = p->streams[k];
        // The four vertex streams and the strips come before the batches because obCheckBatches
        // follows them. The streams are checked here for their start only; their length is known
        // once the batches are read.
        r.field(s.strips, 16, "strips");
        r.field(s.positions, 1, "positions");
        r.field(s.vavs, 1, "texture coordinates");
        r.field(s.normals, 1, "normals");
        r.field(s.colours, 1, "colours");
        r.field(p->batches[k], sizeof(ModelBatch), "batches");
        if (p->batches[k] && !obCheckBatches(r, h, s, p->batches[k])) p->batches[k] = nullptr;
        // The header's pass flag is set only when the batches survived, so a dropped pass is not
        // announced by this code.
        if (p->batches[k]) h->flags |= OB_FLAG_PASS0 << k;
    }
    // A count of zero or less asks for no bytes, so that a negative count does not become a huge
    // size.
    r.field(p->emitters, p->emitterCount > 0 ? static_cast<u64>(p->emitterCount) * 176u : 0, "emitters");
    r.field(p->points, p->pointCount > 0 ? static_cast<u64>(p->pointCount) * sizeof(ModelPoint) : 0, "points");
    r.table(p->listA, p->countA, 36, "list A");
    if (p->listA)
        for (i32 i = 0; i < p->countA; ++i) {
            Ptr32<u8>& e = p->listA.get()[i];
            if (!e) continue;
            // The table guarantees only the first 36 bytes of a record, enough to read this vertex
            // count. The full size is 36 + 24 per vertex, so 4 vertices take 132 bytes.
            const u32 n = *reinterpret_cast<const u32*>(e.get());
            if (n > 0xFFFF || !r.fits(r.offsetOf(e.get()), 36 + static_cast<u64>(n) * 24)) {
                r.refuse("list A vertices", n);
                e = nullptr;
            } else if (!r.claim(e.get(), 36 + static_cast<u64>(n) * 24, "list A face")) {
                e = nullptr;
            }
        }
    r.table(p->listB, p->countB, 60, "list B");
    if (p->listB)
        for (i32 i = 0; i < p->countB; ++i) {
            u8* rec = p->listB.get()[i];
            if (!rec) continue;
            // Claimed before the three link words inside it are rewritten; an edge listed twice
            // would have them relocated twice.
            if (!r.claim(rec, 60, "list B edge")) {
                p->listB.get()[i] = nullptr;
                continue;
            }
            for (u32 at : {0x30u, 0x34u, 0x38u}) r.field(*reinterpret_cast<Ptr32<u8>*>(rec + at), 1, "list B link");
        }
    r.table(p->listC, p->countC, 64, "list C");
    if (p->listC)
        for (i32 i = 0; i < p->countC; ++i) {
            Ptr32<u8>& e = p->listC.get()[i];
            if (!e) continue;
            u16 n;
            // The point count is the 16-bit value at byte 42, inside the 64 bytes the table has
            // checked. With 2 points the record takes 64 + 56 = 120 bytes.
            std::memcpy(&n, e.get() + 42, 2);
            if (!r.fits(r.offsetOf(e.get()), 64u + n * 28u)) {
                r.refuse("list C points", n);
                e = nullptr;
            } else if (!r.claim(e.get(), 64u + n * 28u, "list C record")) {
                e = nullptr;
            }
        }
    // List D: the part's particle emitters, each an emission set-up (132 bytes) naming its
    // particle look (204 bytes, word 0x4c) and its glow (56 bytes, word 0x50, 0 for none).
    r.table(p->listD, p->countD, 132, "list D");
    if (p->listD)
        for (i32 i = 0; i < p->countD; ++i) {
            u8* rec = p->listD.get()[i];
            // The look and glow offsets are rewritten inside this record, so a record that cannot
            // be claimed is dropped before they are touched.
            if (rec && !r.claim(rec, 132, "list D record")) {
                p->listD.get()[i] = nullptr;
                continue;
            }
            if (!rec) continue;
            r.field(*reinterpret_cast<Ptr32<u8>*>(rec + 0x4c), 204, "list D look");
            r.field(*reinterpret_cast<Ptr32<u8>*>(rec + 0x50), 56, "list D glow");
        }
    r.field(p->listE, p->countE > 0 ? static_cast<u64>(p->countE) * 48u : 0, "list E");
    r.field(p->shapes, p->shapeCount > 0 ? static_cast<u64>(p->shapeCount) * sizeof(ModelShape) : 0, "shapes");
    // The collision record is claimed because its own pointers are rewritten below.
    if (r.field(p->collision, sizeof(ModelCollision), "collision") && p->collision &&
        !r.claim(p->collision.get(), sizeof(ModelCollision), "collision"))
        p->collision = nullptr;
    if (p->collision) {
        ModelCollision* c = p->collision;
        const u64 n = c->polygonCount > 0 ? static_cast<u64>(c->polygonCount) : 0;
        // A negative count is set to 0 so that loops over the polygons do not run on it.
        if (c->polygonCount < 0) {
            r.refuse("polygon count", static_cast<u32>(c->polygonCount));
            c->polygonCount = 0;
        }
        if (r.field(c->polygons, n * sizeof(ModelPolygon), "polygons") && c->polygons &&
            !r.claim(c->polygons.get(), n * sizeof(ModelPolygon), "polygons"))
            c->polygons = nullptr;
        r.field(c->nodes, sizeof(ModelCollisionNode), "collision nodes");
        // The first node is known to fit; obCollisionTreeFits then judges the tree as a whole, and
        // a tree that fails is dropped.
        if (c->nodes && !obCollisionTreeFits(c, r.offsetOf(c->nodes.get()), r.size)) c->nodes = nullptr;
        r.field(c->indices, 1, "vertex indices");
        r.field(c->neighbours, 1, "neighbours");
        // Without polygons the count must be 0 too, or a loop over it would read through null.
        if (!c->polygons) c->polygonCount = 0;
    }
    r.field(p->segment, 0x20, "segment");
    if (p->partMask & OB_PARTMASK_MARK_6B) p->mark6b = 0xff;
}

// Where the file came from, so the relocation state can be kept.
struct ObSource {
    // Exactly one way of remembering relocation applies: the flag on request, the image list when
    // inPak is set, or none for a loose file in fresh memory.
    u8* data = nullptr;
    u32 size = 0;
    PreloadRequest* request = nullptr;
    bool pack = false;
    bool inPak = false;      // the data lies in a pak held in memory and may be found again
};

// Succeeds only when the entry has its bytes in memory; out is left unchanged otherwise.
bool obFindMemory(const char* name, ObSource* out) {
    i32 slot = -1;
    PakEntry* e = packfileFind(name, PAK_FIND_MEMORY, &slot);
    void* p = e ? packfileGetMemoryPtr(name) : nullptr;
    if (!p) return false;
    out->data = static_cast<u8*>(p);
    out->size = e->size;
    out->inPak = true;
    return true;
}

bool obFind(const char* name, ObSource* out) {
    // Tries the sources in order: a finished preload request, the name in a memory pak, the packed
    // path in a memory pak, and a loose read. A request without data, with a result of 0 or less
    // or marked missing falls through to the next source.
    if (PreloadRequest* r = preloadFindModel(name)) {
        if (r->data && r->result > 0 && !(r->flags & PRELOAD_FLAG_MISSING)) {
            out->data = static_cast<u8*>(r->data);
            out->size = static_cast<u32>(r->result);
            out->request = r;
            return true;
        }
    }
    if (obFindMemory(name, out)) return true;
    const char* slash = std::strrchr(name, '/');
    const char* baseName = slash ? slash + 1 : name;
    char pack[FILE_PATH_SIZE];
    // The packed path repeats the last part of the name: props/box becomes
    // assets/q7/models/props/box_s/win32/output/box_s.raw.
    const int n = std::snprintf(pack, sizeof pack, "assets/q7/models/%s_s/win32/output/%s_s.raw", name, baseName);
    // snprintf returns the length it wanted to write, so a path cut short is recognised here and
    // not looked up.
    if (n > 0 && static_cast<u32>(n) < sizeof pack && obFindMemory(pack, out)) {
        out->pack = true;
        return true;
    }
    const i32 size = packfileGetSize(name);
    if (size <= 0) return false;
    // A loose file is read into level memory, so the model lives no longer than the level.
    u8* data = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(size), MEM_LEVEL));
    const i32 got = packfileRead(name, data, static_cast<u32>(size));
    // A short read counts as not found, because the checks that follow rely on the full size.
    if (got != size) return false;
    out->data = data;
    out->size = static_cast<u32>(size);
    return true;
}

// The header of a file, or null when its parts and header do not lie inside it.
ModelHeader* obFileHeader(u8* data, u32 size, u32 headerOffset, const char* name) {
    // Offset 0 means the file has no header here and is answered without a message.
    if (headerOffset == 0) return nullptr;
    if (size < OB_FILE_HEAD_SIZE || headerOffset > size || size - headerOffset < sizeof(ModelHeader)) {
        logPrintf("obLoad: %s: header offset %u outside its %u bytes\n", name, headerOffset, size);
        return nullptr;
    }
    if (headerOffset & 3u) {
        logPrintf("obLoad: %s: header offset %u is not a multiple of 4\n", name, headerOffset);
        return nullptr;
    }
    ModelHeader* h = reinterpret_cast<ModelHeader*>(data + headerOffset);
    // The parts lie directly in front of the header, so the header's offset is also the room they
    // have.
    if (h->partCount < 0 || static_cast<u64>(h->partCount) * MODEL_PART_SIZE > headerOffset) {
        logPrintf("obLoad: %s: %d parts do not fit before the header\n", name, h->partCount);
        return nullptr;
    }
    return h;
}

u32 obWord(const u8* data, u32 at) { return bytesRead<u32>(data + at); }

// The offsets of both lists stand in the file's head, not in the model header. They are stored
// there first and then relocated like any other field.
void obSetRows(ModelHeader* h, u8* data, u32 size, u32 rowsOff, u32 matsOff) {
    Reloc r{data, size};
    h->textureRows.setRaw(rowsOff);
    h->materials.setRaw(matsOff);
    r.field(h->textureRows, sizeof(ModelTextureRow), "texture rows");
    r.field(h->materials, sizeof(ModelMaterial), "materials");
    // Both lists are walked to their end rows later (the drawing, the device meshes): a list
    // whose end row lies past the file is dropped.
    if (h->textureRows && obCountTextureRows(h->textureRows.get(), data, size) < 0) {
        r.refuseWhy("texture rows at", rowsOff, "run past the end of the file");
        h->textureRows = nullptr;
    }
    if (h->materials && obCountMaterials(h->materials.get(), data, size) < 0) {
        r.refuseWhy("materials at", matsOff, "run past the end of the file");
        h->materials = nullptr;
    }
    // The part relocation that follows rewrites its records in place: a list that shares
    // bytes with the header, the parts or any relocated record would lose its end row. Both
    // lists claim their rows (end row included) in the caller's claim scope.
    const u8* head = reinterpret_cast<const u8*>(obPart(h, 0));
    // The stretch from the first part to the end of the header, which the part relocation claims
    // and rewrites.
    const u64 headBytes = static_cast<u64>(reinterpret_cast<const u8*>(h + 1) - head);
    const auto keep = [&](auto& list, i32 count, u32 off, const char* what) {
        if (!list || count < 0) return;
        // One row more than the count, for the end row: a list of 3 rows claims 4.
        const u64 bytes = static_cast<u64>(count + 1) * sizeof(*list.get());
        const u8* p = reinterpret_cast<const u8*>(list.get());
        // Two ranges overlap when each starts before the other ends. The header is compared by
        // hand because it is claimed only later, in obRelocateParts.
        if ((p < head + headBytes && head < p + bytes) || !relocClaim(p, bytes)) {
            r.refuseWhy(what, off, "overlaps another record");
            list = nullptr;
        }
    };
    // The rows are counted again because the checks above may have dropped the list; -1 then makes
    // keep do nothing.
    keep(h->textureRows, h->textureRows ? obCountTextureRows(h->textureRows.get(), data, size) : -1, rowsOff, "texture rows at");
    keep(h->materials, h->materials ? obCountMaterials(h->materials.get(), data, size) : -1, matsOff, "materials at");
}

}  // namespace

// ---- Loading ----------------------------------------------------------------------------------

ModelHeader* obLoad(const char* name) {
    // Answers null only when the file, its head or its header is unusable. Refused rows or parts
    // still give a header, with those pieces null.
    ObSource src;
    if (!name || !obFind(name, &src)) {
        logPrintf("obLoad: model %s not found\n", name ? name : "(null)");
        return nullptr;
    }
    // The head must be complete before its words are read.
    if (src.size < OB_FILE_HEAD_SIZE) {
        logPrintf("obLoad: %s: file of %u bytes is shorter than its head\n", name, src.size);
        return nullptr;
    }
    ModelHeader* h = obFileHeader(src.data, src.size, obWord(src.data, OB_FILE_HEADER), name);
    if (!h) return nullptr;
    if (src.pack) h->flags |= OB_FLAG_FROM_PACK;
    // A loose file is read into new memory at every load; preload requests and pak
    // members are found again and carry a mark.
    const bool done = src.request ? (src.request->flags & PRELOAD_FLAG_RELOCATED) != 0
                                  : src.inPak && obWasRelocated(src.data);
    if (!done) {
        // The rows the texture preparation relocated: a preloaded tile set's materials are
        // its second list.
        const u32 mats = src.request && src.request->kind == PRELOAD_MODEL && obIsTileSetName(name)
                             ? OB_FILE_TILE_MATERIALS
                             : OB_FILE_MATERIALS;
        // One claim scope: the rows and materials checked first keep their bytes.
        const RelocClaimScope claims(src.data, src.size);
        // The rows come first so that they hold their claims when the parts are relocated; a part
        // record that overlaps them is then the one refused.
        obSetRows(h, src.data, src.size, obWord(src.data, OB_FILE_TEXTURE_ROWS), obWord(src.data, mats));
        obRelocateParts(h, src.data, src.size);
        // Marked even when some pieces were refused, because the remaining offsets are pointers by
        // now and a second pass would spoil them.
        if (src.request) src.request->flags |= PRELOAD_FLAG_RELOCATED;
        else if (src.inPak) obMarkRelocated(src.data);
    }
    return h;
}

// Loads one model of a file whose head word leads to a table of 180-byte rows instead of to a
// single header. Indices start at 1; 0 and below answer null.
void* obLoadIndexedEntry(const char* name, i32 index) {
    ObSource src;
    if (!name || !obFind(name, &src)) {
        logPrintf("obLoadIndexedEntry: %s not found\n", name ? name : "(null)");
        return nullptr;
    }
    if (index <= 0) return nullptr;
    if (src.size < OB_FILE_HEAD_SIZE) {
        logPrintf("obLoadIndexedEntry: %s: file of %u bytes is shorter than its head\n", name, src.size);
        return nullptr;
    }
    const u32 table = obWord(src.data, OB_FILE_HEADER);
    // With the table at 64 and index 2 the row starts at 64 + 360 = 424. Its first word is the
    // offset of the entry's header, and the 64-bit sum cannot wrap for a large index.
    const u64 rowAt = static_cast<u64>(table) + static_cast<u64>(index) * 180u;
    if (table == 0 || rowAt + 4 > src.size) {
        logPrintf("obLoadIndexedEntry: %s: entry %d outside the file\n", name, index);
        return nullptr;
    }
    const u32 entryOff = obWord(src.data, static_cast<u32>(rowAt));
    // A row holding 0 has no model, which is not reported as an error.
    if (entryOff == 0) return nullptr;
    ModelHeader* h = obFileHeader(src.data, src.size, entryOff, name);
    if (!h) return nullptr;
    h->skin = 1;
    const bool done = src.request && (src.request->flags & PRELOAD_FLAG_RELOCATED) && index < 2;
    if (!done) {
        // One claim scope: the rows and materials checked first keep their bytes.
        const RelocClaimScope claims(src.data, src.size);
        obSetRows(h, src.data, src.size, obWord(src.data, OB_FILE_TEXTURE_ROWS), obWord(src.data, OB_FILE_MATERIALS));
        obRelocateParts(h, src.data, src.size);
        if (src.request) src.request->flags |= PRELOAD_FLAG_RELOCATED;
    }
    return h;
}

// Relocates the parts in front of the header and answers whether nothing was refused. False does
// not mean the model is useless: a refused piece is null, while the bad part count and header
// cases return before any part is touched.
bool obRelocateParts(ModelHeader* h, u8* base, u32 size) {
    Reloc r{base, size};
    const RelocClaimScope claims(base, size);
    const u32 headerOff = r.offsetOf(h);
    const i32 partCount = h->partCount;
    // Tested again although obFileHeader did so, because this function can also be called directly
    // with a header.
    if (partCount < 0 || static_cast<u64>(partCount) * MODEL_PART_SIZE > headerOff) {
        r.refuse("part count", static_cast<u32>(partCount));
        return false;
    }
    if ((headerOff & 3u) || !r.claim(obPart(h, 0), static_cast<u64>(partCount) * MODEL_PART_SIZE + sizeof(ModelHeader), "header"))
        return r.ok = false;
    // The reserved skeleton buffer holds as many bytes as its first word says; the game
    // writes into it.
    if (r.field(h->skeletonWork, 4, "skeleton buffer") && h->skeletonWork) {
        const u32 reserved = *reinterpret_cast<const u32*>(h->skeletonWork.get());
        // The size word is checked against the file so that a writer filling the buffer stays
        // inside it.
        if (!r.fits(r.offsetOf(h->skeletonWork.get()), reserved)) {
            r.refuse("skeleton buffer size", reserved);
            h->skeletonWork = nullptr;
        } else if (!r.claim(h->skeletonWork.get(), reserved < 4 ? 4 : reserved, "skeleton buffer")) {
            h->skeletonWork = nullptr;
        }
    }
    for (i32 i = 0; i < partCount; ++i) obRelocatePart(r, h, obPart(h, i));
    return r.ok;
}

void obClearModelCounter(i32, i32* out) {
    if (out) *out = 0;
}

// A scale of 0 stands for not set and reads as 1.
f32 obGetScale(const ModelHeader* h) { return h->scale == 0.0f ? 1.0f : h->scale; }

void obIdentityMatrix(Matrix4* m, i32) { mtxIdentity(m); }

// These requests do no work: the answer is always ready and the data always null, so a caller that
// waits for readiness goes on at once.
void obAsyncPakRequest(const char*) {}
i32 obAsyncPakReady() { return 1; }
void* obAsyncPakData() { return nullptr; }
void obAsyncPakService() {}
void obAsyncPakCancel() {}
void obAsyncPakClear() {}
void obAsyncPakEnd(i32) {}

// ---- Vertex accessors -------------------------------------------------------------------------

u32 obVertexPosSize(const ModelHeader* h) { return (h->flags & OB_FLAG_PACKED_POS) ? 8 : 16; }
// The size functions are also the strides for walking a stream, so a reader and a writer must use
// the same header flags.
u32 obVertexVavSize(const ModelHeader* h) { return (h->flags & OB_FLAG_PACKED_VAV) ? 4 : 12; }
u32 obVertexNormalSize(const ModelHeader* h) { return (h->flags & OB_FLAG_PACKED_NORMAL) ? 4 : 16; }

// A packed position is three 16-bit steps of 1/1024 from the header's origin. A stored 512 with an
// origin of 10 gives 10.5, and the reach is about 32 units to either side.
void obDecodeVertexPos(f32 out[3], const ModelHeader* h, const u8* e) {
    if (h->flags & OB_FLAG_PACKED_POS) {
        i16 v[3];
        std::memcpy(v, e, sizeof v);
        for (i32 k = 0; k < 3; ++k) out[k] = static_cast<f32>(v[k]) * (1.0f / 1024.0f) + h->origin[k];
    } else {
        std::memcpy(out, e, 12);
    }
}

// Gives the position as raw float bits and adds the vertex's fourth word, which carries flags. In
// packed form the flags are the 16 bits at byte 6, merged into the pattern of 1.0f: flags 6 give
// 0x3f800006.
void obDecodeVertexPosW(u32 out[4], const ModelHeader* h, const u8* e) {
    f32 p[3];
    obDecodeVertexPos(p, h, e);
    std::memcpy(out, p, 12);
    if (h->flags & OB_FLAG_PACKED_POS) {
        i16 f;
        std::memcpy(&f, e + 6, 2);
        out[3] = static_cast<u32>(static_cast<i32>(f)) | 0x3f800000u;
    } else {
        std::memcpy(&out[3], e + 12, 4);
    }
}

// The packed form keeps only u and v; the third value reads as 0.
void obDecodeVertexVav(f32 out[3], const ModelHeader* h, const u8* e) {
    if (h->flags & OB_FLAG_PACKED_VAV) {
        i16 v[2];
        std::memcpy(v, e, sizeof v);
        out[0] = static_cast<f32>(v[0]) * (1.0f / 1024.0f);
        out[1] = static_cast<f32>(v[1]) * (1.0f / 1024.0f);
        out[2] = 0.0f;
    } else {
        std::memcpy(out, e, 12);
    }
}

// Packed components are signed bytes, with 127 standing for 1.0. The result is not normalised
// again.
void obDecodeVertexNormal(f32 out[3], const ModelHeader* h, const u8* e) {
    if (h->flags & OB_FLAG_PACKED_NORMAL) {
        const i8* v = reinterpret_cast<const i8*>(e);
        for (i32 k = 0; k < 3; ++k) out[k] = static_cast<f32>(v[k]) * (1.0f / 127.0f);
    } else {
        std::memcpy(out, e, 12);
    }
}

// The opposite of obDecodeVertexPos: with an origin of 10, 10.5 is stored as 512, and fractions of
// a step are cut toward zero. The value must lie within about 32 units of the origin, as nothing
// is clamped. Only the coordinates are written, so the flags behind them survive.
void obEncodeVertexPos(const f32 pos[3], const ModelHeader* h, const f32* origin, u8* e) {
    if (h->flags & OB_FLAG_PACKED_POS) {
        const f32* o = origin ? origin : h->origin;
        i16 v[3];
        for (i32 k = 0; k < 3; ++k) v[k] = static_cast<i16>((pos[k] - o[k]) * 1024.0f);
        std::memcpy(e, v, sizeof v);
    } else {
        std::memcpy(e, pos, 12);
    }
}

// The packed form drops the third value. Packed u and v must lie from -32 up to just under 32 to
// fit 16 bits.
void obEncodeVertexVav(const f32 vav[3], const ModelHeader* h, u8* e) {
    if (h->flags & OB_FLAG_PACKED_VAV) {
        const i16 v[2] = {static_cast<i16>(vav[0] * 1024.0f), static_cast<i16>(vav[1] * 1024.0f)};
        std::memcpy(e, v, sizeof v);
    } else {
        std::memcpy(e, vav, 12);
    }
}

// Components are expected within -1 to 1; 1.0 becomes 127 and 0.5 becomes 63, as the fraction is
// cut off.
void obEncodeVertexNormal(const f32 n[3], const ModelHeader* h, u8* e) {
    if (h->flags & OB_FLAG_PACKED_NORMAL) {
        for (i32 k = 0; k < 3; ++k) e[k] = static_cast<u8>(static_cast<i8>(n[k] * 127.0f));
    } else {
        std::memcpy(e, n, 12);
    }
}

// The address of the batch's first vertex, or null when the model lacks the stream. The step
// functions move on from there.
u8* obVertexPosAddress(const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b) {
    return s->positions ? s->positions.get() + static_cast<uptr>(b->firstVertex) * obVertexPosSize(h) : nullptr;
}
u8* obVertexVavAddress(const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b) {
    return s->vavs ? s->vavs.get() + static_cast<uptr>(b->firstVertex) * obVertexVavSize(h) : nullptr;
}
u8* obVertexNormalAddress(const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b) {
    return s->normals ? s->normals.get() + static_cast<uptr>(b->firstVertex) * obVertexNormalSize(h) : nullptr;
}
// The flags share the position element, right behind the coordinates: at byte 6 of 8 when packed,
// at byte 12 of 16 otherwise.
u8* obVertexFlagsAddress(const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b) {
    u8* p = obVertexPosAddress(h, s, b);
    if (!p) return nullptr;
    return p + ((h->flags & OB_FLAG_PACKED_POS) ? 6 : 12);
}
u8* obVertexPosStep(const ModelHeader* h, u8* a) { return a + obVertexPosSize(h); }
u8* obVertexVavStep(const ModelHeader* h, u8* a) { return a + obVertexVavSize(h); }
u8* obVertexNormalStep(const ModelHeader* h, u8* a) { return a + obVertexNormalSize(h); }

// The index counts from the batch's first vertex. The stream must be present, since the null
// answer of the address function is not tested in these getters.
void obGetVertexPos(f32 out[3], const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, i32 i) {
    obDecodeVertexPos(out, h, obVertexPosAddress(h, s, b) + static_cast<uptr>(i) * obVertexPosSize(h));
}
void obGetVertexPosW(u32 out[4], const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, i32 i) {
    obDecodeVertexPosW(out, h, obVertexPosAddress(h, s, b) + static_cast<uptr>(i) * obVertexPosSize(h));
}
// Despite its name this reads the texture coordinate stream; obGetVertexLightNormal is the one
// that reads normals.
void obGetVertexNormal(f32 out[3], const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, i32 i) {
    obDecodeVertexVav(out, h, obVertexVavAddress(h, s, b) + static_cast<uptr>(i) * obVertexVavSize(h));
}
void obGetVertexVavCoord(f32 out[3], const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, i32 i) {
    obGetVertexNormal(out, h, s, b, i);
}
void obGetVertexLightNormal(f32 out[3], const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, i32 i) {
    obDecodeVertexNormal(out, h, obVertexNormalAddress(h, s, b) + static_cast<uptr>(i) * obVertexNormalSize(h));
}

// Bits 3 and 4 are left in place, so the answer is 0, 8, 16 or 24 and not a slot number from 0 to
// 3.
u32 obVertexBoneSlotBits(const ModelHeader*, const u8* flags) { return flags[0] & 0x18u; }

// Writes value into bits 1 to 14 and keeps the others. Old flags 0x8001 with value 3 become
// 0x8007. The width of the access follows the position format, because packed flags are only 2
// bytes long.
void obSetVertexFlagBits(const ModelHeader* h, u8* flags, u32 value) {
    if (h->flags & OB_FLAG_PACKED_POS) {
        u16 f;
        std::memcpy(&f, flags, 2);
        f = static_cast<u16>((f & ~0x7FFEu) | ((value << 1) & 0x7FFEu));
        std::memcpy(flags, &f, 2);
    } else {
        u32 f;
        std::memcpy(&f, flags, 4);
        f = (f & ~0x7FFEu) | ((value << 1) & 0x7FFEu);
        std::memcpy(flags, &f, 4);
    }
}

// Uses the strides and scale of vertex positions, 8 bytes packed or 16 full, but takes the origin
// from the caller instead of a model header.
void obDecodePointArray(f32 out[3], const u8* points, const f32 origin[3], i32 packed, i32 index) {
    if (packed) {
        i16 v[3];
        std::memcpy(v, points + static_cast<iptr>(index) * 8, sizeof v);
        for (i32 k = 0; k < 3; ++k) out[k] = static_cast<f32>(v[k]) * (1.0f / 1024.0f) + origin[k];
    } else {
        std::memcpy(out, points + static_cast<iptr>(index) * 16, 12);
    }
}

// ---- Preload and level hooks --------------------------------------------------------------------

void obLevelReset() { obRayTreesReset(); }
// A new level (not a restart): pak memory of the old level is gone, and so are its marks;
// the instance pool is taken afresh from level memory.
void obLevelReset2() {
    // An old mark left here would make a new image at the same address pass for relocated, and its
    // raw offsets would be used as pointers.
    s_relocatedCount = 0;
    obTextureRowsForget();
    obInstancesInit();
    obEmitterLightsNewLevel();
}
void obLevelReset3() {}
void obLevelRestart() {}
// A restart keeps the relocation marks: the images stay in memory with their pointers in place,
// and only instances and emitter lights start again.
void obLevelRestart2() {
    obInstancesReset();
    obEmitterLightsReset();
}
void obLevelRestart3() {}
void obLevelEnd2() {}

