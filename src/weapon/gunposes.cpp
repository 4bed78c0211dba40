// The gun pose functions of the held-weapon rows: each chooses the animation and bone mask of
// a character's gun layer, holding an object or not, firing or not.
#include "weapon/gundef.h"

#include "character/chrrecord.h"
#include "player/player.h"
#include "player/playertk.h"

namespace {

// Holding an object is tested first, since it replaces the weapon's own stance. Poses with a plain
// still and firing pair pass their numbers to pose(), while those that vary by character kind or
// mask write through put() themselves. Nothing is kept between calls, so the result follows the
// character and player records as they are at that moment.
constexpr u32 PLAYER_FLAG_HOLDING = 0x80000;
constexpr u32 MASK_UPPER = 8184, MASK_HOLDING = 504, MASK_ONE_ARM = 4600, MASK_BARE_HOLDING = 496;
constexpr u32 CHR_KIND_SMALL = 256;
constexpr u32 HOLD_STILL = 606, HOLD_FIRE = 607;

// Null for an object without a character record and for a character that is no player, so
// holding() is false for both.
const PlayerRecord* playerOfProp(PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    return c && chrIsPlayer(c) ? playerGet(c->slot) : nullptr;
}

bool holding(PropRecord* chr) {
    const PlayerRecord* p = playerOfProp(chr);
    return p && (p->flags & PLAYER_FLAG_HOLDING);
}

bool smallKind(PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    return c && c->kind == CHR_KIND_SMALL;
}

// Either output may be null: gunRecoilAnim passes a null mask to ask for the firing animation
// alone.
void put(u32* mask, u32* anim, u32 m, u32 a) {
    if (mask) *mask = m;
    if (anim) *anim = a;
}

// The common shape: a still and a firing animation, the holding pair, the upper-body mask.
void pose(PropRecord* chr, u32* mask, u32* anim, i32 firing, u32 still, u32 fire) {
    if (holding(chr)) put(mask, anim, MASK_HOLDING, firing ? HOLD_FIRE : HOLD_STILL);
    else put(mask, anim, MASK_UPPER, firing ? fire : still);
}

}  // namespace

void gunPoseBareHands(PropRecord* chr, u32* mask, u32* anim, i32) {
    if (holding(chr)) return put(mask, anim, MASK_BARE_HOLDING, 623);
    const PlayerRecord* p = playerOfProp(chr);
    // Number 622 serves characters that are no player and a player with telekinesis active; other
    // players get 623.
    put(mask, anim, MASK_UPPER, !p || playerIsTelekinesisActive(p) ? 622 : 623);
}

void gunPosePistol(PropRecord* chr, u32* mask, u32* anim, i32 firing) { pose(chr, mask, anim, firing, 605, 608); }

void gunPoseOneHand(PropRecord* chr, u32* mask, u32* anim, i32 firing) {
    // The small kind matters only with free hands; while holding, pose() picks the shared holding
    // pair.
    if (!holding(chr) && smallKind(chr)) return put(mask, anim, MASK_UPPER, firing ? 621 : 620);
    pose(chr, mask, anim, firing, 605, 608);
}

void gunPoseSawnOff(PropRecord* chr, u32* mask, u32* anim, i32 firing) {
    const bool hold = holding(chr);
    // Holding changes the mask here but not the animation: a holding, firing character gets 504
    // with 604, where pose() would give 607.
    const u32 m = hold ? MASK_HOLDING : firing ? MASK_UPPER : MASK_ONE_ARM;
    const bool small = !hold && smallKind(chr);
    put(mask, anim, m, firing ? (small ? 621 : 604) : (small ? 620 : 603));
}

void gunPoseEmptyHand(PropRecord* chr, u32* mask, u32* anim, i32 firing) {
    if (holding(chr)) return put(mask, anim, MASK_HOLDING, firing ? HOLD_FIRE : HOLD_STILL);
    put(mask, anim, MASK_ONE_ARM, firing ? 604 : 603);
}

void gunPoseMachine(PropRecord* chr, u32* mask, u32* anim, i32 firing) { pose(chr, mask, anim, firing, 613, 614); }

void gunPoseRifle(PropRecord* chr, u32* mask, u32* anim, i32 firing) {
    const ChrRecord* c = chrRecordOf(chr);
    const bool noPlayer = !c || !chrIsPlayer(c);
    // Only the firing number depends on the owner; the still one is 615 for all.
    pose(chr, mask, anim, firing, 615, noPlayer ? 617 : 616);
}

void gunPoseShotgun(PropRecord* chr, u32* mask, u32* anim, i32 firing) { pose(chr, mask, anim, firing, 618, 619); }

void gunPoseSubmachine(PropRecord* chr, u32* mask, u32* anim, i32 firing) { pose(chr, mask, anim, firing, 609, 610); }

void gunPoseAssault(PropRecord* chr, u32* mask, u32* anim, i32 firing) { pose(chr, mask, anim, firing, 611, 612); }
