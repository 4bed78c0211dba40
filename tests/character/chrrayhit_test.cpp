// Body hit tests against the kit figure: its parts' capsules and triangles, the object box
// in front of them, the priority of the head, the thin capsule and the last hit's memory.
#include "character/chrrayhit.h"

#include "character/chrfixture.h"
#include "core/geom.h"
#include "datakit/figure.h"
#include "model/obhit_kit.h"
#include "player/player.h"

namespace {

class ChrBodyHit : public ChrSpawnTest {
protected:
    PropRecord* obj_ = nullptr;
    Matrix4* bones_ = nullptr;

    void SetUp() override {
        ChrSpawnTest::SetUp();
        obj_ = chrSpawn(0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0);
        ASSERT_NE(obj_, nullptr);
        ASSERT_NE(obj_->model.get(), nullptr);
        ModelHeader* h = obhit::loadModelBytes(datakit::writeModel(datakit::figureModel()));
        bones_ = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4) * datakit::FIGURE_BONES, MEM_LEVEL));
        mtxIdentityArray(bones_, datakit::FIGURE_BONES);  // the bind pose: model space
        obj_->model->model = h;
        obj_->model->boneMatrices = reinterpret_cast<f32*>(bones_);
        obj_->flags |= PROP_FLAG_POSED;
        obj_->flags &= ~PROP_FLAG_NOT_DRAWN;
        obj_->position[0] = obj_->position[1] = obj_->position[2] = 0.0f;
        obj_->yaw = 0.0f;
        setBox(0.3f, 0.9f, 0.0f);
    }
    void setBox(f32 halfXZ, f32 halfY, f32 offsetY) {
        obj_->halfExtents[0] = obj_->halfExtents[2] = halfXZ;
        obj_->halfExtents[1] = halfY;
        obj_->centreOffset[0] = obj_->centreOffset[2] = 0.0f;
        obj_->centreOffset[1] = offsetY + halfY;
    }
    i32 ray(Vector3 from, Vector3 to, i32 noBox, u32 flags, Vector3* point = nullptr) {
        const Vector3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
        Vector3 p, n;
        const i32 hit = chrRayHitTest(obj_, &from, &d, &to, noBox, &p, &n, flags);
        if (hit && point) *point = p;
        if (hit) chrRecordPendingHit(obj_);
        return hit;
    }
};

TEST_F(ChrBodyHit, TheBoxGuardsThePartsUnlessSkipped) {
    // Along the left arm's far half, outside the object's box.
    EXPECT_EQ(ray({0.6f, 1.5f, -5}, {0.6f, 1.5f, 5}, 0, 0), 0);
    Vector3 p;
    ASSERT_EQ(ray({0.6f, 1.5f, -5}, {0.6f, 1.5f, 5}, 1, 0, &p), 1);
    EXPECT_NEAR(p.z, -0.05f, 1e-4f);
    EXPECT_EQ(chrGetLastHitPart(obj_), 7);
    EXPECT_EQ(chrLastHitZone(obj_), 7);
    // Through the chest, inside the box: the box test passes it on.
    ASSERT_EQ(ray({0, 1.45f, -5}, {0, 1.45f, 5}, 0, 0, &p), 1);
    EXPECT_NEAR(p.z, -0.15f, 1e-4f);
    EXPECT_EQ(chrLastHitZone(obj_), 2);
}

TEST_F(ChrBodyHit, TrianglesPassTheCapsulesRimButMeetTheLimb) {
    // Down through the rim of the upper arm's capsule (radius 0.05), beside its box.
    const f32 rim = 0.5f * (datakit::FIGURE_BOX_HALF + 0.05f);
    EXPECT_EQ(ray({0.375f, 3, rim}, {0.375f, 1.2f, rim}, 1, 0), 1);
    EXPECT_EQ(ray({0.375f, 3, rim}, {0.375f, 1.2f, rim}, 1, CHR_RAY_TRIANGLES), 0);
    // Onto the middle of the upper arm: the top face of its box.
    Vector3 p;
    ASSERT_EQ(ray({0.375f, 3, 0}, {0.375f, 1.2f, 0}, 1, CHR_RAY_TRIANGLES, &p), 1);
    EXPECT_NEAR(p.y, 1.5f + datakit::FIGURE_BOX_HALF, 1e-4f);
    EXPECT_EQ(chrGetLastHitPart(obj_), 6);
}

TEST_F(ChrBodyHit, TrianglesMeetTheStanderAtEveryHeightItsCapsulesCover) {
    // Level rays from the front: along the left leg below the hips, the spine above them.
    for (f32 y = 0.05f; y < 1.8f; y += 0.05f) {
        SCOPED_TRACE(y);
        const f32 x = y < 0.9f ? 0.125f : 0.0f;
        Vector3 capsule, tri;
        ASSERT_EQ(ray({x, y, -5}, {x, y, 5}, 0, 0, &capsule), 1);
        ASSERT_EQ(ray({x, y, -5}, {x, y, 5}, 0, CHR_RAY_TRIANGLES, &tri), 1);
        EXPECT_NEAR(tri.z, capsule.z, 0.08f);   // the flesh lies close to the capsule
    }
}

TEST_F(ChrBodyHit, AJointedPartsFleshFollowsTheBonesItsVerticesName) {
    // The upper arm as a jointed part: its elbow end follows the forearm's bone.
    datakit::ModelDesc desc = datakit::figureModel();
    datakit::ModelPartDesc& arm = desc.parts[6];
    arm.kind = 1;
    for (auto& strip : arm.passes[0][0].strips)
        for (auto& v : strip)
            if (v.pos[0] > 0.375f) v.flags = 1u << 3;   // bone slot 1: the child's
    obj_->model->model = obhit::loadModelBytes(datakit::writeModel(desc));
    mtxTranslation(&bones_[7], 0, -0.3f, 0);   // the elbow drops; the shoulder stays
    // Across the arm where the dropped elbow has drawn it down: its flesh is there.
    Vector3 p;
    ASSERT_EQ(ray({0.4f, 1.32f, -5}, {0.4f, 1.32f, 5}, 1, CHR_RAY_TRIANGLES, &p), 1);
    EXPECT_EQ(chrGetLastHitPart(obj_), 6);
    EXPECT_NEAR(p.z, -datakit::FIGURE_BOX_HALF, 1e-4f);
    // Where the arm lay, nothing.
    EXPECT_EQ(ray({0.4f, 1.5f, -5}, {0.4f, 1.5f, 5}, 1, CHR_RAY_TRIANGLES), 0);
}

TEST_F(ChrBodyHit, TheHeadWinsOverANearerHit) {
    // The head (and the jaw that ends its capsule) dropped behind the chest.
    mtxTranslation(&bones_[4], 0, -0.3f, 0.5f);
    mtxTranslation(&bones_[21], 0, -0.3f, 0.5f);
    Vector3 p;
    ASSERT_EQ(ray({0, 1.42f, -5}, {0, 1.42f, 5}, 1, 0, &p), 1);
    EXPECT_EQ(chrGetLastHitPart(obj_), 4);
    EXPECT_EQ(chrLastHitZone(obj_), 4);
    EXPECT_GT(p.z, 0.3f);
    // Turned half round, the world ray meets the same parts from behind.
    obj_->yaw = 180.0f;
    ASSERT_EQ(ray({0, 1.42f, 5}, {0, 1.42f, -5}, 1, 0, &p), 1);
    EXPECT_EQ(chrGetLastHitPart(obj_), 4);
    EXPECT_LT(p.z, -0.3f);
}

TEST_F(ChrBodyHit, APartWithABoneOutsideTheSkeletonIsSkipped) {
    ModelPart* part = obPart(obj_->model->model.get(), 7);
    u8* seg = part->segment.get();
    ASSERT_NE(seg, nullptr);
    const u16 bad = 99;
    std::memcpy(seg + 0x1c, &bad, 2);
    EXPECT_EQ(ray({0.6f, 1.5f, -5}, {0.6f, 1.5f, 5}, 1, 0), 0);
}

TEST_F(ChrBodyHit, TheThinCapsuleStandingCrouchedAndRaised) {
    obj_->flags &= ~PROP_FLAG_POSED;  // no detailed body this frame
    struct Case {
        f32 y, x;
        f32 posY, halfY, offsetY;
        i32 hit;
    };
    const Case cases[] = {
        {1.7f, 0.08f, 0, 0.9f, 0, 1},    // feet to 1.8, within the radius
        {1.7f, 0.10f, 0, 0.9f, 0, 0},    // beside it
        {1.95f, 0.0f, 0, 0.9f, 0, 0},    // above the cap
        {1.7f, 0.0f, 0, 0.4f, 0, 1},     // crouched box: still feet to 1.8
        {0.5f, 0.0f, 1, 0.5f, -1, 1},    // raised above its box: the box's capsule
        {1.5f, 0.0f, 1, 0.5f, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y * 100 + c.posY);
        obj_->position[1] = c.posY;
        setBox(0.3f, c.halfY, c.offsetY);
        EXPECT_EQ(ray({c.x, c.y, -5}, {c.x, c.y, 5}, 0, 0), c.hit);
    }
    // A player's crouched character: up to its eye and the head above it (and the round cap).
    static PlayerRecord player;  // below 4 GiB: the object points at it
    player.eyeHeight = 1.0f, player.headMargin = 0.1f;
    obj_->ownerPlayer = &player;
    obj_->position[1] = 0;
    setBox(0.3f, 0.4f, 0);
    EXPECT_EQ(ray({0, 1.05f, -5}, {0, 1.05f, 5}, 0, 0), 1);
    EXPECT_EQ(ray({0, 1.25f, -5}, {0, 1.25f, 5}, 0, 0), 0);
    obj_->ownerPlayer = nullptr;
    EXPECT_EQ(ray({0, 1.25f, -5}, {0, 1.25f, 5}, 0, 0), 1);
    // The thin capsule on request, whatever the pose.
    obj_->flags |= PROP_FLAG_POSED;
    obj_->position[1] = 0;
    setBox(0.3f, 0.9f, 0);
    EXPECT_EQ(ray({0.6f, 1.5f, -5}, {0.6f, 1.5f, 5}, 1, 0), 1);
    EXPECT_EQ(ray({0.6f, 1.5f, -5}, {0.6f, 1.5f, 5}, 1, CHR_RAY_THIN_CAPSULE), 0);
}

TEST_F(ChrBodyHit, TheBodySphereOnlyForCharactersThatHaveOne) {
    ChrRecord* c = rec(obj_);
    EXPECT_EQ(chrBodySphere(c, nullptr, nullptr), 0);
    c->flags3 |= CHR_FLAG3_BODY_SPHERE;
    Vector3 centre;
    f32 radius = 0;
    ASSERT_EQ(chrBodySphere(c, &centre, &radius), 1);
    EXPECT_FLOAT_EQ(radius, 1.0f);
    Vector3 p;
    ASSERT_EQ(ray({0, centre.y, -5}, {0, centre.y, 5}, 1, CHR_RAY_SPHERE, &p), 1);
    EXPECT_NEAR(p.z, -1.0f, 1e-4f);
    c->kind = 0x4;
    chrBodySphere(c, nullptr, &radius);
    EXPECT_FLOAT_EQ(radius, 0.75f);
}

TEST_F(ChrBodyHit, TheLastHitBelongsToItsObjectAndTheResetClearsIt) {
    ASSERT_EQ(ray({0.6f, 1.5f, -5}, {0.6f, 1.5f, 5}, 1, 0), 1);
    PropRecord* other = chrSpawn(0, 0, 2, 5, 0, 0, 0, -1, 0, 0, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(chrGetLastHitPart(other), 0);
    EXPECT_EQ(chrLastHitZone(other), -1);
    chrRecordHit(other, 3);
    EXPECT_EQ(chrGetLastHitPart(other), 3);
    EXPECT_EQ(chrGetLastHitPart(obj_), 0);
    chrResetRecords();
    EXPECT_EQ(chrGetLastHitPart(other), 0);
}

TEST_F(ChrBodyHit, AMovingCapsuleTouchesTheNearestPart) {
    const Vector3 centre = {0.62f, 1.5f, 0.08f};
    const CapsuleDims dims = {0.05f, 0.2f};
    Matrix4 frame;
    mtxIdentity(&frame);
    Vector3 p, n;
    i32 kind = -1;
    ASSERT_EQ(chrCapsuleHitTest(obj_, &centre, &dims, &frame, &p, &n, &kind), 1);
    EXPECT_EQ(kind, 7);
    const Vector3 far = {2, 1.5f, 0};
    EXPECT_EQ(chrCapsuleHitTest(obj_, &far, &dims, &frame, &p, &n, &kind), 0);
}

}  // namespace
