// The audio layer on the null sound output with the test holding the clock.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/frontend_soundopts.h"
#include "host/null/null_sound.h"
#include "host/sound.h"
#include "host/win.h"
#include "openal/al.h"

// Gives each audio test a newly started layer on an emptied null output. SetUp closes any layer
// still open before it resets the output and the sound options, and only then starts the layer;
// the record is cleared last, so that tests count their own calls and not those of the start-up.
// The static helpers make sources and buffers and read back states and recorded calls.
class AlTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ORVANE_HOST", "null", 1);
        hostInit(0, nullptr);
        alutShutdown();
        nullSoundReset();
        *frontendSoundOptions() = {1, 1, 6, 8, 10};
        ASSERT_EQ(alutInit(), 1);
        nullSoundTakeClock();
        nullSoundClearCalls();
    }
    void TearDown() override {
        alutShutdown();
        nullSoundReset();
        *frontendSoundOptions() = {1, 1, 6, 8, 10};
    }

    // Stays 0 when no source could be made, because alGenSources then leaves the id alone.
    static u32 source() {
        u32 sid = 0;
        alGenSources(1, &sid);
        return sid;
    }
    static u32 buffer(i32 format, const void* data, u32 size, f32 rate) {
        u32 bid = 0;
        alGenBuffers(1, &bid);
        alBufferData(bid, format, data, size, rate);
        return bid;
    }
    static u32 buffer(i32 format, const std::vector<u8>& data, f32 rate = 0.0f) {
        return buffer(format, data.data(), static_cast<u32>(data.size()), rate);
    }
    static u32 pcm(u32 channels, u32 frames, f32 rate) {
        std::vector<i16> samples(static_cast<size_t>(frames) * channels, 1000);
        // The size is in bytes, two for each sample: 100 stereo frames are 400.
        return buffer(channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
                      static_cast<u32>(samples.size() * 2), rate);
    }
    static i32 state(u32 sid) {
        // A failed query leaves the -1, which a test can tell from a real state.
        i32 s = -1;
        alGetSourcei(sid, AL_SOURCE_STATE, &s);
        return s;
    }
    // The last call of a kind in the null record, or null.
    static const SoundCall* last(SoundCallKind kind) {
        const SoundCall* found = nullptr;
        for (const SoundCall& c : nullSoundCalls())
            if (c.kind == kind) found = &c;
        return found;
    }
};
