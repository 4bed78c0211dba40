// The sdl sound output: an SDL audio device at 48 kHz, S16 stereo, mixed on SDL's audio
// thread. The game changes buffer state under the device lock; lock hands out staging
// memory, so no decoding ever runs inside it.
#include <SDL.h>

#include <chrono>
#include <cstdio>

#include "host/common/play_script.h"
#include "host/common/sound_output.h"
#include "host/sdl/sdl_internal.h"
#include "host/sdl/sdl_sound.h"

namespace {

f64 g_longestWait = 0.0;

void SDLCALL sdlSoundCallback(void*, Uint8* stream, int len) {
    hostSoundMix(reinterpret_cast<i16*>(stream), static_cast<u32>(len) / 4u);
}

class SdlSoundOutput final : public SoundOutput {
public:
    explicit SdlSoundOutput(SDL_AudioDeviceID device) : device_(device) {}
    ~SdlSoundOutput() override {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void lock() override {
        auto start = std::chrono::steady_clock::now();
        SDL_LockAudioDevice(device_);
        f64 waited = std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
        if (waited > g_longestWait) g_longestWait = waited;
    }
    void unlock() override { SDL_UnlockAudioDevice(device_); }

private:
    SDL_AudioDeviceID device_;
};

// Under a play script the sound keeps the script's clock: the time the clock moved on since
// the game last looked is mixed (and dropped) before it reads or changes a buffer, so the
// sounds end at the same frame in every run.
class ScriptClockSoundOutput final : public SoundOutput {
public:
    void catchUp() override {
        const u64 now = hostPlayScriptClockNs(HOST_CLOCK_PERFORMANCE_COUNTER);
        if (last_ == 0) last_ = now;
        frames_ += static_cast<f64>(now - last_) * 1e-9 * SOUND_OUTPUT_RATE;
        last_ = now;
        const u32 n = static_cast<u32>(frames_);
        frames_ -= n;
        if (n) hostSoundMix(nullptr, n);
    }

private:
    u64 last_ = 0;
    f64 frames_ = 0.0;
};

}  // namespace

SoundOutput* sdlCreateSoundOutput() {
    if (hostPlayScriptOn()) return new ScriptClockSoundOutput();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "host(sdl): cannot start SDL audio: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want = {};
    want.freq = static_cast<int>(SOUND_OUTPUT_RATE);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = sdlSoundCallback;
    SDL_AudioSpec have = {};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        std::fprintf(stderr, "host(sdl): cannot open the audio device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(device, 0);
    return new SdlSoundOutput(device);
}

f64 sdlSoundLongestLockWait() { return g_longestWait; }
void sdlSoundResetLockWait() { g_longestWait = 0.0; }
