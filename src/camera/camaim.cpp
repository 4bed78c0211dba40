/*
 * Places the over-the-shoulder aim camera. camAimUpdate takes a pivot near the looked-at player's
 * head, bends the aim away from characters standing in the way, eases the aim, the look and the
 * pivot towards their new values, and sets the eye 1.1 behind the pivot. Two players can be
 * involved: p, whose flags decide the cover handling, and q, whose head, cover edge and aim are
 * used. The eased values live in the camera record and in q, so each frame starts from what the
 * last one stored.
 */
#include "camera/camera.h"

#include "camera/camint.h"
#include "camera/camplayer.h"
#include "core/geom.h"
#include "core/time.h"
#include "player/player.h"

namespace {

// The player a camera works for: the current player, else the one whose view it is.
CamPlayer* currentCamPlayer() {
    if (CamPlayer* p = camPlayerGet(currentPlayer)) return p;
    return camPlayerOfView(currentCamera);
}

// The horizontal perpendicular of the cover edge from coverA to coverB. An edge from (0,0,0) to
// (1,0,0) gives (0,0,-1), so swapping the two ends reverses the result.
Vector3 coverNormal(const CamPlayer* q) {
    return cvNormal({q->coverB.z - q->coverA.z, 0.0f, q->coverA.x - q->coverB.x});
}

void aimDirectionOf(const CamPlayer* p, CamPlayer* q, Vector3* out) {
    if (!(p->flags & CAMPLAYER_COVER)) {
        *out = cvScale(coverNormal(q), -1.0f);
    } else {
        const f32 yaw = p->bodyYaw * MATHS_DEG_TO_RAD;
        Vector3 d = {-std::sin(yaw), 0.0f, -std::cos(yaw)};
        const f32 u = -q->turnRequest;
        f32& v = q->turnSmoothed;
        // The smoothed turn restarts from 0 when the request is 0 or changes sign, so an old lean
        // does not carry over to the other side. Otherwise it closes 0.003 of the gap per call: a
        // request of 1 gives 0.003, then about 0.006. At 1 the direction is turned by 45 degrees.
        if (u == 0.0f || u * v < 0.0f) v = 0.0f;
        else v += 0.003f * (u - v);
        d = cvRotY(d, 45.0f * MATHS_DEG_TO_RAD * v);
        *out = d;
    }
    *out = cvNormal(*out);
}

}  // namespace

void camAimDirection(CamPlayer* q, Vector3* out) {
    const CamPlayer* p = currentCamPlayer();
    if (!p || !q || !out) return;
    aimDirectionOf(p, q, out);
}

void camAimOffset(Vector3* out, const Vector3* dir) { *out = cvScale(*dir, -1.1f); }

// Turns current towards goal along the shortest arc by going through two view rotations, a tenth
// of the way for a one-tick frame. Blending the vectors directly would shorten them between the
// two ends. The direction is read back from the negated third axis of the result.
void camAimSmooth(Vector3* current, const Vector3* goal) {
    const Vector3 zero = {0.0f, 0.0f, 0.0f}, up = {0.0f, 1.0f, 0.0f};
    Matrix4 a, b;
    mtxLookAt(&a, &zero, current, &up);
    mtxLookAt(&b, &zero, goal, &up);
    Quaternion qa, qb, q;
    mtxToQuat(&qa, &a);
    mtxToQuat(&qb, &b);
    quatSlerp(&qa, &qb, gameTicksF * 0.1f, &q);
    Matrix4 m;
    quatToMtx(&m, &q);
    *current = {-m.m[8], -m.m[9], -m.m[10]};
}

// Returns 1 when a character stands within 0.7 (0.49 squared) of the spot 1.1 behind the pivot,
// and then aims from 0.65 above its head. With the pivot at (0,1.5,0), aim (0,0,1) and a character
// 1.7 tall at (0,0,-1.1), the raised point is (0,2.35,-1.1) and the aim becomes about
// (0,-0.61,0.79). The first such character in the list decides.
u32 camAimAvoidCharacters(const Vector3* pivot, Vector3* aim, Vector3* lookOut) {
    const Vector3 c = {pivot->x - 1.1f * aim->x, pivot->y, pivot->z - 1.1f * aim->z};
    i32 count, players;
    const CamCharacter* list = camCharacters(&count, &players);
    const CamPlayer* p = currentCamPlayer();
    // The search starts past the first `players` entries, so those do not push the camera up.
    for (i32 i = players; i < count; ++i) {
        const Vector3 foot = list[i].foot;
        const Vector3 head = {foot.x, foot.y + list[i].height, foot.z};
        if (geomPointSegmentDistSq(&c, &foot, &head, nullptr, nullptr) < 0.49f) {
            const Vector3 over = {c.x, head.y + 0.65f, c.z};
            const f32 r = p && (p->flags & 0x1) ? 0.5f : 0.3f;
            *aim = cvNormal(cvSub(*pivot, over));
            *lookOut = cvNormal(cvSub(cvAdd(*pivot, {0.0f, r, 0.0f}), over));
            return 1;
        }
    }
    *lookOut = *aim;
    return 0;
}

void camAimUpdate(u32 snap) {
    CameraRecord* cam = currentCamera;
    CamPlayer* p = currentCamPlayer();
    // A frame without ticks leaves the camera and the smoothed pivot exactly as they were.
    if (gameTicks <= 0 || !cam || !p) return;
    CamPlayer* q = cam->lookAtObject ? camPlayerGet(camPlayerOfBody(cam->lookAtObject)) : camPlayerOfView(cam);
    if (!q) return;
    const bool cover = (p->flags & (CAMPLAYER_COVER | CAMPLAYER_COVER_EDGE)) != 0;
    Vector3 pivot = q->headPoint;
    if (p->flags & CAMPLAYER_COVER) {
        const f32 side = q->sideValue;
        // The sign of the side value picks the factor and also the direction along the edge from
        // coverA to coverB. A side of -0.5 with sideLeft 0.4 shifts the pivot 0.2 towards coverA.
        const f32 k = side >= 0.0f ? q->sideRight : q->sideLeft;
        Vector3 e = {q->coverB.x - q->coverA.x, 0.0f, q->coverB.z - q->coverA.z};
        e = cvNormal(e);
        Vector3 base = q->headPoint;
        base.y += 0.55f;
        if (base.y < q->position.y + 1.25f) base.y = q->position.y + 1.25f;
        pivot = cvAdd(base, cvScale(e, k * side));
    }
    Vector3 aim = q->aim;
    if (cover) camAimDirection(q, &aim);
    Vector3 lookWanted;
    camAimAvoidCharacters(&pivot, &aim, &lookWanted);
    if (!snap) {
        camAimSmooth(&cam->aimDirection, &aim);
        camAimSmooth(&cam->lookDirection, &lookWanted);
    } else {
        cam->aimDirection = aim;
        cam->lookDirection = lookWanted;
    }
    Vector3 offset;
    camAimOffset(&offset, &cam->aimDirection);
    if (!snap) {
        const f32 t = static_cast<f32>(gameTicks);
        const f32 r = t * 0.4f < 1.0f ? t * 0.4f : 1.0f;
        // The pivot closes 40% of its gap in one tick, 80% in two and the whole gap from three.
        // While p has CAMPLAYER_COVER the height follows at 10% per tick instead, so it takes ten
        // ticks to catch up fully.
        const f32 ry = (p->flags & CAMPLAYER_COVER) ? (t * 0.1f < 1.0f ? t * 0.1f : 1.0f) : r;
        const Vector3& s = q->smoothedPivot;
        pivot = {s.x + r * (pivot.x - s.x), s.y + ry * (pivot.y - s.y), s.z + r * (pivot.z - s.z)};
    }
    // Stored after a snap as well, so the next eased frame starts from the snapped pivot and not
    // from an old one.
    q->smoothedPivot = pivot;
    Vector3 e = cvAdd(pivot, offset);
    if (!(p->flags & CAMPLAYER_COVER_EDGE)) {
        Vector3 start = pivot;
        if (cover) start = cvAdd(pivot, cvScale(q->lookDirection, 0.5f));
        const i32 room = camRoomAlong(p->cameraPoint, p->room, cvSub(start, p->cameraPoint));
        Vector3 hit, normal;
        // When the world blocks the line to the eye, the eye stops 0.201 off the surface, a little
        // more than CAM_NEAR.
        if (camRayHits(room, start, cvSub(e, start), &hit, &normal)) e = cvAdd(hit, cvScale(normal, 0.201f));
    }
    cam->previousRoom = cam->room;
    const i32 room = camRoomAlong(p->cameraPoint, p->room, cvSub(e, p->cameraPoint));
    // A walk that finds no room keeps the last one, so the camera is not left with room 0 by a
    // single failed search.
    cam->room = room ? room : cam->previousRoom;
    cam->position = e;
}
