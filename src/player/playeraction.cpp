// Aligned actions: code that wants a set piece (stepping into cover, a door, a ledge, a ladder
// rung) files a request; on the next locomotion tick the player gets into the start posture,
// the animation starts, and the end point and the correction are worked out so that root
// motion carries the body to exactly the requested point and facing while it plays.
#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/mathutil.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/floor.h"
#include "world/move.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr u32 REQ_END_XZ = 0x1, REQ_END_EXACT = 0x2, REQ_KEEP_GROUND = 0x4, REQ_SURFACE_UP = 0x8,
              REQ_SURFACE_DOWN = 0x10, REQ_SWEEP = 0x20, REQ_BLEND_SHORT = 0x80, REQ_BLEND_LONG = 0x100,
              REQ_STAND_UP = 0x200, REQ_GET_UP = 0x400, REQ_TURN = 0x1000, REQ_EDGE_TOP = 0x4000,
              REQ_TARGET_HEIGHT = 0x8000, REQ_CROUCH_FIRST = 0x20000, REQ_END_AT_MARKER = 0x80000,
              REQ_FILED = 0x80000000u;
constexpr u32 REQ_SURFACE = REQ_KEEP_GROUND | REQ_SURFACE_UP | REQ_SURFACE_DOWN;
constexpr u32 ANIMFLAG_HIGH_REFRESH = 0x6;  // high word: the pose is refreshed at the start

PropRecord* P(const PlayerRecord* r) { return r ? r->chrProp.get() : nullptr; }
bool playing(PropRecord* p, i32 id) { return p && animIsPlaying(p, id); }
u64 dominantFlags(PropRecord* p) {
    const AnimTrack* t = p && p->model ? animCurrentTrack(p) : nullptr;
    return t ? animGetFlags(static_cast<i32>(t->animId)) : 0;
}

void dropRequest(PlayerRecord* r) {
    r->actionAnim = 0;
    r->actionFlags = 0;
}

// The request cannot start this tick: under an uninterruptible animation it goes.
void cannotStart(PlayerRecord* r) {
    if (dominantFlags(P(r)) & PLAYER_ANIMFLAG_UNINTERRUPTIBLE) dropRequest(r);
}

// The start posture: false while the player is still getting into it.
bool startPosture(PlayerRecord* r, PropRecord* p) {
    ModelInstance* m = p->model;
    u32& fl = r->actionFlags;
    auto applyFacing = [&] {
        if (r->actionFacing != PLAYER_NO_FACING) r->facing = r->actionFacing;
    };
    if (r->flags & PLAYER_FLAG_GETTING_UP) {
        if ((playing(p, PLAYER_ANIM_CRAWL_TO_STAND) && !animHasFinished(m)) || animIsBlending(m)) return false;
        r->flags &= ~PLAYER_FLAG_GETTING_UP;
        fl &= ~(REQ_CROUCH_FIRST | REQ_GET_UP | REQ_STAND_UP);
        return true;
    }
    if (fl & (REQ_STAND_UP | REQ_GET_UP)) {
        applyFacing();
        if (r->flags & PLAYER_FLAG_CRAWL) {
            animPlay(p, PLAYER_ANIM_CRAWL_TO_STAND, 0.25f, 1.0f);
            r->flags |= PLAYER_FLAG_GETTING_UP;
            return false;
        }
        if (!(fl & REQ_STAND_UP)) {
            fl &= ~(REQ_STAND_UP | REQ_GET_UP);
            return true;
        }
        const i32 stand = static_cast<i32>(r->standAnims[playerIsHurt(r)]);
        if (playing(p, stand) && !animIsBlending(m)) {
            fl &= ~REQ_STAND_UP;
            return true;
        }
        const bool crouched = (r->flags & PLAYER_FLAG_CROUCH) != 0;
        animPlay(p, stand, crouched ? 0.1f : 0.25f, crouched ? 1.0f : 0.1f);
        r->flags |= PLAYER_FLAG_GETTING_UP;
        return false;
    }
    if (fl & REQ_CROUCH_FIRST) {
        applyFacing();
        if (playing(p, PLAYER_ANIM_CROUCH_STAND) && !animIsBlending(m)) {
            fl &= ~REQ_CROUCH_FIRST;
            return true;
        }
        animPlay(p, PLAYER_ANIM_CROUCH_STAND, 0.25f, 0.1f);
        r->flags |= PLAYER_FLAG_GETTING_UP;
        return false;
    }
    return true;
}

// The fraction of the animation by which the correction is complete: its first correction
// marker, or at once when the marker sits at frame 0 or the animation has no length.
f32 correctionEnd(i32 anim) {
    const i32 frame = animMarkerFrame(anim, PLAYER_MARKER_CORRECTION, 1);
    if (frame < 0) return 1.0f;
    const AnimData* d = animGetData(anim);
    if (frame == 0 || !d || !(d->duration > 0.0f)) return 0.0f;
    return static_cast<f32>(frame) * ANIM_FRAME_SECONDS / d->duration;
}

}  // namespace

bool playerActionRequestPending() { return currentPlayer && currentPlayer->actionAnim != 0; }

PlayerRecord* playerRequestActionAnim(u32 anim, u32 flags, f32 facing, f32 secondAngle, const f32* target, f32 speed) {
    PlayerRecord* r = currentPlayer;
    if (!r) return nullptr;
    r->actionAnim = anim;
    r->actionFlags = flags | REQ_FILED;
    r->actionFacing = facing;
    r->actionAngle2 = secondAngle;
    r->actionTargetFacing = PLAYER_NO_FACING;
    r->actionSpeed = speed;
    if (target) r->actionTarget = {target[0], target[1], target[2]};
    return r;
}

PlayerRecord* playerRequestActionAnimDefault(u32 anim, u32 flags, f32 facing, f32 secondAngle, const f32* target) {
    return playerRequestActionAnim(anim, flags, facing, secondAngle, target, 1.0f);
}

void playerStartActionAnim(f32* speed, f32* yaw) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    *speed = 0.0f;
    *yaw = r->facing;
    PropRecord* p = P(r);
    if (!p || !p->model) return;
    const i32 anim = static_cast<i32>(r->actionAnim);
    // An animation the level has not loaded cannot play: the request goes rather than holding
    // the player still for ever.
    if (!animGetData(anim)) {
        dropRequest(r);
        return;
    }
    // 1-2: the start posture, and no start in the middle of a weapon change.
    if (!startPosture(r, p) || playerWeaponChanging()) {
        cannotStart(r);
        return;
    }
    const u32 fl = r->actionFlags;
    // 3: the start.
    const bool heightDriven =
        ((animGetFlags(anim) | dominantFlags(p)) & PLAYER_ANIMFLAG_HEIGHT_DRIVEN) != 0;
    if (r->actionFacing != PLAYER_NO_FACING) playerSetFacing(r, r->actionFacing);
    *yaw = r->facing;
    const f32 blend = (fl & REQ_BLEND_LONG) ? 0.25f : (fl & REQ_BLEND_SHORT) ? 0.1f : 0.0f;
    animPlay(p, anim, blend, r->actionSpeed);
    const u64 now = dominantFlags(p);
    if (((now >> 32) & ANIMFLAG_HIGH_REFRESH) || (now & PLAYER_ANIMFLAG_HEIGHT_DRIVEN)) animUpdatePose(p, 0);
    // 4: the animation's root travel, turned by the body's yaw.
    const AnimData* data = animGetData(anim);
    const f32 scale = animGetScale(p);
    f32 first[3] = {0.0f, 0.0f, 0.0f}, last[3] = {0.0f, 0.0f, 0.0f};
    animRootAt(data, 0.0f, scale, first);
    animRootAt(data, data->duration, scale, last);
    const Vector3 d = pvTurnByYaw({last[0] - first[0], last[1] - first[1], last[2] - first[2]}, p->yaw);
    // 5: the end point in `pos` and the correction on top of the travel.
    const Vector3 at = {p->position[0], p->position[1], p->position[2]};
    const Vector3& t = r->actionTarget;
    Vector3 corr = {0.0f, 0.0f, 0.0f};
    f32 corrEnd = 1.0f;
    bool ySet = false;
    if (fl & REQ_TARGET_HEIGHT) {
        r->pos.y = t.y;
        corr.y = t.y - (d.y + at.y);
        ySet = true;
    }
    const bool exact = (fl & REQ_END_EXACT) != 0;
    if (exact) {
        r->pos = t;
        corr.x = t.x - at.x;
        corr.z = t.z - at.z;
        ySet = true;
    } else if (fl & (REQ_END_XZ | REQ_END_AT_MARKER)) {
        r->pos.x = t.x;
        r->pos.z = t.z;
        r->pos.y = (fl & REQ_KEEP_GROUND) ? (heightDriven ? at.y : t.y + d.y) : t.y;
        ySet = true;
        corr.x = r->pos.x - (at.x + d.x);
        corr.z = r->pos.z - (at.z + d.z);
        if (fl & REQ_END_AT_MARKER) corrEnd = correctionEnd(anim);
    } else {
        r->pos.x = at.x + d.x;
        r->pos.z = at.z + d.z;
        if (fl & REQ_KEEP_GROUND) {
            r->pos.y = heightDriven ? at.y : at.y + d.y;
            ySet = true;
        }
    }
    // A turn to the target facing; a request without one does not turn.
    f32 turn = 0.0f;
    if ((fl & REQ_TURN) && r->actionTargetFacing != PLAYER_NO_FACING && std::isfinite(r->actionTargetFacing))
        turn = mathAngleDiffDeg(r->facing, r->actionTargetFacing);
    if ((fl & REQ_SWEEP) && !(r->flags & PLAYER_FLAG_CRAWL)) {
        Vector3 to = r->pos;
        MoveContact contact{};
        const ChrRecord* c = chrRecordOf(p);
        floorMoveChr(c ? c->slot : static_cast<i32>(r->controller), &at, &to, r->eyeHeightTarget + r->headMargin,
                     r->radius, nullptr, &contact, 1, 0);
        r->pos.x = to.x;
        r->pos.z = to.z;
        corr.x = r->pos.x - (at.x + (exact ? 0.0f : d.x));
        corr.z = r->pos.z - (at.z + (exact ? 0.0f : d.z));
    }
    if (fl & REQ_SURFACE) {
        // Measured from the root bone: a height-driven animation's root ends its rise higher.
        const f32 from = ((fl & REQ_KEEP_GROUND) && ySet ? r->pos.y : at.y) + (heightDriven ? d.y : 0.0f);
        const Vector3 probe = {r->pos.x, from, r->pos.z};
        void* face = nullptr;
        const f32 h = floorGetHeight(&probe, 0.5f, 0.0f, &face, nullptr, 0, 0);
        if (face && std::isfinite(h)) {
            r->pos.y = h + ((fl & REQ_SURFACE_UP) ? 0.1f : (fl & REQ_SURFACE_DOWN) ? -0.1f : 0.0f);
        } else if (!ySet) {
            r->pos.y = at.y;
        }
        corr.y = r->pos.y - at.y;
    } else if (fl & REQ_EDGE_TOP) {
        const WallEdge* e = static_cast<const WallEdge*>(r->edge.get());
        if (!ySet) r->pos.y = at.y + (heightDriven ? d.y : 0.0f);
        if (e) corr.y = e->b[1] - r->pos.y + first[1];
    } else if (!ySet) {
        r->pos.y = at.y + (heightDriven ? d.y : 0.0f);
    }
    // 6: the bookkeeping root motion and the camera read.
    if (CameraRecord* v = r->view) v->flags |= PLAYER_CAM_FOLLOWS_ACTION;
    r->lastActionAnim = r->actionAnim;
    r->actionAnim = 0;
    r->actionStart = {at.x, at.y, at.z};
    r->actionEnd = r->pos;
    if (heightDriven) {
        r->actionStart.y = at.y + first[1];
        r->actionEnd.y = at.y + last[1];
    }
    r->actionCorrection = r->actionCorrectionLeft = corr;
    r->actionCorrectionEnd = corrEnd;
    r->actionTurn = r->actionTurnLeft = turn;
}
