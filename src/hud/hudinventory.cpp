// The quick-select overlay: two short lists (guns, powers) in the lower left of the view,
// opened and moved through by the d-pad; it closes by itself 1.5 seconds after the last input
// and equips the highlighted choice from 0.5 seconds after it.
#include "hud/hudinventory.h"

#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "hud/hud.h"
#include "hud/hudmenu.h"
#include "hud/ingamemenu.h"
#include "hud/pda.h"
#include "lv/lvplace.h"
#include "platform/win32_dl.h"
#include "platform/win32_main.h"
#include "player/player.h"
#include "sound/sound.h"
#include "weapon/gundef.h"
#include "weapon/gun.h"

#include <cstdio>
#include <cstring>

// Keeps one overlay state and two lists, index 0 for weapons and 1 for powers, and turns commands
// into moves, equipping and drawing. ingamemenuCommand opens, closes, or starts a scroll or a list
// switch. ingamemenuInventoryTick advances those animations, moves the selection when a scroll
// ends, applies the choice as the timer runs down and draws the list. Opening rebuilds both lists
// from the player's record and pauses the game clock. ingamemenuInventoryReset belongs before
// first use, since in zeroed lists item 0 reads as a real choice.
const InventoryWeaponLook inventoryWeaponLooks[INVENTORY_WEAPON_IDS] = {
    {536, 5700}, {538, 5701}, {539, 5702}, {540, 5703}, {541, 5704}, {542, 5705}, {563, 5706}, {564, 5707},
    {565, 5708}, {566, 5709}, {567, 5710}, {568, 5711}, {-1, 5712},  {569, 5713}, {570, 5714}, {571, 5715},
    {576, 5716}, {577, 5717}, {578, 5718}, {579, 5719}, {580, 5720}, {581, 5721}, {582, 5722},
};
// Powers are not sorted after the fill, so this is also their order on screen from left to right.
const i32 inventoryPowerOrder[INVENTORY_POWER_COUNT] = {PSI_TELEKINESIS, PSI_HEALING, PSI_ATTACK, PSI_CHARM,
                                                        PSI_PROJECTION};
// An id's position here is its sort key, and higher keys are listed first. Id 16 stands at
// position 12, so it comes after 15, 14 and 13. Id 12 is absent, and its look has icon -1, which
// keeps it out of the list.
const i32 inventoryWeaponOrder[INVENTORY_WEAPON_IDS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                        16, 13, 14, 15, 17, 18, 19, 20, 21, 22, 0};

namespace {

constexpr u32 CLOSE_BUTTONS = JOY_LEFT2 | JOY_RIGHT2 | JOY_UP2 | JOY_DOWN2 | JOY_L | JOY_R | JOY_R1 | JOY_L1;
// Ties the mask to its exact bits: a changed JOY_ value stops the build.
static_assert(CLOSE_BUTTONS == 0xccf0);
constexpr f32 CLOSE_SECONDS = 1.5f;
// Compared with the time left, not the time passed: 1.5 counts down to 1.0 in half a second.
constexpr f32 APPLY_BELOW = 1.0f;
// Per second, for scrolls and fades alike: going from 0 to 1 takes 1/8 second, or 7.5 ticks of 60.
constexpr f32 ANIM_RATE = 8.0f;
constexpr i32 SPRITE_NO_GUN = 536, SPRITE_HIGHLIGHT = 537, SPRITE_ENDLESS = 68;
constexpr i32 SOUND_OPEN = 2899, SOUND_SWITCH = 2900, SOUND_CLOSE = 2901, SOUND_CLOSE_APPLY = 2902;
constexpr i32 TEXT_LABEL = 322;
constexpr i32 FONT_LABEL = 21, FONT_PANEL = 1, FONT_NAME = 18;
// Pixels between the centres of neighbouring entries; the boxes are 64 wide, which leaves a gap of
// 20.
constexpr i32 STEP = 84;
constexpr i32 LANGUAGE_WRAPPED = 9;
constexpr u32 INVENTORY_BUTTONS = JOY_UP1 | JOY_DOWN1 | JOY_LEFT1 | JOY_RIGHT1;

InventoryList s_lists[2];
InventoryOverlay s_ov;

// Null without a player or a character prop, so callers test the result before using it.
ChrRecord* playerChr(const PlayerRecord* p) { return p && p->chrProp ? chrRecordOf(p->chrProp) : nullptr; }

// Negative items are refused first because empty slots hold item -1 and would otherwise match.
i32 indexOf(const InventoryList& l, i32 item) {
    if (item < 0) return -1;
    for (i32 i = 0; i < INVENTORY_SLOTS; ++i)
        if (l.entries[i].item == item) return i;
    return -1;
}

// Leaves currentId, selectedId and fade as they were; the refills compare against the old
// currentId after this call.
void clearList(InventoryList& l) {
    for (InventoryEntry& e : l.entries) e = {-1, -1, 0};
    l.count = 0;
    l.selectedIndex = -1;
}

// A full list drops the entry without a word.
void add(InventoryList& l, i32 icon, i32 item, i32 key) {
    if (l.count >= INVENTORY_SLOTS) return;
    l.entries[l.count++] = {icon, item, key};
}

// Weapons: "no gun" first, then each owned weapon of the level's set that has an icon, the
// rest ordered by descending sort key.
void refillWeapons(const PlayerRecord* p) {
    InventoryList& l = s_lists[0];
    clearList(l);
    add(l, SPRITE_NO_GUN, 0, 0);
    const ChrRecord* chr = playerChr(p);
    const WeaponSet* set = lvGetWeaponSet();
    bool added = false, currentAdded = false;
    const i32 n = set ? (set->count < LV_WEAPON_SET_MAX ? set->count : LV_WEAPON_SET_MAX) : 0;
    // At most INVENTORY_SLOTS ids of the set are looked at, owned or not, and an id of 0 or less
    // ends the set early.
    for (i32 i = 0, looked = 0; i < n && looked < INVENTORY_SLOTS; ++i, ++looked) {
        const i32 id = set->weapons[i];
        if (id <= 0) break;
        // The range test comes first because the id indexes inventoryWeaponLooks; the indexOf test
        // drops an id the set names twice.
        if (id >= INVENTORY_WEAPON_IDS || !chr || !chrOwnsGun(chr, id) || inventoryWeaponLooks[id].icon < 0 ||
            indexOf(l, id) >= 0 || l.count >= INVENTORY_SLOTS)
            continue;
        add(l, inventoryWeaponLooks[id].icon, id, inventoryWeaponKey(id));
        added = true;
        if (id == l.currentId) currentAdded = true;
    }
    // The remembered choice is forgotten once it is no longer among the listed weapons. "No gun"
    // does not count as listed here, so a currentId of 0 also becomes -1.
    if (!currentAdded) l.currentId = -1;
    if (!added || l.count < 2) return;
    // Both loops start at 1 so that "no gun" stays in front. Running j over the full range, not
    // just past i, is what makes this comparison sort descending: keys 3, 7, 5 stay put for i = 1,
    // become 7, 3, 5 for i = 2 and 7, 5, 3 for i = 3.
    for (i32 i = 1; i < l.count; ++i)
        for (i32 j = 1; j < l.count; ++j)
            if (l.entries[j].key < l.entries[i].key) std::swap(l.entries[i], l.entries[j]);
}

// Fills in the fixed power order with the powers whose level is not 0. For a player on a
// controller other than 0 the list stays empty.
void refillPowers(const PlayerRecord* p) {
    InventoryList& l = s_lists[1];
    clearList(l);
    bool currentAdded = false;
    if (p && p->controller == 0) {
        for (const i32 power : inventoryPowerOrder) {
            if (l.count >= INVENTORY_SLOTS) break;
            if (psiGetLevel(&p->psi, power) == 0 || indexOf(l, power) >= 0) continue;
            add(l, psiPowerIcon(power), power, 0);
            if (power == l.currentId) currentAdded = true;
        }
    }
    if (!currentAdded) l.currentId = -1;
}

// Makes the highlighted item of one list the player's real equipment. The tick repeats this each
// frame near the end of the timer, so it must stay harmless to call again with the same choice.
void applyList(i32 list) {
    if (list < 0 || list > 1) return;
    PlayerRecord* p = currentPlayer;
    ChrRecord* chr = playerChr(p);
    InventoryList& l = s_lists[list];
    l.currentId = l.selectedId;
    if (!p) return;
    if (list == 0) {
        p->gunSlot = 0;
        if (chr && l.selectedId >= 0 && l.selectedId < INVENTORY_WEAPON_IDS) {
            // With twoGuns set the choice goes to the second hand and the first keeps its weapon.
            if (p->twoGuns) chr->weapon2 = l.selectedId;
            else chr->weapon = l.selectedId;
            // Remembered so that toggle can return to this gun after a power has emptied the
            // hands.
            if (chr->weapon != 0) p->rememberedGun = chr->weapon;
        }
    } else {
        psiSelectPower(&p->psi, l.selectedId);
        // A power needs both hands empty here; toggle reads weapon == 0 as the sign that powers
        // are in use.
        if (chr) chr->weapon = chr->weapon2 = 0;
        p->twoGuns = 0;
    }
    p->togglePending = 0;
}

// During a switch the list being faded in already counts as the chosen one.
void applyChoice() { applyList(s_ov.switching ? s_ov.targetList : s_ov.currentList); }

// The game clock runs again only when nothing that holds it is shown.
void resumeUnlessShown() {
    if (g_ingamemenuPauseFlag || ingamemenuIsBlocking() || hudMenuIsOpen() || s_ov.open || pdaIsOpen()) return;
    timeSetPause(0);
}

void closeOverlay(i32 sound) {
    // Must be cleared before resumeUnlessShown, which keeps the clock paused while the overlay is
    // marked open.
    s_ov.open = 0;
    // The next opening fades in from 0 again.
    s_lists[0].fade = s_lists[1].fade = 0.0f;
    ctrlConsumeButtons(0, CLOSE_BUTTONS);
    resumeUnlessShown();
    soundPlay(sound);
}

// Any running scroll is dropped, so its step of the selection does not happen.
void startSwitch(i32 target) {
    soundPlay(SOUND_SWITCH);
    s_ov.switching = 1;
    s_ov.targetList = target;
    s_ov.scrollDirection = 0;
    s_ov.scrollProgress = 0.0f;
}

// Direction 1 is up or right, 2 is down or left. A move along the list already shown scrolls it; a
// move along the other list switches to that one without stepping it.
void moveOrSwitch(i32 list, i32 direction) {
    InventoryList& l = s_lists[list];
    if (l.count <= 0) return;
    if (s_ov.currentList == list) {
        // A new scroll waits for the running one to end, and a single entry has nowhere to go.
        if (s_ov.scrollDirection == 0 && l.count >= 2) {
            s_ov.scrollDirection = direction;
            s_ov.scrollProgress = 0.0f;
        }
        return;
    }
    // Once the switch starts, applyChoice works on the weapon list, so a highlighted power not yet
    // applied would be lost without this.
    if (list == 0 && s_ov.currentList == 1) applyList(1);
    startSwitch(list);
}

// The early returns come before any overlay state is changed, so a refused opening leaves it
// closed and the clock running.
void open(i32 list) {
    PlayerRecord* p = currentPlayer;
    if (!p) return;
    if (list == 1) {
        if (p->controller != 0) return;
        // With no power selected yet, takes the lowest-numbered one that has a level; without any,
        // the power list does not open.
        if (p->psi.power < 0) {
            i32 found = -1;
            for (i32 power = 0; power < PSI_POWERS && found < 0; ++power)
                if (psiGetLevel(&p->psi, power) != 0) found = power;
            if (found < 0) return;
            psiSelectPower(&p->psi, found);
            s_lists[1].selectedId = found;
        }
    }
    s_ov.open = 1;
    s_ov.switching = 1;
    s_ov.scrollDirection = 0;
    s_ov.scrollProgress = 0.0f;
    s_ov.targetList = list;
    hudResetNotices(p->playerNum);
    const ChrRecord* chr = playerChr(p);
    InventoryList& w = s_lists[0];
    // Read before the refill, which may reset currentId to -1. Without a remembered choice the
    // weapon in hand is highlighted.
    w.selectedId = w.currentId != -1 ? w.currentId : (chr ? chr->weapon : 0);
    refillWeapons(p);
    s_lists[1].selectedId = p->psi.power;
    refillPowers(p);
    for (InventoryList& l : s_lists) {
        const i32 i = indexOf(l, l.selectedId);
        if (i >= 0) l.selectedIndex = static_cast<i8>(i);
    }
    // No list is on screen yet, so the switch has nothing to fade out. With switching already set,
    // applyChoice equips from the list being opened at once.
    s_ov.currentList = -1;
    applyChoice();
    s_ov.closeTimer = CLOSE_SECONDS;
    timeSetPause(1);
    soundPlay(SOUND_OPEN);
}

bool ownsWeapon(const ChrRecord* chr, i32 w) { return chr && w > 0 && w < INVENTORY_WEAPON_IDS && chrOwnsGun(chr, w); }

// Swaps between gun and power without opening the overlay. A weapon in hand means going to the
// powers, empty hands mean going to the guns.
void toggle() {
    PlayerRecord* p = currentPlayer;
    const ChrRecord* chr = playerChr(p);
    if (!p) return;
    const i32 target = chr && chr->weapon != 0 ? 1 : 0;
    InventoryList& w = s_lists[0];
    if (target == 0) {
        // "No gun" or no choice at all is replaced by the remembered gun if it is still owned,
        // otherwise by the lowest-numbered owned gun, or -1 if there is none.
        if (w.selectedId == 0 || w.selectedId == -1) {
            i32 gun = p->rememberedGun;
            if (!ownsWeapon(chr, gun)) {
                gun = -1;
                for (i32 id = 1; id < INVENTORY_WEAPON_IDS && gun < 0; ++id)
                    if (ownsWeapon(chr, id)) gun = id;
            }
            w.selectedId = gun;
        }
        if (w.selectedId == -1) return;
    } else if (w.selectedId == -1) {
        return;
    }
    // Needs a selected power in both directions. After a reset the list's selectedId is -1, so
    // toggling does nothing until an opening has filled it in.
    if (s_lists[1].selectedId < 0 || p->psi.power < 0) return;
    applyList(target);
    // Set after applyList, which clears it.
    p->togglePending = 1;
}

// One step of the selection over the 20 slots, skipping empty ones; nothing without a selection.
void stepSelection(InventoryList& l, i32 step) {
    if (l.selectedIndex < 0) return;
    i32 i = l.selectedIndex;
    for (i32 tries = 0; tries < INVENTORY_SLOTS; ++tries) {
        // Adding the slot count keeps the remainder from going negative: from slot 0 a step of -1
        // gives 19, and the walk goes on down to the last filled slot.
        i = (i + step + INVENTORY_SLOTS) % INVENTORY_SLOTS;
        if (l.entries[i].item >= 0) {
            l.selectedIndex = static_cast<i8>(i);
            l.selectedId = l.entries[i].item;
            return;
        }
    }
}

// The nearest non-empty entry other than the selected one in a direction; -1 none.
i32 neighbour(const InventoryList& l, i32 step) {
    // Expects a valid selectedIndex; drawList checks it before calling.
    i32 i = l.selectedIndex;
    for (i32 tries = 0; tries < INVENTORY_SLOTS - 1; ++tries) {
        i = (i + step + INVENTORY_SLOTS) % INVENTORY_SLOTS;
        if (i == l.selectedIndex) return -1;
        if (l.entries[i].item >= 0) return i;
    }
    return -1;
}

// Draws the sprite twice, the second time one pixel further right and down. The alpha goes into
// the low byte of the colour, so it must fit in 8 bits. Blend mode 3 is left set for the caller to
// change.
void spriteBox(i32 row, i32 x, i32 y, u32 a) {
    const i32 tex = guiGetSpriteTexture(row);
    if (tex < 0) return;
    // Texture coordinates count 16 per texel: a texture 64 wide ends at 1024.
    const i16 tw = static_cast<i16>(dlGetTextureWidth(tex) * 16), th = static_cast<i16>(dlGetTextureHeight(tex) * 16);
    dlSetTexture(tex);
    dlSetBlendMode(2);
    dlDrawVavRect(x - 33, y - 33, x + 31, y + 31, 0, 0, tw, th, 0x30405000u | a);
    dlSetBlendMode(3);
    dlDrawVavRect(x - 32, y - 32, x + 32, y + 32, 0, 0, tw, th, 0x28201800u | a);
}

const char* itemName(i32 list, i32 item) {
    if (list == 0) return item >= 0 && item < INVENTORY_WEAPON_IDS ? textGet(static_cast<i32>(inventoryWeaponLooks[item].nameText)) : "";
    const u32 id = psiGetPowerNameText(item);
    return id ? textGet(static_cast<i32>(id)) : "";
}

// Draws below the entry's box: a centred sprite for endless guns, otherwise a bar showing how full
// the ammunition is.
void drawAmmo(const PlayerRecord* p, i32 weapon, i32 x, i32 y, u32 a) {
    const GunDef* def = gunDef(heldWeaponGun(weapon, 1));
    if (!def) return;
    const i32 b = y + 33;
    if (def->flags & GUN_FLAG_ENDLESS) {
        const i32 tex = guiGetSpriteTexture(SPRITE_ENDLESS);
        if (tex < 0) return;
        const i32 w = dlGetTextureWidth(tex), h = dlGetTextureHeight(tex);
        dlSetTexture(tex);
        dlDrawVavRect(x - w / 2, b - 12, x - w / 2 + w, b - 12 + h, 0, 0, static_cast<i16>(w * 16),
                      static_cast<i16>(h * 16), 0x7f7f7f00u | a);
        return;
    }
    const ChrRecord* chr = playerChr(p);
    const AmmoType* ammo = gunAmmoRow(def->ammoType);
    f32 fraction = 0.0f;
    // The type is checked before it indexes chr->ammo; if a test fails, the bar is drawn empty.
    if (chr && ammo && ammo->maxHeld > 0 && def->ammoType > 0 && def->ammoType < AMMO_TYPES) {
        // Loaded rounds count on top of the carried ones, so the sum can pass maxHeld and is
        // clamped to a full bar. With 30 held of 120 the fraction is 0.25 and the bar 16 of 64
        // pixels.
        const f32 held = static_cast<f32>(gunLoadedAmmo(chr, def->ammoType) + chr->ammo[def->ammoType]);
        fraction = held / static_cast<f32>(ammo->maxHeld);
        fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    }
    dlSetBlendMode(2);
    dlDrawRect(x - 33, b - 1, x + 31, b + 6, 0x30405000u | a);
    dlSetBlendMode(3);
    dlDrawRect(x - 31, b + 1, x + 33, b + 8, 0x28201800u | a);
    dlDrawRect(x - 32, b, x - 32 + static_cast<i32>(64.0f * fraction), b + 7, 0x30405000u | a);
}

void drawEntry(const PlayerRecord* p, i32 list, const InventoryEntry& e, i32 x, i32 y, u32 a, bool selected) {
    if (e.icon < 0) {
        // An item without an icon shows its name in a panel. The panel colour has its alpha in the
        // top byte, unlike the rectangles and text here.
        hudDrawPanel(x - 32, y - 32, x + 32, y + 32, (a << 24) | 0x7f7f7fu, 24);
        textSetFont(FONT_PANEL);
        const char* name = textWrap(itemName(list, e.item), 64.0f);
        i32 tx = x - static_cast<i32>(textWidth(name)) / 2, ty = y - static_cast<i32>(textHeight(name)) / 2;
        textDrawPosI(&tx, &ty, name, a);
    } else {
        spriteBox(e.icon, x, y, a);
    }
    // Highlight, name and ammunition wait until the list is at rest, so they do not slide or fade
    // with it.
    if (!selected || s_ov.scrollDirection != 0 || s_ov.switching) return;
    spriteBox(SPRITE_HIGHLIGHT, x, y, a);
    textSetFont(FONT_NAME);
    const char* name = itemName(list, e.item);
    // The text height is subtracted from a fixed bottom edge, so extra wrapped lines grow upward,
    // away from the box.
    if (list == 1 || winLanguage == LANGUAGE_WRAPPED) {
        const char* wrapped = textWrap(name, 104.0f);
        const f32 h = textHeight(wrapped);
        textDrawShadowed(static_cast<f32>(x) - textWidth(wrapped) * 0.5f, static_cast<f32>(y - 36) - h, wrapped,
                         0x80808000u | a, a);
    } else {
        textDrawShadowed(static_cast<f32>(x - 34), static_cast<f32>(y - 36) - textHeight(name), name,
                         0x80808000u | a, a);
    }
    dlSetBlendMode(1);
    if (list == 0 && e.item > 0) drawAmmo(p, e.item, x, y, a);
}

// Draws the selected entry at a fixed place with its nearest filled neighbours, above and below
// for weapons, left and right for powers. Depth mode and font are put back at the end.
void drawList(i32 list) {
    const PlayerRecord* p = currentPlayer;
    const Viewport* v = g_viewCurrent;
    if (!v || list < 0 || list > 1) return;
    const HudMargins& m = g_hudMargins;
    const i32 font = textSetFont(FONT_LABEL);
    const i32 depth = dlSetDepthMode(0);
    dlSetBlendMode(1);
    char label[256];
    const char* keys = ctrlButtonKeyNames(INVENTORY_BUTTONS);
    std::snprintf(label, sizeof label, "%s %s", textGet(TEXT_LABEL), keys ? keys : "");
    const f32 lh = textLineHeight();
    textDrawOutlined(static_cast<f32>(v->x1 - m.right) - textWidth(label),
                     static_cast<f32>(v->y1 - m.bottom) - 3.0f * lh - 8.0f, label, 0x64646464u, 100);
    const InventoryList& l = s_lists[list];
    i32 x, y, dx = 0, dy = 0;
    // The entries slide toward the coming selection: at progress 0.5 they are 42 pixels along. The
    // selection steps when the slide reaches 84, so the picture does not jump.
    const f32 shift = STEP * s_ov.scrollProgress;
    if (list == 0) {
        x = v->x0 + m.left + 32;
        y = v->y1 - m.bottom - 136;
        dy = STEP;
        if (s_ov.scrollDirection == 1) y += static_cast<i32>(shift);
        else if (s_ov.scrollDirection == 2) y -= static_cast<i32>(shift);
    } else {
        x = v->x0 + m.left + 116;
        y = v->y1 - m.bottom - 32;
        dx = STEP;
        if (s_ov.scrollDirection == 1) x -= static_cast<i32>(shift);
        else if (s_ov.scrollDirection == 2) x += static_cast<i32>(shift);
    }
    f32 na = l.fade * 32.0f;
    // Neighbours fade out over the last second: at full fade with 0.5 seconds left, their alpha is
    // 32 * 0.5 = 16.
    if (s_ov.closeTimer < 1.0f) na *= s_ov.closeTimer > 0.0f ? s_ov.closeTimer : 0.0f;
    const u32 neighbourAlpha = static_cast<u32>(static_cast<i32>(na));
    if (l.selectedIndex >= 0 && l.entries[l.selectedIndex].item >= 0) {
        const i32 prev = neighbour(l, -1), next = neighbour(l, 1);
        if (prev >= 0) drawEntry(p, list, l.entries[prev], x - dx, y - dy, neighbourAlpha, false);
        // With two entries the same one lies both ways and is drawn once, on the previous side.
        if (next >= 0 && next != prev) drawEntry(p, list, l.entries[next], x + dx, y + dy, neighbourAlpha, false);
        drawEntry(p, list, l.entries[l.selectedIndex], x, y, 127, true);
    }
    dlSetBlendMode(1);
    dlSetDepthMode(depth);
    textSetFont(font);
}

}  // namespace

// An id missing from the order gets 0, the same key as "no gun".
i32 inventoryWeaponKey(i32 weapon) {
    for (i32 i = 0; i < INVENTORY_WEAPON_IDS; ++i)
        if (inventoryWeaponOrder[i] == weapon) return i;
    return 0;
}

void ingamemenuCommand(i32 command) {
    if (command < INVENTORY_OPEN_WEAPONS || command > INVENTORY_TOGGLE) return;
    if (s_ov.open) {
        // Refused before the timer is touched, so asking to open an open overlay does not prolong
        // it. While it is closed, the opens and the toggle are the commands let through.
        if (command == INVENTORY_OPEN_WEAPONS || command == INVENTORY_OPEN_POWERS) return;
    } else if (command != INVENTORY_OPEN_WEAPONS && command != INVENTORY_OPEN_POWERS && command != INVENTORY_TOGGLE) {
        return;
    }
    const PlayerRecord* p = currentPlayer;
    // The compare is unsigned, so a controller number outside the pads falls back to pad 0.
    const i32 pad = p && p->controller < static_cast<u32>(CTRL_PAD_COUNT) ? static_cast<i32>(p->controller) : 0;
    if (ctrlButtonsPressed(pad) & CLOSE_BUTTONS) {
        ctrlConsumeButtons(pad, CLOSE_BUTTONS);
        if (!g_ingamemenuPauseFlag) resumeUnlessShown();
    }
    s_ov.closeTimer = CLOSE_SECONDS;
    switch (command) {
    case INVENTORY_OPEN_WEAPONS: open(0); break;
    case INVENTORY_OPEN_POWERS: open(1); break;
    case INVENTORY_CLOSE: closeOverlay(SOUND_CLOSE); break;
    case INVENTORY_CLOSE_APPLY:
        // Closing leaves switching and the list numbers alone, so applyChoice still finds the
        // right list afterwards.
        closeOverlay(SOUND_CLOSE_APPLY);
        applyChoice();
        ctrlConsumeButtons(0, JOY_DOWN2);
        break;
    case INVENTORY_UP: moveOrSwitch(0, 1); break;
    case INVENTORY_DOWN: moveOrSwitch(0, 2); break;
    case INVENTORY_RIGHT: moveOrSwitch(1, 1); break;
    case INVENTORY_LEFT: moveOrSwitch(1, 2); break;
    case INVENTORY_TOGGLE: toggle(); break;
    default: break;
    }
}

bool ingamemenuIsInventoryOpen() { return s_ov.open != 0; }

// Records the weapon as chosen without equipping it. If it is not in the current list the index
// stays, and the next opening looks it up again.
void ingamemenuSelectWeapon(i32 weapon) {
    if (weapon < 0 || weapon >= INVENTORY_WEAPON_IDS) return;
    InventoryList& l = s_lists[0];
    l.currentId = l.selectedId = weapon;
    const i32 i = indexOf(l, weapon);
    if (i >= 0) l.selectedIndex = static_cast<i8>(i);
}

void ingamemenuInventoryTick() {
    if (!s_ov.open) return;
    const f32 dt = frameStepF / 60.0f;
    // The timer stands still while the PDA is open, though the animations below go on.
    if (!pdaIsOpen()) {
        s_ov.closeTimer -= dt;
        if (s_ov.closeTimer < APPLY_BELOW) applyChoice();
        if (s_ov.closeTimer < 0.0f) {
            closeOverlay(SOUND_CLOSE_APPLY);
            applyChoice();
            ctrlConsumeButtons(0, JOY_DOWN2);
            return;
        }
    }
    if (s_ov.scrollDirection != 0) {
        s_ov.scrollProgress += ANIM_RATE * dt;
        if (s_ov.scrollProgress >= 1.0f) {
            const i32 list = s_ov.currentList;
            if (list >= 0) {
                // Slots run downward for weapons and rightward for powers, so "forward" is
                // direction 2 in the first list and 1 in the second. The signs of the shift in
                // drawList must agree with this.
                const bool forward = list == 0 ? s_ov.scrollDirection == 2 : s_ov.scrollDirection == 1;
                stepSelection(s_lists[list], forward ? 1 : -1);
            }
            s_ov.scrollDirection = 0;
            s_ov.scrollProgress = 0.0f;
        }
    }
    if (s_ov.switching && s_ov.targetList >= 0) {
        InventoryList* cur = s_ov.currentList >= 0 ? &s_lists[s_ov.currentList] : nullptr;
        InventoryList& tgt = s_lists[s_ov.targetList];
        if (cur) cur->fade -= ANIM_RATE * dt;
        tgt.fade += ANIM_RATE * dt;
        // Whichever fade finishes first ends the switch, and both are then set to their end
        // values. On opening there is no outgoing list, so the incoming one decides alone.
        if ((cur && cur->fade <= 0.0f) || tgt.fade >= 1.0f) {
            if (cur) cur->fade = 0.0f;
            tgt.fade = 1.0f;
            s_ov.switching = 0;
            s_ov.currentList = s_ov.targetList;
            s_ov.targetList = -1;
        }
    }
    drawList(s_ov.switching ? s_ov.targetList : s_ov.currentList);
}

void ingamemenuInventoryReset() {
    std::memset(s_lists, 0, sizeof s_lists);
    // Zero is a real item and a real index, so the empty marks of -1 have to be written after the
    // memset.
    for (InventoryList& l : s_lists) clearList(l);
    add(s_lists[0], SPRITE_NO_GUN, 0, 0);
    s_lists[0].currentId = s_lists[1].currentId = -1;
    s_lists[0].selectedId = s_lists[1].selectedId = -1;
    s_ov = InventoryOverlay{};
    s_ov.currentList = 0;
    s_ov.targetList = 1;
}

// Hands out the live list, not a copy, so writes through it change the overlay; null for an index
// other than 0 or 1.
InventoryList* inventoryList(i32 list) { return list >= 0 && list < 2 ? &s_lists[list] : nullptr; }
InventoryOverlay* inventoryOverlay() { return &s_ov; }
