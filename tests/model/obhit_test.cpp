// Model ray hit tests: bounds of the segment, the material filters, sides, spaces, parts,
// the hit records, and refused or unsafe collision data.
#include "model/obhit_fixture.h"

#include "core/geom.h"
#include "core/test_lcg.h"
#include "model/obcontact.h"
#include "model/obhit.h"
#include "model/obhitint.h"
#include "platform/win32_log.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

using obhit::addSquare;

namespace {

constexpr f32 EPS = 1e-4f;

class ObRay : public ObHitFixture {
protected:
    // One part: a square of half size 1 facing up at y = 0 in pass `pass` with `material`.
    ModelInstance* square(int pass = 0, int material = -1, const std::vector<datakit::MaterialDesc>& mats = {}) {
        datakit::ModelDesc d;
        d.materials = mats;
        d.textureRows = {{0x1234, 0}};
        datakit::ModelPartDesc p;
        addSquare(p, pass, 0.0f, 1.0f, true, material);
        d.parts.push_back(p);
        return instance(load(d));
    }
    i32 ray(ModelInstance* inst, Vector3 start, Vector3 delta, i32 unbounded = 0, u32 filter = 0, Vector3* pt = nullptr,
            Vector3* nm = nullptr) {
        Vector3 p, n;
        const i32 r = obRayHitModel(inst, &start, &delta, unbounded, &p, &n, filter);
        if (pt) *pt = p;
        if (nm) *nm = n;
        return r;
    }
};

TEST_F(ObRay, SegmentEndsAndTheUnboundedRay) {
    ModelInstance* inst = square();
    struct Case {
        Vector3 start, delta;
        i32 unbounded;
        i32 hit;
    } cases[] = {
        {{0.2f, 1, 0.3f}, {0, -2, 0}, 0, 1},     // crosses the square
        {{0.2f, 1, 0.3f}, {0, -0.99f, 0}, 0, 0}, // ends just before it: t >= 1.0
        {{0.2f, 1, 0.3f}, {0, -0.99f, 0}, 1, 1}, // the same ray without end
        {{0.2f, 1, 0.3f}, {0, -1, 0}, 0, 0},     // meets it exactly at t = 1: shortens nothing
        {{3, 1, 0}, {0, -2, 0}, 0, 0},           // beside it
        {{0.2f, 1, 0.3f}, {0, 2, 0}, 1, 0},      // away from it
    };
    for (const Case& c : cases) {
        Vector3 p, n;
        EXPECT_EQ(ray(inst, c.start, c.delta, c.unbounded, 0, &p, &n), c.hit) << c.start.x << " " << c.delta.y;
        if (c.hit) {
            EXPECT_NEAR(p.x, 0.2f, EPS);
            EXPECT_NEAR(p.y, 0.0f, EPS);
            EXPECT_NEAR(p.z, 0.3f, EPS);
            EXPECT_NEAR(n.y, 1.0f, EPS);
        } else {
            // a miss leaves the starting values
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_EQ(n.y, 1.0f);
        }
    }
}

TEST_F(ObRay, MaterialFilterChain) {
    // material 0: filtered, not seen by default; 1: filtered and seen; 2: filtered, type 19;
    // 3: never hit; 4: filtered with 0x4000000; 5: filtered with 0x8000000; 6: plain
    const std::vector<datakit::MaterialDesc> mats = {
        {0, 0x2, 0}, {0, 0x3, 0}, {0, 0x2, 19}, {0, 0x80000, 0}, {0, 0x2 | 0x4000000, 0}, {0, 0x2 | 0x8000000, 0},
        {0, 0, 0}};
    struct Case {
        int material;
        u32 filter;
        i32 hit;
    } cases[] = {
        {0, 0, 0},     {1, 0, 1},     {0, 0x100, 1}, {2, 0x100, 0}, {3, 0, 0},     {3, 0x100, 0},
        {4, 0x08, 0},  {4, 0x10, 1},  {5, 0x10, 0},  {5, 0x08, 1},  {4, 0, 0},     {6, 0, 1},
        // the chain: 0x08 decides before 0x100, so type 19 is then hit
        {2, 0x108, 1}, {0, 0x08, 1},
    };
    for (const Case& c : cases) {
        ModelInstance* inst = square(0, c.material, mats);
        EXPECT_EQ(ray(inst, {0, 1, 0}, {0, -2, 0}, 0, c.filter), c.hit) << c.material << " " << c.filter;
        EXPECT_EQ(obMaterialRayFilter(&inst->model->materials.get()[c.material], c.filter, 0), c.hit);
    }
    // pass 1 without a material, or with an unfiltered one, is never hit
    EXPECT_EQ(obMaterialRayFilter(nullptr, 0, 1), 0);
    EXPECT_EQ(obMaterialRayFilter(nullptr, 0, 0), 1);
    EXPECT_EQ(ray(square(1, 6, mats), {0, 1, 0}, {0, -2, 0}), 0);
    EXPECT_EQ(ray(square(1, 1, mats), {0, 1, 0}, {0, -2, 0}), 1);
}

TEST_F(ObRay, SidesByPassOwnerAndFilter) {
    const Vector3 below = {0.1f, -1, 0.1f}, up = {0, 2, 0};
    struct Case {
        int pass;
        u32 ownerType;
        u32 filter;
        i32 hit;
    } cases[] = {
        {0, 1, 0, 0}, {0, 1, 0x40, 1}, {2, 1, 0, 0}, {2, 0x10000, 0, 1}, {0, 0x10000, 0, 0},
    };
    const std::vector<datakit::MaterialDesc> mats = {{0, 0x3, 0}};
    for (const Case& c : cases) {
        owner.type = c.ownerType;
        ModelInstance* inst = square(c.pass, 0, mats);
        Vector3 p, n;
        EXPECT_EQ(ray(inst, below, up, 0, c.filter, &p, &n), c.hit) << c.pass << " " << c.ownerType;
        if (c.hit) {
            EXPECT_NEAR(n.y, -1.0f, EPS) << "the normal faces the ray's start";
        }
    }
    // pass 1 is two-sided
    owner.type = 1;
    EXPECT_EQ(ray(square(1, 0, mats), below, up), 1);
}

TEST_F(ObRay, NearerPartWinsWhateverTheOrder) {
    datakit::ModelDesc d;
    datakit::ModelPartDesc far, near;
    addSquare(far, 0, 0.0f, 1.0f);
    addSquare(near, 0, 0.5f, 1.0f);
    d.parts = {near, far};
    for (int order = 0; order < 2; ++order) {
        if (order) std::swap(d.parts[0], d.parts[1]);
        ModelInstance* inst = instance(load(d));
        Vector3 p;
        ASSERT_EQ(ray(inst, {0, 2, 0}, {0, -4, 0}, 0, 0, &p), 1);
        EXPECT_NEAR(p.y, 0.5f, EPS);
        ModelHitRecord r;
        obCommitLastHit();
        obGetLastHit(&r);
        EXPECT_EQ(r.part, order ? 1 : 0);
    }
}

TEST_F(ObRay, HitRecordIsSavedOnlyOnCommit) {
    const std::vector<datakit::MaterialDesc> mats = {{0, 0x3, 7}};
    ModelInstance* inst = square(0, 0, mats);
    const ModelHitRecord before = {nullptr, 9, 9, 9, 9, 9, 9, 9};
    obSaveLastHit(&before);
    ASSERT_EQ(ray(inst, {0, 1, 0}, {0, -2, 0}), 1);
    ModelHitRecord r;
    obGetLastHit(&r);
    EXPECT_EQ(r.part, 9);
    const ModelHitRecord* w = obWorkingHit();
    EXPECT_EQ(w->instance.get(), inst);
    EXPECT_EQ(w->part, 0);
    EXPECT_EQ(w->pass, 0);
    EXPECT_EQ(w->batch, 0);
    EXPECT_EQ(w->polygon, 0);
    EXPECT_EQ(w->texture, 0);  // the row's texture word (unprepared rows hold 0)
    EXPECT_EQ(w->materialType, 7u);
    EXPECT_EQ(w->materialFlags, 3u);
    obCommitLastHit();
    obGetLastHit(&r);
    EXPECT_EQ(r.instance.get(), inst);
    EXPECT_EQ(r.materialType, 7u);
    // without a material: texture -1, type and flags 0
    ASSERT_EQ(ray(square(), {0, 1, 0}, {0, -2, 0}), 1);
    EXPECT_EQ(obWorkingHit()->texture, -1);
    EXPECT_EQ(obWorkingHit()->materialFlags, 0u);
}

TEST_F(ObRay, OwnerBoxRoomFilterAndHiddenSkinnedOwner) {
    ModelInstance* inst = square();
    const Vector3 s = {0, 1, 0}, d = {0, -2, 0};
    for (f32& h : owner.halfExtents) h = 0.1f;
    owner.position[0] = 5.0f;  // the world box lies away from the segment
    EXPECT_EQ(ray(inst, s, d), 0);
    owner.position[0] = 0.0f;
    EXPECT_EQ(ray(inst, s, d), 1);
    EXPECT_EQ(ray(inst, s, d, 0, 0x80), 0);
    owner.type = 2;
    EXPECT_EQ(ray(inst, s, d, 0, 0x80), 1);
    // a skinned model whose owner is not drawn is never hit
    inst->model->skin = 1;
    bones(inst, 1);
    owner.flags = 0x100;
    EXPECT_EQ(ray(inst, s, d, 1, 0x40), 0);
    owner.flags = 0;
    EXPECT_EQ(ray(inst, s, d), 1);
}

TEST_F(ObRay, ObjectMatrixAndBoneSpaces) {
    datakit::ModelDesc d;
    datakit::ModelPartDesc p0, p1;
    addSquare(p0, 0, 0.0f, 1.0f);
    p1 = p0;
    p1.bone = 1;
    d.parts = {p0, p1};
    d.skin = 2;
    ModelInstance* inst = instance(load(d));
    // the object turned a quarter about y and moved to x = 10: the square stays flat
    owner.rotationMode = 1;
    owner.yaw = 90.0f;
    owner.position[0] = 10.0f;
    Vector3 p, n;
    ASSERT_EQ(ray(inst, {10.5f, 1, 0}, {0, -2, 0}, 0, 0, &p, &n), 1);
    EXPECT_NEAR(p.x, 10.5f, EPS);
    EXPECT_NEAR(p.y, 0.0f, EPS);
    // bones in use: part 1's bone lifts it by 3 and tilts it to face +x
    Matrix4* b = bones(inst, 2);
    owner.marks = 1;
    owner.rotationMode = 0;
    owner.position[0] = 0.0f;
    mtxRotationZ(&b[1], -1.5707964f);
    b[1].m[12] = 0.0f;
    b[1].m[13] = 3.0f;
    inst->partMask = 0xFFFFFFFFu;
    ASSERT_EQ(ray(inst, {2, 3.2f, 0.1f}, {-4, 0, 0}, 0, 0, &p, &n), 1);
    EXPECT_NEAR(p.x, 0.0f, EPS);
    EXPECT_NEAR(p.y, 3.2f, EPS);
    EXPECT_NEAR(p.z, 0.1f, EPS);
    EXPECT_NEAR(n.x, 1.0f, EPS);
    EXPECT_NEAR(n.y, 0.0f, EPS);
    // part 0 keeps its identity bone: still hit from above
    ASSERT_EQ(ray(inst, {0.1f, 1, 0.1f}, {0, -2, 0}, 0, 0, &p, &n), 1);
    EXPECT_NEAR(p.y, 0.0f, EPS);
    // the same ray with bones not in use meets part 1 where the file put it (y = 0) too
    owner.marks = 0;
    ASSERT_EQ(ray(inst, {2, 3.2f, 0.1f}, {-4, 0, 0}, 0, 0x40, &p, &n), 0);
}

TEST_F(ObRay, PartMaskAndMissingRecords) {
    datakit::ModelDesc d;
    datakit::ModelPartDesc p0, p1;
    addSquare(p0, 0, 0.5f, 1.0f);
    p0.partMask = 0x4;
    addSquare(p1, 0, 0.0f, 1.0f);
    d.parts = {p0, p1, datakit::ModelPartDesc{}};
    ModelInstance* inst = instance(load(d));
    Vector3 p;
    inst->partMask = 0x1;  // part 0 is switched off
    ASSERT_EQ(ray(inst, {0, 2, 0}, {0, -4, 0}, 0, 0, &p), 1);
    EXPECT_NEAR(p.y, 0.0f, EPS);
    inst->partMask = 0x4;
    ASSERT_EQ(ray(inst, {0, 2, 0}, {0, -4, 0}, 0, 0, &p), 1);
    EXPECT_NEAR(p.y, 0.5f, EPS);
}

// A grid of squares split into a tree with byte boxes: every ray finds what a walk over
// every polygon finds.
TEST_F(ObRay, TreeWithNodeBoxesMatchesEveryPolygon) {
    for (int leaf : {0, 1, 3}) {
        datakit::ModelDesc d;
        d.collisionLeafSize = leaf;
        datakit::ModelPartDesc p;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 5; ++j) {
                datakit::ModelBatchDesc b = obhit::squareBatch(0.1f * i + 0.07f * j, 0.5f, true);
                for (auto& v : b.strips[0]) {
                    v.pos[0] += 1.3f * i;
                    v.pos[2] += 1.7f * j;
                }
                p.passes[0].push_back(b);
                datakit::CollisionPolyDesc c;
                c.batch = static_cast<int>(p.passes[0].size()) - 1;
                c.indices = {0, 1, 3, 2};
                c.derive = true;
                p.collision.push_back(c);
            }
        d.parts.push_back(p);
        ModelInstance* inst = instance(load(d));
        EXPECT_EQ((inst->model->flags & OB_FLAG_NODE_BOXES) != 0, leaf > 0);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 5; ++j) {
                Vector3 pt;
                const Vector3 s = {1.3f * i + 0.2f, 3.0f, 1.7f * j - 0.3f};
                ASSERT_EQ(ray(inst, s, {0, -5, 0}, 0, 0, &pt), 1) << leaf << " " << i << " " << j;
                EXPECT_NEAR(pt.y, 0.1f * i + 0.07f * j, EPS);
            }
        EXPECT_EQ(ray(inst, {0.65f, 3, 0}, {0, -5, 0}), 0) << "between the squares";
    }
}

// The walk keeps each tree laid out after its first walk: a model loaded again in the same place
// (a new level, a streamed room) is walked as its own tree, not as the one that lay there,
// even when its record's box and counts are the same.
TEST_F(ObRay, AModelLoadedAgainInTheSamePlaceIsWalkedAsItsOwnTree) {
    auto model = [](f32 yNear, f32 yFar) {
        datakit::ModelDesc d;
        d.collisionLeafSize = 1;
        datakit::ModelPartDesc p;
        addSquare(p, 0, yNear, 1.0f);
        addSquare(p, 0, yFar, 1.0f, true, -1, 10.0f, 0.0f);
        d.parts.push_back(p);
        return d;
    };
    // Down from 1.5 to 0.5 at x = 0: the first model's square there lies at 0, the second's at 1.
    ModelInstance* first = instance(load(model(0.0f, 1.0f)));
    u8* const at = fileStart;
    EXPECT_EQ(ray(first, {0.1f, 1.5f, 0.1f}, {0, -1, 0}), 0);
    Vector3 pt;
    EXPECT_EQ(ray(first, {10.1f, 1.5f, 0.1f}, {0, -1, 0}, 0, 0, &pt), 1);
    EXPECT_NEAR(pt.y, 1.0f, EPS);
    memCaptureStdout([] { memReset(); });
    ModelInstance* second = instance(load(model(1.0f, 0.0f)));
    ASSERT_EQ(fileStart, at) << "the second model lies where the first did";
    ASSERT_EQ(std::memcmp(obPart(first->model, 0)->collision->box, obPart(second->model, 0)->collision->box, 24), 0);
    EXPECT_EQ(ray(second, {0.1f, 1.5f, 0.1f}, {0, -1, 0}, 0, 0, &pt), 1);
    EXPECT_NEAR(pt.y, 1.0f, EPS);
    EXPECT_EQ(ray(second, {10.1f, 1.5f, 0.1f}, {0, -1, 0}), 0);
}

// Data faults: each case breaks one thing of a one-polygon model; the polygon is skipped.
TEST_F(ObRay, UnsafeCollisionDataIsSkipped) {
    struct Case {
        const char* what;
        void (*apply)(ModelCollision* c, ModelPart* p);
    } cases[] = {
        {"pass 3", [](ModelCollision* c, ModelPart*) { c->polygons.get()[0].axes |= 0xC0; }},
        {"batch past the list", [](ModelCollision* c, ModelPart*) { c->polygons.get()[0].batch = 1; }},
        {"index past the batch", [](ModelCollision* c, ModelPart*) { c->indices.get()[2] = 4; }},
        {"leaf past the polygons", [](ModelCollision* c, ModelPart*) { c->nodes.get()[0].first = 1; }},
    };
    for (const Case& k : cases) {
        datakit::ModelDesc d;
        datakit::ModelPartDesc p;
        addSquare(p, 0, 0.0f, 1.0f);
        d.parts.push_back(p);
        ModelInstance* inst = instance(load(d));
        ModelPart* part = obPart(inst->model, 0);
        EXPECT_EQ(ray(inst, {0.1f, 1, 0.1f}, {0, -2, 0}), 1);
        k.apply(part->collision, part);
        memCaptureStdout([&] { EXPECT_EQ(ray(inst, {0.1f, 1, 0.1f}, {0, -2, 0}, 1, 0x40), 0) << k.what; });
    }
}

// The loader refuses trees whose children lie past the file or that loop.
TEST_F(ObRay, BrokenTreesAreRefusedAtLoad) {
    datakit::ModelDesc d;
    d.collisionLeafSize = 1;
    datakit::ModelPartDesc p;
    addSquare(p, 0, 0.0f, 1.0f);
    addSquare(p, 0, 0.5f, 1.0f);
    d.parts.push_back(p);
    const std::vector<uint8_t> good = datakit::writeModel(d);
    ModelHeader* h = loadBytes(good);
    ModelCollision* c = obPart(h, 0)->collision;
    ASSERT_TRUE(c->nodes);
    ASSERT_EQ(c->nodes.get()[0].leaf, 0);
    const uptr rootOff = reinterpret_cast<uptr>(c->nodes.get()) - reinterpret_cast<uptr>(fileStart);
    struct Case {
        const char* what;
        u16 first, second;
    } cases[] = {{"child past the file", 1, 60000}, {"loop to the root", 0, 1}};
    for (const Case& k : cases) {
        // the bad children written into a copy of the file
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + rootOff + 8, &k.first, 2);
        std::memcpy(bad.data() + rootOff + 10, &k.second, 2);
        ModelHeader* hb = nullptr;
        memCaptureStdout([&] { hb = loadBytes(bad); });
        EXPECT_FALSE(obPart(hb, 0)->collision->nodes) << k.what;
        EXPECT_EQ(ray(instance(hb), {0.1f, 1, 0.1f}, {0, -2, 0}), 0);
    }
}

// Trees the walks must finish on: a root that a later record of the load would rewrite (a
// second part's floor table over the first part's root node: refused, the root kept), and a
// root made to loop after the load, its box the whole parent box (the walk runs out of
// steps, logged, and ends).
TEST_F(ObRay, TreeWalksEndOnRewrittenOrLoopingTrees) {
    datakit::ModelDesc d;
    d.collisionLeafSize = 1;
    datakit::ModelPartDesc p0, p1;
    addSquare(p0, 0, 0.0f, 1.0f);
    addSquare(p0, 0, 0.5f, 1.0f);
    addSquare(p1, 0, 5.0f, 1.0f, true, -1, 20.0f, 20.0f);
    d.parts = {p0, p1};
    const std::vector<uint8_t> good = datakit::writeModel(d);
    auto word = [](const std::vector<uint8_t>& b, u32 at) {
        u32 v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    const u32 part1 = word(good, OB_FILE_HEADER) - MODEL_PART_SIZE, part0 = part1 - MODEL_PART_SIZE;
    const u32 root = word(good, word(good, part0 + 0x9c) + 0x24);
    struct Case {
        const char* what;
        bool rewriteRoot;  // part 1's floor table (one entry) over the root's children
        bool loopRoot;     // the root's children set to itself after the load
        i32 hits;
        const char* logged;
    } cases[] = {
        {"floor table over the root", true, false, 1, "overlaps another record"},
        {"root looping to itself", false, true, 0, "walk cut off"},
    };
    const std::string logPath = testing::TempDir() + "obhit_tree_walks.log";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::remove(logPath.c_str());
        logOpen(logPath.c_str(), 32768);
        g_log.enabled = 1;
        std::vector<uint8_t> bytes = good;
        if (k.rewriteRoot) {
            const u32 table = root + 8, one = 1;
            std::memcpy(bytes.data() + part1 + 0x70, &table, 4);
            std::memcpy(bytes.data() + part1 + 0x44, &one, 4);
        }
        ModelHeader* h = nullptr;
        memCaptureStdout([&] { h = loadBytes(bytes); });
        ModelCollision* c = obPart(h, 0)->collision;
        ASSERT_TRUE(c->nodes);
        ModelCollisionNode& r = c->nodes.get()[0];
        EXPECT_EQ(r.leaf, 0);
        if (k.loopRoot) {  // the whole parent box: each level's box stays the same
            r.first = r.second = 0;
            for (i32 a = 0; a < 3; ++a) r.box[a] = 0, r.box[3 + a] = 255;
        }
        EXPECT_TRUE(r.first != 0 || r.second != 0 || k.loopRoot) << "the root keeps its children";
        ModelInstance* inst = instance(h);
        memCaptureStdout([&] {
            EXPECT_EQ(ray(inst, {0.1f, 1, 0.1f}, {0, -2, 0}), k.hits);
            ObBoxBatches out;
            const f32 box[6] = {-2, -2, -2, 2, 2, 2};
            obBoxBatches(inst, &out, 0, box);
        });
        logFlush();
        std::ifstream in(logPath, std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        logClose();
        EXPECT_NE(log.find(k.logged), std::string::npos) << log;
    }
}

TEST(ObRaySpace, ToSpaceAndNodeBox) {
    Matrix4 m;
    mtxRotationY(&m, 1.5707964f);
    m.m[12] = 1;
    m.m[13] = 2;
    m.m[14] = 3;
    const Vector3 wp = {1, 2, 4}, wd = {0, 0, 1};
    Vector3 op, od;
    obRayToSpace(&od, &op, &wd, &wp, &m);
    // back out through the matrix gives the world point again
    const Vector3 back = obPointOut(&m, op);
    EXPECT_NEAR(back.x, 1, EPS);
    EXPECT_NEAR(back.y, 2, EPS);
    EXPECT_NEAR(back.z, 4, EPS);
    const Vector3 dback = obVectorOut(&m, od);
    EXPECT_NEAR(dback.z, 1, EPS);
    ModelCollisionNode n{};
    const u8 bytes[6] = {0, 51, 255, 255, 102, 255};
    std::memcpy(n.box, bytes, 6);
    const f32 parent[6] = {-1, 0, 2, 1, 5, 4};
    f32 out[6];
    obNodeBox(out, &n, parent);
    EXPECT_NEAR(out[0], -1, EPS);
    EXPECT_NEAR(out[1], 1, EPS);
    EXPECT_NEAR(out[2], 4, EPS);
    EXPECT_NEAR(out[3], 1, EPS);
    EXPECT_NEAR(out[4], 2, EPS);
}


// The tree walk's box of a node and its test of it against the plain forms, bit for bit, on
// rays that lie along axes, start on a box's faces, run backwards or reach infinities.
TEST(ObRaySpace, TheWalksNodeBoxAndItsTestAnswerAsThePlainForms) {
    TestLcg lcg{77};
    auto next = [&lcg]() { return lcg.next(); };
    auto rnd = [&lcg](f32 lo, f32 hi) { return lcg.in(lo, hi); };
    const f32 specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1.0e-40f, 3.0e38f};
    i32 met = 0, missed = 0;
    for (i32 n = 0; n < 200000; ++n) {
        f32 parent[6];
        for (i32 k = 0; k < 3; ++k) {
            parent[k] = rnd(-4.0f, 4.0f);
            parent[3 + k] = parent[k] + rnd(0.0f, 6.0f) * (n % 17 == 0 ? 0.0f : 1.0f);
        }
        ModelCollisionNode node{};
        for (i32 k = 0; k < 3; ++k) {
            const u8 a = static_cast<u8>(next()), b = static_cast<u8>(next());
            node.box[k] = a < b ? a : b;
            node.box[3 + k] = a < b ? b : a;
        }
        f32 plain[6];
        obNodeBox(plain, &node, parent);
        Vector3 o = {rnd(-6.0f, 6.0f), rnd(-6.0f, 6.0f), rnd(-6.0f, 6.0f)};
        Vector3 d = {rnd(-8.0f, 8.0f), rnd(-8.0f, 8.0f), rnd(-8.0f, 8.0f)};
        if (n % 2 == 0) {
            // Towards a point of the box, stopping short of it or passing through.
            const f32 reach = rnd(0.5f, 2.0f);
            for (i32 k = 0; k < 3; ++k) (&d.x)[k] = (rnd(plain[k], plain[3 + k]) - (&o.x)[k]) * reach;
        }
        // On a face of the box, along axes, with odd values.
        if (n % 7 == 1) (&o.x)[n % 3] = plain[(n / 3) % 2 ? 3 + n % 3 : n % 3];
        if (n % 5 == 2) (&d.x)[n % 3] = 0.0f;
        if (n % 11 == 3) (&d.x)[(n + 1) % 3] = 0.0f, (&d.x)[(n + 2) % 3] = 0.0f;
        if (n % 13 == 4) (&d.x)[n % 3] = specials[(n / 13) % 7];
        if (n % 19 == 5) (&o.x)[n % 3] = specials[(n / 19) % 7];
        RayQuery ray;
        const f32 maxT = n % 3 == 0 ? OB_RAY_UNBOUNDED : n % 3 == 1 ? 1.0f : rnd(0.0f, 1.0f);
        geomRayQueryInit(&ray, &o, &d, maxT);
        f32 lanes[6];
        const u32 got = obNodeBoxMeets(&ray, &node, parent, lanes);
        ASSERT_EQ(std::memcmp(lanes, plain, sizeof plain), 0) << n;
        ASSERT_EQ(got, geomRayQueryOverlapsBox(&ray, plain)) << n;
        (got ? met : missed)++;
    }
    EXPECT_GT(met, 30000);
    EXPECT_GT(missed, 30000);
}

}  // namespace
