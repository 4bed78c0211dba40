// Meshes of the host's extension library: vertices, 16- or 32-bit triangle indices and one
// attribute id per face, with the calls that prepare them once for drawing (exact
// welding, adjacency, cleaning for skinning, optimisation with attribute sorting and
// per-range vertex cache and fetch ordering), the attribute table of the sorted ranges,
// skin information with bone influences and the conversion into indexed-blended meshes
// with their bone-combination table, and cloning into another vertex layout.
//
// A mesh keeps its data in memory; its device buffers (GetVertexBuffer, GetIndexBuffer)
// are made on first use and refreshed after a lock.
#pragma once
#include "host/gfxx.h"

// Creation options.
constexpr u32 GFXXMESH_32BIT = 0x001;                 // 32-bit indices, else 16-bit
constexpr u32 GFXXMESH_SYSTEMMEM = 0x110;
constexpr u32 GFXXMESH_MANAGED = 0x220;
constexpr u32 GFXXMESH_SOFTWAREPROCESSING = 0x18000;

// OptimizeInplace flags.
constexpr u32 GFXXMESHOPT_COMPACT = 0x01000000;
constexpr u32 GFXXMESHOPT_ATTRSORT = 0x02000000;
constexpr u32 GFXXMESHOPT_VERTEXCACHE = 0x04000000;
constexpr u32 GFXXMESHOPT_IGNOREVERTS = 0x10000000;   // the vertices keep their order
constexpr u32 GFXXMESHOPT_DONOTSPLIT = 0x20000000;    // a vertex shared by ranges is not copied

// gfxxCleanMesh types.
constexpr u32 GFXXCLEAN_SKINNING = 0x3;

constexpr u32 GFXX_ADJACENCY_NONE = 0xFFFFFFFFu;
constexpr u32 GFXX_BONE_NONE = 0xFFFFFFFFu;

struct GfxxAttributeRange {
    u32 attribId;
    u32 faceStart, faceCount;
    u32 vertexStart, vertexCount;
};

// One subset of an indexed-blended mesh: its faces and vertices, and the bones its palette
// slots stand for (palette size entries, GFXX_BONE_NONE where a slot is unused).
struct GfxxBoneCombination {
    u32 attribId;
    u32 faceStart, faceCount;
    u32 vertexStart, vertexCount;
    u32* boneId;
};

class GfxxMesh : public GfxUnknown {
public:
    u32 GetNumFaces() const;
    u32 GetNumVertices() const;
    u32 GetFVF() const;  // 0 when the layout is no vertex format code
    u32 GetNumBytesPerVertex() const;
    u32 GetOptions() const;
    // GFX_MAX_DECL_LENGTH elements, ending with GFXDECL_END.
    HResult GetDeclaration(GfxVertexElement* out) const;
    // A new meaning for the same bytes: the layout must have the vertex size it has.
    HResult UpdateSemantics(const GfxVertexElement* decl);

    HResult LockVertexBuffer(u32 flags, void** data);
    HResult UnlockVertexBuffer();
    HResult LockIndexBuffer(u32 flags, void** data);
    HResult UnlockIndexBuffer();
    HResult LockAttributeBuffer(u32 flags, u32** data);
    HResult UnlockAttributeBuffer();
    // Each adds a reference for the caller.
    HResult GetVertexBuffer(GfxVertexBuffer** out);
    HResult GetIndexBuffer(GfxIndexBuffer** out);

    // table null: only the count. The table exists after an attribute-sorting optimise.
    HResult GetAttributeTable(GfxxAttributeRange* table, u32* count) const;
    // 3 words per face: the face across each edge (corners 0-1, 1-2, 2-0), or
    // GFXX_ADJACENCY_NONE. Corners match when their positions lie within epsilon.
    HResult GenerateAdjacency(f32 epsilon, u32* adjacency) const;
    // Sorts the faces by attribute (stable) and builds the attribute table; with
    // VERTEXCACHE reorders each range's faces for the vertex cache; unless IGNOREVERTS
    // gives each range its own run of vertices in first-use order (a vertex used by two
    // ranges is copied unless DONOTSPLIT; unused vertices go). faceRemap (faces words):
    // the old face of each new face; vertexRemap: a buffer of the old vertex of each new one.
    HResult OptimizeInplace(u32 flags, const u32* adjacencyIn, u32* adjacencyOut, u32* faceRemap,
                            GfxxBuffer** vertexRemap);
    HResult CloneMeshFVF(u32 options, u32 fvf, GfxDevice* device, GfxxMesh** out) const;
    // Elements are matched by usage and usage index; what the source lacks reads as zero.
    HResult CloneMesh(u32 options, const GfxVertexElement* decl, GfxDevice* device, GfxxMesh** out) const;

    // For the library's own calls.
    struct Data;
    Data* data() const { return data_; }

private:
    friend HResult gfxxCreateMesh(u32, u32, u32, const GfxVertexElement*, GfxDevice*, GfxxMesh**);
    GfxxMesh();
    ~GfxxMesh() override;
    Data* data_;
};

HResult gfxxCreateMesh(u32 faces, u32 vertices, u32 options, const GfxVertexElement* decl, GfxDevice* device,
                       GfxxMesh** out);
HResult gfxxCreateMeshFVF(u32 faces, u32 vertices, u32 options, u32 fvf, GfxDevice* device, GfxxMesh** out);

// Merges vertices whose bytes are equal (the only welding the callers ask for: no
// epsilons, no options) and points the indices at the kept ones; the vertex count drops.
HResult gfxxWeldVertices(GfxxMesh* mesh, u32 flags, const void* epsilons, const u32* adjacencyIn,
                         u32* adjacencyOut, u32* faceRemap, GfxxBuffer** vertexRemap);

// A copy of the mesh fit for skinning: faces with an index outside the vertices or two
// equal corners go (with a line of text in `errors` for each kind), and a vertex used by
// faces of different attributes is copied so that every attribute owns its vertices.
HResult gfxxCleanMesh(u32 type, GfxxMesh* in, const u32* adjacencyIn, GfxxMesh** out, u32* adjacencyOut,
                      GfxxBuffer** errors);

class GfxxSkinInfo : public GfxUnknown {
public:
    u32 GetNumBones() const;
    u32 GetNumVertices() const { return vertices_; }
    HResult SetBoneInfluence(u32 bone, u32 count, const u32* vertices, const f32* weights);
    u32 GetNumBoneInfluences(u32 bone) const;
    HResult GetBoneInfluence(u32 bone, u32* vertices, f32* weights) const;
    // Splits the mesh's faces (in their order, which should be sorted by attribute) into
    // bone combinations of at most paletteSize bones each: a face goes into the current
    // combination of its attribute while the bones of its vertices still fit. Every
    // combination gets its own run of vertices; a vertex's blend index (the UBYTE4 or
    // colour blend-indices element, byte 0) becomes its bone's slot in the palette. The
    // new mesh's attribute of a face is its combination's number. Only one influence per
    // vertex is carried (the strongest): maxFaceInfluences is 1.
    HResult ConvertToIndexedBlendedMesh(GfxxMesh* in, u32 options, u32 paletteSize, const u32* adjacencyIn,
                                        u32* adjacencyOut, u32* faceRemap, GfxxBuffer** vertexRemap,
                                        u32* maxFaceInfluences, u32* combinationCount,
                                        GfxxBuffer** combinationTable, GfxxMesh** out);
    struct Data;
private:
    friend HResult gfxxCreateSkinInfo(u32, const GfxVertexElement*, u32, GfxxSkinInfo**);
    GfxxSkinInfo();
    ~GfxxSkinInfo() override;
    Data* data_;
    u32 vertices_ = 0;
};

HResult gfxxCreateSkinInfo(u32 vertices, const GfxVertexElement* decl, u32 bones, GfxxSkinInfo** out);
HResult gfxxCreateSkinInfoFVF(u32 vertices, u32 fvf, u32 bones, GfxxSkinInfo** out);
