// Instance drawing on the null device: which passes draw when, the object's hide and view
// bits, part masks, the material callbacks and the animated texture matrices.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <string>

#include "boss/boss.h"
#include "camera/camera.h"
#include "core/maths.h"
#include "core/time.h"
#include "core/mem.h"
#include "datakit/model_mesh.h"
#include "model/obdraw.h"
#include "model/obdrawcb.h"
#include "model/obpreview.h"
#include "core/ctrl.h"
#include "platform/mesh_fixture.h"
#include "props/prop.h"

namespace {

using datakit::ModelDesc;
using datakit::ModelPartDesc;

// Object flag that obDrawInstance requires before it draws: an object with flags 0 gives no draws
// in the hide test. object() sets it by default.
constexpr u32 POSED = 0x200000;

// One primitive per pass, each of a kind whose effect names the pass: bead (0), litbead (1),
// fillet (2).
ModelPartDesc threePassPart(i8 bone, f32 x) {
    ModelPartDesc p;
    // The bone decides which matrix the part is drawn with, so it shows in the recorded modelview.
    // x only shifts the vertices: a test that tells parts apart by matrix reads bones 0, 1, 2 even
    // though the quads start at 0, 2 and 4.
    p.bone = bone;
    const i8 kinds[3] = {0, 3, 8};
    for (i32 pass = 0; pass < 3; ++pass)
        p.passes[pass].push_back(datakit::stripPrimitive(
            0, kinds[pass], datakit::quadStrip({x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}, 0x80808080u)));
    return p;
}

// Gives each test a fresh device with known global draw state, plus helpers that build a model,
// tie it to an object and read the device's log of draws. Objects and instances are plain records
// in level memory, so a test may change their fields right up to the draw call.
class ObDraw : public MeshDevice {
protected:
    void SetUp() override {
        MeshDevice::SetUp();
        resetFrameMemory(true);
        createDevice();
        propDefsClear();
        currentCamera = nullptr;  // view 0
        // The starting state tests compare with: blend 1, depth 4 and cull 2 must be back after a
        // draw that overrode them. Change a number here and the checks after the draws must change
        // too.
        dlSetBlendMode(1);
        dlSetDepthMode(4);
        dlSetCullMode(2);
        // Batch state lives in globals that outlast a test, so a special blend left by one test
        // could otherwise colour the first batch of the next.
        obClearBatchState();
    }

    // Each call places its own model, so a test may edit the model's parts without touching
    // another instance. The owner may be null, as for previews, and then the instance is drawn
    // without an object's flags or matrices.
    ModelInstance* threePassInstance(PropRecord* owner) {
        ModelDesc m;
        m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
        m.parts = {threePassPart(0, 0)};
        // One bit per pass: 1 | 2 | 4 = 7. Models that draw pass 0 alone set just 1.
        m.flags = 7;  // geometry in every pass
        ModelInstance* in = instance(place(m), 1);
        attach(in, owner);
        return in;
    }

    // A zeroed object that by default passes the draw checks. Its viewMatrixMask has a bit set for
    // each of 16 views, which tells the drawer that the matrices are already prepared; a test of
    // the preparation itself has to clear the mask first.
    static PropRecord* object(u32 flags = POSED) {
        auto* p = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord), MEM_LEVEL));
        std::memset(p, 0, sizeof *p);
        p->flags = flags;
        p->viewMatrixMask = 0xFFFF;
        return p;
    }
    // Links both ways: the instance finds its object's flags through owner, and an object reached
    // as linkedProp finds what to draw through model. 255 in blendMode and depthMode means no
    // override, which a zeroed depth mode would not say by itself.
    static void attach(ModelInstance* in, PropRecord* owner) {
        in->owner = owner;
        in->blendMode = in->depthMode = 255;
        if (owner) owner->model = in;
    }

    // The passes of the draws since `from`, in order, by their effects.
    static std::string passes(size_t from) {
        std::string out;
        // An effect outside the three adds '?' instead of being skipped, so a stray draw makes the
        // string comparison fail.
        for (const NullDraw* d : drawsOf(from)) {
            if (d->effect == "bead") out += '0';
            else if (d->effect == "litbead") out += '1';
            else if (d->effect == "fillet") out += '2';
            else out += '?';
        }
        return out;
    }
};

// With override 1 the passes no longer draw in their own calls: one call draws 0, then 2, then 1,
// and the other two draw nothing. The reflection flag moves that one call from pass 1 to pass 2. A
// caller must therefore still make all three calls, or a blended instance may vanish.
TEST_F(ObDraw, ABlendedInstanceDrawsAllItsPassesInTheTranslucentSlot) {
    struct Case {
        u8 blend;
        i32 flag;
        const char* perPass[3];  // what the calls for passes 0, 1, 2 draw
    };
    const Case cases[] = {
        {255, 0, {"0", "1", "2"}},
        {0, 0, {"0", "1", "2"}},    // override 0 is no override
        {1, 0, {"", "021", ""}},
        {1, 1, {"", "", "021"}},    // a reflection draws it at pass 2
        {255, 2, {"0", "1", "2"}},
    };
    for (const Case& c : cases) {
        ModelInstance* in = threePassInstance(object());
        in->blendMode = c.blend;
        // Set for the rows without an override too, which shows that a value alone does not divert
        // the passes; only the mode does.
        in->blendModeValue = 40;
        for (i32 pass = 0; pass < 3; ++pass) {
            // The device log only grows, so its size before the call marks where this call's draws
            // start. The other tests use the same mark.
            const size_t from = nullDraws().size();
            obDrawInstance(in, pass, 0, c.flag);
            EXPECT_EQ(passes(from), c.perPass[pass]) << "blend " << int(c.blend) << " flag " << c.flag << " pass " << pass;
            EXPECT_EQ(dlGetBlendMode(), 1);  // the override lasts the draw only
            EXPECT_EQ(dlGetDepthMode(), 4);
        }
    }
}

// Each hide bit counts for one kind of draw: 0x200 when flag is 0, 0x400 when its low bit asks for
// a reflection, so crossing them leaves the object visible. 0x100 in flags, or a missing POSED,
// hides it from the object draw whatever frameFlags holds.
TEST_F(ObDraw, TheObjectsFlagsHideItFromOneSlotOrAll) {
    struct Case {
        const char* what;
        u32 flags, hideWord;
        i32 flag;
        bool drawn;
    };
    const Case cases[] = {
        {"posed", POSED, 0, 0, true},
        {"hidden from the object draw", POSED, 0x200, 0, false},
        {"hidden from the object draw, a reflection", POSED, 0x200, 1, true},
        {"hidden from reflections", POSED, 0x400, 3, false},
        {"hidden from reflections, the object draw", POSED, 0x400, 0, true},
        {"not drawn", POSED | 0x100, 0, 0, false},
        {"not posed this frame", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        PropRecord* o = object(c.flags);
        o->frameFlags = c.hideWord;
        ModelInstance* in = threePassInstance(o);
        const size_t from = nullDraws().size();
        obDrawInstance(in, 0, 0, c.flag);
        EXPECT_EQ(!drawsOf(from).empty(), c.drawn) << c.what;
        EXPECT_EQ(o->viewMask & 1u, 1u) << c.what;  // seen in view 0 either way
    }
}

TEST_F(ObDraw, AnObjectIsPreparedOncePerViewAndTheFlagPicksTheSlotMatrices) {
    PropRecord* o = object();
    // Undoes the default of object(), so that the first draw has to prepare view 0.
    o->viewMatrixMask = 0;
    ModelInstance* in = threePassInstance(o);
    obDrawInstance(in, 0, 0, 0);
    EXPECT_EQ(o->viewMatrixMask & 1u, 1u);
    EXPECT_NE(in->frameWords[0], 0u);  // the object's matrices for view 0
    // A probe: if the next draw prepared the object again, it would write a matrix address here.
    // The zero that survives proves that the mask bit alone stopped it.
    in->frameWords[0] = 0;
    obDrawInstance(in, 1, 0, 0);
    EXPECT_EQ(in->frameWords[0], 0u);  // prepared already

    auto* slot = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4), MEM_LEVEL));
    mtxTranslation(slot, 7.0f, 0.0f, 0.0f);
    // Frame words hold matrix addresses in 32 bits, so the matrix must lie in memory that such a
    // word can reach. Word 0 serves flag 0 and word 1 serves flag 1.
    in->frameWords[1] = static_cast<u32>(reinterpret_cast<uptr>(slot));
    const size_t from = nullDraws().size();
    obDrawInstance(in, 0, 0, 1);
    std::vector<const NullDraw*> d = drawsOf(from);
    ASSERT_EQ(d.size(), 1u);
    // Element 12 is the x translation. The 7 can come only from the matrix put in word 1, so the
    // flag picked the slot.
    EXPECT_FLOAT_EQ(d[0]->floats("modelview")[12], 7.0f);
}

// One call draws the owner and then follows linkedProp, giving pass 0 twice. The held object is
// still judged by its own flags: setting 0x100 on it removes one draw and leaves the owner's.
TEST_F(ObDraw, AnAttachedObjectDrawsWithItsOwnerUnlessItIsNotDrawn) {
    PropRecord* owner = object();
    ModelInstance* in = threePassInstance(owner);
    PropRecord* held = object();
    threePassInstance(held);
    owner->linkedProp = held;
    size_t from = nullDraws().size();
    obDrawInstance(in, 0, 0, 0);
    EXPECT_EQ(passes(from), "00");
    held->flags |= 0x100;
    from = nullDraws().size();
    obDrawInstance(in, 0, 0, 0);
    EXPECT_EQ(passes(from), "0");
}

TEST_F(ObDraw, AnInstanceOverrideChangesTheStateOfItsDrawOnly) {
    ModelInstance* in = threePassInstance(object());
    in->depthMode = 2;
    in->drawFlags = 0x3;  // alpha-only writes, cull mode 1
    // Render states are copied into the log at the moment of each draw. That is why the overrides
    // can be checked in d[0] while the dlGet calls below already see the old modes again.
    const size_t from = nullDraws().size();
    obDrawInstance(in, 0, 0, 0);
    std::vector<const NullDraw*> d = drawsOf(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->renderStates[GFXRS_ZWRITEENABLE], 0u);           // depth mode 2
    EXPECT_EQ(d[0]->renderStates[GFXRS_COLORWRITEENABLE], 0x8u);     // alpha only
    EXPECT_EQ(d[0]->renderStates[GFXRS_CULLMODE], u32(GFXCULL_CW));  // cull mode 1
    EXPECT_EQ(dlGetDepthMode(), 4);
    EXPECT_EQ(dlGetCullMode(), 2);
    // The setter returns the mode it replaces, so a result of 1 shows that the draw had already
    // put colour writes back. Setting 1 again changes nothing.
    EXPECT_EQ(dlSetColourWriteMode(1), 1);  // back to colour writes
}

TEST_F(ObDraw, PartMasksChooseThePartsOfTheWalk) {
    // Part 0 (no mask) with child 1 (mask 0x10), whose sibling 2 has mask 0x2000 | 0x10.
    ModelDesc m;
    m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
    m.parts = {threePassPart(0, 0), threePassPart(1, 2), threePassPart(2, 4)};
    m.parts[0].child = 1;
    m.parts[1].parent = 0;
    m.parts[1].sibling = 2;
    m.parts[1].partMask = 0x10;
    m.parts[2].parent = 0;
    m.parts[2].partMask = 0x2010;
    // Only pass 0 has its bit here, so each part that is chosen leaves exactly one draw although
    // it holds primitives for three passes.
    m.flags = 1;
    struct Case {
        u32 instanceMask, ownerType;
        std::vector<f32> bones;  // the parts drawn, by the x of their bone matrices
    };
    // A part without a mask is drawn for each instance mask; another needs a bit in common with
    // it. 0x10 meets both 0x10 and 0x2010, while 0x1 meets neither. For owner type 2 the 0x2000
    // bit excludes part 2 even though 0x2010 & 0x10 is not zero.
    const Case cases[] = {
        {0x10, 0, {0, 1, 2}},
        {0x1, 0, {0}},
        {0x10, 2, {0, 1}},  // a room leaves out its 0x2000 parts
    };
    ModelHeader* h = place(m);
    for (const Case& c : cases) {
        PropRecord* o = object();
        o->type = c.ownerType;
        ModelInstance* in = instance(h, 3);
        attach(in, o);
        in->partMask = c.instanceMask;
        const size_t from = nullDraws().size();
        obDrawInstance(in, 0, 0, 0);
        std::vector<f32> bones;
        // The fixture's bones sit at different x, so the translation names the part, and the
        // vector also checks the walk order: parent, child, then the child's sibling.
        for (const NullDraw* d : drawsOf(from)) bones.push_back(d->floats("modelview")[12]);
        EXPECT_EQ(bones, c.bones) << "mask " << c.instanceMask << " type " << c.ownerType;
    }
}

// The two parts name each other as sibling, so following the links never reaches an end. The walk
// has to stop on its own after drawing each part once, or a damaged model would hang the frame.
TEST_F(ObDraw, APartWalkThatLoopsEnds) {
    ModelDesc m;
    m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
    m.parts = {threePassPart(0, 0), threePassPart(1, 2)};
    m.parts[0].sibling = 1;
    m.parts[1].sibling = 0;
    m.flags = 1;
    ModelInstance* in = instance(place(m), 2);
    attach(in, nullptr);
    const size_t from = nullDraws().size();
    obDrawInstance(in, 0, 0, 0);
    EXPECT_EQ(drawsOf(from).size(), 2u);
}

// Where flags meet, 0x80 wins over 0x800, and 0x800 over 0x400. Adding 0x100 to 0x80 leaves the
// blend mode as it was and only binds the texture, so that row expects the 1 set before the call.
TEST_F(ObDraw, SpecialMaterialsSetTheirBlendAndTheWinnerIsTheFirstFlag) {
    const i32 tex = renderTexture(16, 16);
    struct Case {
        u32 flags;
        i32 blend;
        i32 texture;
    };
    const Case cases[] = {
        {0x80, 14, tex},
        {0x80 | 0x100, 1, tex},  // binds only
        {0x80 | 0x800, 14, tex},
        {0x800, 2, tex},
        {0x800 | 0x400, 2, tex},
        {0x400, 13, tex},
        {0x1000, 21, -1},        // the render texture, not the material's
    };
    for (const Case& c : cases) {
        // obMaterialBlend leaves its state behind, so each row starts from known values. Alpha 20
        // acts as a marker: only the 0x1000 row replaces it, with 255.
        dlSetBlendMode(1);
        dlSetBlendAlpha(20);
        dlSetTexture(-1);
        obMaterialBlend(c.flags, tex);
        EXPECT_EQ(dlGetBlendMode(), c.blend) << std::hex << c.flags;
        if (c.texture >= 0) {
            EXPECT_EQ(g_state.stageTextures[0], c.texture) << std::hex << c.flags;
        }
        EXPECT_EQ(dlGetBlendAlpha(), c.flags == 0x1000 ? 255 : 20) << std::hex << c.flags;
    }
}

// Batches of one part are drawn one after another, and a special blend must not leak into the
// plain batch behind it. The plain batches stand on both sides of the additive one so that the
// before and after states can be compared.
TEST_F(ObDraw, ABatchAfterASpecialBlendGoesBackToThePartsBaseBlend) {
    // Materials: plain, additive, plain, depth 4.
    ModelDesc m;
    m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}, {-1, OB_MAT_TEXTURE_INDEX | 0x800, 0}, {-1, OB_MAT_TEXTURE_INDEX, 0},
                   {-1, OB_MAT_TEXTURE_INDEX | 0x10000, 0}};
    ModelPartDesc p;
    for (i32 k = 0; k < 4; ++k)
        p.passes[0].push_back(datakit::stripPrimitive(
            k, 0, datakit::quadStrip({f32(k), 0, 0}, {f32(k) + 1, 0, 0}, {f32(k) + 1, 1, 0}, {f32(k), 1, 0}, 0x80808080u)));
    m.parts = {p};
    m.flags = 1;
    ModelInstance* in = instance(place(m), 1);
    attach(in, object());
    // Differs from the fixture's 4, otherwise material 3's own depth mode 4 could not be told from
    // the base.
    dlSetDepthMode(2);
    const size_t from = nullDraws().size();
    obDrawInstance(in, 0, 0, 0);
    std::vector<const NullDraw*> d = drawsOf(from);
    ASSERT_EQ(d.size(), 4u);
    // The vertex x tells the materials apart: the mesh keeps its ranges in material order.
    const NullDraw* byMaterial[4] = {};
    // Quad k starts at x = k, so the x of a draw's first vertex, rounded, is its material index:
    // 2.0 gives 2.
    for (const NullDraw* x : d) byMaterial[i32(std::lround(x->vertexFloat(x->firstVertex, 0)))] = x;
    // Four draws fill four entries only if each material was drawn once; a material drawn twice
    // would leave a null here.
    for (const NullDraw* x : byMaterial) ASSERT_NE(x, nullptr);
    EXPECT_NE(byMaterial[1]->renderStates[GFXRS_DESTBLEND], byMaterial[0]->renderStates[GFXRS_DESTBLEND]);
    EXPECT_EQ(byMaterial[2]->renderStates[GFXRS_DESTBLEND], byMaterial[0]->renderStates[GFXRS_DESTBLEND]);
    EXPECT_EQ(byMaterial[2]->renderStates[GFXRS_SRCBLEND], byMaterial[0]->renderStates[GFXRS_SRCBLEND]);
    EXPECT_EQ(byMaterial[3]->renderStates[GFXRS_ZWRITEENABLE], 1u);  // depth mode 4
    EXPECT_EQ(byMaterial[0]->renderStates[GFXRS_ZWRITEENABLE], 0u);  // depth mode 2
    EXPECT_EQ(dlGetBlendMode(), 1);
    EXPECT_EQ(dlGetDepthMode(), 2);
    // The batch globals must be clear again once the instance is done, since the next instance
    // starts from them.
    EXPECT_EQ(obBatchSpecialBlend, 0u);
    EXPECT_EQ(obBatchDepthMode, OB_BATCH_DEPTH_NONE);
}

TEST_F(ObDraw, APartOverrideIsTheBaseBlendOfItsBatches) {
    ModelInstance* in = threePassInstance(object());
    ModelPart* p = obPart(in->model, 0);
    // The override belongs to the model's part, not to the instance, so it reaches each instance
    // that shares the model. Here the model was placed for this test alone.
    p->blendOverride = 16;
    p->blendValue = 0x30;
    const size_t from = nullDraws().size();
    obDrawInstance(in, 0, 0, 0);
    std::vector<const NullDraw*> d = drawsOf(from);
    ASSERT_EQ(d.size(), 1u);
    // The single byte 0x30 is repeated in all four channels of the effect's constant.
    EXPECT_EQ(d[0]->word("fixedalpha"), 0x30303030u);
    EXPECT_EQ(obBaseBlendMode, 1);  // saved before the part's override
    EXPECT_EQ(dlGetBlendMode(), 1);
}

// ---- Texture matrices -------------------------------------------------------------------------

class ObTextureMatrix : public ObDraw {
protected:
    // An expression block in game memory: each value present becomes a one-number program.
    static u32* block(const std::array<f32, 5>& values, u32 missingMask = 0) {
        // The words are, in order, offset u, offset v, scale u, scale v and the angle in degrees,
        // each the 32-bit address of a program. The block is zeroed first because a zero word
        // means that the program is missing. missingMask 0x1C sets bits 2, 3 and 4, so it leaves
        // out both scales and the angle.
        auto* b = static_cast<u32*>(memAlloc(MATERIAL_EXPRESSION_WORDS * 4, MEM_LEVEL));
        std::memset(b, 0, MATERIAL_EXPRESSION_WORDS * 4);
        u32 i = 0;
        for (f32 v : values) {
            if (!(missingMask & (1u << i))) {
                auto* e = static_cast<u32*>(memAlloc(8, MEM_LEVEL));
                // The program is a count of one followed by the bits of the float; bit_cast keeps
                // them unchanged where a plain cast would convert 0.5 to 0.
                e[0] = 1;
                e[1] = std::bit_cast<u32>(v);
                b[i] = static_cast<u32>(reinterpret_cast<uptr>(e));
            }
            ++i;
        }
        return b;
    }
    // Multiplies (u, v, 0, 1) as a row by the matrix, so the offsets sit in elements 12 and 13.
    static void uvOf(const Matrix4& m, f32 u, f32 v, f32 out[2]) {
        out[0] = u * m.m[0] + v * m.m[4] + m.m[12];
        out[1] = u * m.m[1] + v * m.m[5] + m.m[13];
    }
};

// The last row fixes the order. (1, 0) scaled by 2 in u is (2, 0), which lies (1.5, -0.5) from the
// centre; a quarter turn makes that (0.5, 1.5), hence (1, 2). Turning first would give (1, 1) and
// then (2, 1). Offsets lose whole turns of the texture: 1.25 becomes 0.25 and -0.25 becomes 0.75.
TEST_F(ObTextureMatrix, ScalesTurnsAboutTheCentreThenOffsets) {
    struct Case {
        const char* what;
        std::array<f32, 5> e;
        u32 missing;
        f32 u, v;          // a coordinate
        f32 outU, outV;    // where it goes
    };
    const Case cases[] = {
        {"scale clamped to 20", {0, 0, 50, 1, 0}, 0, 1, 1, 20, 1},
        {"scale clamped to -20", {0, 0, 1, -30, 0}, 0, 1, 1, 1, -20},
        {"missing scales are 1", {0.5f, 0, 0, 0, 0}, 0x1C, 0.25f, 0.25f, 0.75f, 0.25f},
        {"450 degrees is a quarter turn about the centre", {0, 0, 1, 1, 450}, 0, 1, 0, 1, 1},
        {"the centre stays", {0, 0, 1, 1, 450}, 0, 0.5f, 0.5f, 0.5f, 0.5f},
        {"offsets keep their fraction", {1.25f, -0.25f, 1, 1, 0}, 0, 0, 0, 0.25f, 0.75f},
        {"scaled before the turn", {0, 0, 2, 1, 90}, 0, 1, 0, 1, 2.0f},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        obBuildTextureMatrix(&m, block(c.e, c.missing));
        f32 uv[2];
        uvOf(m, c.u, c.v, uv);
        EXPECT_NEAR(uv[0], c.outU, 1e-5f) << c.what;
        EXPECT_NEAR(uv[1], c.outV, 1e-5f) << c.what;
    }
}

TEST_F(ObTextureMatrix, IsBuiltOncePerFrameAndSwapsUAndVForFlaggedRows) {
    auto* rows = static_cast<ModelTextureRow*>(memAlloc(3 * sizeof(ModelTextureRow), MEM_LEVEL));
    std::memset(rows, 0, 3 * sizeof(ModelTextureRow));
    rows[1].flags = OB_TEXROW_SWAP_UV;
    rows[2].texture = MODEL_ROW_END;
    auto* mat = static_cast<ModelMaterial*>(memAlloc(sizeof(ModelMaterial), MEM_LEVEL));
    std::memset(mat, 0, sizeof *mat);
    // The stage holds a row index. Row 0 is plain, row 1 carries the swap flag and row 2 ends the
    // table, so changing this number switches the swap on.
    mat->stage[0] = 0;
    mat->expressions[0] = static_cast<u32>(reinterpret_cast<uptr>(block({0.25f, 0, 2, 1, 0})));
    g_bossTickCount = 100;

    Matrix4* m = obTextureMatrix(mat, rows, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->m[0], 2.0f);
    EXPECT_FLOAT_EQ(m->m[12], 0.25f);
    EXPECT_EQ(obTextureMatrix(mat, rows, 0), m);  // this frame's
    EXPECT_EQ(obTextureMatrix(mat, rows, 4), m);  // no such stage: the one it holds

    // The matrix is cached by tick. Without a new tick the call would return the old matrix and
    // the change of row would go unseen.
    g_bossTickCount = 101;
    mat->stage[0] = 1;
    Matrix4* swapped = obTextureMatrix(mat, rows, 0);
    // A new frame gets a new matrix instead of overwriting the old one, so the address handed out
    // for the last frame keeps its content.
    ASSERT_NE(swapped, m);
    EXPECT_FLOAT_EQ(swapped->m[0], 1.0f);
    // The swap moves the u values to v: the scale 2 goes from element 0 to 5 and the offset 0.25
    // from 12 to 13.
    EXPECT_FLOAT_EQ(swapped->m[5], 2.0f);
    EXPECT_FLOAT_EQ(swapped->m[12], 0.0f);
    EXPECT_FLOAT_EQ(swapped->m[13], 0.25f);

    // Without an expression block the material keeps its matrix.
    g_bossTickCount = 102;
    mat->expressions[0] = 0;
    EXPECT_EQ(obTextureMatrix(mat, rows, 0), swapped);
    EXPECT_EQ(obTextureMatrix(nullptr, rows, 0), nullptr);
}

TEST_F(ObTextureMatrix, TheDrawerHandsItToTheEffect) {
    ModelDesc m;
    m.textureRows = {{0, 0x200000}};
    m.materials = {{0, 0, 0}};
    ModelPartDesc p;
    p.passes[0].push_back(datakit::stripPrimitive(0, 7, datakit::quadStrip({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0x80808080u)));
    m.parts = {p};
    m.flags = 1;
    ModelHeader* h = place(m);
    // Patched in after placing, because the block's address is known only once it has been
    // allocated.
    h->materials.get()[0].expressions[0] = static_cast<u32>(reinterpret_cast<uptr>(block({0, 0, 4, 1, 0})));
    ModelInstance* in = instance(h, 1);
    attach(in, object());
    g_bossTickCount = 7;
    const size_t from = nullDraws().size();
    obDrawInstance(in, 0, 0, 0);
    std::vector<const NullDraw*> d = drawsOf(from, "bead_tm");
    ASSERT_EQ(d.size(), 1u);
    const f32* tm = d[0]->floats("texmtx0");
    ASSERT_NE(tm, nullptr);
    EXPECT_FLOAT_EQ(tm[0], 4.0f);
}

// ---- Previews -----------------------------------------------------------------------------------

TEST_F(ObDraw, APreviewDrawsOpaqueThenMiddleThenTranslucentWithItsOwnModes) {
    ModelInstance* in = threePassInstance(nullptr);
    const size_t from = nullDraws().size();
    obDrawPreview(in, 0);
    // The two passes that write depth come first, and the translucent pass 1 draws last without
    // writing it. The preview sets these depth modes itself, so the fixture's modes do not matter
    // here.
    EXPECT_EQ(passes(from), "021");
    std::vector<const NullDraw*> d = drawsOf(from);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0]->renderStates[GFXRS_ZWRITEENABLE], 1u);  // depth 4
    EXPECT_EQ(d[1]->renderStates[GFXRS_ZWRITEENABLE], 1u);  // depth 5, with the alpha test
    EXPECT_EQ(d[2]->renderStates[GFXRS_ZWRITEENABLE], 0u);  // depth 2
    EXPECT_NE(d[1]->renderStates[GFXRS_ALPHATESTENABLE], d[0]->renderStates[GFXRS_ALPHATESTENABLE]);
}

TEST_F(ObDraw, APreviewRigLightsItsObjectFromAroundItsCentre) {
    // The light offset is worked out from yaw and pitch with the sine table, so the table must be
    // filled before the rig is used.
    sineTableInit();
    PropRecord* o = object();
    o->position[0] = 1.0f;
    o->position[1] = 2.0f;
    o->centreOffset[1] = 0.5f;
    ModelInstance* in = threePassInstance(o);
    obPreviewReset(1);
    ModelPreviewRecord* r = obPreviewRig(1);
    r->distance[0] = 10.0f;  // yaw 0, pitch 0: o = (-10, 0, 0)
    r->colour[0][0] = 0.8f;
    r->ambient[2] = 0.4f;
    // This word selects the rig, here the one reset and edited above.
    o->word88 = 1;
    obPreviewLights(in, 0);
    const f32* lights = static_cast<const f32*>(in->lightConstants.get());
    ASSERT_NE(lights, nullptr);
    // The centre is position plus centreOffset, (1, 2.5, 0), and the light stands at the centre
    // minus o: 1 - (-10) = 11. Positions take three floats per light, so the second light starts
    // at + 3.
    EXPECT_FLOAT_EQ(lights[MESH_LIGHT_POSITIONS_AT + 0], 11.0f);
    EXPECT_FLOAT_EQ(lights[MESH_LIGHT_POSITIONS_AT + 1], 2.5f);
    EXPECT_FLOAT_EQ(lights[MESH_LIGHT_POSITIONS_AT + 2], 0.0f);
    // A reset light sits at the centre, black.
    EXPECT_FLOAT_EQ(lights[MESH_LIGHT_POSITIONS_AT + 3], 1.0f);
    EXPECT_FLOAT_EQ(lights[MESH_LIGHT_POSITIONS_AT + 4], 2.5f);
    EXPECT_FLOAT_EQ(lights[8], 0.0f);
    EXPECT_FLOAT_EQ(lights[4], 0.4f);  // colours are halved for the effects
    EXPECT_FLOAT_EQ(lights[2], 0.2f);

    // One past the last rig and a far larger index. The constants are nulled before each call, so
    // a null afterwards shows that nothing was built.
    for (u32 index : {u32(OB_PREVIEW_RIGS), 0xFFFFu}) {
        in->lightConstants = nullptr;
        o->word88 = index;
        obPreviewLights(in, 0);
        EXPECT_EQ(in->lightConstants.get(), nullptr) << index;
    }
}

// Needs no device, only the global pad record and rig 1. A stick moves light 0 alone, while a
// button sets all the lights and wins over the stick: in "from below" the tilt of 1 leaves no
// trace in yaw.
TEST(ObPreviewRotate, TheStickTurnsLightZeroAndButtonsSetEveryLight) {
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[0]];
    const CtrlRecord saved = pad;
    struct Case {
        const char* what;
        f32 x, y;
        u32 pressed;
        f32 yaw0, pitch0, yaw2, pitch2;  // after one turn from yaw 1, pitch 1 everywhere
    };
    // Angles are radians and a tilt of 1 adds 5 degrees, 0.08726647. The clamp rows overshoot on
    // purpose: 1 - 20 x 0.0873 is below 0 and ends at 0, and 1 + 80 x 0.0873 is about 7.98 and
    // ends at a full turn, 6.2831855.
    const Case cases[] = {
        {"inside the dead band", 0.05f, -0.05f, 0, 1, 1, 1, 1},
        {"full tilt is five degrees", 1.0f, -1.0f, 0, 1 + 0.08726647f, 1 - 0.08726647f, 1, 1},
        {"from below", 1.0f, 0, 0x4000, 4.712389f, 3.1415927f, 4.712389f, 3.1415927f},
        {"level", 0, 0, 0x800, 4.712389f, 0, 4.712389f, 0},
        {"clamped at zero", -20.0f, 0, 0, 0, 1, 1, 1},
        {"clamped at a full turn", 0, 80.0f, 0, 1, 6.2831855f, 1, 1},
    };
    for (const Case& c : cases) {
        obPreviewReset(1);
        ModelPreviewRecord* r = obPreviewRig(1);
        for (i32 i = 0; i < 3; ++i) r->yaw[i] = r->pitch[i] = 1.0f;
        pad.axis[3] = c.x;
        pad.axis[4] = c.y;
        pad.pressed = c.pressed;
        obPreviewRotate(1);
        EXPECT_FLOAT_EQ(r->yaw[0], c.yaw0) << c.what;
        EXPECT_FLOAT_EQ(r->pitch[0], c.pitch0) << c.what;
        EXPECT_FLOAT_EQ(r->yaw[2], c.yaw2) << c.what;
        EXPECT_FLOAT_EQ(r->pitch[2], c.pitch2) << c.what;
    }
    obPreviewRotate(OB_PREVIEW_RIGS);  // outside the table: nothing
    // The pad record is shared with other tests. The checks above are EXPECT, not ASSERT, so a
    // failure still reaches this line and restores it.
    pad = saved;
}

}  // namespace
