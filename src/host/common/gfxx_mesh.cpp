// Meshes of the extension library. Welding and the per-range vertex cache and fetch
// ordering come from meshoptimizer.
#include "host/gfxx_mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// Keeps mesh geometry in ordinary memory and treats the device buffers as copies made on demand.
// Vertex and index locks expose that memory, or a 16-bit view of it, and their unlocks set a stale
// flag that makes the next GetVertexBuffer or GetIndexBuffer upload again. Face f owns indices 3f
// to 3f+2 and attribute f, so code that reorders faces must move both together. Optimizing and
// welding change a mesh in place, while cloning, cleaning and skin conversion fill a new one from
// gfxxCreateMesh. Remap outputs run from new number to old.
struct GfxxMesh::Data {
    u32 faces = 0, vertexCount = 0, stride = 0, fvf = 0, options = 0;
    GfxVertexElement decl[GFX_MAX_DECL_LENGTH];
    std::vector<u8> vertices;
    std::vector<u32> indices;  // kept 32-bit; the device buffer takes the mesh's width
    std::vector<u32> attributes;
    // Filled by an attribute-sorting optimize or by skin conversion, and copied by CloneMesh; a
    // newly created mesh has none.
    std::vector<GfxxAttributeRange> table;
    GfxDevice* device = nullptr;
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    std::vector<u16> narrow;   // 16-bit view handed out by LockIndexBuffer
    // Both start true because a new device buffer holds none of the mesh's data yet.
    bool vbStale = true, ibStale = true;
    bool vertexLocked = false, indexLocked = false, attributeLocked = false;
};

namespace {

u32 declCount(const GfxVertexElement* decl) {
    // Stops one short of the maximum length, so a full-size array has room for the end marker at
    // index n even when the input has none.
    u32 n = 0;
    while (n < GFX_MAX_DECL_LENGTH - 1 && decl[n].stream != 0xFF) ++n;
    return n;
}

u32 declStride(const GfxVertexElement* decl) {
    u32 stride = 0;
    for (u32 i = 0, n = declCount(decl); i < n; ++i) {
        // The stride is the furthest end of any element, not a sum, so gaps count and element
        // order does not matter: 12 bytes at offset 0 and 4 bytes at offset 16 give 20.
        u32 end = decl[i].offset + gfxDeclTypeBytes(decl[i].type);
        if (end > stride) stride = end;
    }
    return stride;
}

const GfxVertexElement* findElement(const GfxVertexElement* decl, u8 usage, u8 index) {
    for (u32 i = 0, n = declCount(decl); i < n; ++i)
        if (decl[i].usage == usage && decl[i].usageIndex == index) return &decl[i];
    return nullptr;
}

// The declaration's vertex format code, or 0 when no code gives exactly that layout.
u32 fvfOfDecl(const GfxVertexElement* decl) {
    static const u32 CANDIDATES[] = {0x002, 0x102, 0x112, 0x142, 0x152, 0x8106, 0x8116, 0x8146, 0x8156,
                                     0x1106, 0x1116, 0x1156, 0x042, 0x012, 0x052};
    const u32 n = declCount(decl);
    // The first match wins. Each candidate is expanded by gfxxDeclaratorFromFvf and compared
    // element by element, so order matters too: the same fields listed in another order give 0.
    for (u32 fvf : CANDIDATES) {
        GfxVertexElement e[GFX_MAX_DECL_LENGTH];
        if (hrFailed(gfxxDeclaratorFromFvf(fvf, e)) || declCount(e) != n) continue;
        bool same = true;
        for (u32 i = 0; i < n && same; ++i)
            same = e[i].offset == decl[i].offset && e[i].type == decl[i].type && e[i].usage == decl[i].usage &&
                   e[i].usageIndex == decl[i].usageIndex;
        if (same) return fvf;
    }
    return 0;
}

// Compares with the whole mask, so an option set holding only some of the managed bits falls back
// to system memory.
GfxPool poolOf(u32 options) { return (options & GFXXMESH_MANAGED) == GFXXMESH_MANAGED ? GFXPOOL_MANAGED : GFXPOOL_SYSTEMMEM; }

HResult makeBuffer(const std::vector<u32>& words, GfxxBuffer** out) {
    // A null out means the caller does not want the list, which counts as success.
    if (!out) return HR_OK;
    HResult hr = gfxxCreateBuffer(static_cast<u32>(words.size() * 4), out);
    if (hrFailed(hr)) return hr;
    if (!words.empty()) std::memcpy((*out)->GetBufferPointer(), words.data(), words.size() * 4);
    return HR_OK;
}

}  // namespace

// ---- Meshes --------------------------------------------------------------------------------

GfxxMesh::GfxxMesh() : data_(new Data()) {}

GfxxMesh::~GfxxMesh() {
    // Drops only the mesh's own references; a caller that got a buffer from GetVertexBuffer or
    // GetIndexBuffer holds a separate one.
    if (data_->vb) data_->vb->Release();
    if (data_->ib) data_->ib->Release();
    delete data_;
}

u32 GfxxMesh::GetNumFaces() const { return data_->faces; }
u32 GfxxMesh::GetNumVertices() const { return data_->vertexCount; }
u32 GfxxMesh::GetFVF() const { return data_->fvf; }
u32 GfxxMesh::GetNumBytesPerVertex() const { return data_->stride; }
u32 GfxxMesh::GetOptions() const { return data_->options; }

HResult gfxxCreateMesh(u32 faces, u32 vertices, u32 options, const GfxVertexElement* decl, GfxDevice* device,
                       GfxxMesh** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (!decl || faces == 0 || vertices == 0) return HR_GFX_INVALIDCALL;
    // A 16-bit index reaches vertex 65535 at most, so 0x10000 vertices is the largest count
    // allowed without the 32-bit option.
    if (!(options & GFXXMESH_32BIT) && vertices > 0x10000) return HR_GFX_INVALIDCALL;
    const u32 n = declCount(decl);
    const u32 stride = declStride(decl);
    if (n == 0 || stride == 0) return HR_GFX_INVALIDCALL;
    GfxxMesh* mesh = new (std::nothrow) GfxxMesh();
    if (!mesh) return HR_E_OUTOFMEMORY;
    GfxxMesh::Data& d = *mesh->data();
    std::memcpy(d.decl, decl, n * sizeof(GfxVertexElement));
    d.decl[n] = GFXDECL_END;
    // Everything starts at zero: until the caller fills the buffers, each face is (0, 0, 0) with
    // attribute 0.
    d.vertices.assign(static_cast<size_t>(vertices) * stride, 0);
    d.indices.assign(static_cast<size_t>(faces) * 3, 0);
    d.attributes.assign(faces, 0);
    d.device = device;
    d.faces = faces;
    d.vertexCount = vertices;
    d.stride = stride;
    // Gives 0 for layouts outside the candidate list; callers that know the code overwrite it
    // afterwards.
    d.fvf = fvfOfDecl(d.decl);
    d.options = options;
    if (device) device->trackResource(mesh);
    *out = mesh;
    return HR_OK;
}

HResult gfxxCreateMeshFVF(u32 faces, u32 vertices, u32 options, u32 fvf, GfxDevice* device, GfxxMesh** out) {
    if (out) *out = nullptr;
    GfxVertexElement decl[GFX_MAX_DECL_LENGTH];
    if (hrFailed(gfxxDeclaratorFromFvf(fvf, decl))) return HR_GFX_INVALIDCALL;
    HResult hr = gfxxCreateMesh(faces, vertices, options, decl, device, out);
    // Keeps the caller's own code, because the lookup in gfxxCreateMesh knows only a short list
    // and could have stored 0 or another code with the same layout.
    if (hrSucceeded(hr)) (*out)->data()->fvf = fvf;
    return hr;
}

HResult GfxxMesh::GetDeclaration(GfxVertexElement* out) const {
    if (!out) return HR_GFX_INVALIDCALL;
    // Copies the whole array, end marker and unused tail included, so out needs room for
    // GFX_MAX_DECL_LENGTH elements.
    std::memcpy(out, data_->decl, sizeof data_->decl);
    return HR_OK;
}

HResult GfxxMesh::UpdateSemantics(const GfxVertexElement* decl) {
    // The vertex bytes are not touched, only read under new meanings, so the new layout must have
    // exactly the old stride.
    if (!decl || declStride(decl) != data_->stride) return HR_GFX_INVALIDCALL;
    const u32 n = declCount(decl);
    // Unlike memcpy, memmove also works when decl points into this mesh's own declaration.
    std::memmove(data_->decl, decl, n * sizeof(GfxVertexElement));
    data_->decl[n] = GFXDECL_END;
    data_->fvf = fvfOfDecl(data_->decl);
    return HR_OK;
}

HResult GfxxMesh::LockVertexBuffer(u32, void** data) {
    // One lock at a time: a second call fails until the unlock. The pointer leads straight into
    // the vertex storage, so writes take effect at once.
    if (!data || data_->vertexLocked) return HR_GFX_INVALIDCALL;
    data_->vertexLocked = true;
    *data = data_->vertices.data();
    return HR_OK;
}

HResult GfxxMesh::UnlockVertexBuffer() {
    if (!data_->vertexLocked) return HR_GFX_INVALIDCALL;
    data_->vertexLocked = false;
    // Set even if the caller only read, since the mesh cannot tell whether bytes changed.
    data_->vbStale = true;
    return HR_OK;
}

HResult GfxxMesh::LockIndexBuffer(u32, void** data) {
    Data& d = *data_;
    if (!data || d.indexLocked) return HR_GFX_INVALIDCALL;
    d.indexLocked = true;
    if (d.options & GFXXMESH_32BIT) {
        *data = d.indices.data();
    } else {
        // A 16-bit mesh hands out a narrowed copy. Edits stay in it until UnlockIndexBuffer, so
        // code that reads the indices during the lock still sees the old ones.
        d.narrow.resize(d.indices.size());
        for (size_t i = 0; i < d.indices.size(); ++i) d.narrow[i] = static_cast<u16>(d.indices[i]);
        *data = d.narrow.data();
    }
    return HR_OK;
}

HResult GfxxMesh::UnlockIndexBuffer() {
    Data& d = *data_;
    if (!d.indexLocked) return HR_GFX_INVALIDCALL;
    d.indexLocked = false;
    if (!(d.options & GFXXMESH_32BIT)) {
        for (size_t i = 0; i < d.indices.size(); ++i) d.indices[i] = d.narrow[i];
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<u16>().swap(d.narrow);
    }
    d.ibStale = true;
    return HR_OK;
}

HResult GfxxMesh::LockAttributeBuffer(u32, u32** data) {
    if (!data || data_->attributeLocked) return HR_GFX_INVALIDCALL;
    data_->attributeLocked = true;
    *data = data_->attributes.data();
    return HR_OK;
}

HResult GfxxMesh::UnlockAttributeBuffer() {
    if (!data_->attributeLocked) return HR_GFX_INVALIDCALL;
    // No stale flag here, because attributes are not part of either device buffer.
    data_->attributeLocked = false;
    return HR_OK;
}

HResult GfxxMesh::GetVertexBuffer(GfxVertexBuffer** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    Data& d = *data_;
    if (!d.device) return HR_GFX_INVALIDCALL;
    const u32 bytes = static_cast<u32>(d.vertices.size());
    // Welding or optimizing can change the vertex count. A buffer of the wrong length is dropped
    // and made anew; anyone still holding a reference keeps the old one with its old contents.
    if (d.vb && d.vb->length() != bytes) {
        d.vb->Release();
        d.vb = nullptr;
    }
    if (!d.vb) {
        u32 usage = (d.options & GFXXMESH_SOFTWAREPROCESSING) == GFXXMESH_SOFTWAREPROCESSING ? GFXUSAGE_SOFTWAREPROCESSING : 0;
        HResult hr = d.device->CreateVertexBuffer(bytes, usage, d.fvf, poolOf(d.options), &d.vb);
        if (hrFailed(hr)) return hr;
        // A buffer just created has no mesh data, so the upload below must run even if nothing was
        // edited.
        d.vbStale = true;
    }
    if (d.vbStale) {
        void* p = nullptr;
        if (hrSucceeded(d.vb->Lock(0, 0, &p, 0))) {
            std::memcpy(p, d.vertices.data(), bytes);
            d.vb->Unlock();
        }
        d.vbStale = false;
    }
    // The caller gets a reference of its own and must release it; the mesh keeps its reference for
    // the next call.
    d.vb->AddRef();
    *out = d.vb;
    return HR_OK;
}

HResult GfxxMesh::GetIndexBuffer(GfxIndexBuffer** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    Data& d = *data_;
    if (!d.device) return HR_GFX_INVALIDCALL;
    const bool wide = (d.options & GFXXMESH_32BIT) != 0;
    // Ten faces have 30 indices: 120 bytes when wide, 60 when narrow.
    const u32 bytes = static_cast<u32>(d.indices.size() * (wide ? 4 : 2));
    if (d.ib && d.ib->length() != bytes) {
        d.ib->Release();
        d.ib = nullptr;
    }
    if (!d.ib) {
        HResult hr = d.device->CreateIndexBuffer(bytes, 0, wide ? GFXFMT_INDEX32 : GFXFMT_INDEX16, poolOf(d.options), &d.ib);
        if (hrFailed(hr)) return hr;
        d.ibStale = true;
    }
    if (d.ibStale) {
        void* p = nullptr;
        if (hrSucceeded(d.ib->Lock(0, 0, &p, 0))) {
            if (wide) {
                std::memcpy(p, d.indices.data(), bytes);
            } else {
                u16* w = static_cast<u16*>(p);
                // Memory holds 32-bit indices in either case, so a narrow buffer is filled one
                // index at a time instead of by one block copy.
                for (size_t i = 0; i < d.indices.size(); ++i) w[i] = static_cast<u16>(d.indices[i]);
            }
            d.ib->Unlock();
        }
        d.ibStale = false;
    }
    d.ib->AddRef();
    *out = d.ib;
    return HR_OK;
}

HResult GfxxMesh::GetAttributeTable(GfxxAttributeRange* table, u32* count) const {
    if (!count) return HR_GFX_INVALIDCALL;
    // Pass a null table first to learn the count, then call again with room for that many ranges;
    // no capacity is checked.
    if (table) std::copy(data_->table.begin(), data_->table.end(), table);
    *count = static_cast<u32>(data_->table.size());
    return HR_OK;
}

namespace {
// A grid cell number: cells past the range of i64 are the last ones, a NaN is cell 0.
i64 gridCell(f32 c) {
    if (!(c == c)) return 0;
    // Converting a float outside the range of i64 is undefined in C++, so both ends are caught
    // before the cast. The limit lies just under 2^63, about 9.22e18.
    if (c >= 9.2e18f) return INT64_MAX;
    if (c <= -9.2e18f) return INT64_MIN;
    return static_cast<i64>(c);
}
}  // namespace

// Writes three entries per face: entry f*3+e is the face across the edge from corner e to the next
// corner, or GFXX_ADJACENCY_NONE. Works in two passes, first recording every directed edge, then
// looking up each edge reversed.
HResult GfxxMesh::GenerateAdjacency(f32 epsilon, u32* adjacency) const {
    if (!adjacency) return HR_GFX_INVALIDCALL;
    const Data& d = *data_;
    const GfxVertexElement* pos = findElement(d.decl, GFXDECLUSAGE_POSITION, 0);
    // Corners are matched through a canonical vertex: vertices at equal positions (on a
    // grid of epsilon when it is above 0) share one.
    std::vector<u32> canon(d.vertexCount);
    std::unordered_map<std::string, u32> seen;
    seen.reserve(d.vertexCount);
    for (u32 v = 0; v < d.vertexCount; ++v) {
        // Without a POSITION element, as with transformed positions, each vertex stands only for
        // itself and faces meet through shared indices alone.
        if (!pos) {
            canon[v] = v;
            continue;
        }
        f32 p[3];
        std::memcpy(p, &d.vertices[static_cast<size_t>(v) * d.stride + pos->offset], 12);
        i64 cell[3];
        // Rounds to the nearest multiple of epsilon. With epsilon 0.1, 0.26 and 0.34 both land in
        // cell 3, while 0.36 lands in cell 4.
        for (int k = 0; k < 3; ++k) cell[k] = epsilon > 0 ? gridCell(std::floor(p[k] / epsilon + 0.5f)) : 0;
        // The key is raw bytes. With epsilon at 0 or below, positions must match bit for bit, so
        // 0.0 and -0.0 count as different.
        std::string key = epsilon > 0 ? std::string(reinterpret_cast<const char*>(cell), sizeof cell)
                                      : std::string(reinterpret_cast<const char*>(p), sizeof p);
        // emplace keeps an existing entry, so the lowest-numbered vertex at a position becomes the
        // canonical one.
        canon[v] = seen.emplace(key, v).first->second;
    }
    std::unordered_map<u64, u32> edges;  // directed edge -> face
    edges.reserve(static_cast<size_t>(d.faces) * 3);
    auto edge = [](u32 a, u32 b) { return static_cast<u64>(a) << 32 | b; };
    // If several faces have the same directed edge, the first one keeps it, because emplace does
    // not overwrite.
    for (u32 f = 0; f < d.faces; ++f)
        for (u32 e = 0; e < 3; ++e)
            edges.emplace(edge(canon[d.indices[f * 3 + e]], canon[d.indices[f * 3 + (e + 1) % 3]]), f);
    for (u32 f = 0; f < d.faces; ++f)
        for (u32 e = 0; e < 3; ++e) {
            // Neighbours with the same winding run along their shared edge in opposite directions.
            // For faces (0,1,2) and (2,1,3), edge 1 of face 0 goes 1 to 2, and the lookup of 2 to
            // 1 finds face 1.
            auto it = edges.find(edge(canon[d.indices[f * 3 + (e + 1) % 3]], canon[d.indices[f * 3 + e]]));
            // A face with repeated corners can find itself here, and that does not count as a
            // neighbour.
            adjacency[f * 3 + e] = it != edges.end() && it->second != f ? it->second : GFXX_ADJACENCY_NONE;
        }
    return HR_OK;
}

namespace {

// A face's corners turned so that the smallest index comes first (the winding is kept).
u64 faceKey(const u32* t) {
    // (5,2,7) and (7,5,2) both turn into (2,7,5) and get one key, while the mirrored (2,5,7) gets
    // another. OptimizeInplace needs this to recognise a face whose corners come back rotated.
    u32 rot = t[0] <= t[1] && t[0] <= t[2] ? 0 : t[1] <= t[2] ? 1 : 2;
    return static_cast<u64>(t[rot]) << 42 ^ static_cast<u64>(t[(rot + 1) % 3]) << 21 ^ t[(rot + 2) % 3];
}

}  // namespace

HResult GfxxMesh::OptimizeInplace(u32 flags, const u32*, u32* adjacencyOut, u32* faceRemap, GfxxBuffer** vertexRemap) {
    Data& d = *data_;
    // The vectors are rebuilt and swapped below, which would leave a pointer from an open lock
    // aimed at old storage.
    if (d.vertexLocked || d.indexLocked || d.attributeLocked) return HR_GFX_INVALIDCALL;
    const u32 faces = d.faces;
    std::vector<u32> order(faces);  // new face -> old face
    for (u32 f = 0; f < faces; ++f) order[f] = f;
    // The stable sort keeps faces of equal attribute in their old order: attributes 1,0,1,0 give
    // the face order 1,3,0,2.
    if (flags & GFXXMESHOPT_ATTRSORT)
        std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return d.attributes[a] < d.attributes[b]; });
    std::vector<u32> indices(d.indices.size()), attributes(faces);
    for (u32 f = 0; f < faces; ++f) {
        for (u32 k = 0; k < 3; ++k) indices[f * 3 + k] = d.indices[order[f] * 3 + k];
        attributes[f] = d.attributes[order[f]];
    }
    std::vector<GfxxAttributeRange> table;
    for (u32 f = 0; f < faces; ++f) {
        // A new range starts wherever the attribute changes. Unsorted attributes 0,0,1,0 give
        // three ranges; sorted, they give two.
        if (table.empty() || table.back().attribId != attributes[f]) table.push_back({attributes[f], f, 0, 0, 0});
        ++table.back().faceCount;
    }
    if (flags & GFXXMESHOPT_VERTEXCACHE) {
        std::vector<u32> cached(indices.size()), newOrder(order);
        for (const GfxxAttributeRange& r : table) {
            const u32* src = &indices[r.faceStart * 3];
            // Runs on one range at a time, so no face moves into another range and the attributes
            // need no reordering afterwards.
            meshopt_optimizeVertexCache(&cached[r.faceStart * 3], src, r.faceCount * 3, d.vertexCount);
            // The faces keep their corners: follow each one to its new place.
            std::unordered_map<u64, std::vector<u32>> faceAt;
            // Identical faces share a key, so each key holds a list. Taking one entry per match
            // uses every old face at most once.
            for (u32 f = 0; f < r.faceCount; ++f) faceAt[faceKey(src + f * 3)].push_back(r.faceStart + f);
            for (u32 f = 0; f < r.faceCount; ++f) {
                std::vector<u32>& from = faceAt[faceKey(&cached[(r.faceStart + f) * 3])];
                if (from.empty()) continue;
                // Goes through order because r.faceStart + f is a place after the sort, while the
                // face remap must name the original face.
                newOrder[r.faceStart + f] = order[from.back()];
                from.pop_back();
            }
        }
        indices.swap(cached);
        order.swap(newOrder);
    }
    std::vector<u32> remap;  // new vertex -> old
    if (!(flags & GFXXMESHOPT_IGNOREVERTS)) {
        const bool split = !(flags & GFXXMESHOPT_DONOTSPLIT);
        // With splitting, each range overwrites these entries with its own copies. That works
        // because a range's indices are rewritten before the next range starts.
        std::vector<u32> placed(d.vertexCount, GFXX_BONE_NONE);  // old -> the last new copy
        std::vector<u32> local(d.vertexCount);
        for (GfxxAttributeRange& r : table) {
            u32* idx = &indices[r.faceStart * 3];
            const u32 count = r.faceCount * 3;
            // local maps each old vertex to its first-use slot within this range, with ~0u for
            // vertices the range does not use; byUse is the inverse.
            const size_t unique = meshopt_optimizeVertexFetchRemap(local.data(), idx, count, d.vertexCount);
            std::vector<u32> byUse(unique);  // first-use slot -> old vertex
            for (u32 v = 0; v < d.vertexCount; ++v)
                if (local[v] != ~0u) byUse[local[v]] = v;
            const u32 base = static_cast<u32>(remap.size());
            for (u32 old : byUse) {
                // If vertex 5 is used by two ranges, splitting stores it twice, once per range.
                // Without splitting, the second range points back to the first copy.
                if (!split && placed[old] != GFXX_BONE_NONE) continue;
                placed[old] = static_cast<u32>(remap.size());
                remap.push_back(old);
            }
            u32 lo = GFXX_BONE_NONE, hi = 0;
            for (u32 i = 0; i < count; ++i) {
                idx[i] = placed[idx[i]];
                lo = std::min(lo, idx[i]);
                hi = std::max(hi, idx[i]);
            }
            // The range covers the lowest to the highest vertex used. Without splitting it can
            // reach back into vertices placed by earlier ranges and overlap them.
            r.vertexStart = count ? lo : base;
            r.vertexCount = count ? hi - lo + 1 : 0;
        }
        std::vector<u8> vertices(remap.size() * d.stride);
        for (size_t v = 0; v < remap.size(); ++v)
            std::memcpy(&vertices[v * d.stride], &d.vertices[static_cast<size_t>(remap[v]) * d.stride], d.stride);
        // Splitting can push the count past what 16-bit indices reach. The check comes before the
        // first swap, so a refusal leaves the mesh as it was.
        if (!(d.options & GFXXMESH_32BIT) && remap.size() > 0x10000) return HR_GFX_INVALIDCALL;
        d.vertices.swap(vertices);
        d.vertexCount = static_cast<u32>(remap.size());
    } else {
        for (GfxxAttributeRange& r : table) {
            // Vertices stay where they are in this branch, so only the span each range uses is
            // measured and the remap is the identity.
            u32 lo = GFXX_BONE_NONE, hi = 0;
            for (u32 i = 0; i < r.faceCount * 3; ++i) {
                lo = std::min(lo, indices[r.faceStart * 3 + i]);
                hi = std::max(hi, indices[r.faceStart * 3 + i]);
            }
            r.vertexStart = lo;
            r.vertexCount = hi - lo + 1;
        }
        remap.resize(d.vertexCount);
        for (u32 v = 0; v < d.vertexCount; ++v) remap[v] = v;
    }
    d.indices.swap(indices);
    d.attributes.swap(attributes);
    // Only sorted faces are sure to give one range per attribute, so the table is stored only
    // then.
    if (flags & GFXXMESHOPT_ATTRSORT) d.table = table;
    d.vbStale = d.ibStale = true;
    if (faceRemap) std::copy(order.begin(), order.end(), faceRemap);
    // Must follow the swaps, as it reads the mesh's current indices and vertices.
    if (adjacencyOut) GenerateAdjacency(0.0f, adjacencyOut);
    return makeBuffer(remap, vertexRemap);
}

HResult GfxxMesh::CloneMeshFVF(u32 options, u32 fvf, GfxDevice* device, GfxxMesh** out) const {
    if (out) *out = nullptr;
    GfxVertexElement decl[GFX_MAX_DECL_LENGTH];
    if (hrFailed(gfxxDeclaratorFromFvf(fvf, decl))) return HR_GFX_INVALIDCALL;
    HResult hr = CloneMesh(options, decl, device, out);
    // CloneMesh derives a code from the layout alone, so the one asked for is put back here.
    if (hrSucceeded(hr)) (*out)->data()->fvf = fvf;
    return hr;
}

HResult GfxxMesh::CloneMesh(u32 options, const GfxVertexElement* decl, GfxDevice* device, GfxxMesh** out) const {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    const Data& from = *data_;
    GfxxMesh* mesh = nullptr;
    HResult hr = gfxxCreateMesh(from.faces, from.vertexCount, options, decl, device, &mesh);
    if (hrFailed(hr)) return hr;
    Data& to = *mesh->data_;
    // Elements are paired by usage and index, not by place, so the layouts may differ in order and
    // offset. A target element with no source keeps the zeros from creation.
    for (u32 i = 0, n = declCount(to.decl); i < n; ++i) {
        const GfxVertexElement& e = to.decl[i];
        const GfxVertexElement* s = findElement(from.decl, e.usage, e.usageIndex);
        if (!s) continue;
        // Copies raw bytes up to the smaller size: a two-float source fills the first 8 bytes of a
        // three-float target and the last float stays 0.
        const u32 bytes = std::min(gfxDeclTypeBytes(e.type), gfxDeclTypeBytes(s->type));
        for (u32 v = 0; v < from.vertexCount; ++v)
            std::memcpy(&to.vertices[static_cast<size_t>(v) * to.stride + e.offset],
                        &from.vertices[static_cast<size_t>(v) * from.stride + s->offset], bytes);
    }
    to.indices = from.indices;
    to.attributes = from.attributes;
    // Still valid in the clone, because neither faces nor vertices are renumbered.
    to.table = from.table;
    *out = mesh;
    return HR_OK;
}

// ---- Welding and cleaning --------------------------------------------------------------------

HResult gfxxWeldVertices(GfxxMesh* mesh, u32, const void*, const u32*, u32* adjacencyOut, u32* faceRemap,
                         GfxxBuffer** vertexRemap) {
    if (!mesh) return HR_GFX_INVALIDCALL;
    GfxxMesh::Data& d = *mesh->data();
    if (d.vertexLocked || d.indexLocked) return HR_GFX_INVALIDCALL;
    std::vector<u32> remap(d.vertexCount);
    // Vertices merge only if all stride bytes are equal, so equal positions with different normals
    // stay apart. Vertices no index uses get ~0u and are dropped.
    const size_t unique = meshopt_generateVertexRemap(remap.data(), d.indices.data(), d.indices.size(),
                                                      d.vertices.data(), d.vertexCount, d.stride);
    std::vector<u8> vertices(unique * d.stride);
    meshopt_remapVertexBuffer(vertices.data(), d.vertices.data(), d.vertexCount, d.stride, remap.data());
    meshopt_remapIndexBuffer(d.indices.data(), d.indices.data(), d.indices.size(), remap.data());
    std::vector<u32> kept(unique);  // new vertex -> its first old vertex
    // Runs backwards so the lowest old vertex is written last: if old 2 and 5 both become new 1,
    // kept[1] is first 5, then 2.
    for (u32 v = d.vertexCount; v-- > 0;)
        if (remap[v] != ~0u) kept[remap[v]] = v;
    d.vertices.swap(vertices);
    d.vertexCount = static_cast<u32>(unique);
    d.vbStale = d.ibStale = true;
    // Welding changes only the vertex numbers; faces are neither moved nor removed, so the face
    // map is the identity.
    if (faceRemap)
        for (u32 f = 0; f < d.faces; ++f) faceRemap[f] = f;
    if (adjacencyOut) mesh->GenerateAdjacency(0.0f, adjacencyOut);
    return makeBuffer(kept, vertexRemap);
}

HResult gfxxCleanMesh(u32, GfxxMesh* in, const u32*, GfxxMesh** out, u32* adjacencyOut, GfxxBuffer** errors) {
    if (errors) *errors = nullptr;
    if (!in || !out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    const GfxxMesh::Data& s = *in->data();
    std::string text;
    u32 outside = 0, degenerate = 0;
    std::vector<u32> keep;
    for (u32 f = 0; f < s.faces; ++f) {
        const u32* t = &s.indices[f * 3];
        // Tested first, so a face that is both out of range and has equal corners counts once, as
        // outside.
        if (t[0] >= s.vertexCount || t[1] >= s.vertexCount || t[2] >= s.vertexCount) {
            ++outside;
        } else if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
            ++degenerate;
        } else {
            keep.push_back(f);
        }
    }
    if (outside) text += "faces with an index outside the vertices: " + std::to_string(outside) + "\n";
    if (degenerate) text += "faces with two equal corners: " + std::to_string(degenerate) + "\n";
    HResult hr = HR_OK;
    // gfxxCreateMesh refuses zero faces, so this case ends here with its own message and a null
    // mesh.
    if (keep.empty()) {
        text += "no faces left\n";
        hr = HR_E_FAIL;
    } else {
        // Every attribute owns its vertices: a vertex met under a second attribute is copied.
        std::vector<u32> source;  // new vertex -> old
        std::unordered_map<u64, u32> copyOf;  // (attribute, old vertex) -> new
        std::vector<u32> indices;
        std::vector<u32> attributes;
        for (u32 f : keep) {
            for (u32 k = 0; k < 3; ++k) {
                u32 v = s.indices[f * 3 + k];
                // The high half holds the attribute and the low half the old vertex, so vertex 7
                // under attributes 0 and 1 gets two new vertices. The proposed number is used only
                // when the pair is new.
                auto [it, fresh] = copyOf.emplace(static_cast<u64>(s.attributes[f]) << 32 | v, static_cast<u32>(source.size()));
                if (fresh) source.push_back(v);
                indices.push_back(it->second);
            }
            attributes.push_back(s.attributes[f]);
        }
        GfxxMesh* mesh = nullptr;
        // Copies can raise the vertex count above 0x10000, in which case creation fails for a
        // 16-bit mesh.
        hr = gfxxCreateMesh(static_cast<u32>(keep.size()), static_cast<u32>(source.size()), s.options, s.decl, s.device, &mesh);
        if (hrSucceeded(hr)) {
            GfxxMesh::Data& d = *mesh->data();
            d.fvf = s.fvf;
            for (size_t v = 0; v < source.size(); ++v)
                std::memcpy(&d.vertices[v * d.stride], &s.vertices[static_cast<size_t>(source[v]) * s.stride], d.stride);
            d.indices.swap(indices);
            d.attributes.swap(attributes);
            // Sized for the faces that were kept, three entries each.
            if (adjacencyOut) mesh->GenerateAdjacency(0.0f, adjacencyOut);
            *out = mesh;
        } else {
            text += "the cleaned mesh could not be made\n";
        }
    }
    // The report also comes with a successful clean if faces were dropped, and stays null when
    // there is nothing to say. Failing to make it does not change the result.
    if (errors && !text.empty() && hrSucceeded(gfxxCreateBuffer(static_cast<u32>(text.size() + 1), errors)))
        std::memcpy((*errors)->GetBufferPointer(), text.c_str(), text.size() + 1);
    return hr;
}

// ---- Skin information --------------------------------------------------------------------------

struct GfxxSkinInfo::Data {
    GfxVertexElement decl[GFX_MAX_DECL_LENGTH];
    // Entry i of a bone's vertex list pairs with entry i of its weight list, so the two are
    // replaced together.
    std::vector<std::vector<u32>> vertices;  // per bone
    std::vector<std::vector<f32>> weights;
};

GfxxSkinInfo::GfxxSkinInfo() : data_(new Data()) {}
GfxxSkinInfo::~GfxxSkinInfo() { delete data_; }

HResult gfxxCreateSkinInfo(u32 vertices, const GfxVertexElement* decl, u32 bones, GfxxSkinInfo** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (!decl) return HR_GFX_INVALIDCALL;
    GfxxSkinInfo* skin = new (std::nothrow) GfxxSkinInfo();
    if (!skin) return HR_E_OUTOFMEMORY;
    const u32 n = declCount(decl);
    std::memcpy(skin->data_->decl, decl, n * sizeof(GfxVertexElement));
    skin->data_->decl[n] = GFXDECL_END;
    skin->data_->vertices.resize(bones);
    skin->data_->weights.resize(bones);
    // The upper limit for SetBoneInfluence, and the vertex count a mesh must have to be converted.
    skin->vertices_ = vertices;
    *out = skin;
    return HR_OK;
}

HResult gfxxCreateSkinInfoFVF(u32 vertices, u32 fvf, u32 bones, GfxxSkinInfo** out) {
    if (out) *out = nullptr;
    GfxVertexElement decl[GFX_MAX_DECL_LENGTH];
    if (hrFailed(gfxxDeclaratorFromFvf(fvf, decl))) return HR_GFX_INVALIDCALL;
    return gfxxCreateSkinInfo(vertices, decl, bones, out);
}

u32 GfxxSkinInfo::GetNumBones() const { return static_cast<u32>(data_->vertices.size()); }

HResult GfxxSkinInfo::SetBoneInfluence(u32 bone, u32 count, const u32* vertices, const f32* weights) {
    // A count of 0 needs no arrays and clears the bone.
    if (bone >= GetNumBones() || (count && (!vertices || !weights))) return HR_GFX_INVALIDCALL;
    // All vertices are checked before anything is stored, so a bad one leaves the bone's old
    // influences in place.
    for (u32 i = 0; i < count; ++i)
        if (vertices[i] >= vertices_) return HR_GFX_INVALIDCALL;
    data_->vertices[bone].assign(vertices, vertices + count);
    data_->weights[bone].assign(weights, weights + count);
    return HR_OK;
}

u32 GfxxSkinInfo::GetNumBoneInfluences(u32 bone) const {
    return bone < GetNumBones() ? static_cast<u32>(data_->vertices[bone].size()) : 0;
}

HResult GfxxSkinInfo::GetBoneInfluence(u32 bone, u32* vertices, f32* weights) const {
    if (bone >= GetNumBones() || !vertices || !weights) return HR_GFX_INVALIDCALL;
    // No sizes are passed in: both arrays need room for GetNumBoneInfluences(bone) entries.
    std::copy(data_->vertices[bone].begin(), data_->vertices[bone].end(), vertices);
    std::copy(data_->weights[bone].begin(), data_->weights[bone].end(), weights);
    return HR_OK;
}

HResult GfxxSkinInfo::ConvertToIndexedBlendedMesh(GfxxMesh* in, u32 options, u32 paletteSize, const u32*,
                                                  u32* adjacencyOut, u32* faceRemap, GfxxBuffer** vertexRemap,
                                                  u32* maxFaceInfluences, u32* combinationCount,
                                                  GfxxBuffer** combinationTable, GfxxMesh** out) {
    if (out) *out = nullptr;
    if (combinationTable) *combinationTable = nullptr;
    // One face can need three different bones, so a smaller palette could not hold every face.
    if (!in || !out || paletteSize < 3) return HR_GFX_INVALIDCALL;
    const GfxxMesh::Data& s = *in->data();
    if (s.vertexCount != vertices_) return HR_GFX_INVALIDCALL;
    // The strongest bone of each vertex.
    std::vector<u32> boneOf(s.vertexCount, GFXX_BONE_NONE);
    // Starts below zero so that a weight of 0 still claims a vertex. The strict comparison gives
    // ties to the lower bone number.
    std::vector<f32> best(s.vertexCount, -1.0f);
    for (u32 b = 0; b < GetNumBones(); ++b)
        for (size_t i = 0; i < data_->vertices[b].size(); ++i) {
            u32 v = data_->vertices[b][i];
            if (data_->weights[b][i] > best[v]) {
                best[v] = data_->weights[b][i];
                boneOf[v] = b;
            }
        }
    struct Combination {
        u32 attribId, faceStart, faceCount;
        std::vector<u32> bones;
    };
    std::vector<Combination> combos;
    for (u32 f = 0; f < s.faces; ++f) {
        u32 need[3];
        u32 n = 0;
        for (u32 k = 0; k < 3; ++k) {
            u32 b = boneOf[s.indices[f * 3 + k]];
            // Each bone is listed once per face, and a vertex without a bone asks for nothing.
            if (b != GFXX_BONE_NONE && std::find(need, need + n, b) == need + n) need[n++] = b;
        }
        // Only the latest combination can take the face, so each one covers a run of consecutive
        // faces and face order is kept.
        bool fits = !combos.empty() && combos.back().attribId == s.attributes[f];
        if (fits) {
            const std::vector<u32>& have = combos.back().bones;
            u32 extra = 0;
            for (u32 i = 0; i < n; ++i) extra += std::find(have.begin(), have.end(), need[i]) == have.end();
            // With a palette of 4, bones {0,1,2} and a face needing {2,3,4}, two bones are extra;
            // 5 exceeds 4, so a new combination starts.
            fits = have.size() + extra <= paletteSize;
        }
        if (!fits) combos.push_back({s.attributes[f], f, 0, {}});
        Combination& c = combos.back();
        for (u32 i = 0; i < n; ++i)
            if (std::find(c.bones.begin(), c.bones.end(), need[i]) == c.bones.end()) c.bones.push_back(need[i]);
        ++c.faceCount;
    }
    // Each combination's own vertices, in first-use order, with the palette slot as index.
    const GfxVertexElement* blend = findElement(s.decl, GFXDECLUSAGE_BLENDINDICES, 0);
    std::vector<u32> source, indices(s.indices.size()), attributes(s.faces);
    std::vector<u32> ranges;  // vertex start, count per combination
    std::vector<u32> at(s.vertexCount);
    for (u32 ci = 0; ci < combos.size(); ++ci) {
        const Combination& c = combos[ci];
        // Cleared for each combination so a vertex shared by two of them is copied, since its bone
        // may sit in a different palette slot in each.
        std::fill(at.begin(), at.end(), GFXX_BONE_NONE);
        const u32 start = static_cast<u32>(source.size());
        for (u32 f = c.faceStart; f < c.faceStart + c.faceCount; ++f) {
            for (u32 k = 0; k < 3; ++k) {
                u32 v = s.indices[f * 3 + k];
                if (at[v] == GFXX_BONE_NONE) {
                    at[v] = static_cast<u32>(source.size());
                    source.push_back(v);
                }
                indices[f * 3 + k] = at[v];
            }
            // The new mesh's attribute is the combination number; the original attribute survives
            // in the combination table.
            attributes[f] = ci;
        }
        ranges.push_back(start);
        ranges.push_back(static_cast<u32>(source.size()) - start);
    }
    GfxxMesh* mesh = nullptr;
    // Options of 0 mean the source mesh's options are taken over.
    HResult hr = gfxxCreateMesh(s.faces, static_cast<u32>(source.size()), options ? options : s.options, s.decl,
                                s.device, &mesh);
    if (hrFailed(hr)) return hr;
    GfxxMesh::Data& d = *mesh->data();
    d.fvf = s.fvf;
    for (u32 ci = 0; ci < combos.size(); ++ci) {
        for (u32 v = ranges[ci * 2]; v < ranges[ci * 2] + ranges[ci * 2 + 1]; ++v) {
            u8* to = &d.vertices[static_cast<size_t>(v) * d.stride];
            std::memcpy(to, &s.vertices[static_cast<size_t>(source[v]) * s.stride], d.stride);
            if (!blend) continue;
            const std::vector<u32>& bones = combos[ci].bones;
            u32 b = boneOf[source[v]];
            auto slot = std::find(bones.begin(), bones.end(), b);
            // Writes the first index byte only; the rest keep the source's values. A vertex
            // without a bone is not found in the list and gets slot 0.
            to[blend->offset] = static_cast<u8>(slot == bones.end() ? 0 : slot - bones.begin());
        }
    }
    d.indices.swap(indices);
    d.attributes.swap(attributes);
    for (u32 ci = 0; ci < combos.size(); ++ci)
        d.table.push_back({ci, combos[ci].faceStart, combos[ci].faceCount, ranges[ci * 2], ranges[ci * 2 + 1]});
    if (combinationTable) {
        // One buffer holds all records followed by all bone lists, paletteSize ids each: two
        // combinations with a palette of 4 take two records and eight ids. The records point into
        // this same buffer, so those pointers last only as long as it does.
        const u32 bytes = static_cast<u32>(combos.size() * (sizeof(GfxxBoneCombination) + paletteSize * 4));
        hr = gfxxCreateBuffer(bytes ? bytes : 4, combinationTable);
        if (hrFailed(hr)) {
            // The new mesh has not been handed out yet, so it must be released here or it would
            // leak.
            mesh->Release();
            return hr;
        }
        auto* table = static_cast<GfxxBoneCombination*>((*combinationTable)->GetBufferPointer());
        u32* ids = reinterpret_cast<u32*>(table + combos.size());
        for (u32 ci = 0; ci < combos.size(); ++ci) {
            table[ci] = {combos[ci].attribId, combos[ci].faceStart, combos[ci].faceCount, ranges[ci * 2],
                         ranges[ci * 2 + 1], ids + ci * paletteSize};
            for (u32 k = 0; k < paletteSize; ++k)
                ids[ci * paletteSize + k] = k < combos[ci].bones.size() ? combos[ci].bones[k] : GFXX_BONE_NONE;
        }
    }
    if (combinationCount) *combinationCount = static_cast<u32>(combos.size());
    // Only the strongest bone of each vertex was kept, hence one influence.
    if (maxFaceInfluences) *maxFaceInfluences = 1;
    if (faceRemap)
        for (u32 f = 0; f < s.faces; ++f) faceRemap[f] = f;
    if (adjacencyOut) mesh->GenerateAdjacency(0.0f, adjacencyOut);
    *out = mesh;
    return makeBuffer(source, vertexRemap);
}
