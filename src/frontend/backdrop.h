// The menu backdrop: two picture panels behind the front-end menus (and the credits) that
// flicker like screens and now and then flip over to show another picture, chosen among
// those the player's story progress allows; and the painter of the menu texture.
#pragma once
#include "core/types.h"

struct Widget;
struct WidgetItem;

constexpr i32 BACKDROP_PICTURE_COUNT = 92;
constexpr i32 BACKDROP_FIRST_SPRITE = 597;     // rows 597..688 in table order
constexpr i32 BACKDROP_FREE_PICTURES = 27;     // required level 0
constexpr f32 BACKDROP_REST = 1.1f;            // flip value of a resting panel
constexpr f32 BACKDROP_FLIP_AFTER = 12.0f;     // a panel may flip once its value passes it
constexpr i32 BACKDROP_SPRITE_GLOW = 596;
constexpr i32 BACKDROP_SPRITE_LOGO = 589;
constexpr i32 BACKDROP_SPRITE_NOISE = 498;
constexpr i32 BACKDROP_SPRITE_POINTER = 407;
constexpr u32 MENU_TEXTURE_FILL = 0x080c1080u;  // opaque dark blue

struct BackdropPicture {
    u32 sprite;
    u32 requiredLevel;          // 0 always available, else a story level that must be completed
    u32 useCount;
    f32 tieKey;                 // 0..1
};
static_assert(sizeof(BackdropPicture) == 16);

struct BackdropPanel {
    i32 picture;                // sprite row, -1 none
    f32 flip;                   // < 1 flipping (0.5 edge-on), else resting
    f32 position[3];
};

struct BackdropState {
    BackdropPanel panels[2];    // A, B
    f32 logoPosition[2];
    f32 logoScale[2];
};

extern BackdropPicture g_backdropPictures[BACKDROP_PICTURE_COUNT];
extern BackdropState g_backdrop;

void backdropReset();
void backdropTick();
void backdropSetLogo(f32 x, f32 y, f32 scaleX, f32 scaleY);
// Chooses pictures: panel 0 (A), 1 (B) or -1 both. A panel without a candidate keeps its picture.
void backdropChoose(i32 panel);
i32 backdropPictureAvailable(const BackdropPicture& p);
void backdropDrawScene(f32 x0, f32 y0, f32 x1, f32 y1);
void backdropDrawPointer();
void menuPaint(i32 id, u32 root);     // the painter of the menu texture

// Item draw callbacks of two menu screens.
void frontendE3LogoGfx(Widget* w, WidgetItem* item, const f32* rect);
void frontendE3LoadLevelGfx(Widget* w, WidgetItem* item, const f32* rect);
