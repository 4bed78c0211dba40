// Sound definitions: "sound/sounddata" read at a level start, its samples looked up in the
// sound pak, then the level's rows released.
#include "fuzz/fuzz.h"

#include "game/game.h"
#include "sound/sounddefs.h"

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzSoundDevice();
    fuzzPut("sound/sounddata", data, size);
    g_gameSetupCurrent.level = 10;
    soundSamplesReset();
    soundDefsLoad();
    for (i32 id = 0; id < SOUND_DEF_COUNT; ++id) {
        soundDefRate(id);
        soundDefVolume(id);
    }
    soundSamplesRelease();
}
