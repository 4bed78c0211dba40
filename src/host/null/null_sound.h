// The null backend's sound output, for tests: every device call recorded with its
// arguments and result (when asked for); a clock that follows the monotonic clock until a test takes it,
// after which nullSoundAdvance mixes exactly the span asked for into a capture; failures
// that a test can inject.
#pragma once
#include <vector>

#include "host/common/sound_output.h"

SoundOutput* nullCreateSoundOutput();  // null while device creation is made to fail
void nullSoundPump();                  // from pumpEvents: advances by the pump step, if set

// The record is kept only when asked for (the test executables do; a headless run and the
// benchmarks would grow it every frame).
void nullSoundRecord(bool on);
const std::vector<SoundCall>& nullSoundCalls();
void nullSoundClearCalls();
u32 nullSoundCount(SoundCallKind kind);
bool nullSoundDeviceOpen();

// The test takes the clock: from now on time passes only through nullSoundAdvance (and
// the pump step). Giving it back lets it follow the monotonic clock again.
void nullSoundTakeClock();
void nullSoundReleaseClock();
// Mixes `seconds` of output (rounded to whole frames, the remainder carried) into the
// capture; with the clock not taken, the frames are mixed and dropped.
void nullSoundAdvance(f64 seconds);
void nullSoundSetPumpStep(f64 seconds);  // 0: pumping does not advance the clock
// The capture: S16 stereo frames at SOUND_OUTPUT_RATE, left first.
const std::vector<i16>& nullSoundCapture();
void nullSoundClearCapture();

// Injected failures: the next `times` device creations; the next buffer creation; the k-th
// duplicate from now (1 = the next); the next lock; the next frequency change.
void nullSoundFailDevice(u32 times = 1);
void nullSoundFailBuffer();
void nullSoundFailDuplicate(u32 k);
void nullSoundFailLock();
void nullSoundFailFrequency();
void nullSoundSetRates(u32 minRate, u32 maxRate);  // the caps' secondary sample rates
// Back to the start: no failures, rates 100..200000, clock released, pump step 0, the
// record and the capture empty.
void nullSoundReset();
