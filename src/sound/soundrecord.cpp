/*
 * Keeps the first 64 sound ids it is given and counts later ones, stopping short of overflow,
 * until cleared.
 */
#include "sound/soundrecord.h"

namespace {
i32 s_ids[SOUND_RECORD_SIZE];
i32 s_count;
}  // namespace

void soundRecordPlay(i32 id) {
    if (s_count < SOUND_RECORD_SIZE) s_ids[s_count] = id;
    if (s_count < 0x7FFFFFFF) ++s_count;
}

void soundRecordClear() { s_count = 0; }
i32 soundRecordCount() { return s_count; }
i32 soundRecordAt(i32 n) { return n >= 0 && n < s_count && n < SOUND_RECORD_SIZE ? s_ids[n] : -1; }
