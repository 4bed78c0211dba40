// Level select: the carousel of level pictures, the start-point and difficulty questions
// that follow a pick, and the list of the cutscenes already unlocked.
#pragma once
#include "core/types.h"

struct ScreenClass;
struct Widget;
struct WidgetItem;

constexpr i32 CAROUSEL_INDICES = 32;
constexpr i32 CAROUSEL_PICTURES = 17;
constexpr i32 CUTSCENE_LIST_ROWS = 40;
constexpr i32 LEVEL_START_CHOICE = 67;   // the level that asks where to start once completed
constexpr i32 CAROUSEL_SAMPLE_INDEX = 18; // the sample level's place, after the story levels

struct CarouselPicture {
    i32 level, name, sprite;
};
struct CarouselEntry {
    i32 index;           // progression index
    i32 level, name, sprite;
};
struct CutsceneListRow {
    i32 flowRow, name;
};

extern const CarouselPicture CAROUSEL_PICTURE_TABLE[CAROUSEL_PICTURES];
extern const CutsceneListRow CUTSCENE_LIST_ORDER[CUTSCENE_LIST_ROWS];
// Rows 0 (the difficulty question) and 1 (the start point) of the new-game screens.
extern const ScreenClass frontendNewGameScreens[3];

// The carousel's contents for profile 0: its entries (with a picture) and its scroll set
// (every listed index); the entry count. Nothing without a profile.
i32 carouselContents(CarouselEntry* entries, i32* scroll, i32* scrollCount);
void carouselDraw(Widget* w, WidgetItem* item, const f32* rect);
// Whether the data set holds the sample level, looked at as the menus start.
void carouselReset();
void carouselScrollPrevious();
void carouselScrollNext();
// The level on show is chosen: the start point or the difficulty question opens.
void carouselPick();
void startChoiceOpen();
void difficultyOpen();
void cutsceneListBuild();
