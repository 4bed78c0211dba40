// What the controller module needs of modules that are not built yet: the game flow's
// state, input hooks and quit, the profile's settings block, the primary player's control
// map, the player's demo-end hook and the frontend's settings-changed flag. Each forwards to
// its module once that module exists; until then the neutral behaviour is in ctrlhooks.cpp.
// Internal to the controller module.
#pragma once
#include "core/types.h"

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
