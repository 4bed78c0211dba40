// What the speech, subtitle, message, sound and music commands share with their tests and
// benchmarks.
#pragma once
#include "core/types.h"

struct lvVm;
struct PropRecord;

// A hearing radius code: -1, -2, -3, -4 and -5 (each within 0.01) stand for 15, 25, everywhere,
// 6 and 50; any other value is the radius itself.
f32 vmSpeechRange(f32 code);
// The voice the script's speech queue prepared for a sound, -1 none; a cutscene script without
// a speech queue is reported. A voice the cutscene script takes joins its sounds to stop on a skip.
i32 vmSoundFromQueue(lvVm* vm, i32 soundId);
// The caller waits for a music track that is not ready yet.
void vmWaitMusicTrack(lvVm* vm, i32 track);
// Pops n, the text id and the control actions of a hint line and shows it.
void vmShowMessage(lvVm* vm);
// Every spoken line of the scripts: the prepared voice, the speaker (the active player for a
// conversation without one), and the line queued on the character or said by the loudspeaker.
void chrSpeakCore(lvVm* vm, PropRecord* chr, u32 textId, f32 radius, PropRecord* listener, u32 lineFlags, f32 extra);

void vmSpeechCommandsInstall();
