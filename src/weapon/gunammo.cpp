// A character's ammunition (what is loaded, the reserve and its cap, reloads, spending), its
// weapon choice (giving, cycling, the automatic choice) and the resets of the hand records.
#include "weapon/gun.h"

#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "player/player.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "weapon/gunhand.h"
#include "weapon/gunint.h"

#include <cstring>

namespace {

// While this bit is set in the game setup, gunSpendShot takes no rounds and leaves the hand's shot
// count alone too.
constexpr u32 GAMESETUP_ENDLESS_AMMO = 0x100;
// Either of the two bits is enough to silence the pickup sound in gunGiveWeapon.
constexpr u32 GAMESETUP_QUIET_PICKUP = (1u << 29) | (1u << 30);
constexpr u32 CHR_FLAG1_GOT_PICKUP = 0x400;
// Index of a word in the player's controls block; gunAutoSelect goes on only when it holds 0 or 2.
constexpr i32 AUTO_SWITCH_WORD = 63;
// Has to stay above the largest rank in the weapon table, which is 49, or gunBestWeapon could pass
// over a usable weapon.
constexpr i32 BEST_RANK_BOUND = 100;

// The cycling order: weapon 12 is not in it; weapon 0 stands at both ends. A step passes over
// an entry holding the selected weapon itself, so bare hands (the last entry) do not step onto
// the first entry's bare hands and stay.
constexpr i32 CYCLE[23] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 13, 14, 15, 17, 18, 19, 20, 21, 22, 0};

// Type 0 means no ammunition, so it fails here although it is a legal array index; the reserve
// helpers below rely on this.
bool ammoValid(i32 ammo) { return ammo > 0 && ammo < AMMO_TYPES; }

i32 reserveOf(const ChrRecord* chr, i32 ammo) { return ammoValid(ammo) ? static_cast<i32>(chr->ammo[ammo]) : 0; }

void setReserve(ChrRecord* chr, i32 ammo, i32 count) {
    if (ammoValid(ammo)) chr->ammo[ammo] = static_cast<u32>(count);
}

// Unlike reserveOf this accepts type 0, so a gun without an ammunition type reads the loaded[0]
// slot.
i32 loadedOf(const ChrGunHand* hand, i32 ammo) { return ammo >= 0 && ammo < AMMO_TYPES ? hand->loaded[ammo] : 0; }

// A second type of 0 means there is none. Type 0 itself would still match a gun whose first type
// is 0, so callers check ammoValid beforehand.
bool usesAmmo(const GunDef* g, i32 ammo) { return g && (g->ammoType == ammo || (g->ammoType2 != 0 && g->ammoType2 == ammo)); }

PlayerRecord* playerOf(const ChrRecord* chr) { return chr && chrIsPlayer(chr) ? playerGet(chr->slot) : nullptr; }

}  // namespace

// ---- Ammunition ---------------------------------------------------------------------------------

u32 gunLoadedAmmo(const ChrRecord* chr, i32 ammo) {
    if (!chr || !ammoValid(ammo)) return 0;
    u32 n = 0;
    for (i32 h = 0; h < 2; ++h) {
        // The guns come from weapon2, not from the selection in weapon. Rounds lying in a hand
        // whose weapon2 gun does not take this type are not counted.
        const GunDef* g = gunDef(heldWeaponGun(chr->weapon2, h));
        const ChrGunHand* hand = h == 0 ? &chr->handA : &chr->handB;
        if (usesAmmo(g, ammo)) n += static_cast<u32>(hand->loaded[ammo]);
    }
    return n;
}

// Returns the net change of the reserve after clamping, not the count asked for. A negative count
// takes rounds away, stops at zero and gives a negative result.
i32 gunAddAmmo(ChrRecord* chr, i32 ammo, i32 count) {
    const AmmoType* row = gunAmmoRow(ammo);
    if (!chr || !row || !ammoValid(ammo)) return 0;
    const i32 before = reserveOf(chr, ammo);
    // 64-bit sum: a huge gift must not wrap before the cap cuts it.
    i64 after = static_cast<i64>(before) + count;
    // The cap covers loaded and reserve rounds together. For type 1 the table allows 60; with 8
    // loaded the reserve may reach 52, so a reserve of 50 given 8 rounds ends at 52 and the call
    // returns 2.
    const i64 cap = static_cast<i64>(row->maxHeld) - gunLoadedAmmo(chr, ammo);
    if (after > cap) after = cap;
    if (after < 0) after = 0;
    setReserve(chr, ammo, static_cast<i32>(after));
    return static_cast<i32>(after) - before;
}

void gunAddAmmoPair(ChrRecord* chr, i32 gun, const i32 counts[2]) {
    const GunDef* g = gunDef(gun);
    if (!chr || !g) return;
    gunAddAmmo(chr, g->ammoType, counts[0]);
    // Gun 12 names type 2 as both its types. Without the comparison it would be paid twice, 24 and
    // then 12 rounds, for one gift.
    if (g->ammoType2 != 0 && g->ammoType2 != g->ammoType) gunAddAmmo(chr, g->ammoType2, counts[1]);
}

void gunAddReloadAmmo(ChrRecord* chr, i32 gun) {
    const GunDef* g = gunDef(gun);
    if (!g) return;
    const i32 counts[2] = {g->giveRounds, g->giveRounds2};
    gunAddAmmoPair(chr, gun, counts);
}

void heldWeaponAddAmmo(ChrRecord* chr, i32 weapon, const i32 counts[2]) {
    gunAddAmmoPair(chr, heldWeaponGun(weapon, 1), counts);
}

void heldWeaponAddReloadAmmo(ChrRecord* chr, i32 weapon) {
    // A hand without a gun yields id -1, for which gunDef gives null and the call does nothing, so
    // neither hand needs a test here.
    gunAddReloadAmmo(chr, heldWeaponGun(weapon, 0));
    gunAddReloadAmmo(chr, heldWeaponGun(weapon, 1));
}

namespace {

// The rounds a reload would move into each of the two types (does not move them).
void reloadCounts(const ChrRecord* chr, const ChrGunHand* hand, i32* first, i32* second) {
    *first = *second = 0;
    const GunDef* g = gunDef(hand->gun);
    if (!g) return;
    const i32 a = g->ammoType;
    // A magazine of 0, as gun 1 has, means the gun is never reloaded. An empty reserve stops the
    // reload even for a gun with the endless flag.
    if (ammoValid(a) && reserveOf(chr, a) > 0 && g->magazine != 0) {
        // The smaller of the free room and the reserve moves. With a magazine of 8, 3 loaded and 4
        // in reserve, the room is 5 and 4 rounds go in; an overfull hand gives a negative room,
        // which becomes 0.
        const i32 want = g->magazine - hand->loaded[a];
        const i32 n = want < reserveOf(chr, a) ? want : reserveOf(chr, a);
        *first = n > 0 ? n : 0;
    }
    const i32 b = g->ammoType2;
    if (b != 0 && b != a && ammoValid(b) && reserveOf(chr, b) >= 1 && g->magazine2 != 0) {
        const i32 want = g->magazine - hand->loaded[b];
        const i32 n = want < reserveOf(chr, b) ? want : reserveOf(chr, b);
        *second = n > 0 ? n : 0;
    }
}

}  // namespace

i32 gunReloadTransfer(ChrGunHand* hand, ChrRecord* chr) {
    if (!hand || !chr) return 0;
    // Both counters are cleared even when no round can be moved, so a call always ends the reload
    // work and any burst under way.
    hand->reloadWork = 0;
    hand->burstLeft = 0;
    i32 first, second;
    // Both counts are taken before either type is moved, so they describe the same starting state
    // that gunReloadAmount would report.
    reloadCounts(chr, hand, &first, &second);
    const GunDef* g = gunDef(hand->gun);
    if (!g) return 0;
    if (first > 0) {
        hand->loaded[g->ammoType] += first;
        // An endless gun fills its magazine without drawing on the reserve. gunUnload makes the
        // same exception, and the two have to agree or rounds would appear or vanish.
        if (!(g->flags & GUN_FLAG_ENDLESS)) setReserve(chr, g->ammoType, reserveOf(chr, g->ammoType) - first);
    }
    if (second > 0) {
        hand->loaded[g->ammoType2] += second;
        setReserve(chr, g->ammoType2, reserveOf(chr, g->ammoType2) - second);
    }
    return first + second;
}

// A dry run of gunReloadTransfer: it uses the same count but changes neither the hand nor the
// reserve.
i32 gunReloadAmount(const ChrRecord* chr, const ChrGunHand* hand) {
    if (!hand || !chr) return 0;
    i32 first, second;
    reloadCounts(chr, hand, &first, &second);
    return first + second;
}

void gunUnload(ChrRecord* chr, ChrGunHand* hand) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!chr || !g) return;
    const i32 a = g->ammoType, b = g->ammoType2;
    if (ammoValid(a)) {
        // Rounds go back without a check against the cap. For an endless gun they are dropped
        // instead, since the reload never took them from the reserve.
        if (!(g->flags & GUN_FLAG_ENDLESS)) setReserve(chr, a, reserveOf(chr, a) + hand->loaded[a]);
        hand->loaded[a] = 0;
    }
    // Needs no test for equal types: with gun 12 the block above has already zeroed loaded[2], so
    // this one adds 0.
    if (b != 0 && ammoValid(b)) {
        setReserve(chr, b, reserveOf(chr, b) + hand->loaded[b]);
        hand->loaded[b] = 0;
    }
}

void gunSpendShot(ChrRecord* chr, ChrGunHand* hand, PlayerGunHand* playerHand, i32 ammo, i32 count) {
    if (!chr || !hand) return;
    if (!(g_gameSetupCurrent.flags & GAMESETUP_ENDLESS_AMMO)) {
        ++hand->shotCount;
        if (ammo >= 0 && ammo < AMMO_TYPES) {
            // Clamped at zero: spending 3 rounds with 2 loaded leaves 0, not -1.
            const i32 left = hand->loaded[ammo] - count;
            hand->loaded[ammo] = left > 0 ? left : 0;
        }
    }
    const GunDef* g = gunDef(hand->gun);
    // This looks at the reserve only, so the message is sent on each shot while the reserve is
    // empty, even with rounds left in the magazine, and also under endless ammunition. A gun of
    // type 0 always counts as empty. The handler receives playerHand as given, null included.
    if (g && reserveOf(chr, g->ammoType) == 0) gunCallHandler(GUN_MSG_RESERVE_EMPTY, hand->gun, playerHand, hand, nullptr);
}

u32 gunCanFireMode(const ChrRecord* chr, const ChrGunHand* hand, i32 mode, i32 held) {
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!chr || !g || mode < 0 || mode > 1) return 0;
    const GunFireMode& m = g->modes[mode];
    // A fresh press and a held trigger may need different numbers of rounds; held picks which one
    // is tested.
    const i32 need = held ? m.roundsHeld : m.roundsPress;
    const i32 type = mode == 1 && g->ammoType2 != 0 ? g->ammoType2 : g->ammoType;
    // A mode that uses no rounds per shot (fire mode 1 of every shipped gun) is never offered.
    if (need < 1) return 0;
    // Reserve rounds count as well, so a gun with an empty magazine still passes as long as a
    // reload could feed it. The answer is not that a round is loaded now.
    return reserveOf(chr, type) + loadedOf(hand, type) >= need ? 1u : 0u;
}

u32 gunCanFire(const ChrRecord* chr, const ChrGunHand* hand, i32 held) {
    return gunCanFireMode(chr, hand, 0, held) || gunCanFireMode(chr, hand, 1, held) ? 1u : 0u;
}

// ---- Weapons ------------------------------------------------------------------------------------

void gunGiveWeapon(ChrRecord* chr, i32 weapon) {
    // The null test on the row doubles as the range check for the gunOwned index below.
    if (!chr || !heldWeapon(weapon)) return;
    chr->gunOwned[weapon] = 1;
    chr->flags1 |= CHR_FLAG1_GOT_PICKUP;
    // A computer character takes up the new weapon at once; a player keeps the current selection.
    if (!chrIsPlayer(chr)) chr->weapon = weapon;
    if (playerOf(chr) && !(g_gameSetupCurrent.flags & GAMESETUP_QUIET_PICKUP)) {
        const i32 sound = gunPickupSound(weapon);
        if (PropRecord* o = chr->obj.get(); o && sound > 0)
            gunSoundAt(sound, reinterpret_cast<const Vector3*>(o->position), 0, 0.0f, 1.0f);
    }
}

// Moves a player to an owned weapon that uses the given ammunition type, if it ranks at least as
// well as the current one. Lower ranks are better.
void gunAutoSelect(ChrRecord* chr, i32 ammo, i32 quiet) {
    const PlayerRecord* p = playerOf(chr);
    if (!p || quiet || p->playerNum < 0 || !ammoValid(ammo)) return;
    const u32* settings = p->controlsBlock.get();
    // A player without a settings block is treated as having the value 0, which allows the switch.
    const u32 autoSwitch = settings ? settings[AUTO_SWITCH_WORD] : 0;
    if (autoSwitch != 0 && autoSwitch != 2) return;
    for (i32 w = 1; w < HELD_WEAPONS; ++w) {
        if (!chr->gunOwned[w]) continue;
        if (!usesAmmo(gunDef(heldWeaponGun(w, 0)), ammo) && !usesAmmo(gunDef(heldWeaponGun(w, 1)), ammo)) continue;
        // The test does not depend on w: a round of this type in either hand leaves the selection
        // as it was.
        if (chr->handA.loaded[ammo] != 0 || chr->handB.loaded[ammo] != 0) continue;
        const HeldWeapon* cur = heldWeapon(chr->weapon);
        // The selection changes during the loop, so each candidate is compared with the last one
        // taken and a tie goes to the later weapon. From bare hands (49), owning weapons 1, 5 and
        // 12 for type 1, it moves through ranks 32, 31 and 30 and ends on 12.
        if (!cur || heldWeapon(w)->rank <= cur->rank) chr->weapon = w;
    }
}

// The last argument has no effect. Bare hands are selectable without being owned, which gives the
// cycling and the best choice something to fall back on.
u32 gunWeaponSelectable(const ChrRecord* chr, i32 weapon, i32) {
    if (!chr || !heldWeapon(weapon)) return 0;
    return weapon == 0 || chr->gunOwned[weapon] ? 1u : 0u;
}

namespace {

i32 cycle(const ChrRecord* chr, i32 step) {
    if (!chr) return 0;
    // The search runs to the end without stopping, so bare hands are found at index 22, the later
    // of their two places. A weapon missing from the order leaves -1.
    i32 at = -1;
    for (i32 i = 0; i < 23; ++i)
        if (CYCLE[i] == chr->weapon) at = i;
    i32 i = at;
    for (i32 n = 0; n < 23; ++n) {
        // Adding 23 keeps the remainder positive when stepping back. From weapon 12, which has no
        // place, a forward step starts at index 0 and a backward one at 22, so both lead to bare
        // hands.
        i = ((i < 0 ? (step > 0 ? -1 : 0) : i) + step + 23) % 23;
        if (i == at) break;
        if (CYCLE[i] != chr->weapon && gunWeaponSelectable(chr, CYCLE[i], 1)) return CYCLE[i];
    }
    return chr->weapon;
}

}  // namespace

i32 gunNextWeapon(const ChrRecord* chr) { return cycle(chr, 1); }
i32 gunPrevWeapon(const ChrRecord* chr) { return cycle(chr, -1); }

i32 gunBestWeapon(const ChrRecord* chr) {
    i32 best = 0, bound = BEST_RANK_BOUND;
    for (i32 w = 0; w < HELD_WEAPONS; ++w) {
        if (!gunWeaponSelectable(chr, w, 0)) continue;
        // The strict comparison gives ties to the lower id, the opposite of gunAutoSelect: weapons
        // 3 and 20 both rank 6 and 3 wins. Weapon 0 is tried first with 49, so others of rank 49
        // are never picked.
        if (heldWeapon(w)->rank < bound) bound = heldWeapon(w)->rank, best = w;
    }
    return best;
}

// Every owned weapon counts as usable, so the selection stays.
void gunEnsureUsable(ChrRecord*) {}

// Only one weapon is remembered. A second stow before a restore would save the 0 written here, and
// the restore would then do nothing.
void gunChrStowWeapon(ChrRecord* chr) {
    if (!chr) return;
    chr->savedWeapon = chr->weapon;
    chr->weapon = 0;
    chr->weapon2 = 0;
}

void gunChrRestoreWeapon(ChrRecord* chr) {
    if (!chr || chr->savedWeapon == 0) return;
    // Only the selection comes back; weapon2 stays as it is.
    chr->weapon = chr->savedWeapon;
    chr->savedWeapon = 0;
}

// Unlike stowing, this leaves savedWeapon alone, so a weapon stored earlier can still be restored.
void gunChrDropToHands(ChrRecord* chr) {
    if (!chr) return;
    chr->weapon = 0;
    chr->weapon2 = 0;
    if (PlayerRecord* p = playerOf(chr))
        for (PlayerGunHand& h : p->gunHand) gunSetState(&h, GUN_STATE_STOWING);
}

// Slots below the player count belong to players; null answers 0, so 0 does not prove that a
// player exists.
u32 gunChrIsAi(const ChrRecord* chr) { return chr && chr->slot >= playerGetCount() ? 1u : 0u; }

u32 gunHandHasGun(const ChrRecord* chr, i32 hand) { return chr && heldWeaponGun(chr->weapon, hand) >= 0 ? 1u : 0u; }

u32 gunBothHandsHaveGun(const ChrRecord* chr) { return gunHandHasGun(chr, 0) && gunHandHasGun(chr, 1) ? 1u : 0u; }

ChrGunHand* gunChrHand(ChrRecord* chr, i32 hand) {
    if (!chr || hand < 0 || hand > 1) return nullptr;
    return hand == 0 ? &chr->handA : &chr->handB;
}

// ---- Hand records -------------------------------------------------------------------------------

void gunChrHandReset(ChrGunHand* hand) {
    if (!hand) return;
    // Every other field starts from zero, so the fill must come before the assignments. Zero would
    // be wrong for gun, because id 0 is a real gun.
    std::memset(hand, 0, sizeof *hand);
    hand->gun = -1;
    hand->gunProp = nullptr;
    hand->owner = nullptr;
    hand->ticksSinceShot = hand->ticksSinceShotMode1 = 1000;
    hand->fireSound = -1;
}

void gunPlayerHandReset(PlayerGunHand* hand) {
    if (!hand) return;
    std::memset(hand, 0, sizeof *hand);
    hand->state = GUN_STATE_NONE;
    hand->linkHandle = -1;
    hand->bob = -0.4f;
}

void gunPlayerHandFree(PlayerGunHand* hand) {
    if (!hand) return;
    PropRecord* fp = hand->fpModel.get();
    PropRecord* owner = hand->ownerProp.get();
    // The callback is taken off while the model still exists; the loop below frees it.
    if (fp && owner && owner->ownerPlayer && hand->skinSlot >= 0) fp->callbacks[8] = nullptr;
    for (PropRecord* p : {hand->extraModelA.get(), hand->extraModelB.get(), fp})
        if (p) propFree(p);
    // The reset comes last because the handles read above live in this record; afterwards none of
    // them refers to a freed model.
    gunPlayerHandReset(hand);
}

namespace {
GunStateTraceFn s_stateTrace;
}

// Changes of state made here reach the trace, which runs after the new state is stored. A null
// hand is tolerated and the state is returned regardless.
i32 gunSetState(PlayerGunHand* hand, i32 state) {
    if (hand) hand->state = state;
    if (hand && s_stateTrace) s_stateTrace(hand, state);
    return state;
}

void gunSetStateTraceForTests(GunStateTraceFn fn) { s_stateTrace = fn; }

u32 gunAnimStateIs(const PlayerGunHand* hand, i32 s) { return hand && hand->animState == s ? 1u : 0u; }

// Depends on the numbering of the states: inserting or moving one within 2 to 6 changes what
// counts as busy.
u32 gunPlayerHandBusy(const PlayerGunHand* hand) { return hand && hand->state >= 2 && hand->state <= 6 ? 1u : 0u; }

i32 gunPlayerHandFired(const PlayerRecord* player, i32 hand) {
    if (!player || hand < 0 || hand > 1) return 0;
    const PlayerGunHand& h = player->gunHand[hand];
    // Without a first-person model the hand reports 0, whatever its fired field still holds.
    return h.fpModel ? h.fired : 0;
}

i32 gunPlayerFired(const PlayerRecord* player) { return gunPlayerHandFired(player, 0) || gunPlayerHandFired(player, 1); }

// Compares the gun in the character's hand B with the gun of the selected weapon, so it answers 0
// while a new selection has not reached the hand. The character is the current player's, not one
// found through the hand.
u32 gunPlayerGunReady(const PlayerGunHand* hand) {
    if (!hand || hand->state == 0 || !currentPlayer) return 0;
    const ChrRecord* chr = chrRecordOf(currentPlayer->chrProp.get());
    return chr && chr->handB.gun == heldWeaponGun(chr->weapon, 1) ? 1u : 0u;
}
