// Level 81's zone test that its scripts ask about a character: the level's stage zones are 4
// to 11. It reads only the zone of the pad the character stands on, so it answers on any level.
#include "levels/lv81zone.h"

#include "character/chrrecord.h"
#include "world/pad.h"

i32 lv81ChrInStageZone(const PropRecord* chr) {
    const ChrRecord* c = chr ? chrRecordOf(chr) : nullptr;
    if (!c) return 0;
    const i32 zone = padGetZone(padGetByNumber(c->curPad));
    return zone >= 4 && zone <= 11 ? 1 : 0;
}
