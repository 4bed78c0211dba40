// Computer terminals: world objects whose 256 x 256 screen shows a small desktop of windows,
// icons, typed pages and a code entry box, painted every frame into a pooled render texture
// on the object's model; the player walks up, works the screen with the mouse and leaves.
// Full-screen modes (the camera monitor, the map viewer, the screen games) take the screen
// over in one of two mode slots. The information device drives the same kit.
#pragma once
#include "core/ptr32.h"
#include "core/types.h"

#include <cstddef>
#include "core/types.h"

struct PropRecord;
struct SaveContext;
struct Vector3;
struct TerminalState;
struct TerminalIcon;

// ---- Records ------------------------------------------------------------------------------------

struct TerminalSaver {
    Fn32<void (*)()> preload, reset, tick, draw;
};
static_assert(sizeof(TerminalSaver) == 16);
constexpr u32 TERM_SAVER_STATE_BYTES = 3220;

// A style: colours in the drawing order (alpha in the low byte) except the two header colours,
// which are stored byte-reversed (the first byte in memory is the most significant of the
// colour drawn).
struct TerminalStyle {
    u32 backgroundColour;
    i32 backgroundSprite;
    u32 backgroundGrey;
    i32 highlightSprite;
    u32 textColour, lineColour, fillColour;
    u32 headerColour1, headerColour2;
    u32 titleColour, iconColour, labelColour;
    i32 headerHeight;
    u32 flags;                         // TERM_STYLE_*
    i32 normalGlow, hoverGlow;
    i32 frameKind;                     // 0 title bar, 1 sunken double frame, 2 double frame, 3 title + inner outline
    i32 typingSound;
    Ptr32<const TerminalSaver> saver;
    Fn32<void (*)(TerminalState*)> tooltipDrawer;
    Ptr32<const void> monitor;         // TermMonitorDesc
    i32 openAnimation;                 // 0 none, 1 grow, 2 line then open, 3 title flicker then roll
    f32 openTime;                      // seconds
    i32 hoverEffect;                   // 0 none, 1 zoom pulse, 2 shrink, 3 halo, 4 double image
    f32 hoverDecay;
    i32 cursorSprite;
};
static_assert(sizeof(TerminalStyle) == 104);
constexpr u32 TERM_STYLE_TEXT_BOX = 1;
constexpr u32 TERM_STYLE_CENTRED_TITLES = 2;

typedef i32 (*TermEnableFn)();
struct TerminalZone {
    i32 x0, y0, x1, y1;                // the title bar lies above y0
    i32 title;                         // text id, 0 none
    i32 label;                         // the icon label whose click or drop opens this window
    Fn32<TermEnableFn> enable;         // null: always; closed when the player leaves
};
static_assert(sizeof(TerminalZone) == 28);
constexpr i32 TERM_MAX_ZONES = 32;

struct TerminalIcon {
    i32 zone0, x0, y0;                 // the initial zone and centre
    i32 sprite;                        // UI sprite row; -w: a text button of half width w
    i32 label0;
    i32 kind;                          // 0 click, 1 click or hold, 2 movable in its window, 3 movable anywhere
    i32 zone, x, y, label, glow;       // run time
};
static_assert(sizeof(TerminalIcon) == 44);
constexpr i32 TERM_ICON_BOTTOM_LINE = -100;  // y: on the bottom line

typedef void (*TermPageOpenFn)(TerminalState*, Vector3* position);
typedef void (*TermPageUpdateFn)(TerminalState*, i32 event, Vector3* position, i32 ticks);
typedef void (*TermPageDrawFn)(TerminalState*, i32* cursorSprite);
struct TerminalPage {
    u32 initialMask;
    u32 mask;                          // 0xFFFFFFFF until first opened after a reset
    Fn32<TermPageOpenFn> open;
    Fn32<TermPageUpdateFn> update;
    Fn32<TermPageDrawFn> draw;
    u32 flags;                         // bit 0: keep the terminal painted
};
static_assert(sizeof(TerminalPage) == 24);
constexpr u32 TERM_PAGE_UNSHOWN = 0xFFFFFFFFu;
constexpr u32 TERM_PAGE_KEEP_PAINTED = 1;

// Page text entries: a text id, 0 the end, or one of the breaks.
constexpr i32 TERM_TEXT_PARAGRAPH = -1;  // "\n\n"
constexpr i32 TERM_TEXT_QUOTE_LINE = -2; // "\n`"
constexpr i32 TERM_TEXT_LINE = -3;       // "\n"
struct TerminalPageText {
    u32 flags;                         // 0x20 one text a line, 0x40 box 48 taller
    i32 entries[10];
    i32 minWidth, minHeight;
    i32 title;
};
static_assert(sizeof(TerminalPageText) == 56);
constexpr u32 TERM_TEXT_LINES = 0x20;
constexpr u32 TERM_TEXT_TALL = 0x40;

struct TerminalScrollBar {
    i32 x0, y0, x1, y1;
    i32 unused;
    f32 first, last;
    f32 t;
    i32 thumbHeight;
    f32 grab;                          // -1 while the thumb is not held
};
static_assert(sizeof(TerminalScrollBar) == 40);

struct TerminalMacro {
    u8 command;                        // 0 wait, 1 move the cursor, 2 hold the button; else the end
    u8 pad[3];
    f32 a, b;                          // the time in seconds, or the target x and y
};
static_assert(sizeof(TerminalMacro) == 12);

typedef void (*TermClickFn)(PropRecord* terminal, i32 label);
typedef i32 (*TermGateFn)(PropRecord*);
typedef void (*TermInstallFn)(TerminalState*, Vector3* position);
typedef void (*TermExitFn)(u32 arg);
struct TerminalDef {
    Ptr32<const TerminalStyle> style;
    Ptr32<const void> modeDescriptor;  // the level's map viewer descriptor, or null
    Ptr32<TerminalZone> zones;
    i32 zoneCount;
    Ptr32<TerminalIcon> icons;
    i32 iconCount;
    Fn32<TermClickFn> click;
    Fn32<TermGateFn> paintGate;
    Fn32<TermInstallFn> install;
    Fn32<TermGateFn> useGate;
    Fn32<TermExitFn> exit;
    Ptr32<Ptr32<TerminalPage>> pages;
    i32 pageCount;
};
static_assert(sizeof(TerminalDef) == 52);

// The type extension of a terminal object.
struct TerminalState {
    u32 props[4];                      // the props module's words
    u32 button;
    i32 dragTicks;
    i32 idleTicks;
    Ptr32<TerminalIcon> dragged;
    Ptr32<TerminalIcon> hovered;
    Ptr32<TerminalPage> page;
    f32 cursorX, cursorY;
    i32 entryText;
    i32 entryShown;
    f32 entryProgress;
    u32 spare1;
    i32 openTicks;
    f32 hoverFade;
    Ptr32<const TerminalMacro> macro;
    f32 macroTime;
    i32 tooltip, tooltipOffset;
    i32 hintText, hintSprite;
    f32 scanOffset;
    u32 spare2;
    char pageText[200];
    f32 typed;
    u32 typingDone;
    f32 box[4];                        // x0 below 0: no box
    i32 boxTitle;
    Ptr32<PropRecord> owner;
    i32 typingSound;
    i32 screenTexture;
    Ptr32<const u32> placement;        // word 0 the tag, word 9 the model texture slot
};
static_assert(sizeof(TerminalState) == 348);
static_assert(offsetof(TerminalState, pageText) == 104);
static_assert(offsetof(TerminalState, owner) == 332);
static_assert(offsetof(TerminalState, placement) == 344);
constexpr u32 TERM_SAVED_TEXT_BYTES = 228;  // page text through box title

// A four-character tag, high byte first: "ENDC" is 0x454E4443.
constexpr u32 termTag(const char (&s)[5]) {
    return static_cast<u32>(static_cast<u8>(s[0])) << 24 | static_cast<u32>(static_cast<u8>(s[1])) << 16 |
           static_cast<u32>(static_cast<u8>(s[2])) << 8 | static_cast<u8>(s[3]);
}

// ---- Modes --------------------------------------------------------------------------------------

struct TerminalMode {
    Fn32<void (*)()> init;
    Fn32<void (*)(TerminalState*)> open;
    Fn32<void (*)(TerminalState*, i32 event, i32 ticks)> update;
    Fn32<void (*)(TerminalState*)> draw;
    Fn32<u32 (*)()> step;              // non-zero: step again
    i32 cursorSprite;
    i32 hint;
    u32 pdaBits;
};
static_assert(sizeof(TerminalMode) == 32);
constexpr u32 TERM_MODE_SLOT_BYTES = 24652;
constexpr i32 TERM_MODE_SLOTS = 2;

// The camera monitor: the descriptor a style names.
typedef void (*TermMonitorHookFn)(void* watcher, u32 noSignal);
struct TermMonitorDesc {
    i32 title;
    i32 buttons[5][2];                 // sprite row and label: previous, on/off, zoom in, zoom out, next
    Fn32<TermMonitorHookFn> hook;
    i32 stateTexts[5];
    i32 noSignal;
};
static_assert(sizeof(TermMonitorDesc) == 72);

// ---- Activation and screens -----------------------------------------------------------------

void termSetScreenCount(i32 n);
u32 termIsActive(TerminalState* state);        // null: 1 when no terminal is active
PropRecord* termGetActive();
void termExit(u32 arg);
i32 termBeginScreenRender(PropRecord* prop, i32* texture, i32 slot);
void termDrawScreenFrame(i32 cursorSprite, TerminalState* state, i32 depthMode);
TerminalDef* termSetDefinition(TerminalDef* def);
TerminalDef* termGetDefinition();
void termSetActive(PropRecord* prop, u32 uiClock);
u32 termIsUiClock();
void termRestoreDef(TerminalDef* def);
void termPreloadDef(TerminalDef* def);
i32 termGetHint(i32* sprite, i32* kind);
TerminalState* termStateOf(PropRecord* prop);  // the terminal extension, or null
u32 termTagOf(const TerminalState* state);     // the placement's tag, 0 without one
TerminalState* termFindByTag(u32 tag);         // the first terminal placed with the tag, or null

void termBehaviourInstall(PropRecord* prop, const void* placement);
void termActivate(PropRecord* prop, i32 user);
void termArrive(u32 arrived);
void termPropUpdate(PropRecord* prop, i32 arg);
void termPropPaint(PropRecord* prop, i32 arg);
void termPropSave(PropRecord* prop, i32 ctx);
void termSave(SaveContext* ctx);
void termMoveModeTick();
void termPreload();
void termPreloadObjectSounds(i32 definition);
i32 termClickSound(i32 definition, u32 down);  // -1 none
void termResetBefore();
void termResetAfter();
void termFrameBegin();
i32 termTakeScreenTexture(PropRecord* prop);
i32 termScreenTextureCount();
i32 termScreenTexture(i32 slot);               // -1 when not created
u32 termButtonLatch();

// ---- The screen kit ------------------------------------------------------------------------------

void termOpenPage(TerminalState* state, TerminalPage* page, const TerminalPageText* text, Vector3* position, u32 instant);
u32 termIsTyping(TerminalState* state);
u32 termTypeEntry(TerminalState* state, i32 textId);
void termDrawEntryBox(TerminalState* state);
u32 termDrawZoneFrame(TerminalState* state, i32 x0, i32 y0, i32 x1, i32 y1, i32 title, f32 progress);
// Tests: a window's plain fill and the page's typing cursor drawn on their own (true) or, where
// they can be, in a title bar's draw (false, as the game draws them).
void termFillApartForTests(bool apart);
f32 termDrawTextCentred(const char* text, f32 y, u32 colour);
void termDrawTextInWidth(const char* text, f32 y, f32 width, u32 colour);
void termDrawSprite(f32 x, f32 y, i32 sprite, u32 alpha, f32 half);
void termDrawSpriteColour(f32 x, f32 y, i32 sprite, u32 colour, f32 half);
void termDrawSunkenBox(i32 x0, i32 y0, i32 x1, i32 y1);
void termDrawRaisedBox(i32 x0, i32 y0, i32 x1, i32 y1, i32 level);
void termTextListInit(const i32* list, i32 font, i32 lines, TerminalScrollBar* bar, char* buffer, i32 size);
void termTextListDraw(const i32* list, i32 font, i32 lines, TerminalScrollBar* bar, char* buffer, i32 size);
u32 termScrollBarInput(TerminalState* state, TerminalScrollBar* bar, i32 event);
void termScrollBarDraw(TerminalScrollBar* bar);
f32 termScrollBarValue(TerminalScrollBar* bar);
TerminalIcon* termFindIconByLabel(i32 textId);
u32 termGetTextColour();
i32 termPlaySound(TerminalState* state, i32 sound, f32 volume);
void termBeep();
void termResetScissor();
u32 termSetScissor(i32 x0, i32 y0, i32 x1, i32 y1);
void termSetMacro(PropRecord* terminal, const TerminalMacro* commands);
void termResetIdle(TerminalState* state, i32 event, Vector3* position, i32 ticks);
void termDrawBlank(TerminalState* state, i32* cursorSprite);
extern TerminalPage g_termBlankPage;

// Internals of the kit, called each frame for each terminal (and by tests).
void termPropInput(PropRecord* prop, i32 ticks);
void termHoverTick(PropRecord* prop, i32 ticks);
i32 termZoneAtCursor(const TerminalState* state);
i32 termZoneForLabel(i32 label);
void termDragInput(TerminalState* state, i32 event, i32 ticks);
u32 termCanDrop(const TerminalState* state);
void termToggleZone(TerminalState* state, i32 zone);
void termFlashStart(TerminalState* state, i32 zone);
f32 termFlashProgress(const TerminalState* state, i32 zone);
void termStartOpenAnim(TerminalState* state);
void termDrawZones(TerminalState* state);
void termDrawIconLabel(const TerminalIcon* icon);
void termPageTextBuild(TerminalState* state, const TerminalPageText* text, u32 instant);
void termTypeTick(TerminalState* state, i32 ticks);
void termDrawTextBox(TerminalState* state);
void termTooltipTick(TerminalState* state, i32 ticks);
void termTooltipDraw(TerminalState* state);
void termKitReset();                           // the flash and the saver state

// ---- Modes and the camera monitor ---------------------------------------------------------------

u32 termModeOpen(const TerminalMode* mode, i32 slot);
void termModeClose(u32 repeat, i32 slot);
u32 termModeIsOpen(i32 slot);
const TerminalMode* termModeSelect(i32 slot);
u32 termModeInput(TerminalState* state, i32 event, i32 ticks, i32 slot);
u32 termModeDraw(TerminalState* state, i32* cursorSprite, i32 slot);
void termModeSlotsClear();
void termModePreload(const TerminalMode* mode);
void termModesInit();
u8* termModeSlotState(i32 slot);               // the mode's own bytes of the slot
void termModeSave(SaveContext* ctx);

u32 termMonitorOpen(const i32* cameraList);
void* termMonitorGetWatcher();
void termMonitorPan(void* watcher, f32* angleA, f32* angleB);
void termMonitorPreload(const TermMonitorDesc* desc);
void termMonitorSelect(i32 index);
void termMonitorSound(i32 index);
u32 termMonitorStream();
void termMonitorModeUpdate(TerminalState* state, i32 event, i32 ticks);
void termMonitorModeDraw(TerminalState* state);
extern const TerminalMode g_termMonitorMode;

// The monitor's state in its slot (after the mode word).
struct TermMonitorState {
    Ptr32<const i32> cameras;
    Ptr32<void> watcher;
    i32 sound;
    u32 loading;
    f32 staticLevel, noise, noiseOffset;
    i32 blockStep;
    i32 camera, cameraCount;
    i32 hovered;
    f32 time, fov;
    i32 held;                          // 0 none, 1 steering, 2 zoom in, 3 zoom out
    f32 steerX, steerY;
    f32 grabX, grabY;
    i32 manualTicks;
};
TermMonitorState* termMonitorState();          // the current slot's monitor state

// ---- The map viewer ----------------------------------------------------------------------------
// A small model of the building drawn into the screen, turning and zooming, with a pulsing
// marker at the player and the current location blinking. The map is at 1/50 of world scale.

struct TermMapLocation {
    u32 bit;                           // this location's bit in the neighbour masks
    i32 name;                          // text id
    i32 part;                          // the map model's part whose bounds hold the location
    i32 description;                   // text id, 0 none
    u32 neighbours;                    // the bits of the locations reachable from here
    f32 offset[3];                     // focus offset in world units
};
static_assert(sizeof(TermMapLocation) == 32);

typedef void (*TermMapLocationFn)(i32 location, u32 inMenu);  // the location's name text id
struct TermMapDesc {
    i32 mapDefinition, markerDefinition;
    Ptr32<const TermMapLocation> locations;
    i32 locationCount;
    i32 frameTitle, panelTitle;
    u32 backgroundColour;
    i32 compassSprite, infoSprite;
    f32 baseHeading;                   // degrees
    Fn32<TermMapLocationFn> callback;  // every update, or null
};
static_assert(sizeof(TermMapDesc) == 44);

constexpr i32 TERM_MAP_NEIGHBOURS = 16;
constexpr f32 TERM_MAP_SCALE = 0.02f;
struct TermMapNeighbour {
    i32 location;
    f32 x, y;                          // on screen
    f32 focus[3];
};
// The viewer's state in its mode slot.
struct TermMapState {
    i32 location;
    i32 cooldown;
    f32 easing;
    f32 height;
    f32 heading;                       // degrees
    f32 target[3];
    f32 focus[3];
    i32 input;                         // 0 menu, 1 rotate, 2 browse
    i32 choice;                        // the menu's 1 or 2
    i32 neighbourCount;
    TermMapNeighbour neighbours[TERM_MAP_NEIGHBOURS];
    i32 idleTicks;
    i32 hint, hintAlpha;
    f32 panel;                         // 0..16
    u8 ticks;
    u8 ready;
    u8 pad[2];
    f32 pulse;
    f32 projection[16], view[16];
};

u32 termMapShow(PropRecord* object);   // 1 when the map opened at the object's location
void termMapReset(const void* descriptor);
void termMapPreload(const void* descriptor);
void termMapSave(SaveContext* ctx);
void termMapOpen(TerminalState* state);
void termMapUpdate(TerminalState* state, i32 event, i32 ticks);
void termMapDraw(TerminalState* state);
void termMapSelect(i32 location);
i32 termMapLocationAt(const f32 point[3]);     // -1 when no location holds the point
TermMapState* termMapState();                  // the current slot's viewer state
PropRecord* termMapObject(i32 slot);
PropRecord* termMapMarker(i32 slot);
extern const TerminalMode g_termMapMode;

// ---- Stand-ins of later work -------------------------------------------------------------------

extern const TerminalMode g_termShooterMode, g_termVerticalShooterMode;  // the two screen games

// ---- Level terminal contents ----------------------------------------------------------------------

extern TerminalDef g_term52Def;
extern TerminalDef g_term60Def;
extern TerminalDef g_term63Def;
extern TerminalDef g_term70Def;
extern TerminalDef g_term77Def;
void term77Boot(PropRecord* terminal);  // level 77: the office computer boots, then shows its desktop
// Level 77's boot and the arcade's title, as the pages step them.
struct Term77Boot {
    i32 line;                          // the boot line reached
    i32 ticks;                         // since the boot began
    i32 nextLine;                      // ticks until the next line
};
struct Term77Title {
    i32 phase;                         // 0 sliding in, 1 dropping, 2 resting
    f32 x;                             // the title's left edge
    f32 drop, speed;                   // height above rest (0..1) and its speed, per tick
    f32 pause;                         // 128 down to 0 while resting
    i32 blink;                         // 0..31
};
const Term77Boot& term77BootState();
const Term77Title& term77TitleState();
void termSetSwitchLabels();    // level 70: the switch panel's buttons name what each would do
void termShowLaptopDesktop();  // level 70: the laptop's desktop, at once
extern TerminalDef g_term80Def;
void term60LocationCallback(i32 location, u32 browsing);
