// The two sticks of the current player, once per tick before movement: the look and move
// vectors, the look latch, the weapon's sway while aiming and the aim basis; and the
// strafe-mode test and the first-person turn rates of the aiming code.
#include "player/player.h"
#include "player/playercamera.h"
#include "player/playerint.h"

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "props/prop.h"

#include <cmath>

namespace {

constexpr u32 MODE_NO_STICKS_A = 0x400, MODE_NO_STICKS_B = 0x8000;
constexpr i32 CRAWL_START_TICKS = 25;
constexpr f32 DEAD_ZONE = 0.25f;
constexpr u32 FLAG_FIRST_PERSON = 0x2000000;
constexpr u32 FLAG2_POWER_AIM = 0x8000;
constexpr u32 STYLE_WORD = 66;

u32 s_invertLook;

f32 axis(const PlayerRecord* r, u32 entry) { return playerControlAxis(r, entry); }

// Reads the axis bound to a map entry directly. Only codes 1 to 4 count as axes, so an entry bound
// to anything else reads as a centred stick.
f32 rawAxis(const PlayerRecord* r, u32 entry) {
    const u32 code = r->controlMap.action[entry];
    return code >= 1 && code <= 4 ? ctrlAxis(static_cast<i32>(r->controller), static_cast<i32>(code)) : 0.0f;
}

bool controlStyleAims(const PlayerRecord* r) { return r->controlsBlock && (r->controlsBlock.get()[STYLE_WORD] & 1u); }

// A vector whose squared length is 1e-7 or less stays as it is, which avoids dividing by zero.
void normalise(Vector3* v) {
    const f32 l2 = v->x * v->x + v->y * v->y + v->z * v->z;
    if (l2 > 1e-7f) *v = pvScale(*v, 1.0f / std::sqrt(l2));
}

}  // namespace

void playerSetLookInversion(u32 on) { s_invertLook = on; }
u32 playerLookInverted() { return s_invertLook; }

// The outputs are zeroed first, so a missing player or a mode that blocks the sticks yields
// centred sticks; a blocked mode also clears rawMoveStick.
void playerReadSticks(f32 look[2], f32 move[2]) {
    look[0] = look[1] = move[0] = move[1] = 0.0f;
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    const bool none = r->moveMode == MODE_NO_STICKS_A || r->moveMode == MODE_NO_STICKS_B ||
                      ((r->flags & PLAYER_FLAG_CRAWL) && r->proneTimer < CRAWL_START_TICKS) ||
                      r->moveMode == PLAYER_MOVE_BODY_LEFT;
    if (!none) {
        if (r->flags & PLAYER_FLAG_FIRST_PERSON_AIM) {
            // Counts down in seconds at 60 ticks each, held within 0 to 1. With the latch set,
            // vertical look stays zero until it runs out: 0.5 lasts 30 ticks.
            r->aimSettleTime -= static_cast<f32>(gameTicks) / 60.0f;
            r->aimSettleTime = r->aimSettleTime < 0.0f ? 0.0f : (r->aimSettleTime > 1.0f ? 1.0f : r->aimSettleTime);
            // Without the latch, entry 49 turns the view instead of feeding move[1] as it does in
            // third person, so look[1] and move[1] stay zero.
            if (!r->lookLatch) {
                look[0] = -axis(r, 49);
                move[0] = axis(r, 48);
            } else {
                const i32 pad = static_cast<i32>(r->controller);
                // The dead zone is lifted for the four raw reads, because firstPersonLook applies
                // its own. It must be restored after the last read, or later reads of this pad
                // would run without one.
                ctrlSetDeadZone(pad, 0.0f);
                look[0] = -rawAxis(r, 57);
                look[1] = r->aimSettleTime > 0.0f ? 0.0f : rawAxis(r, 56);
                move[0] = rawAxis(r, 54);
                move[1] = rawAxis(r, 55);
                ctrlSetDeadZone(pad, DEAD_ZONE);
                if (s_invertLook) look[1] = -look[1];
            }
            if (currentCamera) currentCamera->coverLook[0] = currentCamera->coverLook[1] = 0.0f;
        } else {
            const bool strafeLook = playerInStrafeMode() && !(r->flags & PLAYER_FLAG_COVER) &&
                                    r->moveMode != PLAYER_MOVE_CUPBOARD;
            if (!strafeLook) {
                look[0] = axis(r, 51);
                look[1] = axis(r, 50);
            }
            move[0] = axis(r, 48);
            move[1] = axis(r, 49);
            // Inversion comes before playerUpdateCoverLook so that the cover look receives the
            // inverted value.
            if (s_invertLook) look[1] = -look[1];
            if (!ctrlAllConsumed(static_cast<i32>(r->controller))) playerUpdateCoverLook(look);
        }
    }
    r->rawMoveStick[0] = move[0];
    r->rawMoveStick[1] = move[1];
}

u32 playerUpdateLookLatch() {
    PlayerRecord* r = currentPlayer;
    if (!r) return 0;
    // The order sets the priority: the first-person flag wins over cover, ladder, hang and action
    // animations, and crawling sets the latch only when none of those apply.
    if (r->flags & FLAG_FIRST_PERSON) r->lookLatch = 1;
    else if ((r->flags & (PLAYER_FLAG_COVER | PLAYER_FLAG_LADDER | PLAYER_FLAG_HANG)) || playerInActionAnim()) r->lookLatch = 0;
    else r->lookLatch = (r->flags & PLAYER_FLAG_CRAWL) ? 1u : 0u;
    return r->lookLatch;
}

void playerUpdateAimSway() {
    PlayerRecord* r = currentPlayer;
    if (!r || !r->aiming || gameTicks == 0) return;
    const f32 ticks = static_cast<f32>(gameTicks);
    f32 target = (r->flags & PLAYER_FLAG_CROUCH) ? 0.5f : 0.7f;
    // Crawling counts as moving at almost any distance; otherwise the threshold grows with the
    // ticks elapsed, about 0.13 for two.
    const bool moving = (r->flags & PLAYER_FLAG_CRAWL) ? r->moveDist > 0.001f : r->moveDist > ticks * 0.06666667f;
    if (moving) target += 0.6f;
    if (playerScopedGun()) target -= 0.6f;
    // Crouching still with a scoped gun gives 0.5 - 0.6 = -0.1, which becomes no sway; standing
    // and moving without a scope gives 1.3.
    if (target < 0.0f) target = 0.0f;
    // Each call closes 3 percent of the gap to the target, so sway builds and fades gradually:
    // from 0 towards 0.7 the first step is 0.021.
    r->swayAmplitude = r->swayAmplitude * 0.97f + target * 0.029999971f;
    // The phases are in degrees and advance at 2 to 3, so the aim traces a loop rather than a
    // straight line. A larger amplitude also sways faster.
    r->swayPhase[0] += ticks * r->swayAmplitude * 2.0f;
    r->swayPhase[1] += ticks * r->swayAmplitude * 3.0f;
    r->swayYaw = std::sin(r->swayPhase[0] * MATHS_DEG_TO_RAD) * r->swayAmplitude * 0.6f;
    r->swayPitch = std::sin(r->swayPhase[1] * MATHS_DEG_TO_RAD) * r->swayAmplitude * 0.8f;
}

void playerUpdateAimBasis() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    const PropRecord* p = r->chrProp;
    f32 yaw = r->facing, pitch = r->aimPitch;
    // With the latch off, the aim follows the body's drawn yaw plus the sway; with it on, it
    // follows facing and aimPitch exactly.
    if (!r->lookLatch && p) {
        yaw = p->yaw + r->swayYaw;
        pitch = r->aimPitch + r->swayPitch;
    }
    yaw *= MATHS_DEG_TO_RAD;
    pitch *= MATHS_DEG_TO_RAD;
    const Vector3 f = {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
    // At yaw 0 and pitch 0 forward is +z, right is +x and up is +y. Right has length cos(pitch)
    // before it is normalised.
    Vector3 right = {f.z, 0.0f, -f.x};
    normalise(&right);
    Vector3 up = {f.y * right.z - f.z * right.y, f.z * right.x - f.x * right.z, f.x * right.y - f.y * right.x};
    normalise(&up);
    r->lookDir = f;
    r->aimRight = right;
    r->aimUp = up;
}

u32 playerAimButtonMode() {
    const PlayerRecord* r = currentPlayer;
    if (!r || !controlStyleAims(r) || (r->flags & (PLAYER_FLAG_FIRST_PERSON_AIM | PLAYER_FLAG_CRAWL))) return 0;
    return (ctrlButtonsHeld(static_cast<i32>(r->controller)) & r->controlMap.action[0]) ? 1u : 0u;
}

u32 playerInStrafeMode() {
    const PlayerRecord* r = currentPlayer;
    if (!r) return 0;
    // A power target or power aim decides alone, without consulting the aim button.
    if (r->powerTarget || (r->flags2 & FLAG2_POWER_AIM)) return playerCanUsePowers(r) ? 0u : 1u;
    return playerAimButtonMode();
}

f32 playerFpAimRateX() {
    const PlayerRecord* r = currentPlayer;
    const f32 k = 1.0f - playerGetZoom();
    // While aiming, zoom slows the turn rate linearly down to a quarter: zoom 0.6 gives 0.4 * 0.75
    // + 0.25 = 0.55.
    return g_playerAimRateX * (r && r->aiming && k < 1.0f ? k * 0.75f + 0.25f : 1.0f);
}

f32 playerFpAimRateY() {
    const PlayerRecord* r = currentPlayer;
    const f32 k = 1.0f - playerGetZoom();
    return g_playerAimRateY * (r && r->aiming && k < 1.0f ? k * 0.75f + 0.25f : 1.0f);
}

f32 playerGetZoom() {
    const PlayerRecord* r = currentPlayer;
    const ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    if (!c || c->handA.gun < 0) return 0.0f;
    return playerScopedGun() ? r->scopeZoom : 0.0f;
}
