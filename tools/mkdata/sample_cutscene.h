// The sample data set's opening cutscene: flow row 0 ("a0start" in "pak/csa/s") on level 60,
// about four seconds, streamed. The camera flies along one path, cuts to a second one half
// way, and flashes at the cut; the kit figure acts as a character with ambient and three
// directional light tracks; the last second blurs towards the end.
#pragma once
#include "datakit/cutscene.h"

#include <string>

namespace mkdata {

constexpr int SAMPLE_CUTSCENE_FRAMES = 240;
constexpr int SAMPLE_CUTSCENE_CUT = 120;  // the first frame of the second shot

datakit::CsInfoIn sampleCutsceneInfo();
datakit::CsStreamIn sampleCutsceneStream();
// Writes "pak/csa/s/a0start.pak" and its stream pak "pak/csa/s/a0start_s.raw.pak" under
// `out`. False with a message in *error.
bool writeSampleCutscene(const std::string& out, std::string* error);

}  // namespace mkdata
