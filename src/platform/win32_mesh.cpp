/*
 * Turns the triangle strips of a model into indexed meshes for the graphics device and draws model
 * parts from them. A build walks the batches, appends their vertices and triangles to lists, and
 * has the mesh library sort the faces by an attribute packed from fields such as pass and
 * material. The rigid record keeps one range per attribute; the skinned record keeps groups of
 * faces that share a bone palette. meshDrawPart builds missing records when a part is drawn and
 * finds its ranges by unpacking the attributes. meshLevelRelease drops records and tables, while
 * the meshes belong to the resource list.
 */
#include "platform/win32_mesh.h"

#include <cstring>
#include <map>
#include <vector>

#include "core/lowmem.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/util.h"
#include "core/view.h"
#include "host/gfxx_mesh.h"
#include "model/ob.h"
#include "model/obdrawcb.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "platform/win32_dl.h"
#include "platform/win32_frame.h"
#include "platform/win32_fx.h"
#include "platform/win32_gfxstate.h"
#include "platform/win32_log.h"
#include "platform/win32_mesh_internal.h"
#include "platform/win32_resman.h"

namespace {

// Highest batch kind accepted. The kind is stored from bit 26 up in the rigid attribute, so it has
// to stay below 64.
constexpr u32 MESH_KIND_MAX = 9;
// Owner type for which meshDrawPart also asks for the skinned meshes.
constexpr u32 MESH_CHARACTER_TYPE = 8;
constexpr u32 MESH_MATERIAL_LIMIT = 4096;  // a material list without its end row is read no further
// Corners closer together than this count as the same point when neighbouring faces are looked up.
constexpr f32 MESH_ADJACENCY_EPSILON = 0.001f;

// Records live in these pools (static data lies below 4 GiB, as the 4-byte fields need);
// their tables come from the low heap. All of it goes with the level.
MeshRecord s_records[MESH_RECORD_MAX];
SkinnedMeshRecord s_skinned[MESH_SKINNED_RECORD_MAX];
// Records in use at the front of the two pools. The counts also bound which record pointers are
// accepted as live.
i32 s_recordCount, s_skinnedCount;
// Tables taken from the low heap for the records, kept here so that meshLevelRelease can free them
// in one go.
std::vector<void*> s_tables;
u32 s_skinnedDrawing = 1;

void meshLog(const char* text) { winLogWrite(text); }

void* meshTableAlloc(size_t bytes) {
    // An empty table still gets 16 bytes, so a null result means that the allocation failed and
    // not that there was nothing to store.
    void* p = lowmemAlloc(bytes ? bytes : 16);
    if (p) s_tables.push_back(p);
    return p;
}

// Material rows before the end row (frame word -1).
u32 meshMaterialCount(const ModelMaterial* materials) {
    if (!materials) return 0;
    u32 n = 0;
    while (n < MESH_MATERIAL_LIMIT && materials[n].frame != MODEL_ROW_END) ++n;
    return n;
}

// Tells whether p points at the start of a used record, without reading through it. Null, a
// pointer into the middle of a record and one past the count are refused; once the count is 0, no
// pointer passes.
bool meshRecordIsLive(const void* p, const void* base, size_t size, i32 count) {
    const u8* b = static_cast<const u8*>(base);
    const u8* q = static_cast<const u8*>(p);
    if (q < b || q >= b + size * static_cast<size_t>(count)) return false;
    return (q - b) % size == 0;
}

// Sets a vertex's colour bytes R, G, B, A (memory order) as A8R8G8B8.
u32 meshArgb(const u8* c) {
    // Bytes 10 20 30 FF (hex) give 0xFF102030.
    return static_cast<u32>(c[3]) << 24 | static_cast<u32>(c[0]) << 16 | static_cast<u32>(c[1]) << 8 | c[2];
}

// One decoded vertex before it is cut down to the rigid or skinned layout. The first three words
// of pos are the bits of x, y and z; the low half of the fourth goes to flags, where bit 15
// suppresses the triangle, bits 3 and 4 are the matrix selector and bit 0 takes part in the
// winding.
struct StripVertex {
    u32 pos[4];
    f32 uv[3];
    f32 normal[3];
    u32 colour;
    u32 flags;
};

// Decodes vertex i of the batch, counted from the batch's first vertex. A missing stream is no
// error: texture coordinates and normal stay zero and the colour falls back to a constant.
void meshReadVertex(const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, u32 i, StripVertex* v) {
    std::memset(v, 0, sizeof *v);
    if (const u8* p = obVertexPosAddress(h, s, b)) {
        obDecodeVertexPosW(v->pos, h, p + static_cast<size_t>(i) * obVertexPosSize(h));
        v->flags = v->pos[3] & 0xFFFF;
    } else {
        v->flags = 2u << 3;  // no positions: selector 2
    }
    if (const u8* p = obVertexVavAddress(h, s, b)) obDecodeVertexVav(v->uv, h, p + static_cast<size_t>(i) * obVertexVavSize(h));
    if (const u8* p = obVertexNormalAddress(h, s, b))
        obDecodeVertexNormal(v->normal, h, p + static_cast<size_t>(i) * obVertexNormalSize(h));
    v->colour = 0x7F7F7F7Fu;
    // The colour array starts at the stream's first vertex, so the batch's offset is added here:
    // firstVertex 100 and i 2 read the four bytes at 408.
    if (s->colours) v->colour = meshArgb(s->colours.get() + (static_cast<size_t>(b->firstVertex) + i) * 4);
}

// Appends three indices and one attribute per triangle. The incoming indices count from the
// batch's first vertex, so base moves them to the batch's place in the shared list. The cast to 16
// bits relies on the builders refusing a model as soon as the list passes 65536 vertices.
template <class V> void meshAppendTriangles(MeshLists<V>& out, u32 base, const std::vector<u32>& tris, u32 attribute) {
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        for (u32 k = 0; k < 3; ++k) out.indices.push_back(static_cast<u16>(base + tris[t + k]));
        out.attributes.push_back(attribute);
    }
}

}  // namespace

// Writes three indices per triangle, counted from the strip's start. A vertex closes a triangle
// with the two before it unless its bit 15 is set; fewer than three vertices give nothing. Flags
// 0x8000, 0x8000, 0, 0 yield (0,1,2) and then (2,1,3): the swap of the first two corners keeps
// both facing the same way.
void meshStripTriangles(const u32* flags, u32 count, std::vector<u32>& out) {
    u32 parity = 0;
    for (u32 k = 2; k < count; ++k) {
        // Skipped before the parity changes, so parity alternates with triangles written and not
        // with vertices read.
        if (flags[k] & 0x8000) continue;
        if ((flags[k - 1] & 0x8000) && (flags[k - 2] & 0x8000)) parity = 0;  // a restart inside the strip
        // Bit 0 of the closing vertex flips the winding. With the bit clear, a triangle at parity
        // 0 keeps the strip's order.
        const u32 orientation = parity ^ ((flags[k] & 1) == 0 ? 1u : 0u);
        if (orientation) {
            out.insert(out.end(), {k - 2, k - 1, k});
        } else {
            out.insert(out.end(), {k - 1, k - 2, k});
        }
        parity = 1 - parity;
    }
}

namespace {

// Reads a strip batch's vertices into the list, each made by `make` from the vertex read,
// and appends the strip's triangles.
template <class V, class Make>
void meshConvertStripWith(const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, u32 attribute,
                          MeshLists<V>& out, Make make) {
    // Taken before the first vertex is added, so it is the list index of the batch's vertex 0.
    const u32 base = static_cast<u32>(out.vertices.size());
    // One word per vertex: a batch may hold at most 256 vertices.
    u32 flags[256];
    for (u32 i = 0; i < b->vertexCount; ++i) {
        StripVertex v;
        meshReadVertex(h, s, b, i, &v);
        out.vertices.push_back(make(v));
        flags[i] = v.flags;
    }
    std::vector<u32> tris;
    meshStripTriangles(flags, b->vertexCount, tris);
    meshAppendTriangles(out, base, tris, attribute);
}

}  // namespace

// Appends one batch in the full rigid layout and returns which optional parts of that layout it
// uses. The builder ORs these bits over the whole model to choose the final vertex format.
u32 meshConvertStrip(const ModelHeader* h, const ModelPart* part, u32 pass, const ModelBatch* b, u32 attribute,
                     MeshLists<MeshRigidVertex>& out) {
    const ModelStreamSet* s = &part->streams[pass];
    meshConvertStripWith(h, s, b, attribute, out, [](const StripVertex& v) {
        MeshRigidVertex r;
        // Copies the bits of x, y and z; pos holds them as integers, so an assignment would
        // convert them.
        std::memcpy(&r.x, v.pos, 12);
        // Flags 0x0010 give selector 2.
        r.selector = (v.flags >> 3) & 3;
        r.nx = v.normal[0];
        r.ny = v.normal[1];
        r.nz = v.normal[2];
        r.colour = v.colour;
        r.u = v.uv[0];
        r.v = v.uv[1];
        return r;
    });
    u32 need = 0;
    if (s->normals) need |= MESH_STRIP_NORMALS;
    if (s->colours) need |= MESH_STRIP_COLOURS;
    if (b->endMark == 4 || b->endMark == 8) need |= MESH_STRIP_BLENDED;
    return need;
}

// Like meshConvertStrip, but replaces the selector by the bone number it stands for, because the
// skinned mesh covers the whole model and not one part. Vertex colours are not carried over.
void meshConvertStripSkinned(const ModelHeader* h, const ModelPart* part, u32 pass, const ModelBatch* b,
                             u32 attribute, const i32 bones[3], MeshLists<MeshSkinnedVertex>& out) {
    meshConvertStripWith(h, &part->streams[pass], b, attribute, out, [bones](const StripVertex& v) {
        MeshSkinnedVertex r;
        std::memcpy(&r.x, v.pos, 12);
        const u32 selector = (v.flags >> 3) & 3;
        // Selector 3 shares the third entry, which keeps the index inside the array.
        r.bone = static_cast<u32>(bones[selector < 3 ? selector : 2]);
        r.nx = v.normal[0];
        r.ny = v.normal[1];
        r.nz = v.normal[2];
        r.u = v.uv[0];
        r.v = v.uv[1];
        return r;
    });
}

namespace {

// Walks every primitive of every part for passes 0 to 2. Fails (logged) on what the
// model data gets wrong: a kind out of range, a material past the list, a continuation
// with nothing to continue, a bone or neighbouring part that does not exist.
template <class Fn> bool meshForEachPrimitive(const ModelHeader* h, bool skinned, Fn fn) {
    const u32 materials = meshMaterialCount(h->materials);
    if (h->partCount < 0 || h->partCount > 255) {
        meshLog(strFormat("Mesh: bad part count %d\n", h->partCount));
        return false;
    }
    // Passes are the outer loop, so a pass is finished for all parts before the next begins. The
    // callback gets the batch that last named a material and that material's number; returning
    // false ends the walk as a failure.
    for (u32 pass = 0; pass < 3; ++pass)
        for (i32 p = 0; p < h->partCount; ++p) {
            const ModelPart* part = obPart(h, p);
            const ModelBatch* list = part->batches[pass];
            if (!list) continue;
            // Skinning needs a bone for the vertices. A part of kind 0 may lack one, as
            // meshBuildSkinned then uses bone 0; other kinds need their own bone and those of both
            // neighbours, which the builder looks up without a further test.
            if (skinned) {
                const i32 own = part->bone, nb[2] = {part->parent, part->child};
                if (own >= h->skin || (part->kind != 0 && own < 0)) {
                    meshLog(strFormat("Mesh: part %d bone %d outside %d bones\n", p, own, h->skin));
                    return false;
                }
                if (part->kind != 0)
                    for (i32 n : nb)
                        if (n < 0 || n >= h->partCount || obPart(h, n)->bone < 0 || obPart(h, n)->bone >= h->skin) {
                            meshLog(strFormat("Mesh: part %d blends with part %d, which has no bone\n", p, n));
                            return false;
                        }
            }
            i32 current = -1, first = -1;
            // The list ends at the first negative endMark, so that row's other fields are not
            // read.
            for (i32 k = 0; list[k].endMark >= 0; ++k) {
                const ModelBatch* b = &list[k];
                if (static_cast<u32>(b->endMark) > MESH_KIND_MAX) {
                    meshLog(strFormat("Mesh: part %d primitive %d of kind %d\n", p, k, b->endMark));
                    return false;
                }
                // For materials 5, continue, continue, 7 the batch index runs 0, 0, 0, 3 and the
                // material 5, 5, 5, 7. Other negative materials pass unchecked; for the rigid
                // mesh, -1 later becomes index 0xFFFF, which is drawn without a texture.
                if (b->material != MESH_MATERIAL_CONTINUE) {
                    if (b->material >= 0 && static_cast<u32>(b->material) >= materials) {
                        meshLog(strFormat("Mesh: part %d primitive %d material %d outside %u\n", p, k, b->material,
                                          materials));
                        return false;
                    }
                    current = k;
                    first = b->material;
                } else if (current < 0) {
                    meshLog(strFormat("Mesh: part %d primitive %d continues nothing\n", p, k));
                    return false;
                }
                if (!fn(pass, p, part, b, static_cast<u32>(current), first)) return false;
            }
        }
    return true;
}

// Copies the lists into the mesh's three buffers. The sizes come from the lists, so the mesh must
// have been created with the same face and vertex counts and with V's layout. Each buffer is
// unlocked before the next is locked.
template <class V> bool meshFill(GfxxMesh* mesh, const MeshLists<V>& lists) {
    void* v = nullptr;
    void* i = nullptr;
    u32* a = nullptr;
    if (hrFailed(WIN_CHECK(mesh->LockVertexBuffer(0, &v)))) return false;
    std::memcpy(v, lists.vertices.data(), lists.vertices.size() * sizeof(V));
    WIN_CHECK(mesh->UnlockVertexBuffer());
    if (hrFailed(WIN_CHECK(mesh->LockIndexBuffer(0, &i)))) return false;
    std::memcpy(i, lists.indices.data(), lists.indices.size() * 2);
    WIN_CHECK(mesh->UnlockIndexBuffer());
    if (hrFailed(WIN_CHECK(mesh->LockAttributeBuffer(0, &a)))) return false;
    std::memcpy(a, lists.attributes.data(), lists.attributes.size() * 4);
    WIN_CHECK(mesh->UnlockAttributeBuffer());
    return true;
}

}  // namespace

u32 meshManagedOptions() { return GFXXMESH_MANAGED | (g_softwareVp ? GFXXMESH_SOFTWAREPROCESSING : 0); }

// The blend-indices element (usage index 0) of the mesh's layout as a colour.
bool meshBlendIndicesAsColour(GfxxMesh* mesh, GfxVertexElement* decl) {
    if (hrFailed(WIN_CHECK(mesh->GetDeclaration(decl)))) return false;
    // The layout ends at the entry with stream 0xFF. Only the declared type changes, the vertex
    // bytes stay as they are; decl keeps the new layout, which meshSkin uses for its clone.
    for (u32 k = 0; k < GFX_MAX_DECL_LENGTH && decl[k].stream != 0xFF; ++k)
        if (decl[k].usage == GFXDECLUSAGE_BLENDINDICES && decl[k].usageIndex == 0) decl[k].type = GFXDECLTYPE_COLOR;
    return hrSucceeded(WIN_CHECK(mesh->UpdateSemantics(decl)));
}

// The combination table is copied into storage of the record's own.
SkinnedMeshRecord* meshSkin(GfxxMesh*& mesh, u32 bones, const void* owner) {
    if (s_skinnedCount >= MESH_SKINNED_RECORD_MAX) {
        meshLog(strFormat("increase MESH_SKINNED_RECORD_MAX (cur max %d)\n", MESH_SKINNED_RECORD_MAX));
        return nullptr;
    }
    const u32 vertices = mesh->GetNumVertices();
    const u32 stride = mesh->GetNumBytesPerVertex();
    std::vector<std::vector<u32>> influences(bones);
    void* data = nullptr;
    if (hrFailed(WIN_CHECK(mesh->LockVertexBuffer(GFXLOCK_READONLY, &data)))) return nullptr;
    bool fits = true;
    for (u32 v = 0; v < vertices; ++v) {
        u32 bone;
        // The bone number follows x, y and z in MeshSkinnedVertex, hence offset 12.
        std::memcpy(&bone, static_cast<u8*>(data) + static_cast<size_t>(v) * stride + 12, 4);
        // Tested before the number is used as an index. The loop is left by break, not by return,
        // so that the buffer is still unlocked.
        if (bone >= bones) {
            fits = false;
            break;
        }
        influences[bone].push_back(v);
    }
    WIN_CHECK(mesh->UnlockVertexBuffer());
    if (!fits) {
        meshLog(strFormat("SkinnedMesh: a vertex names a bone outside %u\n", bones));
        return nullptr;
    }
    GfxxSkinInfo* skin = nullptr;
    GfxVertexElement decl[GFX_MAX_DECL_LENGTH];
    WIN_CHECK(mesh->GetDeclaration(decl));
    if (hrFailed(WIN_CHECK(gfxxCreateSkinInfo(vertices, decl, bones, &skin)))) return nullptr;
    for (u32 b = 0; b < bones; ++b) {
        // A vertex appears in one bone's list only, so its whole weight of 1 goes there.
        std::vector<f32> weights(influences[b].size(), 1.0f);
        WIN_CHECK(skin->SetBoneInfluence(b, static_cast<u32>(influences[b].size()), influences[b].data(), weights.data()));
    }
    GfxxMesh* blended = nullptr;
    GfxxBuffer* table = nullptr;
    u32 count = 0, maxInfluences = 0;
    // A group of faces may use no more bones than the palette holds. The faces are divided into
    // such groups, and the table describes each one's ranges and bones.
    HResult hr = WIN_CHECK(skin->ConvertToIndexedBlendedMesh(mesh, 0, MESH_PALETTE_SIZE, nullptr, nullptr, nullptr,
                                                             nullptr, &maxInfluences, &count, &table, &blended));
    skin->Release();
    if (hrFailed(hr)) return nullptr;
    // One flat array holds the bone lists of all groups: group 2 starts at entry 2 *
    // MESH_PALETTE_SIZE. The library's table is released below, so everything needed later is
    // copied out first.
    auto* combos = static_cast<MeshBoneCombination*>(meshTableAlloc(count * sizeof(MeshBoneCombination)));
    auto* ids = static_cast<u32*>(meshTableAlloc(count * MESH_PALETTE_SIZE * 4));
    const auto* from = static_cast<const GfxxBoneCombination*>(table->GetBufferPointer());
    // A failed table allocation just skips the copying, so the releases below still run before
    // null is returned.
    for (u32 c = 0; combos && ids && c < count; ++c) {
        combos[c] = {from[c].attribId, from[c].faceStart, from[c].faceCount, from[c].vertexStart, from[c].vertexCount,
                     ids + c * MESH_PALETTE_SIZE};
        std::memcpy(ids + c * MESH_PALETTE_SIZE, from[c].boneId, MESH_PALETTE_SIZE * 4);
    }
    table->Release();
    GfxxMesh* managed = nullptr;
    // If the layout can't be changed there is no clone, and managed stays null for the test below.
    if (meshBlendIndicesAsColour(blended, decl))
        WIN_CHECK(blended->CloneMesh(meshManagedOptions(), decl, g_dev, &managed));
    meshRelease(blended);
    meshRelease(mesh);
    if (!managed || !combos || !ids) {
        meshRelease(managed);
        return nullptr;
    }
    // From here on the resource list owns the mesh; the record only points at it.
    resmanRegister(managed);
    // The slot is taken after the last step that can fail, so a failed build uses up no record.
    SkinnedMeshRecord* r = &s_skinned[s_skinnedCount++];
    *r = {managed, combos, count, MESH_PALETTE_SIZE, owner};
    return r;
}

// Builds the rigid mesh of a whole model: collect the strips, reduce the vertex format, weld if
// the data is packed, sort the faces by attribute, clone into managed memory and keep the
// attribute ranges. Returns null when there is no device, the model is refused or empty, the pool
// is full or a needed mesh or table can't be made.
MeshRecord* meshBuildForModel(ModelHeader* h) {
    if (!h || !g_dev) return nullptr;
    MeshLists<MeshRigidVertex> lists;
    u32 need = 0;
    bool ok = meshForEachPrimitive(h, false, [&](u32 pass, i32 p, const ModelPart* part, const ModelBatch* b, u32 first, i32) {
        // The attribute carries the index of the batch that named the material, so continuations
        // of the same kind share it and end up in the same range.
        need |= meshConvertStrip(h, part, pass, b, meshRigidAttribute(static_cast<u32>(b->endMark), pass, static_cast<u32>(p), first), lists);
        // Indices are 16 bits wide: 65536 vertices use 0 to 65535, and one more would wrap. The
        // test follows each batch, so the walk stops at the first that goes over.
        return lists.vertices.size() <= 0x10000;
    });
    const u32 faces = static_cast<u32>(lists.indices.size() / 3);
    const u32 vertices = static_cast<u32>(lists.vertices.size());
    if (!ok) {
        meshLog(vertices > 0x10000 ? "Mesh: more vertices than 16-bit indices reach\n" : "Mesh: model refused\n");
        return nullptr;
    }
    meshLog(strFormat("Mesh %d %d\n", faces, vertices));
    if (faces == 0 || vertices == 0) return nullptr;
    if (s_recordCount >= MESH_RECORD_MAX) {
        meshLog(strFormat("increase MESH_RECORD_MAX (cur max %d)\n", MESH_RECORD_MAX));
        return nullptr;
    }
    GfxxMesh* mesh = nullptr;
    // The working copy stays in system memory, where the steps below can read and rewrite it.
    if (hrFailed(WIN_CHECK(gfxxCreateMeshFVF(faces, vertices, GFXXMESH_SYSTEMMEM, MESH_RIGID_FVF, g_dev, &mesh)))) return nullptr;
    meshFill(mesh, lists);
    // Elements that no batch needs are left out of the vertex. A model with normals but without
    // colours or blended batches ends up with position, normal and one texture coordinate.
    u32 fvf = (need & MESH_STRIP_BLENDED) ? (FVF_XYZB1 | FVF_LASTBETA_D3DCOLOR | FVF_TEX1) : (FVF_XYZ | FVF_TEX1);
    if (need & MESH_STRIP_NORMALS) fvf |= FVF_NORMAL;
    if (need & MESH_STRIP_COLOURS) fvf |= FVF_DIFFUSE;
    if (fvf != MESH_RIGID_FVF) {
        GfxxMesh* clone = nullptr;
        // If this clone fails, work goes on with the full layout; the final clone asks for the
        // reduced one again.
        if (hrSucceeded(WIN_CHECK(mesh->CloneMeshFVF(GFXXMESH_SYSTEMMEM, fvf, g_dev, &clone)))) {
            mesh->Release();
            mesh = clone;
        }
    }
    // Only models with a packed stream are welded. The others keep their vertices, which also
    // decides the optimise flags below.
    const bool weld = (h->flags & (OB_FLAG_PACKED_POS | OB_FLAG_PACKED_VAV | OB_FLAG_PACKED_NORMAL)) != 0;
    if (weld) {
        WIN_CHECK(gfxxWeldVertices(mesh, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
        meshLog(strFormat("Mesh %d %d\n", mesh->GetNumFaces(), mesh->GetNumVertices()));
    }
    // Three neighbours per face. Sized and filled after the weld, because the optimiser needs the
    // adjacency of the mesh as it now is.
    std::vector<u32> adjacency(static_cast<size_t>(mesh->GetNumFaces()) * 3);
    WIN_CHECK(mesh->GenerateAdjacency(MESH_ADJACENCY_EPSILON, adjacency.data()));
    // Sorting by attribute puts the faces of one attribute next to each other and makes the
    // library build the attribute table that is read below.
    u32 opt = GFXXMESHOPT_ATTRSORT | GFXXMESHOPT_VERTEXCACHE;
    if (!weld) {
        meshLog("not vopt\n");
        // Keeps the optimiser to the faces: vertices are neither reordered nor duplicated.
        opt |= GFXXMESHOPT_IGNOREVERTS | GFXXMESHOPT_DONOTSPLIT;
    }
    WIN_CHECK(mesh->OptimizeInplace(opt, adjacency.data(), nullptr, nullptr, nullptr));
    GfxxMesh* managed = nullptr;
    WIN_CHECK(mesh->CloneMeshFVF(meshManagedOptions(), fvf, g_dev, &managed));
    mesh->Release();
    if (!managed) return nullptr;
    resmanRegister(managed);

    u32 count = 0;
    // The first call, with no array, only returns the number of ranges; the second fills them in.
    WIN_CHECK(managed->GetAttributeTable(nullptr, &count));
    auto* table = static_cast<MeshAttributeRange*>(meshTableAlloc(count * sizeof(MeshAttributeRange)));
    if (!table) return nullptr;
    std::vector<GfxxAttributeRange> ranges(count);
    managed->GetAttributeTable(ranges.data(), &count);
    for (u32 k = 0; k < count; ++k) {
        const GfxxAttributeRange& a = ranges[k];
        // The attribute holds the batch index in bits 0 to 15, the part in 16 to 23, the pass in
        // 24 and 25 and the kind above. 0x0D050002 is kind 3, pass 1, part 5, batch 2.
        const ModelPart* part = obPart(h, static_cast<i32>((a.attribId >> 16) & 0xFF));
        const ModelBatch* b = &part->batches[(a.attribId >> 24) & 3][a.attribId & 0xFFFF];
        // The batch index gives way to the batch's material, which is what drawing needs: with
        // material 7, 0x0D050002 becomes 0x0D050007. Doing this after the sort keeps the ranges of
        // one part, pass and kind in batch order, even where materials repeat.
        table[k] = {(a.attribId & 0xFFFF0000u) | static_cast<u16>(b->material), a.faceStart, a.faceCount,
                    a.vertexStart, a.vertexCount};
    }
    MeshRecord* r = &s_records[s_recordCount++];
    *r = {managed, table, count, h};
    return r;
}

// Builds one mesh for the whole body, with a bone number per vertex, and hands it to meshSkin.
// Models without bones get none. Variant 0 separates the faces by part mask, pass and material;
// variant 1 by part mask alone.
SkinnedMeshRecord* meshBuildSkinned(ModelHeader* h, u32 variant) {
    if (!h || !g_dev || h->skin <= 0) return nullptr;
    MeshLists<MeshSkinnedVertex> lists;
    bool ok = meshForEachPrimitive(h, true, [&](u32 pass, i32, const ModelPart* part, const ModelBatch* b, u32, i32 material) {
        // Indexed by the vertex selector: 0 is the parent's bone, 1 the child's and 2 the part's
        // own. A part of kind 0 uses its own bone for all three.
        i32 bones[3] = {part->bone, part->bone, part->bone};
        if (part->kind != 0) {
            bones[0] = obPart(h, part->parent)->bone;
            bones[1] = obPart(h, part->child)->bone;
        }
        if (bones[2] < 0) bones[2] = 0;
        // Part mask 4, pass 1 and material 9 give 0x00040109; variant 1 reduces that to
        // 0x00040000. The material has 8 bits here, against 16 in the rigid table.
        u32 attribute = (part->partMask << 16) | (pass << 8) | (static_cast<u32>(material) & 0xFF);
        if (variant == 1) attribute &= 0xFFFF0000u;
        meshConvertStripSkinned(h, part, pass, b, attribute, bones, lists);
        return lists.vertices.size() <= 0x10000;
    });
    const u32 faces = static_cast<u32>(lists.indices.size() / 3);
    const u32 vertices = static_cast<u32>(lists.vertices.size());
    if (!ok) {
        meshLog("SkinnedMesh: model refused\n");
        return nullptr;
    }
    if (faces == 0 || vertices == 0) return nullptr;
    GfxxMesh* mesh = nullptr;
    if (hrFailed(WIN_CHECK(gfxxCreateMeshFVF(faces, vertices, GFXXMESH_SYSTEMMEM, MESH_SKINNED_FVF, g_dev, &mesh)))) return nullptr;
    meshFill(mesh, lists);
    WIN_CHECK(gfxxWeldVertices(mesh, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    std::vector<u32> adjacency(static_cast<size_t>(mesh->GetNumFaces()) * 3);
    WIN_CHECK(mesh->GenerateAdjacency(MESH_ADJACENCY_EPSILON, adjacency.data()));
    WIN_CHECK(mesh->OptimizeInplace(GFXXMESHOPT_ATTRSORT | GFXXMESHOPT_VERTEXCACHE, adjacency.data(), nullptr, nullptr, nullptr));
    SkinnedMeshRecord* r = meshSkin(mesh, static_cast<u32>(h->skin), h);
    meshRelease(mesh);
    return r;
}

// The pool test comes first, because a pointer left over from an earlier level must not be
// followed. The owner test then catches a slot that has since gone to another model.
MeshRecord* meshOfModel(const ModelHeader* h) {
    MeshRecord* r = static_cast<MeshRecord*>(h->mesh.get());
    return meshRecordIsLive(r, s_records, sizeof(MeshRecord), s_recordCount) && r->owner == h ? r : nullptr;
}

SkinnedMeshRecord* meshSkinnedOfModel(const ModelHeader* h, u32 variant) {
    SkinnedMeshRecord* r = static_cast<SkinnedMeshRecord*>(h->meshVariants[variant & 1].get());
    return meshRecordIsLive(r, s_skinned, sizeof(SkinnedMeshRecord), s_skinnedCount) && r->owner.get() == h ? r : nullptr;
}

// Does nothing while the model has a live rigid mesh. The skinned meshes are therefore decided
// when the rigid one is made: a later call with wantSkinned set does not add them.
void meshCreateForModel(ModelHeader* h, u32 wantSkinned) {
    if (!h) return;
    if (!meshOfModel(h)) {
        h->mesh = meshBuildForModel(h);
        // Cleared first, since the old pointers may date from an earlier level and the skinned
        // builds are optional.
        h->meshVariants[0] = nullptr;
        h->meshVariants[1] = nullptr;
        if (wantSkinned && h->mesh) {
            h->meshVariants[0] = meshBuildSkinned(h, 0);
            h->meshVariants[1] = meshBuildSkinned(h, 1);
        }
    }
}

void meshSetSkinnedDrawing(u32 on) { s_skinnedDrawing = on; }
u32 meshSkinnedDrawing() { return s_skinnedDrawing; }
i32 meshRecordCount() { return s_recordCount + s_skinnedCount; }

// Ends the life of all records. Models may still hold pointers to them, but meshOfModel and
// meshSkinnedOfModel refuse these once the counts are 0.
void meshLevelRelease() {
    // The meshes themselves are on the resource list, which releases them.
    for (void* p : s_tables) lowmemFree(p);
    s_tables.clear();
    // Clears just the used slots, so the counts may be reset only afterwards.
    std::memset(s_records, 0, sizeof(MeshRecord) * static_cast<size_t>(s_recordCount));
    std::memset(s_skinned, 0, sizeof(SkinnedMeshRecord) * static_cast<size_t>(s_skinnedCount));
    s_recordCount = s_skinnedCount = 0;
    csMeshCacheClear();
}

// ---- Drawing -----------------------------------------------------------------------------------

namespace {

// A texture matrix outranks the other choices: kind 4 with one gives "bead_tm", and only kind 3
// keeps a lit version. Fixed alpha has variants for kinds 3, 4 and 5; elsewhere it does not change
// the name.
const char* meshEffectName(u32 kind, bool fixedAlpha, bool texMatrix) {
    if (texMatrix) return kind == 3 ? "litbead_tm" : "bead_tm";
    switch (kind) {
    case 3: return fixedAlpha ? "litbead_fixa" : "litbead";
    case 4: case 5: return fixedAlpha ? "litfillet_fixa" : "litfillet";
    case 7: return "bead_tm";
    case 8: return "fillet";
    default: return "bead";
    }
}

// The material list in force for one draw; count is the number of rows before the end row and
// bounds the index.
struct MaterialState {
    const ModelMaterial* materials;
    const ModelTextureRow* textures;
    u32 count;
};

// Binds a material's texture and blend; the flags of the material, 0 for none. The model
// code's batch-state words carry what the previous batch switched; a batch after a special
// blend goes back to the base blend of the part walk.
u32 meshPrepareMaterial(const MaterialState& m, u32 index) {
    // An index past the list, such as 0xFFFF from a material of -1, draws without a texture and
    // leaves blend and depth state alone.
    if (index >= m.count) {
        dlSetTexture(-1);
        return 0;
    }
    const ModelMaterial* mat = &m.materials[index];
    const i32 texture = obMaterialRowTexture(mat, m.textures);
    const u32 flags = mat->flags;
    // In this branch the texture goes along with the blend call, so dlSetTexture is left to the
    // other one.
    if (flags & OB_MAT_BLENDS) {
        obMaterialBlend(flags, texture);
        obBatchSpecialBlend = 1;
    } else {
        if (obBatchSpecialBlend) {
            obRestoreBlend(obBaseBlendMode, obBaseBlendValue);
            obBatchSpecialBlend = 0;
        }
        dlSetTexture(texture);
    }
    // The first batch with the flag notes the default depth mode. The next batch without it sets
    // that mode again and clears the note, so a run of flagged batches causes one restore.
    if (flags & OB_MAT_DEPTH4) {
        if (obBatchDepthMode == OB_BATCH_DEPTH_NONE) obBatchDepthMode = obDepthModeDefault();
    } else if (obBatchDepthMode != OB_BATCH_DEPTH_NONE) {
        obSetDepthMode(obBatchDepthMode);
        obBatchDepthMode = OB_BATCH_DEPTH_NONE;
    }
    return flags;
}

// Picks the instance's matrix array. Sets 0 to 3 may each name an array of their own, stored as a
// 32-bit address; a zero word or a higher set falls back to the bone matrices, which may be null.
const f32* meshMatrixSet(const ModelInstance* inst, u32 set) {
    if (set < 4 && inst->frameWords[set]) return reinterpret_cast<const f32*>(static_cast<uptr>(inst->frameWords[set]));
    return inst->boneMatrices.get();
}

}  // namespace

// Draws one range once per effect pass. Pending state is flushed first, so that it reaches the
// device before the effect begins. Faces are turned into indices: face 10 starts at index 30.
void meshDrawRange(GfxxEffect* effect, u32 vertexStart, u32 vertexCount, u32 faceStart, u32 faceCount) {
    gfxstateFlush();
    u32 passes = 0;
    effect->Begin(&passes, 0);
    for (u32 p = 0; p < passes; ++p) {
        effect->BeginPass(p);
        WIN_CHECK(g_dev->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, vertexStart, vertexCount, faceStart * 3, faceCount));
        effect->EndPass();
    }
    effect->End();
}

namespace {

// Hands the instance's stored lights to the shared effect. The positions are moved to camera space
// on the way, because the part matrices lead there too. Without lights or a camera view, the
// effect keeps its previous values.
void meshApplyLights(GfxxEffect* shared, const ModelInstance* inst) {
    const f32* lights = static_cast<const f32*>(inst->lightConstants.get());
    ViewCamera cam;
    if (!lights || !viewCurrentCamera(&cam) || !cam.view) return;
    f32 pos[12];
    for (u32 k = 0; k < 3; ++k) {
        const f32* at = lights + MESH_LIGHT_POSITIONS_AT + k * 3;
        Vector3 p = {at[0], at[1], at[2]};
        // The result has four floats, so the three positions fill pos exactly.
        mtxTransformPoint4(cam.view, &p, &pos[k * 4]);
    }
    shared->SetVector("lights_amb", lights);
    shared->SetVectorArray("lights_clr", lights + 4, 3);
    shared->SetVectorArray("lights_pos", pos, 3);
}

}  // namespace

// Packs the lights into one block for meshApplyLights: four colours of four floats from the start,
// the first being the ambient one, then three positions. The instance keeps the pointer, so the
// block must outlive its draws.
void meshSetLights(ModelInstance* inst, i32, const f32 colours[4][4], const f32 (*)[3], const f32 positions[3][3]) {
    if (!inst) return;
    f32* lights = static_cast<f32*>(memdbAlloc(MESH_LIGHT_CONSTANTS_BYTES));
    std::memset(lights, 0, MESH_LIGHT_CONSTANTS_BYTES);
    // Colours are stored at half strength. Index 6 takes colours[1][2].
    for (u32 k = 0; k < 16; ++k) lights[k] = colours[k / 4][k % 4] * 0.5f;
    for (u32 k = 0; k < 9; ++k) lights[MESH_LIGHT_POSITIONS_AT + k] = positions[k / 3][k % 3];
    inst->lightConstants = lights;
}

namespace {

// The view positions into the unit cube of the box mode's box (minimum x, y, z, maximum x,
// y, z): camera to world, then the box's corner to the origin and its size to 1.
bool meshBoxMatrix(Matrix4* out) {
    ViewCamera cam;
    if (!viewCurrentCamera(&cam) || !cam.cameraToWorld) return false;
    const f32* b = g_state.box;
    // An empty or inverted box is refused, which also keeps the divisions below away from zero.
    if (!(b[3] > b[0] && b[4] > b[1] && b[5] > b[2])) return false;
    Matrix4 t, sc;
    mtxTranslation(&t, -b[0], -b[1], -b[2]);
    mtxScaling(&sc, 1.0f / (b[3] - b[0]), 1.0f / (b[4] - b[1]), 1.0f / (b[5] - b[2]));
    // The first factor applies first: to world, then to the corner, then to size. With a box from
    // x 2 to 6, world x 3 becomes 1 and then 0.25.
    mtxMul(out, cam.cameraToWorld, &t);
    mtxMul(out, out, &sc);
    return true;
}

// Redraws one part's rigid ranges with a box effect and without touching the material state. The
// two buffers are returned through vb and ib, because the caller releases them once the device has
// let go; they stay null if there is no effect or no usable box.
void meshDrawPartInBox(GfxxEffect* shared, MeshRecord* rigid, u32 partIndex, u32 pass, const f32* modelView,
                       GfxVertexBuffer** vb, GfxIndexBuffer** ib) {
    GfxxEffect* effect = fxfileFind(g_state.boxMode == 2 ? "boxlight1_bead" : "boxlight_bead");
    Matrix4 box;
    if (!effect || !meshBoxMatrix(&box)) return;
    shared->SetMatrix("bbmtx", box.m);
    shared->SetMatrix("modelview", modelView);
    GfxxMesh* mesh = rigid->mesh;
    WIN_CHECK(mesh->GetVertexBuffer(vb));
    WIN_CHECK(mesh->GetIndexBuffer(ib));
    WIN_CHECK(g_dev->SetFVF(mesh->GetFVF()));
    WIN_CHECK(g_dev->SetStreamSource(0, *vb, 0, mesh->GetNumBytesPerVertex()));
    WIN_CHECK(g_dev->SetIndices(*ib));
    for (u32 k = 0; k < rigid->count; ++k) {
        const MeshAttributeRange& r = rigid->table[k];
        // The mesh holds the whole model, so ranges of other passes and parts are skipped.
        if (((r.attribId >> 24) & 3) != pass || ((r.attribId >> 16) & 0xFF) != partIndex) continue;
        meshDrawRange(effect, r.vertexStart, r.vertexCount, r.faceStart, r.faceCount);
    }
}

}  // namespace

// Draws one part of an instance for one pass by one of three routes: the skinned mesh, the redraw
// inside a light's box, or the rigid ranges of the part. Blend, depth and the batch-state words
// are put back at the end, so the caller's part walk goes on as if nothing had changed.
void meshDrawPart(ModelInstance* inst, u32 partIndex, u32 pass, u32, u32 set) {
    if (!inst || !inst->model || pass > 2) return;
    ModelHeader* h = inst->model;
    if (partIndex >= static_cast<u32>(h->partCount)) return;
    GfxxEffect* shared = fxfileFind("_default");
    if (!shared) return;
    const i32 depthBefore = dlGetDepthMode();
    const i32 blendBefore = dlGetBlendMode();
    const i32 alphaBefore = dlGetBlendAlpha();
    const u32 specialBefore = obBatchSpecialBlend;
    const i32 batchDepthBefore = obBatchDepthMode;

    PropRecord* owner = inst->owner;
    // Meshes are built when a part is first drawn, and again when a record has gone with its
    // level. If the build fails, nothing is drawn.
    if (!meshOfModel(h)) meshCreateForModel(h, owner && owner->type == MESH_CHARACTER_TYPE);
    MeshRecord* rigid = meshOfModel(h);
    if (!rigid) return;
    if (h->unused08 && inst->lightConstants) meshApplyLights(shared, inst);

    // Blend modes 15 to 23 use one constant alpha for the whole part, which selects the "_fixa"
    // effects.
    const bool fixedAlpha = blendBefore >= 15 && blendBefore <= 23;
    if (fixedAlpha) {
        // Repeats the alpha in all four bytes: 0x80 becomes 0x80808080.
        const u32 word = (static_cast<u32>(alphaBefore) & 0xFF) * 0x01010101u;
        shared->SetValue("fixedalpha", &word, 4);
    }
    // An instance's own materials and textures take precedence over the model's.
    MaterialState mat = {inst->privateMaterials ? inst->privateMaterials.get() : h->materials.get(),
                         inst->privateTextures ? inst->privateTextures.get() : h->textureRows.get(), 0};
    mat.count = meshMaterialCount(mat.materials);
    const f32* matrices = meshMatrixSet(inst, set);
    const u32 boneLimit = static_cast<u32>(h->skin > h->partCount ? h->skin : h->partCount);
    // A matrix is 16 floats, so bone 3 starts at float 48. A bone out of range uses the first
    // matrix, and without an array the current modelview serves all bones.
    auto boneMatrix = [&](i32 bone) -> const f32* {
        if (!matrices) return g_state.modelView.m;
        return matrices + 16 * (bone >= 0 && static_cast<u32>(bone) < boneLimit ? bone : 0);
    };
    ModelPart* part = obPart(h, static_cast<i32>(partIndex));

    SkinnedMeshRecord* skinned = meshSkinnedOfModel(h, 0);
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    if (skinned && s_skinnedDrawing) {
        // The skinned mesh holds the whole body, so the call for part 0 draws it and the calls for
        // other parts add nothing to it.
        if (partIndex == 0) {
            GfxxMesh* mesh = skinned->mesh;
            WIN_CHECK(mesh->GetVertexBuffer(&vb));
            WIN_CHECK(mesh->GetIndexBuffer(&ib));
            WIN_CHECK(g_dev->SetVertexDeclaration(g_skinDecl));
            WIN_CHECK(g_dev->SetStreamSource(0, vb, 0, mesh->GetNumBytesPerVertex()));
            WIN_CHECK(g_dev->SetIndices(ib));
            GfxxEffect* effect = fxfileFind(fixedAlpha ? "litfillet_fixa" : "litfillet");
            for (u32 c = 0; effect && c < skinned->count; ++c) {
                const MeshBoneCombination& bc = skinned->combinations[c];
                const u32 mask = bc.attribId >> 16;
                // A group with mask 0 is drawn for any instance; otherwise it must share a bit
                // with the instance's part mask. 0x00040109 is drawn in pass 1 if the instance has
                // bit 2 set.
                if (((bc.attribId >> 8) & 0xFF) != pass || (mask != 0 && !(mask & inst->partMask))) continue;
                const f32* palette[MESH_PALETTE_SIZE];
                u32 n = 0;
                // The bone list ends at 0xFFFFFFFF or at the full palette. The order must stay as
                // stored, because the vertices hold positions in this list and not bone numbers of
                // the model.
                while (n < MESH_PALETTE_SIZE && bc.boneId.get()[n] != 0xFFFFFFFFu) {
                    palette[n] = boneMatrix(static_cast<i32>(bc.boneId.get()[n]));
                    ++n;
                }
                shared->SetMatrixPointerArray("modelview_fillet", palette, n);
                meshPrepareMaterial(mat, bc.attribId & 0xFF);
                meshDrawRange(effect, bc.vertexStart, bc.vertexCount, bc.faceStart, bc.faceCount);
            }
        }
    } else if (g_state.boxMode) {
        // A light's redraw of the geometry in its box: the batches of one-bone parts with the
        // caller's stages, blend and constant colour, clipped to the box.
        if (part->kind == 0) meshDrawPartInBox(shared, rigid, partIndex, pass, boneMatrix(part->bone), &vb, &ib);
    } else {
        if (part->kind != 0) {
            // The order matches the vertex selector: parent, child, own bone. The third matrix is
            // passed only when the part has a bone of its own.
            const f32* fillet[3] = {boneMatrix(part->parent >= 0 && part->parent < h->partCount ? obPart(h, part->parent)->bone : 0),
                                    boneMatrix(part->child >= 0 && part->child < h->partCount ? obPart(h, part->child)->bone : 0),
                                    boneMatrix(part->bone)};
            shared->SetMatrixPointerArray("modelview_fillet", fillet, part->bone >= 0 ? 3 : 2);
        } else {
            shared->SetMatrix("modelview", boneMatrix(part->bone));
        }
        GfxxMesh* mesh = rigid->mesh;
        WIN_CHECK(mesh->GetVertexBuffer(&vb));
        WIN_CHECK(mesh->GetIndexBuffer(&ib));
        WIN_CHECK(g_dev->SetFVF(mesh->GetFVF()));
        WIN_CHECK(g_dev->SetStreamSource(0, vb, 0, mesh->GetNumBytesPerVertex()));
        WIN_CHECK(g_dev->SetIndices(ib));
        for (u32 k = 0; k < rigid->count; ++k) {
            const MeshAttributeRange& r = rigid->table[k];
            if (((r.attribId >> 24) & 3) != pass || ((r.attribId >> 16) & 0xFF) != partIndex) continue;
            const u32 kind = r.attribId >> 26;
            // The low half of the table's attribute is the material here, no longer the batch.
            const u32 index = r.attribId & 0xFFFF;
            const u32 flags = meshPrepareMaterial(mat, index);
            const bool texMatrix = kind == 7 || (flags & 4);
            // The list may be the instance's own and shorter than the model's, so the index is
            // tested again before the row is used.
            if (texMatrix && index < mat.count) {
                if (Matrix4* tm = obTextureMatrix(const_cast<ModelMaterial*>(&mat.materials[index]), mat.textures, 0))
                    shared->SetMatrix("texmtx0", tm->m);
            }
            if (GfxxEffect* effect = fxfileFind(meshEffectName(kind, fixedAlpha, texMatrix)))
                meshDrawRange(effect, r.vertexStart, r.vertexCount, r.faceStart, r.faceCount);
        }
    }
    // The blend is restored only if a batch changed it. The batch-state words follow after the
    // calls, so the values saved at the start are the ones that remain.
    if (obBatchSpecialBlend || dlGetBlendMode() != blendBefore) obRestoreBlend(blendBefore, alphaBefore);
    dlSetDepthMode(depthBefore);
    obBatchSpecialBlend = specialBefore;
    obBatchDepthMode = batchDepthBefore;
    // Getting the buffers added a reference to each, which is given back here. Both are null when
    // no route fetched them.
    meshRelease(vb);
    meshRelease(ib);
    // Unbinds the buffers so that the device keeps no hold on a mesh that is released later.
    WIN_CHECK(g_dev->SetIndices(nullptr));
    WIN_CHECK(g_dev->SetStreamSource(0, nullptr, 0, 0));

    ViewCamera cam;
    // Done in pass 0 only, so a part's emitters are drawn once per frame walk, and after the state
    // above has been restored.
    if (pass == 0 && part->emitterCount > 0 && viewCurrentCamera(&cam) && (cam.flags & MESH_VIEW_FLARES)) {
        // The slot matrix takes the part to camera space; the emitters want it to clip space
        // (their samples) and to the world (their facing).
        const Matrix4* toCamera = reinterpret_cast<const Matrix4*>(boneMatrix(part->bone));
        if (cam.projection && cam.cameraToWorld) {
            Matrix4 toClip, toWorld;
            mtxMul(&toClip, toCamera, cam.projection);
            mtxMul(&toWorld, toCamera, cam.cameraToWorld);
            obDrawEmitters(owner, static_cast<i32>(partIndex), part, &toClip, &toWorld, set);
        }
    }
}
