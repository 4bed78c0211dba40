// Rays through the objects listed in the sample level's rooms, its guards standing: each object
// is tested only where the ray cut at the best hit so far passes through its box, and that finds
// the same object, point, normal and committed hit records as testing every object whose box
// meets the whole ray's box.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "bg/bg.h"
#include "character/chr.h"
#include "character/chrmove.h"
#include "character/chrrayhit.h"
#include "character/chrrecord.h"
#include "model/obhit.h"
#include "props/prop.h"
#include "core/test_lcg.h"

#include <cfloat>
#include <cstring>
#include <vector>

namespace {

f32 dist2(const Vector3& a, const Vector3* b) {
    const f32 x = a.x - b->x, y = a.y - b->y, z = a.z - b->z;
    return x * x + y * y + z * z;
}

bool wholeRayBoxMeets(const Vector3* from, const Vector3* delta, const PropRecord* p) {
    for (i32 k = 0; k < 3; ++k) {
        const f32 s = (&from->x)[k], d = (&delta->x)[k];
        const f32 lo = s < s + d ? s : s + d, hi = s < s + d ? s + d : s;
        const f32 c = p->position[k] + p->centreOffset[k];
        if (hi < c - p->halfExtents[k] || lo > c + p->halfExtents[k]) return false;
    }
    return true;
}

// Every listed object whose box meets the whole segment (every object for an unbounded ray),
// the nearest hit winning, without glass or ray flags.
PropRecord* wholeRayTestRoom(i32 room, const Vector3* from, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                             Vector3* outNormal, u32 typeMask) {
    Vector3 dir = *delta;
    f32 best = unbounded ? FLT_MAX : dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    PropRecord* winner = nullptr;
    Vector3 bestPoint = {0, 0, 0}, bestNormal = {0, 0, 0};
    PropRecord* roomProp = bgRoomGetProp(room);
    Vector3 hp, hn;
    if (roomProp && roomProp->model && (roomProp->flags & 0x20) && !(roomProp->type & typeMask) &&
        obRayHitModel(roomProp->model, from, delta, unbounded, &hp, &hn, 0) && dist2(hp, from) < best) {
        best = dist2(hp, from);
        bestPoint = hp, bestNormal = hn;
        obCommitLastHit();
        winner = roomProp;
    }
    i32 count = 0;
    PropRecord* const* list = propCollisionList(room, &count);
    for (i32 i = 0; list && i < count; ++i) {
        PropRecord* p = list[i];
        if (!p || p == roomProp || (p->type & typeMask) || !(p->flags & 0x20) || !p->model || !p->handle ||
            (p->flags & PROP_FLAG_FREE))
            continue;
        if (!(propDefGetFlags(p->def) & 1)) continue;
        if (winner && winner->parentModel && winner->parentModel == p->model) continue;
        const bool onBest = winner && p->parentModel && p->parentModel == winner->model;
        const f32 limit = onBest ? FLT_MAX : best;
        if (!onBest && !unbounded && !wholeRayBoxMeets(from, delta, p)) continue;
        i32 hit = 0;
        if (p->type == PROP_TYPE_CHR) hit = chrRayHitTest(p, from, &dir, 0, 1, &hp, &hn, 2);
        else hit = obRayHitModel(p->model, from, delta, onBest ? 1 : unbounded, &hp, &hn, 0);
        if (hit && dist2(hp, from) < limit) {
            best = dist2(hp, from);
            winner = p;
            bestPoint = hp, bestNormal = hn;
            if (p->type == PROP_TYPE_CHR) chrCommitHitPart(p->handle);
            else obCommitLastHit();
        }
    }
    if (winner) *outPoint = bestPoint, *outNormal = bestNormal;
    return winner;
}

struct Answer {
    PropRecord* winner;
    Vector3 point, normal;
    ModelHitRecord last;
    i32 chrPart;
};

class ObjectRaySampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    // The committed records are cleared first, so an answer that forgets to commit shows.
    template <class F>
    static Answer answer(F&& ray) {
        ModelHitRecord blank;
        std::memset(&blank, 0, sizeof blank);
        obSaveLastHit(&blank);
        chrCommitHitPart(0);
        Answer a{};
        a.winner = ray(&a.point, &a.normal);
        obGetLastHit(&a.last);
        a.chrPart = chrGetLastHitPart(a.winner);
        return a;
    }
};

TEST_F(ObjectRaySampleLevel, RaysCutAtTheBestHitFindWhatTheWholeRayFinds) {
    startLevel(setupFor(10));
    runFrames(30);
    ASSERT_GT(bgRoomCount(), 1);
    // Segments between random points round each room, and shots from every character's chest
    // at every other's, past him to twice the distance, aimed at him and a little beside.
    struct Seg {
        i32 room;
        Vector3 from, delta;
    };
    std::vector<Seg> segs;
    u32 seed = 4242;
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    for (i32 r = 1; r <= bgRoomCount(); ++r) {
        const PropRecord* owner = bgRoomGetProp(r);
        ASSERT_NE(owner, nullptr) << r;
        f32 lo[3], hi[3];
        for (i32 k = 0; k < 3; ++k) {
            const f32 c = owner->position[k] + owner->centreOffset[k], e = owner->halfExtents[k] + 1.0f;
            lo[k] = c - e, hi[k] = c + e;
        }
        for (i32 n = 0; n < 800; ++n) {
            const Vector3 a = {rnd(lo[0], hi[0]), rnd(lo[1], hi[1]), rnd(lo[2], hi[2])};
            Vector3 d = {rnd(lo[0], hi[0]) - a.x, rnd(lo[1], hi[1]) - a.y, rnd(lo[2], hi[2]) - a.z};
            if (n % 4 == 1) d.y = 0.0f;  // level, at a body's height more often
            segs.push_back({r, a, d});
        }
    }
    i32 people = 0;
    for (i32 i = 0; i < CHR_RECORDS; ++i) {
        const PropRecord* a = chrSlotProp(i);
        if (!a || !a->model) continue;
        ++people;
        for (i32 j = 0; j < CHR_RECORDS; ++j) {
            const PropRecord* b = chrSlotProp(j);
            if (!b || b == a || !b->model) continue;
            const Vector3 eye = {a->position[0], a->position[1] + 1.5f, a->position[2]};
            for (i32 s = -1; s <= 1; ++s)
                segs.push_back({a->room, eye,
                                {(b->position[0] + 0.2f * static_cast<f32>(s) - eye.x) * 2.0f,
                                 (b->position[1] + 1.3f - eye.y) * 2.0f, (b->position[2] - eye.z) * 2.0f}});
        }
    }
    ASSERT_GE(people, 2);
    const u32 masks[] = {0, 2 | 16, 2};
    i32 chrWins = 0, objectWins = 0, rays = 0;
    for (size_t n = 0; n < segs.size(); ++n) {
        const Seg& g = segs[n];
        const u32 mask = masks[n % 3];
        for (i32 unbounded = 0; unbounded <= 1; ++unbounded) {
            const Answer want = answer([&](Vector3* p, Vector3* nm) {
                return wholeRayTestRoom(g.room, &g.from, &g.delta, unbounded, p, nm, mask);
            });
            const Answer got = answer([&](Vector3* p, Vector3* nm) {
                return propRayTestRoom(g.room, &g.from, &g.delta, unbounded, p, nm, mask, 0, nullptr);
            });
            ++rays;
            ASSERT_EQ(got.winner, want.winner) << "segment " << n << " unbounded " << unbounded;
            if (!want.winner) continue;
            EXPECT_EQ(got.point.x, want.point.x) << n;
            EXPECT_EQ(got.point.y, want.point.y) << n;
            EXPECT_EQ(got.point.z, want.point.z) << n;
            EXPECT_EQ(got.normal.x, want.normal.x) << n;
            EXPECT_EQ(got.normal.y, want.normal.y) << n;
            EXPECT_EQ(got.normal.z, want.normal.z) << n;
            EXPECT_EQ(std::memcmp(&got.last, &want.last, sizeof got.last), 0) << "model hit record, segment " << n;
            EXPECT_EQ(got.chrPart, want.chrPart) << "body part, segment " << n;
            if (want.winner->type == PROP_TYPE_CHR) ++chrWins;
            else if (want.winner != bgRoomGetProp(g.room)) ++objectWins;
        }
    }
    // The rays meet people and the rooms' other objects, not only walls.
    EXPECT_GT(chrWins, 20) << rays;
    EXPECT_GT(objectWins, 20) << rays;
}

// The walk over each collision tree laid out on its first walk answers as the walk over the
// tree as it lies, bit for bit: every room's model and every listed object's, random segments
// and rays round and through their boxes (level ones, ones along an axis, ones starting on a
// box face), under each filter; the hit, point, normal and the working hit record.
TEST_F(ObjectRaySampleLevel, TheLaidOutTreesAnswerAsTheTreesAsTheyLie) {
    startLevel(setupFor(10));
    runFrames(30);
    std::vector<PropRecord*> owners;
    for (i32 r = 1; r <= bgRoomCount(); ++r) {
        if (PropRecord* room = bgRoomGetProp(r)) owners.push_back(room);
        i32 count = 0;
        PropRecord* const* list = propCollisionList(r, &count);
        for (i32 i = 0; list && i < count; ++i)
            if (list[i] && list[i]->model && list[i]->type != PROP_TYPE_CHR) owners.push_back(list[i]);
    }
    ASSERT_GT(owners.size(), 5u);
    struct Outcome {
        i32 hit;
        Vector3 point, normal;
        ModelHitRecord working;
    };
    auto cast = [](PropRecord* o, const Vector3& from, const Vector3& delta, i32 unbounded, u32 filter, bool laid) {
        obRayTreesEnable(laid);
        std::memset(const_cast<ModelHitRecord*>(obWorkingHit()), 0, sizeof(ModelHitRecord));
        Outcome out{};
        out.hit = obRayHitModel(o->model, &from, &delta, unbounded, &out.point, &out.normal, filter);
        out.working = *obWorkingHit();
        return out;
    };
    const u32 filters[] = {0, OB_RAY_TWO_SIDED, OB_RAY_SKIP_TYPE19, OB_RAY_SKIP_FLAG4000000, OB_RAY_ROOMS_ONLY};
    TestLcg rng{777};
    i32 rays = 0, hits = 0;
    for (PropRecord* o : owners) {
        f32 lo[3], hi[3];
        for (i32 k = 0; k < 3; ++k) {
            const f32 c = o->position[k] + o->centreOffset[k], e = o->halfExtents[k] + 0.5f;
            lo[k] = c - e, hi[k] = c + e;
        }
        for (i32 n = 0; n < 1500; ++n) {
            Vector3 a = {rng.in(lo[0], hi[0]), rng.in(lo[1], hi[1]), rng.in(lo[2], hi[2])};
            Vector3 d = {rng.in(lo[0], hi[0]) - a.x, rng.in(lo[1], hi[1]) - a.y, rng.in(lo[2], hi[2]) - a.z};
            if (n % 5 == 1) d.y = 0.0f;
            if (n % 7 == 2) d.x = d.z = 0.0f;                       // straight up or down
            if (n % 11 == 3) (&a.x)[n % 3] = n % 2 ? lo[n % 3] + 0.5f : hi[n % 3] - 0.5f;  // on the box's face
            const i32 unbounded = n % 4 == 3 ? 1 : 0;
            const u32 filter = filters[n % 5];
            const Outcome plain = cast(o, a, d, unbounded, filter, false);
            const Outcome laid = cast(o, a, d, unbounded, filter, true);
            ++rays;
            hits += plain.hit;
            ASSERT_EQ(laid.hit, plain.hit) << "object " << o->handle << " ray " << n;
            ASSERT_EQ(std::memcmp(&laid.point, &plain.point, sizeof laid.point), 0) << n;
            ASSERT_EQ(std::memcmp(&laid.normal, &plain.normal, sizeof laid.normal), 0) << n;
            ASSERT_EQ(std::memcmp(&laid.working, &plain.working, sizeof laid.working), 0) << n;
        }
    }
    obRayTreesEnable(true);
    EXPECT_GT(hits, rays / 10) << rays;
}

}  // namespace
