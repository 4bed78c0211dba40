// Model contact and overlap queries: swept and static spheres, boxes and capsules against
// polygons and shapes, the contact pool running out, trees without node boxes, and the
// batches under a box.
#include "model/obhit_fixture.h"

#include "core/geom.h"
#include "model/obcontact.h"
#include "model/obhit.h"
#include "props/motioncontact.h"

#include <cmath>

using obhit::addSquare;

namespace {

constexpr f32 EPS = 1e-4f;

class ObContact : public ObHitFixture {
protected:
    PropRecord mover{};
    MotionContactList list{};
    Matrix4 id;

    void SetUp() override {
        ObHitFixture::SetUp();
        std::memset(&mover, 0, sizeof mover);
        mover.type = 1;
        list = {};
        mtxIdentity(&id);
        motionContactPoolReset();
    }
    i32 count() const {
        i32 n = 0;
        for (const MotionContact* c = list.head; c; c = c->next) ++n;
        return n;
    }
    // One part with a square floor at y = 0 (and, when asked, shapes instead).
    ModelInstance* floorModel(const std::vector<datakit::ShapeDesc>& shapes = {}, uint32_t flags = 0, int leaf = 0) {
        datakit::ModelDesc d;
        d.flags = flags;
        d.collisionLeafSize = leaf;
        datakit::ModelPartDesc p;
        addSquare(p, 0, 0.0f, 2.0f);
        if (leaf) addSquare(p, 0, -1.0f, 2.0f);
        p.shapes = shapes;
        d.parts.push_back(p);
        return instance(load(d));
    }
};

TEST_F(ObContact, SphereSweepsAndOverlaps) {
    ModelInstance* inst = floorModel();
    struct Case {
        Vector3 start, delta;
        f32 radius;
        i32 contacts;
        f32 depth;
    } cases[] = {
        {{0, 1.5f, 0}, {0, -2, 0}, 0.5f, 1, 0.0f},     // meets the floor half way
        {{0, 1.5f, 0}, {0, -0.9f, 0}, 0.5f, 0, 0.0f},  // stops short of it
        {{3, 1.5f, 0}, {0, -2, 0}, 0.5f, 0, 0.0f},     // passes beside it
        {{0, 0.3f, 0}, {0, 0, 0}, 0.5f, 1, -0.2f},     // overlapping at rest
    };
    for (const Case& c : cases) {
        list = {};
        motionContactPoolReset();
        const i32 r = obSweepSphereModel(inst, &c.start, &c.delta, c.radius, 7, &mover, &list, 0, 0);
        EXPECT_EQ(r != 0, c.contacts > 0) << c.start.x << " " << c.delta.y;
        ASSERT_EQ(count(), c.contacts);
        if (!c.contacts) continue;
        const MotionContact* k = list.head;
        EXPECT_NEAR(k->depth, c.depth, EPS);
        EXPECT_NEAR(k->normal.y, 1.0f, EPS);
        EXPECT_EQ(k->otherPart, -1) << "a polygon without material";
        EXPECT_EQ(k->primitive, 7);
        EXPECT_EQ(k->body.get(), &mover);
        EXPECT_EQ(k->other.get(), &owner);
        EXPECT_EQ(k->normalSpeed, 0.0f);
    }
    // the overlap query is the sweep without a delta
    list = {};
    const Vector3 c = {0, 0.3f, 0};
    EXPECT_EQ(obOverlapSphereModel(inst, &c, 0.5f, 0, &mover, &list, 0, 0), 1);
    // excluded material flags
    datakit::ModelDesc d;
    d.materials = {{0, 0x40, 0}};
    datakit::ModelPartDesc p;
    addSquare(p, 0, 0.0f, 2.0f, true, 0);
    d.parts.push_back(p);
    ModelInstance* withMat = instance(load(d));
    list = {};
    EXPECT_EQ(obOverlapSphereModel(withMat, &c, 0.5f, 0, &mover, &list, 0, 0x40), 0);
    EXPECT_EQ(obOverlapSphereModel(withMat, &c, 0.5f, 0, &mover, &list, 0, 0x1), 1);
    EXPECT_EQ(list.head->otherPart, 0) << "polygon contacts carry the material index";
}

TEST_F(ObContact, SpherePolygonContactsAreSortedByDepth) {
    datakit::ModelDesc d;
    datakit::ModelPartDesc p;
    addSquare(p, 0, 0.0f, 2.0f);
    addSquare(p, 0, 0.3f, 2.0f);
    addSquare(p, 0, -0.2f, 2.0f);
    d.parts.push_back(p);
    ModelInstance* inst = instance(load(d));
    const Vector3 c = {0, 0.4f, 0};
    ASSERT_EQ(obOverlapSphereModel(inst, &c, 0.65f, 0, &mover, &list, 0, 0), 3);
    f32 last = -1e9f;
    for (const MotionContact* k = list.head; k; k = k->next) {
        EXPECT_GE(k->depth, last);
        last = k->depth;
    }
    EXPECT_NEAR(list.head->depth, -0.55f, EPS) << "the deepest first";
}

TEST_F(ObContact, PartWithShapesNeverTestsItsPolygons) {
    // a sphere, a box and a capsule shape well away from the floor polygon
    const std::vector<datakit::ShapeDesc> shapes = {
        {0, {5, 0, 0}, {0.5f, 0, 0}}, {1, {0, 0, 5}, {0.5f, 0.5f, 0.5f}}, {2, {-5, 0, 0}, {0.5f, 1.5f, 0}}};
    ModelInstance* inst = floorModel(shapes);
    obPart(inst->model, 0)->collision->box[0] = -10;  // the record box holds the shapes
    obPart(inst->model, 0)->collision->box[2] = -10;
    obPart(inst->model, 0)->collision->box[3] = 10;
    obPart(inst->model, 0)->collision->box[5] = 10;
    const Vector3 half = {0.5f, 0.5f, 0.5f};
    struct Case {
        Vector3 centre;
        i32 minContacts;
        Vector3 normal;   // from the shape towards the query
    } cases[] = {
        {{0, 0.2f, 0}, 0, {0, 0, 0}},        // on the floor polygon: nothing
        {{5.9f, 0, 0}, 1, {1, 0, 0}},        // against the sphere
        {{0, 0, 5.9f}, 1, {0, 0, 1}},        // against the box
        {{-5.9f, 0, 0}, 1, {-1, 0, 0}},      // against the capsule
    };
    for (const Case& c : cases) {
        list = {};
        motionContactPoolReset();
        const i32 n = obBoxModel(inst, &c.centre, &half, &id, 3, &mover, &list, 0);
        if (!c.minContacts) {
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_GE(n, c.minContacts) << c.centre.x << " " << c.centre.z;
        for (const MotionContact* k = list.head; k; k = k->next) {
            EXPECT_EQ(k->otherPart, -1);
            EXPECT_NEAR(k->normal.x, c.normal.x, 1e-3f);
            EXPECT_NEAR(k->normal.z, c.normal.z, 1e-3f);
            EXPECT_LT(k->depth, 0.0f);
        }
    }
}

TEST_F(ObContact, CapsuleAgainstShapesAndPolygons) {
    const std::vector<datakit::ShapeDesc> shapes = {{0, {0, 0, 0}, {1.0f, 0, 0}}};
    ModelInstance* withSphere = floorModel(shapes);
    // a capsule beside the sphere shape uses the sphere-capsule test
    const CapsuleDims dims = {0.5f, 2.0f};
    const Vector3 c = {1.3f, 0, 0};
    ASSERT_EQ(obCapsuleModel(withSphere, &c, &dims, &id, 0, &mover, &list, 0), 1);
    const MotionContact* k = list.head;
    EXPECT_LT(k->depth, 0.0f);
    EXPECT_NEAR(k->normal.x, 1.0f, EPS) << "from the shape towards the capsule";
    EXPECT_GT(k->point.x, 0.5f);
    EXPECT_LT(k->point.x, 1.3f);
    // a capsule standing on the floor polygon
    list = {};
    ModelInstance* plain = floorModel();
    const Vector3 up = {0, 1.8f, 0};
    const i32 n = obCapsuleModel(plain, &up, &dims, &id, 0, &mover, &list, 0);
    ASSERT_GE(n, 1);
    EXPECT_NEAR(list.head->normal.y, 1.0f, EPS);
    EXPECT_NEAR(list.head->depth, -0.2f, EPS);
    // and a box resting into it gets up to 8 points, normals up
    list = {};
    const Vector3 bc = {0, 0.4f, 0}, bh = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(obBoxModel(plain, &bc, &bh, &id, 0, &mover, &list, 0), 4);
    for (const MotionContact* m = list.head; m; m = m->next) EXPECT_NEAR(m->normal.y, 1.0f, EPS);
}

TEST_F(ObContact, ObjectMatrixMovesQueriesAndContacts) {
    ModelInstance* inst = floorModel();
    owner.rotationMode = 1;
    owner.yaw = 30.0f;
    owner.position[1] = 5.0f;
    const Vector3 c = {0.5f, 5.3f, 0.2f};
    ASSERT_EQ(obOverlapSphereModel(inst, &c, 0.5f, 0, &mover, &list, 0, 0), 1);
    EXPECT_NEAR(list.head->point.x, 0.5f, EPS);
    EXPECT_NEAR(list.head->point.y, 5.0f, EPS);
    EXPECT_NEAR(list.head->point.z, 0.2f, EPS);
    EXPECT_NEAR(list.head->normal.y, 1.0f, EPS);
}

TEST_F(ObContact, ExhaustedPoolKeepsWhatWasAdded) {
    ModelInstance* inst = floorModel();
    const Vector3 bc = {0, 0.4f, 0}, bh = {0.5f, 0.5f, 0.5f};
    for (i32 i = 0; i < MOTION_CONTACT_MAX - 2; ++i) ASSERT_TRUE(motionContactAlloc());
    EXPECT_EQ(obBoxModel(inst, &bc, &bh, &id, 0, &mover, &list, 0), 2);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(obBoxModel(inst, &bc, &bh, &id, 0, &mover, &list, 0), 0);
    // before the first reset of a level nothing is handed out
    motionContactPoolClear();
    EXPECT_EQ(motionContactAlloc(), nullptr);
}

// Skinned models lose header flag 0x80 in the bind-pose conversion: their inner nodes are
// still walked, as the ray test walks them.
TEST_F(ObContact, TreesWithoutNodeBoxesAreWalked) {
    ModelInstance* inst = floorModel({}, 0, 1);
    ASSERT_TRUE(inst->model->flags & OB_FLAG_NODE_BOXES);
    inst->model->flags &= ~OB_FLAG_NODE_BOXES;
    ASSERT_EQ(obPart(inst->model, 0)->collision->nodes.get()[0].leaf, 0);
    const Vector3 c = {0, 0.3f, 0}, bh = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(obOverlapSphereModel(inst, &c, 0.5f, 0, &mover, &list, 0, 0), 1);
    list = {};
    EXPECT_GE(obBoxModel(inst, &c, &bh, &id, 0, &mover, &list, 0), 1);
    Vector3 s = {0, 1, 0}, d = {0, -3, 0};
    EXPECT_EQ(obRayHitModel(inst, &s, &d, 0, nullptr, nullptr, 0), 1);
}

TEST_F(ObContact, BoxBatchesOncePerPassWithinLimits) {
    datakit::ModelDesc d;
    datakit::ModelPartDesc p;
    // batch 0 of pass 0 holds two polygons, batch 1 one; pass 2 one batch
    addSquare(p, 0, 0.0f, 1.0f);
    p.collision.push_back(p.collision.back());
    addSquare(p, 0, 0.2f, 1.0f);
    addSquare(p, 2, 0.1f, 1.0f);
    addSquare(p, 0, 9.0f, 1.0f);  // batch 2: outside the box
    d.parts.push_back(p);
    d.collisionLeafSize = 1;  // a leaf lists all its polygons: one each here
    ModelInstance* inst = instance(load(d));
    auto* out = static_cast<ObBoxBatches*>(memAlloc(sizeof(ObBoxBatches), MEM_LEVEL));
    std::memset(out, 0xAB, sizeof *out);
    const f32 box[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(obBoxBatches(inst, out, 0, box), 0);
    EXPECT_EQ(out->count[0], 2);
    EXPECT_EQ(out->count[1], 0);
    EXPECT_EQ(out->count[2], 1);
    EXPECT_EQ(out->mask[0], 0x1 | 0x4) << "batch 0 of passes 0 and 2";
    EXPECT_EQ(out->mask[1], 0x1);
    EXPECT_EQ(out->mask[2], 0);
    // a part that does not exist, or a box beside the record, lists nothing
    EXPECT_EQ(obBoxBatches(inst, out, 3, box), 0);
    EXPECT_EQ(out->count[0], 0);
    const f32 away[6] = {20, 20, 20, 21, 21, 21};
    obBoxBatches(inst, out, 0, away);
    EXPECT_EQ(out->count[0] + out->count[2], 0);
}

// Batch indices above 255 have no mask byte and lists stop at 250 entries.
TEST_F(ObContact, BoxBatchesIgnoreIndicesPastTheMaskAndFullLists) {
    datakit::ModelDesc d;
    datakit::ModelPartDesc p;
    for (int i = 0; i < 300; ++i) addSquare(p, 0, 0.0f, 1.0f);
    d.parts.push_back(p);
    ModelInstance* inst = instance(load(d));
    auto* out = static_cast<ObBoxBatches*>(memAlloc(sizeof(ObBoxBatches) + 64, MEM_LEVEL));
    u8* guard = reinterpret_cast<u8*>(out) + sizeof(ObBoxBatches);
    std::memset(guard, 0x5A, 64);
    const f32 box[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    obBoxBatches(inst, out, 0, box);
    EXPECT_EQ(out->count[0], OB_BOX_BATCHES_MAX);
    EXPECT_EQ(out->batch[0][249], 249);
    EXPECT_EQ(out->mask[250], 0);
    for (i32 i = 0; i < 64; ++i) ASSERT_EQ(guard[i], 0x5A) << i;
}

}  // namespace
