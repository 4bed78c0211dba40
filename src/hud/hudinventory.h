// The quick-select overlay of guns and powers and the numbered commands the player code sends
// it: 1 open on the weapons, 2 open on the powers, 3 close, 4 close and apply, 5/6 up and down
// (the weapons), 7/8 right and left (the powers), 9 a d-pad held, 10 the gun/power toggle.
#pragma once
#include "core/types.h"

constexpr i32 INVENTORY_SLOTS = 20;
constexpr i32 INVENTORY_WEAPON_IDS = 23;
constexpr i32 INVENTORY_POWER_COUNT = 5;
constexpr i32 INVENTORY_OPEN_WEAPONS = 1, INVENTORY_OPEN_POWERS = 2, INVENTORY_CLOSE = 3, INVENTORY_CLOSE_APPLY = 4,
              INVENTORY_UP = 5, INVENTORY_DOWN = 6, INVENTORY_RIGHT = 7, INVENTORY_LEFT = 8, INVENTORY_HOLD = 9,
              INVENTORY_TOGGLE = 10;

struct InventoryEntry {
    i32 icon;                  // UI sprite row, -1 none
    i32 item;                  // weapon id (list 0) or power number (list 1); -1 empty
    i32 key;                   // sort key
};
static_assert(sizeof(InventoryEntry) == 12);

struct InventoryList {
    InventoryEntry entries[INVENTORY_SLOTS];
    i8 selectedIndex;          // -1 nothing selected
    i8 count;
    u8 pad[2];
    f32 fade;                  // 0..1
    i32 selectedId;
    i32 currentId;             // last applied, -1 none
};
static_assert(sizeof(InventoryList) == 256);

struct InventoryOverlay {
    i32 open;
    i32 currentList;           // 0 weapons, 1 powers, -1 before the first list has faded in
    i32 targetList;            // -1 none
    i32 switching;
    i32 scrollDirection;       // 0 none, 1 or 2
    f32 scrollProgress;        // 0..1
    f32 closeTimer;            // seconds
};

// The icon and the name text of each held weapon row (0 no gun).
struct InventoryWeaponLook {
    i32 icon;                  // -1: never listed
    u32 nameText;
};
extern const InventoryWeaponLook inventoryWeaponLooks[INVENTORY_WEAPON_IDS];
extern const i32 inventoryPowerOrder[INVENTORY_POWER_COUNT];
extern const i32 inventoryWeaponOrder[INVENTORY_WEAPON_IDS];

void ingamemenuCommand(i32 command);  // commands outside 1..10 are refused
bool ingamemenuIsInventoryOpen();
void ingamemenuSelectWeapon(i32 weapon);  // ids outside 0..22 are refused
void ingamemenuInventoryTick();       // per frame while open: update and draw
void ingamemenuInventoryReset();
// The sort key of a weapon (its place in inventoryWeaponOrder, 0 for none).
i32 inventoryWeaponKey(i32 weapon);

// Test hooks: the two lists and the overlay state.
InventoryList* inventoryList(i32 list);  // null outside 0..1
InventoryOverlay* inventoryOverlay();
