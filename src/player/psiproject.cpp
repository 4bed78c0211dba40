// Projection and possession (power 4): the player leaves its body, which stays behind crouched in
// player record 0, and walks as a spirit in the partner record 1 (level 1), or takes over a
// character as an exact copy in record 1 (level 2). The human's controller moves to record 1 and
// back; the return runs through the return effect of the power status on record 0's character.
#include "player/psiproject.h"
#include "player/psi.h"

#include "anim/anim.h"
#include "anim/gunpose.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/ctrl.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "fx/psistatus.h"
#include "enemy/aicore.h"
#include "enemy/aimovehelp.h"
#include "character/chranim.h"
#include "character/chrpassage.h"
#include "character/chrspeech.h"
#include "hud/hudinventory.h"
#include "game/game.h"
#include "hud/terminals/term.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playercontext.h"
#include "player/playerstation.h"
#include "player/readable.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "weapon/gundef.h"
#include "world/floor.h"
#include "world/move.h"

#include <cmath>

namespace {
// Going out as a spirit does not change the state, so level 1 runs entirely in STATE_HOME; the
// other two belong to possession.
constexpr i32 STATE_HOME = 0, STATE_POSSESSING = 1, STATE_LEAVING = 2;
constexpr i32 ANIM_LEAVE = 973, ANIM_LEAVE_SPIRIT = 976, ANIM_WAKE = 975;
constexpr i32 ANIM_LEAVE_CROUCHED = 977, ANIM_LEAVE_SPIRIT_CROUCHED = 980, ANIM_WAKE_CROUCHED = 979;
constexpr i32 SOUND_RETURN = 169;
constexpr u32 OBJECT_FLAGS_PARTNER = 0x61;
constexpr u32 CAM_LEFT = 0x2000, CAM_BACK_PARTNER = 0x102000, CAM_BACK_BODY = 0x100000,
              CAM_BACK_COPY = 0x302000;
constexpr u32 LOGICAL_HUMAN = 0, LOGICAL_IDLE = 1;  // logical controllers
constexpr u32 RECORD_HUMAN = 0, RECORD_IDLE = 4;
constexpr f32 BLEND = 0.25f;
constexpr u32 WALL_NO_LEAVE = 0x600;
constexpr i32 MAX_LEAVE_TICKS = 60;

constexpr u32 CHR_FLAG1_KILLED_AS_COPY = 0x100000;
constexpr i32 ANIM_STAND_DOWN = 524;
constexpr u32 GUN_FLAG_DROPPED_ON_POSSESSION = 0x10000;

// Whether record 0 crouched when the body was left (the crouch flag is forced meanwhile).
bool s_wasCrouched;

// A single status, the one on record 0's character, times the return for both the spirit and the
// possessed copy.
PsiFxStatus* statusOf(const PlayerRecord* r0) { return r0 ? fxPsiStatusOfProp(r0->chrProp.get()) : nullptr; }

// A nonzero stage also serves as the lock that keeps a second return from starting over the first.
bool returnRuns(const PlayerRecord* r0) { return fxPsiProjectionStage(statusOf(r0)) != 0; }

// This moves the return effect on as well as testing it, so it must be called once per step and
// only while returnRuns holds. The stage is looked at only after the advance reports success.
bool returnComplete(PlayerRecord* r0) {
    PsiFxStatus* s = statusOf(r0);
    return fxPsiProjectionAdvance(s) && fxPsiStageIs4(s);
}

// PLAYER_MOVE_REMOTE is the parked mode of record 1: psiPartnerPrepare takes the record out of it
// and both end functions put it back.
bool partnerInUse(const PlayerRecord* r1) { return r1 && r1->moveMode != PLAYER_MOVE_REMOTE; }

void play(PropRecord* body, i32 anim) {
    if (body) animStart(body, anim, BLEND, 1.0f, 1.0f);
}

void cameraFlags(PlayerRecord* r, u32 flags) {
    if (CameraRecord* v = r ? r->view.get() : nullptr) v->flags |= flags;
}

// Going out maps logical controller 0 to 4 and 1 to 0; coming home restores 0 to 0 and 1 to 4.
// Both mappings change together so that the two never share a pad.
void swapControllers(bool out) {
    ctrlMapPad(LOGICAL_HUMAN, out ? RECORD_IDLE : RECORD_HUMAN);
    ctrlMapPad(LOGICAL_IDLE, out ? RECORD_HUMAN : RECORD_IDLE);
}

void leaveCupboardMode(PlayerRecord* r) {
    if (r->moveMode != PLAYER_MOVE_CUPBOARD) return;
    if (PropRecord* cb = r->cupboardProp.get()) cupboardForceOpen(cb);
    playerLeaveCupboard(r, 0);
    r->cupboardProp = nullptr;
    playerSetMovemode(r, PLAYER_MOVE_NORMAL);
}

// Gives the cost of this frame without taking it; the caller subtracts it. The rate is per second:
// a rate of 0.5 with factor 1 over 2 ticks costs about 0.0167. Without a rate the cost is 0.
f32 drain(PsiState* psi, const PsiPowerDef* row, i32 factor) {
    f32 rate = 0.0f;
    if (!psiDrainRate(psi, row, &rate)) return 0.0f;
    return static_cast<f32>(gameTicks) * rate * skillPowerFactors[factor] / 60.0f;
}

// With the power enabled a new press counts, whether it starts or ends the outing. With it
// disabled the rule holds for as long as the partner is in use, which forces the return and can
// never start anything.
bool pressRule(const PsiState* psi, i32 event, const PlayerRecord* r1) {
    const bool enabled = (psi->flags & PSI_FLAG_ENABLED) != 0;
    return (event == 1 && enabled) || (partnerInUse(r1) && !enabled);
}

// A new character for record 1 in its slot; the old object is freed only once the new one stands.
PropRecord* spawnPartner(PlayerRecord* r1, i32 body, const f32* at, f32 yaw, i32 variant) {
    PropRecord* old = r1->chrProp.get();
    if (ChrRecord* c = chrRecordOf(old)) chrReleaseAttachments(c);
    PropRecord* made = chrSpawn(body, body, 1, at[0], at[1], at[2], yaw, -1, 0, variant, 0);
    // On failure record 1 keeps its old object, and the callers give up before changing either
    // player's state.
    if (!made) return nullptr;
    // The new character may be the same object as the old one, which must then not be freed.
    if (old && old != made) propFree(old);
    r1->chrProp = made;
    made->ownerPlayer = r1;
    made->flags |= OBJECT_FLAGS_PARTNER;
    // One bit for each camera makes the character visible in all views: two cameras give the mask
    // 3.
    made->viewMask |= (1u << camGetCount()) - 1u;
    return made;
}

// Record 1's words a new body starts from; a held button gives no new press.
void prepareRecords(PlayerRecord* r0, PlayerRecord* r1) {
    // Both flag words are wiped here, so the callers set PLAYER_FLAG2_SPIRIT or
    // PLAYER_FLAG2_POSSESSED only after this call.
    r1->flags = 0;
    r1->flags2 = 0;
    swapControllers(true);
    r1->fidgetTimer = r0->fidgetTimer = 0.0f;
    r0->lastHealth = r0->chrProp ? r0->chrProp->health : 0.0f;
    cameraFlags(r0, CAM_LEFT);
    r0->outOfBodyClock = static_cast<i32>(gameLevelTicks);
}

// The plain assignment brings over links that still point into the source record; left so, changes
// to the copy's list would run into the target's entries.
void copyInventory(ChrRecord* to, const ChrRecord* from) {
    to->inventory = from->inventory;
    // The list links point into the record's own entries: move them to the copy's.
    auto rebase = [&](Ptr32<ChrInventoryEntry>& p) {
        const ChrInventoryEntry* e = p.get();
        // A link to the source's third entry becomes one to the copy's third entry. Null, or
        // anything outside the array, becomes null.
        if (e >= from->inventory.entries && e < from->inventory.entries + CHR_INVENTORY_ENTRIES)
            p = &to->inventory.entries[e - from->inventory.entries];
        else
            p = nullptr;
    };
    for (ChrInventoryEntry& e : to->inventory.entries) rebase(e.prev), rebase(e.next);
    rebase(to->inventory.usedHead);
    rebase(to->inventory.freeHead);
    rebase(to->inventory.cursor);
}
}  // namespace

// ---- Queries ----------------------------------------------------------------------------------

u32 psiProjectionIdle(const PlayerRecord* p) {
    return p && p->psi.power == PSI_PROJECTION && p->psi.state == STATE_HOME ? 1u : 0u;
}
// Holds for the whole of STATE_POSSESSING, not just its beginning: it lasts until psiPossessLeave
// moves on or psiPossessEnd goes home.
u32 psiProjectionStarting(const PlayerRecord* p) {
    return p && p->psi.power == PSI_PROJECTION && p->psi.state == STATE_POSSESSING ? 1u : 0u;
}
// True only in STATE_LEAVING, while the possessed copy is getting to its feet before the return
// effect begins.
u32 psiProjectionActive(const PlayerRecord* p) {
    return p && p->psi.power == PSI_PROJECTION && p->psi.state == STATE_LEAVING ? 1u : 0u;
}
// Counts a parked partner record, and also a possessed copy once record 0 has begun to leave it.
u32 playerIsProjectionBody(const PlayerRecord* p) {
    if (!p) return 0;
    return p->moveMode == PLAYER_MOVE_REMOTE || ((p->flags2 & PLAYER_FLAG2_POSSESSED) && psiProjectionActive(playerGet(0))) ? 1u
                                                                                                                 : 0u;
}

// ---- Projection -------------------------------------------------------------------------------

void psiPartnerPrepare(PlayerRecord* r0, PlayerRecord* r1) {
    // Both starts call this after prepareRecords. It takes record 1 out of the parked mode, which
    // is what makes partnerInUse true, and clears any action, wall edge and held-button time left
    // from its last use.
    if (r1->chrProp) r1->chrProp->viewMask |= (1u << camGetCount()) - 1u;
    playerSetMovemode(r1, PLAYER_MOVE_NORMAL);
    r1->actionAnim = 0;
    r1->actionFlags = 0;
    r1->actionStart = r1->actionEnd = Vector3{};
    r1->edge = nullptr;
    r1->psi.heldClock = static_cast<i32>(gameLevelTicks);
    r1->psi.heldSeconds = 0.0f;
    leaveCupboardMode(r0);
}

bool psiProjectionStart(PlayerRecord* r0, PlayerRecord* r1) {
    PropRecord* b0 = r0->chrProp.get();
    const ChrRecord* c0 = chrRecordOf(b0);
    if (!b0 || !c0) return false;
    PropRecord* spirit = spawnPartner(r1, c0->body, b0->position, b0->yaw, 0);
    if (!spirit) return false;  // nothing has changed: the press is refused
    spirit->room = b0->room;
    spirit->health = spirit->maxHealth = damagePlayerMaxHealth();
    if (ChrRecord* c1 = chrRecordOf(spirit)) {
        chrResetInventory(c1);
        c1->skillValue = damagePlayerSkillValue();
        c1->fallSpeed = 0.0f;
        c1->curPad = -1;
    }
    const bool hurt = spirit->health <= spirit->maxHealth * 0.5f;
    if (r1->standAnims[hurt ? 1 : 0]) play(spirit, static_cast<i32>(r1->standAnims[hurt ? 1 : 0]));
    prepareRecords(r0, r1);
    r1->flags2 = PLAYER_FLAG2_SPIRIT;
    playerCopyPlacement(r1, r0);
    // This comes before record 0 enters PLAYER_MOVE_BODY_LEFT below, because leaving a cupboard
    // depends on the old mode and sets the normal one.
    psiPartnerPrepare(r0, r1);
    // Read before the flag is forced on the next line; it picks the matching leave animations now
    // and the wake animation at the return.
    s_wasCrouched = (r0->flags & PLAYER_FLAG_CROUCH) != 0;
    r0->flags |= PLAYER_FLAG_CROUCH;
    // A body left while peeking at a door lets go of the door, which starts to close, and is set
    // at the peek position facing the last peek direction.
    if ((r0->flags & PLAYER_FLAG_DOOR) && (r0->flags & PLAYER_FLAG_PEEK_VIEW) && r0->peekDoor) {
        if (DoorRecord* d = doorOf(r0->peekDoor.get())) {
            doorReleaseHolder(d);
            d->state = DOOR_CLOSING;
        }
        // The index walks from x through y and z, so the three members must stay adjacent and in
        // that order.
        for (i32 k = 0; k < 3; ++k) b0->position[k] = (&r0->peekPos.x)[k];
        r0->facing = r0->lastPeekDir;
    }
    r0->flags &= ~PLAYER_FLAG_PEEK_VIEW;
    play(b0, s_wasCrouched ? ANIM_LEAVE_CROUCHED : ANIM_LEAVE);
    play(spirit, s_wasCrouched ? ANIM_LEAVE_SPIRIT_CROUCHED : ANIM_LEAVE_SPIRIT);
    playerSetMovemode(r0, PLAYER_MOVE_BODY_LEFT);
    if (r0->flags & PLAYER_FLAG_COVER) r0->flags &= ~PLAYER_FLAG_COVER;
    playerLeaveFirstPerson(r0);
    return true;
}

// Only starts the effect and closes any open terminal or readable. The controllers and records
// change later, when psiProjectionIdleStep sees the effect complete and calls psiProjectionEnd. A
// return already running is left alone.
void psiProjectionBeginReturn(PlayerRecord* r0, PlayerRecord*) {
    if (!r0 || returnRuns(r0)) return;
    fxPsiProjectionRestart(statusOf(r0));
    soundPlay(SOUND_RETURN);
    termExit(0);
    readableExit();
}

// Shared by the end of projection and of possession. It must run before record 1 is parked, since
// leaveCupboardMode acts only while the record is still in cupboard mode.
void psiProjectionReleasePartner(PlayerRecord* r0, PlayerRecord* r1) {
    r1->flags &= ~PLAYER_FLAG_DOOR;
    leaveCupboardMode(r1);
    r1->interactProp = nullptr;
    r1->rumble = 0.0f;
    r1->inventoryLatch = 0;
    if (ChrRecord* c1 = chrRecordOf(r1->chrProp.get())) {
        c1->weapon = c1->weapon2 = 0;
        chrResetInventory(c1);
    }
    // A body left aiming from cover is taken out of cover, and the player's position is set back
    // to where the character really stands.
    if ((r0->flags & PLAYER_FLAG_COVER) && (r0->flags & PLAYER_FLAG_AIM_POSTURE)) {
        r0->flags &= ~(PLAYER_FLAG_AIM_POSTURE | PLAYER_FLAG_COVER | PLAYER_FLAG_COVER_LEAN | PLAYER_FLAG_COVER_PEEK);
        if (const PropRecord* b0 = r0->chrProp.get()) r0->pos = {b0->position[0], b0->position[1], b0->position[2]};
        playerClearMoveInput(r0);
    }
    play(r0->chrProp.get(), s_wasCrouched ? ANIM_WAKE_CROUCHED : ANIM_WAKE);
}

// The partner is released first, then parked and hidden, and only then does the human's controller
// come back to record 0. The status is ended last, which closes the return effect that led here.
void psiProjectionEnd(PlayerRecord* r0, PlayerRecord* r1) {
    psiProjectionReleasePartner(r0, r1);
    playerSetMovemode(r1, PLAYER_MOVE_REMOTE);
    // The spirit's object is hidden, not freed; spawnPartner frees it when the next partner has
    // been made.
    if (PropRecord* b1 = r1->chrProp.get()) b1->flags &= ~(OBJECT_FLAGS_PARTNER | PROP_FLAG_VISIBLE);
    r1->flags2 &= ~PLAYER_FLAG2_SPIRIT;
    swapControllers(false);
    r0->fidgetTimer = r1->fidgetTimer = 0.0f;
    r0->psi.heldClock = static_cast<i32>(gameLevelTicks);
    r0->psi.heldSeconds = 0.0f;
    r0->flags &= ~PLAYER_FLAG_CROUCH;
    playerSetMovemode(r0, PLAYER_MOVE_NORMAL);
    cameraFlags(r1, CAM_BACK_PARTNER);
    cameraFlags(r0, CAM_BACK_BODY);
    fxPsiStatusEnd(statusOf(r0));
}

// Handles both ways of level 1: a press sends the spirit out, or calls it back if it is already
// out. The result is the event, 1 while out of the body, or 0 while crawling.
u32 psiProjectionIdleStep(PsiState* psi, i32 event, const PsiPowerDef* row) {
    PlayerRecord* r0 = playerGet(0);
    PlayerRecord* r1 = playerGet(1);
    u32 result = static_cast<u32>(event);
    // Crawling blocks presses and the drain, but the return check at the end still runs, so a
    // return under way can finish.
    if (currentPlayer && (currentPlayer->flags & PLAYER_FLAG_CRAWL)) {
        result = 0;
    } else {
        if (pressRule(psi, event, r1)) {
            if (partnerInUse(r1)) psiProjectionBeginReturn(r0, r1);
            else psiProjectionStart(r0, r1);
        }
        PropRecord* b0 = r0->chrProp.get();
        const bool leaving = b0 && (animIsCurrent(b0, ANIM_LEAVE) || animIsCurrent(b0, ANIM_LEAVE_CROUCHED));
        // The pad shakes while the spirit leaves, strongest half-way through the status' rise.
        if (const PlayerRecord* a = leaving ? playerGetActive() : nullptr) {
            const PsiFxStatus* s = fxPsiStatusOfProp(b0);
            const i32 pad = static_cast<i32>(a->controller);
            // The sine is 0 at intensity 0 and 1 and highest at 0.5: it adds 64 at 0.5 and 45 at
            // 0.25. The amount goes on top of the rumble already set.
            if (s) ctrlSetRumble(pad, ctrlGetRumble(pad) + static_cast<i32>(64.0f * std::sin(MATH_PI * s->intensity)));
        }
        if (playerIsOutOfBody()) {
            // Energy starts to drain only once the body's leave animation is over.
            if (!leaving) psi->energy -= drain(psi, row, SKILL_POWER_PROJECTION);
            result = 1;
        }
    }
    if (returnRuns(r0) && returnComplete(r0)) psiProjectionEnd(r0, r1);
    return result;
}

// ---- Possession -------------------------------------------------------------------------------

namespace {
// A gun in either hand whose definition has it let go when its holder is possessed.
bool holdsGunDroppedOnPossession(const ChrRecord* c) {
    // A negative gun number means an empty hand and is not looked up.
    for (const ChrGunHand* hand : {&c->handA, &c->handB}) {
        const GunDef* g = hand->gun >= 0 ? gunDef(hand->gun) : nullptr;
        if (g && (g->flags & GUN_FLAG_DROPPED_ON_POSSESSION)) return true;
    }
    return false;
}
}  // namespace

// The target stays in the world but hidden, and its handle is kept so that psiPossessRestoreTarget
// can find it again or notice that it is gone.
void psiPossessTakeTarget(PlayerRecord* r0, PropRecord* t) {
    ChrRecord* c = chrRecordOf(t);
    if (!c) return;
    // psiPossessStart copies the weapons after this call, so the copy takes over what the target
    // has once the drop is done.
    if (holdsGunDroppedOnPossession(c)) chrDropWeapons(c);
    r0->psi.possessedHandle = t->handle;
    chrSpeechStop(t);
    aiSendMessage(t, AIMSG_POSSESSED, nullptr, 0);
    c->moveMode &= ~CHR_MOVE_FALLING;
    chrPlayStandAnim(t, BLEND, 1.0f);
    t->flags &= ~PROP_FLAG_VISIBLE;
}

// The copy is spawned before the target is touched, so a failed spawn leaves the target as it was.
// Needs a character as power target and no return under way.
bool psiPossessStart(PlayerRecord* r0, PlayerRecord* r1) {
    PropRecord* t = playerGetPowerTarget(r0);
    if (!t || returnRuns(r0) || t->type != PROP_TYPE_CHR) return false;
    ChrRecord* ct = chrRecordOf(t);
    if (!ct) return false;
    PropRecord* copy = spawnPartner(r1, ct->body, t->position, t->yaw, ct->variant);
    if (!copy) return false;
    psiPossessTakeTarget(r0, t);
    ChrRecord* cc = chrRecordOf(copy);
    copy->room = t->room;
    copy->health = t->health;
    copy->maxHealth = t->maxHealth;
    if (cc) {
        cc->skillValue = ct->skillValue;
        cc->fallSpeed = ct->fallSpeed;
        cc->floorHeight = ct->floorHeight;
        cc->floor = ct->floor;
        cc->fallStartHeight = ct->fallStartHeight;
        cc->footprints[0] = ct->footprints[0];
        cc->footprints[1] = ct->footprints[1];
        cc->curPad = ct->curPad;
        copyInventory(cc, ct);
        for (i32 k = 0; k < 13; ++k) cc->ammo[k] = ct->ammo[k];
        for (i32 k = 0; k < 23; ++k) cc->gunOwned[k] = ct->gunOwned[k];
        cc->weapon = ct->weapon;
        cc->weapon2 = ct->weapon2;
        // The held weapon is the copy's own, shown at once, and the menu shows it chosen.
        if (cc->weapon > 0 && cc->weapon < 23) cc->gunOwned[cc->weapon] = 1;
        cc->showGunRequest = 1;
        ingamemenuSelectWeapon(cc->weapon);
        cc->overlayAnim = ct->overlayAnim;
    }
    // The copy goes on with the target's aiming pose and upper-body layers where they were, and
    // its gun pose blends in.
    if (ModelInstance *from = t->model.get(), *to = copy->model.get(); from && to) {
        to->gunPose = from->gunPose;
        to->overlay = from->overlay;
        animBlendGunPose(to, GUNPOSE_IN, BLEND);
    }
    r1->lastHealth = t->health;
    prepareRecords(r0, r1);
    r1->flags2 = PLAYER_FLAG2_POSSESSED;
    r1->pos = {copy->position[0], copy->position[1], copy->position[2]};
    r1->eye = {r1->pos.x, r1->pos.y + r1->eyeHeight, r1->pos.z};
    r1->facing = t->yaw;
    // A body left in cover keeps its cover posture; any other is made to crouch.
    if (!(r0->flags & PLAYER_FLAG_COVER)) r0->flags |= PLAYER_FLAG_CROUCH;
    playerSetMovemode(r0, PLAYER_MOVE_BODY_LEFT);
    r0->psi.state = STATE_POSSESSING;
    psiPartnerPrepare(r0, r1);
    playerLeaveFirstPerson(r0);
    return true;
}

// The possession side of psiProjectionBeginReturn. Here too a running return is not restarted, and
// psiPossessEnd follows only when the effect completes.
void psiPossessBeginReturn(PlayerRecord* r0, PlayerRecord* r1) {
    if (!r0 || returnRuns(r0)) return;
    r0->fidgetTimer = 0.0f;
    if (r1) r1->fidgetTimer = 0.0f;
    fxPsiProjectionRestart(statusOf(r0));
    soundPlay(SOUND_RETURN);
    termExit(0);
    readableExit();
}

// There are two ways out. A copy that can stand up goes to STATE_LEAVING, and psiProjectionLeaving
// waits for it to stand before the return. One that is stuck or falling starts the return at once;
// the state then stays STATE_POSSESSING and psiPossessStep finishes it.
void psiPossessLeave(PlayerRecord* r0, PlayerRecord* r1) {
    const u32 f = r1->flags;
    const ChrRecord* c1 = chrRecordOf(r1->chrProp.get());
    const WallEdge* edge = static_cast<const WallEdge*>(r1->edge.get());
    // Stuck means crawling, in cover at a wall edge marked WALL_NO_LEAVE, or crouched on a crawl
    // floor.
    const bool stuck = (f & PLAYER_FLAG_CRAWL) || ((f & PLAYER_FLAG_COVER) && edge && (edge->flags & WALL_NO_LEAVE)) ||
                       ((f & PLAYER_FLAG_CROUCH) && c1 && c1->floor &&
                        (static_cast<const FloorFace*>(c1->floor.get())->flags & PLAYER_FLOOR_CRAWL));
    if (!stuck && r1->moveMode != PLAYER_MOVE_FALL) {
        r0->psi.state = STATE_LEAVING;
        r0->leavePossessClock = static_cast<i32>(gameLevelTicks);
        // With these postures cleared the copy can come to its stand animation, which
        // psiProjectionLeaving waits for.
        r1->flags &= ~(PLAYER_FLAG_CROUCH | PLAYER_FLAG_HANG | PLAYER_FLAG_LADDER | PLAYER_FLAG_SHIELD);
        r1->flags2 &= ~0x100u;
        r0->fidgetTimer = r1->fidgetTimer = 0.0f;
        return;
    }
    r1->flags2 |= 0x100u;
    psiPossessBeginReturn(r0, r1);
}

void psiPossessTryLeave(PlayerRecord* r0, PlayerRecord* r1) {
    if (!r0 || !r1 || returnRuns(r0)) return;
    psiPossessLeave(r0, r1);
}

// Brings the real character back in place of the copy, with the copy's position, heading, room pad
// and health, so whatever happened to the copy has happened to the target.
void psiPossessRestoreTarget(PlayerRecord* r0, PlayerRecord* r1) {
    u32 handle = r0->psi.possessedHandle;
    // Cleared before anything can return early, so one possession is never restored twice.
    r0->psi.possessedHandle = 0;
    PropRecord* t = handle ? propResolveHandle(&handle) : nullptr;
    PropRecord* copy = r1->chrProp.get();
    if (!t || !copy) return;  // a stale handle: the copy just leaves control
    ChrRecord* ct = chrRecordOf(t);
    // fmod keeps the sign, so -90 needs the added turn to become 270, while 450 becomes 90 at
    // once.
    f32 heading = std::fmod(copy->yaw, 360.0f);
    if (heading < 0.0f) heading += 360.0f;
    t->flags |= PROP_FLAG_VISIBLE;
    const ChrRecord* cc = chrRecordOf(copy);
    chrTeleportToPad(t, cc ? cc->curPad : -1, copy->position, heading, 0);
    chrReturnToStand(t, copy);
    t->health = copy->health;
    // If the copy died the target dies too. The flag goes on before damageKill, so it is already
    // set while the kill is handled.
    if (t->health <= 0.0f) {
        if (ct) ct->flags1 |= CHR_FLAG1_KILLED_AS_COPY;
        damageKill(t, 1);
    } else if (ct && (ct->behaviour[0] || ct->behaviour[1]) && !(ct->moveMode & CHR_MOVE_FALLING)) {
        aiSendMessage(t, AIMSG_POSSESSION_END, nullptr, 0);
    }
    if (ct && cc) {  // the footsteps go on where the copy's were
        ct->footprints[0] = cc->footprints[0];
        ct->footprints[1] = cc->footprints[1];
    }
}

// The release comes first and clears the copy's weapons and inventory, so psiPossessRestoreTarget
// cannot take them from the copy. The restore still needs the copy's object, which is hidden only
// afterwards.
void psiPossessEnd(PlayerRecord* r0, PlayerRecord* r1) {
    if (!r0 || !r1) return;
    psiProjectionReleasePartner(r0, r1);
    psiPossessRestoreTarget(r0, r1);
    playerSetMovemode(r1, PLAYER_MOVE_REMOTE);
    chrPlayerLeaveLink(r1);
    r1->flags2 &= ~PLAYER_FLAG2_POSSESSED;
    if (PropRecord* b1 = r1->chrProp.get()) b1->flags &= ~(OBJECT_FLAGS_PARTNER | PROP_FLAG_VISIBLE);
    swapControllers(false);
    r0->flags &= ~PLAYER_FLAG_CROUCH;
    r0->psi.heldClock = static_cast<i32>(gameLevelTicks);
    r0->psi.heldSeconds = 0.0f;
    playerSetMovemode(r0, PLAYER_MOVE_NORMAL);
    r0->psi.state = STATE_HOME;
    cameraFlags(r1, CAM_BACK_COPY);
    cameraFlags(r0, CAM_BACK_BODY);
    fxPsiStatusEnd(statusOf(r0));
    // psiPossessStart had the menu show the copy's weapon; this puts it back to the one record 0's
    // character holds.
    if (const ChrRecord* c0 = chrRecordOf(r0->chrProp.get())) ingamemenuSelectWeapon(c0->weapon);
}

// While the return effect runs, presses are ignored and no energy is spent. Otherwise a press
// leaves the copy if there is one, or takes over the power target.
u32 psiPossessStep(PsiState* psi, i32 event, const PsiPowerDef* row) {
    PlayerRecord* r0 = playerGet(0);
    PlayerRecord* r1 = playerGet(1);
    if (returnRuns(r0)) {
        if (returnComplete(r0)) psiPossessEnd(r0, r1);
        return static_cast<u32>(event);
    }
    if (pressRule(psi, event, r1)) {
        if (partnerInUse(r1)) psiPossessTryLeave(r0, r1);
        else psiPossessStart(r0, r1);
    }
    if (playerIsOutOfBody()) {
        psi->energy -= drain(psi, row, SKILL_POWER_POSSESSION);
        return 1;
    }
    return static_cast<u32>(event);
}

// Waits for the copy to stand, or for more than 60 ticks since leavePossessClock, so an animation
// that never settles cannot hold up the return. No energy is drained in this state.
u32 psiProjectionLeaving(PsiState*, i32 event, const PsiPowerDef*) {
    PlayerRecord* r0 = playerGet(0);
    PlayerRecord* r1 = playerGet(1);
    if (!returnRuns(r0)) {
        PropRecord* b1 = r1->chrProp.get();
        const bool stands = b1 && ((r1->standAnims[0] && animIsCurrent(b1, static_cast<i32>(r1->standAnims[0]))) ||
                                   animIsCurrent(b1, ANIM_STAND_DOWN) || playerIsFidgeting());
        if (stands || static_cast<i32>(gameLevelTicks) - r0->leavePossessClock > MAX_LEAVE_TICKS)
            psiPossessBeginReturn(r0, r1);
    } else if (returnComplete(r0)) {
        psiPossessEnd(r0, r1);
    }
    return static_cast<u32>(event);
}

u32 psiProjection(PsiState* psi, i32 event, const PsiPowerDef* row) {
    psi->inUse = event != 0 ? 1u : 0u;
    // The partner record holds the controlled body: without one the power does nothing.
    if (playerGetCount() < 2 || !playerGet(0) || !playerGet(1) || !playerGet(0)->chrProp) return 0;
    // A state changed inside one of these steps takes effect at the next call. An unknown state
    // does nothing and reports 0.
    switch (psi->state) {
    case STATE_HOME: return psiProjectionIdleStep(psi, event, row);
    case STATE_POSSESSING: return psiPossessStep(psi, event, row);
    case STATE_LEAVING: return psiProjectionLeaving(psi, event, row);
    default: return 0;
    }
}
