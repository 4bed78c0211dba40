// The sound module on the null sound output: game memory, a data folder of its own, the
// voices started, and the test holding the sound clock.
#pragma once
#include "core/filetest.h"

#include "boss/boss.h"
#include "camera/camera.h"
#include "datakit/sounddata.h"
#include "datakit/vorbis.h"
#include "frontend/frontend_soundopts.h"
#include "host/null/null_sound.h"
#include "openal/al.h"
#include "openal/al_sound.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/sounddefs.h"
#include "sound/soundwin32.h"

class SoundFixture : public FileFixture {
protected:
    void SetUp() override {
        FileFixture::SetUp();
        alutShutdown();
        nullSoundReset();
        *frontendSoundOptions() = {1, 1, 6, 8, 10};
        soundSetLevelLines(nullptr, 0);
        bossSetArgs(0, nullptr);
        currentCamera = nullptr;
        soundInit();
        ASSERT_EQ(g_soundStarted, 1u);
        nullSoundTakeClock();
        g_gameSetupCurrent.level = 10;
        g_gameSetupCurrent.gameMode = 2;
        soundLevelReset();
    }
    void TearDown() override {
        soundLevelEnd();
        alutShutdown();
        nullSoundReset();
        *frontendSoundOptions() = {1, 1, 6, 8, 10};
        soundSetLevelLines(nullptr, 0);
        currentCamera = nullptr;
        FileFixture::TearDown();
    }

    // A loose sample file (the definitions name it ".vag"; the game reads ".ogg").
    static std::string sample(const std::string& base, const datakit::VorbisTone& tone) {
        std::vector<u8> file = datakit::vorbisTone(tone);
        std::filesystem::create_directories("sound");
        std::ofstream("sound/" + base + ".ogg", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return "sound/" + base + ".vag";
    }
    static void writeDefs(const datakit::SoundDataWriter& w, u32 faults = datakit::SOUNDDATA_FAULT_NONE) {
        ASSERT_TRUE(w.write("sound/sounddata", faults));
    }
    // A 440 Hz mono tone at 48 kHz, full volume, as sound `id` (flags as given).
    static void oneSound(datakit::SoundDataWriter* w, i32 id, u32 flags = 0, f64 seconds = 2.0) {
        datakit::VorbisTone t;
        t.rate = 48000;
        t.seconds = seconds;
        t.frequency = 440.0;
        t.amplitude = 0.5;
        datakit::SoundDataDef d;
        d.sample = w->addSample(sample("tone" + std::to_string(id), t));
        d.flags = flags;
        d.rateCode = datakit::SOUNDDATA_RATE_48000;
        w->set(id, d);
    }
};
