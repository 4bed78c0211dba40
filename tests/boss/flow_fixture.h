// Shared set-up of the game-flow tests: one null device and one run of the module start-up
// for the whole process, a fresh working folder and log per case, the names of the hooks
// the level lists call, and the begin/end lines the start sequence logs.
#pragma once
#include "platform/device_helper.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "boss/boss.h"
#include "datakit/sample_files.h"
#include "datakit/script.h"
#include "boss/sched.h"
#include "camera/camera.h"
#include "core/time.h"
#include "game/game.h"
#include "host/app.h"
#include "host/gfx.h"
#include "host/input.h"
#include "host/win.h"
#include "lv/lv.h"
#include "platform/tempdir.h"
#include "platform/win32_cfg.h"
#include "platform/win32_dl.h"
#include "platform/win32_frame.h"
#include "platform/win32_log.h"
#include "platform/win32_main.h"
#include "player/player.h"

// The sample level: a story level with a level-table row and no descriptor.
constexpr i32 SAMPLE_LEVEL = 10;

inline std::vector<std::string>& flowTrace() {
    static std::vector<std::string> trace;
    return trace;
}
inline void flowTraceCollect(const char* hook) { flowTrace().push_back(hook); }

// The module start-up's hook names, as the one run of bossMakeAll called them.
inline std::vector<std::string>& flowMakeAllTrace() {
    static std::vector<std::string> trace;
    return trace;
}

// The backend the process's one world was made on: "null", or "sdl" for a window test.
inline std::string& flowWorldHost() {
    static std::string host;
    return host;
}

// The device of the process's world, made on its backend. A test of another fixture that
// ran since may have shut the framework down (and switched the backend), leaving the world
// without a device; it is then made again, as a device creation after a loss makes it.
inline void flowWorldDevice() {
    if (appGetDevice()) return;
    setenv("ORVANE_HOST", flowWorldHost().c_str(), 1);
    hostInit(0, nullptr);
    cfgClear();
    winLoadSettings();
    g_currentMode = {g_scrWidth, g_scrHeight, g_scrHz};
    // the effect files of the source tree, so that what the frame draws reaches the device
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(ORVANE_SOURCE_DIR "/data");
    winTestCreateDevice();
    std::filesystem::current_path(here);
}

inline void flowWorld(const char* host = "null") {
    if (!flowWorldHost().empty()) {
        if (flowWorldHost() == host) flowWorldDevice();
        return;
    }
    flowWorldHost() = host;
    flowWorldDevice();
    lvSetTrace([](const char* hook) { flowMakeAllTrace().push_back(hook); });
    bossMakeAll();
    lvSetTrace(nullptr);
    timeTickStart();
}

// One frame of scripted host input, fed in before the frame runs: keys going down and up
// (console key codes), mouse motion and wheel, mouse buttons going down and up (0..3), and
// typed characters, which reach the game as WM_CHAR messages through its message callback.
// Demo files carry only the low 16 button bits, so menus are driven through the host.
struct FlowInput {
    std::vector<u8> down, up;
    i32 dx = 0, dy = 0, wheel = 0;
    std::vector<u32> buttonsDown, buttonsUp;
    std::string chars;
};

// A frame in which one key goes down, or up.
inline FlowInput flowKeyDown(u8 key) {
    FlowInput in;
    in.down = {key};
    return in;
}
inline FlowInput flowKeyUp(u8 key) {
    FlowInput in;
    in.up = {key};
    return in;
}

// The keyboard and mouse devices and the message callback, as the Win32 entry sets them up.
inline void flowInputDevices() {
    static bool made = false;
    if (made) return;
    made = true;
    appSetCallbackMsgProc(winMsgProc);
    CreateInput();
}

inline void flowInputApply(const FlowInput& in) {
    flowInputDevices();
    for (u8 k : in.down) inputKeyEvent(k, true);
    for (u8 k : in.up) inputKeyEvent(k, false);
    if (in.dx || in.dy || in.wheel) inputMouseMotion(in.dx, in.dy, in.wheel);
    for (u32 b : in.buttonsDown) inputMouseButton(b, true);
    for (u32 b : in.buttonsUp) inputMouseButton(b, false);
    for (char c : in.chars) hostPostMessage(appGetWindow(), WM_CHAR, static_cast<u8>(c), 1);
    HostMsg msg;
    while (hostPeekMessage(&msg, true)) hostDispatchMessage(&msg);
}

struct LogStep {
    std::string file, what, name;
    bool operator==(const LogStep&) const = default;
};

class FlowTest : public ::testing::Test {
public:
    static GameSetup setupFor(i32 level) {
        GameSetup s;
        gameSetupDefaults(&s);
        s.level = level;
        s.playerCount = s.playerCount2 = 1;
        if (level == LEVEL_BOOT) s.gameMode = 1;
        return s;
    }

    // The boot sequence loads the string table of its language every tick.
    static void writeSampleStrings() {
        std::string error;
        ASSERT_TRUE(datakit::writeSampleStringTables(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
    }

protected:
    // The backend the test's world is made on.
    virtual const char* worldHost() const { return "null"; }
    void SetUp() override {
        // Every level start loads its script paks.
        std::string error;
        ASSERT_TRUE(datakit::writeScriptPaksFromFolder(ORVANE_SOURCE_DIR "/data/sample/scripts", ".", &error, true))
            << error;
        flowWorld(worldHost());
        if (flowWorldHost() != worldHost())
            GTEST_SKIP() << "this process's world runs on the " << flowWorldHost() << " backend; run the test alone, as ctest does";
        logOpen("orvane_pc.log", 32768);
        g_log.enabled = 1;
        flowTrace().clear();
        lvSetTrace(flowTraceCollect);
        gameFlowDisable();
        g_gameLevelChange = 0;
        g_gameRestart = 0;
        g_gamePlayMode = PLAYMODE_NORMAL;
        g_gameRetryFromCheckpoint = 0;
        g_gamePendingEnd = 0;
        inputReset();
    }
    void TearDown() override {
        lvSetTrace(nullptr);
        if (running_) endLevel(false);
        logClose();
    }

    // Ends the running level (as the frame driver's state 2 does) and starts `setup` on the
    // reset path.
    void startLevel(const GameSetup& setup) {
        if (running_) endLevel(false);
        g_gameSetupPending = setup;
        g_gameRestart = 0;
        cpuMainInit();
        running_ = true;
    }
    void endLevel(bool restart) {
        g_gameRestart = restart ? 1 : 0;
        cpuMainEnd();
        running_ = false;
    }
    void restartLevel() {
        endLevel(true);
        cpuMainInit();
        running_ = true;
    }

    // Runs one frame per entry: its input, a game tick of exactly 1/60 s, bossFrame.
    void runFrames(const std::vector<FlowInput>& script) {
        for (const FlowInput& in : script) {
            flowInputApply(in);
            timeTickApply(1.0 / 60.0, false, false);
            bossFrame();
            // The frame ends with a present, as the application's loop ends it: the null
            // output then keeps this frame and the one before, not every frame of the run.
            dlPresent();
        }
    }
    void runFrames(int n) { runFrames(std::vector<FlowInput>(static_cast<size_t>(n))); }

    // The begin and end lines of the log, in order.
    static std::vector<LogStep> logSteps() {
        logFlush();
        std::vector<LogStep> steps;
        std::istringstream in(TempDir::read("orvane_pc.log"));
        std::string line;
        while (std::getline(in, line)) {
            for (const char* file : {"sched:", "lvQ7:"}) {
                size_t at = line.find(std::string(": ") + file);
                if (at == std::string::npos) continue;
                std::istringstream words(line.substr(at + 2));
                std::string where, what, name;
                words >> where >> what >> name;
                steps.push_back({where.substr(0, where.find(':')), what, name});
            }
        }
        return steps;
    }
    // The names of the begin lines of one file.
    static std::vector<std::string> begun(const std::vector<LogStep>& steps, const std::string& file) {
        std::vector<std::string> names;
        for (const LogStep& s : steps)
            if (s.file == file && s.what == "begin") names.push_back(s.name);
        return names;
    }
    // The hooks traced from the first `from` on, up to (not including) `to`.
    static std::vector<std::string> traced(const std::string& from = "", const std::string& to = "") {
        std::vector<std::string> out;
        bool on = from.empty();
        for (const std::string& h : flowTrace()) {
            if (!on && h == from) on = true;
            else if (on && !to.empty() && h == to) break;
            if (on) out.push_back(h);
        }
        return out;
    }
    static int count(const std::string& hook) {
        int n = 0;
        for (const std::string& h : flowTrace()) n += h == hook;
        return n;
    }

    TempDir dir;
    bool running_ = false;
};
