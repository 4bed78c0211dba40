/*
 * Builds the menu screens and lists them in frontendScreenTable, where a screen's position is its
 * row number. A build opens its panel with screenBegin, adds its items and closes it with
 * screenEnd, which also puts back the menu style. A click goes to the select handler given to
 * screenBegin, which opens another row, goes back or calls into the game. Front-end rows open on
 * the front end's root, the pause rows on the in-game root. The level list stores its choice in
 * s_statsLevelRow before it opens the page that reads it.
 */
#include "frontend/screens.h"

#include "core/gui.h"
#include "core/lang.h"
#include "frontend/frontend.h"
#include "frontend/frontendinput.h"
#include "frontend/levelselect.h"
#include "frontend/menustyle.h"
#include "frontend/options.h"
#include "frontend/profilescreen.h"
#include "frontend/statslines.h"
#include "frontend/widget.h"
#include "game/game.h"
#include "game/stats.h"
#include "hud/ingamemenu.h"

namespace {

constexpr u32 SCREEN_PANEL_FLAGS = WP_REBUILD_EACH_FRAME;
constexpr u32 ITEM_MENU = 0x181400;
constexpr u32 ITEM_MESSAGE = 0x181406;
constexpr u32 CHOICE_VALUE_FLAGS = 0x100400;
constexpr f32 ITEM_HEIGHT = 2.0f;
constexpr i32 STYLE_KEEP = -100;   // the in-game rows keep the current style set and level

// Carries the style in force before a screen's build from screenBegin to screenEnd, so the two
// must be called in pairs. With styled false the other two fields hold nothing of use.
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
    // Layout comes before centring, which needs the panel's final size. Only a negative coordinate
    // centres: level select passes x 0 and is placed at 0, not in the middle.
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
// Rows 2 to 11 go back with the first sound of the UI sound set.
void backClosesWithSound(Widget* w) {
    widgetBackFrom(w);
    guiPlayUiSound(0);
}
// Back from the main menu reopens the profile screen, where another profile can be picked.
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
    // The ids have to match the cases in mainMenuSelect; they are neither row numbers nor in
    // display order. Id 1 opens row 2, for instance, and id 3, the credits, comes after id 8 when
    // unlocked, which keeps quitting last.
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
    // Dropping the fraction widens the upper bounds: 73.9 becomes 73 and still picks, while 24.9
    // becomes 24 and falls into the left gap, 23 to 24. The right gap is 74 to 76.
    const i32 x = static_cast<i32>(ctx->cursorUnits[0]), y = static_cast<i32>(ctx->cursorUnits[1]);
    if (g_frontend.carouselDirection != CAROUSEL_STILL || y < 30 || y > 72) return;
    if (x >= 25 && x <= 73) carouselPick();
    else if (x < 23) carouselScrollPrevious();
    else if (x > 76) carouselScrollNext();
}

i32 levelSelectUpdate(Widget* w) {
    // An inactive screen reads no keys, so the carousel does not move beneath another screen. With
    // both directions set, left wins.
    if (!widgetIsActive(w)) return 0;
    const u32 keys = frontendInputCurrent->flags;
    if (keys & FI_LEFT) carouselScrollPrevious();
    else if (keys & FI_RIGHT) carouselScrollNext();
    return 1;
}

void levelSelectBuild(Widget*) {
    const Recipe r = screenBegin(4, 881, 100.0f, levelSelectSelect, backClosesWithSound);
    widgetAddItem(nullptr, 6, 0x1004, 55.0f, nullptr, carouselDraw);
    screenEnd(r, 0.0f, 22.0f);
}

// ---- Row 3: cutscene gallery -------------------------------------------------------------------

void galleryBuild(Widget*) {
    const Recipe r = screenBegin(0, 495, 80.0f, frontendRequestCutscene, backClosesWithSound);
    if (Widget* w = widgetBuilding()) w->panelFlags |= WP_NO_ARROWS;
    widgetBeginScrollFixed(64.0f, 0);
    cutsceneListBuild();
    widgetEndScrollArea();
    screenEnd(r, CENTRED, 18.0f);
}

// ---- Rows 4 to 9: statistics ------------------------------------------------------------------

constexpr i32 STATS_MENU = 4, STATS_OVERALL_A = 5, STATS_OVERALL_B = 6, STATS_LEVELS = 7, STATS_LEVEL_A = 8,
              STATS_LEVEL_B = 9;
// Entry i here and in STATS_LEVEL_IDS belong to the same level, so the two change together: entry
// 1 pairs text 289 with id 60. Their order is the order of the lines in the level list.
constexpr i32 STATS_LEVEL_TEXTS[PROFILE_LEVEL_RECORDS] = {294, 289, 290, 291, 297, 299, 295, 298, 301,
                                                          302, 303, 307, 305, 306, 304, 292, 293};
constexpr i32 STATS_LEVEL_IDS[PROFILE_LEVEL_RECORDS] = {52, 60, 61, 62, 63, 66, 67, 68, 70,
                                                        71, 72, 75, 76, 77, 78, 80, 81};
i32 s_statsLevelRow = 0;   // the progression row the level pages show

// A level row has been played at either difficulty: its first word, the times played.
bool levelRowPlayed(i32 row) {
    // Rows arrive straight from gameProgressRowIndex in statsLevelsBuild, so the range is tested
    // before the record is read; a row out of range counts as not played.
    if (!statsProfileInUse(0) || row < 0 || row >= static_cast<i32>(PROFILE_LEVEL_RECORDS)) return false;
    for (u32 g = 0; g < 2; ++g)
        if (g_profiles[0].stats.group[g].level[row].v[0] > 0.0f) return true;
    return false;
}

bool anyLevelPlayed() {
    for (i32 row = 0; row < static_cast<i32>(PROFILE_LEVEL_RECORDS); ++row)
        if (levelRowPlayed(row)) return true;
    return false;
}

void statsMenuSelect(Widget* w) {
    if (w->selectedId == 9) openRow(STATS_OVERALL_A);
    else if (w->selectedId == 10) openRow(STATS_LEVELS);
    else return;
    guiPlayUiSound(0);
}

void statsMenuBuild(Widget*) {
    const Recipe r = screenBegin(0, 886, 62.0f, statsMenuSelect, backClosesWithSound);
    addChoiceItem(887, 9, ITEM_MENU);
    // The level list shows only played levels, so its entry appears once there is one to show.
    if (anyLevelPlayed()) addChoiceItem(895, 10, ITEM_MENU);
    screenEndCentred(r);
}

// The page pairs: the first page (difficulty 0) and the second (difficulty 1) swap in place.
i32 pagePartner(i32 row) { return row == STATS_OVERALL_A ? STATS_OVERALL_B : row == STATS_OVERALL_B ? STATS_OVERALL_A
                                  : row == STATS_LEVEL_A ? STATS_LEVEL_B : STATS_LEVEL_A; }
// The row number is the distance from the start of the table, so w must be a screen made from one
// of its entries.
i32 rowOf(const Widget* w) { return static_cast<i32>(w->row.get() - frontendScreenTable); }

void pageSwitch(Widget* w) {
    // pagePartner pairs 5 with 6 and 8 with 9. Any other row falls through to 8, so this is meant
    // for the four statistics pages alone.
    widgetSwitchScreen(frontendGetRoot(), &frontendScreenTable[pagePartner(rowOf(w))], -1);
    guiPlayUiSound(0);
}

// The page keys switch only a page that is nearly open, so a held key does not flicker
// between the two while they cross-fade.
void statsPageSwitch(Widget* w) {
    if (w->openness > 0.8f) pageSwitch(w);
}

// ROW is a template argument because the table holds plain functions that receive only the widget.
// Rows 5 and 8 are first pages with difficulty 0, rows 6 and 9 second pages with difficulty 1.
template <i32 ROW> void statsPageBuild(Widget*) {
    const bool first = ROW == STATS_OVERALL_A || ROW == STATS_LEVEL_A;
    const i32 title = ROW == STATS_OVERALL_A ? 889 : ROW == STATS_OVERALL_B ? 5190 : ROW == STATS_LEVEL_A ? 893 : 5194;
    const Recipe r = screenBegin(0, title, 78.0f, nullptr, backClosesWithSound);
    // A click on this heading calls pageSwitch directly and so skips the openness test that the
    // page keys pass through.
    widgetAddItem(textGet(first ? 1449 : 1450), 0, ITEM_MENU, ITEM_HEIGHT, pageSwitch, statsArrowsDraw);
    widgetBeginScrollFixed(50.0f, 0);
    const i32 difficulty = first ? 0 : 1;
    // Each of the four pages asks with its own pair of arguments, row 9 with true and 1, so two
    // pages on screen during a cross-fade do not ask for the same buffer.
    StatsLineBuffer buffer = statsPageBuffer(ROW > STATS_OVERALL_B, difficulty);
    if (ROW <= STATS_OVERALL_B) statsTotalsBuild(difficulty, &buffer);
    else statsLevelBuild(difficulty, s_statsLevelRow, &buffer);
    widgetEndScrollArea();
    screenEnd(r, 11.0f, 20.0f);
}

// Right on a first page shows the second, Left on a second the first.
i32 statsPageUpdate(Widget* w) {
    if (!widgetIsActive(w)) return 0;
    const i32 row = rowOf(w);
    const u32 keys = frontendInputCurrent->flags;
    const bool first = row == STATS_OVERALL_A || row == STATS_LEVEL_A;
    if ((first && (keys & FI_RIGHT)) || (!first && (keys & FI_LEFT))) statsPageSwitch(w);
    return 1;
}

void statsLevelsSelect(Widget* w) {
    // The ids are progression rows, not positions in the list; others are ignored. The row is
    // stored before the page opens because its build reads it.
    if (w->selectedId < 0 || w->selectedId >= static_cast<i32>(PROFILE_LEVEL_RECORDS)) return;
    s_statsLevelRow = w->selectedId;
    openRow(STATS_LEVEL_A);
    guiPlayUiSound(0);
}

void statsLevelsBuild(Widget*) {
    const Recipe r = screenBegin(0, 898, 65.0f, statsLevelsSelect, backClosesWithSound);
    if (Widget* w = widgetBuilding()) w->panelFlags |= WP_NO_ARROWS;
    widgetBeginScrollFixed(64.0f, 0);
    for (i32 i = 0; i < static_cast<i32>(PROFILE_LEVEL_RECORDS); ++i) {
        const i32 row = gameProgressRowIndex(STATS_LEVEL_IDS[i]);
        if (levelRowPlayed(row)) widgetAddItem(textGet(STATS_LEVEL_TEXTS[i]), row, 0x181040, 8.0f, nullptr, nullptr);
    }
    widgetEndScrollArea();
    screenEnd(r, 20.0f, 18.0f);
}

// ---- Rows 16 to 21: the pause menu and its confirmations, on the in-game root ----------------

void openIngameRow(i32 row) { widgetOpenScreen(ingamemenuGetRoot(), &frontendScreenTable[row]); }
void pauseResume(Widget*) { ingamemenuCloseFromScreen(); }

void pauseMenuSelect(Widget* w) {
    // Id 86 resumes at once without a confirmation. The others open the row 70 below their id: 88
    // opens row 18, whose confirm restarts the level.
    switch (w->selectedId) {
    case 86: ingamemenuCloseFromScreen(); break;
    case 87: openIngameRow(17); break;
    case 88: openIngameRow(18); break;
    case 89: openIngameRow(19); break;
    case 90: openIngameRow(20); break;
    default: break;
    }
}

void pauseMenuBuild(Widget*) {
    const Recipe r = screenBegin(STYLE_KEEP, 0, 62.0f, pauseMenuSelect, pauseResume);
    struct Item { i32 id, text; };
    // The texts are the ones PAUSE_CONFIRMS uses as messages, so a confirmation repeats the label
    // that was picked.
    for (const Item& it : {Item{86, 327}, {87, 336}, {88, 335}, {89, 343}, {90, 6513}})
        addChoiceItem(it.text, it.id, ITEM_MENU);
    screenEndCentred(r);
}

// A confirmation: its message line, cancel (back to the pause menu) and confirm. Row 16 asks
// about the pause menu's first item, whose confirm resumes play.
struct PauseConfirm {
    i32 message, messageId;
    void (*confirm)();
};
// Indexed by row minus 16, so the order must follow rows 16 to 20. Row 17 takes entry 1, with ids
// 74 for the message, 75 for cancel and 76 for the retry.
const PauseConfirm PAUSE_CONFIRMS[5] = {
    {327, 71, ingamemenuCloseFromScreen},     {336, 74, ingamemenuRetryFromCheckpoint},
    {335, 77, ingamemenuRestartLevel},        {343, 80, ingamemenuQuitLevel},
    {6513, 83, ingamemenuExitProgram},
};

template <i32 ROW> void pauseConfirmSelect(Widget* w) {
    const PauseConfirm& c = PAUSE_CONFIRMS[ROW - 16];
    if (w->selectedId == c.messageId + 1) widgetBackFrom(w);
    else if (w->selectedId == c.messageId + 2) c.confirm();
}

template <i32 ROW> void pauseConfirmBuild(Widget*) {
    const PauseConfirm& c = PAUSE_CONFIRMS[ROW - 16];
    const Recipe r = screenBegin(STYLE_KEEP, 0, 62.0f, pauseConfirmSelect<ROW>, backCloses);
    addChoiceItem(c.message, c.messageId, ITEM_MESSAGE);
    addChoiceItem(6348, c.messageId + 1, ITEM_MENU);
    addChoiceItem(6347, c.messageId + 2, ITEM_MENU);
    screenEndCentred(r);
}

// The number selects both the functions and their PAUSE_CONFIRMS entry, so it must equal the
// position in the table.
#define PAUSE_CONFIRM(n) {pauseConfirmBuild<n>, screenActive, nullptr, screenNoClose}

// ---- The other rows --------------------------------------------------------------------------

// Until their screens are built the other rows show their title over an empty panel (a
// spacer gives it its height) and go back.
struct StandIn {
    i32 title;
    f32 width;
    i32 styleSet;
};
// A position in this list is a row number: row 10 gets title 901 and width 78. An entry put in or
// taken out shifts those after it onto other rows.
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

// Row 28, the root of the trade-show screens, builds rows 25 to 27 under it (nothing opens it).
void tradeShowRootBuild(Widget* w);

}  // namespace

namespace {

void tradeShowRootBuild(Widget* w) {
    standInBuild<28>(w);
    for (i32 row = 25; row <= 27; ++row) widgetCreate(w, &frontendScreenTable[row], WIDGET_SCREEN);
}

}  // namespace

bool frontendCreditsUnlocked() {
    if (!statsProfileInUse(0)) return false;
    const i32 row = gameProgressRowIndex(81);
    const u32 mask = frontendUnlockMask(g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED]);
    // The test against 32 keeps the shift within the mask, as a wider shift would be undefined.
    // Row 16, for example, tests bit 16.
    return row < 32 && ((mask >> row) & 1u);
}

// The order is fixed: openRow, rowOf and the template arguments all use the position as the row
// number, so row 8 must hold the page built for 8. An entry inserted in the middle would send menu
// choices to the wrong screens. Row 30 alone has a draw function, which shows the keyboard.
const ScreenClass frontendScreenTable[FRONTEND_SCREEN_COUNT] = {
    {quitBuild, screenActive, nullptr, screenNoClose},
    {mainMenuBuild, screenActive, nullptr, screenNoClose},
    {levelSelectBuild, levelSelectUpdate, nullptr, screenNoClose},
    {galleryBuild, screenActive, nullptr, screenNoClose},
    {statsMenuBuild, screenActive, nullptr, screenNoClose},
    {statsPageBuild<5>, statsPageUpdate, nullptr, screenNoClose},
    {statsPageBuild<6>, statsPageUpdate, nullptr, screenNoClose},
    {statsLevelsBuild, screenActive, nullptr, screenNoClose},
    {statsPageBuild<8>, statsPageUpdate, nullptr, screenNoClose},
    {statsPageBuild<9>, statsPageUpdate, nullptr, screenNoClose},
    STAND_IN(10), STAND_IN(11), STAND_IN(12), STAND_IN(13), STAND_IN(14), STAND_IN(15),
    PAUSE_CONFIRM(16), PAUSE_CONFIRM(17), PAUSE_CONFIRM(18), PAUSE_CONFIRM(19), PAUSE_CONFIRM(20),
    {pauseMenuBuild, screenActive, nullptr, screenNoClose},
    STAND_IN(22),
    STAND_IN(23), STAND_IN(24), STAND_IN(25), STAND_IN(26), STAND_IN(27),
    {tradeShowRootBuild, nullptr, nullptr, nullptr},
    {profileErrorBuild, profileErrorUpdate, nullptr, nullptr},
    {profileScreenBuild, profileScreenUpdate, profileScreenDraw, nullptr},
};
