#include "platform/win32_resman.h"
#include "platform/win32_timer.h"
#include "platform/tempdir.h"

#include "host/gfx.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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
    TempDir::write("registry.txt", "HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\\~MHz=2000\n");
    EXPECT_DOUBLE_EQ(cpuFrequency(), 2000000000.0);
}

TEST(Timer, CalibratedFrequencyIsPlausible) {
    TempDir dir;  // no registry value
    double f = cpuFrequency();
    EXPECT_GT(f, 1e8);
    EXPECT_LT(f, 1e11);
}

TEST(Timer, WaitsAndMeasures) {
    Timer t;
    TimerInit(&t);
    EXPECT_GT(t.ticksPerSecond, 0.0);
    TimerWait(&t, 0.02f);
    EXPECT_GE(t.last, 0.02);
    EXPECT_GE(t.elapsed, 0.02);
    EXPECT_LT(t.elapsed, 5.0);  // generous: the machine may be busy
    double before = t.last;
    TimerWait(&t, 0.0f);
    TimerWait(&t, 0.0f);  // only measures the time since the previous reading
    EXPECT_GE(t.last, before);
    EXPECT_LT(t.elapsed, 5.0);
    TimerWait(&t, -1.0f);
    EXPECT_GE(t.elapsed, 0.0);
}

TEST(Timer, PerformanceCounterWithoutTimeStampCounter) {
    setenv("ORVANE_CPU_NO_TSC", "1", 1);
    Timer t;
    TimerInit(&t);
    unsetenv("ORVANE_CPU_NO_TSC");
    EXPECT_EQ(t.useTsc, 0u);
    EXPECT_EQ(t.tickCountAtInit, 0u);
    EXPECT_EQ(t.tscAtInit, 0u);
    EXPECT_GT(t.ticksPerSecond, 0.0);
    TimerWait(&t, 0.01f);
    EXPECT_GE(t.elapsed, 0.01);
}

}  // namespace
