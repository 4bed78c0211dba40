// The psychic powers: the power table and the chapter levels, reset and selection, the per-frame
// update of the power button and the energy, and the target test.
#include "player/psi.h"

#include "anim/overlay.h"
#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "core/ptr32.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "fx/psistatus.h"
#include "game/game.h"
#include "levels/lv60power.h"
#include "lv/lvdesc.h"
#include "player/player.h"
#include "player/psitk.h"
#include "props/pickup.h"
#include "props/prop.h"

#include <cmath>

namespace {

// Both values are ARGB with alpha in the top byte: 0x40 for the shared colour, 0xFF for row 5.
constexpr u32 COLOUR = 0x407FFF7F, COLOUR_ROW5 = 0xFF7F407F;
constexpr u32 KINDS_TK_REFUSES = 0x4C2FC80C;   // characters telekinesis never takes
constexpr u32 KINDS_HEALABLE = 0x082FC900;
constexpr u32 PROP_TYPE_PICKUP_OBJECT = 64, PROP_TYPE_WATCHER = 512, PROP_TYPE_DOOR_OBJECT = 4,
              PROP_TYPE_CUPBOARD_OBJECT = 0x200000;
constexpr u32 PICKUP_STATE_RESTING = 2;
constexpr i32 LEVEL_LIMITED_TARGETS = 60;
constexpr u16 LIMITED_TARGET_DEF = 571;
constexpr i32 CALM_TICKS = 120;  // recovery is slow within 2 s of an enemy notice
// Energy per tick, before the skill factor. RECOVERY_CALM is the rate that applies while an enemy
// notice is recent, RECOVERY the rate once CALM_TICKS have passed. With a factor of 1, an empty
// store of 1.0 fills in about 2000, 1000 or 400 ticks.
constexpr f32 RECOVERY_CALM = 0.0005f, RECOVERY = 0.001f, RECOVERY_FAST = 0.0025f;
constexpr i32 OVERLAY_CAST = 966;

// A row's position must equal its kind: psiUpdate finds the row by selected power, while
// psiDrainRate finds the level by the row's kind. The table is not const because
// psiSwapHandlerForTests writes to it.
PsiPowerDef s_defs[PSI_POWERS] = {
    {533, 0x15, 0, COLOUR, {694, 701}, {715, 723}, psiTelekinesis, {0.04f, 0.04f}, {0, 0}},
    {-1, 0x01, 1, COLOUR, {696, 703}, {717, 725}, psiHandlerRow1, {0.04f, 0.04f}, {0, 0}},
    {519, 0x1C, 2, COLOUR, {695, 702}, {716, 724}, psiCharm, {0.065f, 0.065f}, {0, 0}},
    {522, 0x1A, 3, COLOUR, {697, 704}, {718, 726}, psiHealing, {0.1f, 0.04f}, {0, 0}},
    {526, 0x58, 4, COLOUR, {698, 705}, {719, 727}, psiProjection, {0.03f, 0.03f}, {0, 0}},
    {-1, 0x21, 5, COLOUR_ROW5, {699, 706}, {721, 722}, psiHandlerRow5, {0.0f, 0.0f}, {0, 0}},
    {-1, 0x00, 6, COLOUR, {700, 707}, {720, 728}, nullptr, {0.0f, 0.0f}, {0, 0}},
    {527, 0x5D, 7, COLOUR, {708, 709}, {721, 722}, psiAttack, {0.5f, 0.5f}, {0, 0}},
    {527, 0x3D, 8, COLOUR, {710, 711}, {721, 0}, psiAttack, {0.1f, 0.1f}, {0, 0}},
    {527, 0x3B, 9, COLOUR, {713, 714}, {722, 0}, psiAttack, {0.5f, 0.5f}, {0, 0}},
};

// Levels of powers 0..9 by story chapter; a negative entry gives level 0 but counts as present
// for the preloads.
constexpr i32 ROW_NONE[PSI_POWERS] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr i32 ROW_LATE[PSI_POWERS] = {2, 0, 1, 1, 2, 0, 0, 2, 0, 0};
// The row index is the chapter. In chapter 3, for example, charm has -1: psiReset stores level 0
// for it, while psiChapterEntry still returns the -1.
constexpr i32 CHAPTERS[PSI_CHAPTERS][PSI_POWERS] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, -1, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, -1, 1, 0, 0, 0, -1, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 1, 1, -1, 0, 0, 1, 0, 0},
    {1, 0, 1, 1, 1, 0, 0, 2, 0, 0},
    {2, 0, 1, 1, 1, 0, 0, 2, 0, 0},
    {-1, 0, -1, -1, -1, 0, 0, -1, 0, 0},
    {2, 0, 1, 1, 2, 0, 0, 2, 0, 0}, {2, 0, 1, 1, 2, 0, 0, 2, 0, 0}, {2, 0, 1, 1, 2, 0, 0, 2, 0, 0},
    {2, 0, 1, 1, 2, 0, 0, 2, 0, 0}, {2, 0, 1, 1, 2, 0, 0, 2, 0, 0}, {2, 0, 1, 1, 2, 0, 0, 2, 0, 0},
    {2, 0, 1, 1, 2, 0, 0, 2, 0, 0}, {2, 0, 1, 1, 2, 0, 0, 2, 0, 0}, {2, 0, 1, 1, 2, 0, 0, 2, 0, 0},
    {2, 0, 1, 1, 2, 0, 0, 2, 0, 0}, {2, 0, 1, 1, 2, 0, 0, 2, 0, 0},
};

// Signed, so that subtracting a heldClock of -1000 gives a large positive gap and does not wrap.
i32 clockNow() { return static_cast<i32>(gameLevelTicks); }

bool validPower(i32 power) { return power >= 0 && power < PSI_POWERS; }

// A character object with its record; a type-8 object without one counts as another type.
ChrRecord* chrOf(const PropRecord* object) {
    return object && object->type == PROP_TYPE_CHR ? static_cast<ChrRecord*>(object->ext.get()) : nullptr;
}

// The result word of the target query: static so its address fits the message's 32-bit argument.
u32 s_queryAnswer;

}  // namespace

const PsiPowerDef* psiPowerDef(i32 power) { return validPower(power) ? &s_defs[power] : nullptr; }

i32 psiChapterEntry(i32 chapter, i32 power) {
    if (chapter < 0 || chapter >= PSI_CHAPTERS || !validPower(power)) return 0;
    return CHAPTERS[chapter][power];
}

// The -1 for a level without a descriptor lies outside the table, so psiChapterEntry then answers
// 0 for each power and psiReset grants none.
i32 psiCurrentChapter() {
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    return d ? d->chapter : -1;
}

i32 psiPowerIcon(i32 power) { return validPower(power) ? s_defs[power].icon : -1; }

// The caller has to pass the returned handler back in to restore the row, since the change stays
// in the shared table. With a null handler psiUpdate sends the row no events.
PsiHandlerFn psiSwapHandlerForTests(i32 power, PsiHandlerFn fn) {
    if (!validPower(power)) return nullptr;
    const PsiHandlerFn old = s_defs[power].handler;
    s_defs[power].handler = fn;
    return old;
}

// ---- Reset and selection --------------------------------------------------------------------------

void psiReset(PsiState* psi) {
    if (!psi) return;
    psi->energy = psi->maximum = psi->lastEnergy = 1.0f;
    psi->savedEnergy = 0.0f;
    // Deselecting first clears the step and the hold timers of the old power before its other
    // state is reset.
    psiSelectPower(psi, -1);
    psi->owner = nullptr;
    // An assignment, not an OR: bits such as PSI_FLAG_HOLD_FULL and PSI_FLAG_FAST_RECOVERY do not
    // survive a reset.
    psi->flags = PSI_FLAG_ENABLED;
    psi->alternate = 0;
    psi->possessedHandle = 0;
    psi->inUse = 0;
    psi->charmStrength = 0.0f;
    psi->pressClock = 0;
    psiForgetLoopSounds();
    const i32 chapter = psiCurrentChapter();
    for (i32 i = 0; i < PSI_POWERS; ++i) {
        const i32 entry = psiChapterEntry(chapter, i);
        psi->level[i] = entry > 0 ? entry : 0;
    }
    // The lowest-numbered owned power becomes the selection. Levels of {1, 0, 0, 1, ...} select
    // power 0; with no owned power, first stays -1 and nothing is selected.
    i32 first = -1;
    for (i32 i = 0; i < PSI_POWERS && first < 0; ++i)
        if (psi->level[i] != 0) first = i;
    psiSelectPower(psi, first);
}

// The level is not checked here, so a power at level 0 can be selected; psiUpdate then keeps its
// handler from running. An invalid number means no selection, and psiUpdate returns at once.
void psiSelectPower(PsiState* psi, i32 power) {
    if (!psi) return;
    psi->power = validPower(power) ? power : -1;
    psi->state = 0;
    // Far enough in the past that a button already held during the change counts as a new press
    // for the new power.
    psi->heldClock = -1000;
    psi->heldSeconds = 0.0f;
    psiRefreshMoveMode();
    fxPsiStatusFromPower(psi);
}

// Works on currentPlayer and not on a PsiState argument, so the caller must have the right player
// current. Either the channel move mode is ended or a playing cast overlay is faded out, not both
// in one call.
void psiRefreshMoveMode() {
    PlayerRecord* p = currentPlayer;
    if (!p || !p->chrProp) return;
    if (p->moveMode == PLAYER_MOVE_CHANNEL && !psiIsHealChannel()) {
        playerSetMovemode(p, PLAYER_MOVE_NORMAL);
        return;
    }
    if (animOverlayIsPlaying(p->chrProp.get(), OVERLAY_CAST))
        if (ModelInstance* m = p->chrProp->model.get()) animSetOverlayBlend(m, OVERLAY_FADING_OUT, 0.25f);
}

void psiSetFlags(PsiState* psi, u32 bits) {
    if (psi) psi->flags |= bits;
}
void psiClearFlags(PsiState* psi, u32 bits) {
    if (psi) psi->flags &= ~bits;
}

// Does nothing outside level 60, so callers need not check the level themselves.
void psiNotifyLevel(i32 code) {
    if (g_gameRunningLevel == LEVEL_LIMITED_TARGETS) lvPowerHook(code);
}

// ---- The per-frame update ---------------------------------------------------------------------------

void psiUpdateCharmStrength(PsiState* psi, i32 event, const PsiPowerDef* row) {
    // Strength is kept only while charm gets a press or hold event and its target is not flagged.
    // In the other cases it drops to 0; this function never raises it.
    if (event != 0 && row && row->kind == PSI_CHARM && !psiCharmTargetFlagged(psi)) return;
    if (psi->charmStrength > 0.0f) psi->charmStrength = 0.0f;
}

// One step per frame: the button becomes an event, the handler gets it, then sounds, charm
// strength, recovery and statistics follow from the result. The handler runs even with event 0,
// which is how it learns that the button is up or the energy is gone.
void psiUpdate(PsiState* psi, u32 pressed, u32 alternate) {
    if (!psi || psi->power < 0) return;
    const PsiPowerDef* row = psiPowerDef(psi->power);
    if (!row) return;
    const i32 clock = clockNow();
    const i32 ticks = gameTicks;
    bool down = pressed != 0;
    i32 event = 0;
    if (psi->energy <= 0.0f) {
        psiNotifyLevel(1);
        psi->energy = 0.0f;
        // Only the local copy is cleared. The raw pressed value still counts as acting below, so
        // an empty store does not refill until the button is released.
        down = false;
    } else if (down) {
        // The button was up if the last held update is further back than this frame's ticks. With
        // 2 ticks and heldClock 100, clock 102 gives 2 > 2, a hold; clock 104 gives 4 > 2, a new
        // press.
        if (clock - psi->heldClock > ticks) {
            event = 1;
            psi->alternate = alternate;
            psi->pressClock = clock;
        } else {
            event = 2;
        }
    }
    // Only the event is dropped; down stays set and heldClock keeps advancing. If the powers are
    // enabled again while the button is still held, the handler therefore sees event 2, not a new
    // press.
    if (!(psi->flags & PSI_FLAG_ENABLED)) {
        if (event != 0) psiNotifyLevel(1);
        event = 0;
    }
    if (down) {
        psi->heldClock = clock;
        psi->heldSeconds += static_cast<f32>(ticks) / 60.0f;
    } else {
        psi->heldSeconds = 0.0f;
    }
    // A power selected at level 0 (by the menu, a checkpoint or a script) acts like a row without
    // a handler: it gets no events and spends nothing.
    u32 result = 0;
    bool acting = pressed != 0;
    if (row->handler && psi->level[psi->power] > 0) {
        result = row->handler(psi, event, row);
        // A handler can go on acting after the button is released, and recovery has to wait for
        // that too.
        acting = result != 0 || pressed != 0;
    }
    psiUpdateLoopSounds(result ? psi->power : -1, psi->energy);
    psiUpdateCharmStrength(psi, event, row);
    // Comes after the handler so that whatever it spent is given back in the same update; the
    // recovery below is then skipped.
    if (psi->flags & PSI_FLAG_HOLD_FULL) psi->energy = psi->maximum;
    if (psi->energy < psi->maximum && !acting) {
        f32 rate = RECOVERY_FAST;
        if (!(psi->flags & PSI_FLAG_FAST_RECOVERY)) {
            const PlayerRecord* owner = psi->owner.get();
            // actionRequestTime is compared on the level clock. A state without an owner counts as
            // calm and recovers at the normal rate.
            const bool calm = !owner || clock - owner->actionRequestTime > CALM_TICKS;
            rate = calm ? RECOVERY : RECOVERY_CALM;
        }
        psi->energy += static_cast<f32>(ticks) * skillPowerFactors[SKILL_POWER_RECOVERY] * rate;
        if (psi->energy > psi->maximum) psi->energy = psi->maximum;
    }
    psiAddStats(psi);
    psi->flags = acting ? psi->flags | PSI_FLAG_BUSY : psi->flags & ~PSI_FLAG_BUSY;
    // Written last, so during the handler and psiAddStats lastEnergy still holds the value from
    // the previous update.
    psi->lastEnergy = psi->energy;
}

bool psiDrainRate(const PsiState* psi, const PsiPowerDef* row, f32* rate) {
    if (!psi || !row) return false;
    // Level 1 reads entry 0, level 2 and above entry 1: healing gives 0.1 at level 1 and 0.04 at
    // level 2. When the function returns false, *rate is left unwritten.
    const i32 level = psiGetLevel(psi, row->kind);
    if (level < 1) return false;
    *rate = row->drainRate[level > 2 ? 1 : level - 1];
    return true;
}

// ---- The target test --------------------------------------------------------------------------------

u32 psiCheckTarget(PsiState* psi, PropRecord* object) {
    if (!psi || !object) return 0;
    // While progress bit 0 is set in this level, only objects of one definition qualify, for
    // whichever power is selected, and characters are not asked.
    if (g_gameRunningLevel == LEVEL_LIMITED_TARGETS && (gameProgressFlags() & 1))
        return object->def == LIMITED_TARGET_DEF ? 3 : 0;
    const i32 power = psi->power;
    ChrRecord* chr = chrOf(object);
    bool highlight = false, act = false;
    u32 result = 0;
    if (chr) {
        // Telekinesis highlights characters only from level 2; the other powers start with the
        // highlight on, and healing decides it again below.
        highlight = power != PSI_TELEKINESIS || psi->level[PSI_TELEKINESIS] >= 2;
        s_queryAnswer = 0;
        const i32 arg = static_cast<i32>(ptr32Encode(reinterpret_cast<uptr>(&s_queryAnswer), "psi query"));
        // A return of -1 makes the character's own answer final and skips the tests by power.
        // Otherwise its bits are kept and the tests can only add to them.
        if (aiSendMessage(object, AIMSG_PSI_TARGET_QUERY, psi, arg) == -1) return s_queryAnswer;
        result = s_queryAnswer;
    }
    switch (power) {
    case PSI_TELEKINESIS:
        if (object->type == PROP_TYPE_PICKUP_OBJECT) {
            const PickupRecord* pk = static_cast<const PickupRecord*>(object->ext.get());
            act = highlight = pk && pk->state == PICKUP_STATE_RESTING;
        } else if (object->type == PROP_TYPE_WATCHER) {
            act = highlight = true;  // watchers keep no state yet: never state 1
        } else if (object->type == PROP_TYPE_DOOR_OBJECT && psiTkDoorMovable(object)) {
            // The held door the grip swings: without it the target test and the power button
            // would both refuse every door, and the door grip could never be reached.
            act = highlight = true;
        } else if (object->type == PROP_TYPE_DOOR_OBJECT || object->type == PROP_TYPE_CUPBOARD_OBJECT) {
            // These objects are not characters, so result is still 0 here: neither highlighted nor
            // usable.
            return result;
        } else if (chr) {
            // Leaves before the highlight bit is added, so a refused kind shows only what its own
            // answer set, even at level 2.
            if (chr->kind & KINDS_TK_REFUSES) return result;
            act = psi->level[PSI_TELEKINESIS] >= 2;
        } else {
            act = highlight = true;
        }
        break;
    // For a character both bits are set, giving 3; for other objects highlight is still false and
    // the result is 0.
    case 1: case PSI_CHARM: case PSI_ROW5: case PSI_ATTACK: case 8: act = chr != nullptr; break;
    case PSI_HEALING:
        // Needs a healable kind that is hurt: health 80 of 100 passes, and so does full health
        // with a wound level above the threshold. An unhurt character loses the highlight set
        // earlier.
        act = highlight = chr && (chr->kind & KINDS_HEALABLE) &&
                          (object->health < object->maxHealth || chr->woundLevel >= 0.00001f);
        break;
    // Needs no character: a plain object gives 2, a character 3.
    case PSI_PROJECTION: case 6: case 9: act = true; break;
    default: break;
    }
    if (highlight) result |= 1;
    if (act) result |= 2;
    return result;
}

// ---- The power target -------------------------------------------------------------------------------

PropRecord* playerGetPowerTarget(PlayerRecord* player) {
    if (!player || !player->powerTarget) return nullptr;
    // Resolves a copy, so the record's own handle changes only through the clear below. That clear
    // resolves the handle itself and does not call back into this function.
    u32 handle = player->powerTarget;
    PropRecord* t = propResolveHandle(&handle);
    if (!t) playerClearPowerTargetOf(player);
    return t;
}

PropRecord* playerGetActivePowerTarget() { return playerGetPowerTarget(playerGetActive()); }

u32 playerHasPowerTarget() { return playerGetPowerTarget(currentPlayer) ? 1u : 0u; }

u32 playerIsTargeting() {
    PlayerRecord* p = currentPlayer;
    return p && (playerGetPowerTarget(p) || (p->flags2 & PLAYER_FLAG2_TARGET_SEARCH)) ? 1u : 0u;
}

void playerSetPowerTarget(PropRecord* object) {
    PlayerRecord* p = currentPlayer;
    if (!p || !object) return;
    // The grip is measured only when the target changes. Setting the same object again keeps the
    // current aim offsets, hold distance and timer.
    if (playerGetPowerTarget(p) != object) {
        const PropRecord* body = p->chrProp.get();
        const Vector3 from = body ? Vector3{body->position[0], body->position[1], body->position[2]} : Vector3{};
        // Vector from the player's position to the object's centre; holdDistance is its length, so
        // an offset of (3, 0, 4) gives 5. Without a body the world origin stands in for the
        // player.
        p->grabOffset = {object->position[0] + object->centreOffset[0] - from.x,
                         object->position[1] + object->centreOffset[1] - from.y,
                         object->position[2] + object->centreOffset[2] - from.z};
        p->aimOffsetX = p->aimOffsetY = p->aimOffsetTimer = 0.0f;
        p->holdDistance = std::sqrt(p->grabOffset.x * p->grabOffset.x + p->grabOffset.y * p->grabOffset.y +
                                    p->grabOffset.z * p->grabOffset.z);
        p->targetRoomTimer = 2.0f;
        object->flags &= ~PROP_FLAG_POWER_HIGHLIGHT;
    }
    p->powerTarget = object->handle;
    p->flags2 &= ~PLAYER_FLAG2_TARGET_SEARCH;
}

void playerClearPowerTargetOf(PlayerRecord* player) {
    if (!player) return;
    u32 handle = player->powerTarget;
    // The object may already be gone; its highlight is cleared only if the handle resolves, but
    // the player's handle is zeroed either way.
    if (PropRecord* t = handle ? propResolveHandle(&handle) : nullptr) t->flags &= ~PROP_FLAG_POWER_HIGHLIGHT;
    player->powerTarget = 0;
}

void playerClearPowerTarget() { playerClearPowerTargetOf(currentPlayer); }

void psiStopTelekinesis(PlayerRecord* player) {
    if (!player) return;
    // Read before the target is dropped, so the answer describes the state before this call
    // changes anything.
    const bool holding = playerIsTelekinesisActive(player) != 0;
    playerClearPowerTargetOf(player);
    if (!holding) return;
    PlayerRecord* const was = currentPlayer;
    // The handler may reach code that works on currentPlayer, as psiRefreshMoveMode does, so the
    // given player is made current for this one update and the previous one put back.
    currentPlayer = player;
    psiUpdate(&player->psi, 0, 0);
    currentPlayer = was;
}

// ---- Levels and use ---------------------------------------------------------------------------------

i32 psiGetLevel(const PsiState* psi, i32 power) { return psi && validPower(power) ? psi->level[power] : 0; }

i32 playerGetPowerLevel(const PlayerRecord* player, i32 power) { return player ? psiGetLevel(&player->psi, power) : 0; }

u32 playerIsPowerInUse(const PlayerRecord* player) { return player && player->psi.inUse ? 1u : 0u; }

u32 playerIsUsingPower(const PlayerRecord* player, i32 power, i32 level) {
    if (!playerIsPowerInUse(player) || player->psi.power != power) return 0;
    // A level of 0 or more must match exactly: at level 2, asking for level 1 gives 0.
    return level < 0 || level == psiGetLevel(&player->psi, power) ? 1u : 0u;
}

bool playerIsPowerOnProp(i32 power, i32 level, const PropRecord* prop) {
    PlayerRecord* p = currentPlayer;
    return prop && playerIsUsingPower(p, power, level) && playerGetPowerTarget(p) == prop;
}

u32 playerIsTelekinesisActive(const PlayerRecord* player) {
    return player && playerCanUsePowers(player) && player->psi.power == PSI_TELEKINESIS && player->psi.inUse ? 1u
                                                                                                             : 0u;
}

// The const_cast is needed because looking up the target clears a stale handle, so this query can
// change the player record.
u32 psiAttackHasTarget(const PlayerRecord* player) {
    return player && player->psi.power == PSI_ATTACK && playerGetPowerTarget(const_cast<PlayerRecord*>(player)) ? 1u
                                                                                                                : 0u;
}

// ---- Characters -------------------------------------------------------------------------------------

u32 psiChrIsFlagged(const PropRecord* object) {
    const ChrRecord* c = chrOf(object);
    return c && (c->kind & PSI_KINDS_FLAGGED) ? 1u : 0u;
}

u32 playerPowerTargetIsFlagged(PlayerRecord* player) { return psiChrIsFlagged(playerGetPowerTarget(player)); }

u32 psiIsTargetChr(const PropRecord* object) {
    const PlayerRecord* p = playerGet(0);
    // The zero test keeps an object whose handle is 0 from matching when nobody is possessed.
    return p && object && p->psi.possessedHandle != 0 && p->psi.possessedHandle == object->handle ? 1u : 0u;
}
