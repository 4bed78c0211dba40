// Menu styles: the look and feel of every widget-kit panel. Four lists of records in level
// memory (style sets, layout styles, colour sets, frame styles) keyed by small integer
// ids, and one current style set with a current nesting level from which the current
// layout style, colour set and frame style are derived. Panels capture the current records
// when they begin.
//
// Geometry in percent of the parent, times in seconds, colours RGBA words (0x80 full).
#pragma once
#include "core/types.h"

struct Widget;
struct WidgetItem;

constexpr i32 MENU_STYLE_LEVELS = 8;
constexpr i32 MENU_STYLE_DEFAULT = -1;
constexpr i32 MENU_STYLE_TERMINAL = 64;   // the default with every font 30

// Layout style flags.
constexpr u32 MLS_SECOND_SELECT = 0x10;   // the second select key slot also activates
constexpr u32 MLS_SCROLL_ARROWS = 0x20;   // arrows when the content does not fit (before 0x40)
constexpr u32 MLS_SCROLL_BAR = 0x40;
constexpr u32 MLS_NO_BACKGROUND = 0x200;  // no built-in gradient background
constexpr u32 MLS_PLACE_HIGH = 0x400;     // widgetPlace puts the middle at 35 percent
constexpr u32 MLS_NO_ACTION_REPEAT = 0x800;
constexpr u32 MLS_WAIT_FOR_SIBLING = 0x1000;

typedef void (*MenuWidgetFn)(Widget* w);
typedef void (*MenuItemHookFn)(WidgetItem* item);
typedef void (*MenuTextureQuadFn)(Widget* w, const f32* textureRect, const f32* screenRect, u32 spare);
typedef void (*MenuSelectionBarFn)(Widget* w, WidgetItem* item, const f32* rect);

struct MenuStyleSet {
    i32 layoutIds[MENU_STYLE_LEVELS];
    i32 colourIds[MENU_STYLE_LEVELS];
    i32 frameId;
    Ptr32<const void> effectTable;   // null in every set of this system
    i32 id;
    Ptr32<MenuStyleSet> next;
};
static_assert(sizeof(MenuStyleSet) == 80);

struct MenuLayoutStyle {
    u32 flags;                       // MLS_*
    i32 align;                       // 0 left, 1 right, 2 centre
    u32 spare;
    f32 rowInset, topSpace, rowRightInset, bottomSpace;
    f32 marginLeft, marginRight;
    f32 cornerWidth, cornerHeight;
    f32 spacerHeight, spareValue;
    f32 delay, openTime, closeTime;
    f32 inputThreshold;              // openness before back and activation work
    i32 fontSmall, fontItem, fontTitle;            // item flags 0x200, none, 0x100
    i32 valueFontSmall, valueFontItem, valueFontTitle;
    f32 scrollTime, scrollSpeed, scrollStep;
    f32 hotZone1, hotZone2;
    i32 barSide;                     // > 0 right, else left
    f32 barOffset1, barOffset2;
    u32 spare2[2];
    Ptr32<void> modelHook;           // a record whose second word is a model instance
    i32 modelSlot;
    Fn32<MenuWidgetFn> scrollBarFn;
    u32 spareWord;                   // copied into the widget
    Fn32<MenuWidgetFn> backgroundFn;
    Fn32<MenuItemHookFn> itemHookFn;
    Fn32<MenuWidgetFn> postDrawFn;
    Fn32<MenuTextureQuadFn> textureQuadFn;
    Fn32<MenuWidgetFn> frameFn;      // runs at every update
    Fn32<MenuSelectionBarFn> selectionBarFn;
    i32 id;
    Ptr32<MenuLayoutStyle> next;
};
static_assert(sizeof(MenuLayoutStyle) == 180);

struct MenuColourSet {
    u32 text[5][2];                  // {text, outline}: normal, focused, unused, greyed, greyed focused
    u32 bar[5];
    u32 widget[5];                   // 0, 1 separator lines, 2 panel fill, 3, 4 for screens
    u32 background[4];
    u32 trackStart[2], trackEnd[2];  // per bar side
    u32 arrow;
    u32 itemBarFill, itemBarUpper, itemBarLower;
    f32 brighten;
    u32 buttonUpper, buttonLower, buttonSpare;
    i32 id;
    Ptr32<MenuColourSet> next;
};
static_assert(sizeof(MenuColourSet) == 152);

struct MenuFrameStyle {
    f32 insets[4];
    i32 id;
    Ptr32<MenuFrameStyle> next;
};
static_assert(sizeof(MenuFrameStyle) == 24);

// ---- Defaults ------------------------------------------------------------------------------
void menuStyleDefaults();   // empties the lists, defines -1 and 64, current set -1 level 0
void menuStyleDefaultBackground(Widget* w);  // the default layout style's background callback
void menuStyleDefaultFrameHook(Widget* w);   // moves effect elements: none exist

// ---- Selection -----------------------------------------------------------------------------
i32 menuStyleSelectSet(i32 id);      // the previous set's id, -1 when there was none
i32 menuStyleSetLevel(i32 level);    // the previous level
MenuStyleSet* menuStyleCurrentSet();
MenuLayoutStyle* menuStyleCurrentLayout();
MenuColourSet* menuStyleCurrentColours();
MenuFrameStyle* menuStyleCurrentFrame();
i32 menuStyleCurrentLevel();
i32 menuStyleSelectLayout(i32 id);   // each returns the previous record's id
i32 menuStyleSelectColours(i32 id);
i32 menuStyleSelectFrame(i32 id);
u32 widgetStyleFlags(const Widget* w);
const void* menuStyleEffectTable(const Widget* w);

// Lookups; an undefined id falls back to record -1 (logged), null only before the defaults.
MenuStyleSet* menuStyleFindSet(i32 id);
MenuLayoutStyle* menuStyleFindLayout(i32 id);
MenuColourSet* menuStyleFindColours(i32 id);
MenuFrameStyle* menuStyleFindFrame(i32 id);

// ---- Definition ----------------------------------------------------------------------------
// A new record starts as a copy of the values of record `base` (when id >= 0), then takes
// id and goes to the end of its list; it is the record being defined.
MenuStyleSet* menuStyleDefineSet(i32 id, i32 base);
MenuLayoutStyle* menuStyleDefineLayout(i32 id, i32 base);
MenuFrameStyle* menuStyleDefineFrame(i32 id, i32 base);
MenuColourSet* menuStyleDefineColours(i32 id, i32 base);
void menuStyleEditLayout(i32 id);
void menuStyleEditColours(i32 id);
void menuStyleEndDefinitions();

void menuStyleSetLayoutId(i32 level, i32 id);    // level -1: all eight
void menuStyleSetColourId(i32 level, i32 id);
void menuStyleSetFrameId(i32 id);

void menuStyleSetFlags(u32 flags);
void menuStyleSetAlign(i32 align, u32 spare);
void menuStyleSetInsets(f32 left, f32 top, f32 right, f32 bottom);
void menuStyleSetMargins(f32 left, f32 right);
void menuStyleSetCorners(f32 width, f32 height);
void menuStyleSetSpacer(f32 height, f32 spare);
void menuStyleSetTimes(f32 delay, f32 openTime, f32 closeTime, f32 inputThreshold);
void menuStyleSetFonts(i32 small, i32 item, i32 title);       // the value fonts too
void menuStyleSetValueFonts(i32 small, i32 item, i32 title);
void menuStyleSetScrolling(f32 time, f32 speed, f32 step, f32 hotZone1, f32 hotZone2);
void menuStyleSetScrollBar(i32 side, f32 offset1, f32 offset2, MenuWidgetFn draw);
void menuStyleSetFrameHook(MenuWidgetFn fn);
void menuStyleSetBackground(MenuWidgetFn fn);
void menuStyleSetItemHook(MenuItemHookFn fn);
void menuStyleSetPostDraw(MenuWidgetFn fn);
void menuStyleSetTextureQuad(MenuTextureQuadFn fn);
void menuStyleSetSelectionBar(MenuSelectionBarFn fn);
void menuStyleSetModelHook(void* hook, i32 slot);
void menuStyleSetSpareWords(u32 spareWord, u32 spare0, u32 spare1);

void menuStyleSetFrameInsets(f32 a, f32 b, f32 c, f32 d);

void menuStyleSetTextPair(i32 n, u32 text, u32 outline);
void menuStyleSetBarColour(i32 n, u32 colour);
void menuStyleSetWidgetColour(i32 n, u32 colour);
void menuStyleSetBackgroundColours(u32 a, u32 b, u32 c, u32 d);
void menuStyleSetScrollColours(u32 start0, u32 start1, u32 end0, u32 end1, u32 arrow, f32 brighten);
void menuStyleSetItemBarColours(u32 fill, u32 upper, u32 lower);
void menuStyleSetButtonColours(u32 upper, u32 lower, u32 spare);
