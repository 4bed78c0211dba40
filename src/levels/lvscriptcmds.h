// Routines of single levels that the script machine's level commands call. Each acts on its
// level's tagged objects, switches, pad links and state; a level whose module is not built yet
// keeps its state here.
#pragma once
#include "core/types.h"

struct PropRecord;

constexpr i32 lvTag(char a, char b, char c, char d) {
    return static_cast<i32>((static_cast<u32>(static_cast<u8>(a)) << 24) | (static_cast<u32>(static_cast<u8>(b)) << 16) |
                            (static_cast<u32>(static_cast<u8>(c)) << 8) | static_cast<u32>(static_cast<u8>(d)));
}

// Level 66.
i32 lv66LitBankSwitch();   // the first of switches 66104 .. 66108 that is on, else -1
i32 lv66PickLine3046();    // 3046 .. 3053
i32 lv66PickLine3039();    // 3039 .. 3042
i32 lv66PickLine782();     // 783, 784, 785 or 782
i32 lv66PickLine1181();    // 1181, 1182 or 1300
void lv66LightOn();        // "LGHT" shows part bits 2

// Level 70.
i32 lv70ClockPast14(i32 tag);
void lv70LaptopSwitch();
i32 lv70PickLineA();       // the chosen row's line id
i32 lv70PickLineB();
i32 lv70PickIndexC();      // the chosen row's index
i32 lv70PickIndexD();
void lv70PickReset();      // every row of the four tables eligible
i32 lv70DocGone();

// Level 72 and level 63.
void lv72ScaffoldCollapse();
void lv63Gate();

// Level 81.
void lv81RequestStagePack();

// Level 67, the training ground: the range, the drill, the booth and the best scores.
struct LvTrainingState {
    i32 scriptCounter;
    u32 notedTag;          // the last tag a timed prop or the drill reported
    i32 boothProgress;     // 0 .. 3
    i32 rangeState, rangeScore, rangeRuns;
    u32 rangeBits;         // the range's control bits
    i32 drillState, drillRuns;
    u32 drillBits;         // the drill's control bits
    f32 bestScore[2];      // the best score of each range (the profile keeps them once its words are laid out)
    i32 course;            // the range set up: 0 shooting, 1 sniping; -1 none
};
extern LvTrainingState g_lvTraining;
extern i32 g_lvTrainingStage;  // the game settings' training stage: 0 or -1 the whole course, 1..6 one exercise
void lvTrainingCourseReset();
void lvTrainingDrillReset();
i32 lvTrainingInBooth(const PropRecord* chr);
i32 lvTrainingStageIs(i32 stage);
i32 lvTrainingBestScore();
i32 lvTrainingSetBestScore(i32 score, i32 onlyIfBetter);
