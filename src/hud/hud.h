// The head-up display: the per-player HUD state, its reset, update and per-view draw, the
// overlay pass with the fade and the letterbox, the room-map flag, and the call points of
// the HUD elements (notices, hint line, subtitles, weapon row, view overlays, prompts).
//
// Layout is in pixels of the current viewport; colours are console RGBA words (red in the
// high byte, 0x80 full). The update and the draw work on the current player.
#pragma once
#include "core/ptr32.h"
#include "core/types.h"

struct ChrGunHand;
struct ChrRecord;
struct PlayerGunHand;
struct PlayerRecord;
struct PropRecord;

constexpr i32 HUD_PLAYERS = 4;
constexpr i32 HUD_NOTICE_SLOTS = 16;
constexpr i32 HUD_NOTICE_TEXT = 256;
constexpr i32 HUD_EJECTED_SLOTS = 8;
constexpr i32 HUD_BAR_POOL = 17;
constexpr i32 HUD_BAR_STEPS = 20;
constexpr i32 HUD_MARGIN = 20;

constexpr u32 HUD_NOTICE_QUEUED = 1u << 0;
constexpr u32 HUD_NOTICE_SHOWN = 1u << 1;
constexpr i32 HUD_NOTICE_PICKUP = 7;

// Reticle kinds the HUD itself reacts to (the view overlays know the others).
constexpr i32 HUD_KIND_NONE = -1;            // no per-player HUD at all
constexpr i32 HUD_KIND_INVENTORY = 0;
constexpr i32 HUD_KIND_ORDINARY = 1;
constexpr i32 HUD_KIND_SCOPE = 5;
constexpr i32 HUD_KIND_SIGHT = 7;
constexpr i32 HUD_KIND_REMOTE_CAMERA = 9;
constexpr i32 HUD_KIND_BLACK_BARS = 10;
constexpr i32 HUD_KIND_DIM = 11;
constexpr i32 HUD_KIND_CUTSCENE = 23;        // a script cutscene: the letterbox comes in

// One notice slot; the queue is linked through previous (older) and next (newer).
struct HudNotice {
    i32 kind;                     // 2, 3, 4, 5 or 7
    u32 flags;                    // HUD_NOTICE_QUEUED, HUD_NOTICE_SHOWN; free when neither
    char text[HUD_NOTICE_TEXT];   // wrapped, terminated
    i32 x, y;                     // pixel centre
    f32 timer;                    // seconds since shown; starts at minus the delay
    f32 duration;                 // seconds fully shown
    f32 fade;                     // seconds of the fade-out
    Ptr32<HudNotice> previous;
    Ptr32<HudNotice> next;
};
static_assert(sizeof(HudNotice) == 292);

struct HudPlayerState {
    i32 reticleKind;              // HUD_KIND_*, copied from the player every update
    f32 reticleValue;             // 1.0 unless the gun state lowers it
    Ptr32<HudNotice> noticeHead;  // the newest shown queued notice
    HudNotice notices[HUD_NOTICE_SLOTS];
    f32 gaugeShown[2];            // 0..1, the sight's gauges
    f32 gaugeTarget[2];
    i32 cameraOption;             // 0..3 in the remote-camera view
    f32 cameraInputDelay;         // seconds before the camera-view controls take the stick again
};
static_assert(sizeof(HudPlayerState) == 4708);

// A cartridge thrown off the ammunition row.
struct HudEjectedSprite {
    f32 timer;                    // seconds left; drawn while above 0
    f32 lifetime;
    f32 driftX, driftY;
    i32 x, y;                     // centre relative to the view's left and top margins
    i32 width, height;
    i32 texture;
    i32 cartridgeWidth;           // texels of one cartridge
};
static_assert(sizeof(HudEjectedSprite) == 40);

// A health bar over a character.
struct HudBar {
    i32 healthSteps[HUD_BAR_STEPS];
    i32 psiSteps[HUD_BAR_STEPS];
    f32 displayTimer;             // seconds
};
static_assert(sizeof(HudBar) == 164);

struct HudMargins {
    i32 left, top, right, bottom;  // HUD_MARGIN each, set again before and after each use
};

extern HudPlayerState g_hudPlayers[HUD_PLAYERS];
extern HudMargins g_hudMargins;
extern HudEjectedSprite g_hudEjected[HUD_PLAYERS][HUD_EJECTED_SLOTS];
extern i32 g_hudEjectedRing;       // the next entry, 0..7
extern HudBar g_hudBars[HUD_BAR_POOL];
extern i32 g_hudBarsUsed;

// ---- Core ---------------------------------------------------------------------------------
void hudReset();       // every level start and restart
void hudUpdate();      // once per player and tick, after the player, its camera and its guns
void hudDraw();        // once per player view, into the current viewport
void hudDrawGlobal();  // once per frame after all views
void hudPreDraw();
void hudLevelEnd();
void hudPreload();
void hudPropHook();
void hudFlowHook();
void hudDrawScreen();
bool hudIsInputFree(i32 player);  // the HUD never holds a player's buttons
bool hudShowsGunModel();          // false for the current player's kinds 5, 7 and 11
i32 hudGetScreenMode();           // the current player's screen mode (its reticle kind), 0 none
// The current player's HUD state; null for a player not in play (index outside 0..3).
HudPlayerState* hudStateOf(const PlayerRecord* player);
// Test hook: each HUD pass that an update or a draw runs is named to fn, in order (null: off).
typedef void (*HudTraceFn)(const char* pass);
void hudSetTrace(HudTraceFn fn);

// ---- Overlay pass ---------------------------------------------------------------------------
void hudOverlayReset();
i32 hudOverlayUpdate(HudPlayerState* state);
i32 hudOverlayDraw(HudPlayerState* state);  // 1: the rest of the HUD is not drawn
void hudDrawNotices(const HudPlayerState* state);

// ---- Fade and letterbox (one of each for the whole game) -------------------------------------
void hudSetFade(f32 brightness);               // 1 clear, 0 black, at once
void hudFadeTo(f32 seconds, f32 brightness);   // a timed fade from the opacity now
bool hudIsScreenBlack();
void hudSetLetterbox(f32 amount);              // 0 none .. 1 full bars
f32 hudGetFadeOpacity();
f32 hudGetLetterbox();
void hudLetterboxUpdate(const HudPlayerState* state);
void hudDrawFade();
void hudDrawLetterbox();

// ---- Room map ---------------------------------------------------------------------------------
struct HudBox {
    f32 x0, y0, z0, x1, y1, z1;
};
void hudShowMap();
void hudHideMap();
bool hudMapShown();
void hudMapBox(HudBox* box);             // around the current player
bool hudInMapBox(const f32* point);      // strictly inside
void hudMapPreload();
void hudMapReset();
void hudMapUpdate();
void hudMapPreDraw();
void hudMapLevelEnd();
void hudMapDraw();

// ---- Elements drawn by their own passes ------------------------------------------------------
// Hint line (one for the whole game). Durations in ticks, 0 no limit.
void hudShowMessage(const char* text, i32 duration);          // null or empty clears the line
void hudSetPriorityMessage(const char* text, i32 duration);   // null or empty gives the line back
i32 hudIsPriorityMessageHeld();
bool hudHasMessage();
i32 hudGetMessageTime();  // level tick at which the line last took a text, -666 never
void hudMessageReset();
void hudMessageSet(const char* text, i32 duration);
void hudDrawMessage();    // one update and draw into the current viewport
// Test hooks: the shown buffer with the reveal count, alpha and remaining ticks; the target
// buffer; the kept line.
const char* hudMessageShown(i32* reveal, f32* alpha, i32* remaining);
const char* hudMessageTarget();
const char* hudMessageKept();
// Subtitles: one line for the whole game, held by an owner (a speech handle) at a priority
// (1 when free); the fourth word is not used.
void hudSetSubtitle(u32 textId, u32 owner, u32 colour, u32 unused, i32 priority, u32 visible, const char* speaker);
void hudReleaseSubtitle(u32 owner);
bool hudIsSubtitleShowing(bool withLinger);
void hudSubtitleLinger();               // still counts as showing for two more updates
f32 hudSubtitleDuration(u32 textId);    // seconds
void hudSubtitleReset();
void hudSubtitleUpdate();
void hudDrawSubtitle();
const char* hudSubtitleSpeaker();       // test hook
// The panel box from (x0, y0) to (x1, y1) with corners of c pixels, in the current blend and
// depth modes; colour in the vertex order alpha, blue, green, red (from the high byte).
void hudDrawPanel(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, i32 corner);
// Several such boxes as one draw, each over those before it: the picture hudDrawPanel gives
// for each in turn.
struct HudPanelBox {
    i32 x0, y0, x1, y1;
    u32 colour;
    i32 corner;
};
void hudDrawPanels(const HudPanelBox* boxes, i32 count);
// Notices. A notice is added with a kind (2 ordinary, 3 objective, 4 title, 5 countdown,
// 7 pickup line) and a delay in seconds; null when the text is null, the player is outside
// 0..3 or all 16 slots are in use.
HudNotice* hudAddNotice(i32 player, i32 kind, const char* text, f32 delay);
void hudAddPickupNotice(i32 player, const char* text, f32 delay);
void hudClearNotices(i32 player, i32 kind);  // kind -1: all but the titles
void hudResetNotices(i32 player);
void hudNoticeStep();                        // every player's notices, once per update
void hudDrawNotice(const HudNotice* notice);
// View overlays, the sight's gauges and the remote camera's interference.
void hudDrawViewOverlay();
// The goggles' flicker (kind 25): ticks before the next flash (-1 idle), ticks of its ramp,
// game ticks since it was set, +1 rising or -1 falling, and the level 0..128.
struct HudGoggles {
    i32 delay, ramp, elapsed, direction, level;
};
const HudGoggles* hudGogglesState();  // test hooks
// The screen ring the weapon module draws over the view (colour RGBA, start angle in degrees).
void hudDrawRing(u32 colour, f32 startDegrees);
void hudGogglesResetForTests();
void hudScreenEffects(HudPlayerState* state);
void hudGaugeStep();
void hudNoiseReset();
void hudNoiseStep();
bool hudRemoteCameraWatching(const PlayerRecord* player);  // the watched camera is in state 0
// The remote camera's cross-hair shows only for a watched camera whose flags hold bits 0 and 2
// (an armed camera whose head pose is built).
bool hudRemoteCameraCrossHair(const PlayerRecord* player);
// The monitor picture of the remote-camera view (reticle kind 9), into the current viewport;
// nothing while the current player watches no camera.
void hudDrawCameraView();
// Test hooks: the interference's row sums (2048); the picture for a camera in that state.
const i32* hudNoiseRowSums();
void hudDrawCameraViewForTests(i32 state);
// Tests: the interference's bands moved and rows sorted eight at a time (8, where the
// processor has AVX2), four (4), or as the processor allows (0).
void hudCameraVectorWidthForTests(i32 width);
// Health bars: a record per player character, handed out in order (null after 17; the HUD
// reset empties the pool), and the bar drawn over the characters of level 100's story game.
HudBar* hudBarAlloc();
void hudBarInit(HudBar* bar, const PropRecord* prop);
void hudResetHealthDisplay(const PlayerRecord* player);
void hudShowHealthBar(i32 player, f32 amount);  // the amount is not read
void hudDrawWorldBars();                        // each view of the draw-all pass
// The bar of one character: a quad facing the camera at cameraPos, over headY (the head
// bone's height), faded by fade 0..1.
void hudDrawBar(const PropRecord* prop, const f32* cameraPos, f32 headY, f32 fade);
// What an ammunition type shows in the weapon row: up to four elements in order, the first
// of kind HUD_AMMO_END ending the list.
constexpr i32 HUD_AMMO_END = 0;
constexpr i32 HUD_AMMO_CARRIED = 1;   // the character's reserve as a number
constexpr i32 HUD_AMMO_ICON = 2;
constexpr i32 HUD_AMMO_CLIP = 4;      // the clip's cartridges as pictures
constexpr i32 HUD_AMMO_LOADED = 5;    // the loaded cartridges as a number
constexpr i32 HUD_AMMO_GAP = 7;
struct HudAmmoElement {
    i32 kind;                     // HUD_AMMO_*
    i32 sprite;                   // UI sprite row, -1 none
    i32 sprite2;                  // an alternate look, never selected
    u32 colour;                   // full cartridges, numbers and icons; 0 grey
    u32 colour2;                  // spent cartridges; 0 grey
    f32 scale;
    i32 fixedWidth;               // pixels before the player-count factor; 0 computed
    i32 perRow;                   // the clip picture's cartridges per strip
};
struct HudAmmoDisplay {
    HudAmmoElement element[4];
};
const HudAmmoDisplay* hudAmmoDisplay(i32 type);  // null outside 1..12
// The clip picture of a clip of `clip` cartridges with `base` per row: m cartridges across
// (the strip repeated `repeats` times), the columns and rows of the picture, and whether
// with this many players it is shown as the loaded count instead.
struct HudClipLayout {
    i32 across, columns, rows, repeats;
    bool asNumber;
};
HudClipLayout hudClipLayout(i32 clip, i32 base, i32 players);
// The weapon row of a hand's gun, then the current player's thrown-off cartridges. Side 0
// from the left margin; side 1 from the right margin with a second row for the gun's second
// ammunition type. Nothing while the inventory overlay is open.
void hudDrawWeaponDisplay(ChrRecord* chr, const PlayerGunHand* playerHand, const ChrGunHand* hand, i32 side);
// Test hook: the first row for a gun of ammunition type `type` with a clip of `clip`.
void hudDrawWeaponRowForTests(ChrRecord* chr, const PlayerGunHand* playerHand, const ChrGunHand* hand, i32 side,
                              i32 type, i32 clip);
// Panels and prompts.
void hudPromptsReset();
void hudPromptsUpdate();
void hudDrawPrompts();
void hudDrawPowerMeter();
void hudDrawCharacterPortraits();
void hudDrawCameraIndicator();
// The watcher's option row (reticle kind 9), the options a watcher may choose, and the kinds
// that hide the HUD (0 and 23).
void hudDrawWatcherRow();
u32 hudWatcherOptions(const PropRecord* watcher);
bool hudKindHidesHud(const HudPlayerState* state);
