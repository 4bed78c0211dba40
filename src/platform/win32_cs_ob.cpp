/*
 * Turns a cutscene model's triangle strips into one indexed mesh and draws it with palettes of
 * bone matrices. csMeshBuild unpacks vertices through csReadVertex, gathers the triangles with an
 * attribute for each, cleans and sorts the mesh, and stores what meshSkin returns in s_cache under
 * the model's address, where csMeshFind looks it up. The group and material packed into the
 * attributes at build time are what csMeshDraw later uses to pick its ranges and textures.
 */
#include "platform/win32_cs_ob.h"

#include <cstring>
#include <map>
#include <vector>

#include "core/util.h"
#include "host/gfxx_mesh.h"
#include "model/obdrawcb.h"
#include "platform/win32_dl.h"
#include "platform/win32_frame.h"
#include "platform/win32_fx.h"
#include "platform/win32_log.h"
#include "platform/win32_mesh_internal.h"

namespace {

// Emptied with the level's meshes: a record never outlives the level that built it.
std::map<const void*, SkinnedMeshRecord*> s_cache;

// Packed positions and texture coordinates are fixed point with ten fraction bits: a stored 512
// reads as 0.5, -2048 as -2.0.
constexpr f32 CSMESH_UNIT = 1.0f / 1024.0f;
constexpr f32 CSMESH_NORMAL_UNIT = 1.0f / 32767.0f;

// Needs a positions array and an index below vertexCount, both checked by csMeshBuild. A missing
// uvs or normals array leaves its fields at the zeros of the memset, and without normals the
// vertex goes to the group's boneBase.
void csReadVertex(const CutsceneModelData* m, u32 index, MeshSkinnedVertex* v, u32* flags, u32 boneBase) {
    std::memset(v, 0, sizeof *v);
    if (m->flags & CSMESH_PACKED_POS) {
        i16 p[4];
        std::memcpy(p, m->positions.get() + static_cast<size_t>(index) * 8, 8);
        v->x = p[0] * CSMESH_UNIT;
        v->y = p[1] * CSMESH_UNIT;
        v->z = p[2] * CSMESH_UNIT;
        *flags = static_cast<u16>(p[3]);
    } else {
        f32 p[4];
        // The fourth float holds the flags as a number, not as a bit pattern, so it is converted
        // by value: 32769.0 becomes 0x8001.
        std::memcpy(p, m->positions.get() + static_cast<size_t>(index) * 16, 16);
        v->x = p[0];
        v->y = p[1];
        v->z = p[2];
        *flags = static_cast<u32>(static_cast<i32>(p[3]));
    }
    if (m->uvs) {
        if (m->flags & CSMESH_PACKED_UV) {
            i16 t[2];
            std::memcpy(t, m->uvs.get() + static_cast<size_t>(index) * 4, 4);
            v->u = t[0] * CSMESH_UNIT;
            v->v = t[1] * CSMESH_UNIT;
        } else {
            std::memcpy(&v->u, m->uvs.get() + static_cast<size_t>(index) * 8, 8);
        }
    }
    u8 bone = 0;
    if (m->normals) {
        if (m->flags & CSMESH_PACKED_NORMAL) {
            const u8* e = m->normals.get() + static_cast<size_t>(index) * 8;
            i16 n[3];
            std::memcpy(n, e, 6);
            v->nx = n[0] * CSMESH_NORMAL_UNIT;
            v->ny = n[1] * CSMESH_NORMAL_UNIT;
            v->nz = n[2] * CSMESH_NORMAL_UNIT;
            bone = e[6];
        } else {
            const u8* e = m->normals.get() + static_cast<size_t>(index) * 16;
            std::memcpy(&v->nx, e, 12);
            bone = e[12];
        }
    }
    // The bone byte counts in steps of 8: byte 24 in a group with boneBase 10 gives bone 13.
    v->bone = boneBase + (bone >> 3);
}

}  // namespace

// Forgets the pointers only; the records themselves are not released here.
void csMeshCacheClear() { s_cache.clear(); }

SkinnedMeshRecord* csMeshFind(const CutsceneModelData* model) {
    auto it = s_cache.find(model);
    return it == s_cache.end() ? nullptr : it->second;
}

// Does not look in the cache, so csMeshFind comes first. A null result is not stored, and the next
// call tries again from the start.
SkinnedMeshRecord* csMeshBuild(const CutsceneModelData* m, u32) {
    if (!m || !m->positions || !g_dev) return nullptr;
    MeshLists<MeshSkinnedVertex> lists;
    u32 bones = 0;
    for (u32 g = 0; g < m->groupCount; ++g) {
        const CsMeshGroup& group = m->groups.get()[g];
        for (u32 s = 0; s < group.stripCount; ++s) {
            const CsMeshStrip& strip = group.strips.get()[s];
            // The sum is taken in 64 bits so a huge firstVertex cannot wrap round into range. The
            // second test keeps every index within 16 bits. One refused strip gives up the whole
            // mesh.
            if (static_cast<u64>(strip.firstVertex) + strip.vertexCount > m->vertexCount ||
                lists.vertices.size() + strip.vertexCount > 0x10000) {
                winLogWrite(strFormat("SkinnedMesh: group %u strip %u vertices %u..%u outside %u\n", g, s,
                                      strip.firstVertex, strip.firstVertex + strip.vertexCount, m->vertexCount));
                return nullptr;
            }
            // Group in the high half, material in the low: group 2 with material 5 is 0x00020005.
            const u32 attribute = group.id << 16 | (strip.material & 0xFFFF);
            u32 parity = 0;
            for (u32 i = 0; i < strip.vertexCount; ++i) {
                MeshSkinnedVertex v;
                u32 flags = 0;
                csReadVertex(m, strip.firstVertex + i, &v, &flags, group.boneBase);
                const u32 n = static_cast<u32>(lists.vertices.size());
                // A vertex closes a triangle with the two before it unless bit 0x8000 holds it
                // back; the last vertex of a strip closes one regardless.
                if (i >= 2 && (!(flags & 0x8000) || i == strip.vertexCount - 1)) {
                    // Parity restarts with each strip and flips at each vertex. With flag bit 0
                    // clear, vertex 2 gives n-2, n-1, n and vertex 3 the reverse order, which
                    // keeps the faces of a strip turned the same way; a set bit swaps the two.
                    const bool forward = (flags & 1) == parity;
                    const u32 tri[3] = {forward ? n - 2 : n, n - 1, forward ? n : n - 2};
                    for (u32 t : tri) lists.indices.push_back(static_cast<u16>(t));
                    lists.attributes.push_back(attribute);
                }
                parity ^= 1;
                if (v.bone + 1 > bones) bones = v.bone + 1;
                lists.vertices.push_back(v);
            }
        }
    }
    const u32 faces = static_cast<u32>(lists.indices.size() / 3);
    const u32 vertices = static_cast<u32>(lists.vertices.size());
    if (faces == 0 || vertices == 0) return nullptr;
    GfxVertexElement decl[GFX_MAX_DECL_LENGTH];
    WIN_CHECK(gfxxDeclaratorFromFvf(MESH_SKINNED_FVF, decl));
    GfxxMesh* mesh = nullptr;
    if (hrFailed(WIN_CHECK(gfxxCreateMesh(faces, vertices, GFXXMESH_SYSTEMMEM, decl, g_dev, &mesh)))) return nullptr;
    meshBlendIndicesAsColour(mesh, decl);
    void* v = nullptr;
    void* i = nullptr;
    u32* a = nullptr;
    if (hrSucceeded(WIN_CHECK(mesh->LockVertexBuffer(0, &v)))) {
        std::memcpy(v, lists.vertices.data(), lists.vertices.size() * sizeof(MeshSkinnedVertex));
        WIN_CHECK(mesh->UnlockVertexBuffer());
    }
    if (hrSucceeded(WIN_CHECK(mesh->LockIndexBuffer(0, &i)))) {
        std::memcpy(i, lists.indices.data(), lists.indices.size() * 2);
        WIN_CHECK(mesh->UnlockIndexBuffer());
    }
    if (hrSucceeded(WIN_CHECK(mesh->LockAttributeBuffer(0, &a)))) {
        std::memcpy(a, lists.attributes.data(), lists.attributes.size() * 4);
        WIN_CHECK(mesh->UnlockAttributeBuffer());
    }
    winLogWrite(strFormat("SkinnedMesh %d %d\n", faces, vertices));
    WIN_CHECK(gfxxWeldVertices(mesh, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    winLogWrite(strFormat("SkinnedMesh %d %d\n", mesh->GetNumFaces(), mesh->GetNumVertices()));
    std::vector<u32> adjacency(static_cast<size_t>(mesh->GetNumFaces()) * 3);
    WIN_CHECK(mesh->GenerateAdjacency(0.0f, adjacency.data()));
    GfxxMesh* clean = nullptr;
    GfxxBuffer* errors = nullptr;
    // The adjacency is both read and rewritten. When no cleaned mesh comes back, the welded one is
    // kept and used.
    WIN_CHECK(gfxxCleanMesh(GFXXCLEAN_SKINNING, mesh, adjacency.data(), &clean, adjacency.data(), &errors));
    if (errors) {
        winLogWrite(static_cast<const char*>(errors->GetBufferPointer()));
        errors->Release();
    }
    if (clean) {
        mesh->Release();
        mesh = clean;
    }
    // Sized and worked out again for whichever mesh was kept, since the optimiser reads three
    // entries per face.
    adjacency.resize(static_cast<size_t>(mesh->GetNumFaces()) * 3);
    WIN_CHECK(mesh->GenerateAdjacency(0.0f, adjacency.data()));
    WIN_CHECK(mesh->OptimizeInplace(GFXXMESHOPT_ATTRSORT | GFXXMESHOPT_VERTEXCACHE, adjacency.data(), nullptr, nullptr,
                                    nullptr));
    // The local reference is given up whether or not a record was made.
    SkinnedMeshRecord* r = meshSkin(mesh, bones, m);
    meshRelease(mesh);
    if (r) s_cache[m] = r;
    return r;
}

void csMeshDraw(const f32* boneMatrices, SkinnedMeshRecord* r, const ModelMaterial* materials,
                const ModelTextureRow* textures, u32 shadowPass, u32 group) {
    if (!r || !r->mesh || !boneMatrices) return;
    GfxxEffect* effect = fxfileFind(shadowPass ? "shadowgen_fillet" : "litdirfillet");
    GfxxEffect* shared = fxfileFind("_default");
    if (!effect || !shared) return;
    GfxxMesh* mesh = r->mesh;
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    WIN_CHECK(mesh->GetVertexBuffer(&vb));
    WIN_CHECK(mesh->GetIndexBuffer(&ib));
    WIN_CHECK(g_dev->SetVertexDeclaration(g_skinDecl));
    WIN_CHECK(g_dev->SetStreamSource(0, vb, 0, mesh->GetNumBytesPerVertex()));
    WIN_CHECK(g_dev->SetIndices(ib));
    for (u32 c = 0; c < r->count; ++c) {
        const MeshBoneCombination& bc = r->combinations[c];
        // Only the low 8 bits of the group are compared, so group numbers 256 apart draw the same
        // ranges.
        if (((bc.attribId >> 16) & 0xFF) != (group & 0xFF)) continue;
        const f32* palette[MESH_PALETTE_SIZE];
        u32 n = 0;
        // The bone list ends at 0xFFFFFFFF or at a full palette. Each matrix is 16 floats, so bone
        // 3 starts at float 48.
        while (n < MESH_PALETTE_SIZE && bc.boneId.get()[n] != 0xFFFFFFFFu) {
            palette[n] = boneMatrices + 16 * static_cast<size_t>(bc.boneId.get()[n]);
            ++n;
        }
        shared->SetMatrixPointerArray("modelview_fillet", palette, n);
        dlSetTexture(obMaterialTexture(static_cast<i32>(bc.attribId & 0xFF), materials, textures));
        meshDrawRange(effect, bc.vertexStart, bc.vertexCount, bc.faceStart, bc.faceCount);
    }
    meshRelease(vb);
    meshRelease(ib);
    // Unbound so that the device does not keep this mesh's buffers as its current ones.
    WIN_CHECK(g_dev->SetIndices(nullptr));
    WIN_CHECK(g_dev->SetStreamSource(0, nullptr, 0, 0));
}
