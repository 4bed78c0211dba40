// Steering: the move stick, seen from the camera, turns `facing` towards where it points and
// is re-expressed in the body's frame (forward amount, sideways amount); the posture factors
// scale it; and the helpers that express a stick in world or face axes.
#include "player/player.h"
#include "player/playerint.h"

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "props/prop.h"
#include "world/move.h"

#include <cmath>

namespace {

constexpr u32 MODES_NO_STEERING = 0x2600000;
constexpr u32 MODES_NO_THIRD_PERSON = 0x8480;
constexpr u32 MODES_NO_POSTURE = 0x1b00;
constexpr f32 RAD_TO_DEG = 57.29578f;
constexpr f32 PI = 3.14159265f;

f32 wrapPi(f32 a) {
    while (a >= PI) a -= 2.0f * PI;
    while (a < -PI) a += 2.0f * PI;
    return a;
}
f32 shortestDeg(f32 a) { return mathAngleDiffDeg(0.0f, a); }
f32 faceAngleDeg(const WallEdge* e) { return std::atan2(e->b[2] - e->a[2], e->a[0] - e->b[0]) * RAD_TO_DEG; }

void postureFactors(PlayerRecord* r, f32 stick[2]) {
    if (r->moveMode & MODES_NO_POSTURE) return;
    const u32 f = r->flags;
    f32 k = 1.0f;
    if ((f & PLAYER_FLAG_COVER) && playerCoverIsThinWall(&r->pos.x)) k = 0.5f;
    else if ((f & PLAYER_FLAG_COVER) && r->coverState == 2 && (f & PLAYER_FLAG_CROUCH)) k = 1.5f;
    else if (f & PLAYER_FLAG_CROUCH) k = r->aiming ? 0.2f : 0.8f;
    else if (r->aiming && !(f & (PLAYER_FLAG_FIRST_PERSON_AIM | PLAYER_FLAG_SHIELD | PLAYER_FLAG_CRAWL))) k = 0.55f;
    else if (f & PLAYER_FLAG_CRAWL) k = r->aiming ? 0.0f : 0.27f;
    else if (f & PLAYER_FLAG_CARRY) k = 0.4f;
    else if (f & PLAYER_FLAG_SHIELD) k = 0.3f;
    else if (f & PLAYER_FLAG_OVER_BODIES) k = 0.66f;
    stick[0] *= k;
    stick[1] *= k;
}

}  // namespace

void playerStickToWorld(const f32 stick[2], Vector3* out) {
    *out = {0.0f, 0.0f, 0.0f};
    const PlayerRecord* r = currentPlayer;
    const CameraRecord* v = r ? playerGetView(r) : nullptr;
    const f32 mag = std::sqrt(stick[0] * stick[0] + stick[1] * stick[1]);
    if (!v || !v->cameraToWorld || mag < 0.1f) return;
    const f32* m = v->cameraToWorld.get()->m;
    const f32 c[3] = {-stick[1], 0.0f, -stick[0]};
    Vector3 w = {c[0] * m[0] + c[1] * m[4] + c[2] * m[8], 0.0f, c[0] * m[2] + c[1] * m[6] + c[2] * m[10]};
    const f32 l = std::sqrt(w.x * w.x + w.z * w.z);
    if (l > 0.0f) *out = {w.x * mag / l, 0.0f, w.z * mag / l};
}

void playerStickToAxes(f32 stick[2], const Vector3* axisA, const Vector3* axisB) {
    const PlayerRecord* r = currentPlayer;
    if (!r) return;
    const Vector3& w = r->worldStick;
    stick[0] = w.x * axisA->x + w.y * axisA->y + w.z * axisA->z;
    stick[1] = w.x * axisB->x + w.y * axisB->y + w.z * axisB->z;
}

void playerStickToSegment(f32 stick[2], const void* face) {
    const WallEdge* e = static_cast<const WallEdge*>(face);
    stick[0] = stick[1] = 0.0f;
    if (!e) return;
    const f32 dx = e->a[0] - e->b[0], dz = e->a[2] - e->b[2];
    const f32 l = std::sqrt(dx * dx + dz * dz);
    if (!(l >= 1e-4f)) return;  // a face without length gives no direction
    const Vector3 b = {dx / l, 0.0f, dz / l};
    const Vector3 a = {-dz / l, 0.0f, dx / l};  // (B.z - A.z, 0, A.x - B.x), normalised
    playerStickToAxes(stick, &a, &b);
}

void playerUpdateSteering(const f32 look[2], const f32 move[2], f32 stick[2], f32 turnOut[2]) {
    PlayerRecord* r = currentPlayer;
    stick[0] = move[0];
    stick[1] = move[1];
    turnOut[0] = turnOut[1] = 0.0f;
    if (!r || gameTicks == 0 || (r->moveMode & MODES_NO_STEERING)) return;
    if (r->moveMode == PLAYER_MOVE_WALK_TO || playerActionRequestPending()) return;
    const f32 dt = gameTicksF;
    const PropRecord* p = r->chrProp;
    const ChrRecord* c = chrRecordOf(p);
    if (r->moveMode == PLAYER_MOVE_CONSOLE) {
        stick[0] = stick[1] = 0.0f;
        turnOut[0] = look[0] * 0.25f;
        turnOut[1] = look[1] * 0.25f;
        return;
    }
    if (!(r->moveMode & MODES_NO_THIRD_PERSON) && !(r->flags & PLAYER_FLAG_FIRST_PERSON_AIM)) {
        const CameraRecord* view = playerGetView(r);
        f32 mag = std::sqrt(stick[0] * stick[0] + stick[1] * stick[1]);
        const Vector3 d = view ? view->lookDirection : Vector3{0.0f, 0.0f, 1.0f};
        const f32 cam = std::atan2(d.z, d.x);
        r->flags &= ~0x7800u;
        if (mag > 0.5f && p && std::fabs(shortestDeg(r->facing - p->yaw)) > 80.0f) mag *= 0.7f;
        if (mag <= 0.1f) {
            r->stickMagnitude = 0.0f;
            r->camLagAngle = cam;
            r->camLagState = 0;
            mag = 0.0f;
        } else {
            r->stickMagnitude = mag;
            const f32 diff = wrapPi(cam - r->camLagAngle);
            if (r->camLagState == 1) {
                if (std::fabs(diff) >= 0.1f * dt) r->camLagAngle = wrapPi(r->camLagAngle + (diff > 0.0f ? 0.02f : -0.02f) * dt);
                else r->camLagAngle = cam, r->camLagState = 0;
            } else {
                r->camLagAngle = cam;
            }
            f32 h;
            const bool holding = (r->flags & PLAYER_FLAG_SHIELD) != 0;
            if (!holding || r->struggleState == 0 || r->struggleState == 5) {
                h = (std::atan2(stick[0], stick[1]) - r->camLagAngle) * RAD_TO_DEG + (holding ? 180.0f : 0.0f);
            } else {
                stick[0] = stick[1] = 0.0f;
                mag = 0.0f;
                h = r->facing;
            }
            if (std::fabs(shortestDeg(h - r->facing)) > 8.0f * dt) {
                r->camLagAngle = cam;
                r->camLagState = 0;
            }
            r->facing = h;
            playerUpdateGazeEvent(r, 1);
        }
        if (c && c->weapon != 0 && r->aiming && r->aimHold) mag = 0.0f;
        else if (mag < 0.4f) mag = 0.0f;
        else if (mag < 1.0f) mag = (mag - 0.4f) * 1.6666666f;
        else mag = 1.0f;
        r->aimPitch = 0.0f;
        const f32 ws[2] = {stick[0], -stick[1]};
        playerStickToWorld(ws, &r->worldStick);
        const WallEdge* edge = static_cast<const WallEdge*>(r->edge.get());
        if ((r->flags & PLAYER_FLAG_FALLING) && edge && (edge->flags & PLAYER_WALL_SLIDE_EDGE))
            r->facing = faceAngleDeg(edge) + ((r->flags & 0x20000u) ? 0.0f : 180.0f);
        if (r->moveMode == PLAYER_MOVE_HANG && edge) {
            r->facing = faceAngleDeg(edge) + ((r->flags & 0x20000u) ? 0.0f : 180.0f);
            stick[1] = -stick[1];
            playerStickToSegment(stick, edge);
            if (std::fabs(stick[1]) < 0.6f || stick[0] > 0.8f) stick[1] = 0.0f;
        } else if (r->moveMode == PLAYER_MOVE_LADDER) {
            if (edge) r->facing = faceAngleDeg(edge) + ((r->flags & 0x20000u) ? 0.0f : 180.0f);
            stick[0] = 0.0f;  // the rungs come with the ladder services
            stick[1] = 0.0f;
        } else if (!(r->flags & PLAYER_FLAG_COVER)) {
            const bool cupboard = r->moveMode == PLAYER_MOVE_CUPBOARD && r->cupboardState != 3;
            if (!playerInStrafeMode() && !cupboard) {
                stick[0] = mag;
                stick[1] = 0.0f;
            }
        }
        if ((r->flags & PLAYER_FLAG_CRAWL) && std::fabs(shortestDeg(r->facing - r->turnAngle)) >= 45.0f)
            stick[0] = stick[1] = 0.0f;
        turnOut[0] = shortestDeg(r->facing - r->prevFacing);
        turnOut[1] = 0.0f;
    }
    postureFactors(r, stick);
}
