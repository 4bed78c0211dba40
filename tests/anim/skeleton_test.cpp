// Table skeletons: the kit figure's bind pose, maps and named bones, the conversion of its
// parts into bone space once per model, the posed hierarchy, and the refusals of bad
// skeleton data.
#include "anim/animplaytest.h"
#include "model/obbindpose.h"
#include "model/obskeleton.h"

#include <array>
#include <cmath>

namespace {

// Most tests write a figure model and its skeleton data into paks, load the model through obLoad
// and create instances from a PropDef, then compare the results with positions computed by
// datakit. Creating an instance fills the def's skeleton record, poses the instance's own matrices
// and may rewrite the shared model in place, so vertices are read before and after that call. The
// later tests lay out a bare part table by hand and call the mapping, naming and binding steps
// directly. All of them rely on SetUp having reset the level and registered the bind pose first.
constexpr i32 FIGURE_DEF = 20;

class SkeletonFixture : public AnimPlayFixture {
protected:
    void SetUp() override {
        AnimPlayFixture::SetUp();
        memCaptureStdout([] {
            memdbReset(0);
            memsbReset(0);
        });
        obLevelReset2();  // a new level: the instance pool and the relocation marks afresh
        propDefsClear();
        datakit::PakWriter skel;
        for (const auto& m : datakit::animSkelMembers()) skel.add(m.first, m.second);
        ASSERT_GE(openPak("pak/anim/skelq7.pak", skel), 0);
        // Skeleton row 21 gets bind animation 35 with 23 bones. It comes after the pak is opened,
        // and the check below makes missing animation data fail here rather than as a wrong pose
        // later.
        animBindPoseRegister(21, 35, "human_23_bindpose.raw", 23, 0);
        ASSERT_NE(animGetData(35), nullptr);
    }

    // The extra flags go into the description before it is written, so the loader meets them as
    // part of the model file. Returns null when the pak cannot be opened, which callers must check
    // before using the header.
    ModelHeader* loadFigure(u32 extraFlags = 0, const char* pakName = "pak/storymem/l_10_stm.pak") {
        datakit::ModelDesc desc = datakit::figureModel();
        desc.flags |= extraFlags;
        datakit::PakWriter pak;
        pak.add(datakit::figureModelFile(), datakit::writeModel(desc));
        if (openPak(pakName, pak) < 0) return nullptr;
        return obLoad(datakit::figureModelFile().c_str());
    }

    // Leaves the skeleton null, so the record a test reads from the def afterwards is the one
    // obCreateInstance built for this model.
    PropDef* figureDef(ModelHeader* h) {
        PropDef* d = propGetDef(FIGURE_DEF);
        d->model = h;
        d->animation = datakit::FIGURE_SKELETON_TYPE;
        d->skeleton = nullptr;
        d->modelName = nullptr;
        return d;
    }

    static void vertex(const ModelHeader* h, i32 part, i32 index, f32 out[3]) {
        const ModelPart* p = obPart(h, part);
        obGetVertexPos(out, h, &p->streams[0], p->batches[0].get(), index);
    }
};

TEST_F(SkeletonFixture, FigureBindPoseMapsAndNamedBones) {
    ModelHeader* h = loadFigure();
    ASSERT_NE(h, nullptr);
    PropDef* d = figureDef(h);
    ModelInstance* in = obCreateInstance(nullptr, d);
    ASSERT_NE(in, nullptr);
    const SkeletonRecord* s = d->skeleton.get();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(in->skeleton.get(), s);
    EXPECT_EQ(in->skeletonRow.get(), animBindPose(21));
    const Matrix4* m = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
    for (i32 b = 0; b < datakit::FIGURE_BONES; ++b) {
        const auto world = datakit::figureBindPosition(b);
        for (i32 k = 0; k < 3; ++k) {
            // The instance holds positions in model space, while the record's bind matrices in the
            // next check keep each bone's own offset, before the hierarchy adds them up.
            EXPECT_NEAR(m[b].m[12 + k], world[k], 1e-6f) << b;  // after the hierarchy
            EXPECT_NEAR(s->bindMatrices.get()[b].m[12 + k], datakit::figureBindOffsets()[b][k], 1e-6f) << b;
        }
        // Part i of the figure drives bone i, so all three maps are the identity here; the
        // hand-made models further down show them differing.
        EXPECT_EQ(s->boneMap.get()[b], u32(b));
        EXPECT_EQ(s->partMap.get()[b], u32(b));
        EXPECT_EQ(s->rigidIndex.get()[b], u32(b));
        EXPECT_FLOAT_EQ(animBindPose(21)->keys.get()[b].pos[1], datakit::figureBindOffsets()[b][1]);
    }
    EXPECT_FLOAT_EQ(s->rootHeight, datakit::FIGURE_HIP_HEIGHT);
    // named bones: counter c stores part c's bone into its word
    const i32 words[23] = {3, 4, 5, 6, 21, 8, 10, 14, 12, 7, 9, 13, 11, 16, 18, 20, 15, 17, 19, 23, 22, 24, 25};
    // Words are counted from the start of the record and the array begins at word 3, hence the 3
    // taken off: counter 4 has word 21, so namedBones[18] must hold bone 4.
    for (i32 c = 0; c < 23; ++c) EXPECT_EQ(s->namedBones[words[c] - 3], u32(c)) << c;
    // named matrices: bones 3, 4, 11, 7, 17, 14, 2 as posed
    const i32 namedBones[7] = {3, 4, 11, 7, 17, 14, 2};
    // The record points at matrices rather than copying indices here, so the heights are compared
    // with those of the expected bones.
    for (i32 j = 0; j < 7; ++j) EXPECT_FLOAT_EQ(s->named[j].get()->m[13], m[namedBones[j]].m[13]) << j;
}

TEST_F(SkeletonFixture, ConversionIntoBoneSpaceHappensOncePerModel) {
    ModelHeader* h = loadFigure();
    ASSERT_NE(h, nullptr);
    PropDef* d = figureDef(h);
    f32 before[3];
    // Must be read before the instance exists, because the conversion overwrites these vertices in
    // the model itself.
    vertex(h, 4, 0, before);
    ASSERT_NE(obCreateInstance(nullptr, d), nullptr);
    EXPECT_TRUE(h->flags & OB_FLAG_BIND_POSE_DONE);
    // part 4 (the head) is a box around its bone: now around the origin of its bone
    f32 after[3];
    vertex(h, 4, 0, after);
    const auto head = datakit::figureBindPosition(4);
    // Taking a vertex into the space of an unturned bone only subtracts the bone's position, so no
    // rotation enters the expected value.
    for (i32 k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k] - head[k], 1e-5f) << k;
    // the parts' boxes: the limb boxes taken to their bones
    for (i32 part : {0, 4, 18}) {
        const ModelPart* p = obPart(h, part);
        std::array<float, 3> lo, hi;
        datakit::figureLimbBox(part, &lo, &hi);
        const auto bone = datakit::figureBindPosition(part);
        for (i32 k = 0; k < 3; ++k) {
            EXPECT_NEAR(p->centre[k], 0.5f * (lo[k] + hi[k]) - bone[k], 1e-5f) << part;
            // A move without a turn shifts the centre but leaves the extents as they were.
            EXPECT_NEAR(p->halfExtents[k], 0.5f * (hi[k] - lo[k]), 1e-5f) << part;
        }
    }
    EXPECT_NEAR(h->origin[1], -datakit::FIGURE_HIP_HEIGHT, 1e-6f);  // less bone slot 0's translation
    // the collision polygon moved without turning: its recomputed normal is the stored one
    const ModelCollision* c = obPart(h, 0)->collision.get();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->polygons.get()[0].normal[0], 0);
    EXPECT_EQ(c->polygons.get()[0].normal[1], 127);
    EXPECT_EQ(c->polygons.get()[0].normal[2], 0);
    // Only the low six bits hold the axis choice, and 0x12 is the code for a normal along positive
    // y. The top two bits are masked off because they are carried over from the stored byte.
    EXPECT_EQ(c->polygons.get()[0].axes & 0x3f, 0x12);
    std::array<float, 3> hipsLo, hipsHi;
    datakit::figureLimbBox(0, &hipsLo, &hipsHi);
    EXPECT_NEAR(c->box[4], hipsHi[1] - datakit::FIGURE_HIP_HEIGHT, 1e-5f);   // the top face's height
    EXPECT_FALSE(h->flags & OB_FLAG_NODE_BOXES);
    // a second instance of the model poses the same bones and converts nothing again
    vertex(h, 4, 0, before);
    ModelInstance* second = obCreateInstance(nullptr, d);
    ASSERT_NE(second, nullptr);
    vertex(h, 4, 0, after);
    // Exact equality is meant: a repeated conversion would subtract the head's position a second
    // time, and the origin below would sink to twice the hip height.
    for (i32 k = 0; k < 3; ++k) EXPECT_EQ(after[k], before[k]);
    EXPECT_NEAR(h->origin[1], -datakit::FIGURE_HIP_HEIGHT, 1e-6f);
    EXPECT_NEAR(reinterpret_cast<const Matrix4*>(second->boneMatrices.get())[4].m[13], head[1], 1e-6f);
}

TEST_F(SkeletonFixture, BoneRelativeModelKeepsOriginAndVertices) {
    // With this flag the vertices count as already relative to their bones, so creating an
    // instance must leave them bit for bit the same and the origin at 0 instead of minus the hip
    // height.
    ModelHeader* h = loadFigure(OB_FLAG_BONE_RELATIVE);
    ASSERT_NE(h, nullptr);
    f32 before[3], after[3];
    vertex(h, 4, 0, before);
    ASSERT_NE(obCreateInstance(nullptr, figureDef(h)), nullptr);
    vertex(h, 4, 0, after);
    for (i32 k = 0; k < 3; ++k) EXPECT_EQ(after[k], before[k]);
    EXPECT_EQ(h->origin[1], 0.0f);
}

TEST_F(SkeletonFixture, PosedFigureBuildsItsHierarchyAndWalks) {
    ModelHeader* h = loadFigure();
    ASSERT_NE(h, nullptr);
    PropDef* d = figureDef(h);
    auto* object = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord), MEM_LEVEL));
    std::memset(object, 0, sizeof *object);
    object->type = 1;
    // A nonzero mask makes the object count as seen, so the update poses all its bones; the last
    // part of the test clears it to take the other path.
    object->viewMask = 1;
    object->model = obCreateInstance(object, d);
    ASSERT_TRUE(object->model);
    ASSERT_EQ(animPlay(object, ID_STAND, 0.0f, 1.0f), 1);
    animUpdateHook(object);
    // Taken once and read again after later updates, so the hook has to keep posing into this same
    // buffer.
    const Matrix4* m = reinterpret_cast<const Matrix4*>(object->model->boneMatrices.get());
    // Standing, every bone is where the bind pose has it but the arms below the shoulders: they
    // hang at the figure's sides (the bind pose holds them out level).
    const auto hangs = [](i32 b) { return b == 7 || b == 8 || b == 11 || b == 12 || b == 22; };
    for (i32 b = 0; b < datakit::FIGURE_BONES; ++b) {
        const auto world = datakit::figureBindPosition(b);
        if (hangs(b)) {
            // Bones 7 and 8 hang from shoulder 6, and 11, 12 and 22 from shoulder 10, so b < 9
            // picks the side.
            const auto shoulder = datakit::figureBindPosition(b < 9 ? 6 : 10);
            EXPECT_LT(m[b].m[13], shoulder[1] - 0.2f) << b;
            // A hanging arm lies nearer the middle of the body than one held out level, whichever
            // side it is on.
            EXPECT_LT(std::fabs(m[b].m[12]), std::fabs(world[0])) << b;
            EXPECT_NEAR(m[b].m[14], world[2], 1e-5f) << b;
            continue;
        }
        for (i32 k = 0; k < 3; ++k) EXPECT_NEAR(m[b].m[12 + k], world[k], 1e-5f) << b;
    }
    // a hundred updates take no game memory
    animPlay(object, ID_WALK, 0.2f, 1.0f);
    // Read after the walk has been started, so that only the hundred updates are measured.
    const u32 shared = memGetSharedFree(), eternal = memGetEternalFree();
    ticks(object, 100);
    EXPECT_EQ(memGetSharedFree(), shared);
    EXPECT_EQ(memGetEternalFree(), eternal);
    EXPECT_GT(object->model->trackA.time, 0.0f);
    // an unseen body poses its root; the other bones take the skeleton's bind matrices, and
    // the hierarchy (built for every object that is no character) puts them in place
    object->type = ANIM_OBJ_BODY;
    object->viewMask = 0;
    // Wipes the walking pose, so a bone that the unseen path fails to write cannot pass on values
    // left from before.
    std::memset(object->model->boneMatrices.get(), 0, datakit::FIGURE_BONES * sizeof(Matrix4));
    animUpdateHook(object);
    // Starts at 1 because the root takes its pose from the animation, not from the bind matrices.
    for (i32 b = 1; b < datakit::FIGURE_BONES; ++b) {
        const auto world = datakit::figureBindPosition(b);
        for (i32 k = 0; k < 3; ++k) EXPECT_NEAR(m[b].m[12 + k], world[k], 1e-5f) << b;
        // Every bone rests unturned but the jaw, a quarter turn about the up axis.
        const std::array<float, 4> r = datakit::figureRestRotation(b);
        const Quaternion q = {r[0], r[1], r[2], r[3]};
        Matrix4 rest;
        quatToMtx(&rest, &q);
        // These four entries are the ones a turn about the y axis changes.
        for (i32 k : {0, 2, 8, 10}) EXPECT_NEAR(m[b].m[k], rest.m[k], 1e-5f) << b;
    }
    // The cosine of a quarter turn is 0, where an unturned bone would have 1; this shows that the
    // jaw's rest rotation really reached the matrix.
    EXPECT_NEAR(m[datakit::FIGURE_JAW_BONE].m[0], 0.0f, 1e-5f);
}

// ---- Maps, named bones and refusals on small models -------------------------------------------

struct PartIn { u8 kind; i8 bone, parent, child, sibling; };

// Parts and header share one zeroed block, with the part table directly before the header, where
// obPart looks for it. The returned pointer is therefore not the start of the block. Parent, child
// and sibling are part indices, with -1 for none, and skin sets how many bone slots the model has.
ModelHeader* makeParts(std::initializer_list<PartIn> parts, i32 skin) {
    const i32 n = static_cast<i32>(parts.size());
    const u32 bytes = static_cast<u32>(n) * MODEL_PART_SIZE + sizeof(ModelHeader);
    u8* block = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
    std::memset(block, 0, bytes);
    auto* h = reinterpret_cast<ModelHeader*>(block + static_cast<u32>(n) * MODEL_PART_SIZE);
    h->partCount = n;
    h->skin = skin;
    i32 i = 0;
    for (const PartIn& p : parts) {
        ModelPart* m = obPart(h, i++);
        m->kind = p.kind, m->bone = p.bone, m->parent = p.parent, m->child = p.child, m->sibling = p.sibling;
    }
    return h;
}

// Builds an instance without the loader. The def gets its model before obCreateSkeletonRecord is
// called, since the def is all that call has to work from. The matrix buffer has room for skin + 1
// matrices of 64 bytes and is not cleared, so a test may only read slots that were written.
ModelInstance* bareInstance(ModelHeader* h, PropDef* d) {
    auto* in = static_cast<ModelInstance*>(memAlloc(sizeof(ModelInstance), MEM_LEVEL));
    std::memset(in, 0, sizeof *in);
    in->model = h;
    in->boneMatrices = static_cast<f32*>(memAlloc(static_cast<u32>(h->skin + 1) * 64u, MEM_LEVEL));
    d->model = h;
    d->skeleton = obCreateSkeletonRecord(d, true);
    in->skeleton = d->skeleton.get();
    return in;
}

TEST_F(SkeletonFixture, KindTwoPartsFollowTheirFirstChildAndBadPartsAreRefused) {
    // Part 1 is of kind 2 with part 2 as its child, part 3 is of kind 2 with no child, and part 4
    // asks for bone slot 9 in a model whose skin is 4.
    ModelHeader* h = makeParts({{0, 0, -1, 1, -1}, {2, 1, 0, 2, -1}, {0, 2, 1, -1, 3}, {2, 3, 1, -1, 4}, {0, 9, 1, -1, -1}}, 4);
    PropDef* d = propGetDef(30);
    ModelInstance* in = bareInstance(h, d);
    Matrix4 work[3];
    // Each matrix has its own x, so a slot shows which one it received. Part 0 takes the first (x
    // = 1). Part 1 uses up none, so part 2 takes the second (x = 2), and slot 1 then copies slot
    // 2.
    for (i32 i = 0; i < 3; ++i) mtxTranslation(&work[i], static_cast<f32>(i + 1), 0, 0);
    obMapRigidBones(in, d->skeleton.get(), work, 3);
    const Matrix4* m = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
    const SkeletonRecord* s = d->skeleton.get();
    EXPECT_EQ(m[0].m[12], 1.0f);
    EXPECT_EQ(m[2].m[12], 2.0f);
    EXPECT_EQ(m[1].m[12], 2.0f);           // kind 2: its first child's matrix
    EXPECT_EQ(s->partMap.get()[1], s->partMap.get()[2]);
    // Part 2 is the second to take a matrix, so its entry is 1, and the reverse map of matrix 1
    // gives bone slot 2.
    EXPECT_EQ(s->partMap.get()[2], 1u);
    EXPECT_EQ(s->boneMap.get()[1], 2u);
    const std::string log = logText();
    EXPECT_NE(log.find("obMapRigidBones: part 4 (bone slot 9"), std::string::npos);  // past the skin word
    EXPECT_NE(log.find("obMapRigidBones: kind-2 part 3 has no child"), std::string::npos);
}

TEST_F(SkeletonFixture, NamedCounterStopsAtTheLastNamedWord) {
    // 26 rigid parts, bone slot = part index
    auto chain = [](i32 n) {
        std::vector<PartIn> parts;
        // Every part is the child of the one before it; the first has no parent and the last no
        // child.
        for (i32 i = 0; i < n; ++i) parts.push_back({0, static_cast<i8>(i), static_cast<i8>(i - 1), static_cast<i8>(i + 1 < n ? i + 1 : -1), -1});
        return parts;
    };
    for (i32 type : {21, 39, 0}) {
        const std::vector<PartIn> parts = chain(26);
        const u32 bytes = 26 * MODEL_PART_SIZE + sizeof(ModelHeader);
        u8* block = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
        std::memset(block, 0, bytes);
        auto* h = reinterpret_cast<ModelHeader*>(block + 26 * MODEL_PART_SIZE);
        h->partCount = 26;
        h->skin = 26;
        for (i32 i = 0; i < 26; ++i) {
            ModelPart* m = obPart(h, i);
            m->kind = 0, m->bone = parts[i].bone, m->parent = parts[i].parent, m->child = parts[i].child, m->sibling = -1;
        }
        PropDef* d = propGetDef(31);
        d->model = h;
        d->skeleton = obCreateSkeletonRecord(d, true);
        // Only the skeleton type is set, as the choice of how many bones are named is what differs
        // between the rounds.
        BindPoseRow row{};
        row.skeletonType = type;
        obNamedBones(&row, d->skeleton.get(), h);
        const SkeletonRecord* s = d->skeleton.get();
        if (type == 21) {
            // Counter 22 is the last and owns word 25, so parts 22 to 25 all write there and the
            // final value is 25. Word 22 belongs to counter 20 and is written once.
            EXPECT_EQ(s->namedBones[25 - 3], 25u);   // the last word keeps being overwritten
            EXPECT_EQ(s->namedBones[22 - 3], 20u);
        } else if (type == 39) {
            EXPECT_EQ(s->namedBones[25 - 3], 22u);   // counters 23 and 24 store nothing
        } else {
            // Counter 18 owns word 19, so parts 18 to 25 overwrite it in turn. Word 23 belongs to
            // counter 19, which is never reached, and stays zero.
            EXPECT_EQ(s->namedBones[19 - 3], 25u);   // type 0: 19 named, counter stops at 18
            EXPECT_EQ(s->namedBones[23 - 3], 0u);
        }
    }
}

// Three sizes meet here: 23 bones in the animation, 5 in the row and 10 in the model. The row's 5
// must win, because its key buffer has no room for more.
TEST_F(SkeletonFixture, BindAnimationWiderThanItsRowIsClampedToTheRow) {
    // a 23-bone bind animation registered for the car skeleton of 5 bones, a model of 10
    ModelHeader* h = makeParts({{0, 0, -1, -1, -1}}, 10);
    PropDef* d = propGetDef(32);
    d->animation = 8;
    ModelInstance* in = bareInstance(h, d);
    BindPoseRow* row = animBindPose(8);
    animBindPoseRegister(8, 38, "human_23_bindpose.raw", 5, 0);   // the row's buffers hold 5
    // Swapped in after registration, so the buffers keep the size made for 5 bones while the
    // animation brings 23.
    row->animId = 35;
    in->skeletonRow = row;
    const u8* after = reinterpret_cast<const u8*>(row->keys.get() + 5);
    // Copies the 64 bytes that follow the fifth key; they must be unchanged after the bind, which
    // shows that nothing was written past the row's buffer.
    std::vector<u8> guard(after, after + 64);
    obBindPose(in, d, 35, 0);
    EXPECT_EQ(std::memcmp(after, guard.data(), guard.size()), 0);
    const SkeletonRecord* s = d->skeleton.get();
    // Bone 4 is the last one inside the limit and must still be filled. Entry 5 exists in the
    // record, since the model has 10 bones, but has to stay zero.
    EXPECT_FLOAT_EQ(s->bindMatrices.get()[4].m[12], datakit::figureBindOffsets()[4][0]);
    Matrix4 zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&s->bindMatrices.get()[5], &zero, sizeof zero), 0);
    EXPECT_NE(logText().find("obBindPose: bind animation 35 has 23 bones, the skeleton 5"), std::string::npos);
    // The matrix stack must be back at depth 0 on the clamped path too.
    EXPECT_EQ(animMatrixDepth(), 0);
}

TEST_F(SkeletonFixture, PolygonAxesTakeTheLargestComponentEarlierOnTies) {
    // The size of a component decides, and its sign then selects the code: {0.1, -0.9, 0.2} picks
    // negative y, 0x18, and the incoming 0x80 is kept, giving 0x98. The old low six bits are
    // replaced, so 0x3f with negative z gives 0x21. On a tie x goes before y and y before z, as in
    // {-0.7, 0.7, 0}, which takes the code for negative x.
    struct Case { f32 n[3]; u8 in, out; } cases[] = {
        {{1, 1, 0}, 0, 0x09},      {{-0.7f, 0.7f, 0}, 0, 0x06}, {{0, 1, 1}, 0, 0x12},
        {{0, -1, -1}, 0x40, 0x58}, {{1, 0, 1}, 0xC0, 0xC9},     {{0, 0, -1}, 0x3f, 0x21},
        {{0.1f, 0.2f, 0.9f}, 0, 0x24}, {{0.1f, -0.9f, 0.2f}, 0x80, 0x98},
    };
    for (const Case& c : cases) EXPECT_EQ(obPolygonAxes(c.n, c.in), c.out) << c.n[0] << " " << c.n[1] << " " << c.n[2];
}

TEST_F(SkeletonFixture, RebindPartWithAGivenMatrix) {
    ModelHeader* h = loadFigure();
    ASSERT_NE(h, nullptr);
    ModelInstance* in = obCreateInstance(nullptr, figureDef(h));
    ASSERT_NE(in, nullptr);
    f32 before[3], after[3];
    // Read after the instance was created, so the vertex is already in its bone's space and only
    // the rebind below can move it.
    vertex(h, 7, 0, before);
    Matrix4 m;
    mtxTranslation(&m, 0.5f, 0, 0);
    // The part is taken into the space of the given matrix instead of its bone's, so a translation
    // of 0.5 along x lowers the vertex's x by 0.5 and leaves y exactly as it was.
    obRebindPart(in, 7, &m);
    vertex(h, 7, 0, after);
    EXPECT_NEAR(after[0], before[0] - 0.5f, 1e-6f);
    EXPECT_EQ(after[1], before[1]);
}

}  // namespace
