// Device meshes for models: strip conversion, attribute ranges, vertex formats, welding,
// the skinned variants with their palettes, drawing by primitive kind, and the level's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/preload.h"
#include "datakit/figure.h"
#include "host/gfxx_mesh.h"
#include "model/obtexture.h"
#include "platform/mesh_fixture.h"
#include "platform/tempdir.h"
#include "platform/win32_mesh_internal.h"

namespace {

using datakit::ModelDesc;
using datakit::ModelPartDesc;

// Vertex i closes the triangle i-2, i-1, i unless its flag word has 0x8000, and the first two
// vertices have too few before them to close one. Bit 0 picks the winding: in the first case
// vertex 4 gives 3, 2, 4 and vertex 5 gives 3, 4, 5, while with the bit clear vertex 2 gives 0, 1,
// 2 and vertex 3 gives 2, 1, 3.
TEST(MeshStrips, TrianglesFollowTheFlagWords) {
    struct Case {
        const char* what;
        std::vector<u32> flags;
        std::vector<u32> triangles;
    };
    const Case cases[] = {
        {"a restart inside the strip", {1, 1, 0x8001, 0x8001, 1, 1}, {3, 2, 4, 3, 4, 5}},
        {"winding bit clear flips every triangle", {0, 0, 0, 0}, {0, 1, 2, 2, 1, 3}},
        {"winding bit set", {1, 1, 1, 1}, {1, 0, 2, 1, 2, 3}},
        {"every vertex closes nothing", {0x8000, 0x8000, 0x8000}, {}},
        {"too short", {1, 1}, {}},
    };
    for (const Case& c : cases) {
        std::vector<u32> out;
        meshStripTriangles(c.flags.data(), static_cast<u32>(c.flags.size()), out);
        EXPECT_EQ(out, c.triangles) << c.what;
    }
}

// Two parts: part 0 with two primitives of material 0 and a continuation, and one of
// material 1 and kind 3 in pass 1; part 1 with one kind-8 primitive.
ModelDesc twoPartModel(bool normals, bool colours) {
    ModelDesc m;
    m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}, {-1, OB_MAT_TEXTURE_INDEX, 0}};
    ModelPartDesc p0;
    p0.normals = normals;
    p0.colours = colours;
    p0.passes[0].push_back(datakit::stripPrimitive(0, 0, datakit::quadStrip({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0x10203040u)));
    // A material of -1000 marks a continuation: the primitive carries on with the material of the
    // one before it, so it must not come first in its list.
    p0.passes[0].push_back(datakit::stripPrimitive(-1000, 0, datakit::quadStrip({2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}, 0x10203040u)));
    p0.passes[1].push_back(datakit::stripPrimitive(1, 3, datakit::quadStrip({0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, 0x10203040u)));
    // The copy takes over the normals and colours settings. The passes must be emptied after it,
    // or part 1 would repeat the three primitives of part 0.
    ModelPartDesc p1 = p0;
    p1.passes = {};
    p1.bone = 1;
    p1.passes[0].push_back(datakit::stripPrimitive(1, 8, datakit::quadStrip({0, 2, 0}, {1, 2, 0}, {1, 3, 0}, {0, 3, 0}, 0x10203040u)));
    m.parts = {p0, p1};
    m.skin = 0;
    return m;
}

class Meshes : public MeshDevice {};

// The expected log line gives triangles first, then vertices: 4 strips of 4 vertices make 4 * 2 =
// 8 triangles and 16 vertices. Without welding the vertex count stays the plain sum over the
// strips.
TEST_F(Meshes, AttributeRangesCarryPartPassKindAndMaterial) {
    createDevice();
    openLog();
    ModelHeader* h = place(twoPartModel(true, true));
    MeshRecord* r = meshBuildForModel(h);
    ASSERT_NE(r, nullptr);
    // 4 primitives of 4 vertices, 2 triangles each; not welded.
    const std::string log = logText();
    EXPECT_NE(log.find("Mesh 8 16\n"), std::string::npos) << log;
    EXPECT_NE(log.find("not vopt\n"), std::string::npos) << log;
    std::set<u32> ids;
    u32 faces = 0;
    for (u32 k = 0; k < r->count; ++k) {
        ids.insert(r->table[k].attribId);
        faces += r->table[k].faceCount;
        // Ranges must follow one another in the index data without gap or overlap. Together with
        // the sum of 8 faces below, this shows that no triangle is lost or counted twice.
        if (k > 0) {
            EXPECT_EQ(r->table[k].faceStart, r->table[k - 1].faceStart + r->table[k - 1].faceCount);
        }
    }
    EXPECT_EQ(faces, 8u);
    // The continuation shares the range of the primitive before it.
    const std::set<u32> want = {meshRigidAttribute(0, 0, 0, 0), meshRigidAttribute(3, 1, 0, 1),
                                meshRigidAttribute(8, 0, 1, 1)};
    EXPECT_EQ(ids, want);
    // Kind 8 asks for the blend-index layout.
    EXPECT_EQ(r->mesh->GetFVF(), FVF_XYZB1 | FVF_LASTBETA_D3DCOLOR | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1);
}

// The vertex format is chosen from three things: the part's normals setting, its colours setting
// and the primitive kind. The table varies them over one and the same quad, so a difference in
// format can come from nowhere else.
TEST_F(Meshes, TheVertexFormatFollowsWhatThePassesHave) {
    createDevice();
    struct Case {
        const char* what;
        bool normals, colours;
        i8 kind;
        // These are Direct3D vertex format bits: 0x002 position, 0x010 normal, 0x040 diffuse
        // colour, 0x100 one set of texture coordinates. Blending kinds use 0x006, a position with
        // one blend slot, and 0x8000, which makes that slot packed bone indices. Kind 8 with both
        // is thus 0x8000 + 0x100 + 0x040 + 0x010 + 0x006 = 0x8156.
        u32 fvf;
    };
    const Case cases[] = {
        {"neither normals nor colours", false, false, 0, 0x102},
        {"normals", true, false, 0, 0x112},
        {"colours", false, true, 0, 0x142},
        {"kind 4 blends between bones", false, false, 4, 0x8106},
        {"kind 8 with both", true, true, 8, 0x8156},
    };
    for (const Case& c : cases) {
        ModelDesc m;
        m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
        ModelPartDesc p;
        p.normals = c.normals;
        p.colours = c.colours;
        p.passes[0].push_back(datakit::stripPrimitive(0, c.kind, datakit::quadStrip({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0x7F7F7F7Fu)));
        m.parts = {p};
        MeshRecord* r = meshBuildForModel(place(m));
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(r->mesh->GetFVF(), c.fvf) << c.what;
    }
}

// Two log lines are expected, one with the counts before welding and one after. The 4 strips have
// 4 * 10 = 40 vertices; their 3 inner seams share 5 vertices each, so 40 - 15 = 25 remain, while
// the 32 triangles stay.
TEST_F(Meshes, PackedModelsAreWeldedAndOptimised) {
    createDevice();
    openLog();
    ModelDesc m = datakit::gridModel(4, 4, 2, 2, true);
    textureIndexMaterials(m, 2);
    MeshRecord* r = meshBuildForModel(place(m));
    ASSERT_NE(r, nullptr);
    const std::string log = logText();
    // 4 strips of 10 vertices, 8 triangles each; welding joins the rows' shared edges.
    EXPECT_NE(log.find("Mesh 32 40\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Mesh 32 25\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("not vopt"), std::string::npos);
    // Each range owns its own run of vertices.
    for (u32 k = 0; k < r->count; ++k)
        for (u32 j = k + 1; j < r->count; ++j) {
            const MeshAttributeRange &a = r->table[k], &b = r->table[j];
            // Two runs are disjoint when either one ends at or before the start of the other. Runs
            // that merely touch pass, since the end is exclusive.
            EXPECT_TRUE(a.vertexStart + a.vertexCount <= b.vertexStart || b.vertexStart + b.vertexCount <= a.vertexStart);
        }
}

// A model with bad data ends up without a record, and the log names the offending value. Each case
// breaks one rule: a material index of 5 with a list of 1, a continuation as the first primitive,
// and kind 12 where 9 is the highest.
TEST_F(Meshes, ModelDataThatDoesNotFitBuildsNoMesh) {
    createDevice();
    struct Case {
        const char* what;
        int material;
        i8 kind;
        const char* logged;
    };
    const Case cases[] = {
        {"a material past the list", 5, 0, "material 5 outside 1"},
        {"a continuation of nothing", -1000, 0, "continues nothing"},
        {"a kind above 9", 0, 12, "of kind 12"},
    };
    for (const Case& c : cases) {
        openLog();
        ModelDesc m;
        m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
        ModelPartDesc p;
        p.passes[0].push_back(datakit::stripPrimitive(c.material, c.kind, datakit::quadStrip({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0)));
        m.parts = {p};
        ModelHeader* h = place(m);
        // The second argument chooses what is built: 0 is used here for the rigid mesh, and the
        // skinned tests pass 1 and then ask for meshSkinnedOfModel.
        meshCreateForModel(h, 0);
        EXPECT_EQ(meshOfModel(h), nullptr) << c.what;
        EXPECT_NE(logText().find(c.logged), std::string::npos) << c.what << ": " << logText();
    }
}

// The chain has 30 bones but a palette holds 26, so one draw cannot reach them all and at least
// two combinations are needed. A bone may appear in several combinations; collecting the numbers
// in a set still gives 30 when none was left out.
TEST_F(Meshes, ASkinnedModelWithMoreBonesThanAPaletteSplitsIntoCombinations) {
    createDevice();
    ModelDesc m = datakit::skinnedChainModel(30, 0.2f);
    textureIndexMaterials(m, 2);
    ModelHeader* h = place(m);
    meshCreateForModel(h, 1);
    SkinnedMeshRecord* s = meshSkinnedOfModel(h, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->paletteSize, 26u);
    EXPECT_GE(s->count, 2u);
    std::set<u32> bones;
    for (u32 c = 0; c < s->count; ++c) {
        u32 used = 0;
        while (used < 26 && s->combinations[c].boneId[used] != 0xFFFFFFFFu) bones.insert(s->combinations[c].boneId[used++]);
        EXPECT_GE(used, 1u);
        // Used slots stand at the front and the rest hold 0xFFFFFFFF. A gap in the middle would
        // end the count above too early, and this loop would then find the bone behind the gap.
        for (u32 k = used; k < 26; ++k) EXPECT_EQ(s->combinations[c].boneId[k], 0xFFFFFFFFu);
    }
    EXPECT_EQ(bones.size(), 30u);
    // Variant 1 keeps only the part masks: every combination's low half is 0.
    SkinnedMeshRecord* v1 = meshSkinnedOfModel(h, 1);
    ASSERT_NE(v1, nullptr);
    for (u32 c = 0; c < v1->count; ++c) EXPECT_EQ(v1->combinations[c].attribId & 0xFFFF, 0u);
}

TEST_F(Meshes, AFilletNamingAPartWithoutABoneIsRefused) {
    createDevice();
    openLog();
    ModelDesc m = datakit::skinnedChainModel(3, 0.2f);
    m.parts.back().child = 9;
    ModelHeader* h = place(m);
    // The builder is called directly, so the null result is its own answer. The log line must name
    // the part number from the fillet's child field, 9 in this case.
    EXPECT_EQ(meshBuildSkinned(h, 0), nullptr);
    EXPECT_NE(logText().find("blends with part 9"), std::string::npos);
}

// A skinned mesh holds the whole model, so the call for part 0 draws everything, with one draw for
// each bone combination. A call for another part has to draw nothing, otherwise the model would
// come out again for every part.
TEST_F(Meshes, SkinnedDrawingDrawsTheWholeModelForPartZeroOnly) {
    createDevice();
    ModelDesc m = datakit::skinnedChainModel(30, 0.2f);
    textureIndexMaterials(m, 2);
    ModelHeader* h = place(m);
    ModelInstance* inst = instance(h, 30);
    meshCreateForModel(h, 1);
    SkinnedMeshRecord* s = meshSkinnedOfModel(h, 0);
    ASSERT_NE(s, nullptr);

    // This mark is kept for both calls that follow: the call for part 3 adds no draw, so whatever
    // lies after the mark at the second check belongs to part 0.
    size_t from = nullDraws().size();
    meshDrawPart(inst, 3, 0, 0, 0);
    EXPECT_TRUE(drawsOf(from).empty());
    meshDrawPart(inst, 0, 0, 0, 0);
    std::vector<const NullDraw*> d = drawsOf(from, "litfillet");
    EXPECT_EQ(d.size(), s->count);
    u32 faces = 0;
    for (const NullDraw* x : d) faces += x->primitiveCount;
    EXPECT_EQ(faces, 30u * 12 + 2u);  // 30 boxes and the fillet
    // The palette entries are the bones' matrices: slot k holds bone boneId[k] (x = bone).
    const f32* palette = d[0]->floats("modelview_fillet");
    ASSERT_NE(palette, nullptr);
    EXPECT_FLOAT_EQ(palette[16 * 1 + 12], static_cast<f32>(s->combinations[0].boneId[1]));

    // With skinned drawing off, the same call for part 3 that drew nothing before now draws that
    // part by itself: one box, 6 sides of 2 triangles, 12 in all.
    meshSetSkinnedDrawing(0);
    from = nullDraws().size();
    meshDrawPart(inst, 3, 0, 0, 0);
    d = drawsOf(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->primitiveCount, 12u);
    EXPECT_EQ(d[0]->effect, "litfillet");
}

// The people's figure loaded as the game loads it: its texture row names the clothes' texture,
// which the texture pass reads by id with its whole mip chain, and the skinned draw binds it;
// each vertex of the 36-byte layout samples the centre of one of the clothes' cells.
TEST_F(Meshes, SkinnedFigureDrawsItsClothesTexture) {
    createDevice();
    TempDir dir;
    ASSERT_TRUE(datakit::writeFigureTexture("."));
    ASSERT_TRUE(datakit::writeModelFile(datakit::figureModelFile(), datakit::figureModel()));
    // The hooks are global, so they are put back once both preload passes have run. No ASSERT
    // stands between the change and the restore; one that failed there would leave the function
    // and let the changed hook reach later tests.
    const PreloadHooks saved = preloadHooks;
    preloadHooks.modelLoaded = obPreparePreloadedModel;
    preloadReset();
    preloadAddModel(datakit::FIGURE_MODEL_NAME, nullptr);
    preloadExec();
    preloadPass2Exec();
    preloadHooks = saved;
    ModelHeader* h = obLoad(datakit::FIGURE_MODEL_NAME);
    ASSERT_NE(h, nullptr);
    const TextureEntry* e = emGetEntry(static_cast<i32>(h->textureRows[0].texture));
    ASSERT_TRUE(e && e->texture);
    EXPECT_EQ(e->id, static_cast<i32>(datakit::FIGURE_TEXTURE_ID));
    // Five levels make a complete chain for a longest side of 16: 16, 8, 4, 2, 1.
    EXPECT_EQ(e->texture->GetLevelCount(), 5u);

    ModelInstance* inst = instance(h, datakit::FIGURE_BONES);
    meshCreateForModel(h, 1);
    ASSERT_NE(meshSkinnedOfModel(h, 0), nullptr);
    const size_t from = nullDraws().size();
    meshDrawPart(inst, 0, 0, 0, 0);
    const std::vector<const NullDraw*> d = drawsOf(from, "litfillet");
    ASSERT_FALSE(d.empty());
    std::set<std::pair<f32, f32>> cells;
    for (const NullDraw* x : d) {
        EXPECT_EQ(x->textures[0], e->texture.get());
        // This is an ASSERT because the offsets below depend on it: the texture coordinates are
        // the last two floats of the 36 bytes, at 28 and 32. With another stride they would read
        // other data.
        ASSERT_EQ(x->stride, 36u);
        for (u32 i = 0; i < x->vertexCount; ++i)
            cells.insert({x->vertexFloat(x->firstVertex + i, 28), x->vertexFloat(x->firstVertex + i, 32)});
    }
    std::set<std::pair<f32, f32>> clothes;
    for (i32 c = 0; c < datakit::FIGURE_CLOTHS; ++c) {
        const std::array<float, 2> uv = datakit::figureClothUv(c);
        clothes.insert({uv[0], uv[1]});
    }
    // Equality of the sets checks both directions: every cell of the clothes is used by some
    // vertex, and no vertex samples elsewhere. The floats are compared exactly, so the coordinates
    // must come through file, loader and mesh unchanged.
    EXPECT_EQ(cells, clothes);
}

// The kind selects the effect, and blend mode 16 switches the lit effects of kinds 3 and 4 to
// their _fixa versions. Kinds 0 and 8 keep the same effect in both modes, as the last two cases
// show.
TEST_F(Meshes, EachPrimitiveKindDrawsWithItsEffect) {
    createDevice();
    struct Case {
        i8 kind;
        i32 blend;
        const char* effect;
    };
    const Case cases[] = {
        {0, 1, "bead"},   {6, 1, "bead"},           {3, 1, "litbead"},      {4, 1, "litfillet"},
        {5, 1, "litfillet"}, {7, 1, "bead_tm"},     {8, 1, "fillet"},       {3, 16, "litbead_fixa"},
        {4, 16, "litfillet_fixa"}, {0, 16, "bead"}, {8, 16, "fillet"},
    };
    for (const Case& c : cases) {
        ModelDesc m;
        m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
        ModelPartDesc p;
        p.passes[0].push_back(datakit::stripPrimitive(0, c.kind, datakit::quadStrip({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0)));
        m.parts = {p};
        ModelInstance* inst = instance(place(m), 1);
        dlSetBlendAlpha(0x40);
        dlSetBlendMode(c.blend);
        const size_t from = nullDraws().size();
        meshDrawPart(inst, 0, 0, 0, 0);
        std::vector<const NullDraw*> d = drawsOf(from);
        ASSERT_EQ(d.size(), 1u) << c.effect;
        EXPECT_EQ(d[0]->effect, c.effect);
        EXPECT_EQ(d[0]->primitive, static_cast<u32>(GFXPT_TRIANGLELIST));
        EXPECT_EQ(d[0]->indices.size(), 6u);
        // The blend alpha 0x40 is expected in all four bytes of the word. This holds for each mode
        // 16 case, including those whose effect name does not change.
        if (c.blend == 16) {
            EXPECT_EQ(d[0]->word("fixedalpha"), 0x40404040u) << c.effect;
        }
        // Drawing must leave the caller's blend mode as it was. The mode is state shared outside
        // this loop, so it then goes back to 1.
        EXPECT_EQ(dlGetBlendMode(), c.blend);
        dlSetBlendMode(1);
    }
}

TEST_F(Meshes, ARigidPartMovesWithItsBoneAndOnlyItsRangesDraw) {
    createDevice();
    ModelHeader* h = place(twoPartModel(false, false));
    ModelInstance* inst = instance(h, 2);
    size_t from = nullDraws().size();
    // The arguments after the instance are part and pass. Part 1 has its one kind 8 quad in pass
    // 0, and the second call picks pass 1 of part 0, the kind 3 quad; all the ranges share one
    // mesh, yet a call draws just its own.
    meshDrawPart(inst, 1, 0, 0, 0);
    std::vector<const NullDraw*> d = drawsOf(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->effect, "fillet");
    from = nullDraws().size();
    meshDrawPart(inst, 0, 1, 0, 0);
    d = drawsOf(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->effect, "litbead");
    // Element 12 is the x translation, which the instance sets to the bone's number; part 0 hangs
    // on bone 0, so it is 0.
    EXPECT_FLOAT_EQ(d[0]->floats("modelview")[12], 0.0f);
}

TEST_F(Meshes, TheLevelsEndDropsTheRecordsAndADrawBuildsAgain) {
    createDevice();
    ModelHeader* h = place(twoPartModel(true, true));
    ModelInstance* inst = instance(h, 2);
    meshCreateForModel(h, 0);
    ASSERT_NE(meshOfModel(h), nullptr);
    const i32 before = resmanCount();
    // The registered device references are released first, then meshLevelRelease drops the mesh
    // records. After both, a lookup through the model's old pointer must answer null instead of
    // handing out a record whose mesh is gone.
    resmanClean();
    meshLevelRelease();
    EXPECT_EQ(meshOfModel(h), nullptr);  // the header still points at the released record
    EXPECT_LT(resmanCount(), before);
    const size_t from = nullDraws().size();
    meshDrawPart(inst, 0, 0, 0, 0);
    EXPECT_NE(meshOfModel(h), nullptr);
    // One draw is right although part 0 has two primitives in pass 0: the second continues the
    // first and shares its range.
    EXPECT_EQ(drawsOf(from).size(), 1u);
}

}  // namespace
