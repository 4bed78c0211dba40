// Input that bypasses the context actions: the watcher console a switch hands the view to
// (two options, stepped with the stick and carried out with the confirm entry), and the
// inventory keys read straight from the controllers: the d-pad opens and steers the weapon
// and power lists, each weapon's hot key selects it, and the stick click opens menu page 10.
#include "player/player.h"
#include "player/playerint.h"

#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/gamesetup.h"
#include "core/time.h"
#include "hud/ingamemenu.h"
#include "hud/hudinventory.h"
#include "hud/terminal.h"
#include "hud/pda.h"
#include "lv/lvplace.h"
#include "props/prop.h"
#include "props/propuse.h"
#include "props/switch.h"
#include "props/watcher.h"
#include "sound/sound.h"
#include "weapon/gundef.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 HUD_PANEL_CONSOLE = 9;
constexpr f32 CONSOLE_COOLDOWN = 0.3f, CONSOLE_STICK = 0.2f;
constexpr i32 CONSOLE_OPTIONS = 4;
constexpr bool CONSOLE_OFFERS[CONSOLE_OPTIONS] = {true, true, false, false};
constexpr i32 SOUND_CONSOLE_STEP = 2900;
constexpr i32 CONSOLE_SOUNDS[2] = {376, 375};   // switching the watcher on, off
constexpr u32 CONTROL_CONFIRM = 2;
constexpr u32 DPAD = JOY_UP1 | JOY_DOWN1 | JOY_LEFT1 | JOY_RIGHT1;
constexpr u32 CLOSE_MASK = 0xccf0;
constexpr u32 SETUP_NO_KEYS = 0x101c000, SETUP_NO_INVENTORY = 0x1c000;
constexpr u32 FLAG2_OUT_OF_BODY = 0xc0;
constexpr u32 MENU_MODES = 0x80802;

struct ConsoleState {
    i32 option;
    f32 cooldown;
};
ConsoleState s_console[PLAYER_MAX];
SoundHandle s_consoleSound = -1;

ConsoleState& consoleOf(const PlayerRecord* r) {
    const i32 i = r->playerNum >= 0 && r->playerNum < PLAYER_MAX ? r->playerNum : 0;
    return s_console[i];
}

u32 heldBothPads() { return ctrlButtonsHeld(0) | ctrlButtonsHeld(1); }

// The weapons' hot keys: a weapon answers to the buttons of its held-weapon row's class word
// (JOY_GUN_1 the tranquilliser guns, JOY_GUN_2 the pistols, JOY_GUN_3 the automatic weapons,
// JOY_GUN_4 the shotguns, JOY_GUN_5 the sniper rifles). The first owned weapon of the level's
// weapon set, other than the one in hand, whose key went down is chosen and the weapon list
// shows it.
constexpr i32 HELD_WEAPON_ROWS = 23;

bool hotKeyWeapon(const PlayerRecord* r, u32 down) {
    const WeaponSet* set = lvGetWeaponSet();
    const ChrRecord* chr = chrRecordOf(r->chrProp);
    if (!set || !chr || !down) return false;
    const i32 n = std::min(set->count, LV_WEAPON_SET_MAX);
    for (i32 i = 0; i < n; ++i) {
        const i32 w = set->weapons[i];
        if (w < 0 || w >= HELD_WEAPON_ROWS || w == chr->weapon || !chr->gunOwned[w]) continue;
        if (heldWeaponGun(w, 0) < 0 && heldWeaponGun(w, 1) < 0) continue;
        const HeldWeapon* row = heldWeapon(w);
        if (!row || !(down & row->stanceClass)) continue;
        ingamemenuSelectWeapon(w);
        ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
        return true;
    }
    return false;
}

}  // namespace

void playerConsoleSound(i32 index) {
    if (s_consoleSound != -1) soundStop(s_consoleSound);
    s_consoleSound = -1;
    if (index >= 0 && index < 2) s_consoleSound = soundPlay(CONSOLE_SOUNDS[index]);
}

void playerWatcherConsoleTick(f32, f32 side) {
    playerHandlerRan(PLAYER_HANDLER_CONSOLE);
    PlayerRecord* r = currentPlayer;
    if (!r || r->hudWord != HUD_PANEL_CONSOLE) return;
    ConsoleState& c = consoleOf(r);
    c.cooldown -= gameTicksF / 60.0f;
    if (std::fabs(side) >= CONSOLE_STICK && c.cooldown <= 0.0f) {
        c.cooldown = CONSOLE_COOLDOWN;
        const i32 step = side >= 0.0f ? 1 : -1;
        for (i32 k = 0; k < CONSOLE_OPTIONS; ++k) {
            c.option = ((c.option + step) % CONSOLE_OPTIONS + CONSOLE_OPTIONS) % CONSOLE_OPTIONS;
            if (CONSOLE_OFFERS[c.option]) break;
        }
        soundPlay(SOUND_CONSOLE_STEP);
        return;
    }
    if (!playerControlIsIn(CONTROL_CONFIRM, ctrlButtonsPressed(static_cast<i32>(r->controller)))) return;
    PropRecord* usable = propFindUsable(r->chrProp);
    SwitchRecord* sw = usable ? switchOf(usable) : nullptr;
    if (c.option == 0) {
        playerConsoleSound(-1);
        if (sw) switchActWatcher(sw, r->chrProp);
    } else if (c.option == 1) {
        PropRecord* watcher = propWatcherHeldBy(r->chrProp);
        if (!watcher) return;
        if (!propWatcherIsOn(watcher->ext.get())) {
            playerConsoleSound(0);
            propWatcherSwitchOn(watcher, 0);
        } else {
            playerConsoleSound(1);
            propWatcherSwitchOff(watcher);
        }
    }
}

i32 playerConsoleOption(const PlayerRecord* r) { return r ? consoleOf(r).option : 0; }

u32 playerInventoryKeysAllowed() {
    PlayerRecord* r = currentPlayer;
    if (!r || timeIsPaused() || gameLevelTicks < 60 || !termIsActive(nullptr) || pdaIsOpen() ||
        (g_gameSetupCurrent.flags & SETUP_NO_KEYS) || g_ingamemenuPauseFlag)
        return 0;
    if (!(heldBothPads() & DPAD)) {
        r->inventoryLatch = 0;
    } else if ((r->flags2 & PLAYER_FLAG2_SPIRIT) || r->inventoryLatch) {
        r->inventoryLatch = 1;
        return 0;
    }
    switch (r->moveMode) {
    case PLAYER_MOVE_FALL: case PLAYER_MOVE_DEAD: case PLAYER_MOVE_HELD_B: case PLAYER_MOVE_CONSOLE:
    case PLAYER_MOVE_HANG: case PLAYER_MOVE_WALK_TO: case PLAYER_MOVE_MELEE: case PLAYER_MOVE_ON_GROUND: return 0;
    case PLAYER_MOVE_CUPBOARD: return r->cupboardState == 2 ? 1 : 0;
    default: return 1;
    }
}

void playerInventoryKeys() {
    PlayerRecord* r = currentPlayer;
    if (!r || (g_gameSetupCurrent.flags & SETUP_NO_INVENTORY) || pdaIsOpen()) return;
    const u32 down = ctrlButtonsPressed(static_cast<i32>(r->controller));
    const u32 held = ctrlButtonsHeld(static_cast<i32>(r->controller));
    const bool open = ingamemenuIsInventoryOpen();
    const u32 allowed = open ? 0 : playerInventoryKeysAllowed();
    if (!open && allowed) {
        if (down & (JOY_UP1 | JOY_DOWN1)) return ingamemenuCommand(1);
        if (down & (JOY_LEFT1 | JOY_RIGHT1)) return ingamemenuCommand(2);
    }
    if (open) {
        if (down & CLOSE_MASK) ingamemenuCommand(4);
        else if (down & JOY_UP1) ingamemenuCommand(5);
        else if (down & JOY_DOWN1) ingamemenuCommand(6);
        else if (down & JOY_LEFT1) ingamemenuCommand(8);
        else if (down & JOY_RIGHT1) ingamemenuCommand(7);
        else if (held & DPAD) ingamemenuCommand(9);
        return;
    }
    if (allowed) hotKeyWeapon(r, down);
    if ((down & JOY_PRESS2) && !(r->flags2 & FLAG2_OUT_OF_BODY) && (r->moveMode & MENU_MODES)) ingamemenuCommand(10);
}
