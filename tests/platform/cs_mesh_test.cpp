// Skinned cutscene meshes: strips by group, bones from the group base and the normals'
// bone byte, the cache and the two drawing effects.
#include <gtest/gtest.h>

#include <set>

#include "platform/mesh_fixture.h"
#include "platform/win32_cs_ob.h"

namespace {

// One vertex as the tests state it. Bit 0x8000 of the flags marks a vertex that closes no
// triangle, as the first two of a strip do.
struct CsVertex {
    f32 x, y, z;
    u32 flags;
    u8 bone;
};

// Unpacked arrays in level memory: positions with the flag word as a float, normals with
// the bone byte (bone << 3) in their fourth word.
class CsMeshes : public MeshDevice {
protected:
    // Lays out the arrays the way csMeshBuild reads them: 16 bytes a position, 8 a texture
    // coordinate, 16 a normal. Group k gets number k, and every group shares the same bone base. A
    // strip is a material, its first vertex and its vertex count, so {5, 4, 4} is material 5 on
    // vertices 4 to 7.
    CutsceneModelData* model(const std::vector<CsVertex>& v, const std::vector<std::vector<CsMeshStrip>>& groups,
                             u32 boneBase = 0) {
        auto* m = static_cast<CutsceneModelData*>(memAlloc(sizeof(CutsceneModelData), MEM_LEVEL));
        std::memset(m, 0, sizeof *m);
        auto* pos = static_cast<f32*>(memAlloc(static_cast<u32>(v.size() * 16), MEM_LEVEL));
        auto* uv = static_cast<f32*>(memAlloc(static_cast<u32>(v.size() * 8), MEM_LEVEL));
        auto* nrm = static_cast<u8*>(memAlloc(static_cast<u32>(v.size() * 16), MEM_LEVEL));
        for (size_t i = 0; i < v.size(); ++i) {
            pos[i * 4] = v[i].x;
            pos[i * 4 + 1] = v[i].y;
            pos[i * 4 + 2] = v[i].z;
            // The flag word is converted by value, not copied as bits: 0x8001 is stored as
            // 32769.0, which a float holds exactly.
            pos[i * 4 + 3] = static_cast<f32>(v[i].flags);
            uv[i * 2] = uv[i * 2 + 1] = 0.5f;
            const f32 n[3] = {0, 0, 1};
            std::memcpy(nrm + i * 16, n, 12);
            std::memset(nrm + i * 16 + 12, 0, 4);
            // The bone sits above the low three bits of the byte, so bone 7 is stored as 56 and 31
            // is the largest that fits.
            nrm[i * 16 + 12] = static_cast<u8>(v[i].bone << 3);
        }
        auto* g = static_cast<CsMeshGroup*>(memAlloc(static_cast<u32>(sizeof(CsMeshGroup) * groups.size()), MEM_LEVEL));
        for (size_t k = 0; k < groups.size(); ++k) {
            auto* s = static_cast<CsMeshStrip*>(memAlloc(static_cast<u32>(sizeof(CsMeshStrip) * groups[k].size()), MEM_LEVEL));
            std::memcpy(s, groups[k].data(), sizeof(CsMeshStrip) * groups[k].size());
            g[k] = {static_cast<u32>(k), s, static_cast<u32>(groups[k].size()), 0, boneBase, 0};
        }
        m->positions = reinterpret_cast<u8*>(pos);
        m->uvs = reinterpret_cast<u8*>(uv);
        m->normals = nrm;
        m->groups = g;
        m->groupCount = static_cast<u32>(groups.size());
        m->vertexCount = static_cast<u32>(v.size());
        return m;
    }
    // Two triangles in one strip: the first two vertices carry 0x8000, and each of the last two
    // closes a triangle. The lower edge follows boneA and the upper edge boneB.
    static std::vector<CsVertex> quad(f32 x, u8 boneA, u8 boneB) {
        return {{x, 0, 0, 0x8001, boneA}, {x + 1, 0, 0, 0x8001, boneA}, {x, 1, 0, 1, boneB}, {x + 1, 1, 0, 1, boneB}};
    }
};

TEST_F(CsMeshes, AStripWhoseLastVertexClosesNothingStillMakesItsTriangle) {
    createDevice();
    openLog();
    // Here the third vertex carries 0x8000, so going by the flags alone the strip would have no
    // triangle; the build must still give one face.
    CutsceneModelData* m = model({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0x8000, 0}}, {{{0, 0, 3}}});
    SkinnedMeshRecord* r = csMeshBuild(m, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(logText().find("SkinnedMesh 1 3\n"), std::string::npos) << logText();
    ASSERT_EQ(r->count, 1u);
    EXPECT_EQ(r->combinations[0].faceCount, 1u);
}

TEST_F(CsMeshes, StripsOfOneGroupWithTwoMaterialsKeepTwoIds) {
    createDevice();
    std::vector<CsVertex> v = quad(0, 0, 0);
    std::vector<CsVertex> b = quad(2, 0, 0);
    v.insert(v.end(), b.begin(), b.end());
    // Group 0 is empty so that the strips fall in group 1. The id is the group in the high half
    // and the material in the low half: group 1 with material 3 gives 0x10003. Merging the strips
    // by group alone would lose one of the two.
    CutsceneModelData* m = model(v, {{}, {{3, 0, 4}, {5, 4, 4}}});
    SkinnedMeshRecord* r = csMeshBuild(m, 0);
    ASSERT_NE(r, nullptr);
    std::set<u32> ids;
    for (u32 c = 0; c < r->count; ++c) ids.insert(r->combinations[c].attribId);
    EXPECT_EQ(ids, (std::set<u32>{0x10003u, 0x10005u}));
}

TEST_F(CsMeshes, BonesComeFromTheGroupBaseAndTheBoneByte) {
    createDevice();
    CutsceneModelData* m = model(quad(0, 0, 7), {{{0, 0, 4}}}, 0);
    SkinnedMeshRecord* r = csMeshBuild(m, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->count, 1u);
    std::set<u32> bones;
    // The bone list holds at most 26 entries and ends early at 0xFFFFFFFF. Collecting it in a set
    // leaves the order of the bones open.
    for (u32 k = 0; k < 26 && r->combinations[0].boneId[k] != 0xFFFFFFFFu; ++k) bones.insert(r->combinations[0].boneId[k]);
    EXPECT_EQ(bones, (std::set<u32>{0, 7}));
    CutsceneModelData* based = model(quad(0, 1, 1), {{{0, 0, 4}}}, 10);
    SkinnedMeshRecord* r2 = csMeshBuild(based, 0);
    ASSERT_NE(r2, nullptr);
    // The bone number is the group's base plus the vertex's own bone: 10 + 1 = 11.
    EXPECT_EQ(r2->combinations[0].boneId[0], 11u);
}

TEST_F(CsMeshes, DrawsTheGroupsCombinationsWithTheirEffectAndBones) {
    createDevice();
    std::vector<CsVertex> v = quad(0, 0, 1);
    CutsceneModelData* m = model(v, {{}, {}, {{0, 0, 4}}});
    // The cache is keyed by the model's address: nothing is found before the build, and afterwards
    // the very record that the build returned.
    EXPECT_EQ(csMeshFind(m), nullptr);
    SkinnedMeshRecord* r = csMeshBuild(m, 0);
    ASSERT_EQ(csMeshFind(m), r);
    // Identity matrices that differ only in their x translation, 5 for bone 0 and 6 for bone 1, so
    // a palette entry tells which bone it came from.
    Matrix4 bones[2] = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}}, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 6, 0, 0, 1}}};
    struct Case {
        u32 shadow, group;
        const char* effect;
        size_t draws;
    };
    // The same group is drawn once lit and once for the shadow. Group 1 has no strips, so it must
    // add no draw at all.
    const Case cases[] = {{0, 2, "litdirfillet", 1}, {1, 2, "shadowgen_fillet", 1}, {0, 1, "", 0}};
    for (const Case& c : cases) {
        // The list of draws keeps growing, so each case looks only at those added after this
        // point.
        const size_t from = nullDraws().size();
        csMeshDraw(bones[0].m, r, nullptr, nullptr, c.shadow, c.group);
        std::vector<const NullDraw*> d = drawsOf(from);
        ASSERT_EQ(d.size(), c.draws) << c.effect;
        if (!c.draws) continue;
        EXPECT_EQ(d[0]->effect, c.effect);
        EXPECT_EQ(d[0]->primitiveCount, 2u);
        const f32* palette = d[0]->floats("modelview_fillet");
        ASSERT_NE(palette, nullptr);
        // Element 12 is the x translation of the first palette matrix. Adding the bone id to 5
        // gives the right value whichever bone the build put first.
        EXPECT_FLOAT_EQ(palette[12], 5.0f + static_cast<f32>(r->combinations[0].boneId[0]));
    }
    meshLevelRelease();
    EXPECT_EQ(csMeshFind(m), nullptr);
}

TEST_F(CsMeshes, AStripPastTheVerticesIsRefused) {
    createDevice();
    openLog();
    // The strip begins at vertex 2 and asks for 40, but the model has 4. The build gives up on the
    // whole mesh, logs the vertex count and leaves nothing in the cache.
    CutsceneModelData* m = model(quad(0, 0, 0), {{{0, 2, 40}}});
    EXPECT_EQ(csMeshBuild(m, 0), nullptr);
    EXPECT_NE(logText().find("outside 4"), std::string::npos) << logText();
    EXPECT_EQ(csMeshFind(m), nullptr);
}

}  // namespace
