// Steering: the move stick, seen from the camera, turns `facing` towards where it points and
// is re-expressed in the body's frame (forward amount, sideways amount); the posture factors
// scale it; and the helpers that express a stick in world or face axes.
#include "player/player.h"
#include "player/playerdispatch.h"
#include "player/playerint.h"
#include "player/playertk.h"
#include "player/psi.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/mathutil.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "game/game.h"
#include "platform/win32_cfg.h"
#include "props/prop.h"
#include "props/watcher.h"
#include "world/move.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr u32 MODES_NO_STEERING = 0x2600000;
constexpr u32 MODES_NO_THIRD_PERSON = 0x8480;
constexpr u32 MODES_NO_POSTURE = 0x1b00;
constexpr u32 MODES_FIRST_PERSON_LOOK_OFF = 0x8400;
constexpr u32 GUN_ROTATION_AXIS = 51;  // the look stick's sideways axis turns the aimed gun
constexpr f32 RAD_TO_DEG = 57.29578f;
constexpr f32 PI = 3.14159265f;

f32 wrapPi(f32 a) {
    while (a >= PI) a -= 2.0f * PI;
    while (a < -PI) a += 2.0f * PI;
    return a;
}
f32 shortestDeg(f32 a) { return mathAngleDiffDeg(0.0f, a); }
f32 faceAngleDeg(const WallEdge* e) { return std::atan2(e->b[2] - e->a[2], e->a[0] - e->b[0]) * RAD_TO_DEG; }

u32 s_controlStyle = 1;

constexpr f32 GAME_OVER_SECONDS = 3.0f;  // the level-end state's length: the controls fade over it
constexpr f32 PITCH_LIMIT = 80.0f;       // degrees up and down of level
constexpr f32 HELD_PITCH_MIN = -15.0f, HELD_PITCH_MAX = 45.0f;
constexpr u32 CAMERA_STYLE_WORD = 66;   // of the controls block

// While the level ends the controls fade out with the picture: 1 in play, down to 0 at the end
// of the level-end state, never below (the state may last past its length while a menu is up).
f32 gameOverControlScale() {
    if (g_gameState != GAME_STATE_ENDED) return 1.0f;
    const f32 k = 1.0f - g_gameStateTimer / GAME_OVER_SECONDS;
    return k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
}

u32 cameraStyle(const PlayerRecord* r) { return r->controlsBlock ? r->controlsBlock.get()[CAMERA_STYLE_WORD] : 0; }

f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A tuning key of the configuration, read at every use; a missing key is added with its
// default. Texts such as "2." and "1.f" read as numbers.
f32 tuning(const char* key, const char* fallback) { return std::strtof(cfgGet(key, fallback), nullptr); }

f32 wrap360(f32 a) {
    a = std::fmod(a, 360.0f);
    return a < 0.0f ? a + 360.0f : a;
}

// The look stick of first person: the plain mapping, or the dead zone of the control style,
// the zoom scale and the tuning keys, smoothed against the previous output.
void firstPersonLook(PlayerRecord* r, const f32 look[2], f32 out[2]) {
    if (!r->lookLatch) {
        out[0] = look[0];
        const f32 y = std::fabs(look[1]);
        out[1] = y <= 0.5f ? 0.0f : std::copysign(2.0f * (y - 0.5f), look[1]);
        return;
    }
    const f32 zoom = playerGetZoom();
    const f32 scale = r->aiming && zoom > 0.0f ? (1.0f - zoom) * 0.8f + 0.2f : 1.0f;
    f32 stickDz = s_controlStyle == 1 ? 0.5f : (s_controlStyle == 0 || s_controlStyle == 2 ? 0.05f : 0.0f);
    if (r->aiming && playerScopedGun()) stickDz = 0.05f;
    const f32 gain[2] = {tuning("fp_aim_x", "1.0"), tuning("fp_aim_y", "1.0")};
    for (i32 k = 0; k < 2; ++k) {
        // The look reads the raw axes of map slots 57 (x) and 56 (y). The second stick's axes
        // are the mouse, whose movement carries no dead zone: a stick's would swallow every
        // mouse move slower than 20 pixels a frame.
        const u32 code = r->controlMap.action[k == 0 ? 57 : 56];
        const f32 dz = code == 3 || code == 4 ? 0.0f : stickDz;
        const f32 v = look[k], a = std::fabs(v) - dz;
        const f32 target = gain[k] * (a > 0.0f ? std::copysign(a, v) : 0.0f) * scale / (1.0f - dz);
        const f32 p = r->prevLookOutput[k], d = target - p;
        const f32 factor = (p > 0.0f && d > 0.0f) || (p <= 0.0f && d < 0.0f) ? 0.1f : 0.25f;
        out[k] = p + d * factor;
        r->prevLookOutput[k] = out[k];
    }
}

// The console turns the watcher's head at the turn-rate settings, scaled by the view's field of
// view: the yaw within its limits (wrapped when they span a full turn), the pitch within its.
constexpr u32 WATCHER_DEF_LENS = 0x2, WATCHER_DEF_SLOW = 0x400;

void turnWatcher(const PlayerRecord* r, WatcherRecord* w, const f32 turnOut[2], f32 dt) {
    const CameraRecord* view = playerGetView(r);
    const f32 fov = view && view->fov > 0.0f ? view->fov / 60.0f : 1.0f;
    w->pitch += g_playerAimRateY / 60.0f * fov * turnOut[1] * dt;
    w->yaw -= g_playerAimRateX / 60.0f * fov * turnOut[0] * dt;
    if (std::fabs(w->yawMax - w->yawMin) < 360.0f) w->yaw = clampf(w->yaw, w->yawMin, w->yawMax);
    else w->yaw = mathWrap(w->yaw, -180.0f, 180.0f);
    w->pitch = clampf(w->pitch, w->pitchMin, w->pitchMax);
}

// The ladder's stick: up or down the rungs when the stick points within 60 degrees of the
// ladder's axis, and the requests to step on or off at the ends.
void ladderStick(PlayerRecord* r, f32 stick[2], f32 mag) {
    PropRecord* p = r->chrProp;
    const f32 diff = std::atan2(stick[1], stick[0]) * RAD_TO_DEG;
    const f32 a = std::fabs(diff);
    const f32 sign = (a - 90.0f) * (-1.0f / 90.0f) > 0.0f ? 1.0f : -1.0f;
    stick[1] = (a <= 60.0f || a >= 120.0f) && mag > 0.0f ? sign * mag : 0.0f;
    stick[0] = 0.0f;
    if (stick[1] == 0.0f || !p) return;
    i32 up = 0, down = 0;
    chrLadderCanClimb(p, r->edge.get(), &up, &down);
    if (stick[1] > 0.0f) {
        if (!up && mag > 0.8f) r->flags |= 0x2000u;
        else if (up && !chrLadderNextRungTaken(p, r->edge.get(), 1) && mag > 0.5f) r->flags |= 0x800u;
    } else {
        if (!down && mag > 0.8f) r->flags |= 0x4000u;
        else if (down && !chrLadderNextRungTaken(p, r->edge.get(), 0) && mag > 0.5f) r->flags |= 0x1000u;
    }
}

// "wstnd_stnd", "guphalf", "guponeandquart", "guptwoandquart": the aim does not turn the body.
constexpr i32 ANIMS_NO_AIM_TURN[] = {238, 411, 413, 416};
// "psythrw", "powerthrow_over", "powerthrow_charge", "peekstillrleft", "peekstillright": an
// action animation that still lets the body turn.
constexpr i32 ANIMS_TURN_IN_ACTION[] = {963, 964, 965, 506, 510};

template <size_t N> bool playingAny(PropRecord* p, const i32 (&ids)[N]) {
    for (i32 id : ids)
        if (animIsPlaying(p, id)) return true;
    return false;
}
template <size_t N> bool currentAny(PropRecord* p, const i32 (&ids)[N]) {
    for (i32 id : ids)
        if (animIsCurrent(p, id)) return true;
    return false;
}

// Strafing: the body keeps its drawn yaw (or turns to the aim) and the stick is re-expressed
// against it, forward and sideways.
void strafe(PlayerRecord* r, f32 stick[2], f32 mag) {
    PropRecord* p = r->chrProp;
    if (!p) return;
    const f32 h0 = r->facing;
    r->facing = p->yaw;
    if (r->powerTarget) {
        const f32 l = std::sqrt(r->powerAim.x * r->powerAim.x + r->powerAim.y * r->powerAim.y + r->powerAim.z * r->powerAim.z);
        if (l >= 1e-6f) r->powerAim = pvScale(r->powerAim, 1.0f / l);  // a zero aim stays as it is
    }
    const bool aimTurns = (playerIsTargeting() && !playerAimButtonMode()) || (r->powerTarget && playerAimButtonMode());
    const u32 blocked = PLAYER_MOVE_LADDER | PLAYER_MOVE_HANG | PLAYER_MOVE_WALK_TO | PLAYER_MOVE_CUPBOARD |
                        PLAYER_MOVE_CONSOLE | PLAYER_MOVE_TERMINAL | PLAYER_MOVE_READING | PLAYER_MOVE_DEAD;
    const bool aimHeld = (ctrlButtonsHeld(static_cast<i32>(r->controller)) & r->controlMap.action[0]) != 0;
    if (aimTurns && aimHeld && !(r->moveMode & blocked) && !(r->flags & PLAYER_FLAG_DOOR) &&
        !playingAny(p, ANIMS_NO_AIM_TURN)) {
        const Vector3 aim = r->powerTarget ? r->powerAim : r->targetAim;
        f32 yaw = std::atan2(aim.x, aim.z) * RAD_TO_DEG;
        f32 pitch = std::asin(aim.y < -1.0f ? -1.0f : (aim.y > 1.0f ? 1.0f : aim.y)) * RAD_TO_DEG;
        if (playerIsTelekinesisActive(r)) {
            const f32 g = r->holdDistance;
            f32 t = 1.5f * g * g;
            if (std::sqrt(stick[0] * stick[0] + stick[1] * stick[1]) > 0.01f || t >= 1.0f) t = 1.0f;
            yaw = r->facing + shortestDeg(yaw - r->facing) * t;
            pitch = r->aimPitch + shortestDeg(pitch - r->aimPitch) * t;
        }
        r->facing = yaw;
        r->aimPitch = shortestDeg(pitch);
    }
    const f32 h = r->facing * MATHS_DEG_TO_RAD, a0 = h0 * MATHS_DEG_TO_RAD;
    const f32 m[2] = {std::sin(a0) * mag, std::cos(a0) * mag};
    const f32 dir[2] = {std::sin(h), std::cos(h)};
    const f32 f = m[0] * dir[0] + m[1] * dir[1];
    const f32 rx = m[0] - f * dir[0], rz = m[1] - f * dir[1];
    stick[0] = f;
    stick[1] = std::sqrt(rx * rx + rz * rz) * (shortestDeg(r->facing - h0) > 0.0f ? 1.0f : -1.0f);
}

// Peeking out of a cupboard or at a door: the facing stays within 45 degrees of the peek
// direction; when that direction changes the body turns 0.3 of the way to it.
void peekLimits(PlayerRecord* r) {
    PropRecord* p = r->chrProp;
    const bool peeking = (r->moveMode == PLAYER_MOVE_CUPBOARD && r->cupboardState == 2) ||
                         ((r->flags & PLAYER_FLAG_DOOR) && r->peekState == 2);
    if (!peeking || !p) return;
    if (std::fabs(r->peekDir - r->lastPeekDir) <= 0.05f) {
        const f32 d = shortestDeg(r->facing - r->peekDir);
        if (std::fabs(d) >= 45.001f) {
            r->facing = r->peekDir + (d > 0.0f ? 45.0f : -45.0f);
            r->turnAngle = p->yaw;
            r->lookOutput[0] = r->lookOutput[1] = 0.0f;
        }
    } else {
        p->yaw = wrap360(p->yaw + shortestDeg(r->peekDir - p->yaw) * 0.3f);
        r->facing = r->turnAngle = p->yaw;
    }
    r->lastPeekDir = r->peekDir;
}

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
    if (r->moveMode != PLAYER_MOVE_WALK_TO) playerCompleteInteraction();
    if (r->moveMode == PLAYER_MOVE_WALK_TO || playerActionRequestPending()) return;
    const f32 dt = gameTicksF;
    PropRecord* p = r->chrProp;
    const ChrRecord* c = chrRecordOf(p);
    const bool firstPerson = (r->flags & PLAYER_FLAG_FIRST_PERSON_AIM) != 0;
    if (r->moveMode == PLAYER_MOVE_CONSOLE || (firstPerson && !(r->moveMode & MODES_FIRST_PERSON_LOOK_OFF)))
        firstPersonLook(r, look, turnOut);
    const bool console = r->moveMode == PLAYER_MOVE_CONSOLE;
    WatcherRecord* watcher = console ? propWatcherOf(propWatcherHeldBy(p)) : nullptr;
    if (console) {
        // A watcher whose definition has no lens point, or is marked slow, turns at a quarter
        // of the look; the others do not turn from the console.
        stick[0] = stick[1] = 0.0f;
        const u32 defFlags = watcher ? propDefGetFlags(watcher->prop->def) : 0;
        const f32 k = !(defFlags & WATCHER_DEF_LENS) || (defFlags & WATCHER_DEF_SLOW) ? 0.25f : 0.0f;
        turnOut[0] *= k;
        turnOut[1] *= k;
    }
    // A power in use that holds the look (healing, the blast) holds the body still too.
    if (playerIsPowerInUse(r)) {
        const PsiPowerDef* def = psiPowerDef(r->psi.power);
        if (def && (def->flags & PSI_DEF_HOLD_LOOK)) stick[0] = stick[1] = 0.0f;
    }
    const f32 fade = gameOverControlScale();
    if (fade != 1.0f) {
        stick[0] *= fade;
        stick[1] *= fade;
        turnOut[0] *= fade;
        turnOut[1] *= fade;
    }
    if (console) {
        if (watcher) turnWatcher(r, watcher, turnOut, dt);
        r->aimPitch = clampf(r->aimPitch, -PITCH_LIMIT, PITCH_LIMIT);
        return;
    }
    if (!(r->moveMode & MODES_NO_THIRD_PERSON) && firstPerson) {
        r->turnRamp += (1.0f - r->turnRamp) * 0.3f;
        const CameraRecord* view = playerGetView(r);
        const f32 fov = view && view->fov > 0.0f ? view->fov / 60.0f : 1.0f;
        r->facing += fov * playerFpAimRateX() * r->turnRamp / 60.0f * turnOut[0] * dt;
        // A set-up that levels the view brings a returning pitch back to level, then frees it.
        if (r->aimPitchState == 2 && view && view->setupLevelsPitch && cameraStyle(r) != 1) {
            r->aimPitch -= dt * r->aimPitch * 0.05f;
            if (std::fabs(r->aimPitch) < 0.5f) r->aimPitchState = 1;
        } else {
            r->aimPitch += fov * playerFpAimRateY() / 60.0f * turnOut[1] * dt;
        }
        r->facing = wrap360(r->facing);
    } else if (!(r->moveMode & MODES_NO_THIRD_PERSON)) {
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
        if (firstPerson || (c && c->weapon != 0 && r->aiming && r->aimHold)) mag = 0.0f;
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
            ladderStick(r, stick, mag);
        } else if (!(r->flags & PLAYER_FLAG_COVER)) {
            const bool cupboard = r->moveMode == PLAYER_MOVE_CUPBOARD && r->cupboardState != 3;
            if (!(r->scopeAim && playerIsTargeting()) && !playerInStrafeMode() && !cupboard) {
                stick[0] = mag;
                stick[1] = 0.0f;
            }
        } else {
            playerSteerCover(stick);
        }
        if (playerInStrafeMode() && !(r->flags & 0x1a0u)) strafe(r, stick, mag);
        if (r->aiming && !playerIsTargeting()) {
            const u32 code = r->controlMap.action[GUN_ROTATION_AXIS];
            const f32 v = code >= 1 && code <= 4 ? ctrlAxis(static_cast<i32>(r->controller), static_cast<i32>(code)) : 0.0f;
            const f32 k = tuning("tp_gunrot", "2.");
            if (v > 0.1f) r->facing -= (std::fabs(v) - 0.1f) * 1.1111112f * dt * 6.0f * k;
            else if (v < -0.1f) r->facing -= (std::fabs(v) - 0.1f) * 1.1111112f * dt * -6.0f * k;
        }
        if (playerInActionAnim() && p && !currentAny(p, ANIMS_TURN_IN_ACTION)) r->facing = r->prevFacing;
        if ((r->flags & PLAYER_FLAG_CRAWL) && std::fabs(shortestDeg(r->facing - r->turnAngle)) >= 45.0f)
            stick[0] = stick[1] = 0.0f;
        turnOut[0] = shortestDeg(r->facing - r->prevFacing);
        turnOut[1] = 0.0f;
    }
    if (r->moveMode == PLAYER_MOVE_HELD_B) r->aimPitch = clampf(r->aimPitch, HELD_PITCH_MIN, HELD_PITCH_MAX);
    else r->aimPitch = clampf(r->aimPitch, -PITCH_LIMIT, PITCH_LIMIT);
    peekLimits(r);
    postureFactors(r, stick);
}
