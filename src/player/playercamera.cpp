// The player's third-person camera: the focus point that trails the character, the choice of
// the view's camera set-up each tick (follow, close, fixed, aim), the aim camera's orbit values
// from the look stick, the root-following focus on ladders and the cover look offsets.
#include "player/player.h"
#include "player/playeranim.h"
#include "player/playercamera.h"
#include "player/playerint.h"
#include "player/playertk.h"
#include "player/psi.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "camera/camzone.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/gamesetup.h"
#include "core/time.h"
#include "core/view.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "world/move.h"

#include <cmath>

namespace {

// Rows of the camera set-up table, passed to camSetSetupIndex and compared by address in isSetup.
// SETUP_FOLLOW also serves first person, the door peek and the view out of a cupboard, so finding
// it on the view does not mean a trailing camera.
constexpr u32 SETUP_FOLLOW = 0, SETUP_CLOSE = 3, SETUP_FIXED = 6, SETUP_AIM = 7;
constexpr u32 MODE_FIXED_LOOK = 23, MODE_AIM = 24;
constexpr u32 ANIMFLAG_BODY_DRIVEN = 0x20000000;
constexpr u32 ANIMFLAG_FOCUS_TRACK = 0x40000;
constexpr u32 FLAG_FIRST_PERSON = 0x2000000;
constexpr u32 SURFACE_SLIDE = 0x20, SURFACE_COVER_CLOSE = 0x200;
// The height of the focus above the feet: 1.0 crouched in cover, 1.7 otherwise. At 0.0466667 a
// tick the 0.7 between them takes 15 ticks, a quarter of a second at 60 ticks a second.
constexpr f32 FOCUS_LOW = 1.0f, FOCUS_HIGH = 1.7f, FOCUS_STEP = 0.046666667f;

// Ticks counted per controller by playerUpdateCameraSetup. A controller number of PLAYER_MAX or
// more shares slot 0, both when writing here and when reading in playerCameraTime.
i32 s_cameraTime[PLAYER_MAX];

// The ready stance is the record's aiming word (a raised weapon or power hand); word 66 of the
// controls block is the control style, which the record's reset sets to 1 ("aiming strafes").
bool readyStance(const PlayerRecord* r) { return r->aiming != 0; }

const WallEdge* surfaceOf(const PlayerRecord* r) { return static_cast<const WallEdge*>(r->edge.get()); }

// The control map entry must hold an axis code from 1 to 4. Any other code, such as a button mask
// of 0x10, reads as a centred stick instead of reaching ctrlAxis.
f32 axisOf(const PlayerRecord* r, u32 entry) {
    const u32 code = r->controlMap.action[entry];
    return code >= 1 && code <= 4 ? ctrlAxis(static_cast<i32>(r->controller), static_cast<i32>(code)) : 0.0f;
}

bool isSetup(const CameraRecord* v, u32 row) { return v->setup.get() == camSetupAddress(row); }

// The wanted (zone) set-up of the view, when it is not the current one.
void applyWanted(PlayerRecord* r, CameraRecord* v) {
    // Leaving early when the zone's set-up is already in use keeps the same set-up from being
    // applied again every tick.
    if (!v->zoneSetup || v->zoneSetup.get() == v->setup.get()) return;
    // Leaving the close camera drops a pending reset, so playerUpdateCameraFocus eases the focus
    // on from where it is instead of snapping it to the player.
    if (isSetup(v, SETUP_CLOSE)) r->cameraReset = 0;
    camApplySetup(v, v->zoneSetup, r->chrProp);
}

// The share of the action animation played on the track that drives the focus; false when
// neither track carries the focus flag.
bool actionProgress(PropRecord* p, f32* t) {
    const ModelInstance* m = p ? p->model : nullptr;
    if (!m) return false;
    const AnimTrack* track = nullptr;
    // Track B is asked first and wins when both tracks carry the flag.
    if (m->trackB.animId && (animGetFlags(static_cast<i32>(m->trackB.animId)) & ANIMFLAG_FOCUS_TRACK)) track = &m->trackB;
    else if (m->trackA.animId && (animGetFlags(static_cast<i32>(m->trackA.animId)) & ANIMFLAG_FOCUS_TRACK)) track = &m->trackA;
    if (!track) return false;
    // An animation without data or with no length counts as finished, which puts the focus at the
    // end of the path. Time 12 of a duration of 48 gives 0.25.
    const AnimData* d = animGetData(static_cast<i32>(track->animId));
    *t = d && d->duration > 0.0f ? track->time / d->duration : 1.0f;
    if (*t < 0.0f) *t = 0.0f;
    if (*t > 1.0f) *t = 1.0f;
    return true;
}

}  // namespace

// Moves the focus towards the character's position plus track A's root travel, by a tenth of the
// gap per call. A gap of 0.5 closes by 0.05 in the first call and falls under 0.02 after 31 calls
// if the root stands still.
void playerFollowRootFocus(PlayerRecord* player, f32* focus) {
    PropRecord* p = player ? player->chrProp.get() : nullptr;
    if (!p || !focus) return;
    f32 target[3] = {p->position[0], p->position[1], p->position[2]};
    if (const ModelInstance* m = p->model)
        for (i32 k = 0; k < 3; ++k) target[k] += m->trackA.rootDelta[k];
    const f32 d[3] = {target[0] - focus[0], target[1] - focus[1], target[2] - focus[2]};
    // Under 0.02 the focus jumps onto the target, because steps of a tenth would come ever nearer
    // without arriving.
    if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) >= 0.02f) {
        for (i32 k = 0; k < 3; ++k) focus[k] += d[k] * 0.1f;
    } else {
        for (i32 k = 0; k < 3; ++k) focus[k] = target[k];
    }
}

// Works out the catch-up rate and eases the focus height first, then takes the first case that
// holds: following an action, a reset, a ladder, or the ordinary trailing. The height is eased
// before the early returns so that it keeps moving in each of those cases.
void playerUpdateCameraFocus(PlayerRecord* r) {
    CameraRecord* v = r ? playerGetView(r) : nullptr;
    if (!v) return;
    const f32 dt = gameTicksF / 60.0f;
    const CameraRecord* active = currentCamera ? currentCamera : v;
    const f32 dx = r->pos.x - active->position.x, dy = r->pos.y - active->position.y, dz = r->pos.z - active->position.z;
    const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The share of the gap closed this time, falling with the camera's distance. At one tick and
    // distance 2.5 it is 30 / 2.5 / 60 = 0.2. Up to 0.5 it is a full 1 per tick, which also keeps
    // a zero distance out of the division. The clamp that follows stops a long tick from
    // overshooting the target.
    f32 rate = !(d > 0.5f) ? 2.0f * 30.0f * dt : 30.0f / d * dt;
    rate = rate < 0.0f ? 0.0f : (rate > 1.0f ? 1.0f : rate);

    const bool coverCrouch = (r->flags & PLAYER_FLAG_COVER) && (r->flags & PLAYER_FLAG_CROUCH);
    const f32 step = gameTicksF * FOCUS_STEP;
    if (coverCrouch) r->focusHeight = r->focusHeight - step < FOCUS_LOW ? FOCUS_LOW : r->focusHeight - step;
    else r->focusHeight = r->focusHeight + step > FOCUS_HIGH ? FOCUS_HIGH : r->focusHeight + step;

    f32* focus = &r->focusPoint.x;
    f32& offset = r->actionStart.y;  // between actions: the focus's carried vertical offset
    if (v->flags & PLAYER_CAM_FOLLOWS_ACTION) {
        PropRecord* p = r->chrProp;
        const AnimTrack* t = p && p->model ? animCurrentTrack(p) : nullptr;
        const bool bodyDriven = t && (animGetFlags(static_cast<i32>(t->animId)) & ANIMFLAG_BODY_DRIVEN);
        // Once the action is over, or when the player crawls or the animation is body driven,
        // control drops to the hand-over below, which clears the follow flag.
        if (playerInActionAnim() && !(r->flags & PLAYER_FLAG_CRAWL) && !bodyDriven) {
            if (r->flags & PLAYER_FLAG_LADDER) {
                playerFollowRootFocus(r, focus);
                return;
            }
            f32 share = 0.0f;
            // The focus runs along the straight line from actionStart to actionEnd by the share
            // played, and waits at the start while no track carries the focus flag. With a share
            // of 0.25, heights 0 and 2 and a focus height of 1.7, it sits at 0.5 + 1.7 = 2.2.
            const bool moving = actionProgress(p, &share);
            const Vector3 a = r->actionStart, b = r->actionEnd;
            r->focusPoint = moving ? Vector3{a.x + (b.x - a.x) * share, a.y + (b.y - a.y) * share, a.z + (b.z - a.z) * share}
                                   : a;
            r->focusPoint.y += r->focusHeight;
            r->cameraReset = 0;
            return;
        }
        // Carries over the height the focus has at the end of the action, so the view does not
        // jump when ordinary trailing resumes. A focus at 3.2 over feet at 1.0 with height 1.7
        // leaves an offset of 0.5. This overwrites actionStart.y, so it must wait until the action
        // path is no longer read.
        offset = r->focusPoint.y - r->pos.y - r->focusHeight;
        v->flags &= ~PLAYER_CAM_FOLLOWS_ACTION;
    }
    // A reset places the focus at once, without easing. It is tested before the ladder case, so a
    // reset works there too.
    if (r->cameraReset) {
        r->focusPoint = {r->pos.x, r->pos.y + offset + r->focusHeight, r->pos.z};
        r->cameraReset = 0;
        return;
    }
    if (r->flags & PLAYER_FLAG_LADDER) {
        playerFollowRootFocus(r, focus);
        return;
    }
    // In cover the offset carried over from the last action is left out, and the focus eases to
    // the plain focus height.
    const f32 target[3] = {r->pos.x, r->pos.y + r->focusHeight + ((r->flags & PLAYER_FLAG_COVER) ? 0.0f : offset), r->pos.z};
    for (i32 k = 0; k < 3; ++k) focus[k] += rate * (target[k] - focus[k]);
}

void playerUpdateCameraFocus() { playerUpdateCameraFocus(currentPlayer); }

void playerInitViewport(u32, Viewport* vp) {
    if (!vp) return;
    constexpr f32 b = 8355841.0f - 32767.0f;
    viewSetDepth(vp, b, -b, 256.0f);
    // The right and bottom arguments are the last column and row: a 1280 by 720 screen passes 1279
    // and 719.
    viewSetRect(vp, 0, 0, dlScreenWidth() - 1, dlScreenHeight() - 1);
}

void playerAimCamera() {
    PlayerRecord* r = currentPlayer;
    CameraRecord* v = r ? playerGetView(r) : nullptr;
    if (!v) return;
    const f32 ticks = static_cast<f32>(camFrameTicks());
    const f32 k = ticks * 0.25f;
    camSetMode(v, MODE_AIM);
    camSetSetupIndex(v, SETUP_AIM, r->chrProp);
    const f32 inv = playerLookInverted() ? -1.0f : 1.0f;
    const i32 pad = static_cast<i32>(r->controller);
    // With the button of map entry 0 held, the stick shifts the aim framing; without it, the stick
    // goes into the last two parameters as yaw and pitch steps. Full yaw for one tick gives -0.6
    // in the first case and, when camFrameTicks is 1, -0.3 in the second.
    if (ctrlButtonsHeld(pad) & r->controlMap.action[0]) {
        const f32 yaw = axisOf(r, 57) * (gameTicksF * 0.5f) * -1.2f;
        const f32 pitch = axisOf(r, 56) * inv * k;
        const ChrRecord* c = chrRecordOf(r->chrProp);
        // With empty hands, no telekinesis and no attack target, the stick's pitch drives the
        // framing; otherwise the height of the held object does. A missing character record counts
        // as no weapon.
        const bool bare = (!c || c->weapon == 0) && !playerIsTelekinesisActive(r) && !psiAttackHasTarget(r);
        f32 t, lift;
        if (bare) {
            t = pitch;
            lift = pitch * -0.3f;
        } else {
            t = playerTkHoldHeight(r);
            lift = t * -0.1f;
        }
        // Clamped after lift was derived, so a positive t still lifts but no longer changes the
        // angle. With t = 0.25 from the stick, lift is -0.075 and the t * 40 term is 0; with t =
        // -0.25 that term adds 10.
        if (t >= 0.0f) t = 0.0f;
        camSetAimParams(v, 2.2f, 0.5f, 15.0f, 12.5f, 0.0f, 20.0f, yaw * 20.0f - t * 40.0f + 12.5f, 0.0f, 0.0f, lift);
    } else {
        const f32 yaw = axisOf(r, 57) * k * -1.2f;
        const f32 pitch = axisOf(r, 56) * inv * k * -0.6f;
        camSetAimParams(v, 2.5f, 0.5f, 10.0f, 0.0f, 1.0f, k * 26.0f, 0.0f, 0.0f, yaw, pitch);
    }
}

// A chain of cases in order of priority: the first that matches sets the camera and returns, so
// moving a branch changes which camera wins. Branches that return without a call leave the view on
// its present set-up.
void playerUpdateCameraSetup() {
    PlayerRecord* r = currentPlayer;
    CameraRecord* v = r ? playerGetView(r) : nullptr;
    // While the intro cameras run they hold the view; the intro's end hands it back.
    const bool intro = (g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO) != 0;
    if (!v || (v->flags & CAM_FLAG_OBJECT_VIEW) || intro || vmIsCutsceneRunning() || !playerNotClimbingOff()) return;
    PropRecord* body = r->chrProp;
    const i32 slot = static_cast<i32>(r->controller) < PLAYER_MAX ? static_cast<i32>(r->controller) : 0;
    s_cameraTime[slot] += gameTicks;
    // Runs before the console and cutscene modes return, so the zone is still tracked while those
    // modes keep the camera as it is.
    camUpdateZoneForTarget(v, body);
    if (r->moveMode == PLAYER_MOVE_CONSOLE || r->moveMode == PLAYER_MOVE_CUTSCENE) return;
    const bool firstPerson = (r->flags & FLAG_FIRST_PERSON) != 0;
    const bool holding = (r->flags & (PLAYER_FLAG_SHIELD | PLAYER_FLAG_CARRY)) != 0;
    // First person is left to its own branch below, and a shield or a carried body keeps the
    // player out of this one even while the look latch is set.
    if (!firstPerson && (r->lookLatch || (r->flags & PLAYER_FLAG_CRAWL)) && !holding) {
        camSetSetupIndex(v, SETUP_FOLLOW, body);
        return;
    }
    if (r->moveMode == PLAYER_MOVE_READING || r->moveMode == PLAYER_MOVE_TERMINAL) {
        camSetMode(v, MODE_FIXED_LOOK);
        camSetSetupIndex(v, SETUP_FIXED, body);
        return;
    }
    const bool cover = (r->flags & PLAYER_FLAG_COVER) != 0;
    if (firstPerson && !cover && r->moveMode != PLAYER_MOVE_CUPBOARD) {
        // The eye set-up may already be the view's (a room without camera zones shows the body
        // through it): set up afresh, it marks the player as aiming through the eye.
        if (isSetup(v, SETUP_FOLLOW) && !(r->flags & PLAYER_FLAG_FIRST_PERSON_AIM)) v->flags |= CAM_FLAG_FORCE_APPLY;
        camSetSetupIndex(v, SETUP_FOLLOW, body);
        return;
    }
    if ((r->flags & PLAYER_FLAG_DOOR) && r->peekState == 2) {
        camSetSetupIndex(v, SETUP_FOLLOW, body);
        return;
    }
    // Inside a cupboard the eye looks out of it: the room's zone camera must not take the view
    // back in the same tick.
    if (r->moveMode == PLAYER_MOVE_CUPBOARD && r->cupboardState == 2 && !playerIsProjectionBody(r)) {
        camSetSetupIndex(v, SETUP_FOLLOW, body);
        return;
    }
    // While an aligned action is requested but not yet under way, the present set-up is held.
    if (playerActionRequestPending()) return;
    const bool ready = readyStance(r);
    const WallEdge* surface = surfaceOf(r);
    // Away from cover, and with no edge or one that names no camera of its own, the order is
    // ladder, slide, then zone or aim camera.
    if (!cover && (!surface || surface->cameraSetup == 0)) {
        if (r->moveMode == PLAYER_MOVE_LADDER) {
            // Getting onto the ladder camera drops a pending reset, so the focus eases to the
            // climbing root instead of snapping.
            if (!isSetup(v, SETUP_CLOSE)) r->cameraReset = 0;
            camSetSetupIndex(v, SETUP_CLOSE, body);
            return;
        }
        if ((r->flags & PLAYER_FLAG_FALLING) && surface && (surface->flags & SURFACE_SLIDE)) {
            camSetSetupIndex(v, SETUP_CLOSE, body);
            return;
        }
        if (!ready) applyWanted(r, v);
        else playerAimCamera();
        return;
    }
    if (!cover && ready) {
        playerAimCamera();
        return;
    }
    // Aiming from cover takes the close camera, except at walls flagged SURFACE_COVER_CLOSE, which
    // go on to the zone's set-up below.
    if (cover && ready && (!surface || !(surface->flags & SURFACE_COVER_CLOSE))) {
        camSetSetupIndex(v, SETUP_CLOSE, body);
        return;
    }
    if (v->zoneSetup) camApplySetup(v, v->zoneSetup, body);
}

void playerChooseCameraSetup() { playerUpdateCameraSetup(); }

i32 playerCameraTime(const PlayerRecord* player) {
    const i32 slot = player && player->controller < PLAYER_MAX ? static_cast<i32>(player->controller) : 0;
    return s_cameraTime[slot];
}

// Eases the camera's cover look towards half the look stick while the player aims and leans from
// cover, and back to zero otherwise. Nothing moves while gameTicks is 0.
void playerUpdateCoverLook(const f32* look) {
    PlayerRecord* r = currentPlayer;
    CameraRecord* v = currentCamera;
    if (!r || !v || gameTicks == 0 || !look) return;
    const bool leaning = r->cornerPeekKind != 0 || (r->flags & PLAYER_FLAG_AIM_POSTURE);
    f32 target[2] = {0.0f, 0.0f}, rate = 0.1f;
    if ((r->flags & PLAYER_FLAG_COVER) && readyStance(r) && leaning && !playerInventoryOpen()) {
        target[0] = look[0] * 0.5f;
        target[1] = look[1] * 0.5f;
        rate = 0.05f;
    }
    // With a look of 0.8 the target is 0.4, and the first call moves from 0 to 0.02. Letting go at
    // 0.4 returns faster, to 0.36 after one call.
    for (i32 k = 0; k < 2; ++k) v->coverLook[k] += (target[k] - v->coverLook[k]) * rate;
    v->coverLookWord = 0;
}
