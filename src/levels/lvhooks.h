// Hooks that other modules call by the current level number: each level module that answers
// one fills its row; every query applies the module's default first, so a level without a row
// (or with a null entry) gets the defaults.
#pragma once
#include "core/types.h"

struct PropRecord;

struct LevelHooks {
    i32 level;
    // *notice holds the default text id; the level may change it (0: no notice).
    void (*doorLockedNotice)(PropRecord* door, i32 reason, u32* notice);
    void (*doorUnlockNotice)(PropRecord* door, u32* notice);
    void (*switchUseSound)(PropRecord* sw, i32* sound);
    // event 0: the user starts keying (1 the right digits, 0 wrong ones); 1 the right code was
    // keyed, 2 wrong digits.
    i32 (*switchKeypad)(void* sw, u32 event);
    void (*chrRemove)(PropRecord* chr);         // just before the game removes the character
    PropRecord* (*evictCandidate)();            // a character to remove when the AI slots are full
    i32 (*followRecord)(PropRecord* chr, u32* record);
    i32 (*generatorActive)(u32 generator);      // a spawn generator's activation test
    void (*playerProximity)(PropRecord* player);
    i32 (*terminalPage)(i32 page);
    // The level's speech function for its terminal: with `ask` the line is asked for (1 when it
    // plays now), without it the answer is 1 once the line has played.
    i32 (*terminalLine)(i32 line, u32 ask);
    void (*terminalCall)(PropRecord* terminal, i32 label);  // the level's part of a terminal click
    i32 (*terminalTimer)();                                 // 1 when the level's remark timer allows a line
    void (*doorClosed)(PropRecord* door);                   // a door has come to rest closed
    void (*itemTaken)(PropRecord* pickup);                  // after a pickup's notice
};

// The current level's row, or null.
const LevelHooks* levelHooks();
// A fixture level's row in place of the table (tests); null puts the table back.
void levelHooksOverride(const LevelHooks* hooks);

constexpr u32 DOOR_NOTICE_REASON_2 = 570;
constexpr u32 DOOR_NOTICE_BUTTON = 567;       // a door with a button switch
constexpr u32 DOOR_NOTICE_BUTTON_ALT = 568;
constexpr u32 DOOR_NOTICE_LOCKED = 566;
constexpr u32 DOOR_NOTICE_UNLOCKED = 573;
constexpr u32 DOOR_NOTICE_UNLOCKED_396 = 574;  // prop definition 396
constexpr i32 SWITCH_USE_SOUND = 283;

// The door module asks these only for a door without a notice text of its own. `buttonKind` is
// 0 for a door without a button switch, 1 or 2 for the two kinds of button switch.
u32 levelDoorLockedNotice(PropRecord* door, i32 reason, i32 buttonKind);
u32 levelDoorUnlockNotice(PropRecord* door, i32 definition);
i32 levelSwitchUseSound(PropRecord* sw);
i32 levelSwitchKeypad(void* sw, u32 event);      // 1 (the right digits) unless the level answers
void levelDoorClosedHook(PropRecord* door);
void levelItemTakenHook(PropRecord* pickup);
void levelChrRemove(PropRecord* chr);
PropRecord* levelEvictCandidate();              // null: the spawner chooses by itself
i32 levelFollowRecord(PropRecord* chr, u32* record);  // 0: not answered
i32 levelGeneratorActive(u32 generator);        // 1 unless the level says otherwise
void levelPlayerProximity(PropRecord* player);
i32 levelTerminalPage(i32 page);                // the page itself unless the level changes it
i32 levelTerminalLine(i32 line, u32 ask);       // 0 (silent) unless the level answers
void levelTerminalCall(PropRecord* terminal, i32 label);
i32 levelTerminalTimer();                       // 0 unless the level answers
