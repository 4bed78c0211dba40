// Readables: notes, signs and screens whose pages the player reads. One reader per game: the
// readable walked to, the one being read, the page shown and the text box's fade.
#pragma once
#include "core/types.h"

struct PropRecord;

void readableSetup(PropRecord* prop, const void* def);  // def: the level's 72-byte row
void readableReset();
void readableUse(PropRecord* prop, i32 userHandle);
void readableOnArrive(u32 arrived);
void readableSpeakPage();
void readableTurnPage(i32 step);   // the page stays within the readable's pages
u32 readableCanPageBack();
u32 readableCanPageForward();
void readableExit();
void readableDrawPage();           // once per player by the HUD
void readableDrawScreen(PropRecord* prop, i32 arg);

// What the reader holds (tests).
PropRecord* readableActive();
PropRecord* readableOffered();
i32 readablePage();
i32 readableFade();
