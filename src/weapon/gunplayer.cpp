// The player's gun hands: weapon selection from the controls, the view bob, the twelve-state
// machine of each hand (holster, stow, build, settle, draw or raise, ready, lowered, reload),
// the first- and third-person gun models with their sway, lag and recoil, and the hand
// animations of an animated first-person model.
#include "weapon/gunplayer.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "character/chrgunstate.h"
#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "core/rand.h"
#include "core/time.h"
#include "game/game.h"
#include "hud/debugmenu.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playergun.h"
#include "player/playergunhands.h"
#include "props/prop.h"
#include "props/propheldcopy.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"
#include "weapon/gunint.h"

#include <cmath>
#include <cstring>

namespace {

constexpr i32 PLAYERS = 4;
constexpr u32 MOVE_HELD_OR_CONSOLE = PLAYER_MOVE_HELD_A | PLAYER_MOVE_HELD_B | PLAYER_MOVE_CONSOLE;
// Any one of these move bits makes gunPlayerTick skip the weapon controls. The view bob and both
// hand updates still run.
constexpr u32 MOVE_SELECTION_LOCKED = 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800;
constexpr u32 PLAYER_FLAG_AIM_MODE = 0x2;
constexpr u32 PLAYER_FLAG_RAISED_AIM = 0x8;
// While either bit is set, an empty hand 1 does not run the power arm update and a reload does not
// start the character's own reload animation.
constexpr u32 PLAYER_HOLDS = 0x80000 | 0x100000;
constexpr u32 SETUP_NO_POWER_ARM = 0x2000;
constexpr i32 GAME_STATE_ENDING = 6;
constexpr i32 DRAW_SOUND = 2881;
constexpr i32 HOLSTER_OVERLAY_ANIM = 491, HOLSTER_MARKER_ANIM = 492;
constexpr u32 HOLSTER_MARKER = 64, DRAW_MARKER = 0x20;
constexpr u32 FP_MODEL_FLAG = 0x40000000;
// A first-person model gets a room number of its own by player: players 0 to 3 use 252 to 255, and
// a negative player number uses 256.
constexpr i32 FP_ROOM_BASE = 252, FP_ROOM_NONE = 256;
constexpr i32 BONE_FIRST_HAND = 8, BONE_SECOND_HAND = 12;
// The raise timer runs from 0 to 1. One tick of 1/60 s adds about 0.048, so the raise takes about
// 21 ticks.
constexpr f32 RAISE_RATE = 2.857143f;      // 0.35 s
constexpr f32 RELOAD_RATE = 1.8181818f;    // 0.55 s each half
// These are amounts per hand update and are not scaled by the frame's ticks. From BOB_LOW the
// model needs about 20 updates to come up to 0, and about 8 to go down again.
constexpr f32 BOB_RISE = 0.02f, BOB_FALL = 0.05f, BOB_LOW = -0.4f;
constexpr f32 AXIS_SELECT = 0.75f;
constexpr f32 GUN_POSE_BLEND = 0.1f;
constexpr f32 RELOAD_SOUND_FADE = 0.1f;

// Model definitions that carry hand animations. A match counts only when the player also has
// first-person arms, see gunFpAnimated.
constexpr i32 FP_ANIMATED_DEFS[] = {142, 145, 147, 148, 152, 155, 156, 158, 160, 163, 164, 169, 171};

// View state kept beside the player records and found through viewOf. The two sound arrays are
// indexed by hand and hold 1 once that reload sound has started.
struct PlayerGunView {
    Vector3 bob;        // the view bob of the first-person model
    f32 phase;          // the step phase the bob follows
    i32 shownWeapon;
    u32 reloadSoundPlayed[2], reloadSound2Played[2];
};
PlayerGunView s_views[PLAYERS];
GunAnimTraceFn s_animTrace;
PlayerGunView s_noView;

// Ticks run at 60 a second, so a frame of 2 ticks gives about 0.033 s.
f32 frameSeconds() { return gameTicksF / 60.0f; }

// The index comes from the record's place in the player array, not from its playerNum. Null, a
// missing array or a place outside 0 to 3 gives -1, which viewOf turns into the shared view.
i32 playerIndexOf(const PlayerRecord* p) {
    PlayerRecord* base = playerGetRecords();
    const i32 i = p && base ? static_cast<i32>(p - base) : -1;
    return i >= 0 && i < PLAYERS ? i : -1;
}

// A record outside the player array shares one view of its own, kept from frame to frame
// like the others (its reload sounds must not play again on every frame).
PlayerGunView* viewOf(const PlayerRecord* p) {
    const i32 i = playerIndexOf(p);
    return i >= 0 ? &s_views[i] : &s_noView;
}

// The player record that embeds the hand; the current player when none does.
PlayerRecord* playerOfHand(const PlayerGunHand* hand) {
    PlayerRecord* base = playerGetRecords();
    // The hand is matched by address, so it must be the one embedded in a record and not a copy.
    // Records past the current player count are not searched, and their hands resolve to the
    // current player.
    for (i32 i = 0; base && hand && i < PLAYERS && i < playerGetCount(); ++i)
        if (hand == &base[i].gunHand[0] || hand == &base[i].gunHand[1]) return &base[i];
    return currentPlayer;
}

ChrRecord* chrOfPlayer(const PlayerRecord* p) { return p ? chrRecordOf(p->chrProp.get()) : nullptr; }

bool firstPerson(const PlayerRecord* p) { return playerIsFirstPerson(p) != 0; }

// A model shown is visible and listed for drawing; a hidden one stays out of the lists.
void setHidden(PropRecord* p, bool hidden) {
    if (!p) return;
    // Hiding leaves the visible bit as it was, so a test for a shown model must look at the hidden
    // bit, as drawStep does.
    if (hidden) p->flags |= PROP_FLAG_HIDDEN;
    else p->flags = (p->flags & ~PROP_FLAG_HIDDEN) | PROP_FLAG_VISIBLE;
}

bool animated(const PlayerGunHand* hand) { return hand->fpModel && gunFpAnimated(hand->fpModel.get()); }

// The hand's model rests at its place in front of the view (x negated for hand 0).
void placeStatic(PropRecord* model, const GunDef* g, const Vector3& bob, i32 handIndex, f32 dropY) {
    if (!model || !g) return;
    const f32 sx = handIndex == 0 ? -1.0f : 1.0f;
    // The place is written outright from the gun's offset and the bob, so repeated updates do not
    // add up. With an x offset of 2, hand 1 rests at +2 and hand 0 at -2.
    model->position[0] = bob.x + sx * g->fpOffset[0];
    model->position[1] = bob.y + g->fpOffset[1] + dropY;
    model->position[2] = bob.z + g->fpOffset[2];
}

// The step's lowering and pitch of a static model.
void lowerStatic(PropRecord* model, f32 amount) {
    if (!model) return;
    // This adds to the pose already set in the same update, so it has to run after
    // placeFirstPerson. An amount of 0.5 takes 0.2 off the height and adds 30 to the pitch.
    model->position[1] -= 0.4f * amount;
    model->pitch += 60.0f * amount;
}

void playDrawSound(PlayerGunHand* playerHand, ChrGunHand* hand, const ChrRecord* chr) {
    // The gun's handler is asked first, and a nonzero answer means it has dealt with the moment
    // itself, so the common draw sound is left out.
    if (gunCallHandler(GUN_MSG_RAISED, hand->gun, playerHand, hand, nullptr)) return;
    const PropRecord* at = chr ? chr->obj.get() : nullptr;
    gunSoundAt(DRAW_SOUND, at ? reinterpret_cast<const Vector3*>(at->position) : nullptr, 0, 0.0f, 1.0f);
}

void toReady(PlayerRecord* p, PlayerGunHand* playerHand, ChrGunHand* hand) {
    // The timer restarts at zero here because readyStep uses it to count the seconds spent in the
    // ready state.
    gunSetState(playerHand, GUN_STATE_READY);
    playerHand->timer = 0.0f;
    gunApplyCameraFov(p, hand->gun);
}

bool animFinished(PropRecord* model) {
    ModelInstance* in = model ? model->model.get() : nullptr;
    // A missing model or instance counts as finished, so a state that waits for an animation to
    // end does not wait forever on a model that was not made.
    return !in || animHasFinished(in);
}

// The duration of an animation in seconds (1 when unknown, so a timer advances sanely).
f32 animSeconds(i32 id) {
    const AnimData* d = animGetData(id);
    return d && d->duration > 0.0f ? d->duration : 1.0f;
}

i32 loadedOf(const ChrGunHand* hand, const GunDef* g) {
    // A gun without a valid ammunition type reads as holding no rounds. Type 0 means no
    // ammunition, and the bound protects the loaded array.
    return g && g->ammoType > 0 && g->ammoType < AMMO_TYPES ? hand->loaded[g->ammoType] : 0;
}

void returnRounds(ChrRecord* chr, ChrGunHand* hand, const GunDef* g) {
    if (!chr) return;
    for (i32 a = 1; a < AMMO_TYPES; ++a) {
        // Rounds of an endless gun are dropped and not credited, otherwise each stowing would add
        // to the reserve.
        if (!(g && (g->flags & GUN_FLAG_ENDLESS))) {
            i32 r = static_cast<i32>(chr->ammo[a]) + hand->loaded[a];
            const AmmoType* row = gunAmmoRow(a);
            // Rounds above the type's limit are lost. With 95 in reserve, 10 loaded and a limit of
            // 100, the reserve becomes 100 and 5 vanish. A limit of zero or less means no cap.
            if (row && row->maxHeld > 0 && r > row->maxHeld) r = row->maxHeld;
            chr->ammo[a] = static_cast<u32>(r < 0 ? 0 : r);
        }
        // Clearing the count makes a second call harmless, because there is nothing left to
        // credit.
        hand->loaded[a] = 0;
    }
}

// The models of the hand go, its gun becomes W and the weapon in hand the selected one.
void stowModels(ChrRecord* chr, ChrGunHand* hand, PlayerGunHand* playerHand, i32 w) {
    for (Ptr32<PropRecord>* e : {&playerHand->extraModelA, &playerHand->extraModelB}) {
        if (PropRecord* q = e->get()) propFree(q);
        *e = nullptr;
    }
    if (PropRecord* tp = hand->gunProp.get()) propFree(tp);
    hand->gunProp = nullptr;
    // This has to come before the gun number changes: it sends the free message to the handler of
    // hand->gun, which must still be the gun whose model is going.
    gunFreeFpModel(playerHand);
    hand->gun = w;
    // Equal weapon fields mark the change as taken up. Selection by axis in gunPlayerTick waits
    // for this before it steps to another weapon.
    if (chr) chr->weapon2 = chr->weapon;
}

void holsterStep(PlayerRecord* p, ChrRecord* chr, PlayerGunHand* playerHand, ChrGunHand* hand, const GunDef* g) {
    const i32 anim = playerHolsterAnim(g && (g->flags & GUN_FLAG_ONE_HANDED) ? 1 : 0);
    PropRecord* chrProp = chr ? chr->obj.get() : nullptr;
    // Animation 0 stands for no holster animation and goes straight on. Otherwise the hand waits
    // here, with its timer stopped, until the character is playing the animation.
    const bool plays = anim == 0 || (chrProp && animIsPlaying(chrProp, anim));
    if (!plays) return;
    if (!animated(playerHand)) gunPlayerFireTick(playerHand, hand);
    // The hand animation decides the end only for an animated model seen in first person. In other
    // views the character's own holster animation does.
    if (gunHolsterDone(animated(playerHand) && firstPerson(p), anim, playerHand)) {
        gunSetState(playerHand, GUN_STATE_STOWING);
        playerHand->timer = 0.0f;
        setHidden(playerHand->fpModel.get(), true);
        setHidden(hand->gunProp.get(), true);
    }
    const f32 d = anim ? animSeconds(anim) : 1.0f;
    // The timer advances by the frame's share of the animation: 2 ticks of a 0.5 s animation add
    // about 0.067.
    playerHand->timer += frameSeconds() / (d > 0.0f ? d : 1.0f);
}

void drawStep(PlayerRecord* p, ChrRecord* chr, PlayerGunHand* playerHand, ChrGunHand* hand, const GunDef* g, i32 w) {
    PropRecord* chrProp = chr ? chr->obj.get() : nullptr;
    // An instant draw skips the character's draw animation and goes to the raise with both models
    // shown. The request is cleared below so that it serves one draw.
    if (chrInstantDraw(chr)) {
        gunSetState(playerHand, GUN_STATE_RAISE);
        if (hand->gunProp) propChrFreeHeldOfDef(chrProp, hand->gunProp->def);
        setHidden(playerHand->fpModel.get(), false);
        setHidden(hand->gunProp.get(), false);
        chrSetInstantDraw(chr, 0);
        return;
    }
    const bool tpVisible = hand->gunProp && !(hand->gunProp->flags & PROP_FLAG_HIDDEN);
    // The selection changed before the weapon appeared in the character's hand, so there is
    // nothing to holster and the hand goes straight to stowing. Once the weapon is visible the
    // draw runs to its end, and readyStep then starts a normal holster.
    if (hand->gun != w && !tpVisible) {
        gunSetState(playerHand, GUN_STATE_STOWING);
        return;
    }
    if (p && (p->moveMode & PLAYER_MOVE_CONSOLE)) {
        gunSetState(playerHand, GUN_STATE_STOWING);
        return;
    }
    const i32 anim = playerDrawAnim(g && (g->flags & GUN_FLAG_ONE_HANDED) ? 1 : 0);
    if (anim == 0) {
        playerHand->timer += 0.5f;
    } else if (chrProp && animIsPlaying(chrProp, anim)) {
        const f32 d = animSeconds(anim);
        playerHand->timer += frameSeconds() / (d > 0.0f ? d : 1.0f);
    }
    gunPlayerFireTick(playerHand, hand);
    // The models appear at the marker inside the animation, not at its start, so the weapon shows
    // up when the character's hand reaches it.
    if (anim == 0 || (chrProp && animIsPlaying(chrProp, anim) && animMarkerPassed(chrProp, DRAW_MARKER))) {
        setHidden(playerHand->fpModel.get(), false);
        setHidden(hand->gunProp.get(), false);
        if (hand->gunProp) propChrFreeHeldOfDef(chrProp, hand->gunProp->def);
    }
    // Without a draw animation this test and the one above both hold in the same update, so the
    // models are shown and the hand is ready at once.
    if (anim == 0 || (chrProp && animIsCurrent(chrProp, anim))) {
        toReady(p, playerHand, hand);
        playDrawSound(playerHand, hand, chr);
    }
}

void raiseStep(PlayerRecord* p, ChrRecord* chr, PlayerGunHand* playerHand, ChrGunHand* hand, i32 handIndex) {
    if (p && (p->moveMode & PLAYER_MOVE_CONSOLE)) {
        gunSetState(playerHand, GUN_STATE_STOWING);
        return;
    }
    PropRecord* fp = playerHand->fpModel.get();
    if (!animated(playerHand)) {
        // The pose follows the timer backwards: at 0 the pitch is 60 over the rest pose, at 0.5 it
        // is 30 over, and at 1 the model is at rest.
        lowerStatic(fp, 1.0f - playerHand->timer);
        gunPlayerFireTick(playerHand, hand);
        playerHand->timer += frameSeconds() * RAISE_RATE;
        if (playerHand->timer >= 1.0f) {
            toReady(p, playerHand, hand);
            playDrawSound(playerHand, hand, chr);
        }
        return;
    }
    // The raise is started from idle alone, so it is not restarted on each update. A frame of zero
    // ticks does not start it.
    if (playerHand->animState == GUN_ANIM_IDLE && gameTicks > 0)
        gunPlayAnimState(playerHand, handIndex, GUN_ANIM_RAISE, hand->gun);
    if (playerHand->animState == GUN_ANIM_RAISE && animFinished(fp)) {
        toReady(p, playerHand, hand);
        // The raise may have played at another speed, so both the gun and the arms go back to
        // normal speed for the animations that follow.
        if (fp && fp->model) animSetSpeed(fp->model, 1.0f);
        PropRecord* arms = playerGetFpArms(p);
        if (arms && arms->model) animSetSpeed(arms->model, 1.0f);
    }
}

// State 1 and 7: the trigger, the out-of-ammunition check and the reload step.
void readyStep(PlayerRecord* p, ChrRecord* chr, PlayerGunHand* playerHand, ChrGunHand* hand, i32 handIndex, i32 w) {
    // The state is read once on entry. If the checks below start a reload, this update still ends
    // as a ready one and gunReloadStep first runs on the next.
    const i32 state = playerHand->state;
    // Releasing the aim lowers the hand only while its gun is still the selected one. With another
    // gun selected, the holster branch below takes over.
    if (state == GUN_STATE_READY && !playerAimFlag(p) && hand->gun == w) {
        gunSetState(playerHand, GUN_STATE_LOWERED);
        gunPlayerFireTick(playerHand, hand);
        return;
    }
    if (hand->gun == w && handIndex == 1) viewOf(p)->shownWeapon = chr ? chr->weapon : 0;
    // Only the ready state leaves for a newly selected gun. A hand that is reloading finishes
    // first, returns to ready and holsters then.
    if (hand->gun != w && state == GUN_STATE_READY) {
        playerHand->linkHandle = -1;
        gunSetState(playerHand, GUN_STATE_HOLSTERING);
        playerHand->timer = 0.0f;
        hand->heldSeconds = 0.0f;
        if (!(p && (p->moveMode & MOVE_HELD_OR_CONSOLE))) gunApplyCameraFov(p, hand->gun);
        gunPlayerFireTick(playerHand, hand);
        return;
    }
    if (p && !(p->moveMode & PLAYER_MOVE_DEAD) && gameTicks > 0 && g_gameState != GAME_STATE_ENDING) {
        // Firing needs a raised weapon, the raised-aim flag or a running aiming counter. Gun 4 is
        // exempt from all three.
        const bool permit = hand->gun == 4 || playerRaisedWeapon(p) || (p->flags & PLAYER_FLAG_RAISED_AIM) ||
                            playerCameraAimingCounter(p) > 0;
        if (permit && gunReadyToShoot(playerHand, handIndex) && playerShootingSwitch(p))
            gunPlayerTriggerInputChecked(playerHand, handIndex);
        const GunDef* g = gunDef(hand->gun);
        // The automatic check waits until the trigger is released, the gun is empty and a shot has
        // been counted since the last reload. The mode test fails in one case alone: the current
        // mode cannot fire while the other one can, which leaves the gun usable.
        if (state == GUN_STATE_READY && !playerFireHeld() && g && loadedOf(hand, g) == 0 &&
            (gunCanFireMode(chr, hand, playerHand->fireMode & 1, 0) || !gunCanFireMode(chr, hand, (playerHand->fireMode & 1) ^ 1, 0)) &&
            playerHand->shots > 0)
            gunOutOfAmmo(chr, handIndex, playerHand, 0, handIndex);
    }
    playerHand->timer += frameSeconds();
    if (state == GUN_STATE_RELOADING) {
        gunReloadStep(p, chr, playerHand, hand, handIndex);
        return;
    }
    gunPlayerFireTick(playerHand, hand);
}

// Hand animation states after the model's animation ended, and the aim's next state.
void animAfterStep(PlayerRecord* p, PlayerGunHand* playerHand, ChrGunHand* hand, i32 handIndex) {
    PropRecord* fp = playerHand->fpModel.get();
    // This copy serves the first block only. The tests further down read the live state, so a
    // raise that has just ended can become aimed and, if the aim was released, start lowering in
    // the same update.
    const i32 a = playerHand->animState;
    if (animFinished(fp)) {
        // After a shot the gun's handler may choose what follows by answering nonzero. Otherwise
        // the hand returns to its aimed animation.
        if (a == GUN_ANIM_RAISE || a == GUN_ANIM_RELOAD ||
            (a == GUN_ANIM_SHOT && !gunCallHandler(GUN_MSG_SHOT_ANIM_END, hand->gun, playerHand, hand, nullptr)))
            gunPlayAnimState(playerHand, handIndex, GUN_ANIM_AIMED, hand->gun);
        else if (a == GUN_ANIM_LOWER)
            gunPlayAnimState(playerHand, handIndex, GUN_ANIM_IDLE, hand->gun);
    }
    // Reloading counts as up even without the aim flag, because gunReloadStep starts an animated
    // reload from the aimed state. An idle hand is therefore raised first.
    const bool up = (playerHand->state == GUN_STATE_READY && playerAimFlag(p)) || playerHand->state == GUN_STATE_RELOADING;
    if (up && playerHand->animState == GUN_ANIM_IDLE) gunPlayAnimState(playerHand, handIndex, GUN_ANIM_RAISE, hand->gun);
    else if (!up && playerHand->animState == GUN_ANIM_AIMED) gunPlayAnimState(playerHand, handIndex, GUN_ANIM_LOWER, hand->gun);
    // Outside first person the raise and lower animations of the hand model are cut short while
    // the weapon is raised, which makes the hand count as aimed at once.
    if (!firstPerson(p) && (playerHand->animState == GUN_ANIM_RAISE || playerHand->animState == GUN_ANIM_LOWER) &&
        playerRaisedWeapon(p))
        gunPlayAnimState(playerHand, handIndex, GUN_ANIM_AIMED, hand->gun);
}

void placeFirstPerson(PlayerRecord* p, PlayerGunHand* playerHand, ChrGunHand* hand, i32 handIndex, const GunDef* g) {
    PropRecord* fp = playerHand->fpModel.get();
    const CameraRecord* cam = p ? p->view.get() : nullptr;
    if (!cam || playerHand->state == GUN_STATE_NONE || !fp || !g) return;
    const f32 t = static_cast<f32>(gameLevelTicks);
    const f32 s1 = sineTableSin(t * MATHS_DEG_TO_RAD), s0 = sineTableSin((t - gameTicksF) * MATHS_DEG_TO_RAD);
    // The sway follows a sine of one degree a tick, a cycle of 360 ticks or 6 s. A new amplitude
    // is drawn as the sine rises through 0.5, where the factor below is close to zero, so the
    // change does not make the gun jump.
    if (s1 >= 0.5f && s0 < 0.5f) {
        // The factor is 1/2^32 and brings a 32-bit random number into the range 0 to 1. Ordinary
        // guns sway with an amplitude up to 5, those with the small-sway flag up to 1.
        const f32 r = static_cast<f32>(randNext() * 2.3283064e-10);
        playerHand->swayAmplitude = (g->flags & GUN_FLAG_SMALL_SWAY) ? r : r * 5.0f;
    }
    // The factor runs from -1.5 to 0.5, so an amplitude of 4 rolls hand 1 between -6 and +2. Hand
    // 0 rolls the opposite way.
    const f32 sway = (s1 - 0.5f) * playerHand->swayAmplitude * (handIndex == 1 ? 1.0f : -1.0f);
    // Full lag is the default. The gun's handler may write another value through the pointer.
    f32 lag = 1.0f;
    gunCallHandler(GUN_MSG_LAG, hand->gun, playerHand, hand, &lag);
    // The lag shrinks with the zoom: at a field of view of 30 the gun trails a turn half as far as
    // at 60.
    const f32 f = cam->fov / 60.0f;
    f32 yawRate = 0.0f, pitchRate = 0.0f;
    playerGetTurnRates(p, &yawRate, &pitchRate);
    const Vector3 bob = viewOf(p)->bob;
    const f32 sx = handIndex == 0 ? -1.0f : 1.0f;
    const bool anim = animated(playerHand);
    const f32* off = anim ? g->animOffset : g->fpOffset;
    // Only static models are mirrored for hand 0. An animated model uses its own offset unchanged,
    // and it takes no recoil pitch below either.
    fp->position[0] = bob.x + (anim ? off[0] : sx * off[0]);
    fp->position[1] = bob.y + off[1];
    fp->position[2] = bob.z + off[2];
    fp->pitch = lag * pitchRate * 30.0f * f + g->fpAngles[0] + (anim ? 0.0f : playerHand->recoilPitch);
    const f32 yawTerm = lag * yawRate * 30.0f * f * (anim && playerGetCount() == 2 ? 2.0f : 1.0f);
    fp->yaw2 = g->fpAngles[1] + 180.0f - yawTerm;
    fp->roll = sway + g->fpAngles[2] - 2.0f;
}

}  // namespace

// ---- Queries ------------------------------------------------------------------------------------

u32 gunFpAnimated(const PropRecord* model) {
    if (!model) return 0;
    // A model without an owner is judged by the current player, so ownerPlayer must be set before
    // this is asked about a new model.
    const PlayerRecord* p = model->ownerPlayer ? model->ownerPlayer.get() : currentPlayer;
    // Gun and arms are animated as a pair, so without arms the model is treated as static.
    if (!playerGetFpArms(p)) return 0;
    for (i32 d : FP_ANIMATED_DEFS)
        if (model->def == d) return 1;
    return 0;
}

u32 gunReadyToShoot(PlayerGunHand* playerHand, i32) {
    if (!playerHand) return 0;
    if (animated(playerHand)) {
        const i32 a = playerHand->animState;
        return (a == GUN_ANIM_RAISE && animFinished(playerHand->fpModel.get())) || a == GUN_ANIM_AIMED || a == GUN_ANIM_SHOT ? 1u : 0u;
    }
    // The exact comparison works because gunPlayerHandUpdate clamps the rising value to 0. A
    // static gun can therefore fire only once it has come fully up.
    return playerHand->bob == 0.0f ? 1u : 0u;
}

u32 gunHolsterDone(i32 animatedFp, i32 anim, PlayerGunHand* playerHand) {
    if (animatedFp) return playerHand && playerHand->animState == GUN_ANIM_IDLE ? 1u : 0u;
    if (anim == 0) return 1;
    const PlayerRecord* p = playerOfHand(playerHand);
    PropRecord* chrProp = p ? p->chrProp.get() : nullptr;
    if (!chrProp) return 1;
    // The end is judged by animation: the first once it is the current one, the second at its
    // marker, and others once they no longer play.
    if (anim == HOLSTER_OVERLAY_ANIM) return animIsCurrent(chrProp, anim) ? 1u : 0u;
    if (anim == HOLSTER_MARKER_ANIM) return animMarkerPassed(chrProp, HOLSTER_MARKER) ? 1u : 0u;
    return animIsPlaying(chrProp, anim) ? 0u : 1u;
}

i32 gunPlayerShownWeapon(const PlayerRecord* player) { return viewOf(player)->shownWeapon; }
Vector3 gunPlayerViewBob(const PlayerRecord* player) { return viewOf(player)->bob; }

void gunPlayerViewReset() {
    std::memset(s_views, 0, sizeof s_views);
    s_noView = PlayerGunView{};
}

// ---- The per-player hook ------------------------------------------------------------------------

void gunPlayerTick() {
    PlayerRecord* p = currentPlayer;
    ChrRecord* chr = chrOfPlayer(p);
    if (!p || !chr) return;
    // A player with a negative number takes no weapon input, but its hands and bob are still
    // updated below.
    if (p->playerNum >= 0) {
        if (debugMenuPlayerModeActive()) {
            chr->weapon = 0;
        } else if (!(p->moveMode & MOVE_SELECTION_LOCKED)) {
            const PlayerWeaponInput in = playerGetWeaponInput(p, (p->flags & PLAYER_FLAG_AIM_MODE) ? 1 : 0);
            // Buttons step at once, even during a change. An axis stays pushed over many frames,
            // so it must wait until the last change is taken up and both hands are free, or it
            // would run through the weapons.
            if (!in.hasAxis) {
                if (in.nextPressed) chr->weapon = gunNextWeapon(chr);
                if (in.prevPressed) chr->weapon = gunPrevWeapon(chr);
            } else if (chr->weapon == chr->weapon2 && !gunPlayerHandBusy(&p->gunHand[0]) &&
                       !gunPlayerHandBusy(&p->gunHand[1])) {
                if (in.axis > AXIS_SELECT) chr->weapon = gunNextWeapon(chr);
                else if (in.axis < -AXIS_SELECT) chr->weapon = gunPrevWeapon(chr);
            }
        }
    }
    PlayerGunView* v = viewOf(p);
    const PlayerStepValues st = playerGetStepValues(p);
    // The phase grows with the step speed and the ticks passed. It is kept while the player stands
    // still, so the bob resumes from where it stopped.
    if (st.period > 0.0f) v->phase += st.speed * 0.15f / st.period * gameTicksF;
    // Standing still (no step period) leaves the bob at rest.
    const f32 a = st.period > 0.0f ? st.speed * 0.1f / st.period : 0.0f;
    // The sideways bob runs at twice the rate of the vertical one and 45 degrees ahead at phase 0.
    // At phase 0.25 the height is at its full amplitude a, and the sideways part is sin 225, about
    // -0.71a.
    v->bob = {a * sineTableSin((v->phase * 720.0f + 45.0f) * MATHS_DEG_TO_RAD), a * sineTableSin(v->phase * 360.0f * MATHS_DEG_TO_RAD),
              0.0f};
    // Hand 1 goes first because hand 0 builds its models only once hand 1 holds the gun the
    // selected weapon asks for.
    gunPlayerHandUpdate(&p->gunHand[1], 1);
    gunPlayerHandUpdate(&p->gunHand[0], 0);
    // The models are built after both updates, so a hand that entered the build state in this tick
    // gets its models in the same tick.
    if (p->gunHand[1].state == GUN_STATE_BUILD) gunMakeModels(&p->gunHand[1], 1);
    if (p->gunHand[0].state == GUN_STATE_BUILD) gunMakeModels(&p->gunHand[0], 0);
    *chrSecondsSinceShot(chr) += frameSeconds();
}

void gunPlayerHandUpdate(PlayerGunHand* playerHand, i32 handIndex) {
    PlayerRecord* p = playerOfHand(playerHand);
    ChrRecord* chr = chrOfPlayer(p);
    ChrGunHand* hand = gunChrHand(chr, handIndex);
    if (!playerHand || !hand) return;
    // The gun the selected weapon wants in this hand, negative for none. hand->gun is the gun the
    // hand has now, and a difference between the two drives the change: holster, stow, build,
    // draw.
    const i32 w = heldWeaponGun(chr->weapon, handIndex);
    gunCallHandler(GUN_MSG_HAND_TICK, hand->gun, playerHand, hand, nullptr);
    gunHandTick(hand);
    hand->owner = chr;
    playerHand->fired = 0;
    playerHand->words20[1] = 0;
    const GunDef* g = gunDef(hand->gun);
    // The delay counts down in ticks and the case leaves when it falls below 1. A delay of 3 with
    // frames of 2 ticks goes to 1, then -1, and ejects on the second update. A case kind of -1
    // ejects nothing.
    if (hand->caseDelay > 0) {
        hand->caseDelay -= gameTicks;
        if (hand->caseDelay < 1 && g && g->modes[playerHand->fireMode & 1].caseKind != -1) {
            gunCaseEject(hand, playerHand->fireMode & 1);
            hand->caseDelay = 0;
        }
    }
    for (PropRecord* m : {playerHand->fpModel.get(), hand->gunProp.get()}) {
        if (!m) continue;
        if (ModelInstance* in = m->model.get()) in->animFlags &= ~3u;
        m->frameFlags |= 0x80;
    }
    // The base pose is set before the state steps, because the raise and reload steps add their
    // tilt to it. The arms copy hand 1's model, so they follow once it has been placed.
    placeFirstPerson(p, playerHand, hand, handIndex, g);
    if (handIndex == 1) gunArmsFollowModel(p);

    switch (playerHand->state) {
    case GUN_STATE_NONE:
        if (w >= 0 && !(p->moveMode & MOVE_HELD_OR_CONSOLE)) {
            if (playerHand->fpModel) gunFreeFpModel(playerHand);
            hand->gun = w;
            chr->weapon2 = chr->weapon;
            gunSetState(playerHand, GUN_STATE_BUILD);
            playerHand->timer = 0.0f;
        } else if (handIndex == 1) {
            viewOf(p)->shownWeapon = 0;
            CameraRecord* cam = p->view.get();
            // An empty hand brings the zoom and both its limits back to 60, undoing what
            // gunApplyCameraFov set for the last gun.
            if (cam && !(p->moveMode & MOVE_HELD_OR_CONSOLE)) cam->zoomFov = cam->zoomFovMax = cam->zoomFovMin = 60.0f;
            if (!(p->flags & PLAYER_HOLDS) && !(p->moveMode & (PLAYER_MOVE_HELD_B | PLAYER_MOVE_CONSOLE)) &&
                !(g_gameSetupCurrent.flags & SETUP_NO_POWER_ARM))
                gunPowerArmUpdate(playerHand);
        }
        break;
    case GUN_STATE_READY:
    case GUN_STATE_RELOADING:
        readyStep(p, chr, playerHand, hand, handIndex, w);
        break;
    case GUN_STATE_STOWING:
        playerHand->timer -= frameSeconds();
        // The rounds go back once on entering the state, with or without a first-person
        // model: the next gun's build clears the loaded counts.
        if (playerHand->fpModel || hand->gun != w || loadedOf(hand, g) > 0) {
            // g was looked up before the switch and still describes the old gun, which decides
            // whether the rounds are credited. stowModels then replaces the gun number, so it has
            // to come second.
            returnRounds(chr, hand, g);
            stowModels(chr, hand, playerHand, w);
        }
        if (playerHand->timer > 0.0f) break;
        if (w < 0) {
            gunSetState(playerHand, GUN_STATE_NONE);
            setHidden(playerGetFpArms(p), true);
        } else {
            gunSetState(playerHand, GUN_STATE_BUILD);
            playerHand->timer = 0.0f;
        }
        break;
    case GUN_STATE_BUILT:
        // Everything stays hidden after the build until drawStep reaches its marker, or an instant
        // draw shows it.
        setHidden(playerHand->fpModel.get(), true);
        setHidden(hand->gunProp.get(), true);
        setHidden(playerGetFpArms(p), true);
        // With the timer at zero, falling through moves the hand to drawing in this same update,
        // unless the frame has no ticks in between to wait for.
        gunSetState(playerHand, GUN_STATE_SINGLE_ACTION);
        playerHand->timer = 0.0f;
        [[fallthrough]];
    case GUN_STATE_SINGLE_ACTION:
        playerHand->timer -= frameSeconds();
        if (playerHand->timer <= 0.0f) {
            gunSetState(playerHand, GUN_STATE_DRAWING);
            playerHand->timer = 0.0f;
        }
        if (!animated(playerHand)) lowerStatic(playerHand->fpModel.get(), 1.0f);
        gunPlayerFireTick(playerHand, hand);
        break;
    case GUN_STATE_RAISE:
        raiseStep(p, chr, playerHand, hand, handIndex);
        break;
    case GUN_STATE_LOWERED:
        if (hand->gun == w && handIndex == 1) viewOf(p)->shownWeapon = chr->weapon;
        if (!playerAimFlag(p) && hand->gun == w) break;
        if (playerHand->fpModel) {
            // This also serves a changed selection: readyStep sees the different gun on the next
            // update and starts the holster from there.
            gunSetState(playerHand, GUN_STATE_READY);
        } else {
            gunSetState(playerHand, GUN_STATE_BUILD);
            playerHand->timer = 0.0f;
        }
        break;
    case GUN_STATE_HOLSTERING:
        holsterStep(p, chr, playerHand, hand, g);
        break;
    case GUN_STATE_DRAWING:
        drawStep(p, chr, playerHand, hand, g, w);
        break;
    default:
        break;
    }

    // The model is fetched again because the state steps above may have freed it, and the gun is
    // looked up again below for the same reason.
    PropRecord* fp = playerHand->fpModel.get();
    if (!animated(playerHand)) {
        if (playerHand->state == GUN_STATE_READY) {
            playerHand->bob += BOB_RISE;
            if (playerHand->bob > 0.0f) playerHand->bob = 0.0f;
        } else {
            playerHand->bob -= BOB_FALL;
            if (playerHand->bob < BOB_LOW) playerHand->bob = BOB_LOW;
        }
        placeStatic(fp, gunDef(hand->gun), viewOf(p)->bob, handIndex, playerHand->bob);
    } else {
        animAfterStep(p, playerHand, hand, handIndex);
    }
}

// ---- Models -------------------------------------------------------------------------------------

void gunMakeModels(PlayerGunHand* playerHand, i32 handIndex) {
    PlayerRecord* p = playerOfHand(playerHand);
    ChrRecord* chr = chrOfPlayer(p);
    ChrGunHand* hand = gunChrHand(chr, handIndex);
    if (!playerHand || !hand) return;
    const GunDef* g = gunDef(hand->gun);
    if (PropRecord* tp = hand->gunProp.get()) propFree(tp);
    hand->gunProp = nullptr;
    // Hand 0 waits until hand 1 has taken up the selected weapon's gun. The state stays at build,
    // so the next tick tries again.
    if (handIndex == 0 && chr->handB.gun != heldWeaponGun(chr->weapon, 1)) return;
    PropRecord* chrProp = chr->obj.get();
    if (g && g->fpModel != -1) {
        const f32 at[3] = {0.0f, -100.0f, 100.0f};
        if (PropRecord* fp = propCreate(g->fpModel, at, nullptr, 0, 0)) {
            // Owner and hand pointer are set before the animation check: gunFpAnimated looks for
            // the owner's arms, and gunPlayAnimState plays on the model stored in the hand.
            fp->ownerPlayer = p;
            playerHand->fpModel = fp;
            if (gunFpAnimated(fp)) {
                gunPlayAnimState(playerHand, handIndex, GUN_ANIM_IDLE, hand->gun);
                fp->callbacks[PROP_CALLBACK_MATRIX] = nullptr;
            }
            fp->rotationMode = 2;
            fp->cameraSpace = 1;
            fp->room = p->playerNum >= 0 ? FP_ROOM_BASE + p->playerNum : FP_ROOM_NONE;
            fp->flags |= FP_MODEL_FLAG;
            playerHand->ownerProp = chrProp;
        }
    }
    if (g && g->tpModel != -1 && chrProp) {
        const f32 at[3] = {-8.6f, 1.0f, -9.3f};
        // A model the pool cannot make leaves the hand without one: the muzzle falls back to
        // the character's reference point.
        if (PropRecord* tp = propCreate(g->tpModel, at, nullptr, 0, 0)) {
            setHidden(tp, false);
            tp->heldWeapon = hand->gun;
            tp->flags &= ~0x60u;
            if (chrProp->model)
                propAttach(tp, chrProp->model, handIndex == 0 ? BONE_FIRST_HAND : BONE_SECOND_HAND, handIndex == 0 ? 6u : 5u);
            for (i32 k = 0; k < 3; ++k) tp->position[k] = chrProp->position[k];
            hand->gunProp = tp;
        }
    }
    // The order matters. The hand's state is reset first, then the loaded counts are emptied, and
    // the reload then fills the new gun as though from an empty one.
    gunModelsMade(chr, playerHand, hand);
    for (i32& l : hand->loaded) l = 0;
    gunReloadDone(chr, playerHand, hand);
    gunApplyCameraFov(p, hand->gun);
    if (chrProp) gunPlayRecoil(chrProp, 0, GUN_POSE_BLEND);
}

void gunModelsMade(ChrRecord*, PlayerGunHand* playerHand, ChrGunHand* hand) {
    if (!playerHand) return;
    gunSetState(playerHand, GUN_STATE_BUILT);
    playerHand->modelsWord = 0;
    playerHand->kick = {0.0f, 0.0f, 0.0f};
    playerHand->recoilValue = 0.0f;
    playerHand->recoilPitch = 0.0f;
    for (f32& k : playerHand->swayKick) k = 0.0f;
    playerHand->extraModelA = nullptr;
    playerHand->extraModelB = nullptr;
    // -1 means no trigger pull yet. gunOutOfAmmo takes it as a reason to skip its waiting time.
    playerHand->ticksSinceTrigger = -1;
    playerHand->shotTaken = 1;
    // The handler runs after the resets, so whatever it stores in the hand survives. If it does
    // not answer, the model's callback 8 is cleared.
    if (!gunCallHandler(GUN_MSG_MODELS_MADE, hand ? hand->gun : -1, playerHand, hand, nullptr))
        if (PropRecord* fp = playerHand->fpModel.get()) fp->callbacks[8] = nullptr;
}

void gunFreeFpModel(PlayerGunHand* playerHand) {
    if (!playerHand) return;
    PlayerRecord* p = playerOfHand(playerHand);
    ChrRecord* chr = chrOfPlayer(p);
    // A hand that is not the player's hand 0 is taken as hand 1.
    const i32 index = playerHand == (p ? &p->gunHand[0] : nullptr) ? 0 : 1;
    ChrGunHand* hand = gunChrHand(chr, index);
    // The handler is told while the model still exists, so that it can still use it.
    gunCallHandler(GUN_MSG_FP_FREE, hand ? hand->gun : -1, playerHand, hand, nullptr);
    if (PropRecord* fp = playerHand->fpModel.get()) propFree(fp);
    playerHand->fpModel = nullptr;
}

void gunArmsFollowModel(PlayerRecord* p) {
    PropRecord* arms = playerGetFpArms(p);
    if (!arms || !p) return;
    PropRecord* fp = p->gunHand[1].fpModel.get();
    if (fp && gunFpAnimated(fp)) {
        for (i32 k = 0; k < 3; ++k) arms->position[k] = fp->position[k];
        arms->pitch = fp->pitch;
        arms->yaw2 = fp->yaw2;
        arms->roll = fp->roll;
        arms->room = fp->room;
        arms->rotationMode = 2;
        arms->cameraSpace = 1;
        setHidden(arms, false);
    } else {
        // With no animated gun in hand 1 the arms are moved far below the view. Their hidden bit
        // is not changed here.
        arms->position[0] = 0.0f, arms->position[1] = -1000.0f, arms->position[2] = 0.0f;
    }
}

// The first-person power arm is not built: without a gun, hand 1 shows no arm.
void gunPowerArmUpdate(PlayerGunHand*) { setHidden(playerGetFpArms(currentPlayer), true); }

void gunPlayAnimState(PlayerGunHand* playerHand, i32 handIndex, i32 animState, i32 gun) {
    const GunDef* g = gunDef(gun);
    if (!playerHand || !g) return;
    PlayerRecord* p = playerOfHand(playerHand);
    ChrGunHand* hand = gunChrHand(chrOfPlayer(p), handIndex);
    const i32 loaded = hand ? loadedOf(hand, g) : 0;
    i32 row = 0, msg = -1;
    switch (animState) {
    // The row depends on the rounds left. Aimed, lower and raise have one row for a loaded gun and
    // one for an empty one, while a shot uses row 3 with two or more rounds loaded and row 4
    // otherwise.
    case GUN_ANIM_AIMED: row = loaded > 0 ? 1 : 2, msg = GUN_MSG_ANIM_READY; break;
    case GUN_ANIM_RELOAD: row = 5, msg = GUN_MSG_ANIM_RELOAD; break;
    case GUN_ANIM_SHOT: row = loaded >= 2 ? 3 : 4; break;
    case GUN_ANIM_LOWER: row = loaded > 0 ? 7 : 9, msg = GUN_MSG_ANIM_FIRE; break;
    case GUN_ANIM_RAISE: row = loaded > 0 ? 6 : 8, msg = GUN_MSG_ANIM_SINGLE; break;
    default: row = 0; break;
    }
    // The first number is the gun's animation and the second the arms'. They are copied so that
    // the handler can replace them without changing the gun table.
    i32 pair[2] = {g->anims[row][0], g->anims[row][1]};
    if (msg >= 0) gunCallHandler(msg, gun, playerHand, hand, pair);
    playerHand->animState = animState;
    f32 speed = 1.0f;
    if (animState == GUN_ANIM_RELOAD) {
        const f32 chrLen = animSeconds(gunReloadAnim(gun));
        const f32 denom = gunReloadAnimSpeed(gun) * chrLen + playerReloadBlendTime(p);
        // The gun's animation is fitted to the time worked out for the character's reload. A 3 s
        // animation against 2.5 s plays at speed 1.2, and a time of zero or less keeps speed 1.
        speed = denom > 0.0f ? animSeconds(pair[0]) / denom : 1.0f;
        PlayerGunView* v = viewOf(p);
        // Both flags are cleared as a reload animation starts, so each of its two sounds can play
        // once more.
        v->reloadSoundPlayed[handIndex & 1] = v->reloadSound2Played[handIndex & 1] = 0;
    }
    if (s_animTrace) {
        const GunAnimPlay play = {handIndex, animState, pair[0], pair[1], speed};
        s_animTrace(&play);
    }
    if (PropRecord* fp = playerHand->fpModel.get(); fp && pair[0] > 0) animPlay(fp, pair[0], 0.0f, speed);
    if (PropRecord* arms = playerGetFpArms(p); arms && pair[1] > 0) animPlay(arms, pair[1], 0.0f, speed);
    // The sound belongs to first person and needs a model for its position. An empty gun with the
    // quiet-raise flag makes none.
    if (animState == GUN_ANIM_RAISE && firstPerson(p) && g->raiseSound > 0 &&
        !(loaded == 0 && (g->flags & GUN_FLAG_QUIET_RAISE)) && playerHand->fpModel)
        gunSoundAt(g->raiseSound, reinterpret_cast<const Vector3*>(playerHand->fpModel->position), 0, 7.0f, 1.0f);
}

void gunSetAnimTraceForTests(GunAnimTraceFn fn) { s_animTrace = fn; }

// ---- Ammunition and reload ----------------------------------------------------------------------

void gunStartReload(i32, PlayerGunHand* playerHand, ChrGunHand* hand, i32) {
    if (!playerHand) return;
    // No rounds move here. gunReloadStep transfers them, halfway for a static model and at the
    // start of the reload animation for an animated one.
    gunSetState(playerHand, GUN_STATE_RELOADING);
    playerHand->timer = 0.0f;
    playerHand->reloadStep = 0;
    playerHand->reloadTimer = 0.0f;
    if (hand) hand->heldSeconds = 0.0f;
}

void gunReloadDone(ChrRecord* chr, PlayerGunHand* playerHand, ChrGunHand* hand) {
    if (!hand) return;
    gunReloadTransfer(hand, chr);
    // A large count puts the last shot far in the past for both fire modes, so a freshly loaded
    // gun is not held back by it.
    hand->ticksSinceShot = hand->ticksSinceShotMode1 = 1000;
    hand->heldSeconds = 0.0f;
    if (!playerHand) return;
    playerHand->dryValue = 0.0f;
    // readyStep asks for at least one shot before its automatic empty check, so a gun that is
    // still empty after this does not trigger that check again until it has been fired.
    playerHand->shots = 0;
    playerHand->cancelA = playerHand->cancelB = 0;
    playerHand->fireMode = 0;
    playerHand->recoilValue = 0.0f;
    playerHand->words29[0] = 0;
    playerHand->ticksSinceTrigger = -1;
    if (PlayerRecord* p = playerOfHand(playerHand)) *playerSecondsSinceTrigger(p) = 0.0f;
}

void gunOutOfAmmo(ChrRecord* chr, i32 handIndex, PlayerGunHand* playerHand, i32 pressed, i32) {
    ChrGunHand* hand = gunChrHand(chr, handIndex);
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!g) return;
    const PlayerRecord* p = chr && chrIsPlayer(chr) ? playerGet(chr->slot) : nullptr;
    // A player's gun waits before it reacts. With outOfAmmoTicks at 30, calls up to and including
    // tick 30 return, and tick 31 goes on.
    if (p && playerHand && playerHand->ticksSinceTrigger != -1 && g->outOfAmmoTicks >= playerHand->ticksSinceTrigger) return;
    const auto reserveOf = [&](i32 a) { return a > 0 && a < AMMO_TYPES ? static_cast<i32>(chr->ammo[a]) : 0; };
    // The second ammunition type counts only if it exists and differs from the first, otherwise
    // the same reserve would be looked at twice.
    const bool secondHas = g->ammoType2 != 0 && g->ammoType2 != g->ammoType && reserveOf(g->ammoType2) > 0;
    if (reserveOf(g->ammoType) == 0 && !secondHas) {
        // With no reserve left a reload is pointless, so another usable weapon is sought, but not
        // when the call came from a trigger press.
        if (!pressed) gunEnsureUsable(chr);
        return;
    }
    if (gunReloadAmount(chr, hand) > 0 && playerHand) gunStartReload(0, playerHand, hand, 0);
}

void gunPlayerOutOfAmmo(PlayerGunHand* playerHand, i32 handSelect) {
    PlayerRecord* p = playerOfHand(playerHand);
    const i32 index = p && playerHand == &p->gunHand[0] ? 0 : 1;
    gunOutOfAmmo(chrOfPlayer(p), index, playerHand, 0, handSelect);
}

void gunReloadStep(PlayerRecord* p, ChrRecord* chr, PlayerGunHand* playerHand, ChrGunHand* hand, i32 handIndex) {
    PropRecord* fp = playerHand->fpModel.get();
    if (!animated(playerHand)) {
        playerHand->reloadTimer += frameSeconds() * RELOAD_RATE;
        const f32 t = playerHand->reloadTimer > 1.0f ? 1.0f : playerHand->reloadTimer;
        // A static model dips in the first half and comes back in the second. Halfway through the
        // first k is 0.5 and the pitch gains 30; a quarter into the second k is 0.75 and it gains
        // 45.
        const f32 k = playerHand->reloadStep == 0 ? t : 1.0f - t;
        if (fp) {
            fp->position[1] -= 0.2f * k;
            fp->pitch += 60.0f * k;
        }
        if (playerHand->reloadTimer >= 1.0f) {
            if (playerHand->reloadStep == 0) {
                // The rounds change over at the lowest point of the dip, between the two halves.
                gunReloadDone(chr, playerHand, hand);
                playerHand->reloadStep = 1;
                playerHand->reloadTimer = 0.0f;
            } else {
                gunSetState(playerHand, GUN_STATE_READY);
                playerHand->timer = 0.0f;
            }
        }
        return;
    }
    const GunDef* g = gunDef(hand->gun);
    PropRecord* chrProp = chr ? chr->obj.get() : nullptr;
    // An animated reload begins once the hand is aimed. Until then animAfterStep raises it, and
    // this branch is passed over.
    if (playerHand->animState == GUN_ANIM_AIMED) {
        gunReloadDone(chr, playerHand, hand);
        gunPlayAnimState(playerHand, handIndex, GUN_ANIM_RELOAD, hand->gun);
        const i32 anim = gunReloadAnim(hand->gun);
        if (firstPerson(p) && playerPendingReload(p) && chrProp && anim > 0 && !animIsPlaying(chrProp, anim) &&
            !(p->flags & PLAYER_HOLDS))
            animPlay(chrProp, anim, playerReloadBlendTime(p), gunReloadAnimSpeed(hand->gun));
    } else if (playerHand->animState == GUN_ANIM_RELOAD && g) {
        PlayerGunView* v = viewOf(p);
        const f32 t = fp ? animCurrentTime(fp) : 0.0f;
        const Vector3* at = fp ? reinterpret_cast<const Vector3*>(fp->position) : nullptr;
        // The time is compared with at least, and a flag is kept, so the sound is not missed when
        // a frame steps over its moment and does not repeat on later frames.
        if (!v->reloadSoundPlayed[handIndex & 1] && g->reloadSound > 0 && t >= g->reloadSoundAt) {
            playerHand->reloadSound = gunSoundAt(g->reloadSound, at, 0, 0.0f, 1.0f);
            v->reloadSoundPlayed[handIndex & 1] = 1;
        }
        if (!v->reloadSound2Played[handIndex & 1] && g->reloadSound2 > 0 && t >= g->reloadSound2At) {
            playerHand->reloadSound2 = gunSoundAt(g->reloadSound2, at, 0, 0.0f, 1.0f);
            v->reloadSound2Played[handIndex & 1] = 1;
        }
        if (animFinished(fp)) {
            // Animation and state must change together: a hand still reloading with an aimed
            // animation would start another reload on the next update.
            gunPlayAnimState(playerHand, handIndex, GUN_ANIM_AIMED, hand->gun);
            gunSetState(playerHand, GUN_STATE_READY);
            playerHand->timer = 0.0f;
            playerHand->reloadSound = playerHand->reloadSound2 = 0;
        }
    }
    const i32 anim = gunReloadAnim(hand->gun);
    // Outside first person the sound is faded when the character is not playing the reload and
    // none is pending. The fade covers 0.1 s, which is 6 ticks, so the rate is 1/6.
    if (playerHand->reloadSound > 0 && !firstPerson(p) && !playerPendingReload(p) && !(chrProp && animIsPlaying(chrProp, anim)))
        soundFadeOut(&playerHand->reloadSound, 1.0f, 1.0f / (RELOAD_SOUND_FADE * 60.0f), nullptr);
}

void gunApplyCameraFov(PlayerRecord* p, i32 gun) {
    const GunDef* g = gunDef(gun);
    CameraRecord* cam = p ? p->view.get() : nullptr;
    if (!g || !cam) return;
    // Widen the limits first, then set the current value, then narrow them, so the current
    // value lies within the limits at every step.
    const f32 value = g->fov[0], hi = g->fov[1], lo = g->fov[2];
    // From limits of 60 and 60 to a gun with value 20 and limits 40 and 15, the lower limit first
    // drops to 15, then the value becomes 20, and last the upper limit comes down to 40.
    if (hi > cam->zoomFovMax) cam->zoomFovMax = hi;
    if (lo < cam->zoomFovMin) cam->zoomFovMin = lo;
    cam->zoomFov = value;
    cam->zoomFovMax = hi;
    cam->zoomFovMin = lo;
}
