// Body hit tests and the last hit's part.
#include "character/chrrayhit.h"

#include <cmath>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "character/chrrecord.h"
#include "core/geom.h"
#include "core/lanes.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "model/obparts.h"
#include "model/obskeleton.h"
#include "player/player.h"
#include "props/prop.h"
#include "props/propmodel.h"

namespace {

constexpr u32 CHR_OBJ_DETAILED_BODY = PROP_FLAG_POSED;   // bone matrices valid this frame
constexpr u32 CHR_OBJ_NO_BOX = PROP_FLAG_NOT_DRAWN;
constexpr u32 CHR_SMALL_SPHERE_KINDS = 0x7000000c;
constexpr u32 STRIP_COUNT = 0x7fff, STRIP_LAST = 0x8000;

// The pending part of a test that found no part is the model's third rigid part, looked up
// only when it is read (most tests miss before any part).
constexpr i32 PENDING_THIRD_RIGID = -1000;
struct HitMemory {
    i32 pending;
    u32 lastHandle;
    i32 lastPart;
    const ModelInstance* pendingModel;
};
HitMemory s_hit = {0, 0, 0, nullptr};
bool s_plainForTests = false;

i32 pendingPart() {
    if (s_hit.pending != PENDING_THIRD_RIGID) return s_hit.pending;
    return obRigidPartIndex(s_hit.pendingModel, 2);
}

Vector3 v3(const f32* p) { return {p[0], p[1], p[2]}; }
Vector3 sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 mul(const Vector3& a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
f32 dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 unit(const Vector3& a) {
    const f32 l = std::sqrt(dot(a, a));
    return l > 0.0f ? mul(a, 1.0f / l) : a;
}

Vector3 pointOut(const Matrix4& m, const Vector3& p) {
    const f32* a = m.m;
    return {p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12], p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13],
            p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14]};
}
Vector3 vectorOut(const Matrix4& m, const Vector3& v) {
    const f32* a = m.m;
    return {v.x * a[0] + v.y * a[4] + v.z * a[8], v.x * a[1] + v.y * a[5] + v.z * a[9],
            v.x * a[2] + v.y * a[6] + v.z * a[10]};
}
Vector3 vectorIn(const Matrix4& m, const Vector3& v) {
    const f32* a = m.m;
    return {v.x * a[0] + v.y * a[1] + v.z * a[2], v.x * a[4] + v.y * a[5] + v.z * a[6],
            v.x * a[8] + v.y * a[9] + v.z * a[10]};
}
Vector3 pointIn(const Matrix4& m, const Vector3& p) { return vectorIn(m, {p.x - m.m[12], p.y - m.m[13], p.z - m.m[14]}); }

// The character's frame: its position and yaw (translation and rotation of its model matrix).
Matrix4 bodyFrame(const PropRecord* obj) {
    Matrix4 m;
    mtxRotationY(&m, obj->yaw * MATHS_DEG_TO_RAD);
    mtxSetTranslation(&m, obj->position[0], obj->position[1], obj->position[2]);
    return m;
}

// The frames of the bodies tested since the records' reset, by record place, each with the yaw
// and position it was made from (compared bit for bit): shots at a body that has not moved or
// turned read its frame back.
struct KeptFrame {
    u32 key[4];
    bool made;
    Matrix4 m;
};
KeptFrame s_frames[CHR_RECORDS];

const Matrix4& bodyFrameAt(i32 place, const PropRecord* obj, Matrix4* scratch) {
    u32 key[4];
    std::memcpy(&key[0], &obj->yaw, 4);
    std::memcpy(&key[1], obj->position, 12);
    if (place < 0 || place >= CHR_RECORDS) return *scratch = bodyFrame(obj);
    KeptFrame& f = s_frames[place];
    if (!f.made || ((f.key[0] ^ key[0]) | (f.key[1] ^ key[1]) | (f.key[2] ^ key[2]) | (f.key[3] ^ key[3])) != 0) {
        f.m = bodyFrame(obj);
        std::memcpy(f.key, key, sizeof key);
        f.made = true;
    }
    return f.m;
}

struct Segment {
    Vector3 a, b;
    f32 radiusSq;
    u16 boneA, boneB;
};

// A part's capsule in the character's frame: false without a segment record, or when a bone
// lies outside the instance's bones.
bool partCapsule(const ModelInstance* in, const ModelPart* part, Segment* out) {
    const u8* seg = part->segment.get();
    const ModelHeader* h = in->model.get();
    if (!seg || !in->boneMatrices || h->skin <= 0) return false;
    f32 raw[7];
    std::memcpy(raw, seg, sizeof raw);
    std::memcpy(&out->boneA, seg + 0x1c, 2);
    std::memcpy(&out->boneB, seg + 0x1e, 2);
    if (out->boneA >= h->skin || out->boneB >= h->skin || !(raw[6] >= 0.0f)) return false;
    const Matrix4* bones = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
    out->a = pointOut(bones[out->boneA], v3(raw));
    out->b = pointOut(bones[out->boneB], v3(raw + 3));
    out->radiusSq = raw[6];
    return true;
}

// The bone of part `index`, -1 for none or one outside the instance's bones.
i32 partBoneOf(const ModelHeader* h, i32 index) {
    const i32 bone = index >= 0 && index < h->partCount ? obPart(h, index)->bone : -1;
    return bone < h->skin ? bone : -1;
}

// The matrices of a part's three bone slots: a rigid part's vertices follow its bone; the
// others' follow the parent's or the child's bone (or the part's own, for kind 3) as their bone
// slot bits say. False when the part's bone lies outside the instance's bones.
// The bones of the three slots, as partSlots() takes them; false as it answers false.
bool partSlotBones(const ModelHeader* h, const ModelPart* part, i32 bone[3]) {
    if (part->bone < 0 || part->bone >= h->skin) return false;
    bone[0] = bone[1] = bone[2] = part->bone;
    if (part->kind != 0) {
        const i32 parent = partBoneOf(h, part->parent), child = partBoneOf(h, part->child);
        if (parent >= 0) bone[0] = parent;
        if (child >= 0) bone[1] = child;
        if (part->kind != 3) bone[2] = bone[1];
    }
    return true;
}

bool partSlots(const ModelInstance* in, const ModelPart* part, const Matrix4* slot[3]) {
    i32 bone[3];
    if (!in->boneMatrices || !partSlotBones(in->model.get(), part, bone)) return false;
    const Matrix4* bones = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
    for (i32 s = 0; s < 3; ++s) slot[s] = &bones[bone[s]];
    return true;
}

// Every vertex of the part's strips in the order the triangle test reads them: each batch's
// strips until the one that ends it or one that runs past its vertices. `strip` gets each
// strip's number (counted over the batches) and answers whether to read it; `vertex` gets the
// position (decoded as obDecodeVertexPos does), its slot (0..2) and its place in its strip.
// False when the part has no strips.
template <class Strip, class Vertex>
bool forEachStripVertex(const ModelHeader* h, const ModelPart* part, Strip&& strip, Vertex&& vertex) {
    const ModelStreamSet* s = &part->streams[0];
    const ModelBatch* batches = part->batches[0].get();
    if (!batches || !s->strips || !s->positions) return false;
    const bool packed = (h->flags & OB_FLAG_PACKED_POS) != 0;
    const u32 flagsAt = packed ? 6 : 12, size = obVertexPosSize(h);
    const f32 ox = h->origin[0], oy = h->origin[1], oz = h->origin[2];
    const bool rigid = part->kind == 0;
    const u8* strips = s->strips.get();
    i32 number = 0;
    for (const ModelBatch* b = batches; b->endMark >= 0; ++b) {
        const u8* pos = obVertexPosAddress(h, s, b);
        i32 v = 0;
        for (i32 k = b->firstStrip;; ++k, ++number) {
            u32 word;
            std::memcpy(&word, strips + static_cast<uptr>(k) * 16, 4);
            const i32 count = static_cast<i32>(word & STRIP_COUNT);
            if (v + count > b->vertexCount) break;
            const u8* entry = pos + static_cast<uptr>(v) * size;
            for (i32 j = strip(number) ? 0 : count; j < count; ++j, entry += size) {
                f32 p[3];
                if (packed) {
                    i16 q[3];
                    std::memcpy(q, entry, sizeof q);
                    p[0] = static_cast<f32>(q[0]) * (1.0f / 1024.0f) + ox;
                    p[1] = static_cast<f32>(q[1]) * (1.0f / 1024.0f) + oy;
                    p[2] = static_cast<f32>(q[2]) * (1.0f / 1024.0f) + oz;
                } else {
                    std::memcpy(p, entry, sizeof p);
                }
                const u32 bits = rigid ? 0 : obVertexBoneSlotBits(h, entry + flagsAt) >> 3;
                vertex(p, bits > 2 ? 2u : bits, j);
            }
            v += count;
            if (word & STRIP_LAST) break;
        }
    }
    return true;
}

// The boxes of a rigid part's first strips in its bone's space, axis by axis (four strips side
// by side: one pass of the test answers for four).
constexpr i32 BOUND_STRIPS = 8;  // the first strips of a part that have one
struct StripBoxes {
    alignas(16) f32 centre[3][BOUND_STRIPS];
    alignas(16) f32 half[3][BOUND_STRIPS];
};

// The local segment from + t d and the two axes across its line, the same for every part a
// shot tries: worked out once per segment.
struct LocalSegment {
    Vector3 from, d;
    f32 dd, len;
    Vector3 u, w;
};
LocalSegment localSegment(const Vector3& from, const Vector3& d) {
    LocalSegment s{from, d, dot(d, d), 0.0f, {}, {}};
    if (!(s.dd > 0.0f)) return s;
    s.len = std::sqrt(s.dd);
    const Vector3 n = mul(d, 1.0f / s.len);
    const Vector3 pick = std::fabs(n.x) < 0.57f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    Vector3 u = {n.y * pick.z - n.z * pick.y, n.z * pick.x - n.x * pick.z, n.x * pick.y - n.y * pick.x};
    s.u = u = unit(u);
    s.w = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
    return s;
}

// What the triangle test of one part works out before its strips: the slot matrices, the
// segment's line seen end on from each slot's bone (each corner's place across it along two
// axes, taken straight from the corner's bone), and which of the part's first strips the line
// may meet.
struct TriangleSetup {
    const Matrix4* slot[3];
    struct Across {
        Vector3 u, w;
        f32 cu, cw;
    } across[3];
    u32 near;  // bit n: strip n may be met
    i32 boxCount;
    bool stripNear(i32 number) const { return number >= boxCount || (near >> number & 1); }
};

// The nearest hit so far of a part's triangles.
struct TriangleBest {
    bool hit = false;
    f32 t = 0.0f;
    Vector3 point{}, normal{};
};

// False when the part has no slots or the segment no length.
bool triangleSetup(const ModelInstance* in, const ModelPart* part, const LocalSegment& seg, const StripBoxes* boxes,
                   i32 boxCount, TriangleSetup* out) {
    if (!partSlots(in, part, out->slot) || !(seg.dd > 0.0f)) return false;
    const Vector3& from = seg.from;
    const Vector3& u = seg.u;
    const Vector3& w = seg.w;
    const Matrix4* const* slot = out->slot;
    TriangleSetup::Across* across = out->across;
    // A rigid part's vertices all read slot 0.
    const i32 slots = part->kind == 0 ? 1 : 3;
    for (i32 k = 0; k < slots; ++k) {
        // Slots that share a bone (all three of a rigid part's) share its places.
        if (k > 0 && slot[k] == slot[k - 1]) {
            across[k] = across[k - 1];
            continue;
        }
        if (k == 2 && slot[2] == slot[0]) {
            across[2] = across[0];
            continue;
        }
        const f32* a = slot[k]->m;
        across[k].u = {a[0] * u.x + a[1] * u.y + a[2] * u.z, a[4] * u.x + a[5] * u.y + a[6] * u.z,
                       a[8] * u.x + a[9] * u.y + a[10] * u.z};
        across[k].w = {a[0] * w.x + a[1] * w.y + a[2] * w.z, a[4] * w.x + a[5] * w.y + a[6] * w.z,
                       a[8] * w.x + a[9] * w.y + a[10] * w.z};
        const Vector3 off = {a[12] - from.x, a[13] - from.y, a[14] - from.z};
        across[k].cu = dot(off, u);
        across[k].cw = dot(off, w);
    }
    // Seen end on, a strip's box lies around its centre's place across the line as far as its
    // half sizes reach along the two axes (widened against rounding).
    const TriangleSetup::Across& rigid = across[0];
    const bool stripBoxes = boxes && part->kind == 0;
    const Vector3 au = {std::fabs(rigid.u.x), std::fabs(rigid.u.y), std::fabs(rigid.u.z)};
    const Vector3 aw = {std::fabs(rigid.w.x), std::fabs(rigid.w.y), std::fabs(rigid.w.z)};
    const f32 acu = std::fabs(rigid.cu), acw = std::fabs(rigid.cw);
    u32 near = ~0u;
    if (stripBoxes) {
#if defined(__SSE2__)
        // Four strips a pass, each lane as the one-strip steps below, in the same order.
        const __m128 sign = _mm_set1_ps(-0.0f), m0 = _mm_set1_ps(1.0e-4f), m1 = _mm_set1_ps(1.0e-5f);
        for (i32 g = 0; g < boxCount; g += 4) {
            const __m128 c0 = _mm_load_ps(&boxes->centre[0][g]), c1 = _mm_load_ps(&boxes->centre[1][g]),
                         c2 = _mm_load_ps(&boxes->centre[2][g]);
            const __m128 h0 = _mm_load_ps(&boxes->half[0][g]), h1 = _mm_load_ps(&boxes->half[1][g]),
                         h2 = _mm_load_ps(&boxes->half[2][g]);
            auto across4 = [&](const Vector3& a, f32 c) {
                return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(a.x)), _mm_mul_ps(c1, _mm_set1_ps(a.y))),
                                             _mm_mul_ps(c2, _mm_set1_ps(a.z))),
                                  _mm_set1_ps(c));
            };
            auto reach4 = [&](const Vector3& a) {
                return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a.x), h0), _mm_mul_ps(_mm_set1_ps(a.y), h1)),
                                  _mm_mul_ps(_mm_set1_ps(a.z), h2));
            };
            const __m128 cu = _mm_andnot_ps(sign, across4(rigid.u, rigid.cu));
            const __m128 cw = _mm_andnot_ps(sign, across4(rigid.w, rigid.cw));
            const __m128 eu = reach4(au), ew = reach4(aw);
            const __m128 mu = _mm_add_ps(m0, _mm_mul_ps(m1, _mm_add_ps(_mm_add_ps(cu, eu), _mm_set1_ps(acu))));
            const __m128 mw = _mm_add_ps(m0, _mm_mul_ps(m1, _mm_add_ps(_mm_add_ps(cw, ew), _mm_set1_ps(acw))));
            const __m128 beside = _mm_or_ps(_mm_cmpgt_ps(cu, _mm_add_ps(eu, mu)), _mm_cmpgt_ps(cw, _mm_add_ps(ew, mw)));
            near &= ~(static_cast<u32>(_mm_movemask_ps(beside)) << g);
        }
#else
        for (i32 k = 0; k < boxCount; ++k) {
            const f32* c[3] = {&boxes->centre[0][k], &boxes->centre[1][k], &boxes->centre[2][k]};
            const f32* e[3] = {&boxes->half[0][k], &boxes->half[1][k], &boxes->half[2][k]};
            const f32 cu = *c[0] * rigid.u.x + *c[1] * rigid.u.y + *c[2] * rigid.u.z + rigid.cu;
            const f32 cw = *c[0] * rigid.w.x + *c[1] * rigid.w.y + *c[2] * rigid.w.z + rigid.cw;
            const f32 eu = au.x * *e[0] + au.y * *e[1] + au.z * *e[2];
            const f32 ew = aw.x * *e[0] + aw.y * *e[1] + aw.z * *e[2];
            const f32 mu = 1.0e-4f + 1.0e-5f * (std::fabs(cu) + eu + acu);
            const f32 mw = 1.0e-4f + 1.0e-5f * (std::fabs(cw) + ew + acw);
            if (std::fabs(cu) > eu + mu || std::fabs(cw) > ew + mw) near &= ~(1u << k);
        }
#endif
    }
    out->near = near;
    out->boxCount = stripBoxes ? boxCount : 0;
    return true;
}

// A triangle the line passes within the margin, its corners (places in their bones' spaces and
// slots) as the strip holds them before the one at place j: the full test, and the hit taken
// when it is the nearest within the segment. With `beyond`, a triangle whose corners all lie
// well past the segment's end (or the best hit) along the line is passed without the test:
// its hit could not be taken.
constexpr f32 ACROSS_MARGIN = 1.0e-6f;
void tryTriangle(const TriangleSetup& set, const LocalSegment& seg, const Vector3& pa, u32 sa, const Vector3& pb,
                 u32 sb, const Vector3& pc, u32 sc, i32 j, bool beyond, TriangleBest* best) {
    const Matrix4* const* slot = set.slot;
    // The corners in the order the strip's places 0, 1, 2 (counted from its start, round and
    // round) hold them.
    const Vector3 t3[3] = {pointOut(*slot[sa], pa), pointOut(*slot[sb], pb), pointOut(*slot[sc], pc)};
    const Vector3& from = seg.from;
    const Vector3& d = seg.d;
    if (beyond) {
        // The hit point lies in the triangle up to the rounding of its steps, far within the
        // allowance (in the line's units of t x dd).
        const f32 limit = best->hit ? best->t : 1.0f;
        const f32 spread = std::fabs(from.x) + std::fabs(from.y) + std::fabs(from.z) + std::fabs(d.x) +
                           std::fabs(d.y) + std::fabs(d.z);
        const f32 allow = seg.dd * 1.0e-3f + seg.len * (1.0e-3f + 1.0e-5f * spread);
        const f32 a0 = dot(sub(t3[0], from), d), a1 = dot(sub(t3[1], from), d), a2 = dot(sub(t3[2], from), d);
        const f32 least = a0 < a1 ? (a0 < a2 ? a0 : a2) : (a1 < a2 ? a1 : a2);
        if (least > limit * seg.dd + allow) return;
    }
    const i32 last = j % 3;
    const Vector3& c0 = t3[(3 - last + 2) % 3];
    const Vector3& c1 = t3[(3 - last + 3) % 3];
    const Vector3& c2 = t3[(3 - last + 4) % 3];
    Vector3 hp, hn;
    if (!geomRayTriangle(&from, &d, &c0, &c1, &c2, &hp, &hn)) return;
    const f32 t = dot(sub(hp, from), d) / seg.dd;
    if (t > 1.0f || (best->hit && t >= best->t)) return;
    best->hit = true;
    best->t = t;
    best->point = hp;
    best->normal = hn;
}

bool triangleAnswer(const TriangleBest& best, const LocalSegment& seg, f32* outT, Vector3* outPoint,
                    Vector3* outNormal) {
    if (!best.hit) return false;
    *outT = best.t;
    *outPoint = best.point;
    *outNormal = dot(best.normal, seg.d) > 0.0f ? mul(best.normal, -1.0f) : best.normal;
    return true;
}

// The nearest triangle of the part's strips hit by the local segment; t along it. `boxes`
// (null for none) bound the first `boxCount` strips of a rigid part: a strip whose box the
// segment's line passes beside is not read. The strips are read from the model, each vertex
// decoded as it comes.
bool partTriangles(const ModelInstance* in, const ModelPart* part, const LocalSegment& seg, f32* outT,
                   Vector3* outPoint, Vector3* outNormal, const StripBoxes* boxes = nullptr, i32 boxCount = 0) {
    TriangleSetup set;
    if (!triangleSetup(in, part, seg, boxes, boxCount, &set)) return false;
    TriangleBest best;
    // The strip's last two corners before the current one: their places, slots and the line's
    // place across them.
    Vector3 pa{}, pb{};
    u32 sa = 0, sb = 0;
    f32 ua = 0.0f, wa = 0.0f, ub = 0.0f, wb = 0.0f;
    forEachStripVertex(in->model.get(), part, [&](i32 number) { return set.stripNear(number); },
                       [&](const f32 p[3], u32 s, i32 j) {
        const TriangleSetup::Across& x = set.across[s];
        const Vector3 pc = v3(p);
        const f32 uc = p[0] * x.u.x + p[1] * x.u.y + p[2] * x.u.z + x.cu;
        const f32 wc = p[0] * x.w.x + p[1] * x.w.y + p[2] * x.w.z + x.cw;
        if (j >= 2) {
            // Seen end on, the line passes a triangle only where it lies on one side of all
            // three edges.
            const f32 e0 = ua * wb - wa * ub, e1 = ub * wc - wb * uc, e2 = uc * wa - wc * ua;
            if (!((e0 > ACROSS_MARGIN || e1 > ACROSS_MARGIN || e2 > ACROSS_MARGIN) &&
                  (e0 < -ACROSS_MARGIN || e1 < -ACROSS_MARGIN || e2 < -ACROSS_MARGIN)))
                tryTriangle(set, seg, pa, sa, pb, sb, pc, s, j, false, &best);
        }
        pa = pb, sa = sb, ua = ub, wa = wb;
        pb = pc, sb = s, ub = uc, wb = wc;
    });
    return triangleAnswer(best, seg, outT, outPoint, outNormal);
}

// ---- Bone-space bounds of the parts' triangles ----------------------------------------------
// A part's vertices lie in boxes in their bones' spaces, one per bone slot, worked out once per
// model from its strips and kept until the records' reset. Put through the slot matrices, they
// bound the part's triangles wherever the bones carry them: a shot that misses the bound misses
// the triangles, and a part whose bound lies beyond the best hit so far cannot be nearer.
constexpr i32 BOUND_MODELS = 8, BOUND_PARTS = 64;
constexpr u8 BOUND_EMPTY = 0, BOUND_BOXED = 1, BOUND_OPEN = 2;  // no triangle; boxes; no usable box

struct SlotBox {
    f32 centre[3], half[3];
    bool used;
};
struct PartBound {
    SlotBox slot[3];
    // The bones of the slots, fixed by the model: the posed bounds read the matrices straight.
    // A part without a segment record or whose bone lies outside the bones is never hit.
    bool hittable;
    u8 slotBone[3];
    u8 state;
    u8 slotMask;    // bit s: slot s has a box
    u8 stripCount;  // strips of a rigid part with a box
    StripBoxes strips;
};
// The parts' strips laid out once per model: every vertex the triangle test reads, decoded, in
// the order it reads them, axis by axis with its slot, and each strip's place and number. A
// part whose strips do not fit is read from the model.
constexpr i32 FLAT_VERTICES = 3072, FLAT_STRIPS = 768;
struct FlatStrip {
    u16 first, count, number;
};
struct FlatPart {
    u16 firstStrip, strips;
    bool laid;
};
struct FlatStrips {
    // Four floats past the last vertex: a pass of four reads them and drops the lanes.
    alignas(16) f32 x[FLAT_VERTICES + 4];
    alignas(16) f32 y[FLAT_VERTICES + 4];
    alignas(16) f32 z[FLAT_VERTICES + 4];
    alignas(16) i32 slot[FLAT_VERTICES + 4];
    FlatStrip strip[FLAT_STRIPS];
    i32 vertices, strips;
    FlatPart part[BOUND_PARTS];
};
struct ModelBounds {
    const ModelHeader* model;
    u32 fingerprint;
    u32 stamp;  // new with every build, so poses worked out from an older build are not read
    PartBound parts[BOUND_PARTS];
    // Which parts a posed body boxes (bit i) and which it tries without a box: fixed by the
    // model, as the parts' states, hit bones and slot boxes are.
    u64 boxedMask, openMask;
    FlatStrips flat;
};
ModelBounds s_bounds[BOUND_MODELS];
i32 s_boundsNext = 0;
u32 s_boundsStamp = 0;

// What a model at the same address would have to share: its counts and flags, and where its
// first and last parts' strips and vertices lie.
u32 modelFingerprint(const ModelHeader* h) {
    u32 f = static_cast<u32>(h->partCount) * 2654435761u ^ static_cast<u32>(h->skin) * 40503u ^ h->flags;
    for (const ModelPart* p : {obPart(h, 0), obPart(h, h->partCount - 1)}) {
        f = (f ^ p->streams[0].positions.raw()) * 16777619u;
        f = (f ^ p->streams[0].strips.raw()) * 16777619u;
        f = (f ^ p->batches[0].raw() ^ p->kind) * 16777619u;
    }
    return f;
}

void buildPartBound(const ModelHeader* h, const ModelPart* part, PartBound* out) {
    f32 lo[3][3], hi[3][3], slo[BOUND_STRIPS][3] = {}, shi[BOUND_STRIPS][3] = {};
    bool used[3] = {false, false, false}, finite = true, triangle = false;
    i32 strip = -1, strips = 0;
    auto next = [&](i32 number) {
        strip = number;
        return true;
    };
    forEachStripVertex(h, part, next, [&](const f32 p[3], u32 s, i32 j) {
        triangle |= j >= 2;
        for (i32 k = 0; k < 3; ++k) {
            if (!std::isfinite(p[k])) finite = false;
            if (!used[s] || p[k] < lo[s][k]) lo[s][k] = p[k];
            if (!used[s] || p[k] > hi[s][k]) hi[s][k] = p[k];
        }
        used[s] = true;
        if (strip >= BOUND_STRIPS) return;
        for (i32 k = 0; k < 3; ++k) {
            if (j == 0 || p[k] < slo[strip][k]) slo[strip][k] = p[k];
            if (j == 0 || p[k] > shi[strip][k]) shi[strip][k] = p[k];
        }
        if (strip >= strips) strips = strip + 1;
    });
    // A strip without vertices has no triangle: its box (a point) passes nothing it holds.
    out->stripCount = 0;
    if (part->kind == 0 && finite) {
        bool whole = true;
        for (i32 n = 0; n < strips; ++n) {
            for (i32 k = 0; k < 3; ++k) {
                out->strips.centre[k][n] = 0.5f * (slo[n][k] + shi[n][k]);
                out->strips.half[k][n] = 0.5f * (shi[n][k] - slo[n][k]);
                whole = whole && std::isfinite(out->strips.centre[k][n]) && std::isfinite(out->strips.half[k][n]);
            }
        }
        if (whole) out->stripCount = static_cast<u8>(strips);
    }
    out->state = !triangle ? BOUND_EMPTY : finite ? BOUND_BOXED : BOUND_OPEN;
    i32 bone[3] = {0, 0, 0};
    out->hittable = part->segment && partSlotBones(h, part, bone);
    for (i32 s = 0; s < 3; ++s) out->slotBone[s] = static_cast<u8>(out->hittable ? bone[s] : 0);
    for (i32 s = 0; s < 3; ++s) {
        out->slot[s].used = used[s] && triangle && finite;
        for (i32 k = 0; k < 3 && out->slot[s].used; ++k) {
            out->slot[s].centre[k] = 0.5f * (lo[s][k] + hi[s][k]);
            out->slot[s].half[k] = 0.5f * (hi[s][k] - lo[s][k]);
            if (!std::isfinite(out->slot[s].centre[k]) || !std::isfinite(out->slot[s].half[k])) out->state = BOUND_OPEN;
        }
    }
    out->slotMask = 0;
    for (i32 s = 0; s < 3; ++s) out->slotMask |= static_cast<u8>(out->slot[s].used ? 1u << s : 0u);
}

void layStrips(const ModelHeader* h, const ModelPart* part, FlatStrips* f, FlatPart* out) {
    const i32 vertices = f->vertices, strips = f->strips;
    bool fits = true;
    out->laid = false;
    out->firstStrip = static_cast<u16>(strips);
    forEachStripVertex(h, part,
                       [&](i32 number) {
                           if (f->strips >= FLAT_STRIPS || number > 0xffff) fits = false;
                           if (!fits) return false;
                           f->strip[f->strips++] = {static_cast<u16>(f->vertices), 0, static_cast<u16>(number)};
                           return true;
                       },
                       [&](const f32 p[3], u32 s, i32) {
                           if (f->vertices >= FLAT_VERTICES || f->strip[f->strips - 1].count == 0xffff) fits = false;
                           if (!fits) return;
                           f->x[f->vertices] = p[0], f->y[f->vertices] = p[1], f->z[f->vertices] = p[2];
                           f->slot[f->vertices] = static_cast<i32>(s);
                           ++f->vertices;
                           ++f->strip[f->strips - 1].count;
                       });
    if (!fits) {
        f->vertices = vertices, f->strips = strips;
        return;
    }
    out->strips = static_cast<u16>(f->strips - strips);
    out->laid = true;
}

// partTriangles() over the part's laid-out strips: the line's places across the corners four
// corners a pass and the edge test four triangles a pass, each lane in partTriangles' steps'
// order; the triangles the line passes within the margin are tried in strip order, those
// beyond the segment's end or the best hit along the line without the full test.
bool flatTriangles(const ModelInstance* in, const ModelPart* part, const FlatStrips& f, const FlatPart& fp,
                   const LocalSegment& seg, f32* outT, Vector3* outPoint, Vector3* outNormal, const StripBoxes* boxes,
                   i32 boxCount) {
    TriangleSetup set;
    if (!triangleSetup(in, part, seg, boxes, boxCount, &set)) return false;
    TriangleBest best;
    const bool oneSlot = set.slot[1] == set.slot[0] && set.slot[2] == set.slot[0];
    // The line's places across each corner of a strip.
    alignas(16) f32 across[2][FLAT_VERTICES + 8];
    for (i32 k = 0; k < fp.strips; ++k) {
        const FlatStrip& st = f.strip[fp.firstStrip + k];
        if (st.count < 3 || !set.stripNear(st.number)) continue;
        const i32 first = st.first, n = st.count;
#if defined(__SSE2__)
        auto places = [&](const TriangleSetup::Across& a, __m128 x, __m128 y, __m128 z, __m128* u, __m128* w) {
            *u = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(a.u.x)), _mm_mul_ps(y, _mm_set1_ps(a.u.y))),
                                       _mm_mul_ps(z, _mm_set1_ps(a.u.z))),
                            _mm_set1_ps(a.cu));
            *w = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(a.w.x)), _mm_mul_ps(y, _mm_set1_ps(a.w.y))),
                                       _mm_mul_ps(z, _mm_set1_ps(a.w.z))),
                            _mm_set1_ps(a.cw));
        };
        for (i32 v = 0; v < n; v += 4) {
            const __m128 x = _mm_loadu_ps(&f.x[first + v]), y = _mm_loadu_ps(&f.y[first + v]),
                         z = _mm_loadu_ps(&f.z[first + v]);
            __m128 u, w;
            places(set.across[0], x, y, z, &u, &w);
            if (!oneSlot) {
                const __m128i sl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f.slot[first + v]));
                for (i32 s = 1; s < 3; ++s) {
                    const __m128 m = _mm_castsi128_ps(_mm_cmpeq_epi32(sl, _mm_set1_epi32(s)));
                    __m128 us, ws;
                    places(set.across[s], x, y, z, &us, &ws);
                    u = _mm_or_ps(_mm_and_ps(m, us), _mm_andnot_ps(m, u));
                    w = _mm_or_ps(_mm_and_ps(m, ws), _mm_andnot_ps(m, w));
                }
            }
            _mm_storeu_ps(&across[0][v], u);
            _mm_storeu_ps(&across[1][v], w);
        }
        const __m128 hi = _mm_set1_ps(ACROSS_MARGIN), lo = _mm_set1_ps(-ACROSS_MARGIN);
        for (i32 j = 2; j < n; j += 4) {
            const __m128 ua = _mm_loadu_ps(&across[0][j - 2]), wa = _mm_loadu_ps(&across[1][j - 2]);
            const __m128 ub = _mm_loadu_ps(&across[0][j - 1]), wb = _mm_loadu_ps(&across[1][j - 1]);
            const __m128 uc = _mm_loadu_ps(&across[0][j]), wc = _mm_loadu_ps(&across[1][j]);
            const __m128 e0 = _mm_sub_ps(_mm_mul_ps(ua, wb), _mm_mul_ps(wa, ub));
            const __m128 e1 = _mm_sub_ps(_mm_mul_ps(ub, wc), _mm_mul_ps(wb, uc));
            const __m128 e2 = _mm_sub_ps(_mm_mul_ps(uc, wa), _mm_mul_ps(wc, ua));
            const __m128 pos = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(e0, hi), _mm_cmpgt_ps(e1, hi)), _mm_cmpgt_ps(e2, hi));
            const __m128 neg = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(e0, lo), _mm_cmplt_ps(e1, lo)), _mm_cmplt_ps(e2, lo));
            u32 pass = ~static_cast<u32>(_mm_movemask_ps(_mm_and_ps(pos, neg))) & 0xf;
            if (n - j < 4) pass &= (1u << (n - j)) - 1;
            for (; pass; pass &= pass - 1) {
                const i32 c = j + __builtin_ctz(pass), at = first + c;
                auto corner = [&](i32 i) { return Vector3{f.x[i], f.y[i], f.z[i]}; };
                tryTriangle(set, seg, corner(at - 2), static_cast<u32>(f.slot[at - 2]), corner(at - 1),
                            static_cast<u32>(f.slot[at - 1]), corner(at), static_cast<u32>(f.slot[at]), c, true, &best);
            }
        }
#else
        for (i32 v = 0; v < n; ++v) {
            const i32 at = first + v;
            const TriangleSetup::Across& a = set.across[f.slot[at]];
            across[0][v] = f.x[at] * a.u.x + f.y[at] * a.u.y + f.z[at] * a.u.z + a.cu;
            across[1][v] = f.x[at] * a.w.x + f.y[at] * a.w.y + f.z[at] * a.w.z + a.cw;
        }
        for (i32 j = 2; j < n; ++j) {
            const f32 ua = across[0][j - 2], wa = across[1][j - 2], ub = across[0][j - 1], wb = across[1][j - 1];
            const f32 uc = across[0][j], wc = across[1][j];
            const f32 e0 = ua * wb - wa * ub, e1 = ub * wc - wb * uc, e2 = uc * wa - wc * ua;
            if ((e0 > ACROSS_MARGIN || e1 > ACROSS_MARGIN || e2 > ACROSS_MARGIN) &&
                (e0 < -ACROSS_MARGIN || e1 < -ACROSS_MARGIN || e2 < -ACROSS_MARGIN))
                continue;
            const i32 at = first + j;
            auto corner = [&](i32 i) { return Vector3{f.x[i], f.y[i], f.z[i]}; };
            tryTriangle(set, seg, corner(at - 2), static_cast<u32>(f.slot[at - 2]), corner(at - 1),
                        static_cast<u32>(f.slot[at - 1]), corner(at), static_cast<u32>(f.slot[at]), j, true, &best);
        }
#endif
    }
    (void)oneSlot;
    return triangleAnswer(best, seg, outT, outPoint, outNormal);
}

// The model's part bounds, worked out on first use; null for a model of too many parts.
const ModelBounds* modelBounds(const ModelHeader* h) {
    if (h->partCount <= 0 || h->partCount > BOUND_PARTS) return nullptr;
    const u32 f = modelFingerprint(h);
    for (const ModelBounds& b : s_bounds)
        if (b.model == h && b.fingerprint == f) return &b;
    ModelBounds* b = &s_bounds[s_boundsNext];
    s_boundsNext = (s_boundsNext + 1) % BOUND_MODELS;
    b->model = h;
    b->fingerprint = f;
    b->stamp = ++s_boundsStamp;
    b->flat.vertices = b->flat.strips = 0;
    b->boxedMask = b->openMask = 0;
    for (i32 i = 0; i < h->partCount; ++i) {
        PartBound& part = b->parts[i];
        buildPartBound(h, obPart(h, i), &part);
        layStrips(h, obPart(h, i), &b->flat, &b->flat.part[i]);
        if (part.state == BOUND_EMPTY || !part.hittable) continue;
        if (part.state != BOUND_OPEN && part.slotMask) b->boxedMask |= u64{1} << i;
        else b->openMask |= u64{1} << i;
    }
    return b;
}

// ---- The bounds of a posed body ---------------------------------------------------------------
// A body's part bounds put through its bones, kept in its character's place with a copy of the
// bone matrices they were worked out from: the next shot at the same pose (a burst, or many
// shots in one frame) reads them back, and any change to a bone matrix makes them anew.
constexpr i32 POSE_BODIES = CHR_RECORDS, POSE_BONES = 48;
constexpr u8 POSE_MISSED = 0, POSE_BOXED = 1, POSE_OPEN = 2;  // no triangle or no bone; a box; no box
struct PoseBounds {
    const ModelInstance* instance;
    const ModelBounds* bounds;
    u32 stamp;
    i32 boneCount;
    Matrix4 bones[POSE_BONES];
    // The boxes of all the boxed parts taken together, when every part that can be hit has a
    // finite box: a segment that misses it misses every part's box.
    bool whole;
    f32 wholeLo[3], wholeHi[3];
    // The box tests read four floats from each three: every box is followed by more fields.
    f32 lo[BOUND_PARTS][3], hi[BOUND_PARTS][3];
    u8 state[BOUND_PARTS];
    // The parts by state as bits (bit i for part i): those with a box and those tried without.
    u64 boxedMask, openMask;
    // The same boxes axis by axis, four parts side by side (a part without a box holds 0s):
    // one pass of the slab test answers for four parts.
    alignas(16) f32 laneLo[3][BOUND_PARTS];
    alignas(16) f32 laneHi[3][BOUND_PARTS];
};
PoseBounds s_poses[POSE_BODIES];

void boundsReset() {
    std::memset(s_bounds, 0, sizeof s_bounds);
    s_boundsNext = 0;
    std::memset(s_poses, 0, sizeof s_poses);
    std::memset(s_frames, 0, sizeof s_frames);
}

// The local segment from + t d (t in 0..1) as the bound tests read it: 1 / d per axis (a huge
// factor along an axis it does not move on) and the widening its size asks for.
struct BoundRay {
    Vector3 from, inv;
    f32 widen;  // after inv: the box test reads four floats from each vector
};
BoundRay boundRay(const Vector3& from, const Vector3& d) {
    auto over = [](f32 v) { return v != 0.0f ? 1.0f / v : 1.0e30f; };
    const f32 spread = std::fabs(from.x) + std::fabs(from.y) + std::fabs(from.z) + std::fabs(d.x) + std::fabs(d.y) +
                       std::fabs(d.z);
    return {from, {over(d.x), over(d.y), over(d.z)}, 1.0e-3f + 4.0e-6f * spread};
}

#if !defined(__SSE2__)
// The part's bound in the character's frame: its slot boxes put through the slot matrices and
// taken together, widened against rounding by the box's place (the segment's share is added
// by the test). False for a part without a slot box.
bool partBoundBox(const PartBound& b, const Matrix4* const slot[3], f32 lo[3], f32 hi[3]) {
    bool any = false;
    for (i32 s = 0; s < 3; ++s) {
        const SlotBox& box = b.slot[s];
        if (!box.used) continue;
        const f32* a = slot[s]->m;
        const f32 cx = box.centre[0], cy = box.centre[1], cz = box.centre[2];
        const f32 hx = box.half[0], hy = box.half[1], hz = box.half[2];
        for (i32 k = 0; k < 3; ++k) {
            const f32 c = cx * a[k] + cy * a[4 + k] + cz * a[8 + k] + a[12 + k];
            const f32 e = std::fabs(a[k]) * hx + std::fabs(a[4 + k]) * hy + std::fabs(a[8 + k]) * hz;
            const f32 w = e + 1.0e-5f * (std::fabs(c) + e + std::fabs(a[12 + k]));
            const f32 l = c - w, u = c + w;
            if (!any || l < lo[k]) lo[k] = l;
            if (!any || u > hi[k]) hi[k] = u;
        }
        any = true;
    }
    return any;
}
#endif

#if defined(__SSE2__)
// partBoundBox() for the posed bounds, the three axes of a slot side by side (the matrix
// columns are the lanes, the fourth never read), each lane in partBoundBox's steps' order; the
// slots' matrices read from the bones by the part's slot bones. Nothing is written for a part
// without a slot box.
[[gnu::always_inline]] inline bool slotBound4(const PartBound& b, const Matrix4* bones, __m128* lo, __m128* hi) {
    const __m128 sign = _mm_set1_ps(-0.0f), rim = _mm_set1_ps(1.0e-5f);
    __m128 l4 = _mm_setzero_ps(), u4 = _mm_setzero_ps();
    bool any = false;
    for (u32 used = b.slotMask; used; used &= used - 1) {
        const i32 s = __builtin_ctz(used);
        const SlotBox& box = b.slot[s];
        const f32* a = bones[b.slotBone[s]].m;
        const __m128 c0 = _mm_loadu_ps(a), c1 = _mm_loadu_ps(a + 4), c2 = _mm_loadu_ps(a + 8), c3 = _mm_loadu_ps(a + 12);
        const __m128 c = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(box.centre[0]), c0),
                                                          _mm_mul_ps(_mm_set1_ps(box.centre[1]), c1)),
                                               _mm_mul_ps(_mm_set1_ps(box.centre[2]), c2)),
                                    c3);
        const __m128 e = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_andnot_ps(sign, c0), _mm_set1_ps(box.half[0])),
                                               _mm_mul_ps(_mm_andnot_ps(sign, c1), _mm_set1_ps(box.half[1]))),
                                    _mm_mul_ps(_mm_andnot_ps(sign, c2), _mm_set1_ps(box.half[2])));
        const __m128 w = _mm_add_ps(
            e, _mm_mul_ps(rim, _mm_add_ps(_mm_add_ps(_mm_andnot_ps(sign, c), e), _mm_andnot_ps(sign, c3))));
        const __m128 l = _mm_sub_ps(c, w), u = _mm_add_ps(c, w);
        // As `l < lo ? l : lo` and `u > hi ? u : hi`, not a number included.
        l4 = any ? _mm_min_ps(l, l4) : l;
        u4 = any ? _mm_max_ps(u, u4) : u;
        any = true;
    }
    if (!any) return false;
    *lo = l4;
    *hi = u4;
    return true;
}
#endif

// Where the segment enters the box, widened by the segment's share; false when it misses. Not
// a number anywhere leaves a slab unnarrowed: the part is then tested.
bool segmentEntersBox(const f32 lo[3], const f32 hi[3], const BoundRay& ray, f32* outEnter) {
#if defined(__SSE2__)
    // The three slabs side by side, each lane as the one-axis steps below: the lower end taken
    // only when above 0 (not a number: 0), the upper only when under 1, then the greatest
    // lower and least upper end of the lanes, which no longer depend on the axes' order.
    // Four floats from each three (the fourth lane, the next field, is never read back).
    const __m128 o = _mm_loadu_ps(&ray.from.x);
    const __m128 inv = _mm_loadu_ps(&ray.inv.x);
    const __m128 w = _mm_set1_ps(ray.widen);
    const __m128 ta = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(_mm_loadu_ps(lo), w), o), inv);
    const __m128 tb = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_loadu_ps(hi), w), o), inv);
    const __m128 near = _mm_max_ps(_mm_min_ps(tb, ta), _mm_setzero_ps());
    const __m128 far = _mm_min_ps(_mm_max_ps(ta, tb), _mm_set1_ps(1.0f));
    const f32 t0 = lanesMax3(near), t1 = lanesMin3(far);
    if (t0 > t1) return false;
    *outEnter = t0;
    return true;
#else
    f32 t0 = 0.0f, t1 = 1.0f;
    for (i32 k = 0; k < 3; ++k) {
        const f32 o = (&ray.from.x)[k], inv = (&ray.inv.x)[k];
        f32 ta = (lo[k] - ray.widen - o) * inv, tb = (hi[k] + ray.widen - o) * inv;
        if (ta > tb) std::swap(ta, tb);
        if (ta > t0) t0 = ta;
        if (tb < t1) t1 = tb;
    }
    if (t0 > t1) return false;
    *outEnter = t0;
    return true;
#endif
}

// The posed body of the character in record `place`: the kept bounds while its instance and
// bone matrices are the same, else worked out anew. Null outside the records or for a body of
// too many bones (its parts are then tried in order, each by its capsule first).
const PoseBounds* poseBounds(i32 place, const ModelInstance* in, const ModelBounds* bounds) {
    const ModelHeader* h = in->model.get();
    const i32 bones = h->skin;
    if (place < 0 || place >= POSE_BODIES || bones <= 0 || bones > POSE_BONES || !in->boneMatrices) return nullptr;
    const Matrix4* now = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
    const size_t bytes = sizeof(Matrix4) * static_cast<size_t>(bones);
    PoseBounds* pose = &s_poses[place];
    if (pose->instance == in && pose->bounds == bounds && pose->stamp == bounds->stamp && pose->boneCount == bones &&
        std::memcmp(pose->bones, now, bytes) == 0)
        return pose;
    pose->instance = in;
    pose->bounds = bounds;
    pose->stamp = bounds->stamp;
    pose->boneCount = bones;
    std::memcpy(pose->bones, now, bytes);
    // Each part's state and box, its lanes and the union in one pass. The slab test is monotone
    // in each bound, so the union's slabs hold every part's.
    pose->boxedMask = pose->openMask = 0;
    pose->whole = true;
    bool any = false;
#if defined(__SSE2__)
    // Four parts a pass, their boxes turned into the lanes; the kept boxes and states by part
    // (read only where there is no SSE) are not filled. Which parts have a box is the model's.
    pose->boxedMask = bounds->boxedMask;
    pose->openMask = bounds->openMask;
    bool whole = bounds->openMask == 0;
    const __m128 zero = _mm_setzero_ps();
    __m128 wholeLo = zero, wholeHi = zero;
    for (i32 g = 0; g < h->partCount; g += 4) {
        __m128 l[4] = {zero, zero, zero, zero}, u[4] = {zero, zero, zero, zero};
        const u32 boxed = static_cast<u32>(bounds->boxedMask >> g) & 0xf;
#pragma GCC unroll 4
        for (i32 j = 0; j < 4; ++j) {
            if (!(boxed >> j & 1)) continue;
            slotBound4(bounds->parts[g + j], now, &l[j], &u[j]);
            if (!whole) continue;
            // x - x is 0 only for a finite x.
            if ((_mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(l[j], l[j]), zero),
                                            _mm_cmpeq_ps(_mm_sub_ps(u[j], u[j]), zero))) & 7) != 7)
                whole = false;
            wholeLo = any ? _mm_min_ps(l[j], wholeLo) : l[j];
            wholeHi = any ? _mm_max_ps(u[j], wholeHi) : u[j];
            any = true;
        }
        _MM_TRANSPOSE4_PS(l[0], l[1], l[2], l[3]);
        _MM_TRANSPOSE4_PS(u[0], u[1], u[2], u[3]);
        for (i32 k = 0; k < 3; ++k) {
            _mm_store_ps(&pose->laneLo[k][g], l[k]);
            _mm_store_ps(&pose->laneHi[k][g], u[k]);
        }
    }
    pose->whole = whole;
    alignas(16) f32 wl[4], wh[4];
    _mm_store_ps(wl, wholeLo);
    _mm_store_ps(wh, wholeHi);
    for (i32 k = 0; k < 3; ++k) pose->wholeLo[k] = wl[k], pose->wholeHi[k] = wh[k];
#else
    const i32 lanes = (h->partCount + 3) & ~3;
    for (i32 i = 0; i < lanes; ++i) {
        u8 state = POSE_MISSED;
        f32 lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        if (i < h->partCount) {
            const PartBound& b = bounds->parts[i];
            const Matrix4* slot[3] = {&now[b.slotBone[0]], &now[b.slotBone[1]], &now[b.slotBone[2]]};
            if (b.state != BOUND_EMPTY && b.hittable)
                state = b.state != BOUND_OPEN && partBoundBox(b, slot, lo, hi) ? POSE_BOXED : POSE_OPEN;
            pose->state[i] = state;
        }
        const bool boxed = state == POSE_BOXED;
        for (i32 k = 0; k < 3; ++k) {
            pose->laneLo[k][i] = lo[k];
            pose->laneHi[k][i] = hi[k];
        }
        if (i >= h->partCount || state == POSE_MISSED) continue;
        pose->boxedMask |= u64{boxed} << i;
        pose->openMask |= u64{!boxed} << i;
        std::memcpy(pose->lo[i], lo, sizeof lo);
        std::memcpy(pose->hi[i], hi, sizeof hi);
        if (!pose->whole) continue;
        if (!boxed) {
            pose->whole = false;
            continue;
        }
        for (i32 k = 0; k < 3; ++k) {
            if (!std::isfinite(lo[k]) || !std::isfinite(hi[k])) pose->whole = false;
            if (!any || lo[k] < pose->wholeLo[k]) pose->wholeLo[k] = lo[k];
            if (!any || hi[k] > pose->wholeHi[k]) pose->wholeHi[k] = hi[k];
        }
        any = true;
    }
#endif
    if (!any) pose->whole = false;
    return pose;
}

// The winning part: a priority part replaces any other hit, else the smallest key wins;
// after a priority hit no other part is tried.
struct PartWinner {
    i32 part = -1;
    bool priority = false;
    f32 key = 0.0f;
    Vector3 point{}, normal{};
    bool passes(const ModelPart* p) const { return priority && !chrIsPriorityZone(p->zone); }
    // Whether a hit at k on part i (of priority prio) would replace the best.
    bool beatenBy(i32 i, bool prio, f32 k) const {
        return part < 0 || (prio && !priority) || (prio == priority && (k < key || (k == key && i < part)));
    }
    void offer(i32 i, const ModelPart* p, f32 k, const Vector3& at, const Vector3& n) {
        const bool prio = chrIsPriorityZone(p->zone);
        // Of equal keys the lower part wins, so parts tried in any order end as in part order.
        if (!(prio && !priority) && part >= 0 && (k > key || (k == key && i > part))) return;
        part = i, priority = prio, key = k, point = at, normal = n;
    }
};

// Whether p, a point of the segment from -> to (the hit of a part's triangles), lies inside the
// capsule farther from its rim than any rounding of p or of the capsule reaches: the segment
// then meets the capsule, as its full test would find.
bool pointWellInside(const Vector3& p, const Vector3& from, const Vector3& to, const Segment& seg) {
    if (!(seg.radiusSq > 0.0f) || !std::isfinite(from.x + from.y + from.z + to.x + to.y + to.z)) return false;
    const f32 d2 = geomPointSegmentDistSq(&p, &seg.a, &seg.b, nullptr, nullptr);
    const f32 spread = std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) + std::fabs(seg.a.x) + std::fabs(seg.a.y) +
                       std::fabs(seg.a.z) + std::fabs(seg.b.x) + std::fabs(seg.b.y) + std::fabs(seg.b.z);
    const f32 inner = std::sqrt(seg.radiusSq) - 1.0e-4f * (1.0f + spread);
    return inner > 0.0f && d2 < inner * inner;
}

// The parts' triangles against the local segment from `from` to `to`, as the part loop would
// find them: the parts whose bound the segment meets are tried nearest bound first, and none
// whose bound lies beyond the best hit so far unless it could still win as a priority part; a
// part's capsule is tested only when its triangles' hit would win.
void triangleTest(const ModelInstance* in, const PoseBounds* pose, const Vector3& from, const Vector3& to,
                  PartWinner* best) {
    const ModelHeader* h = in->model.get();
    const Vector3 d = sub(to, from);
    const BoundRay ray = boundRay(from, d);
    struct Candidate {
        f32 enter;
        i32 index;
    } cand[BOUND_PARTS];
    f32 wholeEnter = 0.0f;
    if (pose->whole && !segmentEntersBox(pose->wholeLo, pose->wholeHi, ray, &wholeEnter)) return;
    i32 count = 0;
#if defined(__SSE2__)
    // Every part's box at once, four parts a pass, each lane as segmentEntersBox's steps.
    f32 entered[BOUND_PARTS];
    u64 met = 0;
    {
        const __m128 w = _mm_set1_ps(ray.widen), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        for (i32 g = 0; g < h->partCount; g += 4) {
            __m128 near[3], far[3];
            for (i32 k = 0; k < 3; ++k) {
                const __m128 o = _mm_set1_ps((&ray.from.x)[k]), inv = _mm_set1_ps((&ray.inv.x)[k]);
                const __m128 ta = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(_mm_load_ps(&pose->laneLo[k][g]), w), o), inv);
                const __m128 tb = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_load_ps(&pose->laneHi[k][g]), w), o), inv);
                near[k] = _mm_max_ps(_mm_min_ps(tb, ta), zero);
                far[k] = _mm_min_ps(_mm_max_ps(ta, tb), one);
            }
            const __m128 t0 = _mm_max_ps(_mm_max_ps(near[0], near[1]), near[2]);
            const __m128 t1 = _mm_min_ps(_mm_min_ps(far[0], far[1]), far[2]);
            _mm_storeu_ps(&entered[g], t0);
            met |= static_cast<u64>(~_mm_movemask_ps(_mm_cmpgt_ps(t0, t1)) & 0xf) << g;
        }
    }
    // The parts whose box the segment enters and those without a box, in part order.
    for (u64 left = (met & pose->boxedMask) | pose->openMask; left; left &= left - 1) {
        const i32 i = __builtin_ctzll(left);
        const f32 enter = pose->boxedMask >> i & 1 ? entered[i] : 0.0f;
#else
    for (i32 i = 0; i < h->partCount; ++i) {
        f32 enter = 0.0f;
        if (pose->state[i] == POSE_MISSED) continue;
        if (pose->state[i] == POSE_BOXED && !segmentEntersBox(pose->lo[i], pose->hi[i], ray, &enter)) continue;
#endif
        // In order of entry, of equal entries in part order.
        i32 at = count++;
        for (; at > 0 && cand[at - 1].enter > enter; --at) cand[at] = cand[at - 1];
        cand[at] = {enter, i};
    }
    if (count == 0) return;
    const LocalSegment local = localSegment(from, d);
    for (i32 c = 0; c < count; ++c) {
        const i32 i = cand[c].index;
        const ModelPart* part = obPart(h, i);
        const bool prio = chrIsPriorityZone(part->zone);
        if (best->part >= 0 && !best->beatenBy(i, prio, cand[c].enter)) continue;
        Vector3 p, n;
        f32 t = 0.0f;
        const PartBound& b = pose->bounds->parts[i];
        const FlatPart& laid = pose->bounds->flat.part[i];
        const bool met = laid.laid ? flatTriangles(in, part, pose->bounds->flat, laid, local, &t, &p, &n, &b.strips,
                                                   b.stripCount)
                                   : partTriangles(in, part, local, &t, &p, &n, &b.strips, b.stripCount);
        if (!met || !best->beatenBy(i, prio, t)) continue;
        Segment seg;
        // (The capsule test refuses a segment that passes wide of it before its full test.)
        if (!partCapsule(in, part, &seg) ||
            (!pointWellInside(p, from, to, seg) &&
             !geomSegmentCapsule(&from, &to, &seg.a, &seg.b, seg.radiusSq, nullptr, nullptr, nullptr)))
            continue;
        best->offer(i, part, t, p, n);
    }
}

// The place of a record in the level's array, -1 outside it.
i32 recordPlace(const ChrRecord* chr) {
    const uptr base = reinterpret_cast<uptr>(chrRecords()), at = reinterpret_cast<uptr>(chr);
    if (!base || at < base || (at - base) % sizeof(ChrRecord) != 0) return -1;
    const uptr place = (at - base) / sizeof(ChrRecord);
    return place < static_cast<uptr>(chrRecordCount()) ? static_cast<i32>(place) : -1;
}

bool detailedTest(PropRecord* obj, i32 place, const Vector3& from, const Vector3& to, i32 noBoxTest, u32 flags,
                  Vector3* outPoint, Vector3* outNormal) {
    ModelInstance* in = obj->model.get();
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h) return false;
    if (!(obj->flags & CHR_OBJ_NO_BOX) && !noBoxTest) {
        Vector3 mn, mx;
        for (i32 k = 0; k < 3; ++k) {
            const f32 c = obj->position[k] + obj->centreOffset[k];
            (&mn.x)[k] = c - obj->halfExtents[k];
            (&mx.x)[k] = c + obj->halfExtents[k];
        }
        for (i32 k = 0; k < 3; ++k) {
            const f32 a = (&from.x)[k], b = (&to.x)[k];
            if ((a < (&mn.x)[k] && b < (&mn.x)[k]) || (a > (&mx.x)[k] && b > (&mx.x)[k])) return false;
        }
        const Vector3 d = sub(to, from);
        if (!geomAabbSegmentTest(&from, &d, &mn, &mx)) return false;
    }
    Matrix4 scratch;
    const Matrix4& frame = bodyFrameAt(place, obj, &scratch);
    const Vector3 lf = pointIn(frame, from), lt = pointIn(frame, to), ld = sub(lt, lf);
    const f32 ldd = dot(ld, ld);
    PartWinner best;
    const ModelBounds* bounds = (flags & CHR_RAY_TRIANGLES) && !s_plainForTests ? modelBounds(h) : nullptr;
    const PoseBounds* pose = bounds ? poseBounds(place, in, bounds) : nullptr;
    if (pose) {
        triangleTest(in, pose, lf, lt, &best);
    } else {
        const LocalSegment local = localSegment(lf, ld);
        for (i32 i = 0; i < h->partCount; ++i) {
            const ModelPart* part = obPart(h, i);
            Segment seg;
            if (best.passes(part) || !partCapsule(in, part, &seg)) continue;
            if (geomSegmentMissesCapsule(lf, ld, ldd, seg.a, seg.b, seg.radiusSq)) continue;
            Vector3 p, n;
            f32 t;
            if (!geomSegmentCapsule(&lf, &lt, &seg.a, &seg.b, seg.radiusSq, &p, &n, &t)) continue;
            if ((flags & CHR_RAY_TRIANGLES) && !partTriangles(in, part, local, &t, &p, &n)) continue;
            best.offer(i, part, t, p, n);
        }
    }
    if (best.part < 0) return false;
    if (outPoint) *outPoint = pointOut(frame, best.point);
    if (outNormal) *outNormal = vectorOut(frame, unit(best.normal));
    s_hit.pending = best.part;
    return true;
}

}  // namespace

bool chrIsPriorityZone(i32 zone) { return zone == 4 || zone == 21 || zone == 22; }

i32 chrBodySphere(const ChrRecord* chr, Vector3* outCentre, f32* outRadius) {
    const PropRecord* obj = chr ? chr->obj.get() : nullptr;
    if (!obj || !(chr->flags3 & CHR_FLAG3_BODY_SPHERE)) return 0;
    f32 rise = 1.0f;
    const ModelInstance* in = obj->model.get();
    if (!(obj->flags & CHR_OBJ_NO_BOX) && in && in->skeleton) rise = in->skeleton->rootHeight;
    if (outCentre) *outCentre = {obj->position[0], obj->position[1] + rise, obj->position[2]};
    if (outRadius) *outRadius = (chr->kind & CHR_SMALL_SPHERE_KINDS) ? 0.75f : 1.0f;
    return 1;
}

void chrBodyCapsule(const ChrRecord* chr, Vector3* outTop, Vector3* outBottom, f32* outRadius) {
    const PropRecord* obj = chr ? chr->obj.get() : nullptr;
    if (outRadius) *outRadius = CHR_BODY_CAPSULE_RADIUS;
    if (!obj) return;
    Vector3 top, bottom;
    if (obj->rotationMode == 2) {
        Matrix4 m;
        propBuildMatrix(&m, obj, 0, 0);
        const Vector3 up = unit({m.m[4], m.m[5], m.m[6]});
        top = add(v3(chr->headPos), mul(up, 0.5f));
        bottom = sub(top, mul(up, chrBodyRow(chr->body)->height));
    } else {
        const f32 b = obj->position[1] + obj->centreOffset[1] - obj->halfExtents[1];
        const f32 t = obj->position[1] + obj->centreOffset[1] + obj->halfExtents[1];
        const f32 x = obj->position[0] + obj->centreOffset[0], z = obj->position[2] + obj->centreOffset[2];
        if (obj->position[1] >= b + 0.7f) {
            top = {x, t - 0.2f * (t - b), z};
            bottom = {x, b, z};
        } else {
            // A player's character stands as tall as its eye and the head above it.
            const PlayerRecord* pl = obj->ownerPlayer.get();
            bottom = v3(obj->position);
            top = {bottom.x, bottom.y + (pl ? pl->eyeHeight + pl->headMargin : 1.8f), bottom.z};
        }
    }
    if (outTop) *outTop = top;
    if (outBottom) *outBottom = bottom;
}

i32 chrRayHitTest(PropRecord* obj, const Vector3* from, const Vector3* delta, const Vector3* to, i32 noBoxTest,
                  Vector3* outPoint, Vector3* outNormal, u32 flags) {
    ChrRecord* chr = chrRecordOf(obj);
    if (!chr || !from || !delta) return 0;
    const Vector3 end = to ? *to : add(*from, *delta);
    s_hit.pending = PENDING_THIRD_RIGID;
    s_hit.pendingModel = obj->model.get();
    Vector3 centre;
    f32 radius;
    if ((flags & CHR_RAY_SPHERE) && chrBodySphere(chr, &centre, &radius)) {
        const Vector3 d = sub(end, *from);
        const f32 len = std::sqrt(dot(d, d));
        if (!(len > 0.0f)) return 0;
        const Vector3 u = mul(d, 1.0f / len);
        Vector3 p;
        if (!geomSegmentSphere(&centre, radius, from, &u, len, &p, nullptr)) return 0;
        if (outPoint) *outPoint = p;
        if (outNormal) *outNormal = unit(sub(p, centre));
        return 1;
    }
    if (!(flags & CHR_RAY_THIN_CAPSULE) && (obj->flags & CHR_OBJ_DETAILED_BODY))
        return detailedTest(obj, recordPlace(chr), *from, end, noBoxTest, flags, outPoint, outNormal) ? 1 : 0;
    Vector3 top, bottom;
    f32 r;
    chrBodyCapsule(chr, &top, &bottom, &r);
    return geomSegmentCapsule(from, &end, &bottom, &top, r * r, outPoint, outNormal, nullptr) ? 1 : 0;
}

i32 chrCapsuleHitTest(PropRecord* obj, const Vector3* centre, const CapsuleDims* dims, const Matrix4* frame,
                      Vector3* outPoint, Vector3* outNormal, i32* outKind) {
    ModelInstance* in = obj && chrRecordOf(obj) ? obj->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h || !centre || !dims || !frame) return 0;
    const Matrix4 body = bodyFrame(obj);
    const Vector3 lc = pointIn(body, *centre);
    Matrix4 lframe;
    mtxIdentity(&lframe);
    for (i32 r = 0; r < 3; ++r) {
        const Vector3 row = vectorIn(body, {frame->m[4 * r], frame->m[4 * r + 1], frame->m[4 * r + 2]});
        lframe.m[4 * r] = row.x, lframe.m[4 * r + 1] = row.y, lframe.m[4 * r + 2] = row.z;
    }
    PartWinner best;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* part = obPart(h, i);
        Segment seg;
        if (best.passes(part) || !partCapsule(in, part, &seg)) continue;
        const Vector3 axis = sub(seg.b, seg.a);
        const f32 len = std::sqrt(dot(axis, axis));
        const Vector3 mid = mul(add(seg.a, seg.b), 0.5f);
        const f32 radius = std::sqrt(seg.radiusSq);
        const CapsuleDims pd = {radius, len * 0.5f + radius};
        Matrix4 pf;
        if (len > 0.0f) mtxFromUpVector(&pf, &axis);
        else mtxIdentity(&pf);
        Vector3 p, n;
        f32 depth;
        if (!geomCapsuleCapsule(&lc, dims, &lframe, &mid, &pd, &pf, &p, &n, &depth)) continue;
        best.offer(i, part, dot(sub(p, lc), sub(p, lc)), p, n);
    }
    if (best.part < 0) return 0;
    if (outPoint) *outPoint = pointOut(body, best.point);
    if (outNormal) *outNormal = vectorOut(body, best.normal);
    if (outKind) *outKind = obPart(h, best.part)->zone;
    return 1;
}

void chrSetPendingPart(PropRecord*, i32 part) { s_hit.pending = part; }
void chrRecordHit(PropRecord* obj, i32 part) {
    s_hit.lastHandle = obj ? obj->handle : 0;
    s_hit.lastPart = part;
}
void chrRecordPendingHit(PropRecord* obj) { chrRecordHit(obj, pendingPart()); }
void chrCommitHitPart(u32 handle) {
    s_hit.lastHandle = handle;
    s_hit.lastPart = pendingPart();
}
void chrGetCommittedHit(u32* outHandle, i32* outPart) {
    if (outHandle) *outHandle = s_hit.lastHandle;
    if (outPart) *outPart = s_hit.lastPart;
}
void chrSetCommittedHit(u32 handle, i32 part) {
    s_hit.lastHandle = handle;
    s_hit.lastPart = part;
}
i32 chrGetLastHitPart(const PropRecord* obj) {
    return obj && obj->handle && obj->handle == s_hit.lastHandle ? s_hit.lastPart : 0;
}
i32 chrPartZone(const PropRecord* obj, i32 part) {
    const ModelInstance* in = obj ? obj->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h || part < 0 || part >= h->partCount) return -1;
    return obPart(h, part)->zone;
}
i32 chrLastHitZone(const PropRecord* obj) {
    if (!obj || !obj->handle || obj->handle != s_hit.lastHandle) return -1;
    return chrPartZone(obj, s_hit.lastPart);
}
void chrRayHitPlainForTests(bool plain) { s_plainForTests = plain; }
void chrHitMemoryReset() {
    s_hit = {0, 0, 0, nullptr};
    boundsReset();
}
