#include "sound/sound.h"

#include "game/game.h"
#include "sound/sounddefs.h"
#include "sound/soundwin32.h"

void soundRequestInit(SoundRequest* request) {
    *request = {};
    request->flags = 0x14;
    request->pitch = 1.0f;
    request->volumeFactor = 1.0f;
    request->range = 15.0f;
}

void soundPauseAll() { soundVoicePauseAll(); }
void soundResumeAll() { soundVoiceResumeAll(); }

void soundInit() { soundVoicesInit(); }

void soundLevelReset() { soundSamplesReset(); }

// No deferred queue exists yet: a restart keeps the samples and has nothing to clear.
void soundLevelRestart() {}

// A game-flow game loads only for the level it names.
void soundPreload() {
    const GameSetup& s = g_gameSetupCurrent;
    if ((s.flags & GAMESETUP_FLAG_CUTSCENE) && s.storyLevel != -1 && s.storyLevel != s.level) return;
    soundDefsLoad();
}

void soundTick() { soundVoiceUpdate(); }

void soundLevelEnd() { soundVoiceLevelEnd(g_gameRestart ? 1 : 0); }

// The play API is not built yet: nothing plays.
SoundHandle soundPlay(i32) { return -1; }
