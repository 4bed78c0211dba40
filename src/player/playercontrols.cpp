// The control maps: the three built-in schemes, the map a profile's controls block gives, and
// the reads of a map entry as buttons or as an axis with its button fallback; what the guns
// read of the controller: the weapon buttons and the scope's zoom axis.
#include "player/player.h"
#include "player/playerint.h"

#include "core/ctrl.h"
#include "player/playergunhands.h"
#include "player/playerschemes.h"

#include <cstring>

namespace {

constexpr u32 AXIS_CODE_MAX = 4;
constexpr i32 AXIS_FIRST = 48;
constexpr i32 ZOOM_AXIS = 2;

// The button pairs (plus, minus) that stand in for axis entries 48 to 59.
constexpr u8 FALLBACK[12][2] = {{6, 7},   {11, 10}, {12, 13}, {9, 8},   {17, 16}, {14, 15},
                                {18, 19}, {23, 22}, {24, 25}, {21, 20}, {29, 28}, {26, 27}};

bool isAxisEntry(i32 k) { return k == 35 || k == 36 || k >= AXIS_FIRST; }

}  // namespace

void playerSetDefaultControls(u32 scheme, ControlMap* map) {
    if (!map) return;
    std::memset(map, 0, sizeof *map);
    if (scheme == 1) {
        for (const PlayerSchemeEntry& e : PLAYER_SCHEME_1) map->action[e.entry] = e.value;
        return;
    }
    if (scheme != 0 && scheme != 3) return;
    for (const PlayerSchemeEntry& e : PLAYER_SCHEME_0) map->action[e.entry] = e.value;
    if (scheme == 3) std::swap(map->action[48], map->action[50]);
}

void playerLoadControlMap(PlayerRecord* player) {
    if (!player) return;
    const u32* block = player->controlsBlock;
    const u32 scheme = block ? block[0] & 0xffffu : 1;
    if (scheme == 0) {
        std::memcpy(player->controlMap.action, block + 1, sizeof player->controlMap.action);
        // A stored axis code the controller has no axis for reads as none.
        for (i32 k = 0; k < 60; ++k)
            if (isAxisEntry(k) && player->controlMap.action[k] > AXIS_CODE_MAX) player->controlMap.action[k] = 0;
        return;
    }
    // An unknown scheme number gives the profile default rather than a map that cannot move.
    playerSetDefaultControls(scheme == 1 || scheme == 3 ? scheme : 1, &player->controlMap);
}

u32 playerControlIsIn(u32 entry, u32 buttons) {
    const PlayerRecord* r = currentPlayer;
    return r && entry < 60 ? r->controlMap.action[entry] & buttons : 0;
}

f32 playerControlAxis(const PlayerRecord* player, u32 entry) {
    if (!player || entry < static_cast<u32>(AXIS_FIRST) || entry >= 60) return 0.0f;
    const i32 pad = static_cast<i32>(player->controller);
    const u32 code = player->controlMap.action[entry];
    if (code != 0) return code <= AXIS_CODE_MAX ? ctrlAxis(pad, static_cast<i32>(code)) : 0.0f;
    const u8* pair = FALLBACK[entry - AXIS_FIRST];
    const u32 held = ctrlButtonsHeld(pad);
    return ((held & player->controlMap.action[pair[0]]) ? 1.0f : 0.0f) -
           ((held & player->controlMap.action[pair[1]]) ? 1.0f : 0.0f);
}

// Every entry of the map belongs to another control, so no layout binds a next or previous
// weapon button or a weapon axis.
PlayerWeaponInput playerGetWeaponInput(const PlayerRecord*, i32) { return PlayerWeaponInput{}; }

// The first stick's vertical axis, as the controller gives it (not an entry of the map).
f32 playerZoomAxis(const PlayerRecord* player) {
    return player ? ctrlAxis(static_cast<i32>(player->controller), ZOOM_AXIS) : 0.0f;
}

u32 playerAnyCommandPressed() {
    const PlayerRecord* r = currentPlayer;
    if (!r) return 2;
    const u32 pressed = ctrlButtonsPressed(static_cast<i32>(r->controller));
    for (const i32 k : {0, 1, 2, 5, 30, 31, 32, 33, 34})
        if (r->controlMap.action[k] & pressed) return 1;
    return 2;
}
