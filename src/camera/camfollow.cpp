/*
 * Moves the third-person camera behind the player. The parameter setters store distances, rates
 * and target angles in the camera record; camFollowUpdate then drags a pivot after the player's
 * head, springs the eye toward a goal behind that pivot, and keeps it out of characters and walls
 * before saving the result. camEyeTransitionUpdate instead carries the eye along a curve given by
 * the setup and switches to another setup at its end. Both ease the same followYaw, so the heading
 * offset carries over between them.
 */
#include "camera/camera.h"

#include "camera/camint.h"
#include "camera/camplayer.h"
#include "core/colour.h"
#include "core/geom.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "player/player.h"
#include "vm/vm.h"

namespace {

// The follow tuning words of `motion`.
enum { DISTANCE_RATE, TURN_BASE, SPRING_STIFFNESS, TURN_SCALE, PITCH_KICK, EXTRA_YAW };

// Falls back to the player who owns the current view when the current player has no camera state.
CamPlayer* currentCamPlayer() {
    if (CamPlayer* p = camPlayerGet(currentPlayer)) return p;
    return camPlayerOfView(currentCamera);
}

// Heading in degrees, from 0 along +z to 90 along +x.
f32 yawOf(const Vector3& v) { return mathWrap(std::atan2(v.x, v.z) * MATHS_RAD_TO_DEG, 0.0f, 360.0f); }

}  // namespace

// The yaw and pitch targets are in degrees, but extraYaw and pitchKick are used as radians.
// turnScale comes before springStiffness here, the reverse of their order in `motion`, and since
// all are floats a swapped call would still compile.
void camSetFollowParams(CameraRecord* cam, f32 distance, f32 height, f32 distanceRate, f32 turnBase, f32 turnScale,
                        f32 springStiffness, f32 yawTarget, f32 pitchTarget, f32 extraYaw, f32 pitchKick) {
    if (!cam) return;
    cam->followDistance = distance;
    cam->followHeight = height;
    cam->motion[DISTANCE_RATE] = distanceRate;
    cam->motion[TURN_BASE] = turnBase;
    cam->motion[SPRING_STIFFNESS] = springStiffness;
    cam->motion[TURN_SCALE] = turnScale;
    cam->motion[PITCH_KICK] = pitchKick;
    cam->motion[EXTRA_YAW] = extraYaw;
    cam->followYawTarget = yawTarget;
    cam->followPitchTarget = pitchTarget;
}

// Writes the same fields as camSetFollowParams, so the latest call to either one wins.
void camSetAimParams(CameraRecord* cam, f32 distance, f32 height, f32 distanceRate, f32 turnBase, f32 turnScale,
                     f32 springStiffness, f32 yawTarget, f32 pitchTarget, f32 extraYaw, f32 pitchKick) {
    camSetFollowParams(cam, distance, height, distanceRate, turnBase, turnScale, springStiffness, yawTarget, pitchTarget,
                       extraYaw, pitchKick);
}

// Measures from the eye to each character's foot-to-head segment and adjusts for the first one in
// range only, so the list order decides between two close characters.
void camFollowAvoidCharacters(Vector3* e) {
    i32 count, players;
    const CamCharacter* list = camCharacters(&count, &players);
    for (i32 i = 0; i < count; ++i) {
        const Vector3 foot = list[i].foot;
        const Vector3 head = {foot.x, foot.y + list[i].height, foot.z};
        Vector3 near;
        const f32 d2 = geomPointSegmentDistSq(e, &foot, &head, &near, nullptr);
        const f32 d = std::sqrt(d2);
        if (list[i].player) {
            if (d2 >= 0.98f) continue;
            const Vector3 away = cvNormal({e->x - near.x, 0.0f, e->z - near.z});
            const f32 push = (0.7f - d) * 0.2f;
            e->x += away.x * push;
            e->z += away.z * push;
            // Closes a fifth of the height gap to a point 0.2 above the head; an eye 1.0 below
            // that point rises 0.2.
            e->y += (head.y + 0.2f - e->y) * 0.2f;
            return;
        }
        // At a distance of 0.5 the eye moves out by 0.04, a fifth of the missing 0.2. An eye
        // exactly on the segment has no direction to go and stays put.
        if (d >= 0.7f) continue;
        *e = cvAdd(*e, cvScale(cvNormal(cvSub(*e, near)), (0.7f - d) * 0.2f));
        return;
    }
}

void camPivotBehindBody(Vector3* point) {
    const CamPlayer* p = currentCamPlayer();
    if (!p || !point || !(p->flags & CAMPLAYER_HOLDING)) return;
    const f32 yaw = p->bodyYaw * MATHS_DEG_TO_RAD;
    *point = cvSub(*point, cvScale({std::sin(yaw), 0.0f, std::cos(yaw)}, 0.3f));
}

// Eases the distance the pivot may trail the head: toward 0 while holding, otherwise toward 0.6,
// closing 1/75 of the gap per tick. From 0, one tick gives 0.008.
f32 camPivotSlackUpdate() {
    CameraRecord* cam = currentCamera;
    const CamPlayer* p = currentCamPlayer();
    if (!cam || !p) return 0.0f;
    const f32 goal = (p->flags & CAMPLAYER_HOLDING) ? 0.0f : 0.6f;
    cam->pivotSlack += (goal - cam->pivotSlack) * gameTicksF / 75.0f;
    return cam->pivotSlack;
}

void camFollowUpdate() {
    CameraRecord* cam = currentCamera;
    CamPlayer* p = currentCamPlayer();
    if (!cam || !p) return;
    f32* mw = cam->motion;
    // The turn rate grows with the player's speed and is shared by the pitch, yaw and orbit easing
    // below.
    const f32 c = (p->speed * mw[TURN_SCALE] + mw[TURN_BASE]) / 60.0f;
    const i32 t = gameTicks;
    const f32 tf = gameTicksF;
    if (t <= 0) return;
    const f32 slack = camPivotSlackUpdate();
    // Past the soft limit the lag is compressed. With a slack of 0.6 the limit is 0.45, so a pivot
    // 1.0 away is cut to 0.6 and then to 0.45 + 0.85 * 0.15 = 0.5775. A pivot 0.3 away does not
    // move at all.
    f32 soft = 0.4f;
    if (slack > soft) soft = 0.75f * slack;
    Vector3 bone = p->headPoint;
    camPivotBehindBody(&bone);
    const Vector3 d = cvSub(cam->pivot, bone);
    const f32 dl = cvLen(d);
    f32 lag = dl < slack ? dl : slack;
    if (lag > soft && soft > 0.0f) lag = soft + 0.85f * (lag - soft);
    // The test avoids dividing by zero when the pivot is already on the head point.
    const Vector3 P = dl > 0.0f ? cvAdd(bone, cvScale(d, lag / dl)) : bone;
    cam->pivot = P;
    // The pivot keeps following during a cutscene, but the eye, direction and room are left alone.
    if (vmIsCutsceneRunning()) return;
    // In this move mode the eye stays where the last full update saved it and only turns to face
    // the pivot.
    if (p->moveMode == 0x20000) {
        cam->position = cam->savedPosition;
        cam->lookDirection = cvNormal(cvSub(P, cam->position));
        cam->room = cam->savedRoom;
        return;
    }
    cam->followPitch = mathWrapLerp(cam->followPitch, cam->followPitchTarget, 0.111f * c, 0.0f, 360.0f);
    cam->followYaw = mathWrapLerp(cam->followYaw, cam->followYawTarget, 0.333f * c, 0.0f, 360.0f);
    const f32 to = mathWrap(yawOf(p->lookDirection) + cam->followYaw, 0.0f, 360.0f);
    if (cam->followUnplaced) {
        // The first update of a view's first set-up: the eye at its goal behind the pivot.
        cam->followUnplaced = 0;
        const f32 y0 = to * MATHS_DEG_TO_RAD;
        Vector3 hit, normal;
        // Probes 0.1 beyond the wanted height, so a ceiling just above it also counts; any hit
        // drops the height to the pivot's level.
        const f32 up = cam->followHeight >= 0.0f ? cam->followHeight + 0.1f : cam->followHeight - 0.1f;
        const f32 h = camRayHits(p->room, P, {0.0f, up, 0.0f}, &hit, &normal) ? 0.0f : cam->followHeight;
        Vector3 goal = cvAdd(P, {-std::sin(y0) * cam->followDistance, h, -std::cos(y0) * cam->followDistance});
        if (camRayHits(p->room, P, cvSub(goal, P), &hit, &normal)) goal = cvAdd(hit, cvScale(normal, 0.101f));
        cam->position = cam->previousPosition = goal;
    }
    const f32 from = yawOf(cvSub(P, cam->position));
    // The squared rate makes slow turns much slower: c = 0.5 closes a quarter of the angle in one
    // tick.
    const f32 rate = c * c * tf;
    const f32 Y = mathWrapLerp(from, to, rate, 0.0f, 360.0f) * MATHS_DEG_TO_RAD;
    const f32 cur = std::sqrt((P.x - cam->position.x) * (P.x - cam->position.x) +
                              (P.z - cam->position.z) * (P.z - cam->position.z));
    f32 r = mw[DISTANCE_RATE] / 60.0f;
    // When the eye is too close the squared rate is 2.25 times as large, so it backs away faster
    // than it closes in.
    if (cam->followDistance >= cur) r *= 1.5f;
    const f32 dist = cur + r * r * (cam->followDistance - cur) * tf;
    const f32 k = mw[PITCH_KICK];
    // The kick lasts one update: it is read, cleared, and then tilts this frame's offset upward.
    // The extra yaw persists until it is set again.
    mw[PITCH_KICK] = 0.0f;
    Vector3 o = cvScale({-std::sin(Y) * std::cos(k), std::sin(k), -std::cos(Y) * std::cos(k)}, dist);
    if (std::fabs(mw[EXTRA_YAW]) >= 0.01f) o = cvRotY(o, mw[EXTRA_YAW]);
    Vector3 g = cvAdd(P, o);
    Vector3 hit, normal;
    const f32 up = cam->followHeight >= 0.0f ? cam->followHeight + 0.1f : cam->followHeight - 0.1f;
    const f32 w = camRayHits(p->room, P, {0.0f, up, 0.0f}, &hit, &normal) ? 0.0f : cam->followHeight;
    // The eye's present height over the pivot is the starting point, so height eases toward its
    // goal at the same squared rate as distance.
    const f32 H = cam->position.y - P.y;
    g.y += H + r * r * (w - H) * tf;
    cam->springVelocity = cvAdd(cam->springVelocity, cvScale(cvSub(g, cam->position), mw[SPRING_STIFFNESS]));
    // Damping is applied per tick when several have passed, so two ticks keep about 0.4 of the
    // velocity; a single tick keeps 0.7324.
    if (t == 1) {
        cam->springVelocity = cvScale(cam->springVelocity, 0.7324f);
    } else {
        for (i32 i = 0; i < t; ++i) cam->springVelocity = cvScale(cam->springVelocity, 0.6324f);
    }
    Vector3 e = cvAdd(cam->position, cvScale(cam->springVelocity, tf / 30.0f));
    // Characters push the eye before the wall test, so a push cannot leave it behind a wall. On a
    // hit the eye is set 0.101 off the surface.
    camFollowAvoidCharacters(&e);
    if (camRayHits(p->room, P, cvSub(e, P), &hit, &normal)) e = cvAdd(hit, cvScale(normal, 0.101f));
    cam->lookDirection = cvNormal(cvSub(P, e));
    const i32 room = camRoomAlong(p->cameraPoint, p->room, cvSub(e, p->cameraPoint));
    // A change of room is accepted only when nothing blocks the line from the player's camera
    // point to the eye; otherwise the old room stays.
    if (room == cam->room || !camRayHits(p->room, p->cameraPoint, cvSub(e, p->cameraPoint), &hit, &normal)) {
        cam->previousRoom = cam->room;
        cam->room = room;
    }
    cam->position = e;
    if (std::fabs(cam->followPitch) > 0.001f) {
        // A level axis at right angles to the view, so this tilts the direction alone and the eye
        // does not move.
        const Vector3 axis = cvNormal({cam->lookDirection.z, 0.0f, -cam->lookDirection.x});
        Matrix4 m;
        mtxRotationAxis(&m, &axis, cam->followPitch * MATHS_DEG_TO_RAD);
        mtxRotateVector(&m, &cam->lookDirection);
    }
    // Kept for the move mode above that freezes the eye.
    cam->savedPosition = cam->position;
    cam->savedLook = cam->lookDirection;
    cam->savedRoom = cam->room;
}

void camEyeTransitionUpdate(Vector3* pivotOut) {
    CameraRecord* cam = currentCamera;
    CamPlayer* p = currentCamPlayer();
    if (!cam || !p || !cam->setup) return;
    const f32 tf = gameTicksF;
    if (cam->trackT < 1.0f) {
        // Progress eases in and out: 0.2/30 per tick at the ends and 0.7/30 at the middle. The
        // constant 0.2 is what lets it leave 0.
        cam->trackT += ((0.5f - std::fabs(0.5f - cam->trackT)) + 0.2f) * tf / 30.0f;
        if (cam->trackT > 1.0f) cam->trackT = 1.0f;
    }
    cam->followYaw += cam->motion[TURN_BASE] * 0.00555f * mathWrapDiff(cam->followYaw, cam->followYawTarget, 0.0f, 360.0f);
    cam->followYaw = mathWrap(cam->followYaw, 0.0f, 360.0f);
    const f32 yaw = (yawOf(p->lookDirection) + cam->followYaw) * MATHS_DEG_TO_RAD;
    Vector3 pts[4];
    // The setup's points are offsets from the player's camera point, turned to the player's
    // heading, so the whole path swings as the player turns.
    for (i32 i = 0; i < 4; ++i) pts[i] = cvRotY(cam->setup->point[i], yaw);
    Vector3 offset;
    // A Catmull-Rom curve runs from the second point to the third; the outer two only shape its
    // ends.
    curveCatmullRom(&offset, cam->trackT, &pts[0], &pts[1], &pts[2], &pts[3]);
    Vector3 hit, normal;
    if (camRayHits(p->room, p->cameraPoint, offset, &hit, &normal)) offset = cvSub(cvAdd(hit, cvScale(normal, 0.101f)), p->cameraPoint);
    // At the end of the curve, move mode 0x8000 holds the eye there. Otherwise the setup is
    // switched and the function returns before writing the eye or pivotOut.
    if (cam->trackT >= 1.0f && p->moveMode != 0x8000) {
        if (cam->mode == 25) {
            camSetSetupIndex(cam, 7, camPlayerBody(currentPlayer));
        } else {
            camSetSetupIndex(cam, 0, camPlayerBody(currentPlayer));
            cam->flags |= CAM_FLAG_SNAP;
        }
        return;
    }
    const Vector3 eye = cvAdd(p->cameraPoint, offset);
    const i32 room = camRoomAlong(cam->position, cam->room, cvSub(eye, cam->position));
    if (room) cam->room = room;
    cam->position = eye;
    // The reversed offset points from the eye back to the player's camera point.
    cam->lookDirection = cvScale(offset, -1.0f);
    if (pivotOut) *pivotOut = p->cameraPoint;
}
