// The extension library's meshes: welding, adjacency, attribute sorting with per-range
// vertices, cleaning, skin conversion into palettes and cloning between layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "host/gfxx_mesh.h"
#include "host/null_device_helper.h"

namespace {

// The twenty bytes of one vertex, five floats without padding. The helpers copy whole buffers and
// compare vertices bytewise through this struct, so it must keep the size and order that make's
// default fvf, 0x102, gives the mesh.
struct V {  // XYZ | TEX1
    f32 x, y, z, u, v;
};

class GfxxMeshes : public ::testing::Test {
protected:
    void SetUp() override { hostTestNullDevice(64, 64, GfxCaps{}, 0, &output_, &device_); }
    // The device was built on the raw pointer held by output_, so it goes first. A test must
    // release its meshes before it ends, as they were created on this device.
    void TearDown() override {
        device_.reset();
        output_.reset();
    }
    // A mesh of the given vertices, 16-bit indices and attributes.
    GfxxMesh* make(const std::vector<V>& v, const std::vector<u16>& idx, const std::vector<u32>& attr, u32 fvf = 0x102) {
        // Stays null if creation fails. The check below only records a failure, because a fatal
        // assertion cannot be used in a function that returns a value.
        GfxxMesh* m = nullptr;
        // The face count is the number of attributes, one per face, so idx must hold three entries
        // for each of them. With two attributes, for example, six indices are expected.
        EXPECT_EQ(gfxxCreateMeshFVF(static_cast<u32>(attr.size()), static_cast<u32>(v.size()), GFXXMESH_SYSTEMMEM, fvf,
                                    device_.get(), &m),
                  HR_OK);
        void* p = nullptr;
        m->LockVertexBuffer(0, &p);
        std::memcpy(p, v.data(), v.size() * sizeof(V));
        m->UnlockVertexBuffer();
        m->LockIndexBuffer(0, &p);
        // Two bytes per index: the mesh is created without asking for 32-bit indices. A longer idx
        // than three per face would write past the buffer.
        std::memcpy(p, idx.data(), idx.size() * 2);
        m->UnlockIndexBuffer();
        u32* a = nullptr;
        m->LockAttributeBuffer(0, &a);
        std::memcpy(a, attr.data(), attr.size() * 4);
        m->UnlockAttributeBuffer();
        return m;
    }
    // Copies the indices out, so the result stays usable after the unlock and after the mesh is
    // released. It reads them as 16-bit values, which fits only meshes with such indices.
    static std::vector<u16> indices(GfxxMesh* m) {
        void* p = nullptr;
        m->LockIndexBuffer(GFXLOCK_READONLY, &p);
        std::vector<u16> out(static_cast<u16*>(p), static_cast<u16*>(p) + m->GetNumFaces() * 3);
        m->UnlockIndexBuffer();
        return out;
    }
    // The same for the vertices. The cast is right only for a mesh laid out like V; clones with a
    // normal and skinned meshes are read by hand in their tests.
    static std::vector<V> vertices(GfxxMesh* m) {
        void* p = nullptr;
        m->LockVertexBuffer(GFXLOCK_READONLY, &p);
        std::vector<V> out(static_cast<V*>(p), static_cast<V*>(p) + m->GetNumVertices());
        m->UnlockVertexBuffer();
        return out;
    }
    std::unique_ptr<GfxOutput> output_;
    std::unique_ptr<GfxDevice> device_;
};

// Two triangles of a quad as four separate corners each: six vertices, two of them twice.
const std::vector<V> QUAD = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1},
                             {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};

// Of QUAD's two repeated corners, 3 is made to differ from 1 while 5 still equals 2, so exactly
// one vertex disappears: six become five.
TEST_F(GfxxMeshes, WeldingMergesEqualVerticesOnly) {
    std::vector<V> v = QUAD;
    v[3].u = 0.5f;  // same place, another texture coordinate: kept apart
    GfxxMesh* m = make(v, {0, 1, 2, 3, 4, 5}, {0, 0});
    GfxxBuffer* remap = nullptr;
    ASSERT_EQ(gfxxWeldVertices(m, 0, nullptr, nullptr, nullptr, nullptr, &remap), HR_OK);
    EXPECT_EQ(m->GetNumVertices(), 5u);
    const std::vector<u16> idx = indices(m);
    const std::vector<V> w = vertices(m);
    // Welding may move vertices, so each corner is looked up through the new index and compared
    // with the vertex it had before. Corner i started as vertex i, which makes v[i] the expected
    // value.
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&w[idx[i]], &v[i], sizeof(V)), 0) << i;
    ASSERT_NE(remap, nullptr);
    // One four-byte entry for each vertex that is left, not for each of the original six.
    EXPECT_EQ(remap->GetBufferSize(), 5u * 4);
    remap->Release();
    m->Release();
}

// Entry face * 3 + edge names the neighbouring face, where edge k runs from corner k to the next
// one and edge 2 closes the triangle.
TEST_F(GfxxMeshes, AdjacencyFindsTheFaceAcrossEachEdge) {
    GfxxMesh* m = make(QUAD, {0, 1, 2, 3, 4, 5}, {0, 0});
    u32 adj[6];
    // An epsilon of zero joins only equal positions. The two faces share no index at all, so a
    // match can come only from the coordinates.
    ASSERT_EQ(m->GenerateAdjacency(0.0f, adj), HR_OK);
    // Edge 1-2 of face 0 is edge 2-0 (5-3) of face 1, by position.
    EXPECT_EQ(adj[1], 1u);
    EXPECT_EQ(adj[5], 0u);
    // Edge 0-1 lies on the outline of the quad, and a border edge gets the marker instead of a
    // face number.
    EXPECT_EQ(adj[0], GFXX_ADJACENCY_NONE);
    m->Release();
}

// Positions far outside the grid's range, or not numbers, fall into the last cells (or cell
// 0) instead of being converted out of range; the ordinary corners still meet.
TEST_F(GfxxMeshes, AdjacencyOnAGridTakesPositionsOutsideItsRange) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        const char* what;
        f32 x;
    };
    const Case cases[] = {{"huge", 1.5e23f}, {"huge negative", -3e30f}, {"not a number", nan},
                          {"infinite", std::numeric_limits<f32>::infinity()}};
    for (const Case& c : cases) {
        std::vector<V> v = QUAD;
        // Vertex 4 is not on the shared edge, so the expected neighbours are the same as for the
        // plain quad, whatever value x takes.
        v[4].x = c.x;  // the far corner of face 1 only
        GfxxMesh* m = make(v, {0, 1, 2, 3, 4, 5}, {0, 0});
        u32 adj[6];
        // Unlike the test above this passes a positive epsilon, so positions are matched by
        // nearness.
        ASSERT_EQ(m->GenerateAdjacency(0.001f, adj), HR_OK) << c.what;
        EXPECT_EQ(adj[1], 1u) << c.what;
        EXPECT_EQ(adj[5], 0u) << c.what;
        m->Release();
    }
}

// Sorting puts the face of attribute 2 before the two of attribute 5. When splitting is allowed, a
// vertex used by both ranges is duplicated: the first needs 0, 2, 3 and the second 0, 1, 2, 3, 4,
// which makes eight.
TEST_F(GfxxMeshes, AttributeSortGivesEachRangeItsOwnVertices) {
    // Three faces sharing vertex 0, attributes 5, 2, 5.
    const std::vector<V> v = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {2, 2, 0, 0, 0}};
    struct Case {
        const char* what;
        u32 flags;
        u32 vertices;
    };
    const Case cases[] = {
        {"split", GFXXMESHOPT_ATTRSORT | GFXXMESHOPT_VERTEXCACHE, 8},  // 3 + 5
        {"without splitting", GFXXMESHOPT_ATTRSORT | GFXXMESHOPT_DONOTSPLIT, 5},
        {"vertices kept", GFXXMESHOPT_ATTRSORT | GFXXMESHOPT_IGNOREVERTS | GFXXMESHOPT_DONOTSPLIT, 5},
    };
    for (const Case& c : cases) {
        GfxxMesh* m = make(v, {0, 1, 2, 0, 2, 3, 0, 3, 4}, {5, 2, 5});
        u32 faceRemap[3];
        ASSERT_EQ(m->OptimizeInplace(c.flags, nullptr, nullptr, faceRemap, nullptr), HR_OK) << c.what;
        EXPECT_EQ(m->GetNumVertices(), c.vertices) << c.what;
        u32 n = 0;
        // A null table asks only for the number of ranges. The second call then fills an array
        // that is known to be large enough, hence the fatal check between them.
        m->GetAttributeTable(nullptr, &n);
        ASSERT_EQ(n, 2u) << c.what;
        GfxxAttributeRange t[2];
        m->GetAttributeTable(t, &n);
        EXPECT_EQ(t[0].attribId, 2u);
        EXPECT_EQ(t[0].faceCount, 1u);
        EXPECT_EQ(t[1].attribId, 5u);
        EXPECT_EQ(t[1].faceStart, 1u);
        EXPECT_EQ(t[1].faceCount, 2u);
        // The remap is indexed by new position and holds the old face: the face now in front was
        // number 1 in the source.
        EXPECT_EQ(faceRemap[0], 1u) << c.what;
        // Every index of a range lies inside the range's vertices, and the faces keep
        // their corners.
        const std::vector<u16> idx = indices(m);
        const std::vector<V> w = vertices(m);
        // A draw call passes a range's vertexStart and vertexCount along, so an index outside them
        // would break it. This has to hold in the unsplit cases too, where the vertex spans of two
        // ranges may overlap.
        for (const GfxxAttributeRange& r : t)
            for (u32 i = r.faceStart * 3; i < (r.faceStart + r.faceCount) * 3; ++i) {
                EXPECT_GE(idx[i], r.vertexStart) << c.what;
                EXPECT_LT(idx[i], r.vertexStart + r.vertexCount) << c.what;
            }
        // Each face becomes a key of its six corner coordinates. The source faces differ from each
        // other, so a face written twice over another would leave fewer than three keys.
        std::set<std::vector<f32>> faces;
        for (u32 f = 0; f < 3; ++f) {
            std::vector<f32> key;
            for (u32 k = 0; k < 3; ++k) key.insert(key.end(), {w[idx[f * 3 + k]].x, w[idx[f * 3 + k]].y});
            faces.insert(key);
        }
        EXPECT_EQ(faces.size(), 3u);
        m->Release();
    }
}

TEST_F(GfxxMeshes, CleaningDropsBadFacesAndSplitsVerticesByAttribute) {
    // Face 0 is good, face 1 uses vertex 1 twice, and face 2 names vertex 9 of a mesh that has
    // six. Each bad face fails for one reason only, so both counts in the report must be 1.
    GfxxMesh* m = make(QUAD, {0, 1, 2, 1, 1, 2, 0, 2, 9}, {0, 1, 1});
    GfxxMesh* clean = nullptr;
    GfxxBuffer* errors = nullptr;
    ASSERT_EQ(gfxxCleanMesh(GFXXCLEAN_SKINNING, m, nullptr, &clean, nullptr, &errors), HR_OK);
    ASSERT_NE(clean, nullptr);
    EXPECT_EQ(clean->GetNumFaces(), 1u);
    ASSERT_NE(errors, nullptr);
    const std::string text = static_cast<const char*>(errors->GetBufferPointer());
    EXPECT_NE(text.find("outside the vertices: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("two equal corners: 1"), std::string::npos) << text;
    errors->Release();
    clean->Release();
    // Two faces of different attributes sharing two corners: four vertices become six.
    GfxxMesh* shared = make(QUAD, {0, 1, 2, 1, 4, 2}, {0, 1});
    // The pointer is reused, which is why the first result was released before. Passing null for
    // the report is allowed.
    ASSERT_EQ(gfxxCleanMesh(GFXXCLEAN_SKINNING, shared, nullptr, &clean, nullptr, nullptr), HR_OK);
    EXPECT_EQ(clean->GetNumVertices(), 6u);
    clean->Release();
    shared->Release();
    m->Release();
}

TEST_F(GfxxMeshes, SkinConversionKeepsEveryCombinationWithinItsPalette) {
    // 40 triangles, triangle t bound to bone t: a palette of 26 cannot hold them all.
    const u32 fvf = FVF_XYZB1 | FVF_LASTBETA_UBYTE4 | FVF_TEX1;
    // Matches the fvf above: position, four blend indices packed into one word, then the texture
    // coordinate. With a single influence no weight is stored.
    struct SV {
        f32 x, y, z;
        u32 bone;
        f32 u, v;
    };
    std::vector<SV> v;
    std::vector<u16> idx;
    for (u32 t = 0; t < 40; ++t)
        for (u32 k = 0; k < 3; ++k) {
            // The bone number stays below 40, so it fits the lowest byte of the packed word and
            // the other three indices are zero. The x coordinate also carries t.
            v.push_back({static_cast<f32>(t), static_cast<f32>(k), 0, t, 0, 0});
            idx.push_back(static_cast<u16>(t * 3 + k));
        }
    GfxxMesh* m = nullptr;
    ASSERT_EQ(gfxxCreateMeshFVF(40, 120, GFXXMESH_SYSTEMMEM, fvf, device_.get(), &m), HR_OK);
    void* p = nullptr;
    m->LockVertexBuffer(0, &p);
    std::memcpy(p, v.data(), v.size() * sizeof(SV));
    m->UnlockVertexBuffer();
    m->LockIndexBuffer(0, &p);
    std::memcpy(p, idx.data(), idx.size() * 2);
    m->UnlockIndexBuffer();
    GfxxSkinInfo* skin = nullptr;
    ASSERT_EQ(gfxxCreateSkinInfoFVF(120, fvf, 40, &skin), HR_OK);
    // Bone b fully owns the three vertices of triangle b, so every face needs exactly one bone and
    // no two faces share any.
    for (u32 b = 0; b < 40; ++b) {
        const u32 verts[3] = {b * 3, b * 3 + 1, b * 3 + 2};
        const f32 w[3] = {1, 1, 1};
        ASSERT_EQ(skin->SetBoneInfluence(b, 3, verts, w), HR_OK);
    }
    // Vertex 500 does not exist in a skin of 120 vertices; the call has to refuse it.
    const u32 outside[1] = {500};
    const f32 one[1] = {1};
    EXPECT_EQ(skin->SetBoneInfluence(0, 1, outside, one), HR_GFX_INVALIDCALL);
    GfxxMesh* blended = nullptr;
    GfxxBuffer* table = nullptr;
    u32 count = 0, influences = 0;
    ASSERT_EQ(skin->ConvertToIndexedBlendedMesh(m, 0, 26, nullptr, nullptr, nullptr, nullptr, &influences, &count, &table,
                                                &blended),
              HR_OK);
    // Forty bones at no more than 26 per palette need two combinations, of 26 and 14 faces.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(influences, 1u);
    const auto* c = static_cast<const GfxxBoneCombination*>(table->GetBufferPointer());
    EXPECT_EQ(c[0].faceCount, 26u);
    EXPECT_EQ(c[1].faceStart, 26u);
    // The table keeps the original bone numbers: slot 0 of the second palette stands for bone 26.
    // Bones 26 to 39 fill slots 0 to 13, so slot 14 is the first empty one.
    EXPECT_EQ(c[1].boneId[0], 26u);
    EXPECT_EQ(c[1].boneId[14], GFXX_BONE_NONE);
    // Blend indices are palette slots now: the first vertex of combination 1 uses slot 0.
    blended->LockVertexBuffer(GFXLOCK_READONLY, &p);
    const SV* out = static_cast<const SV*>(p);
    EXPECT_EQ(out[c[1].vertexStart].bone & 0xFF, 0u);
    // Vertex 5 is the last corner of triangle 1, whose bone 1 sits in slot 1 of the first palette.
    // Only the low byte is compared, as it is the one index in use.
    EXPECT_EQ(out[c[0].vertexStart + 5].bone & 0xFF, 1u);
    blended->UnlockVertexBuffer();
    table->Release();
    blended->Release();
    skin->Release();
    m->Release();
}

TEST_F(GfxxMeshes, ClonesCarryWhatTheNewLayoutShares) {
    GfxxMesh* m = make(QUAD, {0, 1, 2, 3, 4, 5}, {3, 3});
    GfxxMesh* clone = nullptr;
    ASSERT_EQ(m->CloneMeshFVF(GFXXMESH_MANAGED, FVF_XYZ | FVF_NORMAL | FVF_TEX1, device_.get(), &clone), HR_OK);
    // Twelve bytes of position, twelve of normal and eight of texture coordinate.
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 32u);
    void* p = nullptr;
    clone->LockVertexBuffer(GFXLOCK_READONLY, &p);
    const f32* f = static_cast<const f32*>(p);
    // Vertex 4 starts at float 32, eight floats to a vertex. The source has u at float 3 of its
    // vertex and the clone at float 6, so the copy must go by element and not by offset.
    EXPECT_FLOAT_EQ(f[8 * 4 + 0], 1.0f);   // vertex 4: x
    EXPECT_FLOAT_EQ(f[8 * 4 + 3], 0.0f);   // no normal in the source
    EXPECT_FLOAT_EQ(f[8 * 4 + 6], 1.0f);   // u
    clone->UnlockVertexBuffer();
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    ASSERT_EQ(clone->GetVertexBuffer(&vb), HR_OK);
    ASSERT_EQ(clone->GetIndexBuffer(&ib), HR_OK);
    // The buffers behind the mesh have its exact size, without spare room. Each getter's reference
    // is released separately from the clone.
    EXPECT_EQ(vb->length(), 6u * 32);
    EXPECT_EQ(ib->format(), GFXFMT_INDEX16);
    vb->Release();
    ib->Release();
    clone->Release();
    m->Release();
    // 16-bit meshes refuse more vertices than their indices reach.
    GfxxMesh* big = nullptr;
    // 0x10001 is 65537 vertices, while a 16-bit index can name at most 65536.
    EXPECT_EQ(gfxxCreateMeshFVF(1, 0x10001, GFXXMESH_SYSTEMMEM, 0x102, device_.get(), &big), HR_GFX_INVALIDCALL);
    EXPECT_EQ(big, nullptr);
}

}  // namespace
