#include "frontend/screens.h"

#include "core/gui.h"
#include "core/lang.h"
#include "frontend/frontend.h"
#include "frontend/frontendinput.h"
#include "frontend/levelselect.h"
#include "frontend/menustyle.h"
#include "frontend/options.h"
#include "frontend/profilescreen.h"
#include "frontend/widget.h"
#include "game/game.h"
#include "game/stats.h"

namespace {

constexpr u32 SCREEN_PANEL_FLAGS = WP_REBUILD_EACH_FRAME;
constexpr u32 ITEM_MENU = 0x181400;
constexpr u32 ITEM_MESSAGE = 0x181406;
constexpr u32 CHOICE_VALUE_FLAGS = 0x100400;
constexpr f32 ITEM_HEIGHT = 2.0f;
constexpr i32 STYLE_KEEP = -100;   // the in-game rows keep the current style set and level

struct Recipe {
    i32 previousSet, previousLevel;
    bool styled;
};

// Steps 1 and 2 of every screen's build: its style set at level 0, then the panel.
Recipe screenBegin(i32 styleSet, i32 title, f32 width, WidgetFn select, WidgetFn back) {
    Recipe r = {0, 0, styleSet != STYLE_KEEP};
    if (r.styled) {
        r.previousSet = menuStyleSelectSet(styleSet);
        r.previousLevel = menuStyleSetLevel(0);
    }
    widgetBeginPanel(SCREEN_PANEL_FLAGS, textGet(title), width, select, back);
    return r;
}

// Steps 4 and 5: layout, the place (centred on an axis given as a negative value), end,
// the style set and level back.
constexpr f32 CENTRED = -1.0f;
void screenEnd(const Recipe& r, f32 x, f32 y) {
    if (Widget* w = widgetBuilding()) {
        widgetLayout(w);
        if (x < 0.0f) widgetCentreX(w);
        else w->x = x;
        if (y < 0.0f) widgetCentreY(w);
        else w->y = y;
    }
    widgetEndPanel();
    if (r.styled) {
        menuStyleSelectSet(r.previousSet);
        menuStyleSetLevel(r.previousLevel);
    }
}
void screenEndCentred(const Recipe& r) { screenEnd(r, CENTRED, CENTRED); }

void addChoiceItem(i32 text, i32 id, u32 flags) {
    widgetAddItem(textGet(text), id, flags, ITEM_HEIGHT, nullptr, nullptr);
    widgetSetChoiceValue(CHOICE_VALUE_FLAGS, ITEM_HEIGHT);
}

void openRow(i32 row) { widgetOpenScreen(frontendGetRoot(), &frontendScreenTable[row]); }

i32 screenActive(Widget* w) { return widgetIsActive(w); }
void screenNoClose(Widget*) {}
void backCloses(Widget* w) { widgetBackFrom(w); }
void backToProfiles(Widget*) { frontendOpenProfileScreen(); }

// ---- Row 0: quit confirmation ----------------------------------------------------------------

void quitSelect(Widget* w) {
    if (w->selectedId == 3) widgetBackFrom(w);
    else if (w->selectedId == 4) frontendQuit();
}

void quitBuild(Widget*) {
    const Recipe r = screenBegin(0, 6346, 62.0f, quitSelect, nullptr);
    addChoiceItem(6345, 2, ITEM_MESSAGE);
    addChoiceItem(6348, 3, ITEM_MENU);
    addChoiceItem(6347, 4, ITEM_MENU);
    screenEndCentred(r);
}

// ---- Row 1: main menu ------------------------------------------------------------------------

void mainMenuSelect(Widget* w) {
    switch (w->selectedId) {
    case 1: openRow(2); break;
    case 2: openRow(4); break;
    case 4: openRow(SCREEN_EXTRAS); break;
    case 5: optionsEnterFromMenu(); break;
    case 6: openRow(11); break;
    case 8: frontendOpenProfileScreen(); break;
    case 3: frontendRequestCredits(); break;
    case 7: openRow(SCREEN_QUIT); break;
    default: return;
    }
    guiPlayUiSound(0);
}

void mainMenuBuild(Widget*) {
    const Recipe r = screenBegin(0, 878, 62.0f, mainMenuSelect, backToProfiles);
    struct Item { i32 id, text; };
    for (const Item& it : {Item{1, 489}, {2, 883}, {4, 5206}, {5, 899}, {6, 6318}, {8, 6520}})
        widgetAddItem(textGet(it.text), it.id, ITEM_MENU, ITEM_HEIGHT, nullptr, nullptr);
    if (frontendCreditsUnlocked()) widgetAddItem(textGet(5208), 3, ITEM_MENU, ITEM_HEIGHT, nullptr, nullptr);
    widgetAddItem(textGet(6345), 7, ITEM_MENU, ITEM_HEIGHT, nullptr, nullptr);
    screenEndCentred(r);
}

// ---- Row 2: level select ----------------------------------------------------------------------

// The pointer in percent, truncated: the centre picks, the sides scroll, the gaps between do
// nothing, and nothing happens above or below the pictures or while they slide.
void levelSelectSelect(Widget*) {
    const GuiContext* ctx = guiContext();
    const i32 x = static_cast<i32>(ctx->cursorUnits[0]), y = static_cast<i32>(ctx->cursorUnits[1]);
    if (g_frontend.carouselDirection != CAROUSEL_STILL || y < 30 || y > 72) return;
    if (x >= 25 && x <= 73) carouselPick();
    else if (x < 23) carouselScrollPrevious();
    else if (x > 76) carouselScrollNext();
}

i32 levelSelectUpdate(Widget* w) {
    if (!widgetIsActive(w)) return 0;
    const u32 keys = frontendInputCurrent->flags;
    if (keys & FI_LEFT) carouselScrollPrevious();
    else if (keys & FI_RIGHT) carouselScrollNext();
    return 1;
}

void levelSelectBuild(Widget*) {
    const Recipe r = screenBegin(4, 881, 100.0f, levelSelectSelect, backCloses);
    widgetAddItem(nullptr, 6, 0x1004, 55.0f, nullptr, carouselDraw);
    screenEnd(r, 0.0f, 22.0f);
}

// ---- Row 3: cutscene gallery -------------------------------------------------------------------

void galleryBuild(Widget*) {
    const Recipe r = screenBegin(0, 495, 80.0f, frontendRequestCutscene, backCloses);
    if (Widget* w = widgetBuilding()) w->panelFlags |= WP_NO_ARROWS;
    widgetBeginScrollFixed(64.0f, 0);
    cutsceneListBuild();
    widgetEndScrollArea();
    screenEnd(r, CENTRED, 18.0f);
}

// ---- The other rows --------------------------------------------------------------------------

// Until their screens are built the other rows show their title over an empty panel (a
// spacer gives it its height) and go back.
struct StandIn {
    i32 title;
    f32 width;
    i32 styleSet;
};
const StandIn STAND_INS[SCREEN_SAVE_ERROR] = {
    {0, 0, 0},         {0, 0, 0},         {881, 100.0f, 4},  {495, 80.0f, 0},   {886, 62.0f, 0},   {889, 78.0f, 0},
    {5190, 78.0f, 0},  {898, 65.0f, 0},   {893, 78.0f, 0},   {5194, 78.0f, 0},  {901, 78.0f, 0},   {6318, 78.0f, 0},
    {6321, 78.0f, 0},  {6363, 98.0f, 0},  {6365, 98.0f, 0},  {6364, 98.0f, 0},  {0, 62.0f, STYLE_KEEP},
    {0, 62.0f, STYLE_KEEP}, {0, 62.0f, STYLE_KEEP}, {0, 62.0f, STYLE_KEEP}, {0, 62.0f, STYLE_KEEP},
    {0, 62.0f, STYLE_KEEP}, {0, 65.0f, 0},   {0, 96.0f, 64},    {0, 62.0f, 0},     {801, 62.0f, 0},   {805, 62.0f, 0},
    {804, 62.0f, 0},   {800, 62.0f, 0},
};

template <i32 ROW> void standInBuild(Widget*) {
    const StandIn& s = STAND_INS[ROW];
    const Recipe r = screenBegin(s.styleSet, s.title, s.width, nullptr, backCloses);
    widgetAddSpacer(30.0f);
    screenEndCentred(r);
}

#define STAND_IN(n) {standInBuild<n>, screenActive, nullptr, screenNoClose}

}  // namespace

bool frontendCreditsUnlocked() {
    if (!statsProfileInUse(0)) return false;
    const i32 row = gameProgressRowIndex(81);
    const u32 mask = frontendUnlockMask(g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED]);
    return row < 32 && ((mask >> row) & 1u);
}

const ScreenClass frontendScreenTable[FRONTEND_SCREEN_COUNT] = {
    {quitBuild, screenActive, nullptr, screenNoClose},
    {mainMenuBuild, screenActive, nullptr, screenNoClose},
    {levelSelectBuild, levelSelectUpdate, nullptr, screenNoClose},
    {galleryBuild, screenActive, nullptr, screenNoClose},
    STAND_IN(4),  STAND_IN(5),  STAND_IN(6),  STAND_IN(7),  STAND_IN(8),
    STAND_IN(9),  STAND_IN(10), STAND_IN(11), STAND_IN(12), STAND_IN(13), STAND_IN(14), STAND_IN(15),
    STAND_IN(16), STAND_IN(17), STAND_IN(18), STAND_IN(19), STAND_IN(20), STAND_IN(21), STAND_IN(22),
    STAND_IN(23), STAND_IN(24), STAND_IN(25), STAND_IN(26), STAND_IN(27),
    {standInBuild<28>, nullptr, nullptr, nullptr},
    {profileErrorBuild, profileErrorUpdate, nullptr, nullptr},
    {profileScreenBuild, profileScreenUpdate, profileScreenDraw, nullptr},
};
