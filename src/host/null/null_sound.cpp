/*
 * Plays the sound device of the null backend from one global state that the output object and the
 * free functions share. Time reaches the mixer by two ways, catchUp measuring the monotonic clock
 * and nullSoundAdvance taking a given span, and both end in nullSoundMixFrames. Taking the clock
 * shuts the first way and makes the second keep its samples. Injected failures wait in the state
 * until an attempt uses them up.
 */
#include "host/null/null_sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

struct NullSoundState {
    std::vector<SoundCall> calls;
    std::vector<i16> capture;
    bool clockTaken = false;
    f64 carry = 0.0;           // frames not yet mixed, below one
    f64 pumpStep = 0.0;
    std::chrono::steady_clock::time_point last;
    u32 failDevice = 0;
    bool failBuffer = false, failLock = false, failFrequency = false;
    u32 duplicateCountdown = 0;  // 0: no duplicate fails
    u32 minRate = 100, maxRate = 200000;
    bool open = false;
};

NullSoundState g_null;
bool g_record = false;  // kept over nullSoundReset: the test executables ask once

// The carry keeps rounding from losing time: two spans of 100.6 frames mix 100, then 101 (0.6 +
// 100.6 = 101.2), and about 0.2 stays for the next.
void nullSoundMixFrames(f64 frames, bool keep) {
    frames += g_null.carry;
    u32 n = static_cast<u32>(std::floor(frames));
    g_null.carry = frames - n;
    if (n == 0) return;
    if (keep) {
        size_t at = g_null.capture.size();
        g_null.capture.resize(at + 2 * static_cast<size_t>(n));
        // The pointer is taken after the resize, which may move the storage; the offset counts
        // samples, two per frame.
        hostSoundMix(g_null.capture.data() + at, n);
    } else {
        hostSoundMix(nullptr, n);
    }
}

class NullSoundOutput final : public SoundOutput {
public:
    NullSoundOutput() {
        g_null.open = true;
        g_null.last = std::chrono::steady_clock::now();
    }
    ~NullSoundOutput() override { g_null.open = false; }

    void catchUp() override {
        if (g_null.clockTaken) return;
        auto now = std::chrono::steady_clock::now();
        f64 seconds = std::chrono::duration<f64>(now - g_null.last).count();
        // Moves on by the whole span even when the mix below is cut: after a 25 second stop 10
        // seconds are mixed and 15 dropped, not owed.
        g_null.last = now;
        // A long stop (a debugger, a slow machine) is not mixed through frame by frame.
        nullSoundMixFrames(std::min(seconds, 10.0) * SOUND_OUTPUT_RATE, false);
    }
    void record(const SoundCall& call) override {
        if (g_record) g_null.calls.push_back(call);
    }
    bool fails(SoundFailPoint point) override {
        bool* flag = nullptr;
        switch (point) {
        case SOUNDFAIL_BUFFER: flag = &g_null.failBuffer; break;
        case SOUNDFAIL_LOCK: flag = &g_null.failLock; break;
        case SOUNDFAIL_FREQUENCY: flag = &g_null.failFrequency; break;
        case SOUNDFAIL_DUPLICATE:
            if (g_null.duplicateCountdown == 0) return false;
            // Set to 3, the count goes 2, 1, 0 and the third duplicate fails; at 0 the later ones
            // pass.
            return --g_null.duplicateCountdown == 0;
        }
        // Reading a flag clears it, so one request fails one attempt.
        bool hit = *flag;
        *flag = false;
        return hit;
    }
    void caps(u32* minRate, u32* maxRate) override {
        *minRate = g_null.minRate;
        *maxRate = g_null.maxRate;
    }
};

}  // namespace

SoundOutput* nullCreateSoundOutput() {
    if (g_null.failDevice > 0) {
        --g_null.failDevice;
        return nullptr;
    }
    return new NullSoundOutput();
}

void nullSoundPump() {
    if (g_null.pumpStep > 0.0) nullSoundAdvance(g_null.pumpStep);
}

void nullSoundRecord(bool on) { g_record = on; }
const std::vector<SoundCall>& nullSoundCalls() { return g_null.calls; }
void nullSoundClearCalls() { g_null.calls.clear(); }
u32 nullSoundCount(SoundCallKind kind) {
    return static_cast<u32>(std::count_if(g_null.calls.begin(), g_null.calls.end(),
                                          [kind](const SoundCall& c) { return c.kind == kind; }));
}
bool nullSoundDeviceOpen() { return g_null.open; }

void nullSoundTakeClock() {
    g_null.clockTaken = true;
    // A fraction left by the monotonic clock would make a test's first advance vary by a frame
    // between runs.
    g_null.carry = 0.0;
}

void nullSoundReleaseClock() {
    g_null.clockTaken = false;
    // Restarts the measure here, so the time the test held the clock is not mixed by the next
    // catchUp.
    g_null.last = std::chrono::steady_clock::now();
}

void nullSoundAdvance(f64 seconds) {
    if (seconds <= 0.0) return;
    if (!g_null.open) return;
    // With the clock free, this span comes on top of what catchUp measures, as the last time is
    // not moved.
    nullSoundMixFrames(seconds * SOUND_OUTPUT_RATE, g_null.clockTaken);
}

void nullSoundSetPumpStep(f64 seconds) { g_null.pumpStep = seconds; }
const std::vector<i16>& nullSoundCapture() { return g_null.capture; }
void nullSoundClearCapture() { g_null.capture.clear(); }

void nullSoundFailDevice(u32 times) { g_null.failDevice = times; }
void nullSoundFailBuffer() { g_null.failBuffer = true; }
void nullSoundFailDuplicate(u32 k) { g_null.duplicateCountdown = k; }
void nullSoundFailLock() { g_null.failLock = true; }
void nullSoundFailFrequency() { g_null.failFrequency = true; }
void nullSoundSetRates(u32 minRate, u32 maxRate) {
    g_null.minRate = minRate;
    g_null.maxRate = maxRate;
}

void nullSoundReset() {
    bool open = g_null.open;
    g_null = NullSoundState();
    // An output may outlive the reset, and only its constructor sets this flag.
    g_null.open = open;
    g_null.last = std::chrono::steady_clock::now();
}
