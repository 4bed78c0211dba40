// The kit's emitters, lit word, passes, special blends and part draw bytes through obLoad:
// what the writer puts in a model file is what the model code reads back, and what the
// emitter registration makes of it.
#include "core/filetest.h"

#include "datakit/model.h"
#include "model/ob.h"
#include "model/obemitter.h"
#include "model/obinstance.h"

#include <cmath>

namespace {

using datakit::EmitterDesc;
using datakit::ModelDesc;

// The steady light and the flare share LAMP, so the corner check further down can use it as the
// centre it expects.
const std::array<float, 3> LAMP = {2, 3, 4}, FACING = {-1, 0, 0};

// Part 0 (always drawn): a steady light, a flickering fill light and a cone pointing down.
// Part 1 (part mask 0x10, draw overrides): a flare facing -x, a glow and the sky light.
// One batch in each pass; the pass 1 and 2 materials carry special blends.
ModelDesc emitterModel() {
    ModelDesc m;
    m.lit = 1;
    m.textureRows = {{7, 0}, {8, 0}};
    // Each material's flags come back as model flag bits: the second reads 0x800, and the third
    // must have every bit of 0x10180 set.
    m.materials = {{0, 0, 0},
                   {0, datakit::MAT_BLEND_ADD, 0},
                   {1, datakit::MAT_BLEND_SPECIAL | datakit::MAT_BLEND_KEEP | datakit::MAT_DEPTH_4, 0}};
    datakit::ModelPartDesc p0, p1;
    for (int k = 0; k < 3; ++k)
        p0.passes[k] = {datakit::quadBatch(k, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0})};
    // The flags and intensity are overwritten after the builder has run: 0x10 is what later
    // registers this light as a fill row, and 200 differs from the 255 that an untouched point
    // light reads back.
    EmitterDesc flicker = datakit::pointLightEmitter(2, {5, 1, 5}, datakit::emitterColour(255, 128, 0), 1, 6);
    flicker.flags = 0x10;
    flicker.intensity = 200;
    p0.emitters = {datakit::pointLightEmitter(1, LAMP, datakit::emitterColour(255, 240, 200), 2, 8), flicker,
                   datakit::coneLightEmitter({0, 4, 0}, {0, -1, 0}, 0.5f, datakit::emitterColour(0, 0, 255), 1, 5)};
    // The two links must agree, since part 1 hangs below part 0 through both the child and the
    // parent index.
    p0.child = 1;
    p1.parent = 0;
    p1.partMask = 0x10;
    p1.blendOverride = 3;
    p1.depthOverride = 4;
    p1.blendValue = 200;
    p1.emitters = {datakit::spriteEmitter(0, LAMP, FACING, 0.25f, datakit::emitterColour(255, 255, 255), 1, 2, 3.0f),
                   datakit::spriteEmitter(3, {6, 2, 6}, {0, 1, 0}, 0.5f, datakit::emitterColour(0, 255, 0), -1, 5, 1.0f),
                   datakit::skyEmitter({0, -1, 0}, datakit::emitterColour(64, 64, 128))};
    m.parts = {p0, p1};
    return m;
}

ModelInstance s_instance;  // rows point at it: static memory lies below 4 GiB

class ObKitEmitters : public FileFixture {
protected:
    // The emitter table outlives a test, so it is emptied here; the row indices and counts
    // expected below start from zero.
    void SetUp() override {
        FileFixture::SetUp();
        obLevelReset2();
        obEmitterLightsNewLevel();
    }
    // Stores the bytes under the name and loads that same name through the model code. The tests
    // assert that the result is not null before they read it.
    ModelHeader* load(const char* name, const Bytes& bytes) {
        put(name, bytes);
        return obLoad(name);
    }
    // Indexes a part's emitter array without a bounds check: the part must still have its array
    // and k must lie below its emitterCount.
    static const ModelEmitter* emitter(const ModelHeader* h, i32 part, i32 k) {
        return reinterpret_cast<const ModelEmitter*>(obPart(h, part)->emitters.get()) + k;
    }
};

TEST_F(ObKitEmitters, WrittenModelReadsBack) {
    ModelHeader* h = load("lamp.raw", datakit::writeModel(emitterModel()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->unused08, 1u) << "the lit word";
    EXPECT_EQ(h->flags & 7u, 7u) << "geometry in all three passes";
    EXPECT_EQ(h->materials.get()[1].flags, 0x800u);
    // The mask limits the check to the bits this test cares about, while the second material above
    // must match its whole flag word.
    EXPECT_EQ(h->materials.get()[2].flags & 0x10180u, 0x10180u);

    const ModelPart* p0 = obPart(h, 0);
    const ModelPart* p1 = obPart(h, 1);
    ASSERT_EQ(p0->emitterCount, 3);
    ASSERT_EQ(p1->emitterCount, 3);
    ASSERT_TRUE(p0->emitters);
    EXPECT_EQ(p0->partMask, 0u);
    // Part 0 sets no overrides, and both bytes read back as 255; part 1 shows that set values such
    // as 3 and 4 come through unchanged.
    EXPECT_EQ(p0->blendOverride, 255);
    EXPECT_EQ(p0->depthOverride, 255);
    EXPECT_EQ(p1->partMask, 0x10u);
    EXPECT_EQ(p1->blendOverride, 3);
    EXPECT_EQ(p1->depthOverride, 4);
    EXPECT_EQ(p1->blendValue, 200);

    const ModelEmitter* steady = emitter(h, 0, 0);
    EXPECT_EQ(steady->kind, 1u);
    EXPECT_EQ(steady->textureRow, -1);
    EXPECT_EQ(steady->directional, 0);
    EXPECT_EQ(steady->points[0][1], 3.0f);
    // Red sits in the top byte and the lowest byte stays zero: 255, 240, 200 packs to FF F0 C8 00.
    EXPECT_EQ(steady->colour, 0xFFF0C800u);
    EXPECT_EQ(steady->innerRadius, 2.0f);
    EXPECT_EQ(steady->radius, 8.0f);
    EXPECT_EQ(steady->baseIntensity, 255);
    EXPECT_EQ(emitter(h, 0, 1)->kind, 2u);
    EXPECT_EQ(emitter(h, 0, 1)->baseIntensity, 200);
    const ModelEmitter* cone = emitter(h, 0, 2);
    EXPECT_NE(cone->directional, 0);
    EXPECT_EQ(cone->direction[1], -1.0f);
    EXPECT_EQ(cone->coneCos, 0.5f);

    const ModelEmitter* flare = emitter(h, 1, 0);
    EXPECT_EQ(flare->kind, 0u);
    EXPECT_EQ(flare->textureRow, 1);
    EXPECT_EQ(flare->style, 2);
    EXPECT_EQ(flare->sizeFactor, 3.0f);
    EXPECT_EQ(flare->direction[0], -1.0f);
    // The corners span a square across the way the flare faces, centred on p0.
    f32 mid[3] = {0, 0, 0};
    // points[0] is the centre and points[1] to points[4] are the corners. With a half side of 0.25
    // each corner lies 0.25 * sqrt(2), about 0.354, from the centre, and a zero dot product with
    // the direction puts it in the plane across the facing.
    for (i32 c = 1; c <= 4; ++c) {
        f32 d[3], len = 0, along = 0;
        for (i32 k = 0; k < 3; ++k) {
            d[k] = flare->points[c][k] - flare->points[0][k];
            mid[k] += flare->points[c][k] / 4;
            len += d[k] * d[k];
            along += d[k] * flare->direction[k];
        }
        EXPECT_NEAR(std::sqrt(len), 0.25f * std::sqrt(2.0f), 1e-5f) << c;
        EXPECT_NEAR(along, 0.0f, 1e-6f) << c;
    }
    for (i32 k = 0; k < 3; ++k) EXPECT_NEAR(mid[k], LAMP[k], 1e-5f);
    EXPECT_EQ(emitter(h, 1, 1)->kind, 3u);
    EXPECT_EQ(emitter(h, 1, 1)->style, 5);
    // This flag marks the sky light; registration hands such an emitter to obSkyLight instead of
    // giving it a row.
    EXPECT_EQ(emitter(h, 1, 2)->flags, 0x4);
}

// Six emitters go in and five rows come out, in part order: rows 0 to 2 from part 0, rows 3 and 4
// from part 1.
TEST_F(ObKitEmitters, RegistrationMakesRowsAndTheSkyLight) {
    ModelHeader* h = load("lamp.raw", datakit::writeModel(emitterModel()));
    ASSERT_NE(h, nullptr);
    s_instance = ModelInstance{};
    s_instance.model = h;
    obRegisterEmitterLights(&s_instance);
    const EmitterLightTable* t = obEmitterLightTable();
    ASSERT_EQ(t->count, 5) << "the sky light takes no row";
    const EmitterLightRow& lamp = t->rows[0];
    EXPECT_EQ(lamp.position[2], 4.0f);
    // Rows hold the squared radius, here 8 * 8, so a range test can do without a square root.
    EXPECT_EQ(lamp.radiusSq, 64.0f);
    EXPECT_EQ(lamp.flags, 0);
    EXPECT_EQ(t->rows[1].flags, OB_EMROW_FILL);
    EXPECT_EQ(t->rows[2].flags, OB_EMROW_DIRECTIONAL);
    // Row directions are signed bytes with 127 as full length, so the cone's -1 becomes -127.
    EXPECT_EQ(t->rows[2].direction[1], -127);
    EXPECT_EQ(t->rows[3].flags, OB_EMROW_PART_MASKED);
    EXPECT_EQ(t->rows[3].partIndex, 1);
    EXPECT_EQ(t->rows[3].partMask, 0x10u);
    // The sky direction is stored reversed, pointing toward the sky: the emitter's y of -1 becomes
    // +1. Colour byte 128 comes out as 1.0 and 64 as 0.5.
    EXPECT_FLOAT_EQ(obSkyLight()->direction[1], 1.0f);
    EXPECT_FLOAT_EQ(obSkyLight()->colour[2], 1.0f);
    EXPECT_FLOAT_EQ(obSkyLight()->colour[0], 0.5f);
}

// A bad emitter count costs a part its emitters, not the model: the load succeeds, the log names
// the emitters, and registration must cope with a part whose array is null.
TEST_F(ObKitEmitters, AnEmitterCountPastTheFileIsDropped) {
    ModelHeader* h = load("broken.raw", datakit::writeModel(emitterModel(), datakit::MODEL_FAULT_EMITTER_COUNT));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(logText().find("emitters"), std::string::npos);
    EXPECT_FALSE(obPart(h, 0)->emitters);
    EXPECT_TRUE(obPart(h, 1)->emitters) << "the other part keeps its own";
    s_instance = ModelInstance{};
    s_instance.model = h;
    obRegisterEmitterLights(&s_instance);
    EXPECT_EQ(obEmitterLightTable()->count, 2) << "only part 1's flare and glow";
}

}  // namespace
