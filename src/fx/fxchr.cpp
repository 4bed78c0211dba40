// Stand-in until the character visuals are built: the character's block of visual records
// starts and ends empty.
#include "fx/fxchr.h"

#include "character/chrrecord.h"

#include <cstring>

void fxChrInit(ChrRecord* chr) {
    if (chr) std::memset(chr->fxBlock, 0, sizeof chr->fxBlock);
}
void fxChrClear(ChrRecord* chr) {
    if (chr) std::memset(chr->fxBlock, 0, sizeof chr->fxBlock);
}
