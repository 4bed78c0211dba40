// Per-frame overrides of model instances (draw modes, tint, private rows, replacement
// streams) and the skeleton record.
#include "model/obinstance_fixture.h"

#include "boss/boss.h"
#include "core/maths.h"
#include "anim/anim.h"
#include "model/obskeleton.h"

namespace {

// Builds small models by hand in level memory, hangs instances of them on one zeroed owner record
// and checks what each override call leaves behind. The usual path is stripModel, then giveRows
// where a test needs rows, then instanceOf. The owner's frameFlags is the shared signal: override
// calls raise PROP_FRAME_RESET_DRAW_STATE in it, and instanceOf clears it so that a test sees only
// its own calls. The later tests check the size of skeleton records, where they are placed, and
// how their maps lead from parts and pose copies to bones.
class ObOverrides : public ObInstanceFixture {
protected:
    void SetUp() override {
        ObInstanceFixture::SetUp();
        std::memset(&owner, 0, sizeof owner);
    }
    // Part 0, pass 0: batch 0 (vertices 0-3, strip 0), batch 1 (vertices 4-9, strips 1 and 2).
    ModelHeader* stripModel() {
        ModelHeader* h = makeModel(2);
        ModelPart* p = obPart(h, 0);
        auto* batches = static_cast<ModelBatch*>(memAlloc(3 * sizeof(ModelBatch), MEM_LEVEL));
        batches[0] = {0, 0, 0, 4, 0};
        // Starts at strip 1 and vertex 4 and has 6 vertices, so the pass ends at 4 + 6 = 10.
        batches[1] = {0, 1, 4, 6, 0};
        // The row with -1 closes the list and is not counted: the pass reports two batches.
        batches[2] = {-1, 0, 0, 0, -1};
        auto* strips = static_cast<u32*>(memAlloc(48, MEM_LEVEL));
        std::memset(strips, 0, 48);
        // An entry is four words, hence the indices 0, 4 and 8. The low bits of its first word
        // hold the vertex count and 0x8000 marks the last strip of a batch. Strip 1 lacks the
        // mark, so batch 1 runs on to strip 2 and gets 3 + 3 = 6 vertices.
        strips[0] = 4 | 0x8000;
        strips[4] = 3;
        strips[8] = 3 | 0x8000;
        p->batches[0] = batches;
        p->streams[0].strips = reinterpret_cast<u8*>(strips);
        return h;
    }
    // Two texture rows and two materials, each list with its end row.
    void giveRows(ModelHeader* h) {
        auto* rows = static_cast<ModelTextureRow*>(memAlloc(3 * sizeof(ModelTextureRow), MEM_LEVEL));
        rows[0] = {10, 1, 0, OB_TEXROW_USED};
        rows[1] = {11, 2, 0, OB_TEXROW_USED};
        rows[2] = {MODEL_ROW_END, 0, 0, 0};
        auto* mats = static_cast<ModelMaterial*>(memAlloc(3 * sizeof(ModelMaterial), MEM_LEVEL));
        std::memset(mats, 0, 3 * sizeof(ModelMaterial));
        mats[1].stage[0] = 1;
        // Materials carry their end mark in frame, the same field that takes a tick when a row is
        // overridden.
        mats[2].frame = MODEL_ROW_END;
        h->textureRows = rows;
        h->materials = mats;
    }
    ModelInstance* instanceOf(ModelHeader* h) {
        // Definition 40 is reused by each call, so its model must be set before the instance is
        // created.
        PropDef* d = propGetDef(40);
        d->model = h;
        ModelInstance* in = obCreateInstance(&owner, d);
        // Drops whatever creation may have raised, so later checks of the flag speak for the
        // override calls alone.
        owner.frameFlags = 0;
        return in;
    }
    PropRecord owner;
};

TEST_F(ObOverrides, DrawModesAndTintUntilTheNextReset) {
    ModelInstance* in = instanceOf(stripModel());
    struct Case {
        i32 blend, depth, value;
        u8 storedBlend, storedDepth;
    };
    // A mode of -1 is stored in a byte as 255, which is also the value a reset leaves. The last
    // case mixes a set blend mode with an unset depth mode, so the two must be stored
    // independently.
    const Case cases[] = {{3, 4, 9, 3, 4}, {-1, -1, 0, 255, 255}, {14, -1, 200, 14, 255}};
    for (const Case& c : cases) {
        owner.frameFlags = 0;
        obSetInstanceDrawModes(in, c.blend, 77, c.depth, c.value);
        EXPECT_EQ(in->blendMode, c.storedBlend);
        EXPECT_EQ(in->depthMode, c.storedDepth);
        EXPECT_EQ(in->blendModeValue, static_cast<u8>(c.value));
        EXPECT_EQ(owner.frameFlags, PROP_FRAME_RESET_DRAW_STATE);
        obSetPartDrawModes(in, 1, c.blend, c.depth, c.value);
        EXPECT_EQ(obPart(in->model, 1)->blendOverride, c.storedBlend);
        EXPECT_EQ(obPart(in->model, 1)->depthOverride, c.storedDepth);
    }
    obSetPartDrawModes(in, 2, 1, 1, 1);   // no such part
    obSetPartDrawModes(in, -1, 1, 1, 1);
    obSetInstanceTint(in, 0.5f, 10, 20, 30);
    // 0.5 of 255 is 127.5, and the fraction is cut off.
    EXPECT_EQ(in->fadeAmount, 127);
    EXPECT_EQ(in->fadeColour[2], 30);
    // One reset has to cover both places: the fields of the instance and the overrides kept in the
    // model's parts.
    obResetInstanceDrawState(in);
    EXPECT_EQ(in->blendMode, 255);
    EXPECT_EQ(in->blendModeValue, 0);
    EXPECT_EQ(in->fadeAmount, 0);
    EXPECT_EQ(in->fadeColour[2], 0);
    EXPECT_EQ(obPart(in->model, 1)->blendOverride, 255);
    EXPECT_EQ(obPart(in->model, 1)->blendValue, 0);
}

TEST_F(ObOverrides, PrivateTextureAndMaterialRows) {
    ModelHeader* h = stripModel();
    giveRows(h);
    ModelInstance* in = instanceOf(h);
    // The two counts differ in kind: the texture count leaves out the end row, the material count
    // includes it.
    EXPECT_EQ(obCountTextureRows(h), 2);
    EXPECT_EQ(obCountMaterialRows(h), 3);
    obSetInstanceTexture(in, 2, 99);  // past the rows: nothing made
    obSetInstanceTexture(in, -1, 99);
    EXPECT_FALSE(in->privateTextures);
    obSetInstanceTexture(in, 1, 55);
    ASSERT_TRUE(in->privateTextures);
    // Row 1 must still hold 55 after this call; a second copy of the model's rows would bring back
    // 11.
    obSetInstanceTexture(in, 0, 54);  // the same private rows this frame
    EXPECT_EQ(in->privateTextures.get()[0].texture, 54u);
    EXPECT_EQ(in->privateTextures.get()[1].texture, 55u);
    EXPECT_EQ(in->privateTextures.get()[2].texture, MODEL_ROW_END);
    EXPECT_EQ(h->textureRows.get()[1].texture, 11u) << "the model's rows stay";
    EXPECT_NE(h->flags & OB_FLAG_PRIVATE_TEXTURES, 0u);
    EXPECT_EQ(h->flags & OB_FLAG_TEXTURES_RESOLVED, 0u);
    EXPECT_EQ(owner.frameFlags, PROP_FRAME_RESET_DRAW_STATE);

    Matrix4* m = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4), MEM_LEVEL));
    // Index 2 is below the material count of 3, so a check against that count alone would let the
    // end row through.
    obSetInstanceMaterialMatrix(in, 2, m);  // the end row is no material
    EXPECT_FALSE(in->privateMaterials);
    // The tick is stamped into the frame of the row that gets the matrix, while the end row keeps
    // its mark.
    g_bossTickCount = 41;
    obSetInstanceMaterialMatrix(in, 1, m);
    ASSERT_TRUE(in->privateMaterials);
    EXPECT_EQ(in->privateMaterials.get()[1].matrix.get(), m);
    EXPECT_EQ(in->privateMaterials.get()[1].frame, 41u);
    EXPECT_FALSE(h->materials.get()[1].matrix);
    EXPECT_EQ(in->privateMaterials.get()[2].frame, MODEL_ROW_END);
    obClearInstanceMaterials(in, 0);
    EXPECT_FALSE(in->privateMaterials);
    EXPECT_EQ(owner.frameFlags, PROP_FRAME_RESET_DRAW_STATE);
    // The clear above dropped the private list, so a new copy is installed to try the other
    // argument.
    obSetInstanceMaterials(in, obCopyInstanceMaterials(in));
    // With 1 the owner's reset flag goes too; with 0 it stayed raised.
    obClearInstanceMaterials(in, 1);
    EXPECT_EQ(owner.frameFlags, 0u);
    // The private textures outlived both material clears, and the reset drops them although the
    // owner's flag is already zero.
    obResetInstanceDrawState(in);
    EXPECT_FALSE(in->privateTextures);

    // a model without rows gets no private lists
    ModelInstance* bare = instanceOf(makeModel(1));
    obSetInstanceTexture(bare, 0, 5);
    EXPECT_EQ(obPrivateTextureRows(bare), nullptr);
    EXPECT_EQ(obCopyInstanceMaterials(bare), nullptr);
    // The list offered is a real one from the other model, yet a model without materials of its
    // own takes none.
    obSetInstanceMaterials(bare, in->model->materials.get());
    EXPECT_FALSE(bare->privateMaterials);
    g_bossTickCount = 0;
}

TEST_F(ObOverrides, ReplacementStreamsCoverTheLastBatch) {
    ModelInstance* in = instanceOf(stripModel());
    const ModelPart* p = obPart(in->model, 0);
    EXPECT_EQ(obPartPassVertexCount(p, 0), 10);
    EXPECT_EQ(obPartPassVertexCount(p, 1), 0);
    EXPECT_EQ(obPartPassVertexCount(p, 3), 0);
    // Batch 1 starts at strip 1 and its end mark is on strip 2, which gives 1 + 2 = 3. Counting
    // one strip per batch would give 2.
    EXPECT_EQ(obPartPassStripCount(p, 0), 3) << "the last batch has two strips";

    obCreateStreamOverride(in, 0, 1, OB_STREAM_POSITIONS);  // a pass without batches
    EXPECT_FALSE(in->streamOverrides);
    obCreateStreamOverride(in, 5, 0, OB_STREAM_POSITIONS);  // no such part
    EXPECT_FALSE(in->streamOverrides);
    obCreateStreamOverride(in, 0, 0, OB_STREAM_STRIPS | OB_STREAM_POSITIONS | OB_STREAM_PACKED_VAVS);
    ASSERT_TRUE(in->streamOverrides);
    EXPECT_EQ(owner.frameFlags, PROP_FRAME_RESET_DRAW_STATE);
    i32 batches = 0, strips = 0, vertices = 0;
    u8* s = static_cast<u8*>(obGetStreamOverride(in, 0, 0, OB_STREAM_STRIPS, &batches, &strips, &vertices));
    u8* pos = static_cast<u8*>(obGetStreamOverride(in, 0, 0, OB_STREAM_POSITIONS, nullptr, nullptr, nullptr));
    u8* packed = static_cast<u8*>(obGetStreamOverride(in, 0, 0, OB_STREAM_PACKED_VAVS, nullptr, nullptr, nullptr));
    ASSERT_TRUE(s && pos && packed);
    EXPECT_EQ(batches, 2);
    EXPECT_EQ(strips, 3);
    EXPECT_EQ(vertices, 10);
    // Only the packed kind was made, and a lookup of the plain kind falls back to it.
    EXPECT_EQ(obGetStreamOverride(in, 0, 0, OB_STREAM_VAVS, nullptr, nullptr, nullptr), packed);
    EXPECT_EQ(reinterpret_cast<uptr>(packed) & 15u, 2u) << "2 bytes into its block";
    // the strip block (made just before the packed one) holds all three entries, zeroed
    EXPECT_GE(packed - 2 - s, 48);
    for (i32 k = 0; k < 48; ++k) EXPECT_EQ(s[k], 0) << k;
    // The value 3 has two bits set, so it names no single stream.
    EXPECT_EQ(obGetStreamOverride(in, 0, 0, 3, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(obGetStreamOverride(in, 0, 0, OB_STREAM_COLOURS, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(obGetStreamOverride(in, 0, 0, 64, nullptr, nullptr, nullptr), nullptr);
    obResetInstanceDrawState(in);
    EXPECT_FALSE(in->streamOverrides);
}

TEST(ObSkeletonRecord, Sizes) {
    struct Case {
        i32 bones, parts;
        bool matrices;
        u32 size;
    };
    // With matrices a bone takes 68 bytes, without them 4, and a part takes 8. Ten bones and five
    // parts without matrices need 144 + 40 + 40 = 224. Sizes are multiples of 16: one bone with
    // matrices gives 68 + 607 = 675, cut to 672. A bone count below zero or above the maximum
    // gives 0.
    const Case cases[] = {
        {30, 20, true, (30 * 68 + 20 * 8 + 607) & ~15u},
        {1, 0, true, 672},
        {10, 5, false, 224},
        {0, 0, false, 144},
        {-1, 3, false, 0},
        {static_cast<i32>(OB_SKELETON_BONES_MAX), 1, true, (OB_SKELETON_BONES_MAX * 68 + 8 + 607) & ~15u},
        {static_cast<i32>(OB_SKELETON_BONES_MAX) + 1, 1, true, 0},  // more than an instance can pose
        {0x1000000, 2, false, 0},                                    // a corrupt skin word
    };
    for (const Case& c : cases) {
        ModelHeader h = {};
        h.skin = c.bones;
        h.partCount = c.parts;
        EXPECT_EQ(obSkeletonRecordSize(&h, c.matrices), c.size) << c.bones << " " << c.parts;
    }
    // 50 * 68 + 60 * 8 + 607 = 4487, cut to a multiple of 16.
    EXPECT_EQ(obSkeletonRecordSize(nullptr, true), 4480u) << "50 bones and 60 parts";
}

// Parts: 0 rigid (bone 5), 1 skinned, 2 kind 2 with first child 3, 3 rigid (bone 8).
TEST_F(ObOverrides, ModelSkeletonMapsRigidPartsOncePerDefinition) {
    for (bool reserved : {false, true}) {
        SCOPED_TRACE(reserved);
        ModelHeader* h = makeModel(4, 0, 2);
        const u8 kinds[] = {0, 1, 2, 0};
        // Four different bones, so the map's contents show which parts filled it.
        const i8 bones[] = {5, 6, 7, 8};
        for (i32 i = 0; i < 4; ++i) {
            obPart(h, i)->kind = kinds[i];
            obPart(h, i)->bone = bones[i];
            obPart(h, i)->child = -1;
        }
        obPart(h, 2)->child = 3;
        const u32 need = obSkeletonRecordSize(h, false);
        // The first word of the buffer states its size. A record is built there only if that
        // covers the need; otherwise it has to lie elsewhere.
        u8* buffer = static_cast<u8*>(memAlloc(256, MEM_LEVEL));
        *reinterpret_cast<u32*>(buffer) = reserved ? need : need - 16;  // too small: not used
        h->skeletonWork = buffer;
        // Each round takes its own definition, because a record already built for one is handed to
        // its later instances.
        PropDef* d = propGetDef(reserved ? 51 : 50);
        d->model = h;
        d->animation = 3;
        d->skeleton = nullptr;
        ModelInstance* a = obCreateInstance(&owner, d);
        ModelInstance* b = obCreateInstance(&owner, d);
        ASSERT_TRUE(a && b && a->skeleton);
        const SkeletonRecord* s = a->skeleton.get();
        EXPECT_EQ(s, d->skeleton.get());
        EXPECT_EQ(b->skeleton.get(), s) << "built once per definition";
        EXPECT_EQ(a->skeletonCopy.get(), s);
        EXPECT_FALSE(a->skeletonRow);
        EXPECT_EQ(reinterpret_cast<const u8*>(s) == buffer, reserved);
        EXPECT_FALSE(s->bindMatrices);
        EXPECT_FALSE(s->named[0]);
        EXPECT_EQ(reinterpret_cast<const u8*>(s->boneMap.get()), reinterpret_cast<const u8*>(s) + 144);
        // Rigid parts 0 and 3 fill the bone map in part order, and the part map leads back from a
        // part to its entry: part 3 to entry 1, which is bone 8.
        EXPECT_EQ(s->boneMap.get()[0], 5u);
        EXPECT_EQ(s->boneMap.get()[1], 8u);
        EXPECT_EQ(s->partMap.get()[0], 0u);
        EXPECT_EQ(s->partMap.get()[3], 1u);
        EXPECT_EQ(s->partMap.get()[2], 1u) << "kind 2 takes its first child's entry";
    }
}

}  // namespace

namespace {

// The pose copy follows the bone map: copy k is the matrix of bone slot map[k].
TEST_F(ObOverrides, PoseCopyForAnObjectWithALowerDetailInstance) {
    ModelHeader* h = makeModel(1, 0, 3);
    ModelInstance* in = instanceOf(h);
    ModelInstance* lower = instanceOf(h);
    owner.model = in;
    auto* bones = static_cast<f32*>(memAlloc(3 * 64, MEM_LEVEL));
    // The first element of bone slot n is 16n, so a copied value tells which slot it came from.
    for (i32 i = 0; i < 48; ++i) bones[i] = static_cast<f32>(i);
    in->boneMatrices = bones;
    PropDef* d = propGetDef(40);
    SkeletonRecord* s = obCreateSkeletonRecord(d, true);
    s->boneMap.get()[0] = 2;
    s->boneMap.get()[1] = 0;
    s->boneMap.get()[2] = 1;
    in->skeleton = s;
    // Static storage keeps the address valid while it is registered; the assignment gives each run
    // a fresh value.
    static AnimData bind;
    bind = AnimData{};
    bind.boneCount = 3;
    animSetData(40, &bind);
    auto* row = static_cast<BindPoseRow*>(memAlloc(sizeof(BindPoseRow), MEM_LEVEL));
    *row = BindPoseRow{};
    row->animId = 40;

    obCopyPoseMatrices(&owner);  // no lower-detail instance, no row: nothing
    EXPECT_FALSE(in->poseCopy);
    // The conditions are met one at a time: a lower-detail instance without a bind pose row still
    // makes no copy.
    in->lowerDetail1 = lower;
    obCopyPoseMatrices(&owner);
    EXPECT_FALSE(in->poseCopy);
    in->skeletonRow = row;
    obCopyPoseMatrices(&owner);
    ASSERT_TRUE(in->poseCopy);
    const f32* copy = in->poseCopy.get();
    // Map entry 0 is slot 2, so the copy starts with 2 * 16 = 32. Entry 1 is slot 0, and entry 2
    // is slot 1, whose last element is 16 + 15 = 31.
    EXPECT_EQ(copy[0], 32.0f);
    EXPECT_EQ(copy[16], 0.0f);
    EXPECT_EQ(copy[32 + 15], 31.0f);
    animSetData(40, nullptr);
}

}  // namespace
