// On a ladder and hanging from an edge: the body is held on one wall face, in front of the
// ladder or with the hands on the edge, and moves only along it. Near an end of a hang edge
// it turns towards the face linked there and carries over to it when pushed past the end.
// While a climb animation owns the body only its voice and rung markers are heard here.
#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "character/chrweaponpose.h"
#include "core/mathutil.h"
#include "core/rand.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "world/edges.h"

#include <cmath>

namespace {

constexpr f32 LADDER_DISTANCE = 0.575f, HANG_DISTANCE = 0.05f;
constexpr f32 END_ZONE = 0.45f, END_ZONE_SHORT_FACE = 0.9f;
constexpr u32 MARKER_VOICE = 0x20, MARKER_RUNG = 0x40;
constexpr i32 SOUND_CLIMB_VOICE_A = 116, SOUND_CLIMB_VOICE_B = 117, SOUND_RUNG = 130;
constexpr i32 WEAPON_POSE_HANGING = 8;

// The wall's angle: the body faces into the wall, away from its outward normal.
f32 faceAngle(const f32 n[2]) { return std::atan2(n[0], n[1]) * 57.295776f + 180.0f; }

f32 along(const WallEdge* e, const f32 u[2], const Vector3& p) {
    return (p.x - e->a[0]) * u[0] + (p.z - e->a[2]) * u[1];
}

}  // namespace

void playerMovemodeLadderHang(Vector3* newPos, const f32 stickIn[2], f32 sideSpeed) {
    playerHandlerRan(PLAYER_HANDLER_LADDER_HANG);
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    f32* stick = const_cast<f32*>(stickIn);  // the side component is cleared at a closed end
    PropRecord* p = r->chrProp;
    const bool hanging = r->moveMode == PLAYER_MOVE_HANG;
    // 1: the mode's flag, and the hands up while hanging.
    if (r->moveMode == PLAYER_MOVE_LADDER) r->flags |= PLAYER_FLAG_LADDER;
    if (hanging) {
        r->flags |= PLAYER_FLAG_HANG;
        if (p) chrSetWeaponPose(p, WEAPON_POSE_HANGING);
    }
    // 2: an action animation moves the body; its markers give the voice and the rung sound.
    if ((p && playerInActionAnim(p)) || playerActionRequestPending()) {
        if (p && animMarkerPassed(p, MARKER_VOICE))
            playerSayNow((randNext() & 1) ? SOUND_CLIMB_VOICE_A : SOUND_CLIMB_VOICE_B, 0, 0);
        if (p && animMarkerPassed(p, MARKER_RUNG)) {
            SoundRequest q;
            soundRequestInit(&q);
            q.soundId = SOUND_RUNG;
            q.position[0] = p->position[0];
            q.position[1] = p->position[1];
            q.position[2] = p->position[2];
            q.positional = 1;
            soundRequestPlay(&q);
        }
        return;
    }
    const WallEdge* face = static_cast<const WallEdge*>(r->edge.get());
    f32 L = 0.0f, u[2], n[2];
    // A face without length has no direction: the body stays where it is this tick.
    if (!edgeFrame(face, &L, u, n)) {
        if (newPos) *newPos = r->pos;
        return;
    }
    // 3: the point held on the face.
    const f32 d = hanging ? HANG_DISTANCE : LADDER_DISTANCE;
    Vector3 at = r->pos;
    const AnimTrack* track = hanging && p && p->model ? animCurrentTrack(p) : nullptr;
    if (track) {
        const f32* o = track->root;
        const Vector3 off = pvTurnByYaw({o[0], 0.0f, o[2]}, r->facing);
        at.x += off.x;
        at.z += off.z;
    }
    // 4-5: the end zones of a hang edge.
    f32 a = along(face, u, at);
    if (hanging) {
        const f32 m = L < END_ZONE_SHORT_FACE ? L / 2.0f : END_ZONE;
        const f32 s = sideSpeed;
        if (a > L - m + s) {
            const void* next = nullptr;
            bgFaceNextLinkedDefault(r->eyeRoom, face, 1, &next, nullptr);
            if (!next) {
                if (stick[1] < 0.0f) stick[1] = 0.0f;
            } else if (a <= L || stick[1] >= 0.0f) {
                r->edgeNeighbour = const_cast<void*>(next);
            } else {
                r->edgeNeighbour = const_cast<WallEdge*>(face);
                r->edge = const_cast<void*>(next);
            }
            r->edgeBlend = (m - (L - a)) / (2.0f * m);
        } else if (a < m + s) {
            const void* prev = nullptr;
            bgFaceNextLinkedDefault(r->eyeRoom, face, 0, &prev, nullptr);
            if (!prev) {
                if (stick[1] > 0.0f) stick[1] = 0.0f;
            } else if (a >= 0.0f || stick[1] <= 0.0f) {
                r->edgeNeighbour = const_cast<void*>(prev);
            } else {
                r->edgeNeighbour = const_cast<WallEdge*>(face);
                r->edge = const_cast<void*>(prev);
            }
            r->edgeBlend = (m - a) / (2.0f * m);
        } else {
            r->edgeNeighbour = nullptr;
            r->edgeBlend = 0.0f;
        }
    }
    // 6: the (possibly new) face, and the body turned to it.
    face = static_cast<const WallEdge*>(r->edge.get());
    if (!edgeFrame(face, &L, u, n)) {
        if (newPos) *newPos = r->pos;
        return;
    }
    a = along(face, u, at);
    if (hanging) {
        const f32 h = faceAngle(n);
        f32 yaw = h;
        f32 nu[2], nn[2];
        if (r->edgeBlend > 0.0f && edgeFrame(static_cast<const WallEdge*>(r->edgeNeighbour.get()), nullptr, nu, nn))
            yaw = h + mathAngleDiffDeg(h, faceAngle(nn)) * r->edgeBlend;
        r->facing = yaw;
        if (p) p->yaw = yaw;
    }
    // 7: the body on the face's line. Hanging, an end with no face linked there is as far as
    // the hands go: the root travel of a hand-over-hand cycle never carries the body past it.
    if (hanging) {
        const auto closed = [&](i32 end) {
            const void* next = nullptr;
            bgFaceNextLinkedDefault(r->eyeRoom, face, end, &next, nullptr);
            return next == nullptr;
        };
        if (a > L && closed(1)) a = L;
        else if (a < 0.0f && closed(0)) a = 0.0f;
    }
    Vector3 out = {face->a[0] + a * u[0] + d * n[0], at.y, face->a[2] + a * u[1] + d * n[1]};
    r->pos = out;
    r->eye = {out.x, out.y + r->bob + r->eyeHeight, out.z};
    if (newPos) *newPos = out;
}
