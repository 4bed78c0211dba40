/*
 * Follows model emitters from their registration as rows of one shared light table to the flare
 * sprites they leave on the screen. Registration and removal come first, where
 * obEmitterLightsMarkStatic parts the rows that keep their place from those that may be moved.
 * Objects are then shifted, and obUpdateAttachments carries the dynamic rows along. The drawing
 * tests send one lamp through a simple projection; a sprite needs samples from an earlier frame,
 * so they usually draw two. Table, camera and tick count are global, so tests reset or restore
 * them.
 */
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "core/maths.h"
#include "core/rand.h"
#include "core/time.h"
#include "model/obdrawcb.h"
#include "model/obemitter.h"
#include "model/obinstance.h"
#include "model/obinstance_fixture.h"
#include "model/obpreview.h"
#include "platform/flare_fixture.h"
#include "platform/win32_log.h"
#include "props/prop.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Table rows point at their emitters and instances: both live in static memory, below 4 GiB.
ModelInstance a, b, c;
ModelEmitter e[4], sky;

// A light of kind 1 on the x axis with base intensity 200. The rest stays zero: no direction, no
// flags and no colour, so a test sets just what it checks.
ModelEmitter makeEmitter(f32 x, f32 radius) {
    ModelEmitter e{};
    e.kind = 1;
    e.points[0][0] = x;
    e.radius = radius;
    e.baseIntensity = 200;
    return e;
}

TEST(EmitterLightTable, AddFillsRowsAndSkyMakesNone) {
    obEmitterLightsNewLevel();
    e[0] = makeEmitter(1.0f, 3.0f);
    // The row's flags are compared as a whole below, so this flag, the directional field and the
    // part mask in the last argument must together give exactly those three bits.
    e[0].flags = 0x10;
    e[0].directional = 1;
    e[0].direction[1] = 1.0f;
    EXPECT_EQ(obAddEmitterLight(&e[0], &a, 2, 0x10), 0);
    const EmitterLightRow& r = obEmitterLightTable()->rows[0];
    // The row keeps the square, 3 x 3 = 9, so a distance can be compared without a root.
    EXPECT_FLOAT_EQ(r.radiusSq, 9.0f);
    EXPECT_EQ(r.flags, OB_EMROW_FILL | OB_EMROW_DIRECTIONAL | OB_EMROW_PART_MASKED);
    EXPECT_EQ(r.direction[1], 127);
    EXPECT_EQ(r.partIndex, 2);

    sky = makeEmitter(0, 0);
    // Flag 0x4 makes it a sky emitter: the add returns -1 and uses no row, which is the same
    // result as for a full table.
    sky.flags = 0x4;
    sky.direction[1] = -1.0f;
    sky.colour = 0x80400000u;
    EXPECT_EQ(obAddEmitterLight(&sky, &a, 0, 0), -1);
    EXPECT_EQ(obEmitterLightTable()->count, 1);
    // The sky light stores the opposite of the emitter's direction: the emitter points down, the
    // light comes from above. Colour bytes are divided by 128, so 0x80 gives 1.0 and 0x40 gives
    // 0.5.
    EXPECT_FLOAT_EQ(obSkyLight()->direction[1], 1.0f);
    EXPECT_FLOAT_EQ(obSkyLight()->colour[0], 1.0f);
    EXPECT_FLOAT_EQ(obSkyLight()->colour[1], 0.5f);

    // A reset brings back the white light from above that a level without a sky emitter keeps.
    obEmitterLightsReset();
    const SkyLight* s = obSkyLight();
    EXPECT_EQ(s->kind, 1u);
    EXPECT_FLOAT_EQ(s->direction[0], 0.0f);
    EXPECT_FLOAT_EQ(s->direction[1], 1.0f);
    for (f32 c : s->colour) EXPECT_FLOAT_EQ(c, 1.0f);
}

// The log of one test, and how often a message appears in it.
class LogCapture {
public:
    // The process id keeps test programs running at the same time out of each other's file, and
    // the remove drops what an aborted run left. The log itself is global, so only one capture may
    // exist at a time.
    LogCapture() : path_(::testing::TempDir() + "obemitter_test_" + std::to_string(getpid()) + ".log") {
        std::remove(path_.c_str());
        logOpen(path_.c_str(), 4096);
        g_log.enabled = 1;
    }
    // Closed before the file is removed, so the log no longer writes to a path that is gone.
    ~LogCapture() {
        logClose();
        std::remove(path_.c_str());
    }
    // Reads the file back from disk, so buffered lines have to be flushed first or they would be
    // missed. The search goes on one character after each find, which counts overlapping matches
    // too.
    size_t count(const std::string& message) {
        logFlush();
        std::ifstream in(path_, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t n = 0;
        for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1)) ++n;
        return n;
    }

private:
    std::string path_;
};

// A file's direction need not be unit length: the row holds each component in [-127, 127].
TEST(EmitterLightTable, DirectionsOutsideTheUnitRangeAreHeldAtTheLimits) {
    struct Case {
        f32 in[3];
        i8 out[3];
    };
    // A component is multiplied by 127 and cut towards zero: 0.5 gives 63.5 and so 63. Values such
    // as 1e30 must be limited before the conversion, because converting a float that does not fit
    // is undefined in C++. Not-a-number becomes 0.
    const Case cases[] = {
        {{3.0f, -5.0f, 0.5f}, {127, -127, 63}},
        {{1e30f, -1e30f, -1.0f}, {127, -127, -127}},
        {{std::nanf(""), 0.0f, 1.0f}, {0, 0, 127}},
    };
    for (const Case& c : cases) {
        obEmitterLightsNewLevel();
        e[0] = makeEmitter(1.0f, 3.0f);
        e[0].directional = 1;
        std::memcpy(e[0].direction, c.in, sizeof c.in);
        ASSERT_EQ(obAddEmitterLight(&e[0], &a, 0, 0), 0);
        const EmitterLightRow& r = obEmitterLightTable()->rows[0];
        for (int k = 0; k < 3; ++k) EXPECT_EQ(r.direction[k], c.out[k]) << c.in[k];
    }
}

TEST(EmitterLightTable, FullTableDropsFurtherEmittersAndSaysSoOnce) {
    // Opened before the table fills up, so that the message is caught.
    LogCapture log;
    obEmitterLightsNewLevel();
    e[0] = makeEmitter(0, 1);
    // The same emitter goes in again and again: the table does not look for duplicates, and each
    // call takes the next free index until the last row is used.
    for (i32 i = 0; i < OB_EMITTER_ROWS; ++i) ASSERT_EQ(obAddEmitterLight(&e[0], &a, 0, 0), i);
    EXPECT_EQ(obAddEmitterLight(&e[0], &a, 0, 0), -1);
    EXPECT_EQ(obAddEmitterLight(&e[0], &a, 0, 0), -1);
    EXPECT_EQ(obEmitterLightTable()->count, OB_EMITTER_ROWS);
    // Two adds failed but one line was written; a level with many lamps does not flood the log.
    EXPECT_EQ(log.count("is full"), 1u);
}

// Rows alternate between two instances. Removing the first one's two rows leaves rows 0 and 1,
// both of the second instance, with no gap. A dynamic row's index is therefore good only until the
// next removal.
TEST(EmitterLightTable, RemovingDynamicRowsMovesTheLastIntoTheHoles) {
    obEmitterLightsNewLevel();
    for (i32 i = 0; i < 4; ++i) e[i] = makeEmitter(static_cast<f32>(i), 1);
    obAddEmitterLight(&e[0], &a, 0, 0);
    obAddEmitterLight(&e[1], &b, 0, 0);
    obAddEmitterLight(&e[2], &a, 0, 0);
    obAddEmitterLight(&e[3], &b, 0, 0);
    obRemoveEmitterLights(&a);
    const EmitterLightTable* t = obEmitterLightTable();
    ASSERT_EQ(t->count, 2);
    EXPECT_EQ(t->rows[0].instance.get(), &b);
    EXPECT_EQ(t->rows[1].instance.get(), &b);
}

TEST(EmitterLightTable, StaticRowsAreFreedInPlaceAndNotReused) {
    obEmitterLightsNewLevel();
    for (i32 i = 0; i < 3; ++i) e[i] = makeEmitter(static_cast<f32>(i), 1);
    obAddEmitterLight(&e[0], &a, 0, 0);
    obAddEmitterLight(&e[1], &b, 0, 0);
    // Freezes the two rows added so far, which makes 2 the first dynamic index. Rows added after
    // this call are dynamic.
    obEmitterLightsMarkStatic();
    obAddEmitterLight(&e[2], &c, 0, 0);
    obRemoveEmitterLights(&a);
    const EmitterLightTable* t = obEmitterLightTable();
    EXPECT_EQ(t->count, 3) << "a static row is not filled from the end";
    EXPECT_EQ(t->rows[0].instance.get(), nullptr);
    // A freed static row is known by its null instance; its partIndex is not turned into -1. Code
    // that walks the table has to test the instance.
    EXPECT_NE(t->rows[0].partIndex, -1);
    EXPECT_EQ(t->rows[1].instance.get(), &b) << "static rows never move";
    // The new row goes to the end, index 3, although row 0 is empty. Anything that remembers
    // static indices would otherwise find a different light there.
    EXPECT_EQ(obAddEmitterLight(&e[0], &a, 0, 0), 3) << "a freed static row is not handed out again";
    obEmitterLightsReset();
    EXPECT_EQ(t->firstDynamic, 2) << "a restart keeps the first dynamic index";
    EXPECT_EQ(t->count, 0);
}

// ---- Moving rows ------------------------------------------------------------------------------

PropRecord moverProp, fixedProp;
ModelInstance mover, fixedOne;
Matrix4 moverBones[2];
ModelEmitter moverEmitter, fixedEmitter;

// Two objects stand in the same place with the same emitter at (1, 0, 0) pointing along x. What
// differs is whether a row is added before or after the static mark, so any difference in where it
// ends up comes from that.
class EmitterAttachments : public ObInstanceFixture {
protected:
    void SetUp() override {
        ObInstanceFixture::SetUp();
        obEmitterLightsNewLevel();
        // One part on bone 1, which lifts it by 2; the object turns by 90 degrees about y
        // and stands at x = 10.
        model_ = makeModel(1, 0, 2);
        // Bone 1 and not 0: bone 0 is the identity, and an update that ignored the part's bone
        // would go unnoticed.
        obPart(model_, 0)->bone = 1;
        mtxIdentity(&moverBones[0]);
        mtxTranslation(&moverBones[1], 0, 2, 0);
        place(mover, moverProp, moverEmitter, 1);
        // Set after place(), which resets the whole instance and would clear the pointer.
        mover.boneMatrices = moverBones[0].m;
        place(fixedOne, fixedProp, fixedEmitter, 1);
    }
    // Rebuilds instance, object and emitter from nothing, because they are static and keep what
    // the last test did to them. Rotation mode 1 gives the object a model matrix; mode 0 means
    // that it has none.
    void place(ModelInstance& in, PropRecord& prop, ModelEmitter& e, u8 rotationMode) {
        in = ModelInstance{};
        prop = PropRecord{};
        in.model = model_;
        in.owner = &prop;
        prop.model = &in;
        prop.rotationMode = rotationMode;
        prop.yaw = 90.0f;
        prop.position[0] = 10.0f;
        e = makeEmitter(1.0f, 2.0f);
        e.directional = 1;
        e.direction[0] = 1.0f;
    }
    ModelHeader* model_ = nullptr;
};

TEST_F(EmitterAttachments, DynamicRowsFollowBoneThenObject) {
    const i32 row = obAddEmitterLight(&moverEmitter, &mover, 0, 0);
    obUpdateAttachments();
    const EmitterLightRow& r = obEmitterLightTable()->rows[row];
    // (1, 0, 0) lifted to (1, 2, 0), turned to (0, 2, -1), moved to (10, 2, -1).
    EXPECT_NEAR(r.position[0], 10.0f, 1e-5f);
    EXPECT_NEAR(r.position[1], 2.0f, 1e-5f);
    EXPECT_NEAR(r.position[2], -1.0f, 1e-5f);
    EXPECT_EQ(r.direction[0], 0);
    // Directions are turned but not moved: (1, 0, 0) becomes (0, 0, -1), stored as -127.
    EXPECT_EQ(r.direction[2], -127);
    EXPECT_TRUE(r.flags & OB_EMROW_MOVED);
    // The moved flag speaks of the latest update only, so a second update without any change has
    // to clear it.
    obUpdateAttachments();
    EXPECT_FALSE(r.flags & OB_EMROW_MOVED) << "a row that stayed put is not marked";
    moverProp.position[2] = 4.0f;
    obUpdateAttachments();
    // The object's new z of 4 plus the turned offset of -1.
    EXPECT_NEAR(r.position[2], 3.0f, 1e-5f);
    EXPECT_TRUE(r.flags & OB_EMROW_MOVED);

    // Without a model matrix the model lies in world coordinates: the row stays at p0.
    moverProp.rotationMode = 0;
    obUpdateAttachments();
    EXPECT_FLOAT_EQ(r.position[0], 1.0f);
    // y is 0, so the bone's lift of 2 is left out along with the object's matrix.
    EXPECT_FLOAT_EQ(r.position[1], 0.0f);
}

TEST_F(EmitterAttachments, StaticRowsNeverMove) {
    const i32 fixedRow = obAddEmitterLight(&fixedEmitter, &fixedOne, 0, 0);
    // The order matters: the row above becomes static, and the one below stays dynamic and follows
    // its object to x = 10.
    obEmitterLightsMarkStatic();
    const i32 moverRow = obAddEmitterLight(&moverEmitter, &mover, 0, 0);
    obUpdateAttachments();
    const EmitterLightTable* t = obEmitterLightTable();
    EXPECT_FLOAT_EQ(t->rows[fixedRow].position[0], 1.0f) << "the light tree keeps it where it was registered";
    EXPECT_FALSE(t->rows[fixedRow].flags & OB_EMROW_MOVED);
    EXPECT_NEAR(t->rows[moverRow].position[0], 10.0f, 1e-5f);
}

// Both calls empty the table, since its rows point at instances that go away. A restart keeps the
// boundary of the static rows and a level reset sets it to 0 as well.
TEST_F(EmitterAttachments, LevelResetAndRestartEmptyTheTable) {
    obAddEmitterLight(&fixedEmitter, &fixedOne, 0, 0);
    obEmitterLightsMarkStatic();
    obAddEmitterLight(&moverEmitter, &mover, 0, 0);
    const EmitterLightTable* t = obEmitterLightTable();
    obLevelRestart2();
    EXPECT_EQ(t->count, 0) << "no row outlives the instances of the last run";
    EXPECT_EQ(t->firstDynamic, 1) << "the light tree stays";
    obLevelReset2();
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(t->firstDynamic, 0) << "a new level has no light tree yet";
}

// ---- Intensity, flares and glows ------------------------------------------------------------------

PropRecord lampProp;
ModelInstance lamp;
ModelEmitter lampEmitters[1];
ModelTextureRow lampRows[3];
CameraRecord eye;
Matrix4 eyeProjection, partToClip;

// The eye at the origin looks down -z: clip (x, y, -z / 2, -z), so a point at depth D lands
// at (320 + 32 x / D, 240 - 24 y / D) on the 640 x 480 screen, at depth 0.5.
void simpleProjection(Matrix4* m) {
    // Element 11 makes w equal to -z, the distance ahead, and element 10 makes the depth half of
    // w. Ten units ahead, one unit is 320 / 10 = 32 pixels across and 240 / 10 = 24 down; the
    // expected positions below rest on this.
    std::memset(m, 0, sizeof *m);
    m->m[0] = 1.0f;
    m->m[5] = 1.0f;
    m->m[10] = -0.5f;
    m->m[11] = -1.0f;
}

// Draws one lamp, ten units straight ahead, for view 0. The base values give a flare that is fully
// visible and faces the eye, so each test changes one thing and sees its effect alone.
class EmitterDraw : public ObInstanceFixture {
protected:
    void SetUp() override {
        ObInstanceFixture::SetUp();
        // Saved before anything is overwritten, and put back in TearDown for the tests that follow
        // in the same process.
        savedCamera_ = currentCamera;
        savedTicks_ = gameTicks;
        savedPlayers_ = g_gameRunningPlayers;
        // The size of a flare on screen depends on the number of players, so it is fixed at one.
        g_gameRunningPlayers = 1;
        level_.enter();
        flareSetSpriteTexture(2, 77);
        eye = CameraRecord{};
        eye.index = 0;
        eye.fov = 60.0f;
        // Half of the 60 degree field of view, converted to radians for std::tan.
        eye.tanHalfFov = std::tan(30.0f * MATHS_DEG_TO_RAD);
        eye.viewport.centreX = 320;
        eye.viewport.halfWidth = 320;
        eye.viewport.centreY = 240;
        eye.viewport.halfHeight = 240;
        simpleProjection(&eyeProjection);
        eye.viewProjection = &eyeProjection;
        currentCamera = &eye;

        model_ = makeModel(1);
        // One row with texture 55, one without a texture and the end mark. The last two are there
        // for the test of the row check.
        lampRows[0] = {55, 0, 0, 0};
        lampRows[1] = {MODEL_TEXTURE_NONE, 0, 0, 0};
        lampRows[2] = {MODEL_ROW_END, 0, 0, 0};
        model_->textureRows = lampRows;
        ModelPart* part = obPart(model_, 0);
        part->emitterCount = 1;
        part->emitters = reinterpret_cast<u8*>(lampEmitters);
        lamp = ModelInstance{};
        lampProp = PropRecord{};
        lamp.model = model_;
        lamp.owner = &lampProp;
        lampProp.model = &lamp;
        lampProp.rotationMode = 1;  // a model matrix: no smoothing of the visibility

        // A flare ten units ahead facing the eye, its corners a unit off the centre; 1270 at
        // depth 10 is 127 pixels across, so the sprite's size is max(intensity, 40).
        ModelEmitter& e = lampEmitters[0];
        // The emitter is static and drawing changes its intensity and visibility, so it is rebuilt
        // for each test.
        e = ModelEmitter{};
        e.kind = 0;
        e.textureRow = -1;
        e.style = 2;
        // Point 0 is the centre and the other four are the corners. Samples are taken in this
        // order, with the midpoints after them.
        const f32 pts[5][3] = {{0, 0, -10}, {-1, 1, -10}, {1, 1, -10}, {1, -1, -10}, {-1, -1, -10}};
        std::memcpy(e.points, pts, sizeof pts);
        e.direction[2] = 1.0f;
        e.colour = 0xFF800000u;
        e.sizeFactor = 1270.0f;
        e.baseIntensity = 200;
        // The lamp stands at the origin without a turn, so the projection alone takes its part to
        // clip space. A test that moves the lamp has to replace this matrix.
        partToClip = eyeProjection;
    }
    void TearDown() override {
        level_.leave();
        currentCamera = savedCamera_;
        gameTicks = savedTicks_;
        g_gameRunningPlayers = savedPlayers_;
        ObInstanceFixture::TearDown();
    }
    ModelPart* part() { return obPart(model_, 0); }
    void draw(const Matrix4* model = nullptr) { obDrawEmitters(&lampProp, 0, part(), &partToClip, model, 0); }
    // A frame that records samples, then the frame after it, which sees what they showed
    // (no depth is known, so everything counts) and draws.
    void drawTwoFrames(const Matrix4* model = nullptr) {
        flareFrameBegin();
        draw(model);
        flareFrameBegin();
        draw(model);
    }
    // Null unless the current frame holds exactly one source, so a caller's null check also
    // catches extra sources.
    static const FlareSource* onlySource() {
        const FlareRingSlot* slot = flareRingSlot(flareCurrentSlot());
        return slot->count == 1 ? &slot->sources[0] : nullptr;
    }
    static const FlareSample* samples() {
        return flareRingSlot(flareCurrentSlot())->samples.get();
    }
    FlareTestLevel level_;
    ModelHeader* model_ = nullptr;
    CameraRecord* savedCamera_ = nullptr;
    i32 savedTicks_ = 0;
    i32 savedPlayers_ = 0;
};

TEST_F(EmitterDraw, FlareSamplesCarryTheirBandsAndTheSpriteComesFromAnEarlierFrame) {
    flareFrameBegin();
    draw();
    const FlareSource* s = onlySource();
    ASSERT_NE(s, nullptr);
    // The centre, four corners and four midpoints. Divided by ten their weights are 10 + 4 x 4 + 4
    // x 6 = 50.
    ASSERT_EQ(s->sampleCount, 9u);
    EXPECT_EQ(s->weightSum, 50u) << "100 + 4 x 40 + 4 x 60, kept / 10";
    const u32 weights[9] = {10, 4, 4, 4, 4, 6, 6, 6, 6};
    for (u32 k = 0; k < 9; ++k) EXPECT_EQ(samples()[k].weight, weights[k]) << k;
    EXPECT_FLOAT_EQ(samples()[0].x, 320.0f);
    EXPECT_FLOAT_EQ(samples()[0].y, 240.0f);
    EXPECT_FLOAT_EQ(samples()[1].x, 288.0f) << "p1 = (-1, 1)";
    EXPECT_FLOAT_EQ(samples()[1].y, 216.0f) << "y runs down the screen";
    EXPECT_FLOAT_EQ(samples()[5].x, 304.0f) << "the midpoint of p0 and p1";
    EXPECT_EQ(flareSpriteCount(), 0) << "nothing seen in an earlier frame";

    flareFrameBegin();
    draw();
    ASSERT_EQ(flareSpriteCount(), 1);
    const FlareSprite* sp = flareSpriteAt(0);
    // All nine seen (500) x facing 1 x 0.002 x 127 = 127; 200 x 127 / 256 = 99.
    EXPECT_EQ(sp->colour, 0xFF800000u | 99u);
    // The size follows the intensity while that is above the lower limit of 40, so 99 appears here
    // again.
    EXPECT_EQ(sp->halfWidth, 99);
    EXPECT_EQ(sp->x, 320);
    EXPECT_EQ(sp->y, 240);
    EXPECT_EQ(sp->slot, 2u);
    EXPECT_EQ(sp->texture, 77u) << "no texture row: the style's sprite";
    EXPECT_EQ(lampEmitters[0].intensity, 200) << "the current intensity is the base every frame";
}

TEST_F(EmitterDraw, SmallFlaresAreCutAndTheCentreCountsWithinTwiceTheView) {
    struct Case {
        const char* what;
        u32 kind;
        f32 sizeFactor;
        i32 players;
        f32 centreX;             // of p0 at depth 10 (the view reaches x = +-10, 2w +-20)
        bool samplesTaken;
        u32 centreSamples;       // samples of p0 this frame (0 or 1)
        bool spriteDrawn;
    };
    // The size is sizeFactor / depth / players, and below 4 pixels a flare is cut: 39 / 10 = 3.9,
    // and 79 / 10 / 2 = 3.95. With the centre at 10.5 the corners lie at 9.5 and 11.5, so two are
    // still on screen. At 25 the centre is outside the doubled view, which ends at 20.
    const Case cases[] = {
        {"3.9 pixels: cut, no samples", 0, 39.0f, 1, 0.0f, false, 0, false},
        {"4 pixels: kept", 0, 40.0f, 1, 0.0f, true, 1, true},
        {"two players halve the size", 0, 79.0f, 2, 0.0f, false, 0, false},
        {"a glow is never cut", 3, 1.0f, 1, 0.0f, true, 1, true},
        {"centre just off screen, two corners on: seen, not sampled", 0, 1270.0f, 1, 10.5f, true, 0, true},
        {"centre beyond 2w: not seen (nor any sample)", 0, 1270.0f, 1, 25.0f, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelEmitter& e = lampEmitters[0];
        e.kind = c.kind;
        e.sizeFactor = c.sizeFactor;
        g_gameRunningPlayers = c.players;
        // The frame before sees the flare whole from straight ahead.
        flareFrameBegin();
        draw();
        flareFrameBegin();
        const f32 along = c.centreX;
        for (auto& p : e.points) p[0] += along;
        draw();
        // Moved back, because the emitter is shared by the rows and the next one starts from the
        // straight-ahead position.
        for (auto& p : e.points) p[0] -= along;
        const FlareRingSlot* slot = flareRingSlot(flareCurrentSlot());
        EXPECT_EQ(slot->count, c.samplesTaken ? 1u : 0u);
        if (c.samplesTaken) {
            // Only the centre's sample weighs 10. If the centre is left out, the first sample is a
            // corner of weight 4.
            EXPECT_EQ(slot->samples[0].weight == 10 ? 1u : 0u, c.centreSamples);
        }
        EXPECT_EQ(flareSpriteCount(), c.spriteDrawn ? 1 : 0);
    }
}

TEST_F(EmitterDraw, FacingScalesTheIntensity) {
    struct Case {
        const char* what;
        f32 direction[3];
        i32 colourByte;          // 0: no sprite
    };
    // The glancing direction has unit length, and its 0.1 towards the eye yields half the
    // visibility: 127 / 2 is cut to 63, and 200 x 63 / 256 to 49. A zero direction does not count
    // as shining all round; it gives no sprite.
    const Case cases[] = {
        {"facing the eye", {0, 0, 1}, 99},
        {"facing away", {0, 0, -1}, 0},
        {"no direction", {0, 0, 0}, 0},
        {"a glancing 0.1: half", {0.99498744f, 0, 0.1f}, 200 * 63 / 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memcpy(lampEmitters[0].direction, c.direction, sizeof c.direction);
        // Two frames for the dark rows too; after a single one the missing sprite would prove
        // nothing.
        drawTwoFrames();
        if (c.colourByte == 0) {
            EXPECT_EQ(flareSpriteCount(), 0);
        } else {
            ASSERT_EQ(flareSpriteCount(), 1);
            EXPECT_EQ(flareSpriteAt(0)->colour & 0xFF, static_cast<u32>(c.colourByte));
        }
    }
}

TEST_F(EmitterDraw, ObjectsWithoutMatrixSmoothTheirVisibilityPerView) {
    // Without a model matrix the visibility is smoothed: each frame takes the mean of the old
    // value and the new 127, so the lamp fades in through 63 and 95. The fixture's mode 1 jumps
    // straight to 127.
    lampProp.rotationMode = 0;
    drawTwoFrames();
    EXPECT_EQ(lampEmitters[0].visibility[0], 63) << "(0 + 127) / 2";
    ASSERT_EQ(flareSpriteCount(), 1);
    EXPECT_EQ(flareSpriteAt(0)->colour & 0xFF, 200u * 63 / 256);
    flareFrameBegin();
    draw();
    EXPECT_EQ(lampEmitters[0].visibility[0], 95) << "(63 + 127) / 2";
    EXPECT_EQ(lampEmitters[0].visibility[1], 0) << "other views keep theirs";
}

TEST_F(EmitterDraw, GlowsShowAtTheCentrePlusTheObjectsPosition) {
    lampEmitters[0].kind = 3;
    lampEmitters[0].style = 5;
    lampProp.position[0] = 1.0f;
    Matrix4 model;
    mtxTranslation(&model, 1, 0, 0);
    // Model first, then projection. The position, the model matrix and this product must describe
    // the same place, as the drawer is given all three.
    mtxMul(&partToClip, &model, &eyeProjection);
    drawTwoFrames(&model);
    ASSERT_EQ(flareSpriteCount(), 1);
    const FlareSprite* sp = flareSpriteAt(0);
    EXPECT_EQ(sp->x, 352) << "(1, 0, -10) seen by the eye";
    EXPECT_EQ(sp->y, 240);
    EXPECT_EQ(sp->slot, 5u);
    // A glow is grey whatever colour the emitter has, and only the low byte carries the intensity.
    EXPECT_EQ(sp->colour, 0x7F7F7F00u | 99u) << "the intensity as alpha";
}

TEST_F(EmitterDraw, TheTextureRowIsCheckedAgainstTheModelsRows) {
    struct Case {
        i32 row;
        u32 texture;
    };
    LogCapture log;
    obEmitterLightsReset();
    const Case cases[] = {{0, 55}, {1, 77}, {2, 77}, {400, 77}};  // a row without texture, the end row, far out
    for (const Case& c : cases) {
        lampEmitters[0].textureRow = c.row;
        drawTwoFrames();
        ASSERT_EQ(flareSpriteCount(), 1) << c.row;
        EXPECT_EQ(flareSpriteAt(0)->texture, c.texture) << c.row;
    }
    // Rows 2 and 400 are outside and each is drawn in two frames, yet one line is logged. Row 1
    // belongs to the model and merely has no texture, so it is no reason for a message.
    EXPECT_EQ(log.count("texture row"), 1u) << "rows outside the model's are logged once";
}

// The seed after which the next `n` random numbers do (or do not) start a flicker.
u32 seedForFlicker(i32 n, bool dropFirst) {
    // Tries seeds in turn until one fits. There is no upper limit, but one number in 32 starts a
    // flicker, so a fitting seed soon turns up. The search uses up random numbers itself, which is
    // why callers seed again with the result.
    for (u32 seed = 1;; ++seed) {
        randSeed(seed);
        bool ok = true;
        // True while each number does what is wanted: with dropFirst the first must start a
        // flicker and the later ones must not, and without it none may.
        for (i32 i = 0; i < n && ok; ++i) ok = ((randNext() & 31) == 0) == (dropFirst && i == 0);
        if (ok) return seed;
    }
}

TEST_F(EmitterDraw, FlickerDropsTo160AndRisesBy8) {
    ModelEmitter& e = lampEmitters[0];
    e.kind = 2;
    e.intensity = 160;
    gameTicks = 1;
    randSeed(seedForFlicker(12, false));
    for (i32 frame = 1; frame <= 12; ++frame) {
        draw();
        // From 160 in steps of 8: frame 1 gives 168 and frame 11 gives 248. Frame 12 would reach
        // 256, one more than a byte holds, so it stops at 255.
        EXPECT_EQ(e.intensity, frame < 12 ? 160 + 8 * frame : 255) << frame;
    }
    EXPECT_EQ(e.flickerState, 8);
    draw();
    EXPECT_EQ(e.intensity, 255) << "capped";
    randSeed(seedForFlicker(1, true));
    draw();
    EXPECT_EQ(e.intensity, 168) << "the drop, then this frame's rise";
    // With no tick passed, drawing must not advance the flicker, or a paused game would go on
    // flickering.
    gameTicks = 0;
    draw();
    EXPECT_EQ(e.intensity, 168) << "no tick passed";
    EXPECT_EQ(flareSpriteCount(), 0) << "a flickering light shows no sprite";

    e.kind = 1;
    // A value that kind 1 never reaches by itself; the next draw overwrites it with the base, even
    // though no tick has passed.
    e.intensity = 3;
    draw();
    EXPECT_EQ(e.intensity, 200) << "a steady light keeps its base";
}

TEST(ModelPreview, RigLightPositions) {
    sineTableInit();
    obPreviewReset(1);
    const f32 centre[3] = {1, 2, 3};
    f32 pos[3][3], dir[3][3];
    obPreviewLightPositions(1, centre, pos, dir);
    for (i32 i = 0; i < 3; ++i)
        for (i32 k = 0; k < 3; ++k) {
            // The reset distance is 0, so the light and the centre coincide and there is no
            // direction to normalise. The result has to be 0 and not a division by zero.
            EXPECT_FLOAT_EQ(pos[i][k], centre[k]) << "a reset rig sits at the centre";
            EXPECT_EQ(dir[i][k], 0.0f) << "and keeps direction 0";
        }
    obPreviewRig(1)->distance[0] = 10.0f;
    obPreviewLightPositions(1, centre, pos, dir);
    EXPECT_NEAR(pos[0][0], 11.0f, 1e-4f);
    EXPECT_NEAR(pos[0][1], 2.0f, 1e-4f);
    // The direction has unit length and points from the light at x = 11 back to the centre at x =
    // 1.
    EXPECT_NEAR(dir[0][0], -1.0f, 1e-4f);
    // Rig indices end one below OB_PREVIEW_RIGS. Outside the table the lookup gives null and the
    // reset returns 0, so callers can check either.
    EXPECT_EQ(obPreviewRig(OB_PREVIEW_RIGS), nullptr);
    EXPECT_EQ(obPreviewReset(-1), 0);
}

}  // namespace
