// What the statistics read of modules that are not built yet: a character's statistics
// row, player record and control word, its takedown flag, the senses test, the player test
// behind id 49, the level's AI count, a participant's second health word, a player's row, the
// information-device pages read in the level and the level-67 condition. Each entry holds
// the module's call; until that module exists its neutral behaviour is in statshooks.cpp.
// Tests replace entries and put them back with statsHooksReset.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct PlayerRecord;

struct StatsHooks {
    i32 (*chrRow)(const ChrRecord* chr);                    // the participant's row, -1 none
    PlayerRecord* (*chrPlayer)(const ChrRecord* chr);       // the prop's player record
    i32 (*chrControl)(const ChrRecord* chr);                // -1 when no player controls it
    bool (*chrTestFlags)(const ChrRecord* chr, u32 word, u32 flags);  // chrTestFlags
    bool (*senseTarget)(const ChrRecord* chr, const ChrRecord* target, u32 flags);  // aiSenseTarget
    bool (*playerViewTargetEmpty)(const PlayerRecord* player);
    i32 (*aiCount)();                                       // AI characters of the level
    f32 (*secondHealth)(u32 row);                           // the participant's prop's second health word
    i32 (*playerRow)(i32 player);                           // the statistics row of a human player
    u32 (*pagesRead)();                                     // information-device pages read this level
    bool (*level67Allows)();                                // the fold's condition on level 67
};

extern StatsHooks g_statsHooks;
void statsHooksReset();
