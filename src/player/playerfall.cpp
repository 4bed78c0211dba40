// The two move modes the tick runs itself, falling (8) and dead (32): the fall with its
// landing, rumble and fall damage, the ledge grab while falling slowly, the player's death
// and the respawn request of the dead mode.
#include "player/player.h"
#include "player/playerdamage.h"
#include "player/playeranim.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "character/chrmove.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/gamesetup.h"
#include "core/rand.h"
#include "core/time.h"
#include "game/stats.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "props/propbodystandin.h"
#include "sound/sound.h"
#include "world/floor.h"
#include "world/move.h"
#include "world/pad.h"
#include "character/damage.h"

#include <cfloat>
#include <cmath>

namespace {

// Moves the current player's body while it falls or lies dead, and takes a record from living to
// dead. A falling call integrates the character's fallSpeed and runs a collision move; once that
// reports a floor, playerLand measures the drop, takes the damage and may call playerDie.
// playerDie settles the kill and switches the move mode, after which playerMovemodeDead counts
// down to a respawn. That takes two calls: one raises the request word, the next consumes it.
constexpr u32 FALL_CLEARS = 0x1e1;  // crouch, cover, crawl, ladder, hang
constexpr i32 ANIM_TIREDROP = 303, ANIM_SLIDE = 320, ANIM_SLIDELAND = 322, ANIM_JUMPFENCE = 403,
              ANIM_JUMPOFF = 404, ANIM_FALLING = 405, ANIM_LAND_J = 406, ANIM_LANDLOW = 408, ANIM_LANDDIE = 410;
constexpr u32 LAND_FLAGS = 132;
constexpr i32 SOUND_LAND_A = 118, SOUND_LAND_B = 119;
constexpr u32 STAT_FALL_TIME = 43;
constexpr u32 SETUP_RESPAWN = 0x10000, SETUP_AUTO_RESPAWN = 0x20000;
constexpr i32 CONTROL_RESPAWN = 2;
constexpr i32 RESPAWN_TICKS = 180, RESPAWN_LOCK_TICKS = 120;
constexpr f32 DEAD_RADIUS = 1.5f;
constexpr i32 HANG_OFFERED = 2;

u32 s_respawnRequest[PLAYER_MAX];

u32& respawnRequest(const PlayerRecord* r) { return s_respawnRequest[r->controller < PLAYER_MAX ? r->controller : 0]; }
i32 slotOf(const PlayerRecord* r) {
    const ChrRecord* c = chrRecordOf(r->chrProp);
    return c ? c->slot : static_cast<i32>(r->controller);
}
bool slideEdge(const PlayerRecord* r) {
    const WallEdge* e = static_cast<const WallEdge*>(r->edge.get());
    return e && (e->flags & PLAYER_WALL_SLIDE_EDGE);
}

// A collision move of the body, the floor it ends on kept by the character.
i32 moveBody(PlayerRecord* r, const Vector3& from, Vector3* to, f32 radius) {
    MoveContact contact{};
    const i32 result =
        floorMoveChrAlt(slotOf(r), &from, to, r->eyeHeightTarget + r->headMargin, radius, &contact, 1, 0);
    // The mover's own state comes first; without a face it gives a height of FLT_MAX, which
    // playerLand reads as no floor. Where there is no state, the contact counts only if the move
    // ended on a floor, and otherwise the old floor stays.
    if (ChrRecord* c = chrRecordOf(r->chrProp)) {
        if (const ChrMoveState* s = chrMoveState(c->slot)) {
            c->floor = s->floorFace.get();
            c->floorHeight = s->floorFace ? s->floorY : FLT_MAX;
        } else if (result & MOVE_ON_FLOOR) {
            c->floor = contact.floorFace.get();
            c->floorHeight = to->y;
        }
    }
    return result;
}

void placeProp(PlayerRecord* r) {
    if (PropRecord* p = r->chrProp) {
        p->position[0] = r->pos.x;
        p->position[1] = r->pos.y;
        p->position[2] = r->pos.z;
    }
}

}  // namespace

// Hands out the word itself: a non-zero value stored there makes the next playerMovemodeDead call
// respawn this player.
u32* playerRespawnRequestWord(PlayerRecord* player) { return player ? &respawnRequest(player) : nullptr; }

void playerMovemodeFall(Vector3* newPos) {
    playerHandlerRan(PLAYER_HANDLER_FALL);
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    PropRecord* p = r->chrProp;
    ChrRecord* c = chrRecordOf(p);
    r->flags = (r->flags & ~FALL_CLEARS) | PLAYER_FLAG_FALLING;
    if (playerBodyDropBusy()) return;
    if (p && (animIsCurrent(p, ANIM_JUMPFENCE) || animIsCurrent(p, ANIM_JUMPOFF))) return;
    if (p && animIsPlaying(p, ANIM_TIREDROP) && !animIsPlaying(p, ANIM_FALLING)) return;
    const f32 ticks = static_cast<f32>(gameTicks);
    const bool edgeSlide = slideEdge(r);
    f32 v = c ? c->fallSpeed : 0.0f;
    // Speeds are distance per tick, negative downwards, and fmax caps them. A free fall from rest
    // reaches -0.6 after 60 ticks (0.01 each); on a slide edge the cap of -0.15 comes after 30
    // (0.005 each), and the speed holds until the slide animation plays.
    if (edgeSlide) {
        if (p && animIsPlaying(p, ANIM_SLIDE)) v = std::fmax(v - 0.005f * ticks, -0.15f);
    } else {
        v = std::fmax(v - 0.01f * ticks, -0.6f);
    }
    if (c) c->fallSpeed = v;
    Vector3 to = {r->pos.x + r->fallVel.x * ticks, r->pos.y + v * ticks, r->pos.z + r->fallVel.z * ticks};
    r->bob *= 0.8f;
    const i32 result = moveBody(r, r->pos, &to, r->radius);
    r->pos = to;
    *newPos = to;
    r->eye = {r->pos.x, r->pos.y + r->bob + r->eyeHeight, r->pos.z};
    chrSetFlagBits(slotOf(r), 0x1);
    statsAdd(STAT_FALL_TIME, r->controller, ticks / 60.0f);
    if (!(result & MOVE_ON_FLOOR)) return;
    // Must run before edge is cleared below, because playerLand exempts slide edges from damage.
    // It can also kill, so health is tested afterwards: a dead player keeps the dead mode instead
    // of being put back to normal.
    const f32 h = playerLand();
    if (p && p->health > 0.0f) {
        if (edgeSlide) {
            playerRequestActionAnimDefault(ANIM_SLIDELAND, LAND_FLAGS, FLT_MAX, FLT_MAX, nullptr);
            if (p->loopSound >= 0) {
                soundStop(static_cast<SoundHandle>(p->loopSound));
                p->loopSound = -1;
            }
        } else if (h > 1.5f) {
            playerRequestActionAnimDefault(ANIM_LAND_J, LAND_FLAGS, FLT_MAX, FLT_MAX, nullptr);
        } else if (h > 0.0f) {
            playerRequestActionAnimDefault(ANIM_LANDLOW, LAND_FLAGS, FLT_MAX, FLT_MAX, nullptr);
        }
        const f32 rnd = static_cast<f32>(randNext()) * 2.3283064e-10f;
        playerSayNow(rnd > 0.5f ? SOUND_LAND_A : SOUND_LAND_B, 0, 0);
        playerSetMovemode(r, PLAYER_MOVE_NORMAL);
        if (c) c->curPad = padFindNearest(&r->pos.x, 0.0f);
    }
    r->edge = nullptr;
    r->flags &= ~PLAYER_FLAG_FALLING;
}

f32 playerLand() {
    PlayerRecord* r = currentPlayer;
    ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    if (!c) return 0.0f;
    const f32 start = c->fallStartHeight;
    const bool set = start < FLT_MAX && c->floorHeight < FLT_MAX;
    const f32 h = set ? start - c->floorHeight : 0.0f;
    if (set) {
        // Rumble starts above 2 units: a drop of 5 gives (5 - 2) / 12 = 0.25, and from 10 on it is
        // the full 1.
        if (h >= 10.0f) r->rumble = 1.0f, r->rumbleDecay = 0.85f;
        else if (h > 2.0f) r->rumble = (h - 2.0f) / 12.0f, r->rumbleDecay = 0.85f;
    }
    PropRecord* p = r->chrProp;
    // Each unit beyond 6 costs a quarter of maxHealth: a drop of 8 takes half, a drop of 10 all of
    // it.
    if (!playerDamageOff() && h >= 6.0f && !slideEdge(r) && !(r->flags2 & PLAYER_FLAG2_SPIRIT))
        p->health -= (h - 6.0f) * 0.25f * p->maxHealth;
    // Also catches a player whose health ran out in the air, since playerOnKilled leaves falling
    // players to this test. With null damage, playerDie records the death as the player's own
    // kill.
    if (p->health <= 0.0f) {
        playerDie(currentPlayer, nullptr);
        if (!animIsCurrent(p, ANIM_LANDDIE)) animPlay(p, ANIM_LANDDIE, 0.1f, 1.0f);
    }
    return h;
}

void playerGrabWhileFalling() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    if (std::sqrt(r->fallVel.x * r->fallVel.x + r->fallVel.z * r->fallVel.z) > 0.04f) return;
    if (playerHangTest(0.1f) != HANG_OFFERED) return;
    playerHangHandler(HANG_OFFERED);
    r->flags &= ~PLAYER_FLAG_FALLING;
    // The gathered speed is dropped so that a later fall does not start with it.
    if (ChrRecord* c = chrRecordOf(r->chrProp)) c->fallSpeed = 0.0f;
}

void playerMovemodeDead(Vector3* newPos) {
    playerHandlerRan(PLAYER_HANDLER_DEAD);
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    PropRecord* p = r->chrProp;
    ChrRecord* c = chrRecordOf(p);
    playerShieldReleaseStep();
    playerBodyDropStep();
    playerLeaveFirstPerson();
    // A ragdoll is not driven from here. Otherwise the animation's root step is turned by the yaw
    // into world space (at 90 degrees a local z step becomes a world x step), and the extra unit
    // downwards presses the body onto the floor.
    if (c && p && !c->ragdoll) {
        const AnimTrack* t = p->model ? animCurrentTrack(p) : nullptr;
        const f32 a = p->yaw * MATHS_DEG_TO_RAD, s = std::sin(a), co = std::cos(a);
        const f32 dx = t ? t->rootDelta[0] : 0.0f, dz = t ? t->rootDelta[2] : 0.0f;
        const Vector3 from = {p->position[0], p->position[1], p->position[2]};
        Vector3 to = {from.x + dx * co + dz * s, from.y - 1.0f, from.z - dx * s + dz * co};
        moveBody(r, from, &to, r->radius);
        r->pos = to;
        placeProp(r);
        r->eye = {r->pos.x, r->pos.y + r->bob + r->eyeHeight, r->pos.z};
    }
    *newPos = r->pos;
    if (p) p->flags &= ~(0x20u | 0x40u);
    bool respawned = false;
    if (respawnRequest(r)) {
        respawnRequest(r) = 0;
        playerRespawn(r);
        respawned = true;
    }
    i16 timer = static_cast<i16>(r->respawnTimer), lock = static_cast<i16>(r->respawnLock);
    // Zero means the countdown must be loaded. At one tick per call the button counts from the
    // 120th call, and the automatic respawn comes due on the 180th.
    if (timer == 0) {
        timer = RESPAWN_TICKS;
        lock = RESPAWN_LOCK_TICKS;
    }
    timer = static_cast<i16>(timer - gameTicks);
    lock = lock > 0 ? static_cast<i16>(lock - gameTicks) : 0;
    if (lock < 0) lock = 0;
    r->respawnTimer = static_cast<u16>(timer);
    r->respawnLock = static_cast<u16>(lock);
    if (!respawned) {
        const u32 setup = g_gameSetupCurrent.flags;
        const u32 map = r->controlMap.action[CONTROL_RESPAWN];
        const bool pressed = map && (ctrlButtonsPressed(static_cast<i32>(r->controller)) & map);
        // Both ways need SETUP_RESPAWN; SETUP_AUTO_RESPAWN alone does nothing. The body is created
        // now, while the prop is still where the player died, and the respawn follows on the next
        // call.
        if (((pressed && lock == 0) || ((setup & SETUP_AUTO_RESPAWN) && timer <= 0)) && (setup & SETUP_RESPAWN)) {
            bodyCreateFromProp(p);
            respawnRequest(r) = 1;
            r->respawnTimer = 0;
        }
    }
    // The eye sinks towards the floor.
    f32 margin = r->headMargin + (r->standHeight - r->headMargin) / 75.0f * static_cast<f32>(gameTicks);
    // The cap stops the eye at crouchHeight: standing 1.7, crouching 0.9 and no bob limit the
    // margin to 0.8. The test after it lets the margin grow but not shrink.
    if (r->standHeight + r->bob - margin < r->crouchHeight) margin = r->standHeight + r->bob - r->crouchHeight;
    if (margin > r->headMargin) r->headMargin = margin;
    r->deathTicks += gameTicks;
}

void playerDie(PlayerRecord* player, const DamageRecord* damage) {
    if (!player) return;
    PlayerRecord* all = playerGetArray();
    // While more than one record is in use, the second can die only as a spirit or a possessed
    // body; otherwise the call ends before the kill is counted.
    if (player == &all[1] && playerRecordCount() > 1 && !(player->flags2 & (PLAYER_FLAG2_SPIRIT | PLAYER_FLAG2_POSSESSED)))
        return;
    PropRecord* p = player->chrProp;
    ChrRecord* c = chrRecordOf(p);
    playerDeathHook(damage);
    if (c) {
        ChrRecord* killer = damage && damage->attacker ? chrRecordOf(damage->attacker) : nullptr;
        statsRecordKill(killer ? killer : c, c);
        ChrRecord* chrs = chrRecords();
        for (i32 i = 0; chrs && i < chrRecordCount(); ++i) {
            if (chrs[i].target.get() != p || &chrs[i] == c) continue;
            chrs[i].target = nullptr;
            chrs[i].flags1 &= ~0x100000u;
        }
        chrDropWeapons(c);
        chrReleaseAttachments(c);
    }
    // A possessed body or a spirit returns to the first record and does not reach the dead mode
    // below; by now the kill is counted and the weapons are dropped.
    if (player->flags2 & PLAYER_FLAG2_POSSESSED) {
        player->fallVel = {0.0f, 0.0f, 0.0f};
        psiPossessTryLeave(&all[0], &all[1]);
        return;
    }
    if (player->flags2 & PLAYER_FLAG2_SPIRIT) {
        psiProjectionBeginReturn(&all[0], &all[1]);
        return;
    }
    playerSetMovemode(player, PLAYER_MOVE_DEAD);
    player->radius = DEAD_RADIUS;
    // The dying player need not be the current one, so currentPlayer is switched for the collision
    // move and then restored. The 0.01 nudge gives that move a non-zero step at the new radius.
    PlayerRecord* saved = currentPlayer;
    currentPlayer = player;
    Vector3 to = {player->pos.x + 0.01f, player->pos.y, player->pos.z + 0.01f};
    moveBody(player, player->pos, &to, player->radius);
    currentPlayer = saved;
    player->pos = to;
    placeProp(player);
    if (p) p->flags &= ~(0x20u | 0x40u);
}

void playerOnKilled(DamageRecord* damage) {
    PropRecord* victim = damage ? damage->victim.get() : nullptr;
    PlayerRecord* owner = victim ? victim->ownerPlayer.get() : nullptr;
    // A falling owner is skipped because playerLand finds the empty health on landing and calls
    // playerDie then; acting here too would count the death twice.
    if (!owner || owner->moveMode == PLAYER_MOVE_FALL) return;
    playerDie(owner, damage);
}
