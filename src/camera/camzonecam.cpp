/*
 * Works out where a zone camera should stand and look for a target, then moves and turns it there
 * over several ticks. camZoneGoal picks the aim point and camZonePlace turns its position in the
 * zone into an eye and a look point, by the rule for the setup's mode. camZoneModeUpdate hands
 * that goal to camMoveTowards, whose estimate of the ticks left sets the pace of camTurnTowards.
 * Outside modes 3 and 4 the camera resumes each time from zonePosition and zoneRoom, which the
 * update saves at its end.
 */
#include "camera/camera.h"

#include "camera/camint.h"
#include "camera/camplayer.h"
#include "core/colour.h"
#include "core/time.h"
#include "props/prop.h"

#include <cstring>

namespace {

f32 clamp01(f32 t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
f32 cross2(f32 ax, f32 az, f32 bx, f32 bz) { return ax * bz - az * bx; }

// Parameter of p's projection on the segment a-b in x and z; 0 for a segment of no length.
f32 along2d(const Vector3& p, const Vector3& a, const Vector3& b) {
    // The result is not clamped: on a segment from x 0 to x 4, a point at x 1 gives 0.25 and one
    // at x 6 gives 1.5. Callers clamp where they need to.
    const f32 dx = b.x - a.x, dz = b.z - a.z;
    const f32 l2 = dx * dx + dz * dz;
    if (!(l2 > 0.0f)) return 0.0f;
    return ((p.x - a.x) * dx + (p.z - a.z) * dz) / l2;
}

f32 dist2d(const Vector3& a, const Vector3& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z)); }

// A 4 x 4 Bezier net's inner points (twelve positions, then twelve look points); false for
// a table that is missing or holds another net.
bool bezierNet(const CameraSetup* s, Vector3 pos[12], Vector3 look[12]) {
    const u8* t = s->table.get();
    if (!t) return false;
    u32 pairs, rows, cols;
    std::memcpy(&pairs, t, 4);
    if (pairs < 1 || pairs > 16) return false;
    std::memcpy(&rows, t + 4, 4);
    std::memcpy(&cols, t + 8, 4);
    if (rows != 4 || cols != 4) return false;
    // The points follow the count and its pairs of 4-byte sizes: with 3 pairs they start at byte
    // 28.
    const u8* p = t + 4 + 8 * pairs;
    std::memcpy(pos, p, 12 * sizeof(Vector3));
    std::memcpy(look, p + 12 * sizeof(Vector3), 12 * sizeof(Vector3));
    return true;
}

// Blends eye and look points given per corner. Outside the outline one edge decides; inside, each
// edge gives an estimate and the four are weighted by distance, so the view does not jump as the
// target crosses an edge.
void placeQuad(const CameraSetup* s, const Vector3& p, Vector3* eye, Vector3* look) {
    const Vector3* c = s->zone;
    const Vector3* e = s->point;
    const Vector3* l = s->look;
    for (i32 i = 0; i < 4; ++i) {
        const i32 k = (i + 1) & 3;
        // Negative means p is outside this edge. The first such edge in corner order is used, and
        // the clamp keeps the result between its two ends.
        if ((p.x - c[i].x) * (c[k].z - c[i].z) + (p.z - c[i].z) * (c[i].x - c[k].x) < 0.0f) {
            const f32 t = clamp01(along2d(p, c[i], c[k]));
            *eye = cvLerp(e[i], e[k], t);
            *look = cvLerp(l[i], l[k], t);
            return;
        }
    }
    Vector3 estEye[4], estLook[4];
    f32 d[4];
    for (i32 i = 0; i < 4; ++i) {
        const i32 k = (i + 1) & 3;
        const f32 t = along2d(p, c[i], c[k]);
        const Vector3 f = cvLerp(c[i], c[k], t);
        d[i] = dist2d(p, f);
        const Vector3 a = cvLerp(e[i], e[k], t), al = cvLerp(l[i], l[k], t);
        // The estimate from edge i reaches across to the edge the line from its foot point
        // through p meets first beyond p; a target on the edge itself takes the edge's value.
        f32 bestS = 0.0f, bestU = 0.0f;
        i32 bestJ = -1;
        for (i32 j = 0; j < 4; ++j) {
            if (j == i) continue;
            const i32 m = (j + 1) & 3;
            // Going from f through p leads away from this edge, so it cannot be met beyond p.
            if ((f.x - p.x) * (c[m].z - c[j].z) + (f.z - p.z) * (c[j].x - c[m].x) < 0.0f) continue;
            Vector3 hit;
            f32 sv, uv;
            if (!camLineIntersect2d(&f, &p, &c[j], &c[m], &hit, &sv, &uv)) continue;
            if (sv >= 1.0f && (bestJ < 0 || sv < bestS)) {
                bestS = sv;
                bestU = uv;
                bestJ = j;
            }
        }
        if (bestJ < 0) {
            estEye[i] = a;
            estLook[i] = al;
            continue;
        }
        const i32 m = (bestJ + 1) & 3;
        const Vector3 b = cvLerp(e[bestJ], e[m], bestU), bl = cvLerp(l[bestJ], l[m], bestU);
        // bestS measures the way to the far edge in lengths of f to p, so its inverse is how far
        // across p is: 1 unit from this edge with the far one at 4 gives bestS 4, a quarter of the
        // way from a to b.
        estEye[i] = cvAdd(a, cvScale(cvSub(b, a), 1.0f / bestS));
        estLook[i] = cvAdd(al, cvScale(cvSub(bl, al), 1.0f / bestS));
    }
    // Weights are crossed so that the nearer estimate counts more: distances 1 and 3 give 0.75 of
    // x and 0.25 of y. Two zero distances give the midpoint instead of a division by zero.
    auto pair = [](const Vector3& x, f32 dx, const Vector3& y, f32 dy) {
        const f32 sum = dx + dy;
        if (!(sum > 0.0f)) return cvLerp(x, y, 0.5f);
        return cvAdd(cvScale(x, dy / sum), cvScale(y, dx / sum));
    };
    const Vector3 e02 = pair(estEye[0], d[0], estEye[2], d[2]), e13 = pair(estEye[1], d[1], estEye[3], d[3]);
    const Vector3 l02 = pair(estLook[0], d[0], estLook[2], d[2]), l13 = pair(estLook[1], d[1], estLook[3], d[3]);
    // Each opposite pair counts by its smaller distance. For a target on edge 0 that is 0, so edge
    // 0's own value comes through unmixed.
    const f32 m02 = d[0] < d[2] ? d[0] : d[2], m13 = d[1] < d[3] ? d[1] : d[3];
    *eye = pair(e02, m02, e13, m13);
    *look = pair(l02, m02, l13, m13);
}

void placeRail(const CameraSetup* s, const Vector3& p, Vector3* eye, Vector3* look) {
    const Vector3& a = s->point[0];
    const Vector3& b = s->point[1];
    const f32 h = dist2d(a, b), v = std::fabs(b.y - a.y);
    f32 t = 0.0f;
    // A rail that rises more than it runs is followed by height, because its projection in x and z
    // would be too short to tell positions apart. That branch also implies v is above 0.
    if (v <= h) {
        t = along2d(p, a, b);
    } else {
        t = (p.y - (a.y < b.y ? a.y : b.y)) / v;
        // The fraction was counted from the lower end. With a at height 5, b at 1 and p at 2 it is
        // 0.25, turned into 0.75 from a.
        if (b.y <= a.y) t = 1.0f - t;
    }
    t = clamp01(t);
    *eye = cvLerp(s->point[2], s->point[3], t);
    *look = cvLerp(s->look[0], s->look[1], t);
}

}  // namespace

// a runs along the edge from corner 0 to 1 and b from corner 0 to 3, both held to 0..1; an edge of
// no length gives 0.
void camZoneParams(const CameraSetup* s, const Vector3* p, f32* a, f32* b) {
    const Vector3 o = s->zone[0];
    const Vector3 e1 = cvSub(s->zone[1], o), e2 = cvSub(s->zone[3], o);
    const Vector3 d = cvSub(*p, o);
    const f32 l1 = cvLenSq(e1), l2 = cvLenSq(e2);
    *a = l1 > 0.0f ? clamp01(cvDot(d, e1) / l1) : 0.0f;
    *b = l2 > 0.0f ? clamp01(cvDot(d, e2) / l2) : 0.0f;
}

// Treats both inputs as endless lines, so s and u may fall outside 0..1 and the caller has to
// check. The line (0,0)-(2,0) meets (4,-1)-(4,1) at s 2, u 0.5. On a return of 0 the outputs are
// untouched.
u32 camLineIntersect2d(const Vector3* p0, const Vector3* p1, const Vector3* q0, const Vector3* q1, Vector3* out,
                       f32* s, f32* u) {
    const f32 dpx = p1->x - p0->x, dpz = p1->z - p0->z, dqx = q1->x - q0->x, dqz = q1->z - q0->z;
    const f32 det = cross2(dpx, dpz, dqx, dqz);
    if (std::fabs(det) <= 0.01f) return 0;
    const f32 wx = q0->x - p0->x, wz = q0->z - p0->z;
    const f32 sv = cross2(wx, wz, dqx, dqz) / det;
    const f32 uv = cross2(wx, wz, dpx, dpz) / det;
    const f32 ax = p0->x + sv * dpx, az = p0->z + sv * dpz;
    const f32 bx = q0->x + uv * dqx, bz = q0->z + uv * dqz;
    // Computes the crossing from both lines and rejects it if they disagree, which catches
    // rounding errors from a small determinant.
    if (std::fabs(ax - bx) > 0.01f || std::fabs(az - bz) > 0.01f) return 0;
    if (out) {
        // The lines may pass at different heights; the result takes the middle, so 2 and 4 give 3.
        const f32 ya = p0->y + sv * (p1->y - p0->y), yb = q0->y + uv * (q1->y - q0->y);
        *out = {ax, (ya + yb) * 0.5f, az};
    }
    if (s) *s = sv;
    if (u) *u = uv;
    return 1;
}

void camZonePlace(const CameraSetup* s, const Vector3* target, Vector3* eyeOut, Vector3* lookOut) {
    // These stand for modes without a rule of their own, and for mode 28 when its net is missing
    // or unusable.
    Vector3 eye = s->point[0], look = s->look[0];
    switch (s->mode) {
    case 28: {
        Vector3 pos[12], lk[12];
        if (bezierNet(s, pos, lk)) {
            f32 a, b;
            camZoneParams(s, target, &a, &b);
            curveBezierPatch(&eye, b, a, s->point, pos);
            curveBezierPatch(&look, b, a, s->look, lk);
        }
        if (eyeOut) *eyeOut = eye;
        if (lookOut) *lookOut = look;
        return;
    }
    case 15: placeQuad(s, *target, &eye, &look); break;
    case 14: placeRail(s, *target, &eye, &look); break;
    default: break;
    }
    if (eyeOut) *eyeOut = eye;
    // With the look-at-target flag lookOut is not written, so the caller has to fill it
    // beforehand. Mode 28 has returned by now and writes it regardless.
    if (lookOut && !(s->flags & CAMSETUP_LOOK_AT_TARGET)) *lookOut = look;
}

// The point a camera's shot is about: its look-at object's aim point, or for a player's
// view without a body the player's focus point.
bool camAimPointOf(const CameraRecord* cam, Vector3* out) {
    if (cam->lookAtObject) {
        camTargetPoint(cam->lookAtObject, out);
        return true;
    }
    if (const CamPlayer* p = camPlayerOfView(cam)) {
        // A player not yet placed has no usable focus point; out stays unwritten.
        if (!p->placed) return false;
        *out = p->focusPoint;
        return true;
    }
    return false;
}

void camZoneGoal(CameraRecord* cam, Vector3* eyeOut, Vector3* lookOut) {
    const CameraSetup* s = cam->setup;
    if (!s) return;
    Vector3 target;
    if (!camAimPointOf(cam, &target)) target = s->point[0];
    camZonePlace(s, &target, eyeOut, lookOut);
}

// Moves at a limited speed and returns the estimated ticks to arrival, measured before this step:
// 3 units at speed 15 give 12. Less than a tick's travel rounds down to 0, which callers read as
// arrived. Without elapsed ticks it returns 0 and changes nothing.
i32 camMoveTowards(CameraRecord* cam, const Vector3* goal) {
    const i32 t = gameTicks;
    if (t <= 0) return 0;
    const f32 tf = static_cast<f32>(t);
    Vector3 delta = cvSub(*goal, cam->position);
    // Needs the previous goal, so it has to come before that is overwritten at the end.
    cam->goalVelocity = cvScale(cvSub(*goal, cam->previousGoal), 60.0f / tf);
    const f32 dist = cvLen(delta);
    const f32 speed = (cam->flags & (CAM_FLAG_INTO_AIM | CAM_FLAG_FROM_AIM)) ? 30.0f : 15.0f;
    f32 step = speed / 60.0f * tf;
    if (step < 0.0f) step = 0.0f;
    if (dist > step) delta = cvScale(delta, step / dist);
    const Vector3 v = cvScale(delta, 60.0f / tf);
    cam->motion[0] = v.x;
    cam->motion[1] = v.y;
    cam->motion[2] = v.z;
    const i32 n = speed > 0.0f ? static_cast<i32>(dist / speed * 60.0f) : 0;
    cam->previousRoom = cam->room;
    // The room is traced from the old position along the step, so this has to precede the move.
    cam->room = camRoomAlong(cam->position, cam->room, delta);
    cam->position = cvAdd(cam->position, delta);
    cam->previousGoal = *goal;
    return n;
}

void camTurnTowards(CameraRecord* cam, const Vector3* wanted, i32 ticks) {
    if (gameTicks <= 0) return;
    // No time left to spread the turn over, so the wanted direction is taken at once, with its
    // length as given.
    if (ticks <= 0) {
        cam->lookDirection = *wanted;
        return;
    }
    const Vector3& d = cam->lookDirection;
    const Vector3& w = *wanted;
    const f32 yawD = std::atan2(d.x, d.z), pitchD = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
    const f32 yawW = std::atan2(w.x, w.z), pitchW = std::atan2(w.y, std::sqrt(w.x * w.x + w.z * w.z));
    const f32 pi = 3.14159265f;
    f32 dy = yawW - yawD, dp = pitchW - pitchD;
    // Takes the short way round: from 170 to -170 degrees the difference is -340, which becomes
    // 20.
    if (dy > pi) dy -= 2.0f * pi;
    if (dy < -pi) dy += 2.0f * pi;
    if (dp > pi) dp -= 2.0f * pi;
    if (dp < -pi) dp += 2.0f * pi;
    // Covers one part in ticks of what remains, so with 12 ticks left a twelfth of the angle is
    // turned.
    const f32 yaw = yawD + dy / static_cast<f32>(ticks), pitch = pitchD + dp / static_cast<f32>(ticks);
    cam->lookDirection = {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

void camZoneModeUpdate(CameraRecord* cam) {
    const CameraSetup* s = cam->setup;
    if (!s) return;
    if (cam->mode == 3) {
        camMoveTowards(cam, &s->point[0]);
        cam->lookDirection = cvSub(s->look[0], s->point[0]);
        return;
    }
    if (cam->mode == 4) {
        Vector3 aim;
        const bool hasAim = cam->lookAtObject != nullptr;
        if (hasAim) {
            if (s->flags & CAMSETUP_LOOK_OFFSET) {
                const PropRecord* o = cam->lookAtObject;
                // Here look[0] is an offset from the object's position, not a point in the level.
                aim = cvAdd({o->position[0], o->position[1], o->position[2]}, s->look[0]);
            } else {
                camTargetPoint(cam->lookAtObject, &aim);
            }
        }
        camMoveTowards(cam, &s->point[0]);
        // Taken after the move, so the direction holds from the new position.
        if (hasAim) cam->lookDirection = cvSub(aim, cam->position);
        return;
    }
    cam->position = cam->zonePosition;
    cam->room = cam->zoneRoom;
    // Defaults that keep the present place and direction, since camZoneGoal may leave one or both
    // unwritten.
    Vector3 goal = cam->position, look = cvAdd(cam->position, cam->lookDirection);
    camZoneGoal(cam, &goal, &look);
    bool pulledIn = false;
    if (cam->flags & CAM_FLAG_FROM_AIM) {
        const u32 old = camSetZoneDrawBits(1);
        if (old & 1) {
            Vector3 hit, normal;
            const Vector3 toGoal = cvSub(goal, cam->position);
            if (camRayHits(cam->room, cam->position, toGoal, &hit, &normal)) {
                // Stops 0.1 short of the surface hit, so the camera does not end up in it.
                goal = cvSub(hit, cvScale(cvNormal(toGoal), 0.1f));
                pulledIn = true;
            }
        }
        camSetZoneDrawBits(old);
    }
    const i32 n = camMoveTowards(cam, &goal);
    if (n == 0) {
        camSetZoneDrawBits(0x8000);
        // A goal that was pulled in is not the real one, so the flag stays and the line to the
        // true goal is tested again next time.
        if (!pulledIn) cam->flags &= ~CAM_FLAG_FROM_AIM;
    }
    // Measured from the goal and not from the present position, so the turn aims at the direction
    // that holds on arrival.
    Vector3 wanted = cvSub(look, goal);
    if (s->flags & CAMSETUP_LOOK_AT_TARGET) {
        Vector3 aim;
        if (camAimPointOf(cam, &aim)) wanted = cvSub(aim, cam->position);
    }
    camTurnTowards(cam, &wanted, n);
    cam->zonePosition = cam->position;
    cam->zoneRoom = cam->room;
}
