// Per-controller menu input of the front end: four records, one current, each with its
// direction keys after auto-repeat, a stack of up to three immediate-mode menu slots rebuilt
// every frame from a definition, the controller's menu view and a running clock; and the
// value records behind choice and slider items.
#pragma once
#include "core/types.h"
#include "core/view.h"

constexpr i32 FRONTEND_INPUT_COUNT = 4;
constexpr i32 FRONTEND_MENU_SLOTS = 3;
constexpr i32 FRONTEND_MENU_ITEMS = 128;          // per controller
constexpr u32 FRONTEND_SLOT_BLOCK_SIZE = 80;      // level memory, per controller
constexpr i32 VALUE_TEXT_ID_LIMIT = 6526;         // choice texts below it are string-table ids

// Direction bits of a record: fired after auto-repeat, and held this frame.
constexpr u32 FI_UP = 0x4, FI_DOWN = 0x8, FI_LEFT = 0x10, FI_RIGHT = 0x20;
constexpr u32 FI_HELD_UP = 0x40, FI_HELD_DOWN = 0x80, FI_HELD_LEFT = 0x100, FI_HELD_RIGHT = 0x200;

// Slot flags.
constexpr u32 FMS_PROCESSED = 0x1, FMS_PASSIVE = 0x2, FMS_REBUILD = 0x4, FMS_TRANSITION = 0x10;

struct FrontendMenuSlot;
struct FrontendMenuItem;
typedef void (*FrontendSlotFn)(FrontendMenuSlot* slot);
typedef void (*FrontendItemFn)(FrontendMenuItem* item);

struct FrontendMenuDef {
    Fn32<FrontendSlotFn> build;      // every frame: fills the slot's items
    Fn32<FrontendSlotFn> draw;       // before the items
    u32 initialCursor;
    Fn32<FrontendSlotFn> afterDraw;  // after the items
    Fn32<FrontendSlotFn> open;       // once, when the slot opens
};
static_assert(sizeof(FrontendMenuDef) == 20);

struct FrontendMenuItem {
    u16 x, y, width, height;
    u16 id;
    u16 spare;
    Fn32<FrontendItemFn> draw;
    u32 words[2];                    // the build callback's own
};
static_assert(sizeof(FrontendMenuItem) == 24);

struct FrontendMenuSlot {
    u32 active;
    Ptr32<const FrontendMenuDef> def;
    u32 flags;                       // FMS_*
    u32 cursor;                      // the focused item id in the low 16 bits
    Ptr32<FrontendMenuItem> items;   // into the controller's item area
    u32 itemCount;
};
static_assert(sizeof(FrontendMenuSlot) == 24);
static_assert(FRONTEND_MENU_SLOTS * sizeof(FrontendMenuSlot) <= FRONTEND_SLOT_BLOCK_SIZE);

struct FrontendInput {
    u32 controller;
    Ptr32<FrontendMenuSlot> slotBlock;            // level memory, or null
    Ptr32<FrontendMenuSlot> stack[FRONTEND_MENU_SLOTS];
    Ptr32<FrontendMenuItem> itemArea;
    u32 flags;                                    // FI_*
    u32 stackCount;
    Ptr32<const FrontendMenuDef> pendingDef;
    u32 pendingSlot;
    f32 projection[16];                           // the in-game menus' view
    Viewport menuViewport;
    u32 inGameMenuWords[429];                     // the in-game menus' own words
    f32 clock;                                    // seconds, advanced by the menu ticks
    Ptr32<FrontendMenuSlot> openingSlot, closingSlot;
    f32 transition;
};
static_assert(sizeof(FrontendInput) == 1904);
static_assert(offsetof(FrontendInput, projection) == 40 && offsetof(FrontendInput, clock) == 1888);

struct ValueRecord;
typedef void (*ValueChangeFn)(ValueRecord* record, i32 oldValue);

struct ValueChoice {
    i32 value;
    u32 text;                        // below 6526 a string-table id, else the text's address; 0 ends
};
static_assert(sizeof(ValueChoice) == 8);

constexpr u8 VALUE_CLAMP = 0x1, VALUE_FIXED = 0x2;

struct ValueRecord {
    i32 value, min, max;
    u8 flags;                        // VALUE_*
    u8 pad[3];
    Ptr32<const ValueChoice> choices;
    Fn32<ValueChangeFn> onChange;
    Ptr32<const char> unit;
};
static_assert(sizeof(ValueRecord) == 28);

extern FrontendInput frontendInputs[FRONTEND_INPUT_COUNT];
extern FrontendInput* frontendInputCurrent;
extern i8 frontendRepeatCounters[FRONTEND_INPUT_COUNT][4];   // up, down, left, right

void frontendInputSelect(u32 controller);       // outside 0..3 ignored
void frontendInputAlloc();                      // level reset and restart
void frontendInputReset();
void frontendInputClearAll();                   // level end
void frontendInputUpdate();
void frontendInputReadKeys(u32 controller);
void frontendInputConsumeKeys(u32 controller);
u32 frontendButtonsPressed(u32 controller);
void frontendMenuRequestOpen(u32 slot, const FrontendMenuDef* def);
void frontendMenuInit(FrontendMenuSlot* slot, const FrontendMenuDef* def);
void frontendMenuDrawAll();
FrontendMenuItem* frontendMenuFindItem(FrontendMenuSlot* slot, u16 id);
// The next item of a slot being built, or null once the controller's item area is full.
FrontendMenuItem* frontendMenuAddItem(FrontendMenuSlot* slot);

const char* valueText(const ValueRecord* v);
void valueSet(ValueRecord* v, i32 value);
