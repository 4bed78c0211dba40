// Third-person aim: the stored aim direction points at the target (or along the facing), and
// the look stick bends it by a bounded yaw and pitch whose sizes are tuning keys read every
// frame. While a power holds an object the vertical stick pulls it nearer or pushes it away.
#include "player/playeraim.h"

#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "frontend/optlook.h"
#include "fx/psifxmarks.h"
#include "platform/win32_cfg.h"
#include "player/player.h"
#include "player/playerint.h"
#include "player/playertk.h"
#include "player/psitarget.h"
#include "props/prop.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr u32 ENTRY_LOOK_VERTICAL = 50;
constexpr i32 AXIS_LOOK_X = 3;
constexpr f32 DEG_TO_RAD = 0.017453292f;

// Both are shared by every player and hold what the last update stored; an update for a player
// without a character leaves them as they were.
Vector3 s_aimOrigin = {0.0f, 0.0f, 0.0f};
f32 s_aimDistance = 10.0f;

// Reads the number at the start of the setting's text, so "1.f" gives 1; text with no number in
// front gives 0.
f32 key(const char* name, const char* fallback) { return std::strtof(cfgGet(name, fallback), nullptr); }

f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A positive angle lifts a vector that points along +z: (0, 0, 1) becomes (0, sin a, cos a).
Vector3 rotX(const Vector3& v, f32 a) {
    const f32 s = std::sin(a), c = std::cos(a);
    return {v.x, v.y * c + v.z * s, -v.y * s + v.z * c};
}
}  // namespace

const Vector3& playerAimOrigin() { return s_aimOrigin; }
f32 playerAimDistance() { return s_aimDistance; }

// Keeps the wanted distance within 5 units of the power target's present distance from the eye:
// with the target 12 away, 20 becomes 17. Without a target or eye the wanted value passes through.
// A target nearer than 5 gives a negative lower bound, which the caller raises to 1.
f32 psiClampHoldDistance(i32, const Vector3* eye, const Vector3*, f32 wanted) {
    PropRecord* t = playerGetPowerTarget(currentPlayer);
    if (!t || !eye) return wanted;
    const Vector3 c = {t->position[0] + t->centreOffset[0], t->position[1] + t->centreOffset[1],
                       t->position[2] + t->centreOffset[2]};
    const f32 d = pvLength(pvSub(c, *eye));
    return clampf(wanted, d - 5.0f, d + 5.0f);
}

void playerUpdateThirdPersonAim() {
    PlayerRecord* r = currentPlayer;
    PropRecord* body = r ? r->chrProp.get() : nullptr;
    ChrRecord* c = body ? chrRecordOf(body) : nullptr;
    if (!c) return;
    const Vector3 head = {c->headPos[0], c->headPos[1], c->headPos[2]};
    const f32 f = r->facing * DEG_TO_RAD;
    const Vector3 facing = {std::sin(f), 0.0f, std::cos(f)};
    PropRecord* t = playerGetPowerTarget(r);
    const bool search = (r->flags2 & PLAYER_FLAG2_TARGET_SEARCH) != 0;
    const bool cover = (r->flags & PLAYER_FLAG_COVER) != 0;

    // The base direction.
    Vector3 base = facing;
    s_aimOrigin = head;
    // The facing is used during telekinesis, and without a target unless the player searches from
    // cover. The other branch can therefore run with t null.
    if ((!t && (!search || !cover)) || playerIsTelekinesisActive(r)) {
        s_aimDistance = 10.0f;
    } else {
        // A search aims at the stored point; otherwise the target's focus replaces it, and the
        // point stays available for a later search.
        Vector3 point = r->lastTargetPoint;
        if (!search && t) fxPsiGetPropFocus(t, &point);
        r->lastTargetPoint = point;
        const Vector3 aim = pvSub(point, head);
        s_aimDistance = pvLength(aim);
        // A focus at the head point has no direction: the facing stands in.
        if (s_aimDistance >= 1e-6f) base = pvScale(aim, 1.0f / s_aimDistance);
    }

    const bool gun = playerHoldsGun(r);
    const bool inUse = playerIsPowerInUse(r) != 0;
    Vector3 result = base;
    // Zeroing the offsets here makes the next aim start from the base direction and not from the
    // last bend.
    if (!inUse && (!gun || !r->aiming)) {
        r->aimOffsetX = r->aimOffsetY = 0.0f;
    } else {
        const i32 pad = static_cast<i32>(r->controller);
        f32 x = -ctrlAxis(pad, AXIS_LOOK_X);
        f32 y = playerControlAxis(r, ENTRY_LOOK_VERTICAL);
        if (!(optInvertLook && gun)) y = -y;
        const f32 dt = gameTicksF;
        // Here the stick moves a stored position instead of giving the bend directly. A full push
        // takes 120 ticks to go from 0 to 1, and letting go keeps the position.
        if (playerIsTelekinesisActive(r) && cover && (r->flags & PLAYER_FLAG_AIM_POSTURE)) {
            r->cornerAim = clampf(r->cornerAim + x * dt * 0.008333334f, -1.0f, 1.0f);
            x = r->cornerAim;
        }
        const f32 aimX = gun ? key("tp_aim_x", "1.0") : key("tp_aim_x_tk", "1.0");
        const f32 clampX = gun ? key("tp_clamp_x", "1.0") : key("tp_clamp_x_tk", "1.0");
        const f32 aimY = key("tp_aim_y", "1.0"), clampY = key("tp_clamp_y", "1.0");
        const f32 settle = key("tp_timer", "0.2");
        key("tp_change", "1.f");
        // Stick input is dropped until the timer reaches the settle time, 12 ticks at the default
        // 0.2. The timer stops at 1, so a larger tp_timer would never let the stick through.
        if (r->aimOffsetTimer >= settle) {
            r->aimOffsetX += aimX * x;
            r->aimOffsetY += aimY * y;
        }
        r->aimOffsetTimer = clampf(r->aimOffsetTimer + dt / 60.0f, 0.0f, 1.0f);
        r->aimOffsetX = clampf(r->aimOffsetX, -clampX, clampX);
        r->aimOffsetY = clampf(r->aimOffsetY, -clampY, clampY);
        r->holdDistance -= y * dt * 0.4f;

        // Degrees of bend for an offset of 1. With a gun and a target it is the angle 1.5 units
        // take up at the target's distance, about 8.5 degrees at 10 units, so the bend narrows for
        // distant targets.
        f32 s = 30.0f;
        if (!gun) {
            s = cover ? 80.0f : 25.0f;
        } else if (t) {
            const Vector3 d = {t->position[0] - body->position[0], t->position[1] - body->position[1],
                               t->position[2] - body->position[2]};
            s = std::atan2(1.5f, pvLength(d)) / DEG_TO_RAD;
        }
        // The base is turned to heading 0 first because rotX pitches about the x axis; for a
        // player facing sideways it would otherwise roll the aim. Only a gun pitches.
        const f32 heading = std::atan2(base.x, base.z) / DEG_TO_RAD;
        Vector3 v = pvTurnByYaw(base, -heading);
        if (gun) v = rotX(v, s * r->aimOffsetY * DEG_TO_RAD);
        v = pvTurnByYaw(v, s * r->aimOffsetX);
        result = pvTurnByYaw(v, heading);
        if (inUse) {
            r->holdDistance = psiClampHoldDistance(body->room, &r->eye, &result, r->holdDistance);
            if (r->holdDistance < 1.0f) r->holdDistance = 1.0f;
        }
    }
    // playerTkHoldPoints multiplies this direction by holdDistance to place the held object, so
    // both must come from the same update.
    r->powerAim = result;
}
