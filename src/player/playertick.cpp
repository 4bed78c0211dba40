// The per-tick update of the current player: its 27 steps in order, the move step, the
// animation-driven movement and the small services of the tick.
#include "player/player.h"

#include "anim/anim.h"
#include "bg/bg.h"
#include "camera/camera.h"
#include "camera/camplayer.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "cutscene/cutscene.h"
#include "enemy/aichr.h"
#include "enemy/aisense.h"
#include "enemy/aizonecount.h"
#include "character/damage.h"
#include "fx/fxchrstandin.h"
#include "fx/screenfx.h"
#include "core/gamesetup.h"
#include "game/game.h"
#include "game/stats.h"
#include "model/obinstance.h"
#include "player/playeranim.h"
#include "player/playerint.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "weapon/gun.h"
#include "world/floor.h"
#include "world/move.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

PlayerStepFn s_stepListener;
PlayerMoveInput s_moveInput;

constexpr i32 ANIM_STAND = 54;
constexpr i32 ANIM_RUN_TO_CROUCH = 229;
constexpr i32 ANIM_SNAP = 328;
constexpr i32 ANIM_ADROP = 371;
constexpr i32 ANIM_FALLING = 405;
constexpr u32 ANIM_FLAG_HEAD_EYE = 0x40000;
constexpr u32 ANIM_FLAG_FLOOR = 0x40;
constexpr u32 CHR_FLAG_ACTION_DONE = 0x1000;   // the character prop's word once the player moved
constexpr i32 EYE_ROOM_STEPS = 100;
constexpr u8 FLOOR_KILL = 0x4;
constexpr f32 ENGAGED_ALERT = 0.05f;           // an alert value above this engages the tick

PlayerRecord* R() { return currentPlayer; }
PropRecord* P() { return currentPlayer ? currentPlayer->chrProp.get() : nullptr; }
ChrRecord* C() { return chrRecordOf(P()); }
ModelInstance* modelOf(PropRecord* p) { return p ? p->model.get() : nullptr; }
f32 dtSeconds() { return static_cast<f32>(gameTicks) / 60.0f; }
bool isPrimary(const PlayerRecord* r) { return r && r == playerGetArray(); }

u8 floorFlagByte(const void* face) {
    return face ? static_cast<u8>(static_cast<const FloorFace*>(face)->flags & 0xff) : 0;
}

f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The eye height follows its target by 40% of at most 4/15 units per tick.
void updateEyeHeight(PlayerRecord* r) {
    if (r->flags & PLAYER_FLAG_CRAWL) {
        r->eyeHeightTarget = r->crawlHeight - r->headMargin;
    } else if (r->flags & PLAYER_FLAG_CROUCH) {
        statsAdd(45, r->controller, dtSeconds());
        r->eyeHeightTarget = r->crouchHeight - r->headMargin;
    } else if (r->moveMode == PLAYER_MOVE_HANG) {
        r->eyeHeight = r->eyeHeightTarget = -0.3f;
    } else {
        r->eyeHeightTarget = r->standHeight - r->headMargin;
    }
    if (r->eyeHeightTarget != r->eyeHeight) {
        const f32 step = 4.0f * (1.0f / 15.0f) * static_cast<f32>(r->ticks);
        r->eyeHeight += 0.4f * clampf(r->eyeHeightTarget - r->eyeHeight, -step, step);
    }
}

// During "runtocrch" a drop of more than 0.2 under the feet starts a fall.
void fallStartTest(PlayerRecord* r) {
    PropRecord* p = P();
    if (!p || r->moveMode == PLAYER_MOVE_FALL || !animIsPlaying(p, ANIM_RUN_TO_CROUCH)) return;
    const ModelInstance* m = modelOf(p);
    Vector3 at = {p->position[0], p->position[1], p->position[2]};
    if (m) {
        at.x += m->trackA.rootDelta[0];
        at.z += m->trackA.rootDelta[2];
    }
    const f32 floor = floorGetHeight(&at, r->eyeHeightTarget + r->headMargin, 0.55f, nullptr, nullptr, 0, 1);
    if (floor - r->pos.y >= -0.2f) return;
    playerSetMovemode(r, PLAYER_MOVE_FALL);
    r->flags |= PLAYER_FLAG_FALLING;
    animPlay(p, ANIM_FALLING, 0.25f, 1.0f);
    r->actionAnim = 0;
    if (ChrRecord* c = C()) c->fallSpeed = 0.0f;
    r->fallVel = {0.0f, 0.0f, 0.0f};
}

void killFloor(PlayerRecord* r) {
    ChrRecord* c = C();
    PropRecord* p = P();
    if (!c || !p || gameTicks == 0 || (r->flags & PLAYER_FLAG_KILL_FLOOR)) return;
    if (!(floorFlagByte(c->floor) & FLOOR_KILL) || p->position[1] > c->floorHeight) return;
    r->flags |= PLAYER_FLAG_KILL_FLOOR;
    DamageRecord rec;
    damageInit(&rec);
    rec.victim = p;
    rec.attacker = p;
    damageDie(&rec, 1);
}

void charmStep(PlayerRecord* r) {
    if (gameTicks == 0 || !psiCharmTargetUnflagged(&r->psi)) return;
    ChrRecord* c = C();
    if (!c || !c->target) return;
    ChrRecord* partner = chrRecordOf(c->target);
    if (partner && partner->slot >= playerGameCount()) aiSendMessage(partner->obj, 2033, nullptr, 0);
}

// The camera's block of the player follows the record: where it stands, looks and is.
void fillCameraBlock(PlayerRecord* r) {
    CamPlayer* cp = camPlayerGet(r);
    if (!cp || !r->chrProp) return;
    cp->position = r->pos;
    cp->cameraPoint = r->eye;
    cp->lookDirection = r->lookDir;
    cp->aim = r->lookDir;
    cp->focusPoint = r->focusPoint;
    cp->zonePoint = {r->pos.x, r->pos.y + 0.2f, r->pos.z};
    if (const ChrRecord* c = chrRecordOf(r->chrProp))
        cp->headPoint = {c->headPos[0], c->headPos[1], c->headPos[2]};
    cp->room = r->eyeRoom;
    cp->flags = r->flags;
    cp->moveMode = r->moveMode;
    cp->viewYaw = r->facing;
    cp->viewPitch = r->aimPitch;
    cp->bodyYaw = r->turnAngle;
    cp->cameraReset = static_cast<i32>(r->cameraReset);
    cp->aiming = r->aiming;
    cp->wallEdge = static_cast<const WallEdge*>(r->edge.get());
    if (const ChrRecord* c = chrRecordOf(r->chrProp)) cp->speed = c->speedNow;
    cp->placed = true;
}

}  // namespace

const PlayerMoveInput& playerLastMoveInput() { return s_moveInput; }

void playerStep(i32 step) {
    if (s_stepListener) s_stepListener(step);
}
void playerSetStepListener(PlayerStepFn fn) { s_stepListener = fn; }

void playerTick() {
    PlayerRecord* r = R();
    if (!r) return;
    PropRecord* p = P();
    ChrRecord* c = C();
    const f32 dt = dtSeconds();
    if (vmIsCutsceneRunning()) {
        playerStep(1);
        if (isPrimary(r)) psiUpdateLoopSounds(playerIsOutOfBody() ? 4 : -1, r->psi.energy);
        if (g_gameState == GAME_STATE_ENDED && currentCamera) playerUpdateGameOverFade();
        return;
    }
    if (r->moveMode == PLAYER_MOVE_REMOTE) {
        playerStep(2);
        playerUpdateIdlePartner();
        return;
    }
    // A record that is not in play only runs the steps from the visual update on.
    if (r->playerNum >= 0) {
        playerStep(3);
        playerUpdateUpkeep();
        if (ChrPlayerWords* w = chrPlayerWords(c)) w->clocks[0] += dt;
        if (currentCamera) {
            playerStep(4);
            playerUpdateLod();
        }
        playerStep(6);
        playerViewButtons(r->controller);
        if (ChrPlayerWords* w = chrPlayerWords(c)) w->clocks[1] += dt;
        if (r->moveMode != PLAYER_MOVE_CUTSCENE) {
            playerStep(7);
            playerUpdateHeadPoint();
        }
        playerStep(8);
        playerUpdateAimAndTarget();
        playerStep(9);
        if (playerInActionAnim()) {
            r->moveDist = r->moveDistFlat = 0.0f;
        } else {
            const Vector3 d = pvSub(r->pos, r->prevPos);
            r->moveDist = pvLength(d);
            r->moveDistFlat = std::sqrt(d.x * d.x + d.z * d.z);
            r->prevPos = r->pos;
        }
        playerStep(10);
        if (!p || (!animIsPlaying(p, ANIM_ADROP) && !animIsPlaying(p, ANIM_SNAP))) {
            r->prevFacing = r->facing;
            r->prevAimPitch = r->aimPitch;
        }
        r->prevEye = r->eye;
        playerStep(11);
        if (r->ticks > 0) r->prevTicks = r->ticks;
        r->ticks = gameTicks;
        playerStep(12);
        f32 look[2], move[2];
        playerUpdateLookLatch();
        playerReadSticks(look, move);
        playerUpdateSteering(look, move, r->moveStick, r->lookOutput);
        playerStep(13);
        playerStep(14);
        updateEyeHeight(r);
        playerStep(15);
        playerUpdateAimSway();
        playerUpdateAimBasis();
        playerStep(16);
        playerUpdateMoveInput(r->moveStick);
        playerStep(17);
        fallStartTest(r);
        playerStep(18);
        {
            const PlayerMoveInput& in = playerLastMoveInput();
            Vector3 newPos = r->pos;
            playerMoveStep(&newPos, r->moveStick, r->lookOutput, r->rawMoveStick[0], r->rawMoveStick[1], in.sideSpeed,
                           in.sideDir, in.fwdDir, in.fwdSpeed);
        }
        playerStep(19);
        r->kick = pvScale(r->kick, 0.9f);
        if (!(r->moveMode & 0x81a0u)) {
            playerStep(20);
            playerUpdateMoveAnims(r->moveStick[0], r->moveStick[1]);
        }
        playerStep(21);
        playerRootMotion();
        playerUpdateEyeRoom();
        if (currentCamera) {
            playerStep(22);
            playerUpdateLookDirection(r->lookOutput);
        }
        playerStep(23);
        playerUpdateRumble();
        killFloor(r);
    }
    playerStep(24);
    if (c) fxChrUpdate(c);
    playerUpdateHudIcon(r);
    playerMeleeGrunt();
    if (g_gameState == GAME_STATE_ENDED && currentCamera) playerUpdateGameOverFade();
    playerStep(25);
    r->prevFlags = r->flags;
    r->prevFlags2 = r->flags2;
    playerUpdateHeldProps();
    playerUpdatePostMove();
    if (p) p->flags |= CHR_FLAG_ACTION_DONE;
    playerUpdateCameraFocus();
    // The set-up choice reads the block (the zone search starts from its point and room):
    // it holds this tick's record before the choice, not last tick's (nor nothing at all).
    fillCameraBlock(r);
    if (r->playerNum >= 0) {
        playerStep(26);
        playerChooseCameraSetup();
    }
    playerStep(27);
    charmStep(r);
    fillCameraBlock(r);
}

// The weapon props in the character's hands follow it.
void playerUpdateHeldProps() {
    const ChrRecord* c = C();
    if (!c) return;
    for (const ChrGunHand* h : {&c->handA, &c->handB}) {
        PropRecord* gun = h->gunProp;
        if (!gun || !c->obj) continue;
        std::memcpy(gun->position, c->obj->position, sizeof gun->position);
        gun->room = c->obj->room;
    }
}

// The character moves by its animation's root travel and by the part of the action
// request's correction that this tick's share of the animation brings.
void playerRootMotion() {
    PlayerRecord* r = R();
    PropRecord* p = P();
    if (!r || !p || r->moveMode == PLAYER_MOVE_CUTSCENE) return;
    if (playerActionRequestPending() && r->moveMode != PLAYER_MOVE_WALK_TO) return;
    if (!playerInActionAnimAnyPosture()) {
        r->actionCorrectionLeft = {0.0f, 0.0f, 0.0f};
        p->position[0] = r->pos.x;
        p->position[1] = r->pos.y;
        p->position[2] = r->pos.z;
        r->actionCorrectionEnd = 1.0f;
        return;
    }
    const ModelInstance* m = modelOf(p);
    const AnimTrack* t = nullptr;
    if (m) {
        const bool b = m->blendValue > 0.0f && m->trackB.animId && (animGetFlags(static_cast<i32>(m->trackB.animId)) & ANIM_FLAG_HEAD_EYE);
        t = b ? &m->trackB : &m->trackA;
    }
    Vector3 d = t ? Vector3{t->rootDelta[0], t->rootDelta[1], t->rootDelta[2]} : Vector3{0.0f, 0.0f, 0.0f};
    const AnimData* data = t ? animGetData(static_cast<i32>(t->animId)) : nullptr;
    const f32 frames = data ? static_cast<f32>(data->frameCount) : 0.0f;
    const f32 speed = t ? t->speed : 1.0f;
    // No frame count or no correction end: the whole correction is taken at once.
    const f32 denom = frames * r->actionCorrectionEnd;
    const bool whole = !(denom > 0.0f);
    const f32 f = whole ? 0.0f : static_cast<f32>(r->ticks) * speed / denom;
    const f32 yaw = p->yaw * MATHS_DEG_TO_RAD;
    const f32 s = std::sin(yaw), co = std::cos(yaw);
    d = {d.x * co + d.z * s, d.y, -d.x * s + d.z * co};
    const Vector3 cstep = pvScale(r->actionCorrection, f);
    const f32 tstep = f * r->actionTurn;
    const f32 cs[3] = {cstep.x, cstep.y, cstep.z};
    f32* left = &r->actionCorrectionLeft.x;
    bool over = whole;
    for (i32 k = 0; k < 3 && !over; ++k)
        if (std::fabs(cs[k]) > std::fabs(left[k])) over = true;
    Vector3 taken;
    if (over) {
        taken = r->actionCorrectionLeft;
        r->actionCorrectionLeft = {0.0f, 0.0f, 0.0f};
        r->actionCorrectionEnd = 1.0f;
    } else {
        taken = cstep;
        r->actionCorrectionLeft = pvSub(r->actionCorrectionLeft, cstep);
    }
    Vector3 mv = pvAdd(d, taken);
    if (!((r->flags & PLAYER_FLAG_DOOR) && r->peekState == 2)) {
        if (whole || std::fabs(tstep) > std::fabs(r->actionTurnLeft)) {
            p->yaw += r->actionTurnLeft;
            r->actionTurn = r->actionTurnLeft = 0.0f;
        } else {
            p->yaw += tstep;
            r->actionTurnLeft -= tstep;
        }
        r->facing = r->turnAngle = p->yaw;
    }
    Vector3 n = {p->position[0] + mv.x, p->position[1] + mv.y, p->position[2] + mv.z};
    if (r->actionFlags & 0x20u) {
        playerSlideTest(&mv, &r->slideContact);
        if (r->slideContact) {
            n = pvSub(n, mv);
            r->pos = pvSub(r->pos, mv);
            r->actionEnd = pvSub(r->actionEnd, mv);
        }
        n.y -= 0.02f * static_cast<f32>(r->ticks);
        const Vector3 from = {p->position[0], p->position[1], p->position[2]};
        MoveContact contact{};
        floorMoveChr(static_cast<i32>(r->controller), &from, &n, r->eyeHeightTarget + r->headMargin, r->radius,
                     nullptr, &contact, 1, 0);
        // Back onto the line from the start to the end point.
        const f32 ux = r->actionEnd.x - r->actionStart.x, uz = r->actionEnd.z - r->actionStart.z;
        const f32 len = std::sqrt(ux * ux + uz * uz);
        if (len > 0.0f) {
            f32 sAlong = ((n.x - r->actionStart.x) * ux + (n.z - r->actionStart.z) * uz) / len;
            if (sAlong > len) sAlong = len;
            p->position[0] = r->actionStart.x + sAlong * ux / len;
            p->position[2] = r->actionStart.z + sAlong * uz / len;
        } else {
            p->position[0] = r->actionStart.x;
            p->position[2] = r->actionStart.z;
        }
        p->position[1] = r->pos.y = r->actionEnd.y = n.y;
        return;
    }
    p->position[0] += mv.x;
    p->position[1] += mv.y;
    p->position[2] += mv.z;
    const bool floorAnim = t && (animGetFlags(static_cast<i32>(t->animId)) & ANIM_FLAG_FLOOR);
    if (floorAnim) {
        const Vector3 at = {p->position[0], p->position[1], p->position[2]};
        const f32 h = floorGetHeight(&at, 1.0f, 0.0f, nullptr, nullptr, 0, 0);
        if (h > -FLT_MAX) p->position[1] = h;
    }
    if (r->actionFlags == 0 || (r->actionFlags & 0x10000u)) {
        r->pos.x = p->position[0];
        r->pos.z = p->position[2];
        if (floorAnim) {
            r->pos.y = p->position[1];
            if (ChrRecord* c = C()) c->floorHeight = p->position[1];
        }
    }
}

void playerRootVelocity(const PlayerRecord* player, Vector3* out) {
    *out = {0.0f, 0.0f, 0.0f};
    const PropRecord* p = player ? player->chrProp.get() : nullptr;
    const ModelInstance* m = p ? p->model.get() : nullptr;
    if (!m) return;
    const AnimTrack* t = m->trackB.animId ? &m->trackB : &m->trackA;
    if (!t->animId || !(animGetFlags(static_cast<i32>(t->animId)) & ANIM_FLAG_HEAD_EYE)) return;
    const AnimData* data = animGetData(static_cast<i32>(t->animId));
    const f32 frameTime = data && data->frameCount > 1 ? data->duration / static_cast<f32>(data->frameCount - 1) : 0.0f;
    if (!(frameTime > 0.0f)) return;
    const f32 k = t->speed / frameTime;
    *out = {(t->root[0] - t->previousRoot[0]) * k, (t->root[1] - t->previousRoot[1]) * k,
            (t->root[2] - t->previousRoot[2]) * k};
}

// The AI looks at the head point: the head 0.2 lower, smoothed in story games.
void playerUpdateHeadPoint() {
    PlayerRecord* r = R();
    ChrRecord* c = C();
    if (!r || !c) return;
    const f32 head = r->pos.y + r->eyeHeight + r->headMargin - 0.2f;
    c->headPos[0] = r->pos.x;
    c->headPos[2] = r->pos.z;
    c->headPos[1] = head;
    if (!playerStoryMode()) {
        c->headHeight = head;
        return;
    }
    const f32 diff = head - c->headHeight;
    c->headHeight = std::fabs(diff) < 0.02f ? head : c->headHeight + (diff > 0.0f ? 0.02f : -0.02f);
}

// The eye point and the room that holds it: from the room at the feet when there is one,
// else by portal steps from the last eye point (at most a hundred), else by the rooms whose
// box holds the eye.
namespace {
bool roomHolds(i32 room, const Vector3& at) {
    f32 mn[3], mx[3];
    bgRoomGetBounds(room, mn, mx);
    return at.x >= mn[0] && at.x <= mx[0] && at.y >= mn[1] && at.y <= mx[1] && at.z >= mn[2] && at.z <= mx[2];
}

i32 walkPortals(const Vector3& from, const Vector3& to, i32 room) {
    Vector3 at = from, remain = pvSub(to, from);
    i32 prev = 0;
    for (i32 i = 0; i < EYE_ROOM_STEPS && room > 0; ++i) {
        Vector3 point, left;
        const i32 next = bgPortalStep(&at, &remain, room, prev, 0, &point, &left);
        if (next <= 0 || next == room) return room;
        prev = room;
        room = next;
        at = point;
        remain = left;
    }
    // No settled answer: the last room whose box holds the eye.
    const f32 box[6] = {std::fmin(from.x, to.x), std::fmin(from.y, to.y), std::fmin(from.z, to.z),
                        std::fmax(from.x, to.x), std::fmax(from.y, to.y), std::fmax(from.z, to.z)};
    i32 rooms[16];
    const i32 n = bgQueryRoomsInBox(0, box, rooms, 16);
    i32 found = 0;
    for (i32 k = 0; k < n; ++k)
        if (roomHolds(rooms[k], to)) found = rooms[k];
    return found;
}
}  // namespace

void playerUpdateEyeRoom() {
    PlayerRecord* r = R();
    if (!r) return;
    PropRecord* p = P();
    const bool head = r->moveMode == PLAYER_MOVE_LADDER || r->moveMode == PLAYER_MOVE_HANG ||
                      (p && p->model && animHasFlags(p, ANIM_FLAG_HEAD_EYE, 0));
    r->eye = {r->pos.x, r->pos.y + r->eyeHeight + r->bob, r->pos.z};
    // The head point is the character's, refreshed earlier in the tick; the prop's world
    // position is only set when the player is placed, so it is no head point to follow.
    if (head && p)
        if (const ChrRecord* c = C()) r->eye.y = c->headPos[1] + 0.05f;
    if (bgRoomCount() <= 0) {
        if (p) p->room = r->eyeRoom;
        return;
    }
    i32 room = 0;
    const i32 feet = floorFindRoom(&r->pos, 0.25f, 0.05f);
    if (feet > 0) {
        const Vector3 up = pvSub(r->eye, r->pos);
        room = bgFindRoomAlongSegment(&r->pos, feet, &up, 0);
    } else if (r->lastRoom > 0) {
        room = walkPortals(r->prevEye, r->eye, r->lastRoom);
    }
    r->eyeRoom = room > 0 ? room : r->lastRoom;
    if (r->eyeRoom > 0) r->lastRoom = r->eyeRoom;
    if (p) p->room = r->eyeRoom;
}

// The other characters' level of detail by their distance from the player's view. The
// detail word holds eight cameras' 4-bit fields: cameras from 8 on are left alone.
void playerUpdateLod() {
    PlayerRecord* r = R();
    if (!r || gameTicks == 0 || !currentCamera) return;
    const CameraRecord* eye = r->view ? r->view.get() : currentCamera;
    const i32 camIndex = currentCamera->index;
    if (camIndex < 0 || camIndex >= 8) return;
    const u32 shift = static_cast<u32>(4 * camIndex);
    ChrRecord* all = chrRecords();
    const i32 n = chrRecordCount();
    for (i32 i = playerGameCount(); i < n; ++i) {
        ChrRecord* c = &all[i];
        PropRecord* p = c->obj;
        if (!p) continue;
        const bool listedBody = static_cast<u32>(c->body) < static_cast<u32>(CHR_BODIES);
        const f32 dx = eye->position.x - p->position[0], dy = eye->position.y - p->position[1],
                  dz = eye->position.z - p->position[2];
        const f32 d = dx * dx + dy * dy + dz * dz;
        // Beyond both distances the field is 2 whichever detail the model has: a character
        // marked so already is passed by without reading its model's words.
        if (listedBody) {
            const ChrBodyRow& near = g_chrBodies[c->body];
            if (!(d <= near.lodDist1) && !(d <= near.lodDist2) && ((p->lodClass >> shift) & 0xfu) == 2u) continue;
        }
        ModelInstance* m = p->model.get();
        if (!m || !m->model || (c->word40 & 0x10000u)) continue;
        // The row read in place; a body outside the table takes the call, which says so.
        const ChrBodyRow* row = listedBody ? &g_chrBodies[c->body] : chrBodyRow(c->body);
        // With a second lower detail: within the first distance the field is left as it is,
        // then 1 within the second, else 2. With one: within the second left, else 2.
        const u32 field = m->lowerDetail2 ? (d <= row->lodDist1 ? 0u : d <= row->lodDist2 ? 1u : 2u) : (d <= row->lodDist2 ? 0u : 2u);
        if (!field) continue;
        p->lodClass = (p->lodClass & ~(0xfu << shift)) | (field << shift);
    }
    const CameraSetup* s = currentCamera->setup;
    if (s && (s->mode == 24 || s->mode == 25 || s->mode == 26) && r->chrProp)
        r->chrProp->lodClass &= ~(0xfu << shift);
}

void playerUpdateRumble() {
    PlayerRecord* r = R();
    if (!r) return;
    const u32* block = r->controlsBlock;
    const u32 options = block ? block[0] >> 16 : 0;
    if (r->rumble >= 0.1f && gameTicks != 0 && (options & 0x30u) == 0x30u) {
        const i32 pad = static_cast<i32>(r->controller);
        ctrlSetRumble(pad, ctrlGetRumble(pad) + static_cast<i32>(r->rumble * 128.0f));
    }
    for (i32 i = 0; i < gameTicks; ++i) r->rumble *= r->rumbleDecay;
}

void playerUpdateMoveInput(const f32 move[2]) {
    PlayerRecord* r = R();
    PropRecord* p = P();
    if (!r) return;
    const f32 yaw = (p ? p->yaw : r->facing) * MATHS_DEG_TO_RAD;
    f32 f[2] = {std::sin(yaw), std::cos(yaw)};
    if (r->flags & PLAYER_FLAG_SHIELD) f[0] = -f[0], f[1] = -f[1];
    r->momentum[0] = (r->momentum[0] + f[0] * move[0] * 0.01f) * 0.97f;
    r->momentum[1] = (r->momentum[1] + f[1] * move[0] * 0.01f) * 0.97f;
    const f32 ticks = static_cast<f32>(gameTicks);
    const f32 forward = r->walkSpeed * (1.0f / 60.0f) * move[0] * ticks;
    const f32 sideRate = (r->flags & PLAYER_FLAG_HANG) ? 0.4f : ((r->flags & PLAYER_FLAG_COVER) ? 1.3f : 4.0f);
    const f32 side = sideRate * (1.0f / 60.0f) * move[1] * ticks;
    s_moveInput.fwdSpeed = forward;
    s_moveInput.sideSpeed = side;
    s_moveInput.fwdDir[0] = f[0];
    s_moveInput.fwdDir[1] = f[1];
    s_moveInput.sideDir[0] = -f[1];
    s_moveInput.sideDir[1] = f[0];
    playerDispatchActions(forward, f, side);
    playerUpdatePostureAndStats();
    ChrRecord* c = C();
    if (c && r->moveMode != PLAYER_MOVE_FALL && !(r->flags & PLAYER_FLAG_FALLING))
        c->fallStartHeight = c->floorHeight;
}

void playerUpdateStats() { playerUpdateStatsFindingBody(nullptr); }

// The floor posture's bodies flag is found by the statistics' walk over the characters, after
// the stance and the tilt (which neither read the flag nor move what the search reads).
void playerUpdatePostureAndStats() {
    if (!currentPlayer) {
        playerUpdateStats();
        return;
    }
    playerUpdateFloorStance();
    playerSettleBodyTilt();
    PropRecord* body = nullptr;
    playerUpdateStatsFindingBody(&body);
    playerSetOverBodies(body);
}

PropRecord* playerUpdateStatsFindingBody(PropRecord** body) {
    PlayerRecord* r = R();
    const ChrRecord* me = C();
    const PropRecord* self = body && me ? me->obj.get() : nullptr;
    if (body) *body = nullptr;
    const bool counting = r && gameTicks != 0;
    if (!counting && !self) return nullptr;
    const u32 row = r ? r->controller : 0;
    const f32 dt = dtSeconds();
    if (counting) {
        statsAdd(30, row, dt);
        statsAdd(31, row, dt);
        if (r->flags2 & PLAYER_FLAG2_STATS) statsAdd(32, row, dt);
    }
    // The tick is engaged while a hostile character in sight, or the player's own character,
    // is roused: the AI keeps one alert value a character, which stands for both of its own.
    bool engaged = false;
    i32 meRoused = -1;  // asked once, when a hostile character is first in sight
    const f32 r2 = PLAYER_OVER_BODIES_RADIUS * PLAYER_OVER_BODIES_RADIUS;
    PropRecord* found = nullptr;
    ChrRecord* all = chrRecords();
    const i32 n = chrRecordCount();
    for (i32 i = playerGameCount(); me && i < n; ++i) {
        ChrRecord* c = &all[i];
        PropRecord* o = c->obj;
        if (!o) continue;
        // The model and the pose are asked only of those near enough: most characters stand
        // far off, and their objects' first words are not read at all.
        if (self && !found) {
            const f32 dx = o->position[0] - self->position[0], dy = o->position[1] - self->position[1],
                      dz = o->position[2] - self->position[2];
            if (dx * dx + dy * dy + dz * dz <= r2 && o->model && animHasFlags(o, PLAYER_ANIMFLAG_LYING, 0)) found = o;
        }
        if (!counting) continue;
        // Both are plain questions, the cheaper asked first. Any non-zero relation is hostile
        // (2 by definition or provocation, more through a squad).
        const bool seen = o->viewMask != 0 || o->room == r->eyeRoom || aiPairCanSee(c->slot, me->slot);
        if (!seen || chrRelationTo(c, me) == 0) continue;
        statsAdd(37, row, 1.0f);
        if (!engaged) {
            if (meRoused < 0) meRoused = aiGetAlertValue(me) > ENGAGED_ALERT ? 1 : 0;
            engaged = meRoused == 1 || aiGetAlertValue(c) > ENGAGED_ALERT;
        }
        if (c->flags3 & 0x20000000u) {
            statsAdd(33, row, 1.0f);
            c->flags3 &= ~0x20000000u;
        }
    }
    if (body) *body = found;
    if (!counting) return found;
    if (engaged) {
        statsAdd(35, row, dt);
        if (!(r->flags2 & PLAYER_FLAG2_STATS)) statsAdd(34, row, dt);
    }
    r->flags2 &= ~PLAYER_FLAG2_STATS;
    if (me && me->weapon > 0 && r->aiming) {
        if (me->weapon < 22 && (gunGetFlags(me->weapon) & 0x4000u)) statsAdd(50, row, dt);
        if (playerViewTargetEmpty(r)) statsAdd(47, row, dt);
    }
    return found;
}

// The screen effects of the game-over fade come with the screen-effect words; the fade's
// share of the game-over time is kept for them.
// The level-end fade in the view's screen effects: over the state's length the picture takes
// the additive red up to 100 and the level's tint at up to full strength; with the setup's
// option it also darkens. The red stays within 255.
void playerUpdateGameOverFade() {
    ScreenFx* fx = fxScreenGetCurrent();
    if (!fx) return;
    const f32 r = g_gameStateTimer / PLAYER_GAME_OVER_SECONDS;
    i32& level = fx->word[SCREENFX_ADD_RED];
    if (g_gameSetupCurrent.flags & SETUP_GAME_OVER_DARKENS) {
        fx->word[SCREENFX_DARKEN_ALPHA] += 127;
        level += static_cast<i32>(r * 100.0f);
    }
    fx->word[SCREENFX_TINT_ALPHA] = static_cast<i32>((r < 1.0f ? r : 1.0f) * 135.0f);
    if (level > 255) level = 255;
}

void playerUpdateIdlePartner() {
    PropRecord* p = P();
    if (p) p->flags &= ~(0x1u | 0x20u | 0x40u);
    const PlayerRecord* first = playerGetArray();
    if (first && first->moveMode == PLAYER_MOVE_DEAD) playerDie(R(), nullptr);
}

void playerCheckOutOfBodyEnd() {
    PlayerRecord* r = R();
    PropRecord* p = P();
    if (!r) return;
    const f32 health = p ? p->health : 0.0f;
    PlayerRecord* a = playerGetArray();
    if ((health < r->lastHealth || r->moveMode == PLAYER_MOVE_DEAD) && playerRecordCount() > 1) {
        if (a[1].flags2 & PLAYER_FLAG2_SPIRIT) psiProjectionBeginReturn(&a[0], &a[1]);
        else if (a[1].flags2 & PLAYER_FLAG2_POSSESSED) psiPossessTryLeave(&a[0], &a[1]);
    }
    r->lastHealth = health;
    if (!p || !p->model) return;
    if (animIsCurrent(p, 973) && animHasFinished(p->model)) animPlay(p, 974, 0.25f, 1.0f);
    if (animIsCurrent(p, 977) && animHasFinished(p->model)) animPlay(p, 978, 0.25f, 1.0f);
}
