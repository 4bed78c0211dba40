// The cutscene paks of flow row 0 ("a0start" in "pak/csa/s/") opened as a new level opens
// them, its record read (the animation blob registered and the stream set up), then every
// frame's camera and tracks read while the stream is serviced, and the paks closed. The
// cutscene harnesses give one of the two paks; the other is the sample's own.
#pragma once
#include "fuzz/fuzz.h"

#include "cutscene/csanim.h"
#include "cutscene/cscamera.h"
#include "cutscene/cutscene.h"
#include "game/game.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

inline std::vector<uint8_t> fuzzSampleFile(const char* path) {
    std::ifstream in(std::filesystem::path(ORVANE_FUZZ_SAMPLE) / path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

constexpr const char* FUZZ_CS_PAK = "pak/csa/s/a0start.pak";
constexpr const char* FUZZ_CS_STREAM_PAK = "pak/csa/s/a0start_s.raw.pak";

inline void fuzzCutscene(const std::vector<uint8_t>& pak, const std::vector<uint8_t>& stream) {
    fuzzPut(FUZZ_CS_PAK, pak.data(), pak.size());
    fuzzPut(FUZZ_CS_STREAM_PAK, stream.data(), stream.size());
    g_gameRunningLevel = 60;
    g_gameSetupCurrent.level = g_gameSetupCurrent.storyLevel = 60;
    g_gameSetupCurrent.flowRow = 0;
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_CUTSCENE;
    g_gameRestart = 0;
    csinfoForget();
    cutscenePakOpen();
    if (CsInfo* info = csinfoCurrent(1)) {
        const i32 frames = info->frames < 2000 ? info->frames : 2000;
        for (i32 f = -1; f <= frames; ++f) {
            info->frame = f;
            csanimStreamService();
            csCameraFrame(f);
            for (i32 a = 0; a < static_cast<i32>(info->actorCount) && a < 4; ++a)
                for (i32 t = 1; t <= 4; ++t) csTrackRecord(info, a, f, t);
        }
    }
    csanimCloseStream();
    csinfoClosePaks();
    csinfoForget();
    g_gameRunningLevel = 0;
}
