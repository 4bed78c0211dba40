// Every test executable looks at what the null device drew and played: the draws, the
// software pixels and the sound calls are kept from start-up on (a headless run and the
// benchmarks keep none of them).
#include "host/null/null_output.h"
#include "host/null/null_sound.h"

namespace {
const bool s_recording = [] {
    nullOutputRecord(NULL_RECORD_ALL);
    nullSoundRecord(true);
    return true;
}();
}  // namespace
