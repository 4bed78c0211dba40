// Body hit tests and the last hit's part.
#include "character/chrrayhit.h"

#include <cmath>
#include <cstring>

#include "character/chrrecord.h"
#include "core/geom.h"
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

// The nearest triangle of the part's strips hit by the local segment; t along it. A rigid
// part's vertices follow its bone; the others' follow the parent's or the child's bone (or
// the part's own, for kind 3) as their bone slot bits say.
bool partTriangles(const ModelInstance* in, const ModelPart* part, const Vector3& from, const Vector3& d, f32* outT,
                   Vector3* outPoint, Vector3* outNormal) {
    const ModelHeader* h = in->model.get();
    const ModelStreamSet* s = &part->streams[0];
    const ModelBatch* batches = part->batches[0].get();
    if (!batches || !s->strips || !s->positions || !in->boneMatrices) return false;
    if (part->bone < 0 || part->bone >= h->skin) return false;
    const Matrix4* bones = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
    const Matrix4* slot[3] = {&bones[part->bone], &bones[part->bone], &bones[part->bone]};
    if (part->kind != 0) {
        const i32 parent = partBoneOf(h, part->parent), child = partBoneOf(h, part->child);
        if (parent >= 0) slot[0] = &bones[parent];
        if (child >= 0) slot[1] = &bones[child];
        if (part->kind != 3) slot[2] = slot[1];
    }
    const u32 flagsAt = (h->flags & OB_FLAG_PACKED_POS) ? 6 : 12;
    const f32 dd = dot(d, d);
    if (!(dd > 0.0f)) return false;
    // The segment's line seen end on: each corner's place across it along two axes, taken straight
    // from the corner's bone. A triangle the line clearly passes beside is left without the full
    // test (the margin, in square units, keeps rounding from passing one it would meet).
    const Vector3 n = mul(d, 1.0f / std::sqrt(dd));
    const Vector3 pick = std::fabs(n.x) < 0.57f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    Vector3 u = {n.y * pick.z - n.z * pick.y, n.z * pick.x - n.x * pick.z, n.x * pick.y - n.y * pick.x};
    u = unit(u);
    const Vector3 w = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
    struct Across {
        Vector3 u, w;
        f32 cu, cw;
    } across[3];
    for (i32 k = 0; k < 3; ++k) {
        const f32* a = slot[k]->m;
        across[k].u = {a[0] * u.x + a[1] * u.y + a[2] * u.z, a[4] * u.x + a[5] * u.y + a[6] * u.z,
                       a[8] * u.x + a[9] * u.y + a[10] * u.z};
        across[k].w = {a[0] * w.x + a[1] * w.y + a[2] * w.z, a[4] * w.x + a[5] * w.y + a[6] * w.z,
                       a[8] * w.x + a[9] * w.y + a[10] * w.z};
        const Vector3 off = {a[12] - from.x, a[13] - from.y, a[14] - from.z};
        across[k].cu = dot(off, u);
        across[k].cw = dot(off, w);
    }
    constexpr f32 MARGIN = 1.0e-6f;
    bool hit = false;
    for (const ModelBatch* b = batches; b->endMark >= 0; ++b) {
        const u8* pos = obVertexPosAddress(h, s, b);
        const u32 size = obVertexPosSize(h);
        i32 v = 0;
        for (i32 k = b->firstStrip;; ++k) {
            u32 word;
            std::memcpy(&word, s->strips.get() + static_cast<uptr>(k) * 16, 4);
            const i32 count = static_cast<i32>(word & STRIP_COUNT);
            if (v + count > b->vertexCount) break;
            Vector3 local[3];
            u32 bone[3];
            f32 cu[3], cw[3];
            for (i32 j = 0; j < count; ++j) {
                const u8* entry = pos + static_cast<uptr>(v + j) * size;
                f32 p[3];
                obDecodeVertexPos(p, h, entry);
                const u32 bits = part->kind == 0 ? 0 : obVertexBoneSlotBits(h, entry + flagsAt) >> 3;
                const i32 r = j % 3;
                const Across& x = across[bits > 2 ? 2 : bits];
                local[r] = v3(p);
                bone[r] = bits > 2 ? 2 : bits;
                cu[r] = p[0] * x.u.x + p[1] * x.u.y + p[2] * x.u.z + x.cu;
                cw[r] = p[0] * x.w.x + p[1] * x.w.y + p[2] * x.w.z + x.cw;
                if (j < 2) continue;
                // Seen end on, the line passes a triangle only where it lies on one side of all
                // three edges.
                const f32 e0 = cu[0] * cw[1] - cw[0] * cu[1], e1 = cu[1] * cw[2] - cw[1] * cu[2],
                          e2 = cu[2] * cw[0] - cw[2] * cu[0];
                if ((e0 > MARGIN || e1 > MARGIN || e2 > MARGIN) && (e0 < -MARGIN || e1 < -MARGIN || e2 < -MARGIN))
                    continue;
                Vector3 tri[3];
                for (i32 c = 0; c < 3; ++c) tri[c] = pointOut(*slot[bone[c]], local[c]);
                Vector3 hp, hn;
                if (!geomRayTriangle(&from, &d, &tri[0], &tri[1], &tri[2], &hp, &hn)) continue;
                const f32 t = dot(sub(hp, from), d) / dd;
                if (t > 1.0f || (hit && t >= *outT)) continue;
                hit = true;
                *outT = t;
                *outPoint = hp;
                *outNormal = dot(hn, d) > 0.0f ? mul(hn, -1.0f) : hn;
            }
            v += count;
            if (word & STRIP_LAST) break;
        }
    }
    return hit;
}

// The winning part: a priority part replaces any other hit, else the smallest key wins;
// after a priority hit no other part is tried.
struct PartWinner {
    i32 part = -1;
    bool priority = false;
    f32 key = 0.0f;
    Vector3 point{}, normal{};
    bool passes(const ModelPart* p) const { return priority && !chrIsPriorityZone(p->zone); }
    void offer(i32 i, const ModelPart* p, f32 k, const Vector3& at, const Vector3& n) {
        const bool prio = chrIsPriorityZone(p->zone);
        if (!(prio && !priority) && part >= 0 && k >= key) return;
        part = i, priority = prio, key = k, point = at, normal = n;
    }
};

bool detailedTest(PropRecord* obj, const Vector3& from, const Vector3& to, i32 noBoxTest, u32 flags,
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
    const Matrix4 frame = bodyFrame(obj);
    const Vector3 lf = pointIn(frame, from), lt = pointIn(frame, to), ld = sub(lt, lf);
    const f32 ldd = dot(ld, ld);
    PartWinner best;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* part = obPart(h, i);
        Segment seg;
        if (best.passes(part) || !partCapsule(in, part, &seg)) continue;
        if (geomSegmentMissesCapsule(lf, ld, ldd, seg.a, seg.b, seg.radiusSq)) continue;
        Vector3 p, n;
        f32 t;
        if (!geomSegmentCapsule(&lf, &lt, &seg.a, &seg.b, seg.radiusSq, &p, &n, &t)) continue;
        if ((flags & CHR_RAY_TRIANGLES) && !partTriangles(in, part, lf, ld, &t, &p, &n)) continue;
        best.offer(i, part, t, p, n);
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
        return detailedTest(obj, *from, end, noBoxTest, flags, outPoint, outNormal) ? 1 : 0;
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
void chrHitMemoryReset() { s_hit = {0, 0, 0, nullptr}; }
