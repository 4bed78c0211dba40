// The loading bar while the sample level loads: the level start's loaders present frames
// of the bar from inside the load, the bar only moves forward, and it is off once the level
// runs.
#include "boss/flow_fixture.h"

#include "core/bootprogress.h"
#include "datakit/dds.h"
#include "datakit/font.h"
#include "datakit/sample_files.h"
#include "datakit/sprites.h"
#include "host/common/host_internal.h"
#include "host/null/null_output.h"
#include "platform/win32_dl.h"
// mkdata's own sources are not in a library; the sample levels' writer is small enough to
// build into this test.
#include "mkdata/sample_level.cpp"

#include <cstring>

namespace {

// One presented frame of the bar: the lit segments and the alpha of each.
struct BarFrame {
    i32 lit = 0;  // segments drawn brighter than unlit
    u32 alpha[BOOT_SEGMENT_COUNT] = {};
    bool complete = false;  // the backing and all 23 segments were drawn
    std::string at;         // the last hook traced before the frame was presented
};

struct Seen {
    f32 x0, y0, x1, y1;
    u32 argb;
};

Seen rectOf(const NullDraw& d) {
    Seen s{};
    s.x0 = d.vertexFloat(d.firstVertex, 0);
    s.y0 = d.vertexFloat(d.firstVertex, 4);
    s.x1 = d.vertexFloat(d.firstVertex + 3, 0);
    s.y1 = d.vertexFloat(d.firstVertex + 3, 4);
    s.argb = d.vertexWord(d.firstVertex, 16);
    return s;
}

class LoadingBarFlow : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        std::string error;
        const char* src = ORVANE_SOURCE_DIR "/data/sample";
        ASSERT_TRUE(datakit::writeSampleStringTables(src, ".", &error)) << error;
        ASSERT_TRUE(datakit::writeSampleTextures(src, ".", &error)) << error;
        ASSERT_TRUE(datakit::writeSampleLevelPaks(src, ".", &error)) << error;
        ASSERT_TRUE(mkdata::writeSampleLevels(src, ".", &error)) << error;
        ASSERT_TRUE(datakit::writeSampleFonts(".", &error)) << error;
        ASSERT_TRUE(datakit::writeSampleSprites(".", &error)) << error;
        savedStep_ = frameStepF;
    }
    void TearDown() override {
        hostSetTestClock(nullptr, nullptr);
        frameStepF = savedStep_;
        FlowTest::TearDown();
    }

    // The machine's clocks as the test gives them: each reading moves them on by a
    // microsecond, and each preload hook by 25 ms, longer than the bar's redraw interval, so
    // the main preload pass's first report, which follows the last of them, must present a
    // frame whatever the machine is doing.
    static u64& fedClockNs() {
        static u64 ns = 0;
        return ns;
    }
    static u64 readFedClock(HostClockRead, void*) { return fedClockNs() += 1000; }

    // The hooks run while loading, with the number of presents made when each was reached.
    static void traceSlowly(const char* hook) {
        flowTraceCollect(hook);
        hooksAt().push_back({hook, nullOutputPresents()});
        if (std::strstr(hook, "Preload")) fedClockNs() += 25000000;
    }
    struct HookAt {
        std::string hook;
        u32 presents;
    };
    static std::vector<HookAt>& hooksAt() {
        static std::vector<HookAt> v;
        return v;
    }
    // The presents made before `hook` was first reached; -1 when it never was.
    static i64 presentsBefore(const std::string& hook) {
        for (const HookAt& h : hooksAt())
            if (h.hook == hook) return h.presents;
        return -1;
    }

    // Every frame that drew the bar (its black backing across the bar's width), read as each
    // frame ends; a bar drawn after the last present counts as a frame as well.
    static std::vector<BarFrame>& seenFrames() {
        static std::vector<BarFrame> v;
        return v;
    }
    static void watchFrames() {
        seenFrames().clear();
        nullOutputClearCalls();
        nullOutputSetFrameHook([](void*) { scanFrame(nullOutputFrameStart(), nullOutputPresents()); }, nullptr);
    }
    static std::vector<BarFrame> barFrames() {
        nullOutputSetFrameHook(nullptr, nullptr);
        scanFrame(nullOutputFrameStart(), nullOutputPresents() + 1);
        std::vector<BarFrame> frames = seenFrames();
        for (BarFrame& f : frames) {
            f.complete = true;
            for (i32 k = 0; k < BOOT_SEGMENT_COUNT; ++k) {
                if (f.alpha[k] == 0) f.complete = false;
                if (f.alpha[k] > 16) ++f.lit;
            }
        }
        return frames;
    }
    // The calls from `from` on: one frame, the `presents`-th.
    static void scanFrame(size_t from, u32 presents) {
        const BootProgressGeometry g = bootProgressGeometry(dlScreenWidth(), dlScreenHeight());
        const i32 pitch = g.segment + g.gap;
        BarFrame cur;
        bool bar = false;
        const std::vector<NullCall>& calls = nullOutputCalls();
        for (size_t i = from; i < calls.size(); ++i) {
            const NullCall& c = calls[i];
            if (c.kind != NULLCALL_DRAW) continue;
            const NullDraw& d = nullDraws()[static_cast<size_t>(c.a)];
            if (d.primitive != GFXPT_TRIANGLESTRIP || d.vertexCount != 4) continue;
            const Seen s = rectOf(d);
            if (s.x0 == g.x0 && s.y0 == g.y0 && s.x1 == g.x0 + BOOT_SEGMENT_COUNT * pitch &&
                s.argb == 0x80000000u) {
                bar = true;
                continue;
            }
            if (!bar || s.y0 != g.y0 || s.y1 != g.y0 + BOOT_SEGMENT_HEIGHT) continue;
            const i32 k = (static_cast<i32>(s.x0) - g.x0) / pitch;
            if (k < 0 || k >= BOOT_SEGMENT_COUNT || s.x0 != g.x0 + k * pitch) continue;
            cur.alpha[k] = s.argb >> 24;
        }
        if (!bar) return;
        for (const HookAt& h : hooksAt())
            if (h.presents < presents) cur.at = h.hook;
        seenFrames().push_back(cur);
    }

    f32 savedStep_ = 0.0f;
};

// The number of segments lit at the overall fraction `overall` (threshold k / 22).
i32 litAt(f32 overall) {
    i32 n = 0;
    for (i32 k = 0; k < BOOT_SEGMENT_COUNT; ++k) n += static_cast<f32>(k) / 22.0f <= overall;
    return n;
}

TEST_F(LoadingBarFlow, TheSampleLevelsLoadAdvancesTheBar) {
    // The bar as at start-up, laid out by the game's main and then for the restart of a
    // level before this one: the new level must lay it out afresh.
    bootProgressResetForTests();
    bootProgressBeginSequence(0);
    bootProgressBeginSequence(1);
    // A frame step of 60 moves each segment straight to its target and brings the glow back
    // to where it was, so every lit segment (the leading edge too) is drawn brighter than an
    // unlit one and a frame shows exactly how far the bar had got.
    frameStepF = 60.0f;
    g_bootProgress.glow = 0.0f;
    hooksAt().clear();
    fedClockNs() = 1000000000ull;
    hostSetTestClock(readFedClock, nullptr);
    lvSetTrace(traceSlowly);
    watchFrames();
    startLevel(setupFor(SAMPLE_LEVEL));
    lvSetTrace(flowTraceCollect);
    ASSERT_EQ(g_gameRunningLevel, SAMPLE_LEVEL);

    const std::vector<BarFrame> frames = barFrames();
    ASSERT_GE(frames.size(), 2u);
    for (size_t i = 0; i < frames.size(); ++i) {
        const BarFrame& f = frames[i];
        EXPECT_TRUE(f.complete) << "frame " << i;
        // a lit run from the left, nothing lit beyond it
        for (i32 k = 0; k < BOOT_SEGMENT_COUNT; ++k) {
            EXPECT_EQ(f.alpha[k] > 16, k < f.lit) << "frame " << i << " segment " << k;
            if (k < f.lit - 3) {
                EXPECT_EQ(f.alpha[k], 128u) << "frame " << i << " segment " << k;
            }
            if (k >= f.lit) {
                EXPECT_EQ(f.alpha[k], 16u) << "frame " << i << " segment " << k;
            }
        }
        if (i > 0) {
            EXPECT_GE(f.lit, frames[i - 1].lit) << "the bar went back at frame " << i << " (after " << f.at << ")";
        }
    }

    // The pak opener draws in the bar's first third from inside the level's reset, before
    // any preload hook runs; the main preload pass draws in the second third from inside the
    // passes, before the hooks that run after them.
    const f32 third = 1.0f / 3.0f;
    EXPECT_GE(presentsBefore("textPreload"), 1);
    EXPECT_LE(frames.front().lit, litAt(third));
    i32 mainPass = 0;
    for (const BarFrame& f : frames) mainPass += f.lit >= litAt(third) && f.lit <= litAt(2.0f * third);
    EXPECT_GE(mainPass, 1);
    const i64 afterPasses = presentsBefore("textReset()");
    ASSERT_GE(afterPasses, 0);
    EXPECT_EQ(static_cast<u32>(afterPasses), nullOutputPresents());
    EXPECT_LE(frames.back().lit, litAt(g_bootProgress.phaseStart[BOOT_PHASE_TEXTURES] +
                                       g_bootProgress.phaseWidth[BOOT_PHASE_TEXTURES]));

    // The last loader was the texture pass; it reported its end and switched the bar off.
    const BootProgress& b = g_bootProgress;
    EXPECT_EQ(b.phase, BOOT_PHASE_TEXTURES);
    EXPECT_FLOAT_EQ(b.lastSet, 1.0f);
    EXPECT_EQ(b.enabled, 0);

    // Running the level draws no bar.
    const BootProgress before = b;
    watchFrames();
    for (int i = 0; i < 5; ++i) bossFrame();
    EXPECT_TRUE(barFrames().empty());
    EXPECT_EQ(b.enabled, 0);
    EXPECT_EQ(b.lastDrawn, before.lastDrawn);
    EXPECT_EQ(b.overallLastDrawn, before.overallLastDrawn);
    EXPECT_EQ(std::memcmp(b.levels, before.levels, sizeof b.levels), 0);
}

}  // namespace
