#include "model/obhit.h"

#include "core/geom.h"
#include "core/lanes.h"
#include "core/relocclaim.h"
#include "model/obhitint.h"
#include "model/obinstance.h"
#include "model/obtexture.h"
#include "platform/win32_log.h"
#include "props/prop.h"
#include "props/propmodel.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

ModelHitRecord s_working;
ModelHitRecord s_saved;
u32 s_workingWrites;                        // counts the working record's writes
const ModelMaterial* s_workingMaterial;     // the material of the polygon it names
const ModelCollision* s_workingCollision;   // and the collision record of its part
void roomRaysClear();
bool s_badPolyLogged;
bool s_deepLogged;
bool s_longLogged;

f32 maxAbs3(const Vector3& v) {
    const f32 x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    return x > y ? (x > z ? x : z) : (y > z ? y : z);
}

// A first-hit cast's question: does the nearest-hit cast find a hit whose world point lies
// nearer to the start than the limit (its squared distance under limit2)? A polygon hit at t
// answers yes at once when every point the nearest hit can still be answers it: the nearest
// hit lies on the same line of the model's space at a t no greater, and the distance from the
// start along an affine line is convex, so within the greater of the distances at 0 and at t;
// the worked-out points stray from the exact line by at most `slack` (+ slope x t), far more
// than their rounding. Otherwise the walk goes on as the nearest-hit cast's and the caller
// asks its own answer. The bounds are worked out at the first hit (most casts have none).
struct RayStop {
    const Matrix4* object;  // null: the model's space is the world
    Vector3 start, origin, dir;  // the world start; the line in the model's space
    f32 limit2;
    f32 maxT;               // the cast's own end: a hit there is none
    mutable bool ready, usable;
    mutable f32 fromOrigin; // the distance of the line's point at 0 from the start
    mutable f32 slack, slope;
    void prepare() const {
        ready = true;
        const Vector3 p0 = object ? obPointOut(object, origin) : origin;
        const f32 x = p0.x - start.x, y = p0.y - start.y, z = p0.z - start.z;
        fromOrigin = std::sqrt(x * x + y * y + z * z);
        // Each worked-out coordinate is a few products and sums of these magnitudes, each
        // rounded by under 6e-8 of them: 4e-6 keeps well clear.
        f32 scale = 1.0f, shift = 0.0f;
        if (object) {
            f32 m = 0.0f;
            for (i32 k = 0; k < 9; ++k) m = std::fmax(m, std::fabs(object->m[k + k / 3]));
            scale = 1.0f + 3.0f * m;
            shift = maxAbs3({object->m[12], object->m[13], object->m[14]});
        }
        slack = 4e-6f * scale * (maxAbs3(origin) + shift + maxAbs3(start)) + 1e-30f;
        slope = 4e-6f * scale * maxAbs3(dir);
        usable = std::isfinite(slack) && std::isfinite(slope) && std::isfinite(fromOrigin);
    }
    bool answers(const Vector3& point, f32 t) const {
        if (!(t < maxT)) return false;
        if (!ready) prepare();
        if (!usable) return false;
        const Vector3 p = object ? obPointOut(object, point) : point;
        const f32 x = p.x - start.x, y = p.y - start.y, z = p.z - start.z;
        const f32 at = std::sqrt(x * x + y * y + z * z);
        const f32 far = (at > fromOrigin ? at : fromOrigin) + 2.0f * (slack + slope * t);
        return far * far * 1.0001f < limit2;
    }
};

struct RayWalk {
    ModelInstance* instance;
    const ModelHeader* h;
    const ModelPart* part;
    const ModelCollision* c;
    // Each pass's batches are counted only as far as the polygons met need: a count that
    // reached a batch still leaves it inside the list.
    mutable ObPassBatches batches;
    mutable bool counted[3];
    Vector3 origin;
    u32 packed;
    u32 filter;
    i32 partIndex;
    ObTreeSteps* steps;
    const RayStop* stop;    // null: the nearest hit
    mutable bool stopped;   // the stop's question was answered: the walk ends
};

void rayWalkCountTo(const RayWalk& w, i32 pass, i32 batch) {
    if (pass > 2 || w.counted[pass]) return;
    const ModelBatch* b = w.part->batches[pass];
    i32& n = w.batches.count[pass];
    while (n <= batch) {
        if (!b || n >= 0x10000 || b[n].endMark < 0) {
            w.counted[pass] = true;
            return;
        }
        ++n;
    }
}

// A polygon whose plane the ray runs along, or one-sided and met from behind, cannot be hit:
// told from its normal alone, before its batch and vertices are looked up.
bool rayWalkFacesAway(const RayWalk& w, const ModelPolygon* poly, const RayQuery* ray) {
    const i32 pass = poly->axes >> 6;
    if (pass > 2) return false;  // opening it reports the fault
    constexpr f32 k = 1.0f / 127.0f;
    const f32 den = poly->normal[0] * k * ray->dir.x + poly->normal[1] * k * ray->dir.y +
                    poly->normal[2] * k * ray->dir.z;
    if (den == 0.0f) return true;
    const bool oneSided = !(w.filter & OB_RAY_TWO_SIDED) && obPolyOneSided(w.instance->owner, pass);
    return oneSided && !(den < 0.0f);
}

i32 rayWalkLeaf(const RayWalk& w, const ModelCollisionNode* n, RayQuery* ray, Vector3* outPoint, Vector3* outNormal) {
    i32 first, count;
    obLeafRange(w.c, n, &first, &count);
    if (!obTreeStep(w.steps, static_cast<u32>(count))) return 0;
    i32 hit = 0;
    const ModelPolygon* polys = w.c->polygons.get();
    for (i32 i = first; i < first + count; ++i) {
        const ModelPolygon* poly = &polys[i];
        if (rayWalkFacesAway(w, poly, ray)) continue;
        rayWalkCountTo(w, poly->axes >> 6, poly->batch);
        ObPoly p;
        if (!obPolyOpen(&p, w.h, w.part, w.c, w.batches, i)) continue;
        if (!obMaterialRayFilter(p.material, w.filter, p.pass)) continue;
        const u32 oneSided = (w.filter & OB_RAY_TWO_SIDED) ? 0u : obPolyOneSided(w.instance->owner, p.pass);
        Vector3 pt, nm;
        if (!geomRayQueryModelPoly(ray, p.vertices, w.c, &w.origin, w.packed, p.poly, oneSided, &pt, &nm)) continue;
        s_working.instance = w.instance;
        s_working.part = w.partIndex;
        s_working.pass = p.pass;
        s_working.batch = p.batchIndex;
        s_working.polygon = i;
        s_working.texture = p.material ? obMaterialRowTexture(p.material, w.h->textureRows) : -1;
        s_workingMaterial = p.material;
        s_workingCollision = w.c;
        ++s_workingWrites;
        s_working.materialType = p.material ? p.material->type : 0;
        s_working.materialFlags = p.material ? p.material->flags : 0;
        *outPoint = pt;
        *outNormal = nm;
        hit = 1;
        if (w.stop && w.stop->answers(pt, ray->maxT)) {
            w.stopped = true;
            return 1;
        }
    }
    return hit;
}

#if defined(__SSE2__)
// A node's box and the ray's test of it in three lanes (x, y, z; the fourth is 0 and never
// read), answering as geomRayQueryOverlapsBox: an axis the ray does not move along asks only
// whether the origin lies within the box (x then opens the interval at 0); on the others a
// slab end that is not a number refuses the box; then the greatest near end must lie within
// maxT and the least far end, and the least far end not behind the origin.
struct RayLanes {
    __m128 origin, inv, still, stillNear;
    explicit RayLanes(const RayQuery* ray)
        : origin(_mm_setr_ps(ray->origin.x, ray->origin.y, ray->origin.z, 0.0f)),
          inv(_mm_setr_ps(ray->invDir.x, ray->invDir.y, ray->invDir.z, 0.0f)),
          still(_mm_cmpeq_ps(_mm_setr_ps(ray->dir.x, ray->dir.y, ray->dir.z, 1.0f), _mm_setzero_ps())),
          stillNear(_mm_setr_ps(0.0f, -INFINITY, -INFINITY, 0.0f)) {}
    bool meets(__m128 lo, __m128 hi, f32 maxT) const {
        const __m128 t1 = _mm_mul_ps(_mm_sub_ps(lo, origin), inv), t2 = _mm_mul_ps(_mm_sub_ps(hi, origin), inv);
        const __m128 inside = _mm_and_ps(_mm_cmpge_ps(origin, lo), _mm_cmple_ps(origin, hi));
        const __m128 bad = _mm_or_ps(_mm_andnot_ps(inside, still), _mm_andnot_ps(still, _mm_cmpunord_ps(t1, t2)));
        if (_mm_movemask_ps(bad) & 7) return false;
        const __m128 n = _mm_or_ps(_mm_and_ps(still, stillNear), _mm_andnot_ps(still, _mm_min_ps(t1, t2)));
        const __m128 f = _mm_or_ps(_mm_and_ps(still, _mm_set1_ps(INFINITY)),
                                   _mm_andnot_ps(still, _mm_max_ps(t1, t2)));
        const f32 nearT = lanesMax3(n), farT = lanesMin3(f);
        return nearT <= maxT && farT >= 0.0f && nearT <= farT;
    }
};

// RayLanes' test for the rays most walks see: a ray from a finite origin with finite steps and
// inverse steps, against finite boxes. No slab end can be NaN then (a finite difference times
// a finite inverse), and the three conditions (near end within maxT, far end not behind the
// origin, near end within the far end) are one: the greatest near end and 0 within the least
// far end and maxT (maxT is never negative). An axis the ray does not move along (inverse 0)
// asks only for the origin within the box: its slab ends are both 0, which the near side's 0
// already covers, and its far end is padded up to infinity. The fourth lanes hold 0 for the
// origin, the inverse and the boxes: a near end of 0 and a far end padded up to maxT.
struct RayLanesQuick {
    __m128 origin, inv, still, farPad;
    bool anyStill;
    static bool fits(const RayQuery* ray) {
        const f32 v[10] = {ray->origin.x, ray->origin.y, ray->origin.z, ray->dir.x,    ray->dir.y,
                           ray->dir.z,    ray->invDir.x, ray->invDir.y, ray->invDir.z, ray->maxT};
        for (f32 x : v)
            if (!std::isfinite(x)) return false;
        return ray->maxT >= 0.0f;
    }
    explicit RayLanesQuick(const RayQuery* ray)
        : origin(_mm_setr_ps(ray->origin.x, ray->origin.y, ray->origin.z, 0.0f)),
          inv(_mm_setr_ps(ray->invDir.x, ray->invDir.y, ray->invDir.z, 0.0f)),
          still(_mm_cmpeq_ps(_mm_setr_ps(ray->dir.x, ray->dir.y, ray->dir.z, 1.0f), _mm_setzero_ps())),
          anyStill(_mm_movemask_ps(still) != 0) {
        reach(ray->maxT);
    }
    void reach(f32 maxT) {
        farPad = _mm_or_ps(_mm_and_ps(still, _mm_set1_ps(INFINITY)),
                           _mm_andnot_ps(still, _mm_setr_ps(-INFINITY, -INFINITY, -INFINITY, maxT)));
    }
    bool meets(__m128 lo, __m128 hi) const {
        return anyStill ? meetsWith<true>(lo, hi, origin, inv, still, farPad)
                        : meetsWith<false>(lo, hi, origin, inv, still, farPad);
    }
    // The test with the ray's lanes passed in, so that a walk keeps them in registers; without a
    // still axis the origin-inside test can refuse nothing (its lanes are all masked off).
    template <bool AnyStill>
    [[gnu::always_inline]] static bool meetsWith(__m128 lo, __m128 hi, __m128 origin, __m128 inv, __m128 still,
                                                 __m128 farPad) {
        if (AnyStill) {
            const __m128 out = _mm_or_ps(_mm_cmplt_ps(origin, lo), _mm_cmpgt_ps(origin, hi));
            if (_mm_movemask_ps(_mm_and_ps(out, still))) return false;
        }
        const __m128 t1 = _mm_mul_ps(_mm_sub_ps(lo, origin), inv), t2 = _mm_mul_ps(_mm_sub_ps(hi, origin), inv);
        __m128 n = _mm_min_ps(t1, t2), f = _mm_max_ps(_mm_max_ps(t1, t2), farPad);
        n = _mm_max_ps(n, _mm_movehl_ps(n, n));
        f = _mm_min_ps(f, _mm_movehl_ps(f, f));
        n = _mm_max_ss(n, _mm_shuffle_ps(n, n, _MM_SHUFFLE(1, 1, 1, 1)));
        f = _mm_min_ss(f, _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1)));
        return _mm_cvtss_f32(n) <= _mm_cvtss_f32(f);
    }
};

inline bool lanesFinite(__m128 v) {
    // Finite lanes lose nothing to v - v; infinities and NaN give NaN.
    return _mm_movemask_ps(_mm_cmpunord_ps(_mm_sub_ps(v, v), _mm_setzero_ps())) == 0;
}

// The node's box in lanes, as obNodeBox works it out: the six box bytes (of the node's first
// eight) as floats, 0-2 the low corner and 3-5 the high one, each corner the parent's low
// corner plus its bytes' steps.
inline void nodeLanes(const ModelCollisionNode* n, __m128 parentLo, __m128 span, __m128* lo, __m128* hi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(n->box)), zero);
    const __m128i low = _mm_unpacklo_epi16(bytes, zero);
    const __m128i high = _mm_unpacklo_epi16(_mm_srli_si128(bytes, 6), zero);
    const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    *lo = _mm_add_ps(parentLo, _mm_and_ps(_mm_mul_ps(_mm_cvtepi32_ps(low), span), mask));
    *hi = _mm_add_ps(parentLo, _mm_and_ps(_mm_mul_ps(_mm_cvtepi32_ps(high), span), mask));
}
#endif

// Depth first, the first child's tree before the second's; a child's box is worked out and
// tested when the walk reaches it, so hits in the first child's tree shorten the ray for the
// second. The box of the node last opened at each depth stays put until both its children
// are done: nothing at its depth or above is opened before then.
i32 rayWalk(const RayWalk& w, i32 root, const f32 rootBox[6], RayQuery* ray, Vector3* outPoint, Vector3* outNormal) {
    struct Pending {
        u16 node;
        u16 depth;
    };
#if defined(__SSE2__)
    struct Opened {
        __m128 lo, hi;
        __m128 span;    // a byte step of the box on each axis
    };
    const RayLanes lanes(ray);
#else
    struct Opened {
        f32 box[6];
        f32 span[3];    // a byte step of the box on each axis
    };
#endif
    // Each level leaves at most one second child waiting.
    Pending stack[OB_TREE_DEPTH_MAX + 2];
    Opened opened[OB_TREE_DEPTH_MAX + 1];
    const ModelCollisionNode* nodes = w.c->nodes.get();
    const bool nodeBoxes = (w.h->flags & OB_FLAG_NODE_BOXES) != 0;
    i32 top = 0;
    stack[top++] = {static_cast<u16>(root), 0};
    i32 hit = 0;
    while (top > 0) {
        const Pending at = stack[--top];
        const ModelCollisionNode* n = &nodes[at.node];
        Opened& o = opened[at.depth];
        if (at.depth == 0) {
            // The caller tested the root's box.
#if defined(__SSE2__)
            o.lo = _mm_setr_ps(rootBox[0], rootBox[1], rootBox[2], 0.0f);
            o.hi = _mm_setr_ps(rootBox[3], rootBox[4], rootBox[5], 0.0f);
#else
            std::memcpy(o.box, rootBox, sizeof o.box);
#endif
        } else if (!nodeBoxes) {
            // Without byte boxes every node takes the root's box, untested.
            o = opened[at.depth - 1];
        } else {
            const Opened& p = opened[at.depth - 1];
#if defined(__SSE2__)
            nodeLanes(n, p.lo, p.span, &o.lo, &o.hi);
            if (!lanes.meets(o.lo, o.hi, ray->maxT)) continue;
#else
            // Written out: the walk's hottest lines.
            const u8* b = n->box;
            for (i32 k = 0; k < 3; ++k) {
                o.box[k] = p.box[k] + b[k] * p.span[k];
                o.box[3 + k] = p.box[k] + b[3 + k] * p.span[k];
            }
            if (!geomRayQueryOverlapsBox(ray, o.box)) continue;
#endif
        }
        if (at.depth >= OB_TREE_DEPTH_MAX) {
            obTreeTooDeep();
            continue;
        }
        if (!obTreeStep(w.steps, 1)) continue;
        if (n->leaf) {
            hit |= rayWalkLeaf(w, n, ray, outPoint, outNormal);
            if (w.stopped) return 1;
            continue;
        }
#if defined(__SSE2__)
        o.span = _mm_div_ps(_mm_sub_ps(o.hi, o.lo), _mm_set1_ps(255.0f));
#else
        for (i32 k = 0; k < 3; ++k) o.span[k] = (o.box[3 + k] - o.box[k]) / 255.0f;
#endif
        const u16 depth = static_cast<u16>(at.depth + 1);
        stack[top++] = {n->second, depth};
        stack[top++] = {n->first, depth};
    }
    return hit;
}

#if defined(__SSE2__)
// ---- Laid-out trees ------------------------------------------------------------------------------
// A collision tree laid out for the ray walk: every node's box as the walk works it out, in the
// order the walk meets the nodes (depth first, the first child's tree before the second's),
// each with the place after its own tree; and each pass's batch count. Laid out on a tree's
// first walk and kept until the level's reset (a load of the record drops it). The walk over it
// tests the same boxes against the same ray in the same order and opens the same polygons; a
// tree too deep, too long for the walk's steps, looping or too big for the pool is walked as
// it lies.
constexpr u32 RAY_TREE_NODES = 16384;
constexpr i32 RAY_TREES = 512, RAY_TREE_SLOTS = 1024;  // slots: a power of two

struct RayTreeNode {
    __m128 lo, hi;
    u32 skip;   // the place after the node's tree
    u16 node;   // the node in the record (a leaf's polygons are read from it)
    u16 leaf;
};
struct RayTree {
    const ModelCollision* record;
    const ModelPart* part;
    const ModelCollisionNode* nodes;
    i32 polygonCount;
    f32 box[6];
    u32 first, count;          // its nodes in the pool
    ObPassBatches batches;
    bool finite;               // every node's box finite (RayLanesQuick may test them)
    bool laid;                 // false: walked as it lies
    bool stale;                // its record was loaded again: laid out anew on the next walk
};
RayTreeNode s_treeNodes[RAY_TREE_NODES];
RayTree s_trees[RAY_TREES];
i16 s_treeSlots[RAY_TREE_SLOTS];
u32 s_treeNodesUsed;
i32 s_treesUsed;
bool s_treesReady;
bool s_treesOn = true;

void rayTreesClear() {
    for (i16& slot : s_treeSlots) slot = -1;
    s_treeNodesUsed = 0;
    s_treesUsed = 0;
    s_treesReady = true;
}

u32 rayTreeSlot(const ModelCollision* record) {
    return (static_cast<u32>(reinterpret_cast<uptr>(record)) * 2654435761u) >> 22;
}
static_assert(RAY_TREE_SLOTS == 1 << 10);

// The tree's nodes in walk order from the pool's end: false (nothing kept) when a node lies at
// the walk's depth limit, the nodes and polygons need more steps than a walk has, or the pool
// is full.
bool rayTreeLay(RayTree* t, const ModelHeader* h, const ModelPart* part, const ModelCollision* c) {
    t->laid = false;
    t->stale = false;
    t->record = c;
    t->part = part;
    t->nodes = c->nodes.get();
    t->polygonCount = c->polygonCount;
    std::memcpy(t->box, c->box, sizeof t->box);
    if (!(h->flags & OB_FLAG_NODE_BOXES) || !c->nodes) return false;
    obPassBatchesOpen(&t->batches, part);
    struct Pending {
        u16 node;
        u16 depth;
    };
    struct Opened {
        __m128 lo, hi, span;
    };
    Pending stack[OB_TREE_DEPTH_MAX + 2];
    Opened opened[OB_TREE_DEPTH_MAX + 1];
    const ModelCollisionNode* nodes = c->nodes.get();
    const u32 first = s_treeNodesUsed;
    u32 at = first, steps = 0;
    bool finite = true;
    i32 top = 0;
    stack[top++] = {0, 0};
    while (top > 0) {
        const Pending p = stack[--top];
        const ModelCollisionNode* n = &nodes[p.node];
        if (p.depth >= OB_TREE_DEPTH_MAX || at >= RAY_TREE_NODES) return false;
        RayTreeNode& out = s_treeNodes[at++];
        if (p.depth == 0) {
            out.lo = _mm_setr_ps(c->box[0], c->box[1], c->box[2], 0.0f);
            out.hi = _mm_setr_ps(c->box[3], c->box[4], c->box[5], 0.0f);
        } else {
            const Opened& o = opened[p.depth - 1];
            nodeLanes(n, o.lo, o.span, &out.lo, &out.hi);
        }
        finite = finite && lanesFinite(out.lo) && lanesFinite(out.hi);
        out.node = p.node;
        out.leaf = n->leaf ? 1 : 0;
        out.skip = p.depth;  // the depth until the places are worked out below
        steps += 1;
        if (n->leaf) {
            i32 from, count;
            obLeafRange(c, n, &from, &count);
            steps += static_cast<u32>(count);
        }
        if (steps > OB_TREE_STEPS_MAX) return false;
        if (n->leaf) continue;
        Opened& o = opened[p.depth];
        o.lo = out.lo;
        o.hi = out.hi;
        o.span = _mm_div_ps(_mm_sub_ps(o.hi, o.lo), _mm_set1_ps(255.0f));
        const u16 depth = static_cast<u16>(p.depth + 1);
        stack[top++] = {n->second, depth};
        stack[top++] = {n->first, depth};
    }
    // A node's tree ends at the next node no deeper than itself.
    u32 open[OB_TREE_DEPTH_MAX + 1];
    i32 depthOf[OB_TREE_DEPTH_MAX + 1];
    i32 openCount = 0;
    for (u32 i = first; i < at; ++i) {
        const i32 d = static_cast<i32>(s_treeNodes[i].skip);
        while (openCount > 0 && depthOf[openCount - 1] >= d) s_treeNodes[open[--openCount]].skip = i - first;
        open[openCount] = i;
        depthOf[openCount++] = d;
    }
    while (openCount > 0) s_treeNodes[open[--openCount]].skip = at - first;
    s_treeNodesUsed = at;
    t->first = first;
    t->count = at - first;
    t->finite = finite;
    t->laid = true;
    return true;
}

// The laid-out tree of the part's record, laid out now when it has none; null to walk it as it
// lies.
const RayTree* rayTreeFor(const ModelHeader* h, const ModelPart* part, const ModelCollision* c) {
    if (!s_treesOn) return nullptr;
    if (!s_treesReady) rayTreesClear();
    u32 slot = rayTreeSlot(c);
    for (i32 probe = 0; probe < RAY_TREE_SLOTS; ++probe, slot = (slot + 1) & (RAY_TREE_SLOTS - 1)) {
        const i16 at = s_treeSlots[slot];
        if (at < 0) break;
        RayTree* t = &s_trees[at];
        if (t->record != c) continue;
        if (t->stale) rayTreeLay(t, h, part, c);
        if (!t->laid || t->part != part || t->nodes != c->nodes.get() || t->polygonCount != c->polygonCount ||
            std::memcmp(t->box, c->box, sizeof t->box) != 0)
            return nullptr;
        return t;
    }
    if (s_treesUsed >= RAY_TREES || s_treeSlots[slot] >= 0) return nullptr;
    RayTree* t = &s_trees[s_treesUsed];
    s_treeSlots[slot] = static_cast<i16>(s_treesUsed++);
    return rayTreeLay(t, h, part, c) ? t : nullptr;
}

void rayTreeDrop(const ModelCollision* c) {
    if (!s_treesReady) return;
    u32 slot = rayTreeSlot(c);
    for (i32 probe = 0; probe < RAY_TREE_SLOTS; ++probe, slot = (slot + 1) & (RAY_TREE_SLOTS - 1)) {
        const i16 at = s_treeSlots[slot];
        if (at < 0) return;
        if (s_trees[at].record == c) {
            s_trees[at].stale = true;
            return;
        }
    }
}

// The quick walk's steps from node i to the next leaf whose box the ray meets (count when there
// is none): a box not met passes by its node's tree. Between leaves nothing is called, so the
// ray's lanes stay in registers.
template <bool AnyStill>
u32 rayTreeNextLeaf(const RayTreeNode* nodes, u32 i, u32 count, const RayLanesQuick& lanes) {
    const __m128 origin = lanes.origin, inv = lanes.inv, still = lanes.still, farPad = lanes.farPad;
    const RayTreeNode* const end = nodes + count;
    for (const RayTreeNode* n = nodes + i; n < end;) {
        if (!RayLanesQuick::meetsWith<AnyStill>(n->lo, n->hi, origin, inv, still, farPad)) {
            n = nodes + n->skip;
            continue;
        }
        if (n->leaf) return static_cast<u32>(n - nodes);
        ++n;
    }
    return count;
}

// The walk of rayWalk over the laid-out tree: the root's box untested (the caller tested it),
// every other node's box against the ray as it stands when the walk reaches it.
i32 rayTreeWalk(const RayWalk& w, const RayTree& t, RayQuery* ray, Vector3* outPoint, Vector3* outNormal) {
    const RayTreeNode* nodes = &s_treeNodes[t.first];
    const ModelCollisionNode* source = w.c->nodes.get();
    i32 hit = 0;
    if (t.count > 0 && t.finite && RayLanesQuick::fits(ray)) {
        // The root's box is the caller's; a hit shortens the ray the later boxes are tested
        // against (polygon hits never lie behind the origin, so maxT stays at or above 0).
        RayLanesQuick lanes(ray);
        if (nodes[0].leaf) return rayWalkLeaf(w, &source[nodes[0].node], ray, outPoint, outNormal);
        auto next = lanes.anyStill ? rayTreeNextLeaf<true> : rayTreeNextLeaf<false>;
        for (u32 i = next(nodes, 1, t.count, lanes); i < t.count; i = next(nodes, i + 1, t.count, lanes)) {
            if (rayWalkLeaf(w, &source[nodes[i].node], ray, outPoint, outNormal)) {
                if (w.stopped) return 1;
                hit = 1;
                lanes.reach(ray->maxT);
            }
        }
        return hit;
    }
    const RayLanes lanes(ray);
    for (u32 i = 0; i < t.count;) {
        const RayTreeNode& n = nodes[i];
        if (i > 0 && !lanes.meets(n.lo, n.hi, ray->maxT)) {
            i = n.skip;
            continue;
        }
        if (n.leaf) hit |= rayWalkLeaf(w, &source[n.node], ray, outPoint, outNormal);
        if (w.stopped) return 1;
        ++i;
    }
    return hit;
}
#endif

}  // namespace

void obRayTreesEnable(bool on) {
#if defined(__SSE2__)
    s_treesOn = on;
#else
    (void)on;
#endif
    roomRaysClear();  // the walks are compared: each cast walks its tree
}

void obRayTreesReset() {
#if defined(__SSE2__)
    rayTreesClear();
#endif
    roomRaysClear();
}

// ---- Shared with the contact queries ---------------------------------------------------------

namespace {

// The object matrices last built, by owner: most owners a ray meets (the rooms above all) stand
// still, and their matrix was built from the same angles and place many times a frame. An entry
// serves only an owner whose mode, position, angles and (attached) rotation are the same bits
// the matrix was built from, so it is the matrix propBuildMatrix would build again.
struct MatrixMemo {
    const PropRecord* owner;
    u32 key[8];         // mode, position, yaw, pitch, yaw2, roll
    f32 rotation[16];   // the attached mode's rotation
    Matrix4 matrix;
};
constexpr u32 MATRIX_MEMOS = 32;  // a power of two
MatrixMemo s_matrixMemo[MATRIX_MEMOS];

void matrixKey(const PropRecord* owner, u32 out[8]) {
    const f32 f[7] = {owner->position[0], owner->position[1], owner->position[2], owner->yaw,
                      owner->pitch,       owner->yaw2,        owner->roll};
    out[0] = owner->rotationMode;
    std::memcpy(&out[1], f, sizeof f);
}

void objectMatrix(Matrix4* out, const PropRecord* owner) {
    MatrixMemo& m = s_matrixMemo[(static_cast<u32>(reinterpret_cast<uptr>(owner)) * 2654435761u) >> 27];
    u32 key[8];
    matrixKey(owner, key);
    const bool attached = owner->rotationMode == 3;
    if (m.owner == owner && std::memcmp(m.key, key, sizeof key) == 0 &&
        (!attached || std::memcmp(m.rotation, owner->rotation, sizeof m.rotation) == 0)) {
        *out = m.matrix;
        return;
    }
    propBuildMatrix(out, owner, 1, 0);
    m.owner = owner;
    std::memcpy(m.key, key, sizeof key);
    if (attached) std::memcpy(m.rotation, owner->rotation, sizeof m.rotation);
    m.matrix = *out;
}

}  // namespace

void obSpacesOpen(ObSpaces* s, const ModelInstance* instance) {
    const PropRecord* owner = instance->owner;
    const ModelHeader* h = instance->model;
    s->skinned = h->skin > 0 && owner && (owner->marks & OB_OWNER_BONES) && instance->boneMatrices;
    s->hasMatrix = owner && owner->rotationMode != 0;
    if (s->hasMatrix) objectMatrix(&s->object, owner);
}

const Matrix4* obPartBoneMatrix(const ModelInstance* instance, const ModelPart* part) {
    const ModelHeader* h = instance->model;
    if (!instance->boneMatrices || part->bone < 0 || part->bone >= h->skin) return nullptr;
    return reinterpret_cast<const Matrix4*>(instance->boneMatrices.get()) + part->bone;
}

Vector3 obPointOut(const Matrix4* m, const Vector3& p) {
    const f32* a = m->m;
    return {p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12], p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13],
            p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14]};
}

Vector3 obVectorOut(const Matrix4* m, const Vector3& v) {
    const f32* a = m->m;
    return {v.x * a[0] + v.y * a[4] + v.z * a[8], v.x * a[1] + v.y * a[5] + v.z * a[9],
            v.x * a[2] + v.y * a[6] + v.z * a[10]};
}

Vector3 obVectorIn(const Matrix4* m, const Vector3& v) {
    const f32* a = m->m;
    return {v.x * a[0] + v.y * a[1] + v.z * a[2], v.x * a[4] + v.y * a[5] + v.z * a[6],
            v.x * a[8] + v.y * a[9] + v.z * a[10]};
}

Vector3 obPointIn(const Matrix4* m, const Vector3& p) {
    return obVectorIn(m, Vector3{p.x - m->m[12], p.y - m->m[13], p.z - m->m[14]});
}

void obOwnerWorldBox(const PropRecord* owner, f32 out[6]) {
    for (i32 k = 0; k < 3; ++k) {
        const f32 c = owner->position[k] + owner->centreOffset[k];
        out[k] = c - owner->halfExtents[k];
        out[3 + k] = c + owner->halfExtents[k];
    }
}

bool obPartSelected(const ModelInstance* instance, const ModelPart* part) {
    return part->partMask == 0 || (part->partMask & instance->partMask) != 0;
}

void obPassBatchesOpen(ObPassBatches* out, const ModelPart* part) {
    for (i32 k = 0; k < 3; ++k) {
        i32 n = 0;
        if (const ModelBatch* b = part->batches[k])
            while (b[n].endMark >= 0 && n < 0x10000) ++n;
        out->count[k] = n;
    }
}

bool obPolyOpen(ObPoly* out, const ModelHeader* h, const ModelPart* part, const ModelCollision* c,
                const ObPassBatches& batches, i32 index) {
    const ModelPolygon* poly = &c->polygons.get()[index];
    const i32 pass = poly->axes >> 6;
    const char* fault = nullptr;
    if (pass > 2) {
        fault = "pass 3";
    } else if (poly->batch >= batches.count[pass] || !part->streams[pass].positions) {
        fault = "batch past its pass's list";
    } else if (poly->vertexCount < 1 || !c->indices) {
        fault = "no vertices";
    } else {
        const ModelBatch* b = &part->batches[pass].get()[poly->batch];
        const i8* idx = c->indices.get() + poly->indexOffset;
        for (i32 k = 0; k < poly->vertexCount && !fault; ++k)
            if (idx[k] < 0 || idx[k] >= b->vertexCount) fault = "vertex index past its batch";
        if (!fault) {
            out->poly = poly;
            out->batch = b;
            out->pass = pass;
            out->batchIndex = poly->batch;
            out->material = b->material >= 0 && h->materials ? &h->materials.get()[b->material] : nullptr;
            out->vertices = obVertexPosAddress(h, &part->streams[pass], b);
            return true;
        }
    }
    if (!s_badPolyLogged) {
        s_badPolyLogged = true;
        logPrintf("model: collision polygon %d skipped (%s)\n", index, fault);
    }
    return false;
}

void obLeafRange(const ModelCollision* c, const ModelCollisionNode* node, i32* first, i32* count) {
    const i32 total = c->polygonCount > 0 ? c->polygonCount : 0;
    *first = node->first < total ? node->first : total;
    *count = node->second < total - *first ? node->second : total - *first;
}

u32 obPolyOneSided(const PropRecord* owner, i32 pass) {
    if (pass == 0) return 1;
    if (pass == 2) return owner && owner->type == OB_OWNER_TYPE_TWO_SIDED2 ? 0 : 1;
    return 0;
}

void obTreeTooDeep() {
    if (s_deepLogged) return;
    s_deepLogged = true;
    logPrintf("model: collision tree deeper than %d nodes cut off\n", OB_TREE_DEPTH_MAX);
}

bool obTreeStep(ObTreeSteps* steps, u32 cost) {
    if (steps->left >= cost) {
        steps->left -= cost;
        return true;
    }
    if (!s_longLogged) {
        s_longLogged = true;
        logPrintf("model: collision tree walk cut off after %u steps\n", OB_TREE_STEPS_MAX);
    }
    steps->left = 0;
    return false;
}

// ---- The ray test ------------------------------------------------------------------------------

void obRayToSpace(Vector3* outDirection, Vector3* outPoint, const Vector3* direction, const Vector3* point,
                  const Matrix4* matrix) {
    *outPoint = obPointIn(matrix, *point);
    *outDirection = obVectorIn(matrix, *direction);
}

void obNodeBox(f32 out[6], const ModelCollisionNode* node, const f32 parent[6]) {
    for (i32 k = 0; k < 3; ++k) {
        const f32 span = (parent[3 + k] - parent[k]) / 255.0f;
        out[k] = parent[k] + node->box[k] * span;
        out[3 + k] = parent[k] + node->box[3 + k] * span;
    }
}

u32 obNodeBoxMeets(const RayQuery* ray, const ModelCollisionNode* node, const f32 parent[6], f32 out[6]) {
#if defined(__SSE2__)
    const __m128 lo = _mm_setr_ps(parent[0], parent[1], parent[2], 0.0f);
    const __m128 hi = _mm_setr_ps(parent[3], parent[4], parent[5], 0.0f);
    __m128 a, b;
    nodeLanes(node, lo, _mm_div_ps(_mm_sub_ps(hi, lo), _mm_set1_ps(255.0f)), &a, &b);
    f32 la[4], lb[4];
    _mm_storeu_ps(la, a);
    _mm_storeu_ps(lb, b);
    for (i32 k = 0; k < 3; ++k) out[k] = la[k], out[3 + k] = lb[k];
    // As the laid-out walk chooses: the quick test for a ray it fits and finite boxes.
    if (RayLanesQuick::fits(ray) && lanesFinite(a) && lanesFinite(b)) return RayLanesQuick(ray).meets(a, b) ? 1u : 0u;
    return RayLanes(ray).meets(a, b, ray->maxT) ? 1u : 0u;
#else
    obNodeBox(out, node, parent);
    return geomRayQueryOverlapsBox(ray, out);
#endif
}

i32 obMaterialRayFilter(const ModelMaterial* m, u32 filter, i32 pass) {
    if (!m) return pass != 1;
    if (m->flags & OB_MAT_RAY_NEVER) return 0;
    if (!(m->flags & OB_MAT_RAY_FILTERED)) return pass != 1;
    if (filter & OB_RAY_SKIP_FLAG4000000) return (m->flags & OB_MAT_RAY_EXCLUDE8) ? 0 : 1;
    if (filter & OB_RAY_SKIP_FLAG8000000) return (m->flags & OB_MAT_RAY_EXCLUDE16) ? 0 : 1;
    if (filter & OB_RAY_SKIP_TYPE19) return (m->type == 19 || (m->flags & OB_MAT_TYPE19)) ? 0 : 1;
    return (m->flags & OB_MAT_RAY_DEFAULT) ? 1 : 0;
}

namespace {
i32 rayHitPart(ModelInstance* instance, i32 part, const ModelCollision* record, i32 node, const f32 box[6],
               RayQuery* ray, Vector3* outPoint, Vector3* outNormal, u32 filter, const RayStop* stop,
               bool* stopped) {
    RayWalk w;
    w.stop = stop;
    w.stopped = false;
    struct Told {
        const RayWalk& w;
        bool* out;
        ~Told() {
            if (out) *out = w.stopped;
        }
    } told{w, stopped};
    w.instance = instance;
    w.h = instance->model;
    w.part = obPart(w.h, part);
    w.c = record;
    for (i32 k = 0; k < 3; ++k) w.batches.count[k] = 0, w.counted[k] = false;
    w.origin = {w.h->origin[0], w.h->origin[1], w.h->origin[2]};
    w.packed = (w.h->flags & OB_FLAG_PACKED_POS) ? 1u : 0u;
    w.filter = filter;
    w.partIndex = part;
    ObTreeSteps steps;
    w.steps = &steps;
#if defined(__SSE2__)
    if (node == 0 && box == record->box) {
        if (const RayTree* t = rayTreeFor(w.h, w.part, record)) {
            // Each pass's batches counted whole: a polygon's batch lies inside its pass's list
            // exactly when the walk's count would reach it.
            w.batches = t->batches;
            for (bool& c : w.counted) c = true;
            return rayTreeWalk(w, *t, ray, outPoint, outNormal);
        }
    }
#endif
    return rayWalk(w, node, box, ray, outPoint, outNormal);
}
}  // namespace

i32 obRayHitPart(ModelInstance* instance, i32 part, const ModelCollision* record, i32 node, const f32 box[6],
                 RayQuery* ray, Vector3* outPoint, Vector3* outNormal, u32 filter) {
    return rayHitPart(instance, part, record, node, box, ray, outPoint, outNormal, filter, nullptr, nullptr);
}

namespace {

// obRayHitModel's cast; with `limit2` (first: not null) it may end at the first hit that
// answers the first-hit question: 2 then, with no point or normal.
[[gnu::always_inline]] inline i32 rayHitModel(ModelInstance* instance, const Vector3* start, const Vector3* delta,
                                              i32 unbounded, Vector3* outPoint, Vector3* outNormal, u32 filter,
                                              const f32* limit2) {
    if (outPoint) *outPoint = {0.0f, 0.0f, 0.0f};
    if (outNormal) *outNormal = {0.0f, 1.0f, 0.0f};
    const ModelHeader* h = instance ? instance->model.get() : nullptr;
    const PropRecord* owner = instance ? instance->owner.get() : nullptr;
    if (!h || !owner) return 0;
    if (h->skin > 0 && (owner->flags & OB_OWNER_NOT_DRAWN)) return 0;
    const f32 maxT = unbounded ? OB_RAY_UNBOUNDED : 1.0f;
    RayQuery ray;
    geomRayQueryInit(&ray, start, delta, maxT);
    f32 worldBox[6];
    obOwnerWorldBox(owner, worldBox);
    if (!geomRayQueryOverlapsBox(&ray, worldBox)) return 0;
    if ((filter & OB_RAY_ROOMS_ONLY) && owner->type != OB_OWNER_TYPE_ROOM) return 0;
    ObSpaces s;
    obSpacesOpen(&s, instance);
    Vector3 o = *start, d = *delta;
    if (s.hasMatrix) {
        obRayToSpace(&d, &o, delta, start, &s.object);
        if (!s.skinned) geomRayQueryInit(&ray, &o, &d, maxT);
    }
    // Bone spaces are not checked for their scale: a skinned model answers by its nearest hit.
    RayStop stop;
    const RayStop* stopping = nullptr;
    if (limit2 && !s.skinned) {
        stop.object = s.hasMatrix ? &s.object : nullptr;
        stop.start = *start;
        stop.origin = o;
        stop.dir = d;
        stop.limit2 = *limit2;
        stop.maxT = maxT;
        stop.ready = false;
        stopping = &stop;
    }
    Vector3 best = {0, 0, 0}, bestNormal = {0, 1, 0};
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        const ModelCollision* c = p->collision;
        if (!obPartSelected(instance, p) || !c || !c->nodes) continue;
        RayQuery* r = &ray;
        RayQuery boneRay;
        const Matrix4* bone = nullptr;
        if (s.skinned) {
            bone = obPartBoneMatrix(instance, p);
            if (!bone) continue;
            Vector3 bo, bd;
            obRayToSpace(&bd, &bo, &d, &o, bone);
            geomRayQueryInit(&boneRay, &bo, &bd, ray.maxT);
            r = &boneRay;
        }
        if (!geomRayQueryOverlapsBox(r, c->box)) continue;
        Vector3 pt, nm;
        bool stopped = false;
        const i32 got = rayHitPart(instance, i, c, 0, c->box, r, &pt, &nm, filter, stopping, &stopped);
        if (stopped) return 2;
        if (!got) continue;
        if (bone) {
            pt = obPointOut(bone, pt);
            nm = obVectorOut(bone, nm);
            ray.maxT = boneRay.maxT;
        }
        best = pt;
        bestNormal = nm;
    }
    if (!(ray.maxT < maxT)) return 0;
    if (s.hasMatrix) {
        best = obPointOut(&s.object, best);
        bestNormal = obVectorOut(&s.object, bestNormal);
    }
    if (bestNormal.x * delta->x + bestNormal.y * delta->y + bestNormal.z * delta->z > 0.0f)
        bestNormal = {-bestNormal.x, -bestNormal.y, -bestNormal.z};
    if (outPoint) *outPoint = best;
    if (outNormal) *outNormal = bestNormal;
    return 1;
}

}  // namespace

namespace {

// The answers of rays through rooms that stand still. A room's model is not skinned and its
// polygons, materials and tree are the loaded data: the same ray through the same room, placed,
// turned, boxed and with the same parts chosen, meets the same polygon (its matrix is built from
// the mode, place and angles alone, as the matrix memo above has it). Most rays a frame casts
// between people who stand still are the rays of earlier frames. The working hit record the
// answer leaves is kept with it, its texture worked out again (an animated material's frame
// moves on).
struct RoomRayMemo {
    struct Key {
        const ModelInstance* instance;
        const ModelHeader* model;
        const PropRecord* owner;
        u32 loads;         // s_modelLoads when kept: a record loaded since may lie at the same place
        u32 partMask;
        u32 mode;          // the owner's rotation mode, then its angles
        f32 yaw, pitch, yaw2, roll;
        f32 place[9];      // the owner's half extents, centre offset and position
        f32 ray[6];        // start, delta
        i32 unbounded;
        u32 filter;
        // Last, so that the ray and room may be compared without them: a yes/no answer is kept
        // with its limit; a full answer (yesNo 0, limit 0) answers the yes/no question for any.
        u32 yesNo;
        f32 limit2;
    } key;
    i32 answer;
    bool wrote;            // the cast wrote the working record
    Vector3 point, normal;
    ModelHitRecord working;
    const ModelMaterial* material;
    const ModelCollision* collision;  // the record of the part hit
};
static_assert(sizeof(RoomRayMemo::Key) == 3 * sizeof(void*) + 26 * 4, "compared whole: no padding");
constexpr size_t ROOM_RAY_SAME_RAY = offsetof(RoomRayMemo::Key, yesNo);  // the bytes naming the ray
// Two ways a set: rays that fall in one set both stay (a frame's rays come again in turn).
constexpr u32 ROOM_RAY_SET_BITS = 8;
struct RoomRaySet {
    RoomRayMemo way[2];
    u32 lastUsed;  // the way read or written last: the other is replaced
};
RoomRaySet s_roomRays[1u << ROOM_RAY_SET_BITS];
u32 s_modelLoads = 1;                // 0 never matches: a cleared memo keeps nothing
bool s_roomRaysOn = true;

static_assert(offsetof(PropRecord, centreOffset) == offsetof(PropRecord, halfExtents) + 12 &&
              offsetof(PropRecord, position) == offsetof(PropRecord, halfExtents) + 24);

// The memo set for the cast and its key; null for a cast whose answer is not kept.
RoomRaySet* roomRayKey(ModelInstance* instance, const Vector3* start, const Vector3* delta, i32 unbounded,
                        u32 filter, RoomRayMemo::Key* key) {
    if (!s_roomRaysOn || !instance) return nullptr;
    const ModelHeader* h = instance->model.get();
    const PropRecord* owner = instance->owner.get();
    // An attached owner's matrix hangs on its parent's rotation as well: not kept.
    if (!h || !owner || owner->type != OB_OWNER_TYPE_ROOM || owner->rotationMode == 3 || h->skin > 0) return nullptr;
    key->instance = instance;
    key->model = h;
    key->owner = owner;
    key->loads = s_modelLoads;
    key->partMask = instance->partMask;
    key->mode = owner->rotationMode;
    key->yaw = owner->yaw, key->pitch = owner->pitch, key->yaw2 = owner->yaw2, key->roll = owner->roll;
    std::memcpy(key->place, owner->halfExtents, sizeof key->place);
    std::memcpy(key->ray, start, sizeof(Vector3));
    std::memcpy(key->ray + 3, delta, sizeof(Vector3));
    key->unbounded = unbounded;
    key->filter = filter;
    key->yesNo = 0;
    key->limit2 = 0.0f;
    u32 words[6];
    std::memcpy(words, key->ray, sizeof words);
    u32 hash = static_cast<u32>(reinterpret_cast<uptr>(instance));
    for (u32 w : words) hash = (hash ^ w) * 0x9E3779B1u;
    return &s_roomRays[hash >> (32 - ROOM_RAY_SET_BITS)];
}

void roomRaysClear() {
    for (RoomRaySet& set : s_roomRays)
        for (RoomRayMemo& m : set.way) m.key.loads = 0;
}

// Every record with a tree counts a load: a model loaded again in the same place unseen has no
// tree at all, and casts through it answer nothing. A kept hit holds only while its part's
// record still has its tree.
bool roomRayStillLoaded(const RoomRayMemo& m) {
    if (!m.wrote) return true;
    const ModelHeader* h = m.key.model;
    const i32 part = m.working.part;
    return part >= 0 && part < h->partCount && obPart(h, part)->collision.get() == m.collision && m.collision &&
           m.collision->nodes;
}

}  // namespace

void obRayRoomMemoEnable(bool on) { s_roomRaysOn = on; }

namespace {

// The full answer kept for `key`, still loaded; null for none.
const RoomRayMemo* roomRayFind(RoomRaySet* set, const RoomRayMemo::Key& key) {
    for (u32 k = 0; k < 2; ++k) {
        const u32 way = set->lastUsed ^ k;
        const RoomRayMemo* memo = &set->way[way];
        if (std::memcmp(&memo->key, &key, sizeof key) != 0 || !roomRayStillLoaded(*memo)) continue;
        set->lastUsed = way;
        return memo;
    }
    return nullptr;
}

// The way a new answer for `key` takes: one kept for the same ray (a yes/no answer with another
// limit, or the yes/no answer a full one now covers), else the way not used last.
RoomRayMemo* roomRayVictim(RoomRaySet* set, const RoomRayMemo::Key& key) {
    u32 way = set->lastUsed ^ 1;
    if (std::memcmp(&set->way[set->lastUsed].key, &key, ROOM_RAY_SAME_RAY) == 0) way = set->lastUsed;
    set->lastUsed = way;
    return &set->way[way];
}

// A cast's answer, kept with its effect on the working record.
void roomRayKeep(RoomRayMemo* memo, const RoomRayMemo::Key& key, i32 answer, const Vector3& point,
                 const Vector3& normal, u32 writesBefore) {
    memo->key = key;
    memo->answer = answer;
    memo->point = point;
    memo->normal = normal;
    memo->wrote = s_workingWrites != writesBefore;
    memo->working = s_working;
    memo->material = s_workingMaterial;
    memo->collision = memo->wrote ? s_workingCollision : nullptr;
}

bool meetsWithin(i32 got, const Vector3& p, const Vector3* start, f32 limit2) {
    if (got != 1) return got == 2;
    const f32 x = p.x - start->x, y = p.y - start->y, z = p.z - start->z;
    return x * x + y * y + z * z < limit2;
}

}  // namespace

i32 obRayHitModel(ModelInstance* instance, const Vector3* start, const Vector3* delta, i32 unbounded,
                  Vector3* outPoint, Vector3* outNormal, u32 filter) {
    RoomRayMemo::Key key;
    RoomRaySet* set = roomRayKey(instance, start, delta, unbounded, filter, &key);
    if (!set) return rayHitModel(instance, start, delta, unbounded, outPoint, outNormal, filter, nullptr);
    // Compared whole: a yes/no answer kept for this ray is never taken for the full one.
    if (const RoomRayMemo* memo = roomRayFind(set, key)) {
        if (outPoint) *outPoint = memo->point;
        if (outNormal) *outNormal = memo->normal;
        if (memo->wrote) {
            s_working = memo->working;
            s_working.texture = memo->material ? obMaterialRowTexture(memo->material, key.model->textureRows) : -1;
        }
        return memo->answer;
    }
    RoomRayMemo* memo = roomRayVictim(set, key);
    const u32 writes = s_workingWrites;
    Vector3 point, normal;
    const i32 got = rayHitModel(instance, start, delta, unbounded, &point, &normal, filter, nullptr);
    roomRayKeep(memo, key, got, point, normal, writes);
    if (outPoint) *outPoint = point;
    if (outNormal) *outNormal = normal;
    return got;
}

i32 obRayMeetsModel(ModelInstance* instance, const Vector3* start, const Vector3* delta, i32 unbounded, u32 filter,
                    f32 limit2) {
    RoomRayMemo::Key key;
    RoomRaySet* set = roomRayKey(instance, start, delta, unbounded, filter, &key);
    if (set) {
        key.yesNo = 1;
        key.limit2 = limit2;
        // Either way kept for the ray: a full answer answers for any limit, as the cast below
        // would; a yes/no answer only for its own.
        for (u32 k = 0; k < 2; ++k) {
            const u32 way = set->lastUsed ^ k;
            const RoomRayMemo& memo = set->way[way];
            if (std::memcmp(&memo.key, &key, ROOM_RAY_SAME_RAY) != 0) continue;
            const bool full = memo.key.yesNo == 0;
            if (!full && std::memcmp(&memo.key.limit2, &limit2, sizeof limit2) != 0) continue;
            if (!roomRayStillLoaded(memo)) continue;
            set->lastUsed = way;
            return full ? (meetsWithin(memo.answer, memo.point, start, limit2) ? 1 : 0) : memo.answer;
        }
    }
    const ModelHitRecord working = s_working;
    const u32 writes = s_workingWrites;
    Vector3 p;
    const i32 got = rayHitModel(instance, start, delta, unbounded, &p, nullptr, filter, &limit2);
    const i32 answer = meetsWithin(got, p, start, limit2) ? 1 : 0;
    if (set) {
        // Only the answer is kept: the point of a cast that stopped at its first hit is none.
        roomRayKeep(roomRayVictim(set, key), key, answer, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, writes);
    }
    s_working = working;
    return answer;
}

void obCommitLastHit() { s_saved = s_working; }
void obSaveLastHit(const ModelHitRecord* record) {
    if (record) s_saved = *record;
}
void obGetLastHit(ModelHitRecord* out) {
    if (out) *out = s_saved;
}
const ModelHitRecord* obWorkingHit() { return &s_working; }

// ---- Load check --------------------------------------------------------------------------------

namespace {
struct TreeCheck {
    const ModelCollisionNode* nodes;
    u32 fit;          // nodes that lie inside the file
    u32 visits;
    const char* fault;
};

void treeCheckNode(TreeCheck& t, u32 node, i32 depth) {
    if (t.fault) return;
    if (node >= t.fit) {
        t.fault = "child node past the file";
        return;
    }
    if (++t.visits > t.fit) {
        t.fault = "nodes visited more than once";
        return;
    }
    if (depth >= OB_TREE_DEPTH_MAX) {
        t.fault = "tree too deep";
        return;
    }
    const ModelCollisionNode& n = t.nodes[node];
    // The walks trust the checked links: a node shared with another record that the load
    // rewrites (or with another node) is refused.
    if (!relocClaim(&n, sizeof n)) {
        t.fault = "node overlaps another record";
        return;
    }
    if (n.leaf) return;
    treeCheckNode(t, n.first, depth + 1);
    treeCheckNode(t, n.second, depth + 1);
}
}  // namespace

bool obCollisionTreeFits(const ModelCollision* record, u32 nodesOffset, u32 size) {
    if (++s_modelLoads == 0) s_modelLoads = 1;  // answers kept for rooms may name the old data
#if defined(__SSE2__)
    rayTreeDrop(record);  // a record loaded anew
#endif
    if (!record || !record->nodes) return true;
    TreeCheck t{record->nodes.get(), nodesOffset <= size ? (size - nodesOffset) / 12u : 0u, 0, nullptr};
    treeCheckNode(t, 0, 0);
    if (!t.fault) return true;
    logPrintf("model: collision tree refused (%s)\n", t.fault);
    return false;
}
