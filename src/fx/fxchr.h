// The per-character visual records, as the character core asks for them.
#pragma once

struct ChrRecord;

void fxChrInit(ChrRecord* chr);   // the visual records of a character set up
void fxChrClear(ChrRecord* chr);  // and cleared
