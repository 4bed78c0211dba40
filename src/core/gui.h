// The UI sprite table and 2D widgets: 689 interface pictures, each a texture file under
// textures/misc that the levels needing it preload, bound to a texture id the whole
// program reads by row number; the 75 mouse cursors; the interface layout frame; the
// pulse values of highlighted items; world-to-screen projection; small 2D helpers.
//
// Screen pixels throughout; texture rectangles in sixteenths of a texel; colours are
// console RGBA words (red in the high byte, alpha in the low byte, 0x7F full).
#pragma once
#include "core/types.h"

struct Vector3;

constexpr i32 GUI_SPRITE_COUNT = 689;
constexpr i32 GUI_CURSOR_COUNT = 75;           // "textures/misc/mm_cursor%d.raw", 1..75
constexpr u32 GUI_CURSOR_NAME_SIZE = 38;
constexpr u32 GUI_NAME_ARENA_SIZE = 18432;     // level memory, one per level
constexpr i32 GUI_BUTTON_ICON_COUNT = 9;       // the text escapes 11 '1'..'9'
constexpr i32 GUI_STYLE_TABLE_SIZE = 10;

// Rows the code uses by number (328 "cliptex" and 329 "cliptexy" serve the drawing
// layer's box mode).
constexpr i32 GUI_ROW_STDBUTTON1 = 6;          // .. 10: "stdbutton1".."stdbutton5"
constexpr i32 GUI_ROW_BUTTONS = 11;            // arrow pieces
constexpr i32 GUI_ROW_DPAD = 12;
constexpr i32 GUI_ROW_EDGE = 108;              // "mm_edge"
constexpr i32 GUI_ROW_AMOUNTBAR = 111;
constexpr i32 GUI_ROW_FRAMEINNER = 112;
constexpr i32 GUI_ROW_FRAMEOUTER = 113;
constexpr i32 GUI_ROW_EDGE_CORNER = 324;       // "mm_edge_corner"

// Level-mask bits of rows and cursors.
constexpr u32 GUI_MASK_LEVEL102 = 1u << 0;
constexpr u32 GUI_MASK_FRONTEND = 1u << 1;     // level 101
constexpr u32 GUI_MASK_STORY = 1u << 2;        // levels 1..82 and 100
constexpr u32 GUI_MASK_BOOT = 1u << 4;         // level 103
constexpr u32 GUI_MASK_CREDITS = 1u << 5;      // level 104
constexpr u32 GUI_MASK_NOT_STORY_GAME = 1u << 6;
constexpr u32 GUI_MASK_ALWAYS = 1u << 10;
constexpr u32 GUI_MASK_SETUP_FLAG6 = 1u << 13;
constexpr u32 GUI_MASK_LEVEL100 = 1u << 17;
constexpr u32 GUI_MASK_NEVER = 1u << 18;
constexpr u32 GUI_MASK_GROUP = 1u << 20;
constexpr u32 GUI_MASK_GROUP_ONLY = 1u << 21;  // without GUI_MASK_GROUP: never

struct UiSpriteRow {
    u32 frameCount;             // 1 for every row
    u32 optionsFlag;            // 1: loaded with the texture-options record as its target
    u32 levelMask;
    Ptr32<const char> name;     // file name without folder and extension
    Ptr32<char> queued;         // the first queued file name, null until queued
    i32 textureId;              // -1 until bound
};
static_assert(sizeof(UiSpriteRow) == 24);

extern UiSpriteRow guiSprites[GUI_SPRITE_COUNT];
extern const u8 guiCursorMasks[GUI_CURSOR_COUNT];
extern i32 guiCursorTextures[GUI_CURSOR_COUNT];  // -1 not needed, else the texture id once bound
extern i32 guiButtonIcons[GUI_BUTTON_ICON_COUNT];
extern const i32* guiStyleTable;                 // ten font styles, chosen by level
extern i32 guiPulse;                             // 64..128, a triangle wave of 128 frames
extern i32 guiBlink;                             // 64 or 128, every 32 frames
extern i32 guiTexturesBound;                     // set once guiReset has run

struct GuiLayout {
    f32 originX, originY;
    f32 scaleX, scaleY;         // pixels per layout unit
    f32 invScaleX, invScaleY;
};
extern GuiLayout guiLayout;

// The button-glyph table: a button mask and the text escape of its glyph. Rows 0-3 are
// used: select, back, and the two buttons of menu key slots 6 and 7.
constexpr i32 GUI_BUTTON_GLYPH_COUNT = 4;
struct GuiButtonGlyph {
    u32 mask;
    Ptr32<const char> glyph;
};
static_assert(sizeof(GuiButtonGlyph) == 8);
extern const GuiButtonGlyph guiButtonGlyphs[GUI_BUTTON_GLYPH_COUNT];

// The UI sound set of the level, ten sound ids played by position (-1 none): word 0 the
// selection move, 1 choose, 2 a choice change. Chosen by guiReset.
constexpr i32 GUI_UI_SOUND_COUNT = 10;
extern const i32* guiUiSounds;
extern i32 guiUiSoundsOn;                        // 1: the menus play their sounds
// The sound the UI plays, filled in by the game at start-up; silent without it.
struct GuiHooks {
    void (*playSound)(i32 sound);
};
extern GuiHooks guiHooks;
void guiPlayUiSound(i32 word);                   // when UI sounds are on and the word names one

// ---- The sprite table ---------------------------------------------------------------------
i32 guiGetSpriteTexture(i32 row);   // -1 when not bound or outside the table
const char* guiGetSpriteName(i32 row);
void guiLoadSprite(i32 row);        // queues the row's texture files once per level
void guiLoadSpritesByMask(u32 mask);
bool guiMaskApplies(u32 mask);      // the level-mask rules at the current level

// ---- Level hooks --------------------------------------------------------------------------
void guiResetBefore();
void guiPreload();
void guiReset();
void guiUpdatePulse();              // every drawn frame

// ---- Layout and projection ----------------------------------------------------------------
void guiSetLayoutRect(f32 x0, f32 y0, f32 x1, f32 y1);  // 0..100 layout units span it
// Through the current camera: 0 on screen, 1 off screen (clamped unless noClamp), bit 1
// behind the camera, 2 without a camera. Out pointers may be null.
i32 guiProject(const Vector3* p, i32* x, i32* y, f32* depth, i32 noClamp);
i32 guiWorldToScreen(const Vector3* p, i32* x, i32* y);
// The projection itself, through any view-projection matrix (16 floats, row vectors).
i32 guiProjectWith(const f32* viewProjection, const Vector3* p, i32* x, i32* y, f32* depth, i32 noClamp);

// ---- 2D drawing ---------------------------------------------------------------------------
void guiDrawLoadingOverlay(f32 alpha);
// Row 111 cut at the fraction: the filled part mixed from b (empty) to c (full), the rest in a.
void guiDrawAmountBar(f32 fraction, f32 x, f32 y, f32 width, f32 height, u32 a, u32 b, u32 c, i32 filledRight);
void guiDrawArrowPieceLeft(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void guiDrawArrowPieceRight(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void guiDrawArrowPieceUp(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void guiDrawArrowPieceDown(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void guiDrawSprite(f32 x, f32 y, i32 row, u32 colour);
// Alpha a on the left edge, b on the right.
void guiDrawGradientRect(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, u32 alphaA, u32 alphaB);
// Alpha a along the top, b at the bottom left, 0 at the bottom right.
void guiDrawFadeRect(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, u32 alphaA, u32 alphaB);
// Lines centred on the current viewport; a leading '~' draws a line in the alternative pair.
void guiDrawTextLines(const char* s, f32 y, u32 altColour, u32 altOutline, u32 colour, u32 outline);
// fill 0: no fill.
void guiDrawBoxOutline(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, u32 fill);
void guiDrawFrame(f32 x0, f32 y0, f32 x1, f32 y1, u32 fill, u32 colour, i32 style);
void guiDrawEdgeFrame(f32 x0, f32 y0, f32 x1, f32 y1, u32 fill, u32 colour);
void guiDrawSpriteRect(f32 x0, f32 y0, f32 x1, f32 y1, i32 row, u32 colour);
void guiDrawSpriteRect2(f32 x0, f32 y0, f32 x1, f32 y1, i32 row, u32 top, u32 bottom);

// Test hook: the next guiResetBefore takes a name arena of this many bytes (0: the normal size).
void guiSetNameArenaSizeForTests(u32 bytes);
