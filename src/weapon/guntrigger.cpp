// The player's trigger: presses and holds turned into trigger pulls, the fire intervals,
// bursts, delayed shots and the dry click; the shot itself (recoil, sway kick, spread and aim
// per pellet, the hand-off to the projectiles, muzzle effect, fire sound, noise, flash and
// ammunition); and the muzzle points of the gun models.
#include "weapon/gun.h"

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "character/chrshotlink.h"
#include "core/gamesetup.h"
#include "cutscene/csanim.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/eventpost.h"
#include "fx/screenfx.h"
#include "game/stats.h"
#include "model/obinstance.h"
#include "model/obparts.h"
#include "model/obspace.h"
#include "player/player.h"
#include "player/playergun.h"
#include "player/playerview.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "sound/music.h"
#include "weapon/gunhand.h"
#include "weapon/gunint.h"
#include "weapon/shot.h"
#include "weapon/shotlight.h"

#include <cmath>

namespace {

// gunPlayerTriggerInput sends a press or hold through gunPlayerCanShoot to gunPlayerTrigger, which
// records mode and hand and makes the first gunPlayerShotAttempt. The attempt checks the rounds
// and clicks, waits, or leaves a shot pending with shotTaken at 0. gunPlayerFire takes that shot
// at once when the mode has no delay; otherwise gunPlayerFireTick takes it later, and it also
// makes the further attempts of a burst. ChrGunHand carries the rounds, burst count and ticks
// since the last shot, which gunHandTick must advance for the intervals to pass, and PlayerGunHand
// carries the state of the current trigger pull.
constexpr i32 DRY_CLICK_SOUND = 2909;
constexpr i32 DRY_CLICK_TICKS = 6;
constexpr u32 TRIGGER_LATCH = 0x1, TRIGGER_DRY_SWITCH = 0x2;
constexpr u32 MODE_NO_PRECISE = 0x2, MODE_STREAM = 0x4;
constexpr u32 SHOT_TYPE_UNCOUNTED = 0x80000;
constexpr u32 PLAYER_FLAG_AIM_MODE = 0x2;
constexpr u32 PLAYER_FLAG2_QUIET = 0x80;
constexpr i32 SCREEN_FLASH_WORD = 6;
constexpr i32 SCREEN_FLASH_ADD = 15;
constexpr f32 SINGLE_ACTION_SECONDS = 0.4f;
constexpr i32 SHOT_TYPE_FAN = 28;
constexpr i32 SHOT_TYPE_PAIR = 9;
constexpr i32 SHOT_TYPE_SPREAD = 5;
constexpr i32 SHOT_TYPE_REMOTE = 19;
constexpr f32 REMOTE_FUSE_SECONDS = 3.0f;

// The factor is about 1/2^32, which scales a full 32-bit random value to between 0 and 1.
f32 rand01() { return static_cast<f32>(randNext() * 2.3283064e-10); }

const Vector3* asVec(const f32* p) { return reinterpret_cast<const Vector3*>(p); }

// The ammunition type and magazine of a fire mode.
void modeAmmo(const GunDef* g, i32 mode, i32* type, i32* magazine) {
    *type = g->ammoType;
    *magazine = g->magazine;
    // A second mode with no ammunition type of its own shares the type and magazine of the first.
    if (mode == 1 && g->ammoType2 != 0) *type = g->ammoType2, *magazine = g->magazine2;
}

// Type 0 and types outside the table count as no rounds, so the index stays inside chr->ammo.
i32 reserve(const ChrRecord* chr, i32 type) {
    return chr && type > 0 && type < AMMO_TYPES ? static_cast<i32>(chr->ammo[type]) : 0;
}

PlayerRecord* playerOfChr(const ChrRecord* chr) {
    return chr && chrIsPlayer(chr) ? playerGet(chr->slot) : nullptr;
}

void dryClick(ChrGunHand* hand, const ChrRecord* chr) {
    if (hand->ticksSinceShot < DRY_CLICK_TICKS) return;
    const PropRecord* at = hand->gunProp ? hand->gunProp.get() : chr ? chr->obj.get() : nullptr;
    gunSoundAt(DRY_CLICK_SOUND, at ? asVec(at->position) : nullptr, 0, 0.0f, 1.0f);
    // Resetting both counters spaces the clicks at least 6 ticks apart and also restarts the
    // intervals that gunPlayerCanShoot measures.
    hand->ticksSinceShot = hand->ticksSinceShotMode1 = 0;
}

// Both the gun object and the first-person model are required. When this is false gunPlayerFire
// shoots from the world muzzle instead.
bool firstPersonShot(const PlayerRecord* p, const ChrGunHand* hand, const PlayerGunHand* playerHand) {
    return p && p->playerNum >= 0 && playerFireIsFirstPerson() && hand->gunProp && playerHand && playerHand->fpModel;
}

}  // namespace

// A hand without an owner is taken to belong to the current player's character, if there is one.
ChrRecord* gunHandOwner(ChrGunHand* hand) {
    if (!hand) return nullptr;
    if (hand->owner) return hand->owner.get();
    return currentPlayer ? chrRecordOf(currentPlayer->chrProp.get()) : nullptr;
}

void gunHandTick(ChrGunHand* hand) {
    if (!hand) return;
    hand->ticksSinceShot += gameTicks;
    hand->ticksSinceShotMode1 += gameTicks;
    if (PropRecord* gun = hand->gunProp.get()) {
        if (ModelInstance* in = gun->model.get()) gunModelClearDrawFlags(in);
        gun->frameFlags |= 0x80;
    }
}

// ---- Trigger ------------------------------------------------------------------------------------

u32 gunPlayerTriggerInput(PlayerGunHand* playerHand, i32 handIndex) {
    PlayerRecord* p = currentPlayer;
    ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
    ChrGunHand* hand = gunChrHand(chr, handIndex);
    const u32 pressed = playerFirePressed(), held = playerFireHeld();
    // The result reports the input, not a shot: it is 1 for a press or hold even when nothing
    // could be fired.
    if (!hand || !playerHand) return pressed || held ? 1u : 0u;
    hand->owner = chr;
    if (pressed) {
        // A press restarts the hold time, and each later frame of holding adds its ticks as
        // seconds, at 60 ticks a second.
        hand->heldSeconds = 0.0f;
        if (gunPlayerCanShoot(hand, handIndex, 0, 0)) gunPlayerTrigger(hand, playerHand, 0, 0, handIndex);
    } else if (held) {
        hand->heldSeconds += gameTicksF / 60.0f;
        if (gunPlayerCanShoot(hand, handIndex, 0, 1)) gunPlayerTrigger(hand, playerHand, 0, 1, handIndex);
    }
    return pressed || held ? 1u : 0u;
}

u32 gunPlayerTriggerInputChecked(PlayerGunHand* playerHand, i32 handIndex) {
    if (cutsceneRunning()) return 0;
    return gunPlayerTriggerInput(playerHand, handIndex);
}

u32 gunPlayerCanShoot(ChrGunHand* hand, i32 handIndex, i32 mode, i32 held) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!g || mode < 0 || mode > 1) return 0;
    ChrRecord* chr = gunHandOwner(hand);
    const GunFireMode& m = g->modes[mode];
    // Seconds become whole ticks, cut down: 0.25 s gives 15. Presses and holds have separate
    // intervals, so one gun can fire faster when tapped than when held, or the reverse.
    const i32 interval = static_cast<i32>((held ? m.heldSeconds : m.pressSeconds) * 60.0f);
    const i32 since = mode == 1 ? hand->ticksSinceShotMode1 : hand->ticksSinceShot;
    if (since < interval) return 0;
    const bool twoGun = chr && heldWeaponGun(chr->weapon2, 0) >= 0;
    // Hand 1, which is handB, is the one that shoots with a single gun; hand 0 gets a turn only
    // when a second gun is held.
    i32 expected = 1;
    if (twoGun && chr) {
        ChrGunHand* other = handIndex == 0 ? &chr->handB : &chr->handA;
        const i32 otherSince = mode == 1 ? other->ticksSinceShotMode1 : other->ticksSinceShot;
        // The other hand must have rested for half the interval, which staggers the two guns: with
        // an interval of 20 ticks, at least 10 must have passed since the other hand's shot.
        if (otherSince < interval / 2) return 0;
        const PlayerRecord* p = playerOfChr(chr);
        const auto holds = [&](const ChrGunHand* h) {
            const GunDef* hg = gunDef(h->gun);
            if (!hg) return false;
            const i32 a = g->ammoType;
            // A gun with a magazine needs rounds loaded in that hand; one without draws straight
            // from the character's reserve.
            return (hg->magazine != 0 ? (a >= 0 && a < AMMO_TYPES ? h->loaded[a] : 0) : reserve(chr, a)) > 0;
        };
        // Hand 0 takes the turn if it is ready, has rounds, and has either waited longer than hand
        // 1 or finds hand 1 unable to shoot. With equal waits hand 1 shoots.
        if (p && p->gunHand[0].state == GUN_STATE_READY && holds(&chr->handA) &&
            (chr->handA.ticksSinceShot > chr->handB.ticksSinceShot || p->gunHand[1].state != GUN_STATE_READY ||
             !holds(&chr->handB)))
            expected = 0;
    }
    if (handIndex != expected) return 0;
    const i32 a = g->ammoType;
    // Reserve rounds count too, so a gun with an empty magazine still passes and
    // gunPlayerShotAttempt can decide between waiting for a reload and a dry click.
    return reserve(chr, a) + (a >= 0 && a < AMMO_TYPES ? hand->loaded[a] : 0) >= 1 ? 1u : 0u;
}

void gunPlayerTrigger(ChrGunHand* hand, PlayerGunHand* playerHand, i32 mode, i32 held, i32 handSelect) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    // Frames in which no game tick passes and hands that are reloading ignore the trigger.
    if (!g || !playerHand || gameTicks < 1 || playerHand->state == GUN_STATE_RELOADING) return;
    playerHand->fireMode = mode;
    playerHand->held = held;
    playerHand->handSelect = handSelect;
    // Set before the attempt, which takes one off: a burst of 3 leaves 2 for gunPlayerFireTick.
    hand->burstLeft = g->modes[mode & 1].burstShots;
    gunPlayerShotAttempt(playerHand, hand, 0);
}

void gunPlayerShotAttempt(PlayerGunHand* playerHand, ChrGunHand* hand, i32) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!g || !playerHand) return;
    ChrRecord* chr = gunHandOwner(hand);
    PlayerRecord* p = playerOfChr(chr);
    const i32 mode = playerHand->fireMode & 1;
    const GunFireMode& m = g->modes[mode];
    if (hand->burstLeft > 0) --hand->burstLeft;
    i32 type, magazine;
    modeAmmo(g, mode, &type, &magazine);
    const i32 need = playerHand->held ? m.roundsHeld : m.roundsPress;
    const i32 loaded = type >= 0 && type < AMMO_TYPES ? hand->loaded[type] : 0;
    // This count restarts at each attempt; gunPlayerFireTick measures both the burst spacing and
    // the shot delay from it.
    playerHand->ticksSinceTrigger = 0;
    playerHand->cancelA = playerHand->cancelB = 0;
    if (p) *playerSecondsSinceTrigger(p) = 0.0f;
    const bool latch = (g->triggerFlags & TRIGGER_LATCH) != 0;
    if (magazine != 0 && loaded < need) {
        hand->burstLeft = 0;
        // The value -1 means no shot is pending: gunPlayerFireTick does not advance it and leaves
        // its burst loop on it.
        playerHand->ticksSinceTrigger = -1;
        if (latch) playerHand->triggerLatch = 1;
        // A press with rounds in reserve waits for the reload of the out-of-ammunition check.
        if (!playerHand->held && reserve(chr, type) >= need) return;
        playerHand->held = 1;
        if (g->triggerFlags & TRIGGER_DRY_SWITCH) playerHand->dryValue = m.dryValue;
        dryClick(hand, chr);
        return;
    }
    if (magazine == 0 && reserve(chr, type) < need) {
        hand->burstLeft = 0;
        dryClick(hand, chr);
        return;
    }
    // A weapon handler that answers with bit 2 stops the attempt here, before the shot counters
    // restart and a shot is marked as pending.
    if (gunCallHandler(GUN_MSG_TRIGGER, hand->gun, playerHand, hand, nullptr) & 2u) return;
    hand->ticksSinceShot = hand->ticksSinceShotMode1 = 0;
    playerHand->ownerProp = chr ? chr->obj.get() : nullptr;
    playerHand->playerIndex = p ? static_cast<i32>(p->controller) : -1;
    // Zero marks the shot as pending until gunPlayerFire sets it to 1.
    playerHand->shotTaken = 0;
    playerHand->windValue = m.triggerValue;
    if (latch) playerHand->triggerLatch = 1;
    // Without a delay the shot goes off inside this call. A delay of 10 ticks leaves it to
    // gunPlayerFireTick, once ticksSinceTrigger reaches 10.
    if (m.delayTicks < 1) gunPlayerFire(playerHand, hand);
}

void gunPlayerFireTick(PlayerGunHand* playerHand, ChrGunHand* hand) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!g || !playerHand) return;
    const GunFireMode& m = g->modes[playerHand->fireMode & 1];
    if (playerHand->ticksSinceTrigger != -1) playerHand->ticksSinceTrigger += gameTicks;
    if (PlayerRecord* p = playerOfChr(gunHandOwner(hand))) *playerSecondsSinceTrigger(p) += gameTicksF / 60.0f;
    if (gameTicks < 1) return;
    // Each attempt sets ticksSinceTrigger back to 0, so with a spacing above zero at most one
    // burst round is tried per call, however many ticks passed. A spacing of 0 lets several go in
    // the same call.
    while (hand->burstLeft > 0 && playerHand->ticksSinceTrigger >= m.burstTicks) {
        gunPlayerShotAttempt(playerHand, hand, 0);
        if (playerHand->ticksSinceTrigger < 0) break;
        // An attempt without delay that leaves the shot untaken could not fire, for instance for
        // want of a gun object, so the rest of the burst is not run through in this call.
        if (playerHand->shotTaken == 0 && m.delayTicks < 1) break;
    }
    if (playerHand->shotTaken == 0 && playerHand->ticksSinceTrigger >= m.delayTicks) gunPlayerFire(playerHand, hand);
}

// ---- The shot -----------------------------------------------------------------------------------

void gunPlayerFire(PlayerGunHand* playerHand, ChrGunHand* hand) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!g || !playerHand) return;
    ChrRecord* chr = gunHandOwner(hand);
    PlayerRecord* p = playerOfChr(chr);
    const bool fp = firstPersonShot(p, hand, playerHand);
    // shotTaken stays 0 on this return, so gunPlayerFireTick can try the pending shot again.
    if (!fp && !hand->gunProp) return;
    const i32 mode = playerHand->fireMode & 1;
    const GunFireMode& m = g->modes[mode];
    playerHand->fired = 1;
    ++playerHand->shots;
    playerHand->kick = {0.0f, 0.0f, m.recoilKick};
    // The random part lies between 4 and 6, so a recoilKick of 0.5 gives a camera kick between 2
    // and 3.
    if (fp && currentCamera) camSetKick(currentCamera, 0.05f, 0.98f, (2.0f * rand01() + 4.0f) * m.recoilKick, 0.8f);
    playerHand->recoilPitch = m.recoilPitch * m.recoilKick * -200.0f;
    playerHand->recoilValue = m.recoilValue;
    playerHand->swayGate = 1.0f;
    // A sway kick with a weight of 0.15 or more is left to run. Below that, chance decides whether
    // a new one replaces it: at a weight of 0.05 it does about two times in three.
    if (0.15f * rand01() > playerHand->swayKick[GUN_SWAY_WEIGHT]) {
        playerHand->swayKick[0] = playerHand->swayKick[1] = playerHand->swayKick[2] = 0.0f;
        // Both offsets fall within plus or minus swayKick, while the roll goes one way only, up to
        // 0.7 of it: a swayKick of 2 gives offsets from -2 to 2 and a roll from 0 to 1.4.
        playerHand->swayKick[GUN_SWAY_OFFSET_A] = (rand01() - 0.5f) * m.swayKick * 2.0f;
        playerHand->swayKick[GUN_SWAY_OFFSET_B] = (rand01() - 0.5f) * m.swayKick * 2.0f;
        playerHand->swayKick[GUN_SWAY_ROLL] = rand01() * m.swayKick * 0.7f;
        playerHand->swayKick[GUN_SWAY_WEIGHT] = 1.0f;
    }
    playerHand->modeValue = m.shotValue;
    // The muzzle points must be current before the pellet loop, which aims from the first-person
    // one and starts the shots and smoke from them.
    gunMuzzlePoint(hand, mode);
    if (fp) gunFpMuzzlePoint(p, playerHand, hand, mode);
    const i32 type = m.shotType;
    if (type != -1 && !(shotTypeFlags(type) & SHOT_TYPE_UNCOUNTED) && p)
        statsAdd(STAT_SHOTS, p->controller, static_cast<f32>(m.pellets));
    const bool precise = p && ((p->flags & PLAYER_FLAG_AIM_MODE) && !(m.flags & MODE_NO_PRECISE));
    const bool preciseSetting = p && playerPreciseAim(p);
    Vector3 target;
    const bool hasTarget = fp && p && playerGetAimTargetPoint(p, &target);
    PropRecord* chrProp = chr ? chr->obj.get() : nullptr;
    // Without a player (a hand of the fixtures or a level script): along the character's facing.
    const f32 yaw = chrProp ? chrProp->yaw * 0.017453292f : 0.0f;
    const Vector3 facing = {std::sin(yaw), 0.0f, std::cos(yaw)};
    for (i32 pellet = 0; pellet < m.pellets; ++pellet) {
        f32 side, up;
        if (type == SHOT_TYPE_FAN) {
            // The fan has no random part: pellet 0 flies straight, 1 and 2 go to either side by
            // patternSpread.
            side = pellet == 1 ? -m.patternSpread : pellet == 2 ? m.patternSpread : 0.0f;
            up = 0.0f;
        } else {
            const f32 spreadScale = m.spread * gunSkillSpreadFactor();
            side = (2.0f * rand01() - 1.0f) * spreadScale;
            up = (2.0f * rand01() - 1.0f) * spreadScale;
            // Aiming, where the mode allows it, or the precise aim setting narrows the spread to a
            // tenth: 0.05 becomes 0.005.
            if (precise || preciseSetting) side *= 0.1f, up *= 0.1f;
        }
        Vector3 dir = p ? p->lookDir : facing;
        // The gun's muzzle lies off the line of sight, so the direction is taken from the muzzle
        // to the aimed point. A target exactly at the muzzle has no direction, and the look
        // direction is kept.
        if (hasTarget && !preciseSetting) {
            const Vector3 d = {target.x - playerHand->fpMuzzle.x, target.y - playerHand->fpMuzzle.y,
                               target.z - playerHand->fpMuzzle.z};
            const f32 len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (len > 0.0f) dir = {d.x / len, d.y / len, d.z / len};
        }
        const Vector3 axisUp = p ? p->aimUp : Vector3{0.0f, 1.0f, 0.0f};
        // The side axis is the facing turned a quarter on the ground: at yaw 0 the facing is +z
        // and the side is +x.
        const Vector3 axisSide = p ? p->aimRight : Vector3{facing.z, 0.0f, -facing.x};
        dir.x += up * axisUp.x + side * axisSide.x;
        dir.y += up * axisUp.y + side * axisSide.y;
        dir.z += up * axisUp.z + side * axisSide.z;
        // A mode without a shot type launches nothing and skips smoke and recoil animation, but
        // the sound, noise and ammunition steps after the loop still run.
        if (type == -1) continue;
        gunSpawnShot(chrProp, hand, fp ? playerHand : nullptr, mode, &dir, 1, chr, pellet);
        if (g->muzzleKind != -1) {
            const u32 withQuad = (g->flags & 0x1000u) ? 1u : 0u;
            const u32 ownView = p && p->view ? gunViewMaskOf(p) : 0xffffu;
            if (!fp) {
                // With the flag set, only the owner's view is in the mask; otherwise all sixteen
                // bits are set.
                const u32 mask = (g->flags & GUN_FLAG_OWN_VIEW_MUZZLE) ? ownView : 0xffffu;
                shotGunSmoke(mask, asVec(hand->muzzle), &dir, g->muzzleSize, g->muzzleKind, static_cast<i32>(withQuad));
            } else if (!(g->flags & GUN_FLAG_VIEW_MUZZLE)) {
                f32 fwd[3] = {0.0f, 0.0f, 1.0f};
                playerGetViewVector(p, fwd);
                // The smoke starts 0.15 behind the muzzle point along the view, with the player's
                // look direction rather than the pellet's scattered one.
                const Vector3 at = {playerHand->fpMuzzle.x - 0.15f * fwd[0], playerHand->fpMuzzle.y - 0.15f * fwd[1],
                                    playerHand->fpMuzzle.z - 0.15f * fwd[2]};
                shotGunSmoke(ownView, &at, &p->lookDir, g->muzzleSize, g->muzzleKind, static_cast<i32>(withQuad));
            }
        }
        const HeldWeapon* row = chr ? heldWeapon(chr->weapon) : nullptr;
        // gunRecoilAnim gives 0 for a null row, so the blend time is read only from a row that
        // exists. A blend of practically zero becomes 0.08.
        if (const i32 anim = gunRecoilAnim(row, chr); anim > 0 && chrProp)
            gunPlayRecoil(chrProp, anim, row->recoilBlend < 0.0001f ? 0.08f : row->recoilBlend);
    }
    // Turned into whole ticks: 0.5 s leaves 30 in caseDelay, while anything under one tick ejects
    // the case now.
    hand->caseDelay = static_cast<i32>(g->caseDelay * 60.0f);
    if (hand->caseDelay < 1 && m.caseKind != -1) {
        gunCaseEject(hand, mode);
        hand->caseDelay = 0;
    }
    if (chrProp) gunPlayFireSound(hand, mode, asVec(chrProp->position), playerHand->held);
    if (!(g->flags & GUN_FLAG_SINGLE_ACTION) && g->noiseRadius != 0.0f && chrProp && p) {
        const u32 kind = (p->flags2 & PLAYER_FLAG2_QUIET) ? 0x200u : 1u;
        // The player keeps one noise event handle: it is passed to eventPost and replaced by the
        // one returned, which then gets the shooter as its source.
        u32* noise = playerNoiseEvent(p);
        *noise = eventPost(*noise, asVec(chrProp->position), -1, kind, g->noiseRadius, 0.3f);
        eventSetSource(*noise, type, chrProp->handle);
    }
    playerHand->shotTaken = 1;
    if (g->flags & GUN_FLAG_SINGLE_ACTION) {
        gunSetState(playerHand, GUN_STATE_SINGLE_ACTION);
        playerHand->timer = SINGLE_ACTION_SECONDS;
    }
    // The handler is called for every player shot that gets here, and a non-zero answer leaves out
    // the screen flash.
    if (p && p->playerNum >= 0 && !gunCallHandler(GUN_MSG_FIRED, hand->gun, playerHand, hand, nullptr))
        if (ScreenFx* fx = fxScreenGetCurrent()) fx->word[SCREEN_FLASH_WORD] += SCREEN_FLASH_ADD;
    // Called once per shot, outside the pellet loop, with the mode's rounds: eight pellets at
    // roundsPress 1 ask for one round, not eight.
    gunSpendShot(chr, hand, playerHand, g->ammoType, playerHand->held ? m.roundsHeld : m.roundsPress);
    if (g->ammoType >= 0 && g->ammoType < AMMO_TYPES && hand->loaded[g->ammoType] < 1)
        gunPlayerOutOfAmmo(playerHand, playerHand->handSelect);
}

ProjectileRecord* gunSpawnShot(PropRecord* shooter, ChrGunHand* hand, PlayerGunHand* playerHand, i32 mode,
                               const Vector3* direction, i32 source, ChrRecord* chr, i32 pellet) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!g || mode < 0 || mode > 1) return nullptr;
    const GunFireMode& m = g->modes[mode];
    if (chr) gunChrNoteShot(chr, source);
    if (source == 1 && playerHand)
        if (PlayerRecord* p = playerOfChr(chr); p && shooter) playerNoteShot(p, asVec(shooter->position), 2.0f);
    u32 flags = 0;
    if (m.flags & MODE_STREAM) {
        // A stream that is already running is kept alive and moved to the present muzzle and
        // direction instead of being joined by a second projectile. Null is returned then, so
        // callers can't read it as a failed shot.
        if (ProjectileRecord* r = chr ? chrGetContinuousShot(chr) : nullptr; r && r->type == m.shotType) {
            r->keepAlive = 1;
            r->origin = *asVec(hand->muzzle);
            r->prevPos = playerHand ? playerHand->fpMuzzle : *asVec(hand->muzzle);
            const PlayerRecord* p = playerOfChr(chr);
            r->vel = p ? p->lookDir : *direction;
            return nullptr;
        }
        flags |= 32;
    }
    // Pellets 1 and 2 carry different flags so that the shot can tell them apart; pellet 0 carries
    // neither.
    if (m.shotType == SHOT_TYPE_PAIR) flags |= pellet == 1 ? 0x4000u : pellet == 2 ? 0x8000u : 0u;
    // The first two pellets stay unmarked: of five, numbers 2, 3 and 4 get the flag.
    if (m.shotType == SHOT_TYPE_SPREAD && pellet >= 2) flags |= 64;
    // The first-person muzzle goes along only for source 1 with a player hand; otherwise the shot
    // has just the world muzzle.
    ProjectileRecord* r = shotFire(m.shotType, playerHand && source == 1 ? &playerHand->fpMuzzle : nullptr,
                                   asVec(hand->muzzle), direction, &m, shooter, chr, source,
                                   playerHand ? playerHand->held : 0, flags, 0);
    if (r && m.shotType == SHOT_TYPE_REMOTE) {
        r->fuse = REMOTE_FUSE_SECONDS;
        if (chr) gunChrClearRemoteWord(chr);
    }
    return r;
}

// ---- Muzzles ------------------------------------------------------------------------------------

void gunMuzzlePoint(ChrGunHand* hand, i32 mode) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!g) return;
    PropRecord* gun = hand->gunProp.get();
    if (gun && gunModelPosed(gun)) {
        // The gun's pose (bone 0, in its holder's frame) placed at the gun with its yaw; the
        // mode's muzzle point through it, or the pose's origin without one.
        Matrix4 base, at;
        mtxTranslationEuler(&base, gun->position[0], gun->position[1], gun->position[2], 0.0f,
                            gun->yaw * 0.017453292f, 0.0f);
        // The bone pose comes first and the gun's yaw and position second; swapped, the position
        // would be run through the pose.
        mtxMul(&at, reinterpret_cast<const Matrix4*>(gun->model->boneMatrices.get()), &base);
        const i32 point = g->tpPoints[mode & 1];
        const ModelPoint* q = point >= 0 ? obPartPoint(gun, static_cast<u32>(point)) : nullptr;
        const Vector3 out = obPointOut(&at, q ? Vector3{q->pos[0], q->pos[1], q->pos[2]} : Vector3{0.0f, 0.0f, 0.0f});
        hand->muzzle[0] = out.x, hand->muzzle[1] = out.y, hand->muzzle[2] = out.z;
        return;
    }
    // Not posed: the reference point of the current player's character, at chest height.
    const PropRecord* ref = currentPlayer ? currentPlayer->chrProp.get() : nullptr;
    // The hand's owner takes precedence over the current player's character. With neither, the
    // muzzle keeps its earlier value.
    const ChrRecord* owner = hand->owner.get();
    if (owner && owner->obj) ref = owner->obj.get();
    if (!ref) return;
    hand->muzzle[0] = ref->position[0];
    hand->muzzle[1] = ref->position[1] + 1.5f;
    hand->muzzle[2] = ref->position[2];
}

void gunFpMuzzlePoint(PlayerRecord* player, PlayerGunHand* playerHand, ChrGunHand* hand, i32 index) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!g || !player || !playerHand) return;
    // These guns use a point half a unit ahead of the eye and need no first-person model.
    if (g->flags & GUN_FLAG_VIEW_MUZZLE) {
        f32 fwd[3] = {0.0f, 0.0f, 0.0f};
        playerGetViewVector(player, fwd);
        playerHand->fpMuzzle = {player->eye.x + 0.5f * fwd[0], player->eye.y + 0.5f * fwd[1], player->eye.z + 0.5f * fwd[2]};
        return;
    }
    PropRecord* fpModel = playerHand->fpModel.get();
    if (!fpModel) return;
    const i32 point = g->fpPoints[index & 3];
    // The first-person model stands in the camera's space: its point is carried into the world.
    Vector3 out;
    if (point < 0 || !obPartPointWorld(fpModel, static_cast<u32>(point), &out)) out = *asVec(fpModel->position);
    // Without a camera matrix the point stays in the camera's space.
    if (currentCamera && currentCamera->cameraToWorld) mtxTransformPoint(currentCamera->cameraToWorld.get(), &out);
    playerHand->fpMuzzle = out;
}

void gunMuzzleAim(ChrGunHand* hand, Vector3* out) {
    if (!hand || !out) return;
    PropRecord* gun = hand->gunProp.get();
    // The output is left untouched for a gun that is missing or not posed, so the caller must give
    // it a starting value.
    if (!gun || !gunModelPosed(gun)) return;
    // Where the posed barrel points: the pose's forward axis turned by the gun's yaw, so a gun
    // held tilted up or down (a rifle's scope) looks along its own barrel.
    Matrix4 turn;
    mtxTranslationEuler(&turn, 0.0f, 0.0f, 0.0f, 0.0f, gun->yaw * 0.017453292f, 0.0f);
    // Element 8 begins the third row of the 4x4 bone matrix, its forward axis.
    const f32* forward = reinterpret_cast<const Matrix4*>(gun->model->boneMatrices.get())->m + 8;
    *out = obVectorOut(&turn, Vector3{forward[0], forward[1], forward[2]});
    // The muzzle point is refreshed as well, so that it belongs to the same pose as the direction.
    gunMuzzlePoint(hand, 0);
    if (gunGetFlags(hand->gun) & GUN_FLAG_OWN_VIEW_MUZZLE) {
        // A slow sway built from the level's ticks: 0.15 degrees up and down over 216 ticks and
        // 0.2 degrees sideways over 432.
        const f32 t = static_cast<f32>(gameLevelTicks);
        const f32 ax = 0.15f * std::cos(t * 1.6666667f * 0.017453292f) * 0.017453292f;
        const f32 ay = 0.2f * std::cos((t * 0.8333334f + 90.0f) * 0.017453292f) * 0.017453292f;
        const f32 y = out->y * std::cos(ax) - out->z * std::sin(ax);
        const f32 z = out->y * std::sin(ax) + out->z * std::cos(ax);
        // The sideways turn uses the z already tilted above, so the order of the two turns
        // matters.
        const f32 x = out->x * std::cos(ay) + z * std::sin(ay);
        *out = {x, y, -out->x * std::sin(ay) + z * std::cos(ay)};
    }
}

i32 gunRecoilAnim(const HeldWeapon* row, ChrRecord* chr) {
    if (!row) return 0;
    // A row with a fixed mask names its recoil animation itself; for the others the pose function
    // is asked as if firing, and its mask is not wanted.
    if (row->poseMask != 0) return static_cast<i32>(row->recoilAnim);
    if (!row->pose || !chr || !chr->obj) return 0;
    u32 anim = 0;
    row->pose(chr->obj.get(), nullptr, &anim, 1);
    return static_cast<i32>(anim);
}

void gunPlayFireSound(ChrGunHand* hand, i32 mode, const Vector3* position, i32) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!g || gameTicks < 1 || mode < 0 || mode > 1) return;
    const GunFireMode& m = g->modes[mode];
    if (m.fireSound < 0) return;
    // From full volume to silence over 0.3 s.
    if (hand->fireSound != -1 && hand->fireSound != 0) soundFadeOut(&hand->fireSound, 1.0f, 1.0f / 0.3f, position);
    // A handler that answers non-zero replaces the gun's sound; the earlier one has already been
    // told to fade.
    if (gunCallHandler(GUN_MSG_FIRE_SOUND, hand->gun, nullptr, hand, nullptr)) return;
    // The pitch varies by half of pitchSpread either way: 0.2 gives 0.9 to 1.1.
    const f32 pitch = 1.0f + (rand01() - 0.5f) * m.pitchSpread;
    // The handle is kept so that the next shot can fade this sound out.
    hand->fireSound = static_cast<i32>(gunSoundAt(m.fireSound, position, 0, m.soundRange, pitch));
}

i32 gunCurrentShotType(const PlayerRecord* player) {
    const ChrRecord* chr = player ? chrRecordOf(player->chrProp.get()) : nullptr;
    if (!chr) return -1;
    const ChrGunHand* hand = &chr->handB;
    // With two guns the hand that shot more recently counts, the one with fewer ticks since its
    // shot. Equal counts and a single gun give handB.
    if (heldWeaponGun(chr->weapon2, 0) >= 0 && chr->handA.ticksSinceShot < chr->handB.ticksSinceShot) hand = &chr->handA;
    const GunDef* g = gunDef(hand->gun);
    const i32 hi = hand == &chr->handA ? 0 : 1;
    return g ? g->modes[player->gunHand[hi].fireMode & 1].shotType : -1;
}

