// The answers kept for rays through rooms: a ray cast again through a room that has not moved,
// turned, changed its parts or been loaded again answers from what was kept, and every change
// that could alter the answer has the ray cast afresh; the answer, point, normal and working hit
// record are always those of a cast that keeps nothing.
#include "model/obhit_fixture.h"

#include "model/obhit.h"
#include "model/obhitint.h"

#include <cmath>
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
    // The yes/no cast: its answer, and the working record must stay as some other cast left it.
    static i32 meets(ModelInstance* inst, const Vector3& from, const Vector3& delta, i32 unbounded, u32 filter,
                     f32 limit2, bool kept) {
        obRayRoomMemoEnable(kept);
        ModelHitRecord* working = const_cast<ModelHitRecord*>(obWorkingHit());
        std::memset(working, 0x5a, sizeof *working);
        ModelHitRecord left;
        std::memset(&left, 0x5a, sizeof left);
        const i32 got = obRayMeetsModel(inst, &from, &delta, unbounded, filter, limit2);
        EXPECT_EQ(std::memcmp(working, &left, sizeof left), 0) << "the yes/no cast wrote the working record";
        obRayRoomMemoEnable(true);
        return got;
    }
    // The squared distance of a full cast's point from the start; -1 for a miss.
    static f32 reach2(const Outcome& o, const Vector3& from) {
        if (o.hit != 1) return -1.0f;
        const f32 x = o.point.x - from.x, y = o.point.y - from.y, z = o.point.z - from.z;
        return x * x + y * y + z * z;
    }
};

// The changes a kept answer must see: each moves the answer of its ray.
struct ChangeCase {
    const char* what;
    Vector3 from, delta;
    i32 unbounded;
    u32 filter;
    std::function<void(ObRoomRayMemo&, ModelInstance*&)> change;
    i32 castUnbounded = -1;  // the changed cast's own ray, when the change is in the call
    u32 castFilter = ~0u;
    u8 mode = 1;             // the owner's rotation mode before the change
};
std::vector<ChangeCase> changeCases() {
    const Vector3 down = {0, -4, 0};
    return {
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
}

// Each case casts its ray twice (the second answered from what was kept), makes one change and
// casts again: the same outcome as a cast keeping nothing, and not the first one's (the change
// matters to the ray).
TEST_F(ObRoomRayMemo, EveryChangeThatMovesTheAnswerCastsAfresh) {
    for (const ChangeCase& c : changeCases()) {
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

// The yes/no cast through the same changes, with a limit between the hit before the change and
// the one after (so the answer flips): kept as a yes/no answer or as a full one, the answer after
// the change is a fresh cast's.
TEST_F(ObRoomRayMemo, YesNoAnswersFollowEveryChangeAsAFreshCast) {
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.what);
        const i32 unbounded = c.castUnbounded >= 0 ? c.castUnbounded : c.unbounded;
        const u32 filter = c.castFilter != ~0u ? c.castFilter : c.filter;
        // First keeping nothing: where the ray meets the room before and after the change.
        SetUp();
        owner.rotationMode = c.mode;
        owner.position[1] = 0.1f;
        ModelInstance* inst = room();
        const f32 before2 = reach2(cast(inst, c.from, c.delta, c.unbounded, c.filter, false), c.from);
        c.change(*this, inst);
        ASSERT_FALSE(HasFatalFailure());
        const f32 after2 = reach2(cast(inst, c.from, c.delta, unbounded, filter, false), c.from);
        f32 limit2 = 1.0f;
        const bool flips = before2 != after2;
        if (before2 >= 0.0f && after2 >= 0.0f) limit2 = 0.5f * (before2 + after2);
        else if (flips) limit2 = 2.0f * (before2 > after2 ? before2 : after2) + 1.0f;
        for (const bool keptFull : {false, true}) {
            SCOPED_TRACE(keptFull ? "kept as a full answer" : "kept as a yes/no answer");
            SetUp();
            owner.rotationMode = c.mode;
            owner.position[1] = 0.1f;
            inst = room();
            const i32 first = meets(inst, c.from, c.delta, c.unbounded, c.filter, limit2, false);
            if (keptFull) cast(inst, c.from, c.delta, c.unbounded, c.filter, true);
            else meets(inst, c.from, c.delta, c.unbounded, c.filter, limit2, true);
            EXPECT_EQ(meets(inst, c.from, c.delta, c.unbounded, c.filter, limit2, true), first);
            c.change(*this, inst);
            ASSERT_FALSE(HasFatalFailure());
            const i32 plain = meets(inst, c.from, c.delta, unbounded, filter, limit2, false);
            EXPECT_EQ(meets(inst, c.from, c.delta, unbounded, filter, limit2, true), plain);
            if (flips) {
                EXPECT_NE(plain, first) << "the change should flip the answer";
            }
            EXPECT_EQ(meets(inst, c.from, c.delta, unbounded, filter, limit2, true), plain);
        }
    }
}

// A yes/no answer is kept with its limit and says nothing of the hit: another limit, or a full
// cast of the same ray, casts afresh; a full answer kept answers the yes/no cast for any limit.
TEST_F(ObRoomRayMemo, AYesNoAnswerServesOnlyItsOwnLimitAndNeverAFullCast) {
    owner.position[1] = 0.1f;
    ModelInstance* inst = room();
    const Vector3 from = {0.3f, 2, 0.2f}, down = {0, -4, 0};
    const Outcome plain = cast(inst, from, down, 0, 0, false);
    ASSERT_EQ(plain.hit, 1);
    const f32 hit2 = reach2(plain, from);  // 1.4 squared: the upper square at 0.6
    const f32 limits[] = {0.0f, hit2 * 0.5f, hit2 * 2.0f, hit2, std::nextafter(hit2, 100.0f), hit2 * 0.99f, 100.0f};
    // Yes/no first, each limit after the one before it (the answers kept in turn), then a full cast.
    for (const f32 kept : limits) {
        SCOPED_TRACE(kept);
        obRayTreesReset();  // nothing kept
        meets(inst, from, down, 0, 0, kept, true);
        for (const f32 asked : limits)
            EXPECT_EQ(meets(inst, from, down, 0, 0, asked, true), meets(inst, from, down, 0, 0, asked, false))
                << asked;
        EXPECT_EQ(cast(inst, from, down, 0, 0, true), plain) << "a yes/no answer taken for the full one";
        // The full answer now kept answers each limit.
        for (const f32 asked : limits)
            EXPECT_EQ(meets(inst, from, down, 0, 0, asked, true), asked > hit2 ? 1 : 0) << asked;
        EXPECT_EQ(cast(inst, from, down, 0, 0, true), plain);
    }
    // A miss kept either way.
    const Vector3 wide = {3.0f, 2, 0.2f};
    obRayTreesReset();
    EXPECT_EQ(meets(inst, wide, down, 0, 0, 100.0f, true), 0);
    EXPECT_EQ(meets(inst, wide, down, 0, 0, 100.0f, true), 0);
    EXPECT_EQ(cast(inst, wide, down, 0, 0, true), cast(inst, wide, down, 0, 0, false));
    EXPECT_EQ(meets(inst, wide, down, 0, 0, 100.0f, true), 0);
}

// Many rays through a turned room, more than the kept answers hold, cast full and yes/no in a
// mixed order with a few limits each: every answer, point, normal and working record as a fresh
// cast's.
TEST_F(ObRoomRayMemo, MixedCastsOverManyRaysAnswerAsFreshCasts) {
    owner.rotationMode = 2;
    owner.yaw = 30.0f;
    owner.pitch = 10.0f;
    owner.position[1] = 0.1f;
    ModelInstance* inst = room();
    u32 seed = 12345;
    auto next = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) * (1.0f / 16777216.0f);
    };
    struct Ray {
        Vector3 from, delta;
        f32 limits[3];
    };
    std::vector<Ray> rays(1200);
    for (Ray& r : rays) {
        r.from = {next(-1.5f, 1.5f), next(0.8f, 3.0f), next(-1.5f, 1.5f)};
        r.delta = {next(-1.0f, 1.0f), next(-4.0f, -0.5f), next(-1.0f, 1.0f)};
        for (f32& l : r.limits) l = next(0.0f, 6.0f);
    }
    i32 yes = 0, no = 0, hits = 0;
    for (i32 i = 0; i < 8000; ++i) {
        // Most casts from a few hundred rays, the rest from all: answers are kept and replaced.
        const u32 pick = static_cast<u32>(next(0.0f, 1.0f) < 0.7f ? next(0.0f, 300.0f) : next(0.0f, 1200.0f));
        const Ray& r = rays[pick];
        const u32 filter = next(0.0f, 1.0f) < 0.2f ? OB_RAY_TWO_SIDED : 0u;
        if (next(0.0f, 1.0f) < 0.3f) {
            const Outcome plain = cast(inst, r.from, r.delta, 0, filter, false);
            ASSERT_EQ(cast(inst, r.from, r.delta, 0, filter, true), plain) << i;
            hits += plain.hit == 1;
        } else {
            const f32 limit2 = r.limits[static_cast<u32>(next(0.0f, 2.99f))];
            const i32 plain = meets(inst, r.from, r.delta, 0, filter, limit2, false);
            ASSERT_EQ(meets(inst, r.from, r.delta, 0, filter, limit2, true), plain) << i;
            (plain ? yes : no) += 1;
        }
    }
    // Both answers and hits were common.
    EXPECT_GT(yes, 500);
    EXPECT_GT(no, 500);
    EXPECT_GT(hits, 200);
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
