// The character's block of visual records starts empty with its power status owned by the
// character; a clear (the character's release or respawn) empties the visual record and resets
// the power status, which keeps its owner.
#include "fx/fxchr.h"

#include "character/chrrecord.h"
#include "fx/psistatus.h"

#include <cstring>

void fxChrInit(ChrRecord* chr) {
    if (!chr) return;
    std::memset(chr->fxBlock, 0, sizeof chr->fxBlock);
    fxPsiStatusInit(fxPsiStatusOf(chr), chr);
}
void fxChrClear(ChrRecord* chr) {
    if (!chr) return;
    std::memset(chr->fxBlock, 0, PSIFX_STATUS_OFFSET);
    PsiFxStatus* s = fxPsiStatusOf(chr);
    if (!s->owner) fxPsiStatusInit(s, chr);
    else fxPsiStatusReset(s);
}
