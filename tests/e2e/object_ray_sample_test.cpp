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
#include <cmath>
#include <cstring>
#include <initializer_list>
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

// Every room's model and every listed object's but the characters'.
std::vector<PropRecord*> modelOwners() {
    std::vector<PropRecord*> owners;
    for (i32 r = 1; r <= bgRoomCount(); ++r) {
        if (PropRecord* room = bgRoomGetProp(r)) owners.push_back(room);
        i32 count = 0;
        PropRecord* const* list = propCollisionList(r, &count);
        for (i32 i = 0; list && i < count; ++i)
            if (list[i] && list[i]->model && list[i]->type != PROP_TYPE_CHR) owners.push_back(list[i]);
    }
    return owners;
}

// Segments between random points round each room, and shots from every character's chest
// at every other's, aimed at him and a little beside, each `reach` times the distance.
struct Seg {
    i32 room;
    Vector3 from, delta;
};
std::vector<Seg> sampleSegments(std::initializer_list<f32> reaches, i32* people) {
    std::vector<Seg> segs;
    u32 seed = 4242;
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    for (i32 r = 1; r <= bgRoomCount(); ++r) {
        const PropRecord* owner = bgRoomGetProp(r);
        if (!owner) continue;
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
    *people = 0;
    for (i32 i = 0; i < CHR_RECORDS; ++i) {
        const PropRecord* a = chrSlotProp(i);
        if (!a || !a->model) continue;
        ++*people;
        for (i32 j = 0; j < CHR_RECORDS; ++j) {
            const PropRecord* b = chrSlotProp(j);
            if (!b || b == a || !b->model) continue;
            const Vector3 eye = {a->position[0], a->position[1] + 1.5f, a->position[2]};
            for (f32 reach : reaches)
                for (i32 s = -1; s <= 1; ++s)
                    segs.push_back({a->room, eye,
                                    {(b->position[0] + 0.2f * static_cast<f32>(s) - eye.x) * reach,
                                     (b->position[1] + 1.3f - eye.y) * reach, (b->position[2] - eye.z) * reach}});
        }
    }
    return segs;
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
    i32 people = 0;
    const std::vector<Seg> segs = sampleSegments({2.0f}, &people);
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
    const std::vector<PropRecord*> owners = modelOwners();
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

// ---- The first-hit casts ---------------------------------------------------------------------
// Whether a model, a room's objects or the walk through the rooms meets anything answers as the
// nearest-hit cast that finds something, whatever the segment, filter and limit (the limits
// right at the nearest hit's distance included), and every hit record stays as it was.

struct Records {
    ModelHitRecord saved, working;
    u32 chrHandle;
    i32 chrPart;
    bool operator==(const Records& o) const {
        return std::memcmp(&saved, &o.saved, sizeof saved) == 0 && std::memcmp(&working, &o.working, sizeof working) == 0 &&
               chrHandle == o.chrHandle && chrPart == o.chrPart;
    }
};

Records records() {
    Records r;
    obGetLastHit(&r.saved);
    r.working = *obWorkingHit();
    chrGetCommittedHit(&r.chrHandle, &r.chrPart);
    return r;
}

// Records no cast would write, so one that writes them shows.
void markRecords(u32 n) {
    ModelHitRecord m;
    std::memset(&m, 0, sizeof m);
    m.part = static_cast<i32>(n);
    m.polygon = -7;
    m.materialFlags = 0xdeadbeef;
    obSaveLastHit(&m);
    m.polygon = -8;
    std::memcpy(const_cast<ModelHitRecord*>(obWorkingHit()), &m, sizeof m);
    chrSetCommittedHit(0x1234u + n, 3);
}

// Random points round an object's box widened by `margin`.
Vector3 aroundBox(TestLcg& rng, const PropRecord* o, f32 margin) {
    f32 p[3];
    for (i32 k = 0; k < 3; ++k) {
        const f32 c = o->position[k] + o->centreOffset[k], e = o->halfExtents[k] + margin;
        p[k] = rng.in(c - e, c + e);
    }
    return {p[0], p[1], p[2]};
}

f32 dist2From(const Vector3& a, const Vector3& b) {
    const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// Every room's model and every listed object's: segments and rays round and through their
// boxes (level ones, upright ones, short ones ending near a wall), under each filter, against
// the segment's own length, the nearest hit's distance and the floats either side of it.
TEST_F(ObjectRaySampleLevel, TheFirstHitCastMeetsAModelExactlyWhenItsNearestHitLiesWithinTheLimit) {
    startLevel(setupFor(10));
    runFrames(30);
    const std::vector<PropRecord*> owners = modelOwners();
    ASSERT_GT(owners.size(), 5u);
    const u32 filters[] = {0, OB_RAY_TWO_SIDED, OB_RAY_SKIP_TYPE19, OB_RAY_SKIP_FLAG4000000, OB_RAY_ROOMS_ONLY};
    TestLcg rng{9191};
    i32 met = 0, missed = 0, atTheEdge = 0;
    u32 n = 0;
    for (PropRecord* o : owners) {
        for (i32 k = 0; k < 1200; ++k, ++n) {
            const Vector3 a = aroundBox(rng, o, 0.5f);
            Vector3 d = aroundBox(rng, o, 0.5f);
            d = {d.x - a.x, d.y - a.y, d.z - a.z};
            if (n % 5 == 1) d.y = 0.0f;
            if (n % 7 == 2) d.x = d.z = 0.0f;
            if (n % 9 == 4) d = {d.x * 0.05f, d.y * 0.05f, d.z * 0.05f};
            const i32 unbounded = n % 6 == 5 ? 1 : 0;
            const u32 filter = filters[n % 5];
            Vector3 p, nm;
            const i32 hit = obRayHitModel(o->model, &a, &d, unbounded, &p, &nm, filter);
            const f32 len2 = unbounded ? FLT_MAX : d.x * d.x + d.y * d.y + d.z * d.z;
            const f32 at = hit ? dist2From(p, a) : len2;
            const f32 limits[] = {len2, at, std::nextafter(at, FLT_MAX), std::nextafter(at, 0.0f), at * 1.5f,
                                  at * 0.5f};
            for (f32 limit : limits) {
                markRecords(n);
                const Records before = records();
                const i32 got = obRayMeetsModel(o->model, &a, &d, unbounded, filter, limit);
                const i32 want = hit && at < limit ? 1 : 0;
                ASSERT_EQ(got, want) << "object " << o->handle << " ray " << n << " limit " << limit << " nearest "
                                     << at;
                ASSERT_TRUE(records() == before) << "ray " << n;
                (want ? met : missed)++;
                if (hit && (limit == at || limit == std::nextafter(at, FLT_MAX))) ++atTheEdge;
            }
        }
    }
    EXPECT_GT(met, 10000);
    EXPECT_GT(missed, 10000);
    EXPECT_GT(atTheEdge, 2000);
}

// The segments round the rooms and between the guards, short of each and past him: the walk through
// the rooms meets something exactly when the nearest-hit walk returns an object, under the
// shield test's type mask and others (characters included), and commits nothing.
TEST_F(ObjectRaySampleLevel, TheFirstHitRoomWalkMeetsSomethingExactlyWhenTheNearestHitWalkFindsIt) {
    startLevel(setupFor(10));
    runFrames(30);
    ASSERT_GT(bgRoomCount(), 1);
    // As an explosion's shield test casts them too: short of the body.
    i32 people = 0;
    const std::vector<Seg> segs = sampleSegments({0.95f, 2.0f}, &people);
    ASSERT_GE(people, 2);
    const i32 masks[] = {-7, 0, 2, 2 | 16, static_cast<i32>(PROP_TYPE_CHR)};
    const i32 flags[] = {0, 0x4, 0x8, 0x200};
    i32 met = 0, clear = 0;
    for (size_t n = 0; n < segs.size(); ++n) {
        const Seg& g = segs[n];
        const i32 mask = masks[n % 5], rayFlags = flags[(n / 5) % 4];
        markRecords(static_cast<u32>(n));
        const Records before = records();
        const bool got = bgRayMeetsObjects(g.room, &g.from, &g.delta, mask, rayFlags);
        ASSERT_TRUE(records() == before) << "segment " << n;
        Vector3 p, nm;
        const bool want = bgRayCastObjects(g.room, &g.from, &g.delta, 0, &p, &nm, nullptr, mask, rayFlags, 0) != nullptr;
        ASSERT_EQ(got, want) << "segment " << n << " room " << g.room << " mask " << mask;
        (want ? met : clear)++;
    }
    EXPECT_GT(met, 1000) << segs.size();
    EXPECT_GT(clear, 1000) << segs.size();
}

}  // namespace
