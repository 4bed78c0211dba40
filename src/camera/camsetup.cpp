/*
 * Moves a camera from one setup to another. camApplySetup records the old setup, sets mode and
 * flags, picks the zone draw bits and offers the setup to camFocusApply; if that declines, the
 * mode's case sets the follow and look-at objects, places the eye where the shot calls for it and
 * may change the owner's eye bit. Some cases ask camSetupNeedsCut whether to jump or carry on from
 * the present place, which works because both setups are stored by then. The built-in setups and
 * the zone draw word are shared by the cameras, not kept per view.
 */
#include "camera/camera.h"

#include "camera/camint.h"
#include "camera/camplayer.h"
#include "camera/camzone.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/floor.h"

// Callers pick a setup by its row here, which is not its mode: row 3 holds mode 19 and row 7 holds
// mode 24. The table is writable because the mode 25 and 26 cases of camApplySetup store points in
// the setup they are given.
CameraSetup g_camBuiltinSetups[CAM_BUILTIN_SETUPS] = {
    {0, 0, {}, {}, {}, {}, {}, 0, 0, {}},           // eye camera
    {1, 0, {}, {}, {}, {}, {}, 0, 0, {}},           // body orbit
    {2, 0, {}, {}, {}, {}, {}, 0, 0, {}},           // from an object's lens
    {19, 0, {}, {}, {}, {}, {}, 0, 0, {}},          // aim camera
    {21, 0, {}, {}, {}, {}, {}, 0, 0, {}},          // object focus: hold still
    {22, CAMSETUP_ALWAYS_CUT, {}, {}, {}, {}, {}, 0, 0, {}},  // object focus: through the object
    {23, 0, {}, {}, {}, {}, {}, 0, 0, {}},          // object focus: turn toward it
    {24, 0, {}, {}, {}, {}, {}, 0, 0, {}},          // follow camera
    {25, 0, {}, {}, {}, {}, {}, 0, 0, {}},          // eye to follow (points rewritten at each use)
    {26, 0, {}, {}, {}, {}, {}, 0, 0, {}},          // follow to eye (likewise)
};

namespace {
u32 s_zoneDrawWord = 0x8001;

// The same four modes share one case in camApplySetup. Keep the two lists in step, or a mode's
// draw bits and its placement will disagree.
bool isZoneMode(u32 mode) { return mode == 13 || mode == 14 || mode == 15 || mode == 28; }

// The player a shot is about: the owner of the target's body, or for a player's view
// without a body the view's own player.
CamPlayer* ownerOf(CameraRecord* cam, PropRecord* target) {
    // A target that belongs to no player gives null even on a player's view; the view's own player
    // is looked up only when there is no target.
    if (target) return camPlayerGet(camPlayerOfBody(target));
    return camPlayerOfView(cam);
}

void release(CamPlayer* owner) { camPlayerSetEyeFollows(owner, false); }

void clearObjects(CameraRecord* cam) {
    cam->followObject = nullptr;
    cam->lookAtObject = nullptr;
}

}  // namespace

// Replaces the low 16 bits, keeps the high 16 and returns the word from before the change. 0x6000
// is forced in, so 0x8001 is stored as 0xE001 and 0x8000 as 0xE000.
u32 camSetZoneDrawBits(u32 bits) {
    const u32 old = s_zoneDrawWord;
    const u32 low = (bits | 0x6000) & 0xFFFF;
    if ((s_zoneDrawWord & 0xFFFF) != low) s_zoneDrawWord = (s_zoneDrawWord & 0xFFFF0000u) | low;
    return old;
}

u32 camGetZoneDrawWord() { return s_zoneDrawWord; }

void camZoneDrawWordReset() { s_zoneDrawWord = 0x8001; }

CameraSetup* camSetupAddress(u32 row) { return row < CAM_BUILTIN_SETUPS ? &g_camBuiltinSetups[row] : nullptr; }

void camSetSetupIndex(CameraRecord* cam, u32 row, PropRecord* target) { camApplySetup(cam, camSetupAddress(row), target); }

// The previous position and goal take the same eye and the motion is zeroed, so no movement from
// the old place carries over. Room 0 means unknown and is searched for from the eye.
void camPlaceAt(CameraRecord* cam, const Vector3* eye, i32 room) {
    if (!cam || !eye) return;
    cam->position = *eye;
    cam->previousPosition = *eye;
    cam->previousGoal = *eye;
    cam->motion[0] = cam->motion[1] = cam->motion[2] = 0.0f;
    if (room == 0) room = floorFindRoom(eye, 0.1f, 0.1f);
    cam->room = room;
    cam->previousRoom = room;
}

u32 camSetupNeedsCut(CameraRecord* cam) {
    if (camZoneCutTest(cam)) return 1;
    const CameraSetup* prev = cam->previousSetup;
    const CameraSetup* now = cam->setup;
    if (!prev || !now) return 1;
    if (prev->mode == CAM_MODE_AIM || now->mode == CAM_MODE_AIM) return 1;
    if (cam->followObject && prev->mode == 0) return 1;
    if ((prev->flags & CAMSETUP_ALWAYS_CUT) || (now->flags & CAMSETUP_ALWAYS_CUT)) return 1;
    if ((prev->flags & CAMSETUP_CUT_PAIR) && (now->flags & CAMSETUP_CUT_PAIR)) return 1;
    return 0;
}

void camApplySetup(CameraRecord* cam, CameraSetup* setup, PropRecord* target) {
    if (!cam || !setup) return;
    const u32 old = cam->flags;
    cam->flags &= ~CAM_FLAG_FORCE_APPLY;
    // Applying the setup already in use does nothing unless it has the reapply flag or the camera
    // was forced. Forcing works once: the flag is cleared above, and from here on only old
    // remembers it.
    if (cam->setup.get() == setup && !(setup->flags & CAMSETUP_REAPPLY) && !(old & CAM_FLAG_FORCE_APPLY)) return;
    const CameraSetup* prev = cam->setup;
    cam->previousSetup = cam->setup;
    cam->setup = setup;
    cam->flags &= ~(CAM_FLAG_SHOW_FOLLOWED | CAM_FLAG_HIDE_LOOKED_AT);
    camSetMode(cam, setup->mode);
    cam->flags &= ~(CAM_FLAG_INTO_AIM | CAM_FLAG_FROM_AIM);

    const u32 mode = setup->mode;
    if (!prev) {
        camSetZoneDrawBits(isZoneMode(mode) ? 0x8000 : 0x8001);
    } else if (isZoneMode(mode)) {
        // A return from aim leaves the draw bits as they are, and so does the switch into aim,
        // which matches no branch here.
        if (prev->mode == CAM_MODE_AIM) cam->flags |= CAM_FLAG_FROM_AIM;
        else camSetZoneDrawBits(0x8000);
    } else if (mode != CAM_MODE_AIM) {
        camSetZoneDrawBits(0x8001);
    }
    if (mode == CAM_MODE_AIM) cam->flags |= CAM_FLAG_INTO_AIM;
    if (camFocusApply(cam, setup, target)) return;

    CamPlayer* owner = ownerOf(cam, target);
    switch (mode) {
    case 0:
    case 1:
        cam->followObject = target;
        cam->lookAtObject = nullptr;
        if (owner) {
            camPlaceAt(cam, &owner->cameraPoint, owner->room);
            camPlayerSetEyeFollows(owner, true);
        }
        break;
    case 2:
        cam->followObject = nullptr;
        cam->lookAtObject = target;
        if (target) {
            Vector3 lens, direction;
            camLookThrough(target, &lens, &direction);
            camPlaceAt(cam, &lens, 0);
        }
        break;
    case 3:
    case 4: {
        // Asked before followObject is cleared, because the cut test reads it.
        const u32 cut = camSetupNeedsCut(cam);
        cam->followObject = nullptr;
        cam->lookAtObject = mode == 4 ? target : nullptr;
        if (target) release(owner);
        if (cut) camPlaceAt(cam, &setup->point[0], 0);
        break;
    }
    case 13:
    case 14:
    case 15:
    case 28: {
        const u32 cut = camSetupNeedsCut(cam);
        cam->followObject = nullptr;
        cam->lookAtObject = target;
        release(owner);
        if (cut) {
            // A cut is the new shot at once: the eye at its goal, looking the way the
            // zone's update would turn it.
            Vector3 goal = cam->position, look = cvAdd(cam->position, cam->lookDirection);
            camZoneGoal(cam, &goal, &look);
            camPlaceAt(cam, &goal, 0);
            Vector3 aim;
            // The direction is measured from the goal, where the eye now stands. A target's aim
            // point wins over the zone's look point; if look and goal nearly coincide there is
            // nothing to normalise and the old direction stays.
            if ((setup->flags & CAMSETUP_LOOK_AT_TARGET) && camAimPointOf(cam, &aim)) cam->lookDirection = cvNormal(cvSub(aim, goal));
            else if (cvLenSq(cvSub(look, goal)) > 1e-7f) cam->lookDirection = cvNormal(cvSub(look, goal));
        }
        cam->zonePosition = cam->position;
        cam->zoneRoom = cam->room;
        if (owner) owner->zoneCameraWord = 1;
        break;
    }
    case 16: clearObjects(cam); break;
    case 17:
        // Must be set before camTrackStartSegment, which uses it to choose the keys.
        cam->trackSegment = 0;
        clearObjects(cam);
        release(owner);
        camTrackStartSegment(cam);
        break;
    case 18:
        cam->followObject = nullptr;
        cam->lookAtObject = target;
        camPlaceAt(cam, &setup->point[0], 0);
        cam->lookDirection = cvSub(setup->look[0], setup->point[0]);
        release(owner);
        break;
    case 19: {
        cam->followObject = nullptr;
        cam->lookAtObject = target;
        release(owner);
        camAimUpdate(1);
        // Without an owner the room goes in as 0, which makes camPlaceAt search for it.
        if (currentCamera) camPlaceAt(cam, &currentCamera->position, owner ? owner->room : 0);
        break;
    }
    case 24:
        clearObjects(cam);
        cam->flags &= ~(CAM_FLAG_SNAP | 0x80u | CAM_FLAG_SHOW_FOLLOWED);
        release(owner);
        cam->followPitch = cam->followYaw = 0.0f;
        cam->springVelocity = {0.0f, 0.0f, 0.0f};
        if (currentCamera) currentCamera->pivotSlack = 0.0f;
        if (owner) cam->pivot = owner->cameraPoint;
        // Only a forced apply may jump to the setup's point; otherwise the camera starts from
        // where it is.
        if ((old & CAM_FLAG_FORCE_APPLY) && camSetupNeedsCut(cam)) camPlaceAt(cam, &setup->point[0], 0);
        // A view's first set-up has no shot to spring from: its first update starts at the goal.
        if (!prev) cam->followUnplaced = 1;
        break;
    case 25:
        // The points are offsets, not level positions. With a follow height of 0.6 and distance of
        // 2.5, point 2 is (0, 0.6, -2.5) and point 3 is (0, 1.1, -2.1).
        setup->point[0] = {0.0f, 0.4f, 1.0f};
        setup->point[1] = {0.0f, 0.0f, -0.01f};
        setup->point[2] = {0.0f, cam->followHeight, -cam->followDistance};
        setup->point[3] = cvAdd(setup->point[2], {0.0f, 0.5f, 0.4f});
        cam->followPitch = cam->followYaw = 0.0f;
        cam->trackT = 0.0f;
        clearObjects(cam);
        cam->flags &= ~(CAM_FLAG_SNAP | 0x80u | CAM_FLAG_SHOW_FOLLOWED);
        if (target) release(owner);
        break;
    case 26: {
        CamPlayer* p = camPlayerGet(currentPlayer);
        if (!p) p = owner;
        const Vector3 d = p ? cvSub(cam->position, p->cameraPoint) : Vector3{0.0f, 0.0f, 0.0f};
        setup->point[3] = {0.0f, 0.4f, 1.0f};
        setup->point[2] = {0.0f, 0.0f, -0.01f};
        // Keeps the camera's height over the eye but folds its sideways offset into distance
        // behind: an offset of (3, 1, 4) becomes (0, 1, -5).
        setup->point[1] = {0.0f, d.y, -std::sqrt(d.x * d.x + d.z * d.z)};
        setup->point[0] = cvAdd(setup->point[1], {0.0f, 1.0f, 0.4f});
        cam->trackT = 0.0f;
        clearObjects(cam);
        cam->flags &= ~(CAM_FLAG_SNAP | 0x80u | CAM_FLAG_SHOW_FOLLOWED);
        if (target) release(owner);
        break;
    }
    default: break;  // 5..12, 20, 27
    }
}
