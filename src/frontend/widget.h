// The widget kit: the menu toolkit of the front end, the in-game menus and the information
// device. Panels (`Widget`), their rows (`WidgetItem`) and the choices of an item
// (`ItemChoice`) come from fixed pools taken once per menu level; each controller has a
// `GuiContext` with its screen history (`ScreenStack`). Panels are built and laid out by
// the builder in layout units: percent of the parent's extent, turned into pixels through
// the interface layout frame. Nothing is allocated after widgetKitInit.
#pragma once
#include "core/types.h"
#include "core/rtpaint.h"
#include "frontend/menustyle.h"

struct Widget;
struct WidgetItem;

constexpr i32 WIDGET_POOL_SIZE = 30;
constexpr i32 WIDGET_ITEMS_FRONTEND = 555;    // level 101
constexpr i32 WIDGET_ITEMS_DEFAULT = 100;
constexpr i32 ITEM_CHOICE_POOL_SIZE = 750;
constexpr i32 GUI_CONTEXT_COUNT = 4;
constexpr i32 WIDGET_BUILD_DEPTH = 4;
constexpr i32 SCREEN_STACK_SIZE = 30;
constexpr i32 WIDGET_HINT_SLOTS = 4;
constexpr i32 WIDGET_KEY_SLOTS = 9;
constexpr i32 WIDGET_TEXTURE_SIZE = 512;
constexpr i32 WIDGET_TEXTURE_LAYOUT_HEIGHT = 448;
constexpr i32 WIDGET_NO_TEXTURE = -6;
constexpr f32 WIDGET_KEY_BLOCK_SECONDS = 0.2f;

// Kit flags (widgetKitInit).
constexpr u32 WIDGET_KIT_EFFECTS = 0x1;       // reserves effect-element buffers: no style uses them
constexpr u32 WIDGET_KIT_TEXTURE = 0x2;       // menus are painted into a render texture

// Widget kinds and states.
constexpr i32 WIDGET_FREE = 0, WIDGET_SCREEN = 1, WIDGET_OVERLAY = 3;
constexpr i32 WS_NEW = 0, WS_WAITING = 1, WS_OPENING = 2, WS_OPEN = 3, WS_CLOSING = 4, WS_CLOSING_PARENT = 5;

// Widget state flags.
constexpr u32 WSF_SHOWN = 0x1;
constexpr u32 WSF_CLIPPED = 0x2;
constexpr u32 WSF_POPUP_OPEN = 0x10;
constexpr u32 WSF_REBUILD = 0x20;

// Panel flags.
constexpr u32 WP_PANEL = 0x2;
constexpr u32 WP_CONSTANT_SCROLL = 0x4;
constexpr u32 WP_LIST = 0x8;
constexpr u32 WP_UNDIMMED = 0x10, WP_UNDIMMED2 = 0x20;
constexpr u32 WP_NO_ARROWS = 0x100;
constexpr u32 WP_SMALL_ARROWS = 0x200;
constexpr u32 WP_LEFT_HALF = 0x400, WP_RIGHT_HALF = 0x800;
constexpr u32 WP_BACK = 0x2000;
constexpr u32 WP_SEPARATORS = 0x4000;
constexpr u32 WP_HINTS = 0x8000;
constexpr u32 WP_ITEM_HINTS = 0x10000;
constexpr u32 WP_REBUILD_EACH_FRAME = 0x20000;
constexpr u32 WP_KEYS_IN_POINTER_MODE = 0x40000;
constexpr u32 WP_QUICK_SCROLL = 0x80000;
constexpr u32 WP_UPDATE_ALWAYS = 0x100000;
constexpr u32 WP_OVERLAY_CHILDREN = 0x200000;
constexpr u32 WP_SHARE_INPUT = 0x400000;
constexpr u32 WP_CHILDREN_CURRENT_CONTEXT = 0x800000;
constexpr u32 WP_BACK_CURRENT_CONTEXT = 0x1000000;

// Item kinds.
constexpr i32 ITEM_PLAIN = 4, ITEM_TEXT = 7, ITEM_CUSTOM = 8, ITEM_SEPARATOR = 9, ITEM_SPACER = 10;
constexpr i32 ITEM_CHOICE_KIND = 6;

// Item flags.
constexpr u32 WI_GREYED = 0x1;
constexpr u32 WI_BAR = 0x2;
constexpr u32 WI_UNSELECTABLE = 0x4;
constexpr u32 WI_GREY_COLOURS = 0x8;
constexpr u32 WI_NO_TEXT = 0x20;
constexpr u32 WI_SCROLLED = 0x40;
constexpr u32 WI_FADE_EDGES = 0x80;
constexpr u32 WI_TITLE_FONT = 0x100;
constexpr u32 WI_SMALL_FONT = 0x200;
constexpr u32 WI_ADD_TEXT_HEIGHT = 0x400;
constexpr u32 WI_WRAP = 0x800;
constexpr u32 WI_ALIGN_LEFT = 0x20000, WI_ALIGN_RIGHT = 0x40000, WI_ALIGN_CENTRE = 0x80000;
constexpr u32 WI_CENTRE_Y = 0x100000;
constexpr u32 WI_CLIPPED = 0x200000;
constexpr u32 WI_IN_ROW = 0x400000;
constexpr u32 WI_BOUND = 0x800000;
constexpr u32 WI_SPAN_LEFT = 0x4000000, WI_SPAN_RIGHT = 0x8000000;
constexpr u32 WI_PENDING = 0x10000000;
constexpr u32 WI_NO_SELECTION_BAR = 0x80000000u;

// Value flags of an item's value part.
constexpr u32 WV_HIGHLIGHT = 0x10;
constexpr u32 WV_ADD_TEXT_HEIGHT = 0x400;
constexpr u32 WV_CENTRE_Y = 0x100000;
constexpr u32 WV_NUMERIC = 0x40000000;

// ---- Records -------------------------------------------------------------------------------

typedef void (*WidgetFn)(Widget* w);
typedef i32 (*WidgetUpdateFn)(Widget* w);
typedef void (*ItemChangeFn)(Widget* w, WidgetItem* item);
typedef void (*ItemDrawFn)(Widget* w, WidgetItem* item, const f32* rect);

struct ScreenClass {
    Fn32<WidgetFn> build;
    Fn32<WidgetUpdateFn> update;     // result ignored
    Fn32<WidgetFn> draw;
    Fn32<WidgetFn> close;            // never called by the kit
};
static_assert(sizeof(ScreenClass) == 16);

struct ScreenStack {
    i32 count;
    Ptr32<const ScreenClass> rows[SCREEN_STACK_SIZE];  // oldest first
    i32 kind;                        // 0 selected row index saved, 1 scroll position saved
    i32 cursors[SCREEN_STACK_SIZE];  // kind 1: the f32's bit pattern
};
static_assert(sizeof(ScreenStack) == 248);

struct ItemChoice {
    i32 kind;                        // 6, 0 free
    Ptr32<const char> text;
    i32 value;                       // -1 unless set
    u32 flags;                       // bit 0: skipped by next and previous
    Ptr32<ItemChoice> next;
};
static_assert(sizeof(ItemChoice) == 20);

struct WidgetSavedItem {             // one slot of the rebuild's item state ring
    i32 id;
    i32 occurrence;
    i32 choice;
};
static_assert(sizeof(WidgetSavedItem) == 12);

struct WidgetHint {
    i32 glyph;                       // button-glyph row, -1 empty
    Ptr32<const char> text;
    i32 kind;                        // 2: not shown
    Fn32<WidgetFn> fn;
};
static_assert(sizeof(WidgetHint) == 16);

struct WidgetItem {
    i32 kind;
    Ptr32<WidgetItem> next;
    Ptr32<WidgetItem> nextRow;       // row heads: the following row head
    Ptr32<WidgetItem> nextInRow;
    i32 rowCount;                    // row heads: items in the row
    i32 endsRow;                     // the last item of its row
    i32 id;                          // -1 none
    i32 font;
    Ptr32<const char> text;
    u32 flags;                       // WI_*
    i32 align;                       // 0 left, 1 right, 2 centre
    f32 highlight;                   // 0..1
    Fn32<WidgetFn> selectFn;
    f32 textX, textY;
    f32 wrapWidth;
    Ptr32<i32> bound;                // WI_BOUND
    Fn32<ItemChangeFn> changeFn;
    Fn32<ItemDrawFn> drawFn;
    f32 spanX0, spanX1;
    f32 x, y, width, height;
    f32 labelHeight;
    f32 textHeight;
    f32 clip[4];                     // clipped pixel rectangle x0, y0, x1, y1
    Ptr32<Widget> owner;
    Ptr32<MenuColourSet> colours;
    // value part
    i32 rangeMax, rangeMin, rangeStep;
    i32 valueKind;                   // 0 none, 1 choice list
    u32 valueFlags;                  // WV_*
    i32 valueLayout;
    i32 choiceCount;
    i32 choice;                      // current index
    i32 lastChoice;                  // -1 until the first set after a build
    i32 initialChoice;
    i32 choiceValue;
    Ptr32<ItemChoice> choices;
    f32 valueX, valueY, valueWidth, valueHeight;
    f32 valueHighlight;
    i32 valueFont;
    f32 valueOffsetX;                // from the value's x: the left margin, or width - right margin
};

struct Widget {
    i32 kind;
    Ptr32<const ScreenClass> row;
    Fn32<WidgetFn> buildFn;
    Fn32<WidgetUpdateFn> updateFn;
    Fn32<WidgetFn> drawFn;
    Fn32<WidgetFn> closeFn;
    Ptr32<MenuStyleSet> styleSet;
    Ptr32<MenuLayoutStyle> layoutStyle;
    Ptr32<MenuColourSet> colourSet;
    Ptr32<MenuFrameStyle> frameStyle;
    Ptr32<Widget> parent;
    Ptr32<Widget> nextSibling;
    Ptr32<Widget> firstChild;
    Ptr32<Widget> focus;
    Ptr32<const ScreenClass> focusRow;
    i32 controller;
    u32 controllerMask;
    u32 panelFlags;                  // WP_*
    u32 stateFlags;                  // WSF_*
    i32 renderTexture;               // WIDGET_NO_TEXTURE none
    f32 width, height, x, y;
    f32 placedX, placedY;
    f32 spareWidth[2];
    f32 scrollTop, scrollBottom, scrollContent;
    i32 bandTop, bandBottom;         // percent, 0 = whole parent
    f32 dividerX;
    f32 pixel[4];                    // x, y, width, height
    f32 outerClip[4];
    f32 clip[4];                     // x0, y0, x1, y1
    f32 scrollOffset, scrollTarget, scrollTime, scrollSpeed, scrollBaseSpeed, scrollStep, scrollPixels;
    f32 extraSize[2];
    u32 styleWord;
    u32 keysPressed, keysHeld;
    i32 state;
    f32 stateTimer;
    f32 openness;
    f32 fade, fade2;
    f32 marginLeft, marginRight;
    WidgetHint hints[WIDGET_HINT_SLOTS];
    Ptr32<WidgetItem> items;
    i32 itemCount;
    i32 rowCount;                    // selectable rows
    i32 selectedRow;                 // -1 none
    i32 selectedColumn;
    i32 selectedId;                  // -1 none, -2..-5 scroll-bar parts
    i32 selectedOccurrence;
    i32 drag;                        // -1 none, -2 dragging the thumb
    Ptr32<WidgetItem> selected;
    f32 cursorFraction[2];
    Fn32<WidgetFn> selectFn, backFn, leftHeldFn, rightHeldFn;
    Fn32<WidgetFn> popupYesFn, popupNoFn;   // kept over a rebuild
    u32 spare;                              // kept over a rebuild
    i32 popup;
    Ptr32<const char> title;
};

struct GuiContext {
    u32 flags;                       // bit 0 menu keys blocked, bit 1 cursor clamped this frame
    Ptr32<ScreenStack> stack;
    Ptr32<ScreenStack> memory;       // optional cursor memory
    Ptr32<Widget> root;
    i32 pointerMode;
    f32 cursorUnits[2];
    f32 cursorPixels[2];
    f32 cursorSpeed[2];              // 0.625 .. 2.25
    f32 mouseMove[2];
    f32 brakes[4];                   // up, down, left, right
    f32 cursorRect[4];
    f32 viewRect[4];
    f32 layoutArea[4];
    u32 previousHeld;                // low 16 bits
    f32 repeatTimers[WIDGET_KEY_SLOTS];   // negative: blocked
    i32 repeating[WIDGET_KEY_SLOTS];
    i32 textureMode;
};

constexpr u32 GUI_CONTEXT_KEYS_BLOCKED = 0x1;
constexpr u32 GUI_CONTEXT_CLAMPED = 0x2;

struct WidgetBuildFrame {
    Ptr32<Widget> widget;
    i32 fresh;
    i32 selectionMade;
    i32 selectionGuard;
    i32 rowMode, rowUniform, rowSpare, rowLimit;
    i32 panelState;                  // 0 none, 1 open, 2 ended
    u32 defaultItemFlags;
    f32 spanX0, spanX1;
    i32 scrollKind;                  // 0 none, 1 by rows, 2 fixed
    f32 scrollSize;
    i32 scrollRows;
    i32 placement, placement2;
    f32 gap, gap2;
    u32 savedStateFlags;
    i32 savedId, savedOccurrence;
    f32 savedOffset, savedTarget;
    i32 ringStart, ringCount;
    u32 savedPressed, savedHeld;
    // the builder's own state
    i32 hasSavedSelection;
    Ptr32<WidgetItem> current;
    Ptr32<WidgetItem> openRow;       // head of the open row
    Ptr32<WidgetItem> lastHead;
    Ptr32<WidgetItem> firstPending;
    Ptr32<WidgetItem> lastItem;      // the end of the widget's item list
    f32 runX;
};

// ---- Kit state -----------------------------------------------------------------------------
extern Widget widgetPool[WIDGET_POOL_SIZE];
extern WidgetItem* widgetItemPool;           // level memory
extern i32 widgetItemPoolSize;
extern i32 widgetItemFirstFree;              // no free item slot lies below it
extern WidgetSavedItem* widgetSaveRing;      // level memory, one per item slot
extern ItemChoice itemChoicePool[ITEM_CHOICE_POOL_SIZE];
extern i32 itemChoiceFirstFree;              // no free entry lies below it
extern GuiContext guiContexts[GUI_CONTEXT_COUNT];
extern i32 guiContextLastRead[GUI_CONTEXT_COUNT];   // frame of the last key read, -1 none
extern i32 guiCurrentContext;
extern u32 widgetKitFlags;
extern i32 widgetRenderTexture;              // -1 without texture mode
extern u32 widgetKeyMasks[WIDGET_KEY_SLOTS];
extern WidgetBuildFrame widgetBuildFrames[WIDGET_BUILD_DEPTH];
extern i32 widgetBuildDepth;
extern u32 widgetBuildSerial;                // counts outermost builds: full pools log once in each

// ---- Kit and contexts ----------------------------------------------------------------------
void widgetKitInit(u32 flags);
void widgetKitReset();
Widget* guiContextInit(i32 ctrl, const ScreenClass* row, ScreenStack* stack, ScreenStack* memory);
Widget* guiContextInitFirst(const ScreenClass* row, ScreenStack* stack, ScreenStack* memory);
GuiContext* guiContext();                    // the current one
void guiSetRenderMode(i32 ctx, i32 toTexture, i32 spare);
void guiSetRenderModeAll(i32 toTexture, i32 spare);
void guiSetLayoutArea(f32 x0, f32 y0, f32 x1, f32 y1);
void guiSetViewRect(f32 x0, f32 y0, f32 x1, f32 y1);
i32 guiIsTextureMode();
void guiApplyLayoutArea(const GuiContext* ctx);
void guiBlockMenuKeys();                     // the current context's nine keys for 0.2 s
void screenStackInit(ScreenStack* stack, i32 kind);
i32 screenStackFind(const ScreenStack* stack, const ScreenClass* row);

// ---- Screens -------------------------------------------------------------------------------
void widgetOpenScreen(Widget* root, const ScreenClass* row);
Widget* widgetSwitchScreen(Widget* root, const ScreenClass* row, i32 cursor);
void widgetBack(Widget* root);
void widgetBackFrom(Widget* w);
Widget* widgetCreate(Widget* parent, const ScreenClass* row, i32 type);
void widgetSetFocus(Widget* parent, Widget* child);
Widget* widgetFocusClass(Widget* parent, const ScreenClass* row);
Widget* widgetFocusChild(Widget* w);
Widget* widgetDeepestFocus(Widget* w);
Widget* widgetFindChild(Widget* w, const ScreenClass* row);
i32 widgetIsReachable(const Widget* w);
i32 widgetIsActive(const Widget* w);
i32 widgetIsActiveUnderPopup(const Widget* w);
i32 widgetIsClosing(const Widget* w);
void widgetClosePopup(Widget* w);
void widgetCloseChildren(Widget* w);
void widgetDestroy(Widget* w);
void widgetFreeTree(Widget* w);
void widgetRequestRebuild(Widget* w);
void widgetSetState(Widget* w, i32 state);
void widgetShow(Widget* w);
i32 widgetCount();                           // widgets in use

// ---- Items and selection -------------------------------------------------------------------
WidgetItem* widgetFindItem(Widget* w, i32 id);
WidgetItem* widgetFindItemNth(Widget* w, i32 id, i32 n);
WidgetItem* widgetSelectedItem(Widget* w);
void widgetSelectItem(Widget* w, WidgetItem* item);
void widgetSelectIndex(Widget* w, i32 index);
void widgetSelectId(Widget* w, i32 id);
i32 widgetItemOccurrence(const Widget* w, const WidgetItem* item);
i32 widgetItemRowIndex(const Widget* w, const WidgetItem* item, i32* column);
i32 widgetItemsInUse();

// ---- Per frame -----------------------------------------------------------------------------
void widgetUpdate(Widget* w);
void widgetKitLevelEnd();                    // the pools go with the level's memory
void widgetUpdatePixels(Widget* w);

// ---- Builder -------------------------------------------------------------------------------
WidgetBuildFrame* widgetBuildTop();          // null outside a build
Widget* widgetBuilding();
i32 widgetBuildPush(Widget* w, i32 fresh);   // 0 when refused (four builds are open)
void widgetBuildEnd();
void widgetBuild(Widget* w);
void widgetRebuild(Widget* w);
void widgetResetForBuild(Widget* w, i32 fresh);
void widgetClearItems(Widget* w);

void widgetBeginPanel(u32 flags, const char* title, f32 width, WidgetFn selectFn, WidgetFn backFn);
void widgetEndPanel();
void widgetLayout(Widget* w);
void widgetCentreX(Widget* w);
void widgetCentreY(Widget* w);
void widgetCentre(Widget* w);
void widgetSetPosition(Widget* w, f32 x, f32 y);
void widgetSetPositionY(Widget* w, f32 y);
void widgetPlace(Widget* w);

WidgetItem* widgetAddItem(const char* text, i32 id, u32 flags, f32 height, WidgetFn selectFn, ItemDrawFn drawFn);
WidgetItem* widgetAddItemNoLayout(const char* text, i32 id, u32 flags, f32 height, WidgetFn selectFn,
                                  ItemDrawFn drawFn);
WidgetItem* widgetAddItemEx(const char* text, i32 id, u32 flags, f32 width, f32 height, WidgetFn selectFn,
                            ItemDrawFn drawFn);
WidgetItem* widgetNewItem(i32 kind, f32 width, f32 height, u32 flags);
WidgetItem* widgetAddSeparator(f32 height);
WidgetItem* widgetAddSpacer(f32 height);
WidgetItem* widgetAddStyleSpacer();
void widgetSetDefaultItemFlags(u32 flags);
void widgetSetItemPlacement(i32 mode, f32 gap, i32 setFirst, i32 setSecond);
void widgetBeginRow(i32 uniform, i32 spare, i32 perRow);
void widgetEndRow();
void widgetBeginScrollRows(f32 size, i32 rows);
void widgetBeginScrollFixed(f32 size, i32 rows);
void widgetEndScrollArea();
WidgetItem* widgetCurrentItem();
void widgetSetCurrentItem(WidgetItem* item);
f32 widgetRowWidth();
void widgetSetHint(i32 glyph, const char* text, i32 kind, WidgetFn fn);
i32 widgetItemFont(const Widget* w, u32 flags);
void widgetLayoutPending();

f32 guiTextHeight(i32 font, const char* text, f32 wrapWidth);
f32 itemTextWidth(const WidgetItem* item);
f32 itemCentredTextX(const WidgetItem* item);
f32 itemCentredTextY(const WidgetItem* item);

// ---- Choices -------------------------------------------------------------------------------
ItemChoice* widgetAddChoice(const char* text);
ItemChoice* itemChoiceAt(const WidgetItem* item, i32 n);
ItemChoice* itemCurrentChoice(const WidgetItem* item);
void itemSetChoice(WidgetItem* item, i32 index);
void itemNextChoice(WidgetItem* item);
void itemPrevChoice(WidgetItem* item);
void itemBindIndex(i32* p);
void itemSetRange(WidgetItem* item, i32 minimum, i32 maximum, i32 step);
void itemFreeChoices(WidgetItem* item);
i32 itemChoicesInUse();

// ---- Keys and pointer ----------------------------------------------------------------------
void guiSetPointerMode();                    // the current context
void guiSetCursorClamp(const f32* rect);     // pixels x0, y0, x1, y1
void guiSetCursorPixel(f32 x, f32 y);
void guiClampCursor(GuiContext* ctx);
i32 guiCursorInRect(const f32* rect);        // each hit is written to the debugger output
void widgetCursorFraction(Widget* w, const f32* rect);

// ---- Scrolling, clipping, keys and pointer (the drawing and input half of the kit) ----------
void widgetReadInput(Widget* w);
void widgetPointerUpdate(Widget* w);
void widgetScrollStep(Widget* w);
void widgetClip(Widget* w);
void widgetScrollKeys(Widget* w);
void widgetNavigate(Widget* w);
void widgetPageKey(Widget* w);
void widgetActivate(Widget* w);
void widgetScrollToItem(Widget* w, WidgetItem* item);
void widgetShowSelection(Widget* w);
void widgetResetScroll(Widget* w);
void widgetScrollSnap(Widget* w);
void widgetSetScrollTarget(Widget* w, f32 y);
void widgetScrollToFraction(Widget* w, f32 f);
void widgetPageDown(Widget* w);
f32 widgetVisibleHeight(const Widget* w);    // scroll area bottom - top
f32 widgetScrollRange(const Widget* w);      // the largest scroll target, never below 0

// The scroll bar's parts in pixels (x0, y0, x1, y1); 0 and no parts when the content fits.
struct WidgetBarGeometry {
    f32 bar[4], track[4], thumb[4], up[4], down[4];
    i32 shown;
};
i32 widgetBarGeometry(const Widget* w, WidgetBarGeometry* g);
void widgetItemPixelRect(const Widget* w, const WidgetItem* item, f32* rect);  // unclipped

// ---- Drawing -------------------------------------------------------------------------------
void widgetDraw(Widget* w);
void widgetDrawRoot(Widget* root);
i32 widgetIsVisible(const Widget* w);
void widgetDrawFrame(Widget* w, f32 alpha);            // alpha 0..128 into the destination alpha
void widgetDrawButtonBox(Widget* w, const f32* rect);
void widgetDrawScrollBar(Widget* w);
void widgetDrawSeparator(Widget* w, WidgetItem* item, const f32* rect);
void widgetDrawHintBar(Widget* w);
void widgetComposeHint(char* out, u32 size, const WidgetHint& hint);  // glyph, a blank, the text; cut
void guiDrawArrow(i32 direction, f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);  // 0 up, 1 down, 2, 3
void guiDrawArrowLeft(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void guiDrawArrowRight(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void widgetScissorItem(Widget* w, WidgetItem* item);
i32 itemIsFocused(const WidgetItem* item);
i32 itemIsFocusedUnderPopup(const WidgetItem* item);
i32 widgetIsDimmed(const Widget* w);
void itemColours(Widget* w, WidgetItem* item, u32* text, u32* outline);
u32 itemTextColour(const WidgetItem* item, i32 pair);
u32 itemOutlineColour(const WidgetItem* item, i32 pair);
u32 itemBarColour(const WidgetItem* item, i32 n);
u32 widgetColour(const Widget* w, i32 n);
u32 widgetFadedColour(const Widget* w, i32 n);

// Texture mode: the tree is painted into the kit's render texture and then shown.
void widgetPaintToTexture(Widget* root, RtPaintFn painter);
void widgetSetRenderTexture(Widget* root, i32 texture);
void widgetPaintRoot(i32 texture, u32 root);           // a painter: draws the tree of root

// ---- Value parts ---------------------------------------------------------------------------
void widgetSetValueKind(WidgetItem* item, i32 kind, u32 flags, f32 height);  // null: the current item
void widgetSetChoiceValue(u32 flags, f32 height);
f32 itemValueTextHeight(const WidgetItem* item);
void itemValueRect(const Widget* w, const WidgetItem* item, f32* rect);      // pixels
void itemActivateValue(WidgetItem* item);
void widgetDrawValue(Widget* w, WidgetItem* item);
