// Every test executable looks at what the null device drew and played: the draws, the
// software pixels and the sound calls are kept from start-up on (a headless run and the
// benchmarks keep none of them). Each test starts with that recording again, whatever the
// test before it turned off, so that a suite run in one process sees what ctest's one
// process per test sees.
#include "host/null/null_output.h"
#include "host/null/null_sound.h"

#include <gtest/gtest.h>

namespace {

void recordEverything() {
    nullOutputRecord(NULL_RECORD_ALL);
    nullSoundRecord(true);
}

class RecordingAtEachStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { recordEverything(); }
};

const bool s_recording = [] {
    recordEverything();
    ::testing::UnitTest::GetInstance()->listeners().Append(new RecordingAtEachStart);
    return true;
}();

}  // namespace
