// The per-gun handlers of the gun table: the first-person lag of each gun, and the pump and
// recocking actions of the shotgun and the heavy tranquilliser gun. The scope handler's
// messages come with the sniper scope.
#include "weapon/gundef.h"

#include "anim/overlay.h"
#include "character/chrrecord.h"
#include "player/player.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"
#include "weapon/gunint.h"

namespace {

constexpr u32 PLAYER_FLAG_HOLDING = 0x80000;
constexpr i32 ANIM_STATE_RELOAD = 2;
constexpr i32 SOUND_PUMP = 2844, SOUND_RECOCK = 2851;
constexpr i32 RECOCK_DELAY_TICKS = 30;
// The player's reload blend time (seconds) until the player keeps its own.
constexpr f32 GUN_PLAYER_RELOAD_BLEND = 0.2f;

u32 lag(i32 message, void* out, f32 factor) {
    if (message != GUN_MSG_LAG || !out) return 0;
    *static_cast<f32*>(out) = factor;
    return 1;
}

i32 roundsLoaded(const ChrGunHand* hand) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    return g && g->ammoType >= 0 && g->ammoType < AMMO_TYPES ? hand->loaded[g->ammoType] : 0;
}

PlayerRecord* playerOfHand(const ChrGunHand* hand) {
    const ChrRecord* chr = hand ? hand->owner.get() : nullptr;
    return chr && chrIsPlayer(chr) ? playerGet(chr->slot) : nullptr;
}

// After the shot animation: with rounds left, the action (pump or recock) plays as the reload
// animation state, unless the player holds an object.
u32 actionAfterShot(PlayerGunHand* playerHand, ChrGunHand* hand, bool checkHolding) {
    if (!playerHand || roundsLoaded(hand) < 1) return 0;
    const PlayerRecord* p = playerOfHand(hand);
    if (checkHolding && p && (p->flags & PLAYER_FLAG_HOLDING)) return 0;
    playerHand->animState = ANIM_STATE_RELOAD;
    return 1;
}

// The action's own animation pair, sound and the holder's upper-body animation; during a real
// reload the default pair plays.
u32 actionAnim(PlayerGunHand* playerHand, ChrGunHand* hand, void* out, i32 fp, i32 arms, i32 sound, i32 delay,
               i32 bodyAnim) {
    if (!playerHand || !out || playerHand->state == GUN_STATE_RELOADING) return 0;
    i32* pair = static_cast<i32*>(out);
    pair[0] = fp, pair[1] = arms;
    const ChrRecord* chr = hand ? hand->owner.get() : nullptr;
    PropRecord* o = chr ? chr->obj.get() : nullptr;
    gunSoundAt(sound, o ? reinterpret_cast<const Vector3*>(o->position) : nullptr, delay, 0.0f, 1.0f);
    if (o && o->model && !animOverlayIsPlaying(o, bodyAnim)) {
        animPlayOverlayMasked(o->model, bodyAnim, GUN_PLAYER_RELOAD_BLEND, GUN_PLAYER_RELOAD_BLEND);
        animOverlaySetSpeed(o->model, 1.0f);
    }
    return 1;
}

}  // namespace

u32 gunHandlerLag40(i32 message, PlayerGunHand*, ChrGunHand*, void* out) { return lag(message, out, 0.4f); }
u32 gunHandlerLag40b(i32 message, PlayerGunHand*, ChrGunHand*, void* out) { return lag(message, out, 0.4f); }
u32 gunHandlerLag30(i32 message, PlayerGunHand*, ChrGunHand*, void* out) { return lag(message, out, 0.3f); }
u32 gunHandlerLag35(i32 message, PlayerGunHand*, ChrGunHand*, void* out) { return lag(message, out, 0.35f); }

u32 gunHandlerSawnOff(i32 message, PlayerGunHand*, ChrGunHand* hand, void* out) {
    if (message == GUN_MSG_LAG) return lag(message, out, 0.4f);
    static constexpr i32 PAIRS[3][2] = {{1105, 1107}, {1097, 1099}, {1101, 1103}};
    const i32 k = message - GUN_MSG_ANIM_READY;
    if (k < 0 || k > 2 || !out || roundsLoaded(hand) != 1) return 0;
    static_cast<i32*>(out)[0] = PAIRS[k][0];
    static_cast<i32*>(out)[1] = PAIRS[k][1];
    return 1;
}

u32 gunHandlerShotgun(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out) {
    switch (message) {
    case GUN_MSG_LAG: return lag(message, out, 0.4f);
    case GUN_MSG_SHOT_ANIM_END: return actionAfterShot(playerHand, hand, true);
    case GUN_MSG_ANIM_RELOAD: return actionAnim(playerHand, hand, out, 1168, 1169, SOUND_PUMP, 0, 583);
    default: return 0;
    }
}

u32 gunHandlerHeavyTranq(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out) {
    switch (message) {
    case GUN_MSG_PRELOAD: soundForgetId(SOUND_RECOCK); return 1;
    case GUN_MSG_LAG: return lag(message, out, 0.4f);
    case GUN_MSG_SHOT_ANIM_END: return actionAfterShot(playerHand, hand, false);
    case GUN_MSG_ANIM_RELOAD:
        return actionAnim(playerHand, hand, out, 1192, 1193, SOUND_RECOCK, RECOCK_DELAY_TICKS, 577);
    default: return 0;
    }
}

