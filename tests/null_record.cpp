// Every test executable looks at what the null device drew: the draws and the software
// pixels are kept from start-up on (a headless run and the benchmarks keep neither).
#include "host/null/null_output.h"

namespace {
const bool s_recording = [] {
    nullOutputRecord(NULL_RECORD_ALL);
    return true;
}();
}  // namespace
