// Cutscene paks: the input as flow row 0's cutscene pak, with the sample's stream pak.
#include "fuzz/cutscene_run.h"

void fuzzOne(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> stream = fuzzSampleFile(FUZZ_CS_STREAM_PAK);
    fuzzCutscene(std::vector<uint8_t>(data, data + size), stream);
}
