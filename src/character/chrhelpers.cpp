// Small services of the character core shared by many callers.
#include "character/chrrecord.h"

#include "props/prop.h"
#include "sound/sound.h"

void chrSetMoveMode(PropRecord* object, u32 mode) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    u32& m = chr->moveMode;
    switch (mode) {
    case CHR_MOVE_FORWARDS: m = (m & ~(CHR_MOVE_EXTRA | CHR_MOVE_STANDING | CHR_MOVE_BACKWARDS)) | CHR_MOVE_FORWARDS; break;
    case CHR_MOVE_EXTRA: m |= CHR_MOVE_EXTRA; break;
    case CHR_MOVE_STANDING: m = (m & ~(CHR_MOVE_FORWARDS | CHR_MOVE_BACKWARDS)) | CHR_MOVE_STANDING; break;
    case CHR_MOVE_DYING: m = (m & ~CHR_MOVE_FALLING) | CHR_MOVE_DYING; break;
    case CHR_MOVE_BACKWARDS: m = (m & ~(CHR_MOVE_FORWARDS | CHR_MOVE_STANDING)) | CHR_MOVE_BACKWARDS; break;
    default: break;
    }
}

void chrClearBehaviourFlags(PropRecord* object, u32, u32, u32 oldLo, u32) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    const bool fromBit7 = oldLo & 0x80;
    chr->flags1 &= ~0x1101002u;
    if (fromBit7) chr->flags1 &= ~0x80u;
    chr->flags2 &= 0x7ef6fcfeu;
    if (!fromBit7) chr->flags2 &= ~0x400000u;
    chr->flags3 &= ~0x206u;
}

void chrStopLoopSound(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || chr->loopSound < 0) return;
    soundStop(chr->loopSound);
    chr->loopSound = -1;
}
