/*
 * Plays camera motion that was recorded beforehand, from three sources: key tracks in a setup,
 * animation tracks and the cutscene channel. A key track starts in camTrackStartSegment, is moved
 * on by camTrackUpdate and passes through camTrackNextSegment until it holds, ends the intro or
 * returns the views to the eye. Its progress lives in the camera's trackSegment, trackKey and
 * trackT. For animation tracks camAnimCamerasTick advances the time and marks cuts, and
 * camAnimUpdate turns both into a view. The cutscene update keeps no clock and works from the
 * scene's own time.
 */
#include "camera/camera.h"

#include "bg/bg.h"
#include "camera/camint.h"
#include "camera/camplayer.h"
#include "core/colour.h"
#include "core/time.h"
#include "cutscene/cscamera.h"
#include "game/game.h"
#include "player/player.h"
#include "world/floor.h"

namespace {

constexpr f32 CUTSCENE_FRAME = 0.01665f;

bool introRunning() { return (g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO) != 0; }

// The segments of the camera's track; null when its setup has none to play.
const CamTrackSegment* segments(const CameraRecord* cam, i32* count) {
    // Null comes with a count of 0, so callers that only want the count can ignore the result. A
    // non-null result has at least one segment.
    const CameraSetup* s = cam->setup;
    *count = 0;
    if (!s || s->mode != CAM_MODE_TRACK || !s->table || s->segmentCount <= 0) return nullptr;
    *count = s->segmentCount > CAM_TRACK_MAX_SEGMENTS ? CAM_TRACK_MAX_SEGMENTS : s->segmentCount;
    return reinterpret_cast<const CamTrackSegment*>(s->table.get());
}

// The hold bit is read from the first segment and speaks for the whole track.
bool holdsAtEnd(const CameraRecord* cam) {
    i32 n;
    const CamTrackSegment* seg = segments(cam, &n);
    return seg && (seg[0].endFlags & 1u);
}

bool lastSegment(const CameraRecord* cam) {
    i32 n;
    segments(cam, &n);
    return cam->trackSegment >= n - 1;
}

// Look is the matrix's first row and up its second.
void quatToLookUp(const f32 q[4], Vector3* look, Vector3* up) {
    const Quaternion qq = {q[0], q[1], q[2], q[3]};
    Matrix4 m;
    quatToMtx(&m, &qq);
    *look = {m.m[0], m.m[1], m.m[2]};
    *up = {m.m[4], m.m[5], m.m[6]};
}

void slerpSamples(const f32* a, const f32* b, f32 u, f32 out[4]) {
    const Quaternion qa = {a[0], a[1], a[2], a[3]}, qb = {b[0], b[1], b[2], b[3]};
    Quaternion q;
    quatSlerp(&qa, &qb, u, &q);
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

// Applying row 0 with the player's body puts the view at that player's eye and sets the eye bit. A
// player view in a level without player records has no body to pass, so camApplySetup finds its
// block through the view.
void playerViewsToEyes(const CameraRecord* cam) {
    for (i32 i = 0; i < playerGetCount(); ++i) {
        PlayerRecord* pl = playerGet(i);
        if (!pl || pl->view.get() != cam) continue;
        camSetSetupIndex(pl->view, 0, camPlayerBody(pl));
        if (CamPlayer* p = camPlayerGet(pl)) p->moveMode = 2;
    }
    if (!playerGet(0) && (cam->flags & CAM_FLAG_PLAYER)) camSetSetupIndex(const_cast<CameraRecord*>(cam), 0, nullptr);
}

}  // namespace

// A longer lens gives a narrower view: 35 comes out at about 33 degrees. Zero, negative and NaN
// lenses fail the test and get 60.
f32 camLensToFov(f32 lens) {
    if (!(lens > 0.0f)) return 60.0f;
    return 2.0f * std::atan((0.15f / (lens * 0.0295f)) * 0.612f * 3.3333333f) * MATHS_RAD_TO_DEG;
}

void camTrackStartSegment(CameraRecord* cam) {
    cam->trackViewIndex = currentCamera ? currentCamera->index : cam->index;
    if (introRunning()) {
        if (PlayerRecord* p = playerGet(0))
            if (p->view) cam->trackViewIndex = p->view->index;
    }
    i32 n;
    const CamTrackSegment* seg = segments(cam, &n);
    // trackKey names the key a span ends at, so 1 with trackT 0 means standing on key 0 and
    // heading for key 1.
    cam->trackKey = 1;
    cam->trackT = 0.0f;
    if (!seg || cam->trackSegment < 0 || cam->trackSegment >= n || !seg[cam->trackSegment].keys ||
        seg[cam->trackSegment].keyCount <= 0) {
        // Null keys are what camTrackUpdate and camTrackStep test for, so a bad or empty segment
        // leaves the camera where it is.
        cam->trackKeys = nullptr;
        cam->trackKeyCount = 0;
        return;
    }
    const CamTrackSegment& e = seg[cam->trackSegment];
    cam->trackKeys = e.keys;
    cam->trackKeyCount = e.keyCount > CAM_TRACK_MAX_KEYS ? CAM_TRACK_MAX_KEYS : e.keyCount;
    const CamTrackKey& k0 = cam->trackKeys[0];
    // The previous position moves too, so the room trace in camTrackUpdate does not run from the
    // last segment's end to this one's start.
    cam->position = cam->previousPosition = k0.position;
    cam->room = cam->previousRoom = floorFindRoom(&cam->position, 1.0f, 0.5f);
    cam->lookDirection = k0.look;
}

void camTrackNextSegment(CameraRecord* cam) {
    i32 n;
    segments(cam, &n);
    cam->trackSegment += 1;
    if (cam->trackSegment < n) {
        camTrackStartSegment(cam);
        return;
    }
    // Leaves trackSegment past the last segment and trackKey past the last key; camTrackStep
    // recognises the hold by exactly that pair.
    if (holdsAtEnd(cam)) return;
    cam->trackKey = 1;
    cam->trackT = 0.0f;
    if (!introRunning()) {
        playerViewsToEyes(cam);
        return;
    }
    gameEndIntro();
    for (i32 i = 0; i < CAM_PLAYER_SLOTS; ++i) {
        CamPlayer* p = camPlayerGet(playerGet(i));
        if (!p) continue;
        for (i32& w : p->introState)
            if (w) w = 6;
    }
}

void camTrackStep(Vector3* posOut, Vector3* lookOut) {
    CameraRecord* cam = currentCamera;
    if (!cam || !cam->trackKeys || cam->trackKeyCount < 2) return;
    CamTrackKey* keys = cam->trackKeys;
    const i32 count = cam->trackKeyCount;
    i32 segCount;
    segments(cam, &segCount);
    // Bends the end of an intro to the player's eye by overwriting the last key in the segment's
    // own data. It starts at count - 2 because the last key then first enters the curve: with 6
    // keys, at trackKey 4 key 5 is already p3.
    if (introRunning() && cam->trackSegment == segCount - 1 && cam->trackKey >= count - 2) {
        const CamPlayer* p = camPlayerGet(currentPlayer);
        if (!p) p = camPlayerGet(playerGet(0));
        if (!p) p = camPlayerOfView(cam);
        if (p) {
            const f32 yaw = p->viewYaw * MATHS_DEG_TO_RAD, pitch = p->viewPitch * MATHS_DEG_TO_RAD;
            keys[count - 1].position = p->cameraPoint;
            // Yaw 90 with pitch 0 gives (1, 0, 0), the look direction camPlayerReset starts with.
            keys[count - 1].look = {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
        }
    }
    if (holdsAtEnd(cam) && cam->trackSegment >= segCount && cam->trackKey >= count) {
        *posOut = keys[count - 1].position;
        *lookOut = keys[count - 1].look;
        return;
    }
    i32 k = cam->trackKey;
    if (k < 1) k = 1;
    if (k > count - 1) k = count - 1;
    const CamTrackKey& p1 = keys[k - 1];
    const CamTrackKey& p2 = keys[k];
    // At either end of the track the missing outer key is replaced by its neighbour. With 4 keys,
    // trackKey 1 uses key 0 twice and trackKey 3 uses key 3 twice.
    const CamTrackKey& p0 = keys[k >= 2 ? k - 2 : k - 1];
    const CamTrackKey& p3 = keys[k + 1 < count ? k + 1 : k];
    const f32 t = cam->trackT;
    curveCatmullRom(posOut, t, &p0.position, &p1.position, &p2.position, &p3.position);
    curveCatmullRom(lookOut, t, &p0.look, &p1.look, &p2.look, &p3.look);
    // The rate is in spans per tick and runs along the same curve, so speed changes gradually
    // between keys. At a steady 0.02 a span takes 50 ticks.
    const f32 rate = curveCatmullRomScalar(t, p0.rate, p1.rate, p2.rate, p3.rate);
    cam->trackT += gameTicksF * rate;
    if (cam->trackT > 1.0f) {
        // Keeps the overshoot, so 1.05 goes on at 0.05 in the next span instead of losing time at
        // each key.
        cam->trackT -= 1.0f;
        cam->trackKey += 1;
        if (cam->trackKey > count - 1) camTrackNextSegment(cam);
    }
}

void camTrackUpdate() {
    CameraRecord* cam = currentCamera;
    if (!cam || !cam->trackKeys || cam->trackKeyCount <= 0) return;
    i32 n;
    const CamTrackSegment* seg = segments(cam, &n);
    if (!seg) return;
    if (cam->trackKeyCount == 1) {
        cam->position = cam->trackKeys[0].position;
        cam->lookDirection = cam->trackKeys[0].look;
        cam->followObject = nullptr;
        // With a single key trackT counts seconds, not a fraction of a span: a holdSeconds of 3
        // lasts 180 ticks.
        cam->trackT += gameTicksF / 60.0f;
        // A held track has trackSegment beyond the end, so the index is pulled back to the last
        // segment.
        const i32 s = cam->trackSegment < n ? cam->trackSegment : n - 1;
        if (cam->trackT >= seg[s].holdSeconds) camTrackNextSegment(cam);
    } else {
        // Worked out before the step, which may move on to another key or segment. Only the final
        // span of an intro keeps its followObject.
        const bool lastSpan = lastSegment(cam) && cam->trackKey >= cam->trackKeyCount - 1;
        if (!(lastSpan && introRunning())) cam->followObject = nullptr;
        camTrackStep(&cam->position, &cam->lookDirection);
    }
    const i32 start = cam->room ? cam->room : 1;
    const Vector3 move = cvSub(cam->position, cam->previousPosition);
    const i32 reached = camRoomAlong(cam->previousPosition, start, move);
    if (reached && reached != cam->room) {
        cam->room = reached;
    } else {
        // When the trace finds no new room, the rooms overlapping the box around the move are
        // tried with a ray from the new position back to the old one. If several are hit, the last
        // one wins.
        f32 box[6];
        for (i32 k = 0; k < 3; ++k) {
            const f32 a = (&cam->position.x)[k], b = (&cam->previousPosition.x)[k];
            box[k] = a < b ? a : b;
            box[3 + k] = a > b ? a : b;
        }
        i32 rooms[10];
        const i32 found = bgFindRoomsInBox(box, rooms, 10);
        Vector3 hit, normal;
        for (i32 i = 0; i < found; ++i)
            if (camRayHits(rooms[i], cam->position, cvScale(move, -1.0f), &hit, &normal)) cam->room = rooms[i];
    }
    cam->previousRoom = cam->room;
}

void camAnimCamerasTick() {
    CameraRecord* cams = camGetArray();
    if (!cams) return;
    for (i32 i = 0; i < camGetCount(); ++i) {
        CameraRecord& c = cams[i];
        const i32 frames = csCameraTrackFrames(c.animTrack);
        // A camera that is off, in another mode or without frames loses its cut mark, so a stale
        // one cannot affect a later animation.
        if (!(c.flags & CAM_FLAG_ENABLED) || c.mode != CAM_MODE_ANIMATION || frames <= 0) {
            c.flags &= ~CAM_FLAG_ANIM_CUT;
            continue;
        }
        c.animTime += gameTicksF / 60.0f;
        // Time stops on the last frame: 61 frames end at 1.0 second, where both samples below are
        // frame 60.
        const f32 last = static_cast<f32>(frames - 1) / 60.0f;
        if (c.animTime > last) c.animTime = last;
        i32 f = static_cast<i32>(c.animTime * 60.0f);
        if (f > frames - 1) f = frames - 1;
        const i32 f1 = f + 1 > frames - 1 ? frames - 1 : f + 1;
        f32 a[8], b[8];
        csCameraTrackSample(c.animTrack, f, a);
        csCameraTrackSample(c.animTrack, f1, b);
        const f32 dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        // A move of more than about 0.1 units between neighbouring frames counts as a cut.
        if (dx * dx + dy * dy + dz * dz > 0.010000001f) c.flags |= CAM_FLAG_ANIM_CUT;
        else c.flags &= ~CAM_FLAG_ANIM_CUT;
    }
}

void camAnimUpdate(CameraRecord* cam) {
    const i32 frames = csCameraTrackFrames(cam->animTrack);
    if (frames <= 0) return;
    i32 f = static_cast<i32>(cam->animTime * 60.0f);
    if (f > frames - 1) f = frames - 1;
    if (f < 0) f = 0;
    const i32 f1 = f + 1 > frames - 1 ? frames - 1 : f + 1;
    f32 u = cam->animTime * 60.0f - static_cast<f32>(f);
    // Across a cut a blend would show a place between two shots, so the nearer frame is taken
    // whole. At time 0.51 the frame is 30.6, so u goes from 0.6 to 1 and frame 31 is shown.
    if (cam->flags & CAM_FLAG_ANIM_CUT) u = u >= 0.5f ? 1.0f : 0.0f;
    f32 a[8], b[8];
    csCameraTrackSample(cam->animTrack, f, a);
    csCameraTrackSample(cam->animTrack, f1, b);
    cam->position = cvLerp({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, u);
    f32 q[4];
    slerpSamples(a + 3, b + 3, u, q);
    quatToLookUp(q, &cam->lookDirection, &cam->up);
    const i32 before = cam->room;
    const i32 room = floorFindRoom(&cam->position, 0.1f, 0.1f);
    // If no floor is found under the camera it keeps the room it had.
    cam->room = room ? room : before;
    cam->previousRoom = before;
    cam->fov = camLensToFov(a[7] + (b[7] - a[7]) * u);
}

void camCutsceneUpdate(CameraRecord* cam) {
    const CsInfo* info = csinfoCurrent(0);
    if (!info || !csCameraHasChannel()) return;
    camSetZoneDrawBits(0x8001);
    i32 f = static_cast<i32>(info->time / CUTSCENE_FRAME);
    if (info->time < 0.0f || f < 0) return;
    // Keeps the key index short of the end, since f + 1 is read as well: with 100 frames f stops
    // at 95.
    if (f > 0 && f > info->frames - 5) f = info->frames - 5 > 0 ? info->frames - 5 : 0;
    f32 u = (info->time - static_cast<f32>(f) * CUTSCENE_FRAME) / CUTSCENE_FRAME;
    if (csCameraIsCut(info)) u = u >= 0.5f ? 1.0f : 0.0f;
    f32 qa[4] = {0, 0, 0, 1}, qb[4] = {0, 0, 0, 1}, pa[3] = {0, 0, 0}, pb[3] = {0, 0, 0}, la = 0.0f, lb = 0.0f;
    csCameraKey(f, qa, pa, &la);
    csCameraKey(f + 1, qb, pb, &lb);
    f32 q[4];
    slerpSamples(qa, qb, u, q);
    cam->fov = camLensToFov(la + (lb - la) * u);
    // The ratio is relative to a 4:3 screen: 640 by 480 gives 1 and 1920 by 1080 gives 0.75. A
    // width of 0 is replaced by 4 to avoid dividing by zero.
    camSetProjection(CAM_NEAR, CAM_FAR, (static_cast<f32>(g_viewScreen.height) / 3.0f) /
                                            (static_cast<f32>(g_viewScreen.width > 0 ? g_viewScreen.width : 4) / 4.0f),
                     cam->fov);
    // Key positions are in hundredths of a level unit, so 250 becomes 2.5.
    cam->position = cvScale(cvLerp({pa[0], pa[1], pa[2]}, {pb[0], pb[1], pb[2]}, u), 0.01f);
    quatToLookUp(q, &cam->lookDirection, &cam->up);
    i32 room = floorFindRoom(&cam->position, 1.0f, 0.5f);
    if (!room) room = cam->previousRoom ? cam->previousRoom : 1;
    cam->room = cam->previousRoom = room;
    cam->previousPosition = cam->position;
    cam->previousLookDirection = cam->lookDirection;
}

void camStartIntro(CameraSetup* setups, i32 count) {
    if (!setups || count <= 0) return;
    for (i32 i = 0; i < CAM_PLAYER_SLOTS; ++i) {
        PlayerRecord* pl = playerGet(i);
        if (!pl || !pl->view) continue;
        // Players beyond the list share the first setup: with two setups, player 3 uses setup 0.
        CameraSetup* s = &setups[i < count ? i : 0];
        CameraRecord* saved = currentCamera;
        // Applying a setup reads currentCamera in several modes, the track start among them, so
        // each view is made current for its own call and the old one is put back.
        currentCamera = pl->view;
        camApplySetup(pl->view, s, camPlayerBody(pl));
        currentCamera = saved;
    }
}

i32 camGetShotCaption(const CameraRecord* cam) {
    if (!cam) return 0;
    i32 n;
    const CamTrackSegment* seg = segments(cam, &n);
    // A track held past its last segment has no caption and gives 0.
    return seg && cam->trackSegment >= 0 && cam->trackSegment < n ? seg[cam->trackSegment].captionText : 0;
}

void camEndIntro() {
    auto handBack = [](CameraRecord* v, PlayerRecord* pl) {
        // Only a view still on a track, or with no setup yet, goes back to the eye; one that has
        // since been given another setup keeps it.
        if (!v || (v->setup && v->setup->mode != CAM_MODE_TRACK)) return;
        camSetSetupIndex(v, 0, camPlayerBody(pl));
    };
    for (i32 i = 0; i < CAM_PLAYER_SLOTS; ++i)
        if (PlayerRecord* pl = playerGet(i)) handBack(pl->view, pl);
    // A level without player records plays its intro on the current player camera.
    if (!playerGet(0) && currentCamera && (currentCamera->flags & CAM_FLAG_PLAYER)) handBack(currentCamera, nullptr);
}
