// The answers kept for rays through rooms: a ray cast again through a room that has not moved,
// turned, changed its parts or been loaded again answers from what was kept, and every change
// that could alter the answer has the ray cast afresh; the answer, point, normal and working hit
// record are always those of a cast that keeps nothing.
#include "model/obhit_fixture.h"

#include "model/obhit.h"
#include "model/obhitint.h"

#include <cstring>
#include <functional>
#include <vector>

using obhit::addSquare;

namespace {

struct Outcome {
    i32 hit;
    Vector3 point, normal;
    ModelHitRecord working;
    bool operator==(const Outcome& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

class ObRoomRayMemo : public ObHitFixture {
public:
    using ObHitFixture::owner;  // the cases' changes

protected:
    void SetUp() override {
        ObHitFixture::SetUp();
        owner.type = OB_OWNER_TYPE_ROOM;
        owner.rotationMode = 1;  // rooms are placed by a matrix
    }
    void TearDown() override {
        obRayRoomMemoEnable(true);
        ObHitFixture::TearDown();
    }
    // Two parts: the square at `upperY` (part mask 0x4, with material 0) over the one at 0. Its
    // instance always lies in the same place, as does the file: a model loaded again is met at
    // the same addresses.
    ModelInstance* room(f32 upperY = 0.5f) {
        datakit::ModelDesc d;
        d.materials = {{0, 0x3, 5}};
        d.textureRows = {{0x1234, 0}};
        datakit::ModelPartDesc upper, lower;
        addSquare(upper, 0, upperY, 1.0f, true, 0);
        upper.partMask = 0x4;
        addSquare(lower, 0, 0.0f, 1.0f);
        d.parts = {upper, lower};
        std::memset(&roomInstance, 0, sizeof roomInstance);
        roomInstance.owner = &owner;
        roomInstance.model = roomInstance.baseModel = load(d);
        roomInstance.partMask = 0xFFFFFFFFu;
        owner.model = &roomInstance;
        return &roomInstance;
    }
    ModelInstance roomInstance{};

public:
    // The room's model loaded again over the old one: the same file place and header.
    void reload(f32 upperY) {
        u8* const at = fileStart;
        const ModelHeader* const was = roomInstance.model.get();
        memCaptureStdout([] { memReset(); });
        room(upperY);
        ASSERT_EQ(fileStart, at);
        ASSERT_EQ(roomInstance.model.get(), was);
    }

protected:

    static Outcome cast(ModelInstance* inst, const Vector3& from, const Vector3& delta, i32 unbounded, u32 filter,
                        bool kept) {
        obRayRoomMemoEnable(kept);
        // The working record as some other cast left it: a cast that meets nothing keeps it.
        ModelHitRecord* working = const_cast<ModelHitRecord*>(obWorkingHit());
        std::memset(working, 0x5a, sizeof *working);
        Outcome out{};
        out.hit = obRayHitModel(inst, &from, &delta, unbounded, &out.point, &out.normal, filter);
        out.working = *working;
        obRayRoomMemoEnable(true);
        return out;
    }
};

// Each case casts its ray twice (the second answered from what was kept), makes one change and
// casts again: the same outcome as a cast keeping nothing, and not the first one's (the change
// matters to the ray).
TEST_F(ObRoomRayMemo, EveryChangeThatMovesTheAnswerCastsAfresh) {
    struct Case {
        const char* what;
        Vector3 from, delta;
        i32 unbounded;
        u32 filter;
        std::function<void(ObRoomRayMemo&, ModelInstance*&)> change;
        i32 castUnbounded = -1;  // the changed cast's own ray, when the change is in the call
        u32 castFilter = ~0u;
        u8 mode = 1;             // the owner's rotation mode before the change
    };
    const Vector3 down = {0, -4, 0};
    const Case cases[] = {
        {"moved up", {0.3f, 2, 0.2f}, down, 0, 0, [](ObRoomRayMemo& t, ModelInstance*&) { t.owner.position[1] = 0.35f; }},
        {"turned", {0.95f, 2, 0.95f}, down, 0, 0, [](ObRoomRayMemo& t, ModelInstance*&) { t.owner.yaw = 45.0f; }},
        {"tilted", {0.3f, 2, 0.2f}, down, 0, 0, [](ObRoomRayMemo& t, ModelInstance*&) { t.owner.pitch = 20.0f; }, -1,
         ~0u, 2},
        {"rolled", {0.3f, 2, 0.2f}, down, 0, 0, [](ObRoomRayMemo& t, ModelInstance*&) { t.owner.roll = 20.0f; }, -1,
         ~0u, 2},
        {"turned by three angles", {0.95f, 2, 0.95f}, down, 0, 0,
         [](ObRoomRayMemo& t, ModelInstance*&) { t.owner.yaw2 = 45.0f; }, -1, ~0u, 2},
        {"placed without a matrix", {0.3f, 2, 0.2f}, down, 0, 0,
         [](ObRoomRayMemo& t, ModelInstance*&) { t.owner.rotationMode = 0; }},
        {"box shrunk", {0.95f, 2, 0.95f}, down, 0, 0,
         [](ObRoomRayMemo& t, ModelInstance*&) {
             for (f32& h : t.owner.halfExtents) h = 0.5f;
         }},
        {"box moved", {0.3f, 2, 0.2f}, down, 0, 0,
         [](ObRoomRayMemo& t, ModelInstance*&) { t.owner.centreOffset[2] = 150.0f; }},
        {"part switched off", {0.3f, 2, 0.2f}, down, 0, 0,
         [](ObRoomRayMemo&, ModelInstance*& inst) { inst->partMask = 0x1; }},
        {"texture row changed", {0.3f, 2, 0.2f}, down, 0, 0,
         [](ObRoomRayMemo&, ModelInstance*& inst) { inst->model->textureRows.get()[0].texture = 77; }},
        {"unbounded", {0.3f, 2, 0.2f}, {0, -1, 0}, 0, 0, [](ObRoomRayMemo&, ModelInstance*&) {}, 1},
        {"two-sided", {0.3f, -1, 0.2f}, {0, 4, 0}, 0, 0, [](ObRoomRayMemo&, ModelInstance*&) {}, -1, OB_RAY_TWO_SIDED},
        {"loaded again in the same place", {0.3f, 2, 0.2f}, down, 0, 0,
         [](ObRoomRayMemo& t, ModelInstance*&) { t.reload(0.25f); }},
        // A file without a tree checks none at its load: it lies in the same place with parts that
        // have no collision record.
        {"loaded again without a tree", {0.3f, 2, 0.2f}, down, 0, 0,
         [](ObRoomRayMemo&, ModelInstance*& inst) {
             for (i32 i = 0; i < inst->model->partCount; ++i) obPart(inst->model, i)->collision = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        owner.rotationMode = c.mode;
        owner.position[1] = 0.1f;  // placed by its matrix: the squares at 0.6 and 0.1
        ModelInstance* inst = room();
        const Outcome first = cast(inst, c.from, c.delta, c.unbounded, c.filter, true);
        EXPECT_EQ(cast(inst, c.from, c.delta, c.unbounded, c.filter, true), first);
        EXPECT_EQ(cast(inst, c.from, c.delta, c.unbounded, c.filter, false), first);
        c.change(*this, inst);
        ASSERT_FALSE(HasFatalFailure());
        const i32 unbounded = c.castUnbounded >= 0 ? c.castUnbounded : c.unbounded;
        const u32 filter = c.castFilter != ~0u ? c.castFilter : c.filter;
        const Outcome plain = cast(inst, c.from, c.delta, unbounded, filter, false);
        EXPECT_EQ(cast(inst, c.from, c.delta, unbounded, filter, true), plain);
        EXPECT_FALSE(plain == first) << "the change should alter the answer";
        // And once kept, the changed answer is read back as cast.
        EXPECT_EQ(cast(inst, c.from, c.delta, unbounded, filter, true), plain);
    }
}

// Owners whose answers are not kept: a skinned model and an object that is no room are cast
// every time (a change of their bones or of their data is not in what a kept answer compares).
TEST_F(ObRoomRayMemo, SkinnedAndNonRoomOwnersAreCastEveryTime) {
    const Vector3 from = {0.3f, 2, 0.2f}, down = {0, -4, 0};
    {
        datakit::ModelDesc d;
        datakit::ModelPartDesc p;
        addSquare(p, 0, 0.0f, 1.0f);
        d.parts = {p};
        d.skin = 1;
        ModelInstance* inst = instance(load(d));
        Matrix4* b = bones(inst, 1);
        owner.marks = 1;  // bones in use
        owner.rotationMode = 0;
        const Outcome first = cast(inst, from, down, 0, 0, true);
        b[0].m[13] = 0.75f;  // the bone lifts the square
        const Outcome lifted = cast(inst, from, down, 0, 0, true);
        EXPECT_FALSE(lifted == first);
        EXPECT_EQ(lifted, cast(inst, from, down, 0, 0, false));
        EXPECT_NEAR(lifted.point.y, 0.75f, 1e-5f);
    }
    for (const u32 type : {1u, 0x10000u}) {
        owner.type = type;
        owner.rotationMode = 1;
        owner.position[1] = 0.0f;
        ModelInstance* inst = room();
        const Outcome first = cast(inst, from, down, 0, 0, true);
        // A change no kept answer would see: the model's own polygon data rewritten in place.
        inst->model->materials.get()[0].flags = 0x80000;  // never hit: the upper square is passed
        const Outcome after = cast(inst, from, down, 0, 0, true);
        EXPECT_FALSE(after == first) << type;
        EXPECT_EQ(after, cast(inst, from, down, 0, 0, false)) << type;
    }
}

}  // namespace
