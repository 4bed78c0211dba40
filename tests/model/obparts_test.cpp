// Model parts and points: handles, part lookups, rigid parts, buffer sizes and the
// whole-model utilities.
#include "model/obhit_fixture.h"

#include "model/obparts.h"

#include <cmath>

namespace {

constexpr f32 EPS = 1e-4f;

class ObParts : public ObHitFixture {
protected:
    // Parts 0..3: 0 rigid (child 1, sibling none), 1 kind 3 (child 2), 2 rigid, 3 rigid;
    // part 2 has six points, point k at (k, 2, 0).
    ModelInstance* tree() {
        datakit::ModelDesc d;
        d.parts.resize(4);
        d.parts[0].child = 1;
        d.parts[1].kind = 3;
        d.parts[1].child = 2;
        d.parts[1].sibling = 3;
        d.parts[3].kind = 0;
        for (int k = 0; k < 6; ++k) d.parts[2].points.push_back({float(k), 2.0f, 0.0f});
        return instance(load(d));
    }
};

TEST_F(ObParts, PointHandles) {
    ModelInstance* inst = tree();
    EXPECT_EQ(OB_POINT_HANDLE(2, 5), (2u << 16) | 5u);
    ModelPoint* p = obPartPoint(&owner, OB_POINT_HANDLE(2, 5));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pos[0], 5.0f);
    EXPECT_EQ(obPartPointCount(&owner, 2), 6);
    EXPECT_EQ(obPartPointCount(&owner, 9), 0);
    // outside the model: null and untouched outputs
    const u32 bad[] = {OB_POINT_HANDLE(2, 6), OB_POINT_HANDLE(4, 0), OB_POINT_HANDLE(0, 0), 0xFFFF0000u};
    for (u32 h : bad) {
        EXPECT_EQ(obPartPoint(&owner, h), nullptr) << std::hex << h;
        ModelPoint* q = reinterpret_cast<ModelPoint*>(1);
        ModelPart* r = reinterpret_cast<ModelPart*>(1);
        EXPECT_EQ(obPartPointAndPart(&owner, h, &q, &r), 0u);
        EXPECT_EQ(q, reinterpret_cast<ModelPoint*>(1));
        EXPECT_EQ(r, reinterpret_cast<ModelPart*>(1));
        Vector3 w = {7, 7, 7};
        EXPECT_EQ(obPartPointWorld(&owner, h, &w), 0);
        EXPECT_EQ(w.x, 7.0f);
    }
    ModelPoint* q = nullptr;
    ModelPart* r = nullptr;
    EXPECT_EQ(obPartPointAndPart(&owner, OB_POINT_HANDLE(2, 1), &q, &r), reinterpret_cast<uptr>(obPart(inst->model, 2)));
    EXPECT_EQ(q->pos[0], 1.0f);
    EXPECT_EQ(obPartPointAndPart(&owner, OB_POINT_HANDLE(2, 1), &q, nullptr), OB_POINT_HANDLE(2, 1));
    // world position through the object's matrix
    owner.rotationMode = 1;
    owner.yaw = 90.0f;
    owner.position[0] = 10.0f;
    Vector3 w;
    ASSERT_EQ(obPartPointWorld(&owner, OB_POINT_HANDLE(2, 1), &w), 1);
    EXPECT_NEAR(w.x, 10.0f, EPS);
    EXPECT_NEAR(w.y, 2.0f, EPS);
    EXPECT_NEAR(std::fabs(w.z), 1.0f, EPS);
    EXPECT_EQ(obPartPoint(nullptr, 0), nullptr);
}

TEST_F(ObParts, PartsAndRigidIndices) {
    ModelInstance* inst = tree();
    EXPECT_EQ(obPartByIndex(&owner, 3), obPart(inst->model, 3));
    EXPECT_EQ(obPartByIndex(&owner, 4), nullptr);
    EXPECT_EQ(obPartByIndex(&owner, -1), nullptr);
    // rigid parts 0, 2, 3 in index order
    struct Case {
        i32 n, part;
    } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, -1}, {-1, -1}};
    for (const Case& c : cases) EXPECT_EQ(obRigidPartIndex(inst, c.n), c.part) << c.n;
    // the walk does not descend below the kind-3 part 1: part 2 is not counted
    i32 count = 10;
    obCountRigidParts(inst, 0, &count);
    EXPECT_EQ(count, 12);
    count = 0;
    obCountRigidParts(inst, 2, &count);
    EXPECT_EQ(count, 1);
}

TEST_F(ObParts, VertexBufferSize) {
    datakit::ModelDesc d;
    d.parts.resize(3);
    obhit::addSquare(d.parts[0], 0, 0.0f, 1.0f);  // 4 vertices
    obhit::addSquare(d.parts[0], 0, 1.0f, 1.0f);  // 8 in pass 0
    obhit::addSquare(d.parts[1], 2, 0.0f, 1.0f);  // 4 in pass 2
    ModelInstance* inst = instance(load(d));
    // per pass 2 x 16 (3 parts x 4 rounded up), part 0 pass 0 2 x 32, part 1 pass 2 2 x 16
    EXPECT_EQ(obVertexBufferSize(inst), 3u * 32 + 64 + 32);
}

TEST_F(ObParts, ScaleColoursTransformAndOffsets) {
    datakit::ModelDesc d;
    d.materials = {{0, 0, 0}, {-1, 0, 0}};
    d.textureRows = {{5, 0}};
    d.parts.resize(1);
    obhit::addSquare(d.parts[0], 0, 0.0f, 1.0f, true, 1);
    for (auto& v : d.parts[0].passes[0][0].strips[0]) v.colour = 0xFF7F0301u;  // memory order 01 03 7F FF
    d.parts[0].points.push_back({1, 2, 3});
    ModelInstance* inst = instance(load(d));
    ModelHeader* h = inst->model;
    obScaleVertexColours(h, 0x80808080u);
    const u8* c = obPart(h, 0)->streams[0].colours;
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 1);
    EXPECT_EQ(c[2], 0x3F);
    EXPECT_EQ(c[3], 0x7F);
    Matrix4 m;
    mtxTranslation(&m, 0, 5, 0);
    ASSERT_TRUE(obTransformModel(h, &m));
    EXPECT_NEAR(obPart(h, 0)->points.get()[0].pos[1], 7.0f, EPS);
    f32 pos[3];
    obGetVertexPos(pos, h, &obPart(h, 0)->streams[0], obPart(h, 0)->batches[0], 0);
    EXPECT_NEAR(pos[1], 5.0f, EPS);
    // indices: stage 0 rows and batch materials move, -1 stays
    ModelTextureRow* rows = h->textureRows;
    ModelMaterial* mats = h->materials;
    obOffsetModelIndices(h, rows, 3, mats, 2);
    EXPECT_EQ(mats[0].stage[0], 3);
    EXPECT_EQ(mats[1].stage[0], -1);
    EXPECT_EQ(obPart(h, 0)->batches[0].get()[0].material, 3);
    EXPECT_EQ(obHasExpressionBlocks(mats, 0), 0);
    mats[0].expressions[2] = 64;
    EXPECT_EQ(obHasExpressionBlocks(mats, 0), 1);
    EXPECT_EQ(obHasExpressionBlocks(mats, -1), 0);
}

// Packed positions are 8 bytes apart: the transform refuses them and changes nothing.
TEST_F(ObParts, TransformRefusesPackedModels) {
    datakit::ModelDesc d;
    d.packedPositions = true;
    d.parts.resize(1);
    obhit::addSquare(d.parts[0], 0, 0.25f, 1.0f);
    ModelHeader* h = instance(load(d))->model;
    const ModelPart* p = obPart(h, 0);
    std::vector<u8> before(p->streams[0].positions.get(), p->streams[0].positions.get() + 32);
    Matrix4 m;
    mtxTranslation(&m, 0, 5, 0);
    EXPECT_FALSE(obTransformModel(h, &m));
    EXPECT_EQ(std::memcmp(before.data(), p->streams[0].positions.get(), 32), 0);
}

}  // namespace
