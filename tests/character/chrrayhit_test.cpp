// Body hit tests against the kit figure: its parts' capsules and triangles, the object box
// in front of them, the priority of the head, the thin capsule and the last hit's memory.
#include "character/chrrayhit.h"

#include "character/chrfixture.h"
#include "core/geom.h"
#include "datakit/figure.h"
#include "model/obhit_kit.h"
#include "player/player.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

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

// The parts' triangles as the hit rules read them, from the figure's description: every part
// whose capsule the segment meets tried in part order, its strips' triangles put through the
// bones its vertices name; a priority part beats any other, else the nearest hit wins (the
// lower part of equals). `tie` tells that another part of the winner's kind hit as near.
struct FleshHit {
    i32 part = -1;
    f32 t = 0.0f;
    Vector3 point{};
    bool tie = false;
};
Vector3 through(const Matrix4& m, const std::array<float, 3>& p) {
    const f32* a = m.m;
    return {p[0] * a[0] + p[1] * a[4] + p[2] * a[8] + a[12], p[0] * a[1] + p[1] * a[5] + p[2] * a[9] + a[13],
            p[0] * a[2] + p[1] * a[6] + p[2] * a[10] + a[14]};
}
FleshHit fleshHitByTheRules(const datakit::ModelDesc& desc, const Matrix4* bones, const Vector3& from,
                            const Vector3& to) {
    const Vector3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
    const f32 dd = d.x * d.x + d.y * d.y + d.z * d.z;
    FleshHit best;
    bool bestPriority = false;
    std::vector<std::pair<f32, bool>> hits;
    for (size_t i = 0; i < desc.parts.size(); ++i) {
        const datakit::ModelPartDesc& part = desc.parts[i];
        if (!(part.segmentRadiusSq > 0.0f)) continue;
        const Vector3 a = through(bones[part.segmentBoneA], part.segmentA);
        const Vector3 b = through(bones[part.segmentBoneB], part.segmentB);
        Vector3 cp, cn;
        f32 ct;
        if (!geomSegmentCapsule(&from, &to, &a, &b, part.segmentRadiusSq, &cp, &cn, &ct)) continue;
        const Matrix4* slot[3] = {&bones[part.bone], &bones[part.bone], &bones[part.bone]};
        if (part.kind != 0) {
            if (part.parent >= 0) slot[0] = &bones[desc.parts[part.parent].bone];
            if (part.child >= 0) slot[1] = &bones[desc.parts[part.child].bone];
            if (part.kind != 3) slot[2] = slot[1];
        }
        bool hit = false;
        f32 partT = 0.0f;
        Vector3 partPoint{};
        for (const datakit::ModelBatchDesc& batch : part.passes[0])
            for (const std::vector<datakit::ModelVertex>& strip : batch.strips) {
                Vector3 ring[3];
                for (size_t j = 0; j < strip.size(); ++j) {
                    const u32 bits = part.kind == 0 ? 0 : (strip[j].flags & 0x18u) >> 3;
                    ring[j % 3] = through(*slot[bits > 2 ? 2 : bits], strip[j].pos);
                    if (j < 2) continue;
                    Vector3 hp, hn;
                    if (!geomRayTriangle(&from, &d, &ring[0], &ring[1], &ring[2], &hp, &hn)) continue;
                    const f32 t = ((hp.x - from.x) * d.x + (hp.y - from.y) * d.y + (hp.z - from.z) * d.z) / dd;
                    if (t > 1.0f || (hit && t >= partT)) continue;
                    hit = true, partT = t, partPoint = hp;
                }
            }
        if (!hit) continue;
        const bool priority = chrIsPriorityZone(part.zone);
        hits.push_back({partT, priority});
        if (best.part >= 0 && (bestPriority ? !priority || partT >= best.t : !priority && partT >= best.t)) continue;
        best.part = static_cast<i32>(i), best.t = partT, best.point = partPoint, bestPriority = priority;
    }
    i32 near = 0;
    for (const auto& h : hits) near += h.second == bestPriority && std::fabs(h.first - best.t) < 1e-5f ? 1 : 0;
    best.tie = near > 1;
    return best;
}

TEST_F(ChrBodyHit, TrianglesFindWhatEveryPartsTrianglesWouldInAnyPose) {
    // The upper arm jointed as in the elbow test, so a part's flesh spans two bones.
    datakit::ModelDesc desc = datakit::figureModel();
    desc.parts[6].kind = 1;
    for (auto& strip : desc.parts[6].passes[0][0].strips)
        for (auto& v : strip)
            if (v.pos[0] > 0.375f) v.flags = 1u << 3;
    obj_->model->model = obhit::loadModelBytes(datakit::writeModel(desc));
    std::mt19937 rng(45);
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    i32 hits = 0, rays = 0;
    for (i32 pose = 0; pose < 12; ++pose) {
        // Each bone turned about its bind point, scaled (unevenly in some poses) and pushed a
        // little: parts cross and lie in front of one another in ways no animation needs.
        for (i32 b = 0; b < datakit::FIGURE_BONES; ++b) {
            Matrix4 turn;
            mtxRotationEuler(&turn, unit(rng) * 1.5f, unit(rng) * 3.1f, unit(rng) * 1.5f);
            const f32 s[3] = {1.0f + 0.4f * unit(rng), 1.0f + (pose % 3 ? 0.4f * unit(rng) : 0.0f),
                              1.0f + 0.4f * unit(rng)};
            const std::array<float, 3> c = datakit::figureBindPosition(b);
            Matrix4& m = bones_[b];
            mtxIdentity(&m);
            for (i32 col = 0; col < 3; ++col)
                for (i32 row = 0; row < 3; ++row) m.m[4 * col + row] = turn.m[4 * col + row] * s[col];
            for (i32 row = 0; row < 3; ++row)
                m.m[12 + row] = c[row] + 0.1f * unit(rng) - (m.m[row] * c[0] + m.m[4 + row] * c[1] + m.m[8 + row] * c[2]);
        }
        for (i32 r = 0; r < 400; ++r, ++rays) {
            Vector3 dir = {unit(rng), unit(rng), unit(rng)};
            const f32 len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            if (!(len > 0.1f)) continue;
            const Vector3 aim = {0.6f * unit(rng), 1.0f + 0.95f * unit(rng), 0.3f * unit(rng)};
            const Vector3 from = {aim.x + 2.5f * dir.x / len, aim.y + 2.5f * dir.y / len, aim.z + 2.5f * dir.z / len};
            const f32 reach = r % 4 ? 2.0f : 0.9f + 0.1f * unit(rng);  // some end inside the body
            const Vector3 to = {from.x + reach * (aim.x - from.x), from.y + reach * (aim.y - from.y),
                                from.z + reach * (aim.z - from.z)};
            SCOPED_TRACE(testing::Message() << "pose " << pose << " ray " << r);
            const FleshHit want = fleshHitByTheRules(desc, bones_, from, to);
            // The test that reads each part's strips from the model, as they come, answers to
            // the bit as the one over the kept bounds and laid-out strips.
            Vector3 plainPoint{}, plainNormal{}, n{};
            const Vector3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
            chrRayHitPlainForTests(true);
            const i32 plain = chrRayHitTest(obj_, &from, &d, &to, 1, &plainPoint, &plainNormal, CHR_RAY_TRIANGLES);
            chrRayHitPlainForTests(false);
            Vector3 p{};
            const i32 got = chrRayHitTest(obj_, &from, &d, &to, 1, &p, &n, CHR_RAY_TRIANGLES);
            if (got) chrRecordPendingHit(obj_);
            ASSERT_EQ(got, plain);
            if (got) {
                EXPECT_EQ(std::memcmp(&p, &plainPoint, sizeof p), 0);
                EXPECT_EQ(std::memcmp(&n, &plainNormal, sizeof n), 0);
            }
            ASSERT_EQ(got, want.part >= 0 ? 1 : 0);
            if (!got) continue;
            ++hits;
            EXPECT_NEAR(p.x, want.point.x, 1e-4f);
            EXPECT_NEAR(p.y, want.point.y, 1e-4f);
            EXPECT_NEAR(p.z, want.point.z, 1e-4f);
            if (!want.tie) {
                EXPECT_EQ(chrGetLastHitPart(obj_), want.part);
            }
        }
    }
    EXPECT_GT(hits, rays / 5);
}

// Shots in turn at a body that moves and turns between them: each meets the body where it
// stands and as it faces, as a shot at a body first met there does.
TEST_F(ChrBodyHit, TrianglesFollowTheBodyAsItMovesAndTurns) {
    struct Case {
        f32 x, z, yaw;
    };
    const Case cases[] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 90}, {2, 3, 90}, {2, 3, 90}, {0, 0, 0}};
    for (const Case& c : cases) {
        obj_->position[0] = c.x, obj_->position[2] = c.z, obj_->yaw = c.yaw;
        Matrix4 frame;
        mtxRotationY(&frame, c.yaw * MATHS_DEG_TO_RAD);
        mtxSetTranslation(&frame, c.x, 0, c.z);
        auto world = [&frame](Vector3 p) { return through(frame, {p.x, p.y, p.z}); };
        SCOPED_TRACE(testing::Message() << c.x << " " << c.z << " " << c.yaw);
        // Along the left arm's far half, in the body's own frame: its flesh faces the shot.
        Vector3 p;
        ASSERT_EQ(ray(world({0.6f, 1.5f, -5}), world({0.6f, 1.5f, 5}), 1, CHR_RAY_TRIANGLES, &p), 1);
        EXPECT_EQ(chrGetLastHitPart(obj_), 7);
        const Vector3 want = world({0.6f, 1.5f, -datakit::FIGURE_BOX_HALF});
        EXPECT_NEAR(p.x, want.x, 1e-4f);
        EXPECT_NEAR(p.y, want.y, 1e-4f);
        EXPECT_NEAR(p.z, want.z, 1e-4f);
        // Where the arm lies at the start, nothing once the body has left.
        EXPECT_EQ(ray({0.6f, 1.5f, -5}, {0.6f, 1.5f, 5}, 1, CHR_RAY_TRIANGLES), c.x == 0 ? 1 : 0);
    }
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
