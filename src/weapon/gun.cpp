// The gun module's level hooks and preloads, the models warmed before play, and the small
// helpers the gun files share.
#include "weapon/gun.h"
#include "weapon/gunplayer.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "character/chrgunstate.h"
#include "character/chrrecord.h"
#include "core/gui.h"
#include "game/game.h"
#include "game/save.h"
#include "hud/hud.h"
#include "lv/lvplace.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "sound/soundrecord.h"
#include "weapon/gunhand.h"
#include "weapon/gunint.h"

namespace {

constexpr i32 PLAYERS_MAX = 4;
constexpr i32 PLAYER_VALUE_MORE_SPRITES = 8;  // word 20: the preload also loads the sprites of the mask
constexpr u32 GUN_SPRITE_MASK = 128;

void preloadSound(i32 id) {
    if (id > 0) soundForgetId(id);
}

// An ammunition type's sprite (0: the table gives none) and the sprites of its display entries
// up to the first of kind 0, two each where given.
void preloadAmmoSprites(i32 type) {
    const AmmoType* row = type != 0 ? gunAmmoRow(type) : nullptr;
    if (!row) return;
    if (row->sprite > 0) guiLoadSprite(row->sprite);
    const HudAmmoDisplay* d = hudAmmoDisplay(type);
    for (i32 e = 0; d && e < 4 && d->element[e].kind != HUD_AMMO_END; ++e) {
        if (d->element[e].sprite != -1) guiLoadSprite(d->element[e].sprite);
        if (d->element[e].sprite2 != -1) guiLoadSprite(d->element[e].sprite2);
    }
}

}  // namespace

// ---- Hooks --------------------------------------------------------------------------------------

void gunPreload() {
    if (const WeaponSet* set = lvGetWeaponSet()) {
        const i32 n = set->count < LV_WEAPON_SET_MAX ? set->count : LV_WEAPON_SET_MAX;
        for (i32 i = 0; i < n; ++i) heldWeaponPreload(set->weapons[i]);
    }
    gunCasePreload();
    psiPreloadIcons();
}

void gunPreloadStub() {}

void gunReset() {
    PlayerRecord* players = playerGetRecords();
    for (i32 i = 0; players && i < PLAYERS_MAX && i < playerGetCount(); ++i) players[i].gunHand[1].skinSlot = -1;
    gunScopeReset();
    gunPlayerViewReset();
    chrGunStateReset();
}

void gunEndStub() {}
void gunEndStub2() {}

void heldWeaponPreload(i32 weapon) {
    if (weapon < 1 || weapon >= HELD_WEAPONS) return;
    if (const PickupItemDef* item = pickupGetItemDef(PICKUP_KIND_WEAPON, weapon)) {
        if (item->propDef >= 0) propPreloadDef(item->propDef);
        if (item->propDef2 >= 0) propPreloadDef(item->propDef2);
        if (item->word22 > 0) guiLoadSprite(static_cast<i32>(item->word22));  // the item's sprite; 0 none
    }
    gunPreloadGun(heldWeaponGun(weapon, 0));
    gunPreloadGun(heldWeaponGun(weapon, 1));
}

void gunPreloadGun(i32 gun) {
    const GunDef* g = gunDef(gun);
    if (!g) return;
    if (g->fpModel >= 0) propPreloadDef(g->fpModel);
    if (g->tpModel >= 0) propPreloadDef(g->tpModel);
    preloadSound(g->reloadSound);
    preloadSound(g->reloadSound2);
    preloadSound(g->raiseSound);
    for (const GunFireMode& m : g->modes) {
        preloadSound(m.fireSound);
        preloadSound(m.fireSound2);
        preloadSound(m.sound3);
    }
    if (g->playerValue == PLAYER_VALUE_MORE_SPRITES) guiLoadSpritesByMask(GUN_SPRITE_MASK);
    gunCallHandler(GUN_MSG_PRELOAD, gun, nullptr, nullptr, nullptr);
    preloadAmmoSprites(g->ammoType);
    if (g->ammoType2 != 0 && g->ammoType2 != g->ammoType) preloadAmmoSprites(g->ammoType2);
}

void gunWarmModels() {
    const WeaponSet* set = lvGetWeaponSet();
    if (!set) return;
    const i32 n = set->count < LV_WEAPON_SET_MAX ? set->count : LV_WEAPON_SET_MAX;
    const f32 origin[3] = {0.0f, 0.0f, 0.0f};
    // Made as new objects, also while a checkpoint is being restored.
    const u32 restoring = saveIsRestoring();
    saveSetRestoring(0);
    for (i32 i = 0; i < n; ++i) {
        const GunDef* g = gunDef(heldWeaponGun(set->weapons[i], 1));
        if (!g || g->fpModel < 0) continue;
        if (PropRecord* p = propCreate(g->fpModel, origin, nullptr, 0, 0)) propFree(p);
    }
    saveSetRestoring(restoring);
}

i32 gunPlayerUnarmedFlag(const ChrRecord* chr) {
    if (!chr || !chrIsPlayer(chr) || chr->weapon != 0) return 0;
    const PlayerRecord* p = playerGet(chr->slot);
    const PropRecord* fp = p ? p->gunHand[1].fpModel.get() : nullptr;
    if (!fp || !p->gunHand[1].shotTaken) return 0;
    const ModelInstance* in = fp->model.get();
    return in && (in->drawFlags & 0x8000u) ? 1 : 0;
}

void gunLevelStart() {}

// Shell cases are not built: neutral.
void gunCaseReset() {}
void gunCaseTick() {}
void gunCaseFreeAll() {}
void gunCasePreload() {}
void gunCaseEject(ChrGunHand*, i32) {}

// ---- Shared helpers -----------------------------------------------------------------------------

void gunModelClearDrawFlags(ModelInstance* in) {
    if (in) in->animFlags &= ~3u;
}

bool gunModelPosed(const PropRecord* gun) {
    if (!gun || (gun->flags & PROP_FLAG_NOT_DRAWN)) return false;
    const ModelInstance* in = gun->model.get();
    const ModelHeader* h = in ? in->model.get() : nullptr;
    // Seen in some view: by the last drawn frame (the tick's own masks are gathered by the draw
    // that follows it).
    return in && in->boneMatrices && h && h->partCount > 0 && ((gun->prevViewMask | gun->viewMask) & 0xfu);
}

u32 gunViewMaskOf(const PlayerRecord* player) {
    const CameraRecord* view = player ? player->view.get() : nullptr;
    return view && view->index >= 0 && view->index < 16 ? 1u << view->index : 0xffffu;
}

void gunPlayRecoil(PropRecord* chrProp, i32 anim, f32 blend) {
    if (chrProp && anim > 0) animPlay(chrProp, anim, blend, 1.0f);
}

SoundHandle gunSoundAt(i32 id, const Vector3* position, i32 delay, f32 range, f32 pitch) {
    soundRecordPlay(id);
    if (!position) return soundPlayDelayed(id, delay);
    if (range > 0.0f) return soundPlayDelayedRangePitchAt(id, delay, range, pitch, position);
    return soundPlayDelayedAt(id, delay, position);
}

// The skill factors of the guns are neutral at the default skill.
f32 gunSkillSpreadFactor() { return 1.0f; }
f32 gunSkillEnemyAccuracy() { return 1.0f; }
f32 gunSkillSniperRate() { return 1.0f; }

// A shot restarts the character's seconds since its last shot; the player's (source 1) and
// the enemies' (source 2) shots are counted.
void gunChrNoteShot(ChrRecord* chr, i32 source) {
    if (!chr) return;
    *chrSecondsSinceShot(chr) = 0.0f;
    if (source == 1 || source == 2) ++*chrShotCount(chr);
}

// The character's remote-device word has no place in its record yet: a remote shot clears
// nothing.
void gunChrClearRemoteWord(ChrRecord*) {}
