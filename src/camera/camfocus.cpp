/*
 * Drives the camera modes that look through or at an object, and finds views of objects from the
 * camera zones. For reading, camFocusOnProp works out an eye and a look vector and leaves them in
 * module state; camFocusApply starts mode 23 from that eye, and camFocusUpdate then holds the eye
 * there while it eases the direction round. camViewObject picks a zone's setup for an object and
 * hands it to camApplySetupAt, which also stores a hook for camRunSetupHook to run later. The
 * free-fly camera at the end keeps its own position, angles and matrix, apart from the rest.
 */
#include "camera/camera.h"

#include "camera/camint.h"
#include "camera/camplayer.h"
#include "camera/camzone.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "player/player.h"
#include "props/prop.h"
#include "props/watcher.h"
#include "world/floor.h"

namespace {

constexpr u32 PROP_TYPE_CHARACTER = 8;

// One object's framing. The offset and height place the target relative to the object's position;
// the eye is then set part of the way from the player's camera position to that target.
struct ReadPlacement {
    i32 id;
    u8 offsetKind;   // 0 none, 1 behind along the yaw, 2 the centre offset, 3 centre x and a fixed z
    f32 offsetZ;     // kind 3: the z offset
    u8 heightFromCentre;
    f32 height;
    // Share of the way from the player's camera position to the target: 0 leaves the eye at the
    // player, 1 would put it on the target.
    f32 fraction;
    // Added to the eye alone, in world axes, so it does not turn with the object.
    Vector3 extra;
};

// The eye and target while reading an object, by the object's definition.
const ReadPlacement READ_PLACEMENTS[] = {
    {219, 0, 0.0f, 0, 0.4f, 0.25f, {0, 0, 0}},      {239, 0, 0.0f, 0, 0.0f, 0.5f, {0.05f, 0, 0.1f}},
    {408, 0, 0.0f, 0, 0.45f, 0.55f, {0, -0.05f, 0}}, {602, 1, 0.0f, 0, 0.2f, 0.6f, {0, 0, 0}},
    {695, 2, 0.0f, 1, 0.025f, 0.53f, {0, -0.15f, 0}}, {696, 2, 0.0f, 1, 0.0f, 0.15f, {0, 0, 0}},
    {701, 0, 0.0f, 0, 0.4f, 0.5f, {0, 0, 0}},        {702, 3, 0.02f, 0, 0.27f, 0.68f, {0, -0.05f, 0}},
    {827, 2, 0.0f, 0, 0.4f, 0.56f, {0, -0.15f, 0}},  {834, 0, 0.0f, 0, -0.2f, 0.0f, {0, 0, 0}},
    {862, 1, 0.0f, 0, 0.25f, 0.75f, {0, 0, 0}},      {909, 2, 0.0f, 1, 0.0f, 0.4f, {0, -0.15f, 0}},
    {918, 0, 0.0f, 0, 1.6f, 0.0f, {0, 0, 0}},
};

Vector3 s_focusPosition, s_focusLook;
f32 s_focusEase = 0.05f;
// Stick sway: [0] moves the target sideways, [1] the eye sideways, and [2] lifts both, the eye by
// half as much.
f32 s_sway[3];
// Running the hook does not clear it; it stays until camFocusReset or the next camApplySetupAt,
// whose null hook also clears it.
CamDrawHookFn s_returnHook;
Vector3 s_freePosition;
f32 s_freeYaw, s_freePitch;
Matrix4 s_freeView;

Vector3 posOf(const PropRecord* o) { return {o->position[0], o->position[1], o->position[2]}; }

void viewThrough(CameraRecord* cam, PropRecord* object) {
    if (object) camLookThrough(object, &cam->position, &cam->lookDirection);
}

}  // namespace

// Adds the lens angles to the object's pitch and yaw while all are still in degrees, builds one
// rotation from them, and takes the turned z axis as the direction. Roll comes from the object
// alone.
void camLookThrough(const PropRecord* object, Vector3* eye, Vector3* direction) {
    f32 pitch, yaw;
    propLensAngles(object, &pitch, &yaw);
    Matrix4 m;
    mtxRotationEuler(&m, (object->pitch + pitch) * MATHS_DEG_TO_RAD, (object->yaw + yaw) * MATHS_DEG_TO_RAD,
                     object->roll * MATHS_DEG_TO_RAD);
    *direction = {m.m[8], m.m[9], m.m[10]};
    if (!propLensPoint(object, eye)) *eye = posOf(object);
}

// The look vector rests at +z rather than zero, so mode 23 has a direction to ease toward before
// any object is read. The free-fly state is not touched.
void camFocusReset() {
    s_focusPosition = {0.0f, 0.0f, 0.0f};
    s_focusLook = {0.0f, 0.0f, 1.0f};
    s_focusEase = 0.05f;
    s_sway[0] = s_sway[1] = s_sway[2] = 0.0f;
    s_returnHook = nullptr;
}

// Selects by the setup's mode, while camFocusUpdate selects by the camera's. Both return 0 for a
// mode that is not handled here.
u32 camFocusApply(CameraRecord* cam, CameraSetup* setup, PropRecord* object) {
    switch (setup->mode) {
    case 21: return 1;
    case 22: {
        cam->lookAtObject = nullptr;
        cam->focusCharacter = object ? object->ext.get() : nullptr;
        PropRecord* viewed = nullptr;
        // The first word of the character's data is read as its pointer to the viewed object, so
        // that field must stay first in the layout.
        if (cam->focusCharacter) viewed = *reinterpret_cast<Ptr32<PropRecord>*>(cam->focusCharacter.get());
        cam->followObject = viewed;
        // This must come before camPlaceAt, which is given the position written here. With no
        // viewed object the camera is placed where it already stands.
        viewThrough(cam, viewed);
        camPlaceAt(cam, &cam->position, 0);
        return 1;
    }
    case 23:
        cam->lookAtObject = nullptr;
        cam->followObject = object;
        camPlaceAt(cam, &s_focusPosition, 0);
        // Starts level along the object's yaw, so yaw 0 faces +z and yaw 90 faces +x; later
        // updates turn it toward s_focusLook.
        cam->lookDirection = object ? Vector3{std::sin(object->yaw * MATHS_DEG_TO_RAD), 0.0f,
                                              std::cos(object->yaw * MATHS_DEG_TO_RAD)}
                                    : Vector3{0.0f, 0.0f, 1.0f};
        camPlayerSetEyeFollows(camPlayerGet(playerGet(0)), false);
        s_focusEase = 0.05f;
        return 1;
    default: return 0;
    }
}

u32 camFocusUpdate() {
    CameraRecord* cam = currentCamera;
    if (!cam) return 0;
    switch (cam->mode) {
    case 21: return 1;
    case 22: viewThrough(cam, cam->followObject); return 1;
    case 23:
        // The first step jumps to the stored eye; further steps in the same frame only continue
        // the turn. With no ticks elapsed nothing changes.
        for (i32 t = 0; t < gameTicks; ++t) {
            cam->previousRoom = cam->room;
            const Vector3 d = cvSub(s_focusPosition, cam->position);
            const i32 room = camRoomAlong(cam->position, cam->room, d);
            // A result of 0 means no room was found, so the last known room is kept.
            if (room) cam->room = room;
            cam->position = s_focusPosition;
            // Each tick closes 5% of the gap between the vectors, then restores unit length.
            // s_focusLook keeps its full length, so a farther target pulls the direction round
            // faster.
            cam->lookDirection = cvNormal(cvAdd(cam->lookDirection, cvScale(cvSub(s_focusLook, cam->lookDirection), s_focusEase)));
        }
        return 1;
    default: return 0;
    }
}

// Recomputes the reading eye and look vector from the object and the player's current position. An
// object with no table row is its own target, and the fraction of 0 leaves the eye at the player's
// camera position.
void camFocusOnProp(PropRecord* object, u32 interactive, u32* event) {
    (void)event;  // the noticeable event of reading needs the characters' event list
    if (!object) return;
    const ReadPlacement* row = nullptr;
    for (const ReadPlacement& r : READ_PLACEMENTS)
        if (r.id == static_cast<i32>(object->def)) row = &r;
    const Vector3 op = posOf(object);
    Vector3 target = op;
    Vector3 extra = {0.0f, 0.0f, 0.0f};
    f32 fraction = 0.0f;
    const f32 yaw = object->yaw;
    const f32* centre = object->centreOffset;
    if (row) {
        f32 ox = 0.0f, oz = 0.0f, height = row->height;
        if (row->offsetKind == 1) {
            // Steps 0.2 back along the object's heading: yaw 0 gives z -0.2, yaw 90 gives x -0.2.
            ox = -0.2f * std::sin(yaw * MATHS_DEG_TO_RAD);
            oz = -0.2f * std::cos(yaw * MATHS_DEG_TO_RAD);
        } else if (row->offsetKind == 2) {
            ox = centre[0];
            oz = centre[2];
        } else if (row->offsetKind == 3) {
            ox = centre[0];
            oz = row->offsetZ;
        }
        if (row->heightFromCentre) height += centre[1];
        target = {op.x + ox, op.y + height, op.z + oz};
        fraction = row->fraction;
        extra = row->extra;
    }
    const PlayerRecord* pl = playerGetActive();
    const CamPlayer* cp = camPlayerGet(pl);
    const Vector3 base = cp ? cp->position : op;
    // With a fraction of 0.25 and a target 2 units away, the eye sits 0.5 from the player before
    // the extra is added.
    Vector3 P = cvAdd(cvAdd(base, cvScale(cvSub(target, base), fraction)), extra);
    if (!interactive) {
        s_sway[0] = s_sway[1] = s_sway[2] = 0.0f;
    } else {
        const i32 pad = pl ? static_cast<i32>(pl->controller) : 0;
        f32 a = ctrlAxis(pad, 1), b = ctrlAxis(pad, 2);
        a = a < -0.75f ? -0.75f : (a > 0.75f ? 0.75f : a);
        // Negative values are dropped, so this axis can only raise the view.
        b = b < 0.0f ? 0.0f : (b > 0.75f ? 0.75f : b);
        f32 y = yaw;
        // These three definitions take their sideways axis a quarter turn from their yaw.
        if (static_cast<i32>(object->def) == 827 || static_cast<i32>(object->def) == 862 || static_cast<i32>(object->def) == 918) y += 90.0f;
        // Smoothing runs per tick. The target's sideways sway follows the stick at once, up to
        // 0.375, while the held values of the others settle at 0.2a and 0.3b, so at most 0.15 and
        // 0.225.
        for (i32 t = 0; t < gameTicks; ++t) {
            s_sway[0] = a * 0.5f;
            s_sway[1] = s_sway[1] * 0.9f + a * 0.02f;
            s_sway[2] = s_sway[2] * 0.9f + b * 0.03f;
        }
        const f32 c = std::cos(y * MATHS_DEG_TO_RAD), s = std::sin(y * MATHS_DEG_TO_RAD);
        // {c, 0, -s} is the x axis turned by the yaw. The eye moves less than the target, so the
        // view turns as well as slides.
        P = cvAdd(P, {c * s_sway[1], s_sway[2] * 0.5f, -s * s_sway[1]});
        target = cvAdd(target, {c * s_sway[0], s_sway[2], -s * s_sway[0]});
    }
    // The hook runs before the results are stored, so nothing it does to the focus state can
    // replace them.
    camRunSetupHook();
    s_focusPosition = P;
    s_focusLook = cvSub(target, P);
}

f32 camFocusSway(i32 i) { return i >= 0 && i < 3 ? s_sway[i] : 0.0f; }
const Vector3* camFocusPosition() { return &s_focusPosition; }
const Vector3* camFocusLook() { return &s_focusLook; }

// Forces two flag bits on only while the setup is applied, then restores the setup's own flags so
// that later uses of it are unaffected. The room is looked up afterwards from the object, or from
// the camera without one, and replaces whatever room applying the setup left.
i32 camApplySetupAt(CameraRecord* cam, CameraSetup* setup, PropRecord* object, CamDrawHookFn hook) {
    if (!cam || !setup) return 0;
    const u32 kept = setup->flags;
    setup->flags |= 0xC00;
    camApplySetup(cam, setup, object);
    setup->flags = kept;
    cam->flags |= 0x22000;
    const Vector3 at = object ? posOf(object) : cam->position;
    cam->room = floorFindRoom(&at, 0.05f, 0.05f);
    s_returnHook = hook;
    return cam->room;
}

// Searches for a zone at a point near the object's middle, first in its own room and then in its
// listed rooms until one matches. With no zone found it returns without applying a setup or
// replacing the hook.
void camViewObject(CameraRecord* cam, PropRecord* object, CamDrawHookFn hook) {
    if (!cam || !object) return;
    Vector3 point = cvAdd(posOf(object), {object->centreOffset[0], object->centreOffset[1], object->centreOffset[2]});
    // A character that is not a player's body is sought at 1.6 above its position, 1.8 with the
    // lift below.
    if (object->type == PROP_TYPE_CHARACTER && !camPlayerOfBody(object)) point = cvAdd(posOf(object), {0.0f, 1.6f, 0.0f});
    point.y += 0.2f;
    CameraSetup *zone = nullptr, *next = nullptr;
    i32 room = object->room > 0 ? object->room : floorFindRoom(&point, 1.0f, 0.5f);
    camFindZone(&point, room, &zone, &next, nullptr, nullptr);
    const i32 n = object->roomCount < 0 ? 0 : (object->roomCount > 10 ? 10 : object->roomCount);
    for (i32 i = 0; i < n && !zone; ++i) camFindZone(&point, object->rooms[i], &zone, &next, nullptr, nullptr);
    if (!zone) return;
    camApplySetupAt(cam, zone, object, hook);
}

void camReturnToPlayer(CameraRecord* cam, PlayerRecord* player) {
    if (!cam) return;
    if (PropRecord* body = camPlayerBody(player)) camViewObject(cam, body, nullptr);
    // Cleared after camViewObject so that applying the setup cannot leave the flag on. This and
    // the reset request happen even when no zone was found.
    cam->flags &= ~CAM_FLAG_OBJECT_VIEW;
    if (CamPlayer* p = camPlayerGet(player)) p->cameraReset = 1;
}

u32 camReturnHookPending() { return s_returnHook ? 1 : 0; }

u32 camRunSetupHook() {
    if (!s_returnHook) return 0;
    s_returnHook();
    return 1;
}

// True for the camera's look-at object, or for the active player's body when the mode or the
// player's move state is one that counts as viewing the player. The move states are compared
// whole, not as bits.
u32 camIsViewing(CameraRecord* cam, PropRecord* object) {
    if (!cam) return 0;
    if (object && object == cam->lookAtObject.get()) return 1;
    if (!object) return 0;
    PlayerRecord* owner = camPlayerOfBody(object);
    if (!owner || owner != playerGetActive()) return 0;
    if (cam->mode == 0 || cam->mode == 24) return 1;
    const CamPlayer* p = camPlayerGet(currentPlayer);
    return p && (p->moveState == 0x400000 || p->moveState == 0x200000) ? 1 : 0;
}

// Steps are per call and not scaled by ticks. Forward motion uses only the level part of the
// direction, so at a pitch of 60 degrees it covers half the ground; height changes only through
// the two buttons.
void camFreeFlyUpdate() {
    s_freeYaw += ctrlAxis(0, 1) * 4.0f;
    s_freePitch -= ctrlAxis(0, 4) * 4.0f;
    Vector3 d = cvRotY(cvRotX({0.0f, 0.0f, 1.0f}, s_freePitch * MATHS_DEG_TO_RAD), s_freeYaw * MATHS_DEG_TO_RAD);
    const f32 fwd = ctrlAxis(0, 2);
    s_freePosition.x += fwd * d.x;
    s_freePosition.z += fwd * d.z;
    const u32 held = ctrlButtonsHeld(0);
    if (held & 0x80) s_freePosition.y += 0.2f;
    if (held & 0x40) s_freePosition.y -= 0.2f;
    const Vector3 at = cvAdd(s_freePosition, d), up = {0.0f, 1.0f, 0.0f};
    mtxLookAt(&s_freeView, &s_freePosition, &at, &up);
}

const Matrix4* camFreeFlyView() { return &s_freeView; }
