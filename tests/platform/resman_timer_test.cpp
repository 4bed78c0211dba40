#include "platform/win32_resman.h"
#include "platform/win32_timer.h"
#include "platform/tempdir.h"

#include "datakit/config.h"

#include "host/common/host_internal.h"
#include "host/gfx.h"
#include "platform/win32_log.h"

#include <gtest/gtest.h>
#include <cmath>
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

// Counts its references as a device object does; destroyed when the last one goes.
class Tracked : public GfxUnknown {
public:
    explicit Tracked(int id) : id_(id) {}
private:
    ~Tracked() override { g_released.push_back(id_); }
    int id_;
};

TEST(Resman, ReleasesEveryRegisteredReferenceInOrder) {
    g_released.clear();
    resmanClean();  // an empty list: nothing happens
    EXPECT_TRUE(g_released.empty());
    auto* a = new Tracked(1);
    auto* b = new Tracked(2);
    a->AddRef();  // the caller hands two references of a to the list
    resmanRegister(a);
    resmanRegister(b);
    resmanRegister(a);
    resmanRegister(nullptr);
    EXPECT_EQ(resmanCount(), 3);
    resmanClean();
    // b goes at its one release; a only at its second, the last in the list.
    EXPECT_EQ(g_released, (std::vector<int>{2, 1}));
    EXPECT_EQ(resmanCount(), 0);
    resmanClean();
    EXPECT_EQ(g_released.size(), 2u);
}

TEST(Timer, RegistrySpeedAvoidsCalibration) {
    TempDir dir;
    writeCpuSpeed(2000);
    EXPECT_DOUBLE_EQ(cpuFrequency(), 2000000000.0);
}

// Without a line in the file the host answers the speed from one measurement per run, in
// whole MHz; a value that cannot be read calibrates instead.
TEST(Timer, SpeedFromTheHostOrCalibrated) {
    TempDir dir;
    const double host = cpuFrequency();
    EXPECT_GT(host, 1e8);
    EXPECT_LT(host, 1e11);
    EXPECT_EQ(std::fmod(host, 1e6), 0.0);
    EXPECT_EQ(cpuFrequency(), host);
    ASSERT_TRUE(datakit::writeRegistry(
        "registry.txt", {{"HKLM", "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz", "fast"}}));
    const double calibrated = cpuFrequency();
    EXPECT_GT(calibrated, host * 0.9);
    EXPECT_LT(calibrated, host * 1.1);
}

// A registry speed of 0 calibrates: against a clock that moves 1 ms a read the counter, at
// the test clock's 1,500 MHz, measures exactly that speed, and the timer's readings are finite.
TEST(Timer, ZeroRegistrySpeedCalibrates) {
    TempDir dir;
    struct StepClock {
        u64 ns = 0;
        static u64 read(HostClockRead, void* user) { return static_cast<StepClock*>(user)->ns += 1000000; }
    } clock;
    writeCpuSpeed(1500);
    hostSetTestClock(StepClock::read, &clock);  // the counter's speed under the test clock
    writeCpuSpeed(0);
    EXPECT_DOUBLE_EQ(cpuFrequency(), 1500000000.0);
    unsetenv("ORVANE_CPU_NO_TSC");
    Timer t;
    TimerInit(&t);
    EXPECT_DOUBLE_EQ(t.ticksPerSecond, 1500000000.0);
    TimerWait(&t, 0.0f);
    EXPECT_TRUE(std::isfinite(t.last));
    EXPECT_GT(t.elapsed, 0.0);
    hostSetTestClock(nullptr, nullptr);
}

// A scripted clock: each counter read takes the next time of the script; past its end the
// clock moves on by 1 ms a read, so that a wait that misreads the script still ends.
struct ScriptedClock {
    std::vector<u64> ns;
    size_t next = 0;
    u64 now = 0;
    static u64 read(HostClockRead which, void* user) {
        auto* c = static_cast<ScriptedClock*>(user);
        if (which == HOST_CLOCK_TICK_COUNT) return c->now;
        c->now = c->next < c->ns.size() ? c->ns[c->next++] : c->now + 1000000;
        return c->now;
    }
};

constexpr u64 MS = 1000000;

TEST(Timer, CounterThatStepsBackwardsNeitherHangsTheWaitNorGoesNegative) {
    for (bool tsc : {true, false}) {
        SCOPED_TRACE(tsc ? "time-stamp counter" : "performance counter");
        TempDir dir;
        writeCpuSpeed(2000);
        if (tsc) unsetenv("ORVANE_CPU_NO_TSC");
        else setenv("ORVANE_CPU_NO_TSC", "1", 1);
        ScriptedClock clock;
        clock.ns = {1000 * MS, 1000 * MS, 1100 * MS};
        hostSetTestClock(ScriptedClock::read, &clock);
        Timer t;
        TimerInit(&t);
        clock.next = 2;  // the performance counter is read once at init, the other twice
        TimerWait(&t, 0.0f);
        EXPECT_NEAR(t.elapsed, 0.1, 1e-9);

        // Half a second back, then forwards in steps of 20 ms: the step back counts as no
        // time, and the wait ends once 50 ms have passed after it.
        clock.ns = {600 * MS, 620 * MS, 640 * MS, 660 * MS};
        clock.next = 0;
        TimerWait(&t, 0.05f);
        EXPECT_EQ(clock.next, 4u) << "the wait ended on the wrong reading";
        EXPECT_NEAR(t.elapsed, 0.06, 1e-9);
        EXPECT_NEAR(t.last, -0.34, 1e-9);

        // A wait of 0 returns at once; a step back measures no time.
        clock.ns = {500 * MS, 700 * MS};
        clock.next = 0;
        TimerWait(&t, 0.0f);
        EXPECT_EQ(clock.next, 1u);
        EXPECT_EQ(t.elapsed, 0.0);
        TimerWait(&t, 0.0f);
        EXPECT_NEAR(t.elapsed, 0.2, 1e-9);
        hostSetTestClock(nullptr, nullptr);
        unsetenv("ORVANE_CPU_NO_TSC");
    }
}

TEST(Timer, WaitsAndMeasures) {
    TempDir dir;
    Timer t;
    TimerInit(&t);
    EXPECT_GT(t.ticksPerSecond, 0.0);
    EXPECT_GT(t.start, 0.0);
    TimerWait(&t, 0.02f);
    EXPECT_GE(t.last, f64(0.02f));  // the wait counts to the float it is given
    EXPECT_GE(t.elapsed, f64(0.02f));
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
    EXPECT_GE(t.elapsed, f64(0.01f));  // the wait counts to the float it is given
}

}  // namespace
