// Direction and cone tests: whether a point lies ahead of a character or in its view, whether
// one character stands in front of another, the names of the aim states, and the debug ribbon.
#include "enemy/aisense.h"

#include "character/chrrecord.h"
#include "core/maths.h"
#include "core/time.h"
#include "platform/win32_dl.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cmath>

namespace {

constexpr f32 DEG = 0.017453292f;
constexpr f32 CONE_MIN_LEN2 = 1e-7f * 1e-7f;
constexpr f32 CHR_DEFAULT_EYE_HEIGHT = 1.8f;
constexpr f32 RIBBON_HALF_WIDTH = 0.05f;
constexpr i32 RIBBON_PRIMITIVE = 2;
constexpr i32 RIBBON_FORMAT = 0x92;

Vector3 forwardOf(f32 yawDegrees) { return {std::sin(yawDegrees * DEG), 0.0f, std::cos(yawDegrees * DEG)}; }
Vector3 sideOf(f32 yawDegrees) { return {std::cos(yawDegrees * DEG), 0.0f, -std::sin(yawDegrees * DEG)}; }

// A distance under 1e-7 skips the division and hands back the raw, nearly zero difference. Its dot
// product with a unit axis is then about 0, so a point on the very spot passes a cone test only
// when the limit is negative.
Vector3 unitTo(const Vector3& from, const Vector3& to) {
    Vector3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
    const f32 l2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (l2 >= CONE_MIN_LEN2) {
        const f32 k = 1.0f / std::sqrt(l2);
        d = {d.x * k, d.y * k, d.z * k};
    }
    return d;
}
f32 dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 posOf(const PropRecord* o) { return {o->position[0], o->position[1], o->position[2]}; }

// A prop without a record, a body without a row and a height of 0 or less all get the default, so
// the span from feet to top in the view test never collapses.
f32 eyeHeightOf(const PropRecord* obj) {
    const ChrRecord* chr = chrRecordOf(obj);
    const ChrBodyRow* row = chr ? chrBodyRow(chr->body) : nullptr;
    return row && row->height > 0.0f ? row->height : CHR_DEFAULT_EYE_HEIGHT;
}

}  // namespace

// The direction must already be of unit length, since only the line to the point is normalised
// here; otherwise the limit is no longer a cosine.
i32 aiPointInCone(const Vector3* pos, const Vector3* dir, const Vector3* point, f32 cosLimit) {
    if (!pos || !dir || !point) return 0;
    return dot(unitTo(*pos, *point), *dir) > cosLimit ? 1 : 0;
}

i32 aiPointInFacingCone(PropRecord* obj, const Vector3* point, f32 cosLimit) {
    if (!obj || !point) return 0;
    const Vector3 f = forwardOf(obj->yaw);
    const Vector3 p = posOf(obj);
    // With a limit of 0 only the sign counts, so the square root is spared. For other limits
    // height matters although the facing is level: at yaw 0 a point 1 ahead and 1 up scores 0.707.
    if (cosLimit == 0.0f) {
        const Vector3 d = {point->x - p.x, point->y - p.y, point->z - p.z};
        return dot(d, f) > 0.0f ? 1 : 0;
    }
    return aiPointInCone(&p, &f, point, cosLimit);
}

i32 aiPointInViewCone(PropRecord* obj, const Vector3* point, f32 cosLimit) {
    if (!obj || !point) return 0;
    const f32 feet = obj->position[1], top = feet + eyeHeightOf(obj);
    // The fallback eye slides to the point's own height within the body, so such a point is judged
    // on the level. With feet at 0 and top at 1.8, a point at 1.0 gives no slope, while one at 3.0
    // is seen from 1.8, 1.2 below it.
    Vector3 eye = {obj->position[0], point->y < feet ? feet : (point->y > top ? top : point->y), obj->position[2]};
    Vector3 a, b;
    bool fromBone = false;
    if (obj->viewMask & 0xffff) {
        Matrix4 m;
        m.m[15] = 0.0f;  // left alone when the model has no view bone
        chrViewBoneMatrix(obj, nullptr, &m);
        if (m.m[15] != 0.0f) {
            eye = {m.m[12], m.m[13], m.m[14]};
            a = {m.m[8], m.m[9], m.m[10]};
            const f32 h = std::sqrt(a.x * a.x + a.z * a.z);
            // The second axis is the bone's direction laid level: (0, -0.6, 0.8) becomes (0, 0,
            // 1). A direction straight up or down has no level part and is kept as it is, which
            // avoids dividing by 0.
            b = h > 0.0f ? Vector3{a.x / h, 0.0f, a.z / h} : a;
            fromBone = true;
        }
    }
    if (!fromBone) {
        // The mask folds a negative yaw or one beyond a full turn back into the table.
        const i32 i = static_cast<i32>(obj->yaw * SINE_TABLE_SIZE / 360.0f) & SINE_TABLE_MASK;
        a = {sineTable[i], 0.0f, sineTable[(i + SINE_TABLE_COS_OFFSET) & SINE_TABLE_MASK]};
        b = a;
    }
    const Vector3 d = unitTo(eye, *point);
    // Either axis is enough, so a tilted head does not lose a point that lies level ahead.
    return dot(d, a) > cosLimit || dot(d, b) > cosLimit ? 1 : 0;
}

i32 aiPointInPadCone(const PadRecord* pad, const Vector3* pos, f32 cosLimit) {
    if (!pad || !pos) return 0;
    const Vector3 from = {pad->x, pad->y, pad->z};
    const Vector3 f = forwardOf(pad->angle);
    return aiPointInCone(&from, &f, pos, cosLimit);
}

// The facing tested is that of b; the yaw of a plays no part.
i32 chrInFrontOf(PropRecord* a, PropRecord* b, f32 cosLimit) {
    if (!a || !b) return 0;
    return dot(unitTo(posOf(b), posOf(a)), forwardOf(b->yaw)) > cosLimit ? 1 : 0;
}

f32 aiFacingCosine(PropRecord* obj, const Vector3* point) {
    if (!obj || !point) return 0.0f;
    return dot(forwardOf(obj->yaw), unitTo(posOf(obj), *point));
}

// At yaw 0 the side axis is +x, so points toward -x score below 0.
i32 aiPointOnSide(PropRecord* obj, const Vector3* point, f32 cosLimit) {
    if (!obj || !point) return 0;
    return dot(sideOf(obj->yaw), unitTo(posOf(obj), *point)) > cosLimit ? 1 : 0;
}

const char* aiAimStateName(u32 state) {
    // Bit 0x10000 is dropped first, so 0x10002 still reads as pointing; two state bits together
    // fall to the default.
    switch (state & ~0x10000u) {
    case 1: return "not pointing";
    case 2: return "pointing";
    case 4: return "tween up";
    case 8: return "tween down";
    default: return "eh?";
    }
}

void dbgQuadVertices(const Vector3 corners[4], const u32 colours[4]) {
    for (i32 i = 0; i < 4; ++i) {
        dlVertexPos3fv(&corners[i].x);
        dlVertexColour(colours[i]);
        dlVertexUv(0.0f, 0.0f);
    }
}

void dbgRibbon(const Vector3* from, const Vector3* to, u32 colour, f32 height) {
    if (!from || !to) return;
    f32 sx = to->z - from->z, sz = -(to->x - from->x);
    const f32 l = std::sqrt(sx * sx + sz * sz);
    // The offset is the level run turned a quarter and cut to the half width: a run of (0, 2) in x
    // and z gives (0.05, 0). A vertical or empty run has no such normal and is widened along x
    // instead.
    if (l > 0.0f) sx *= RIBBON_HALF_WIDTH / l, sz *= RIBBON_HALF_WIDTH / l;
    else sx = RIBBON_HALF_WIDTH, sz = 0.0f;
    const Vector3 q[4] = {{from->x - sx, from->y + height, from->z - sz},
                          {from->x + sx, from->y + height, from->z + sz},
                          {to->x - sx, to->y + height, to->z - sz},
                          {to->x + sx, to->y + height, to->z + sz}};
    // For example 0x11223344 becomes 0x44112233.
    const u32 c = colour >> 8 | colour << 24;  // RGBA into the drawing API's ARGB
    const u32 colours[4] = {c, c, c, c};
    dlBegin(RIBBON_PRIMITIVE, RIBBON_FORMAT, 0, 4, 0);
    dbgQuadVertices(q, colours);
    dlEnd();
}
