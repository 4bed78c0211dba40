// What the controller module needs of the game: the game flow's state, input hooks and quit,
// the profile's settings block, the primary player's control map, the player's demo-end hook
// and the frontend's settings-changed flag. The game fills in the hook table at start-up;
// what it leaves, and what has no module yet, keeps the neutral behaviour in ctrlhooks.cpp.
// The calls are internal to the controller module; the table is filled by the game.
#pragma once
#include "core/types.h"

struct CtrlHooks {
    i32 (*gameState)();                       // the game flow's state (5 = playing); 0 without it
    void (*buttonHistory)(u32 pressed, u32 held);
    void (*inputFrame)();
    void (*quitLevel)();
    u32* (*profileSettings)();                // 415 words, or null without a profile
};
extern CtrlHooks ctrlHooks;

i32 ctrlHookGameState();                          // the game flow's state (5 = playing)
void ctrlHookButtonHistory(u32 pressed, u32 held);  // the game flow's button-history hook
void ctrlHookInputFrame();                        // the game flow's per-frame input hook
void ctrlHookQuitLevel();                         // gameQuitLevel
void ctrlHookDemoEnd(i32 player);                 // playerDemoEndHook
void ctrlHookSettingsChanged();                   // the frontend's settings-changed flag
u32* ctrlHookProfileSettings();                   // statsGetProfileSettings: 415 words
// The primary player's control-map word of an action (0..59); false without such a player.
bool ctrlHookControlMapWord(i32 action, u32* out);

// Between the module's own files.
void ctrlKeyInit();       // devices, bindings and key texts back to their start
void ctrlDemoReset();     // no demo
void ctrlDemoPlayback();  // the demo step of ctrlUpdate
