#include "platform/win32_resman.h"
#include "platform/win32_timer.h"
#include "platform/tempdir.h"

#include "datakit/config.h"

#include "host/gfx.h"
#include "platform/win32_log.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

// The processor speed in MHz as the registry gives it, in the current folder.
void writeCpuSpeed(int mhz) {
    ASSERT_TRUE(datakit::writeRegistry(
        "registry.txt", {{"HKLM", "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz", std::to_string(mhz)}}));
}

std::vector<int> g_released;

class Tracked : public GfxUnknown {
public:
    explicit Tracked(int id) : id_(id) {}
private:
    ~Tracked() override { g_released.push_back(id_); }
    int id_;
};

TEST(Resman, ReleasesInOrderAndRefusesADuplicate) {
    g_released.clear();
    resmanClean();  // an empty list: nothing happens
    EXPECT_TRUE(g_released.empty());
    auto* a = new Tracked(1);
    auto* b = new Tracked(2);
    resmanRegister(a);
    resmanRegister(b);
    resmanRegister(a);  // already listed: one reference must not be released twice
    EXPECT_EQ(resmanCount(), 2);
    resmanClean();
    EXPECT_EQ(g_released, (std::vector<int>{1, 2}));
    EXPECT_EQ(resmanCount(), 0);
    resmanClean();
    EXPECT_EQ(g_released.size(), 2u);
}

TEST(Timer, RegistrySpeedAvoidsCalibration) {
    TempDir dir;
    writeCpuSpeed(2000);
    EXPECT_DOUBLE_EQ(cpuFrequency(), 2000000000.0);
}

TEST(Timer, CalibratedFrequencyIsPlausible) {
    TempDir dir;  // no registry value
    double f = cpuFrequency();
    EXPECT_GT(f, 1e8);
    EXPECT_LT(f, 1e11);
}

TEST(Timer, WaitsAndMeasures) {
    TempDir dir;
    Timer t;
    TimerInit(&t);
    EXPECT_GT(t.ticksPerSecond, 0.0);
    EXPECT_GT(t.start, 0.0);
    TimerWait(&t, 0.02f);
    EXPECT_GE(t.last, 0.02);
    EXPECT_GE(t.elapsed, 0.02);
    // Waits of 0 only measure: the elapsed time is the time between the two readings.
    TimerWait(&t, 0.0f);
    double first = t.last;
    TimerWait(&t, 0.0f);
    EXPECT_GE(t.last, first);
    EXPECT_DOUBLE_EQ(t.elapsed, t.last - first);
    TimerWait(&t, -1.0f);
    EXPECT_GE(t.elapsed, 0.0);
    // A wait counts from the last reading, not from the call.
    double previous = t.last;
    TimerWait(&t, 0.01f);
    EXPECT_GE(t.last - previous, 0.01);
    EXPECT_DOUBLE_EQ(t.elapsed, t.last - previous);
}

TEST(Timer, TimeStampCounterAtTheRegistrySpeed) {
    TempDir dir;
    writeCpuSpeed(2000);
    unsetenv("ORVANE_CPU_NO_TSC");
    logOpen("orvane_pc.log", 32768);
    g_log.enabled = 1;
    Timer t;
    TimerInit(&t);
    logClose();
    EXPECT_EQ(t.useTsc, 1u);
    EXPECT_DOUBLE_EQ(t.ticksPerSecond, 2000000000.0);
    EXPECT_NE(t.tscAtInit, 0u);
    std::string log = TempDir::read("orvane_pc.log");
    EXPECT_NE(log.find(": TimerInit\n"), std::string::npos) << log;
    std::regex line(R"(: using rdtsc (-?\d+)\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, line)) << log;
    // the low 32 bits of the counter at initialisation, as a signed number
    EXPECT_EQ(std::stol(m[1].str()), static_cast<long>(static_cast<i32>(static_cast<u32>(t.tscAtInit))));
}

TEST(Timer, PerformanceCounterWithoutTimeStampCounter) {
    TempDir dir;
    logOpen("orvane_pc.log", 32768);
    g_log.enabled = 1;
    setenv("ORVANE_CPU_NO_TSC", "1", 1);
    Timer t;
    TimerInit(&t);
    unsetenv("ORVANE_CPU_NO_TSC");
    logClose();
    EXPECT_EQ(t.useTsc, 0u);
    EXPECT_EQ(t.tickCountAtInit, 0u);
    EXPECT_EQ(t.tscAtInit, 0u);
    EXPECT_GT(t.ticksPerSecond, 0.0);
    EXPECT_NE(TempDir::read("orvane_pc.log").find(": using QueryPerformanceCounter\n"), std::string::npos);
    TimerWait(&t, 0.01f);
    EXPECT_GE(t.elapsed, 0.01);
}

}  // namespace
