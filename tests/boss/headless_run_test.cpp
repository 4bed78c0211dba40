// A long headless run: the sample level on the null device for 20,000 frames, the frame
// limiter stepped through by a test clock, keeps the memory it had after 2,000.
#include "boss/flow_fixture.h"

#include "datakit/font.h"
#include "datakit/sample_files.h"
#include "datakit/sprites.h"
#include "host/common/host_internal.h"
#include "host/null/null_output.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>

namespace {

// What the process holds of the C heap, in KiB: the main arena and the blocks mapped on
// their own. (Its resident size would also count game memory touched for the first time,
// which the game buffer bounds and large pages make jump by 2 MB.)
long heapKiB() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>((m.arena + m.hblkhd) / 1024);
}

// Every reading of the frame timer's counter is 1/60 s after the one before.
struct SteppedClock {
    u64 ns = 1000000000ull;
    static u64 read(HostClockRead which, void* user) {
        auto* c = static_cast<SteppedClock*>(user);
        if (which == HOST_CLOCK_TIME_STAMP_COUNTER) c->ns += 16666667;
        return c->ns;
    }
};

using HeadlessRun = FlowTest;

TEST_F(HeadlessRun, TwentyThousandFramesKeepTheirMemory) {
    std::string error;
    const char* src = ORVANE_SOURCE_DIR "/data/sample";
    ASSERT_TRUE(datakit::writeSampleStringTables(src, ".", &error)) << error;
    ASSERT_TRUE(datakit::writeSampleTextures(src, ".", &error)) << error;
    ASSERT_TRUE(datakit::writeSampleLevelPaks(src, ".", &error)) << error;
    ASSERT_TRUE(datakit::writeSampleFonts(".", &error)) << error;
    ASSERT_TRUE(datakit::writeSampleSprites(".", &error)) << error;
    startLevel(setupFor(SAMPLE_LEVEL));
    ASSERT_EQ(g_gameRunningLevel, SAMPLE_LEVEL);
    lvSetTrace(nullptr);  // the fixture's trace of every hook would grow with each frame

    unsetenv("ORVANE_CPU_NO_TSC");
    SteppedClock clock;
    hostSetTestClock(SteppedClock::read, &clock);
    nullOutputClearCalls();
    const i32 savedState = g_frameState;
    g_frameState = 1;  // the frame driver runs frames of the level started above
    long after2000 = 0;
    u32 frames = 0;
    for (; frames < 20000 && g_frameState == 1; ++frames) {
        appRender3DEnvironment();
        if (frames + 1 == 2000) after2000 = heapKiB();
    }
    const long after20000 = heapKiB();
    hostSetTestClock(nullptr, nullptr);
    g_frameState = savedState;
    ASSERT_EQ(frames, 20000u) << "the level ended";
    EXPECT_EQ(frameStep, 1);
    EXPECT_EQ(nullOutputPresents(), 20000u);
    ASSERT_GT(after2000, 0);
    EXPECT_LT(after20000 - after2000, 1024) << after2000 << " KiB after 2,000 frames, " << after20000
                                            << " KiB after 20,000";
}

}  // namespace
