// The front end (level 101): its state machine, its reset, tick and draw, and the ways out
// of the menus. Every level start fills the front end's GameSetup and hands it to
// gameDeferedReset; game flow carries it out a few ticks later.
#pragma once
#include "core/types.h"
#include "core/view.h"
#include "game/game.h"

struct Widget;

// States.
constexpr u32 FRONTEND_FIRST = 0;        // the first reset of the run: on to the title
constexpr u32 FRONTEND_TITLE = 1;
constexpr u32 FRONTEND_MENUS = 2;
constexpr u32 FRONTEND_BACK = 4;         // back from a game
constexpr u32 FRONTEND_START_GAME = 5;
constexpr u32 FRONTEND_CREDITS = 6;
constexpr u32 FRONTEND_CUTSCENE = 7;
constexpr u32 FRONTEND_LEAVING = 8;

constexpr u32 FRONTEND_RETURN_CREDITS = 0x40000;   // the credits were started from the main menu
constexpr u32 FRONTEND_RETURN_CUTSCENE = 0x80000;  // a cutscene was started from the cutscene list
constexpr u32 FRONTEND_TITLE_KEYS = 0x40280;       // JOY_DOWN2 | JOY_START | JOY_ENTER

constexpr f32 FRONTEND_ATTRACT_SECONDS = 50.0f;
constexpr f32 FRONTEND_LEAVE_SECONDS = 0.5f;
constexpr i32 FRONTEND_TEXT_TITLE = 6319;
constexpr i32 FRONTEND_FONT = 24;
constexpr i32 FRONTEND_SPRITE_LOGO = 588;
constexpr i32 FRONTEND_SCENE_OBJECT_DEF = 943;
constexpr u32 FRONTEND_FLAGS_CUTSCENE_ONLY = 0xa0000000u;   // play the row's cutscene, nothing else
constexpr i32 FRONTEND_TEXT_BUFFERS = 4;
constexpr u32 CAROUSEL_STILL = 0, CAROUSEL_NEXT = 1, CAROUSEL_PREVIOUS = 2;

struct FrontendState {
    u32 state;                  // FRONTEND_*
    f32 timer;                  // seconds in the state
    u32 mode;                   // 0 not set, 1 menus on the screen, 2 painted into the menu texture
    u32 returnFlags;            // FRONTEND_RETURN_*
    u32 firstEntry;             // 1 until the first reset of the run
    i32 chosenLevel;
    i32 chosenStart;            // 0..6, 0 from the beginning
    i32 chosenCutsceneRow;
    u32 difficultyAnswer;       // 0 or 1
    Ptr32<Widget> root;         // root screen widget of GUI context 0
    u32 languageCopy;           // the options' language, compared with the current one each tick
    Viewport viewport;
    GameSetup setup;
    u32 carouselSelection;      // a progression index 0..31
    u32 carouselDirection;      // CAROUSEL_*
    f32 carouselProgress;       // 0..1 of the running scroll
};

extern FrontendState g_frontend;
extern Ptr32<char> g_frontendTextBuffers[FRONTEND_TEXT_BUFFERS];   // level memory on 101, else null
u32 frontendTextBufferSize(i32 n);   // bytes of buffer n, 0 outside the four
extern const char* const FRONTEND_ATTRACT_MOVIES[1];
extern u32 g_frontendSetUp;     // the menus have been visited once; nothing clears it

// ---- Level hooks ---------------------------------------------------------------------------
void frontendMake();            // start-up
void frontendPreload();
void frontendResetAfter();      // the level reset of level 101
void frontendReset();
void frontendLevelReset();
void frontendLevelRestart();
void frontendLevelEnd();
void frontendEnd();             // the end of level 101
void frontendUpdate();          // the early tick of level 101
void frontendTick();
void frontendDraw();
void frontendDrawScreens();     // the screens open on the current front-end input record
void frontendInputSelect(u32 index);
void frontendResetFromGame();   // the game returns to the menus
u32 frontendEscapePressed();    // JOY_ESCAPE pressed on controller 0 (skips a cutscene)
void frontendProgressHook(u32 flags);
void frontendLevelHook();       // empty: the level resets call it
void frontendInitHook();        // empty: start-up calls it

// ---- Modes, title and menus ----------------------------------------------------------------
void frontendSetMode(u32 mode);
void frontendEnterMenus();
void frontendBeginTitle();
void frontendSetCamera();
void frontendPlayAttract();
Widget* frontendGetRoot();
[[noreturn]] void frontendQuit();
u32 frontendUnlockMask(u32 mask);
void frontendSetLanguageCopy(u32 language);
void frontendSpriteSize(i32 row, f32* width, f32* height);   // the bound texture's, 0 without one

// ---- Leaving the menus ---------------------------------------------------------------------
void frontendLoadLevelEx(i32 level, i32 row, i32 startPoint);   // level -2: the story's first level
void frontendStartGame(i32 startChoice, i32 level);
void frontendPlayCutsceneRow(i32 row);
void frontendStartCredits();
void frontendRequestCredits();
void frontendRequestCutscene(Widget* w);

// Writes the twelve default option words of a profile's options block, then copies the
// current binding lists into profile 0's block.
void frontendDefaultOptions(u32* options);
