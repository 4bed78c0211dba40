// What the guns ask of a character before its AI keeps these: the noise of its shots, its
// shot counter, its continuous shot and remote-device words.
#include "character/chrgun.h"

// The character's noise events come with the AI's hearing: a shot's noise is not posted yet.
void chrPostNoise(PropRecord*, u32, f32) {}
