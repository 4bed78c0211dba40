/*
 * Runs the menus' level as a state machine: a timed title, the menus, and timed ways out to a
 * game, the credits or a cutscene. The level reset rebuilds the widget kit, the root widget and
 * the text buffers and picks the starting state. A tick then reads the input record, steps the
 * state, updates the widgets and, in mode 2, paints them into a texture; the draw lays fades and
 * the loading overlay on top last. Tick and draw share g_frontend, whose one timer drives both the
 * state changes and the fades.
 */
#include "frontend/frontend.h"

#include "camera/camera.h"
#include "camera/camfixedview.h"
#include "core/ctrl.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/mem.h"
#include "core/time.h"
#include "core/view.h"
#include "cutscene/csanim.h"
#include "frontend/backdrop.h"
#include "frontend/frontendinput.h"
#include "frontend/levelselect.h"
#include "frontend/menuscene.h"
#include "frontend/options.h"
#include "frontend/profilescreen.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "mpeg/movie.h"
#include "platform/win32_cfg.h"
#include "platform/win32_dl.h"
#include "platform/win32_main.h"
#include "sound/music.h"

#include <cstdlib>
#include <cstring>

FrontendState g_frontend = {};
Ptr32<char> g_frontendTextBuffers[FRONTEND_TEXT_BUFFERS];
const char* const FRONTEND_ATTRACT_MOVIES[1] = {"trailers/ovfin"};
u32 g_frontendSetUp;

namespace {

ScreenStack s_stack;
const u32 TEXT_BUFFER_SIZES[FRONTEND_TEXT_BUFFERS] = {500, 500, 1500, 1500};

// States in which the widgets still update and draw but with their keys blocked: the title, and 5
// to 8, where a way out is already chosen.
bool blockingState(u32 state) { return state == FRONTEND_TITLE || (state >= FRONTEND_START_GAME && state <= FRONTEND_LEAVING); }

f32 tickSeconds() { return frameStepF * (1.0f / TIME_TICKS_PER_SECOND); }

// Back from a game: the menus again, the main menu open, and the extras above it after a
// cutscene watched from their list.
void reenterMenus() {
    frontendSetCamera();
    frontendEnterMenus();
    g_frontend.timer = 0.0f;
    guiSetPointerMode();
    g_frontend.state = FRONTEND_MENUS;
    Widget* root = g_frontend.root;
    // frontendEnterMenus has already opened the profile screen; the main menu and then the extras
    // are opened after it, so the order of these calls matters.
    widgetOpenScreen(root, &frontendScreenTable[SCREEN_MAIN_MENU]);
    if (g_frontend.returnFlags & FRONTEND_RETURN_CUTSCENE) widgetOpenScreen(root, &frontendScreenTable[SCREEN_EXTRAS]);
    // Cleared once used, or a later return from a game would open the extras again.
    g_frontend.returnFlags &= ~(FRONTEND_RETURN_CREDITS | FRONTEND_RETURN_CUTSCENE);
}

// Once the overlay has faded in, the level start a leaving state asked for.
void leaveAfterFade(void (*start)()) {
    // The timer has to pass half a second, not just reach it, and start() runs one tick after
    // that; FRONTEND_LEAVING then keeps it from running twice. The timer stays past 0.5, so the
    // overlay remains at full strength.
    if (g_frontend.timer <= FRONTEND_LEAVE_SECONDS) {
        g_frontend.timer += tickSeconds();
        return;
    }
    start();
    g_frontend.state = FRONTEND_LEAVING;
}

void stateStep(u32 pressed) {
    switch (g_frontend.state) {
    case FRONTEND_FIRST:
        g_frontend.state = FRONTEND_MENUS;
        frontendSetMode(1);
        frontendEnterTitle();
        break;
    case FRONTEND_TITLE:
        g_frontend.timer += tickSeconds();
        // A key wins over the attract movie when both fall on the same tick. The 50 seconds begin
        // again after each movie.
        if (pressed & FRONTEND_TITLE_KEYS) {
            frontendSetCamera();
            g_frontend.timer = 0.0f;
            guiSetPointerMode();
            g_frontend.state = FRONTEND_MENUS;
        } else if (g_frontend.timer > FRONTEND_ATTRACT_SECONDS) {
            frontendPlayAttract();
            g_frontend.timer = 0.0f;
        }
        break;
    case FRONTEND_BACK: reenterMenus(); break;
    case FRONTEND_START_GAME:
        // The lambda captures nothing, so it converts to a plain function pointer. The choice is
        // read from g_frontend only when the fade is over and must stay unchanged until then.
        leaveAfterFade([] { frontendStartGame(g_frontend.chosenStart, g_frontend.chosenLevel); });
        break;
    case FRONTEND_CREDITS: leaveAfterFade(frontendStartCredits); break;
    case FRONTEND_CUTSCENE: leaveAfterFade([] { frontendPlayCutsceneRow(g_frontend.chosenCutsceneRow); }); break;
    case FRONTEND_LEAVING: break;
    default:
        // Holds the timer at 0.5 in the menus, the first value at which frontendDraw no longer
        // lays black over them.
        if (g_frontend.mode == 2) g_frontend.timer = FRONTEND_LEAVE_SECONDS;
        break;
    }
}

// The opening or closing menu of the current input record moves on; a finished close is forgotten.
void menuTransitionStep(f32 dt) {
    FrontendInput* r = frontendInputCurrent;
    if (!r->openingSlot && !r->closingSlot) return;
    r->transition += dt;
    if (r->transition >= 1.0f) {
        r->transition = 1.0f;
        r->closingSlot = nullptr;
    }
}

void fillViewport(u32 colour) {
    const Viewport* v = g_viewCurrent;
    dlSetTexture(-1);
    // x1 and y1 are the last pixels inside the viewport, hence the + 1 for the far edges: 0 to 639
    // gives a rectangle 640 wide.
    dlDrawRectF(static_cast<f32>(v->x0), static_cast<f32>(v->y0), static_cast<f32>(v->x1 + 1),
                static_cast<f32>(v->y1 + 1), colour);
}

u32 alphaByte(f32 a) {
    // Written as a negation so that NaN also gives 0. Full strength is 127, not 255: 0.5 gives 63.
    if (!(a > 0.0f)) return 0;
    return a >= 1.0f ? 127u : static_cast<u32>(a * 127.0f);
}

void drawTitle() {
    const Viewport* v = g_viewCurrent;
    const i32 font = textSetFont(FRONTEND_FONT);
    const char* title = textGet(FRONTEND_TEXT_TITLE);
    const f32 tw = textWidth(title), th = textHeight(title);
    const f32 x = static_cast<f32>(v->x0) + (static_cast<f32>(v->width) - tw) * 0.5f;
    const f32 y = 0.8f * (static_cast<f32>(v->height) - th);
    textDrawGlow(x, y, title, 0x7f7f7f7fu, 0x7fu);
    textSetFont(font);
    const f32 sw = static_cast<f32>(dlScreenWidth()), sh = static_cast<f32>(dlScreenHeight());
    guiDrawSpriteRect(32.0f, 24.0f, 32.0f + sw * 0.5f, 24.0f + sh * 0.25f, FRONTEND_SPRITE_LOGO, 0x7f7f7f60u);
}

}  // namespace

u32 frontendTextBufferSize(i32 n) { return n >= 0 && n < FRONTEND_TEXT_BUFFERS ? TEXT_BUFFER_SIZES[n] : 0u; }

// ---- Start-up and level hooks ----------------------------------------------------------------

void frontendMake() {
    g_optionsPendingMode = g_currentMode;
    screenStackInit(&s_stack, 0);
    frontendInitHook();
    // Sends the first frontendReset to FRONTEND_FIRST; that reset clears it, and later ones count
    // as a return from a game.
    g_frontend.firstEntry = 1;
    winSaveSettings();
}

// The bar, panel-corner and scroll-arrow sprites, the scene object and every language.
void frontendPreload() {
    for (i32 row : {0, 31, 258}) guiLoadSprite(row);
    frontendSceneObjectPreload();
    textPreloadLanguages();
}

void frontendResetAfter() { frontendReset(); }

void frontendReset() {
    frontendLevelHook();
    // Must match the current language before the first tick, which would otherwise put the stale
    // copy into winLanguage and reload the texts.
    g_frontend.languageCopy = static_cast<u32>(winLanguage);
    guiUiSoundsOn = 1;
    ctrlSetPadMap(0, 4, 4, 0);
    widgetKitInit(WIDGET_KIT_EFFECTS | WIDGET_KIT_TEXTURE);
    frontendMenuStylesCreate();
    if (g_frontend.firstEntry) {
        g_frontend.returnFlags = 0;
        g_frontend.mode = 0;
        g_frontend.state = FRONTEND_FIRST;
        g_frontend.carouselSelection = 0;
        g_frontend.firstEntry = 0;
    } else {
        g_frontend.state = FRONTEND_BACK;
    }
    g_frontend.timer = 0.0f;
    g_frontend.carouselDirection = CAROUSEL_STILL;
    g_frontend.carouselProgress = 0.0f;
    carouselReset();
    g_frontendSetUp = 1;
    menuStyleSelectSet(0);
    g_frontend.root = guiContextInitFirst(nullptr, &s_stack, nullptr);
    // Comes after the context is set up, because frontendSetMode reads context 0 to see whether it
    // has a menu texture.
    frontendSetMode(2);
    guiReset();
    const bool menus = g_gameSetupCurrent.level == LEVEL_MENUS;
    for (i32 i = 0; i < FRONTEND_TEXT_BUFFERS; ++i) {
        // Taken anew from level memory at each reset, and only on the menus' level; elsewhere the
        // pointers become null, so none is left over from an earlier level.
        char* b = menus ? static_cast<char*>(memAllocAlign(32, TEXT_BUFFER_SIZES[i], MEM_LEVEL)) : nullptr;
        if (b) b[0] = 0;
        g_frontendTextBuffers[i] = b;
    }
    textSetFont(FRONTEND_FONT);
    backdropReset();
    backdropSetLogo(24.0f, 20.0f, 1.0f, 1.0f);
}

void frontendLevelReset() {
    frontendLevelHook();
    frontendInputAlloc();
}
// frontendInputAlloc returns before its own reset when g_gameState is 0, so the records are reset
// here in either case.
void frontendLevelRestart() {
    frontendInputAlloc();
    frontendInputReset();
}
void frontendLevelEnd() {
    frontendInputClearAll();
    widgetKitLevelEnd();
}
void frontendEnd() { csanimCloseStream(); }

void frontendUpdate() { frontendTick(); }

void frontendTick() {
    const f32 dt = tickSeconds();
    const u32 pressed = ctrlButtonsPressed(0);
    // frontendSetLanguageCopy changes only the copy; the switch itself happens here, before the
    // widgets are updated, so one tick does not mix two languages.
    if (g_frontend.languageCopy != static_cast<u32>(winLanguage)) {
        winLanguage = static_cast<i32>(g_frontend.languageCopy);
        textLoadLanguage();
    }
    static const f32 FIXED_VIEW_REST[CAM_FIXED_VIEW_WORDS] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f};
    camSetFixedViewParams(FIXED_VIEW_REST);
    frontendInputCurrent->clock += dt;
    frontendInputUpdate();  // reads the keys of the record's controller
    // Taken before the step: the key that leaves the title does not also reach the menu.
    const bool blocked = blockingState(g_frontend.state);
    stateStep(pressed);
    menuTransitionStep(dt);
    viewSetCurrent(&g_frontend.viewport);
    viewSetRectCurrent(0, 0, dlScreenWidth(), dlScreenHeight());
    Widget* root = g_frontend.root;
    if (root) {
        GuiContext* ctx = guiContext();
        const u32 saved = ctx->flags;
        // Only this one bit is put back afterwards; whatever else widgetUpdate changes in the
        // flags stays. While it is set, frontendButtonsPressed returns 0.
        if (blocked) ctx->flags |= GUI_CONTEXT_KEYS_BLOCKED;
        widgetUpdate(root);
        if (blocked) ctx->flags = (ctx->flags & ~GUI_CONTEXT_KEYS_BLOCKED) | (saved & GUI_CONTEXT_KEYS_BLOCKED);
    }
    backdropTick();
    if (g_frontend.mode == 2 && root) widgetPaintToTexture(root, menuPaint);
    frontendSceneObjectHide();
}

void frontendDraw() {
    const i32 depth = dlSetDepthMode(0);
    const i32 blend = dlSetBlendMode(1);
    const Viewport* v = g_viewCurrent;
    dlSetScissor(v->x0, v->y0, v->x1, v->y1);
    // In mode 1 the menus get an opaque black ground: 0x7f is alpha 127 with no colour. The title
    // is drawn without it.
    if (g_frontend.mode == 2) frontendSceneObjectDrawEnd();
    else if (g_frontend.state != FRONTEND_TITLE) fillViewport(0x7fu);
    if (Widget* root = g_frontend.root) widgetDrawRoot(root);
    const u32 state = g_frontend.state;
    const f32 timer = g_frontend.timer;
    if (state == FRONTEND_TITLE) {
        drawTitle();
    } else if (state >= FRONTEND_START_GAME && state <= FRONTEND_LEAVING) {
        guiDrawLoadingOverlay(timer * 2.0f < 1.0f ? timer * 2.0f : 1.0f);
    } else if ((state == FRONTEND_MENUS || state == FRONTEND_BACK) && g_frontend.mode == 2) {
        if (timer < 0.5f) fillViewport(alphaByte(1.0f - 2.0f * timer));
        else if (timer > 49.5f) fillViewport(alphaByte(2.0f * (timer - 49.5f)));
    }
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
}

void frontendDrawScreens() { frontendMenuDrawAll(); }
void frontendResetFromGame() { g_frontend.state = FRONTEND_BACK; }
u32 frontendEscapePressed() { return (ctrlButtonsPressed(0) & JOY_ESCAPE) ? 1u : 0u; }
void frontendProgressHook(u32) {}
void frontendLevelHook() {}
void frontendInitHook() {}

// ---- Modes, title and menus ----------------------------------------------------------------

void frontendSetMode(u32 mode) {
    if (mode == 1) {
        g_frontend.mode = 1;
        guiSetRenderModeAll(0, 0);
        menuStyleSelectSet(-1);
    } else if (mode == 2) {
        g_frontend.mode = 2;
        guiSetRenderModeAll(1, 0);
        // Without a render texture the kit keeps the menus on the screen, and so does the front end.
        if (!guiContexts[0].textureMode) g_frontend.mode = 1;
        menuStyleSelectSet(0);
    }
}

void frontendEnterMenus() {
    frontendSetMode(2);
    frontendOpenProfileScreen();
}

// Opens the profile screen already under the title; its keys stay blocked while the state is
// FRONTEND_TITLE.
void frontendBeginTitle() {
    g_frontend.timer = 0.0f;
    g_frontend.state = FRONTEND_TITLE;
    frontendEnterMenus();
}

void frontendSetCamera() {
    if (!currentCamera) return;
    currentCamera->fov = 60.0f;
    camSetOverride(1);
    // The camera keeps the setup it was given: it lives for the run.
    static CameraSetup setup;
    // The same static setup is refilled on every call, so fields not named below go back to zero.
    std::memset(&setup, 0, sizeof setup);
    setup.mode = 3;
    setup.point[0] = {28.678f, 0.3075f, 7.5f};
    setup.point[1] = {28.678f, 0.3075f, 8.0f};
    camApplySetup(currentCamera, &setup, nullptr);
}

void frontendPlayAttract() {
    moviePlay(FRONTEND_ATTRACT_MOVIES[0]);
    musicPlayTrack(0);
}

Widget* frontendGetRoot() { return g_frontend.root; }
void frontendQuit() { std::exit(1); }
u32 frontendUnlockMask(u32 mask) { return g_gameUnlockAll ? 0xFFFFFFFFu : mask; }
void frontendSetLanguageCopy(u32 language) { g_frontend.languageCopy = language; }

void frontendSpriteSize(i32 row, f32* width, f32* height) {
    const i32 tex = guiGetSpriteTexture(row);
    *width = tex >= 0 ? static_cast<f32>(dlGetTextureWidth(tex)) : 0.0f;
    *height = tex >= 0 ? static_cast<f32>(dlGetTextureHeight(tex)) : 0.0f;
}
