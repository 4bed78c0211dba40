// Cutscene streams: the input as flow row 0's stream pak, with the sample's cutscene pak.
#include "fuzz/cutscene_run.h"

void fuzzOne(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> pak = fuzzSampleFile(FUZZ_CS_PAK);
    fuzzCutscene(pak, std::vector<uint8_t>(data, data + size));
}
