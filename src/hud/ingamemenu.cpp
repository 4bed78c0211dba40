// The in-game GUI: a root widget of GUI context 0 that carries the pause screen (front-end
// row 21, its confirmations rows 16 to 20), the game-over screen and its confirmations. Opening it fades in two black bands and
// shrinks the menu viewport, pauses the game clock and hands the controller to the widget kit;
// closing fades back and resumes play.
#include "hud/ingamemenu.h"

#include "camera/camera.h"
#include "core/ctrl.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "frontend/frontend.h"
#include "frontend/frontendinput.h"
#include "frontend/profilescreen.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "game/game.h"
#include "game/save.h"
#include "game/stats.h"
#include "hud/hudinventory.h"
#include "hud/pda.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "sound/sound.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

i32 g_ingamemenuPauseFlag;

namespace {

// Length of each fade state in seconds. The visible change takes only half of it: fadeFraction
// moves over the first 0.25 s when opening and the last 0.25 s when closing.
constexpr f32 FADE_SECONDS = 0.5f;
constexpr i32 SOUND_MENU = 2948;
// ORed into the level result, so the bits already there survive.
constexpr u32 LEVEL_END_FROM_MENU = 0x1000000;
constexpr i32 SPRITE_POINTER = 407;
constexpr f32 DEPTH_BASE = 8388608.0f, DEPTH_RANGE = -32767.0f;
constexpr u32 TITLE_FLAGS = 516;
constexpr u32 ITEM_FLAGS = 0x180000;
constexpr i32 TEXT_CONFIRM = 5223, TEXT_BACK = 320, TEXT_YES = 319, TEXT_RESTART = 335, TEXT_CHECKPOINT = 336,
              TEXT_QUIT = 343;
constexpr i32 LEVEL_STORY_LAST = 99;

struct GuiState {
    // Root widget of context 0, set by ingamemenuReset. It may be null, so most users test it
    // first.
    Widget* root;
    i32 state;
    // Seconds since the current fade began; opening and closing both restart it at 0.
    f32 timer;
    // Nonzero makes ingamemenuUpdate assert the pause again on each pass while opening or open. It
    // is dropped when the closing fade ends.
    i32 pauseWhileOpen;
};
GuiState s_gui;
// guiContextInit receives its address, so it has static lifetime like the root that works with it.
ScreenStack s_stack;
u32 s_inputToggle;

void chooseSound() { guiPlayUiSound(1); }

// A level left from the in-game menu folds its result the way a level end does: the derived
// statistics first, and only a story level's result goes into the profile.
void storeLevelResult() {
    statsComputeDerived();
    if (g_gameRunningLevel >= 1 && g_gameRunningLevel <= LEVEL_STORY_LAST) gameStoreLevelResult();
}

// The profile is saved before the level is left; without a profile to save the
// continuation runs at once.
void saveProfileThen(FrontendContinuation then) {
    if (!frontendSaveProfile(then, s_gui.root)) then();
}

// Runs as a save continuation, which takes no arguments; that is why the menu state it needs lives
// in s_gui.
void closeThenQuit() {
    ingamemenuClose();
    gameQuitLevel();
}

// The result is stored before gameRetryLevel, while the statistics still belong to the attempt
// being left.
void restartAfterStoring() {
    soundSetUiOnly();
    storeLevelResult();
    ingamemenuClose();
    gameRetryLevel(0);
}
// Unlike a full restart this stores no level result, since the attempt goes on from the saved
// point.
void restartFromCheckpoint() {
    soundSetUiOnly();
    ingamemenuClose();
    gameRetryLevel(1);
}
// The menu flag goes into the result before the result is stored. The menu stays open through the
// save, and closeThenQuit closes it once the save path calls back.
void quitAfterSaving() {
    soundSetUiOnly();
    g_gameSetupCurrent.result |= LEVEL_END_FROM_MENU;
    storeLevelResult();
    saveProfileThen(closeThenQuit);
}

void actionBack(Widget*) {
    chooseSound();
    widgetBack(s_gui.root);
}
void actionRestart(Widget*) {
    chooseSound();
    restartAfterStoring();
}
void actionQuit(Widget*) {
    chooseSound();
    quitAfterSaving();
}
void actionCheckpoint(Widget*) {
    chooseSound();
    restartFromCheckpoint();
}
// Rows of ingameScreenTable: 0 restart, 1 quit, 2 checkpoint, 4 game over. Rows 3 and 5 have no
// build function and must not be opened.
void openRow(i32 row) { widgetOpenScreen(s_gui.root, &ingameScreenTable[row]); }
void actionOpenRestart(Widget*) {
    chooseSound();
    openRow(0);
}
void actionOpenQuit(Widget*) {
    chooseSound();
    openRow(1);
}
void actionOpenCheckpoint(Widget*) {
    chooseSound();
    openRow(2);
}

// Opens the panel that item() fills. Each builder must finish with endScreen, which lays the panel
// out and ends it.
void beginScreen(f32 width) {
    widgetBeginPanel(0, nullptr, width, nullptr, nullptr);
    widgetSetItemPlacement(1, 2.0f, 1, 1);
    widgetSetDefaultItemFlags(ITEM_FLAGS);
}
void endScreen() {
    if (Widget* w = widgetBuilding()) {
        widgetLayout(w);
        widgetCentre(w);
        w->controllerMask = 3;
    }
    widgetEndPanel();
}
void item(i32 text, u32 flags, WidgetFn action) { widgetAddItem(textGet(text), -1, flags, 2.0f, action, nullptr); }

// The Yes action is a template argument, so each confirmation gets its own plain function that
// fits the screen table. Back is added before Yes.
template <WidgetFn YES> void confirmBuild(Widget*) {
    beginScreen(40.0f);
    item(TEXT_CONFIRM, TITLE_FLAGS, nullptr);
    item(TEXT_BACK, 0, actionBack);
    item(TEXT_YES, 0, YES);
    endScreen();
}

void gameOverBuild(Widget*) {
    beginScreen(67.0f);
    // The checkpoint choice appears only if the save can be restored; otherwise the screen has two
    // items.
    if (saveCanRestore(1)) item(TEXT_CHECKPOINT, 0, actionOpenCheckpoint);
    item(TEXT_RESTART, 0, actionOpenRestart);
    item(TEXT_QUIT, 0, actionOpenQuit);
    endScreen();
}

i32 screenActive(Widget* w) { return widgetIsActive(w); }
void screenNoClose(Widget*) {}

// 1 means the menu is fully away, 0 fully shown. Opening at 0.125 s gives 1 - 0.5 = 0.5, and from
// 0.25 s on it stays 0. Closing holds 0 until 0.25 s, gives 0.5 at 0.375 s and reaches 1 at 0.5 s,
// so both ends join the neighbouring states without a jump.
f32 fadeFraction() {
    auto clamp01 = [](f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    switch (s_gui.state) {
    case INGAME_MENU_OPENING: return clamp01(1.0f - 4.0f * s_gui.timer);
    case INGAME_MENU_OPEN: return 0.0f;
    case INGAME_MENU_CLOSING: return clamp01(4.0f * (s_gui.timer - 0.25f));
    default: return 1.0f;
    }
}

// With no current player the answer is true, so the menu still runs.
bool isActivePlayer() {
    const PlayerRecord* p = currentPlayer;
    return !p || p == playerGetActive();
}

void openScreens() {
    if (s_gui.state != INGAME_MENU_CLOSED && s_gui.root) widgetCloseChildren(s_gui.root);
    ingamemenuOpen();
}

// The menu is opened first because the save is given its root widget. The continuation then
// decides how the level is left.
void endLevel(FrontendContinuation then) {
    soundPlay(SOUND_MENU);
    openScreens();
    saveProfileThen(then);
}

}  // namespace

const ScreenClass ingameScreenTable[6] = {
    {confirmBuild<actionRestart>, screenActive, nullptr, screenNoClose},
    {confirmBuild<actionQuit>, screenActive, nullptr, screenNoClose},
    {confirmBuild<actionCheckpoint>, screenActive, nullptr, screenNoClose},
    {nullptr, nullptr, nullptr, nullptr},
    {gameOverBuild, screenActive, nullptr, screenNoClose},
    {nullptr, nullptr, nullptr, nullptr},
};

// The screen stack is initialised before guiContextInit takes it. Clearing s_gui drops the old
// root pointer and any fade in progress, so the new root must be assigned after it.
void ingamemenuReset() {
    widgetKitInit(WIDGET_KIT_EFFECTS);
    ingamemenuInventoryReset();
    widgetKitReset();
    frontendSetMode(1);
    screenStackInit(&s_stack, 0);
    s_gui = GuiState{};
    s_gui.root = guiContextInit(0, nullptr, &s_stack, nullptr);
    if (s_gui.root) s_gui.root->panelFlags |= WP_CHILDREN_CURRENT_CONTEXT;
}

void ingamemenuRestartAfter() { ingamemenuReset(); }

// Can be called while the menu is already up: the children are closed and the fade starts again
// from 0.
void ingamemenuOpen() {
    s_gui.state = INGAME_MENU_OPENING;
    s_gui.timer = 0.0f;
    if (s_gui.root) widgetCloseChildren(s_gui.root);
    frontendInputSelect(0);
    frontendInputConsumeKeys(0);
    s_inputToggle = 0;
    std::memset(frontendInputs[0].inGameMenuWords, 0, 240);
    // An ended game has to stay paused under the menu; for other openings the caller sets the
    // pause, as ingamemenuShowPause does.
    if (g_gameState == GAME_STATE_ENDED) s_gui.pauseWhileOpen = 1;
    guiCurrentContext = 0;
    guiSetPointerMode();
}

// Only starts the closing fade. The state becomes closed, and the pause is lifted, later in
// ingamemenuUpdate. A call while already closing or closed does nothing, so it cannot restart the
// fade.
void ingamemenuClose() {
    if (s_gui.state != INGAME_MENU_OPENING && s_gui.state != INGAME_MENU_OPEN) return;
    if (s_gui.root) widgetOpenScreen(s_gui.root, nullptr);
    s_gui.state = INGAME_MENU_CLOSING;
    s_gui.timer = 0.0f;
}
void ingamemenuCloseFromScreen() { ingamemenuClose(); }
void ingamemenuCloseAtLevelEnd() { ingamemenuClose(); }

// Still true during the closing fade, until ingamemenuUpdate sets the closed state.
u32 ingamemenuIsOpen() { return s_gui.state != INGAME_MENU_CLOSED ? 1u : 0u; }
u32 ingamemenuIsBlocking() { return ingamemenuIsOpen(); }
i32 ingamemenuState() { return s_gui.state; }
f32 ingamemenuFadeTimer() { return s_gui.timer; }
f32 ingamemenuFadeFraction() { return fadeFraction(); }
Widget* ingamemenuGetRoot() { return s_gui.root; }
u32 ingamemenuViewVisible() { return 1; }

void ingamemenuUpdate() {
    if (s_gui.state == INGAME_MENU_CLOSED || !isActivePlayer()) return;
    // Sixtieths of a second turned into seconds. This step has to keep running while play is
    // paused, because the pause is lifted only when the closing fade completes.
    const f32 dt = frameStepF / 60.0f;
    guiCurrentContext = 0;
    if (s_gui.pauseWhileOpen && (s_gui.state == INGAME_MENU_OPENING || s_gui.state == INGAME_MENU_OPEN))
        timeSetPause(1);
    if (s_gui.state == INGAME_MENU_CLOSING) {
        s_gui.timer += dt;
        if (s_gui.timer >= FADE_SECONDS) {
            s_gui.state = INGAME_MENU_CLOSED;
            s_gui.pauseWhileOpen = 0;
            if (s_gui.root) widgetCloseChildren(s_gui.root);
            // An open information device keeps the pause for itself.
            if (!pdaIsOpen()) timeSetPause(0);
            return;
        }
    } else if (s_gui.state == INGAME_MENU_OPENING) {
        s_gui.timer += dt;
        if (s_gui.timer >= FADE_SECONDS) s_gui.state = INGAME_MENU_OPEN;
    }
    Viewport* view = g_viewCurrent;
    Viewport& menu = frontendInputCurrent->menuViewport;
    // Copied afresh from the full view on each pass, so the shrinking below never adds up. Depth
    // and rectangle are set after the copy, which would overwrite them.
    menu = *view;
    viewSetDepth(&menu, DEPTH_BASE, DEPTH_RANGE, 0.0f);
    const f32 x0 = static_cast<f32>(view->x0), y0 = static_cast<f32>(view->y0);
    const f32 x1 = static_cast<f32>(view->x1), y1 = static_cast<f32>(view->y1);
    guiSetViewRect(x0, y0, x1, y1);
    guiSetLayoutArea(x0, y0, x1, y1);
    const f32 f = fadeFraction();
    // The square root makes the inset run ahead of the bands early in the fade. For a view 480
    // high, a fraction of 0.75 gives 0.5 * 48 = 24 pixels here against 0.25 * 72 = 18 for a band;
    // fully open it is 48 against 72.
    const f32 d = std::sqrt(std::max(1.0f - f, 0.0f)) * static_cast<f32>(view->height) * 0.1f;
    viewSetRect(&menu, view->x0, static_cast<i32>(y0 + d) + 1, view->x1, static_cast<i32>(y1 - d));
    // Widgets update with the menu viewport as the current one; the player's view must be put back
    // afterwards, or later code would work in the shrunken rectangle.
    viewSetCurrent(&menu);
    frontendInputCurrent->clock += dt;
    if (s_gui.root) widgetUpdate(s_gui.root);
    viewSetCurrent(view);
}

void ingamemenuTakeInput() {
    if (s_gui.state == INGAME_MENU_CLOSED || !isActivePlayer()) return;
    guiCurrentContext = 0;
    s_inputToggle ^= 1u;
    const PlayerRecord* p = currentPlayer;
    // A missing player or a controller number out of range falls back to pad 0.
    const i32 pad = p && p->controller < static_cast<u32>(CTRL_PAD_COUNT) ? static_cast<i32>(p->controller) : 0;
    // Clears the pad so that presses meant for the menu do not reach later readers.
    ctrlClear(pad);
}

void ingamemenuDraw() {
    if (!currentCamera) return;
    guiCurrentContext = 0;
    Viewport* view = g_viewCurrent;
    viewApplyCurrent();
    // View and scissor are applied even when the menu is closed, so this comes before the state
    // test.
    dlSetScissor(view->x0, view->y0, view->x1, view->y1);
    if (s_gui.state == INGAME_MENU_CLOSED) return;
    const f32 b = (1.0f - fadeFraction()) * static_cast<f32>(view->height) * 0.15f;
    dlSetBlendMode(1);
    dlSetDepthMode(0);
    const i32 x0 = view->x0, y0 = view->y0, x1 = view->x1, y1 = view->y1;
    dlDrawRect(x0, y0, x1 + 1, static_cast<i32>(static_cast<f32>(y0) + b), 0x7fu);
    dlDrawRect(x0, static_cast<i32>(static_cast<f32>(y1) - b), x1 + 1, y1 + 1, 0x7fu);
    Viewport& menu = frontendInputCurrent->menuViewport;
    // ingamemenuUpdate fills this viewport; without a size it is not applied. The scissor stays at
    // the full view, so widgets may reach over the bands.
    if (menu.width > 0 && menu.height > 0) {
        viewSetCurrent(&menu);
        dlSetScissor(x0, y0, x1, y1);
        viewApply(&menu);
    }
    if (s_gui.root) widgetDrawRoot(s_gui.root);
    const i32 tex = guiGetSpriteTexture(SPRITE_POINTER);
    if (tex >= 0) {
        const i32 w = dlGetTextureWidth(tex), h = dlGetTextureHeight(tex);
        const GuiContext* ctx = guiContext();
        const i32 px = static_cast<i32>(ctx->cursorPixels[0]), py = static_cast<i32>(ctx->cursorPixels[1]);
        dlSetTexture(tex);
        // The lower edge is passed first, which puts texture row 0 at the bottom. Texture
        // coordinates are sixteenths of a texel: a width of 32 becomes 512.
        dlDrawVavRect(px, py + h, px + w, py, 0, 0, static_cast<i16>(w * 16), static_cast<i16>(h * 16), 0x7f7f7f7fu);
    }
    viewSetCurrent(view);
}

void ingamemenuDrawLayer2() {}
void ingamemenuPreload() {}
void ingamemenuLateTick() {}
void ingamemenuButtons() {}
u32 ingamemenuForcesPda() { return 0; }
u32 ingamemenuBarsPda() { return 0; }

// Does nothing while a game prompt is up. The screen comes from the front end's table, not from
// ingameScreenTable.
void ingamemenuShowPause() {
    if (gamePromptIsOpen()) return;
    ingamemenuOpen();
    if (s_gui.root) widgetOpenScreen(s_gui.root, &frontendScreenTable[SCREEN_PAUSE]);
    timeSetPause(1);
}

void ingamemenuShowGameOver() {
    soundPlay(SOUND_MENU);
    openScreens();
    openRow(4);
}

// Leaves the level without starting the closing fade; ingamemenuEndLevelFromMenu goes through
// closeThenQuit instead.
void ingamemenuEndLevel() { endLevel(gameQuitLevel); }

void ingamemenuEndLevelFromMenu() {
    soundSetUiOnly();
    g_gameSetupCurrent.result |= LEVEL_END_FROM_MENU;
    endLevel(closeThenQuit);
}

// The information device is not part of this program yet: the clock pauses only when it
// really opened, so START never freezes play behind nothing.
void ingamemenuOpenPda() {
    if (pdaIsOpen() || gamePromptIsOpen()) return;
    soundPlay(SOUND_MENU);
    pdaOpen();
    if (pdaIsOpen()) timeSetPause(1);
}

// Quits at once, with no result stored and no profile saved, unlike quitAfterSaving.
void ingamemenuQuitLevel() {
    soundSetUiOnly();
    g_gameSetupCurrent.result |= LEVEL_END_FROM_MENU;
    ingamemenuClose();
    gameQuitLevel();
}
void ingamemenuRestartLevel() {
    chooseSound();
    restartAfterStoring();
}
void ingamemenuRetryFromCheckpoint() {
    chooseSound();
    restartFromCheckpoint();
}
void ingamemenuExitProgram() { std::exit(0); }
