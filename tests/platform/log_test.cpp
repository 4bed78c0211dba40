/*
 * Exercises the file log by calling its writers and comparing the text then found in
 * orvane_pc.log. The tests share the global g_log: a test that expects output opens the log, sets
 * g_log.enabled by hand, since opening alone does not start the output, and reads the file back.
 * Plain messages, time-stamped lines, failure reports and the adapter report go down this path,
 * and failures are echoed to stderr as well.
 */
#include "platform/win32_log.h"
#include "platform/tempdir.h"

#include "host/gfx.h"
#include "host/result.h"

#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <regex>

namespace {

class Log : public ::testing::Test {
protected:
    // Runs before dir is destroyed, so the log is closed by the time the directory object goes.
    void TearDown() override { logClose(); }
    TempDir dir;
};

TEST_F(Log, DisabledWritesNothing) {
    logPrintf("hello %d\n", 1);
    winLogWrite("x\n");
    winReportError(HR_E_FAIL, "f.cpp", 1, "call()");
    EXPECT_FALSE(std::filesystem::exists("orvane_pc.log"));
}

TEST_F(Log, OpenCreatesTheFileAndEachMessageIsAppendedAtOnce) {
    TempDir::write("orvane_pc.log", "earlier run\n");
    logOpen("orvane_pc.log", 32768);
    EXPECT_EQ(TempDir::read("orvane_pc.log"), "earlier run\n");
    logPrintf("nothing while disabled\n");
    g_log.enabled = 1;
    logPrintf("a %d\n", 1);
    // Read back with no flush or close in between, so the text must be in the file when logPrintf
    // returns.
    EXPECT_EQ(TempDir::read("orvane_pc.log"), "earlier run\na 1\n");
    logPrintf("b\n");
    EXPECT_EQ(TempDir::read("orvane_pc.log"), "earlier run\na 1\nb\n");
    logFlush();  // nothing buffered: nothing written
    EXPECT_EQ(TempDir::read("orvane_pc.log"), "earlier run\na 1\nb\n");
}

TEST_F(Log, TimeStampedLine) {
    logOpen("orvane_pc.log", 32768);
    g_log.enabled = 1;
    winLogWrite("step\n");
    std::regex line(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d: step\n)");
    EXPECT_TRUE(std::regex_match(TempDir::read("orvane_pc.log"), line)) << TempDir::read("orvane_pc.log");
}

TEST_F(Log, ErrorReportOnlyForFailures) {
    logOpen("orvane_pc.log", 32768);
    g_log.enabled = 1;
    // Success is more than HR_OK: HR_FALSE is not reported either. The code comes back unchanged
    // in both cases.
    EXPECT_EQ(winReportError(HR_OK, "win32_dl.cpp", 10, "g_dev->EndScene()"), HR_OK);
    EXPECT_EQ(winReportError(HR_FALSE, "win32_dl.cpp", 10, "g_dev->EndScene()"), HR_FALSE);
    EXPECT_EQ(TempDir::read("orvane_pc.log"), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(winReportError(HR_GFX_INVALIDCALL, "win32_dl.cpp", 12, "g_dev->EndScene()"), HR_GFX_INVALIDCALL);
    std::string debugger = testing::internal::GetCapturedStderr();
    std::string logged = TempDir::read("orvane_pc.log");
    std::regex line(R"(err: 8876086c:[^ ]+ win32_dl\.cpp:12 'g_dev->EndScene\(\)'\n)");
    EXPECT_TRUE(std::regex_match(logged, line)) << logged;
    EXPECT_NE(debugger.find(logged), std::string::npos);
}

// A report names its source file by the base name, whatever path the build gave.
TEST_F(Log, ErrorReportNamesTheBaseFileName) {
    logOpen("orvane_pc.log", 32768);
    g_log.enabled = 1;
    testing::internal::CaptureStderr();
    // Must stay directly above WIN_CHECK: the expected number is this line plus one.
    const int line = __LINE__ + 1;
    WIN_CHECK(HR_E_FAIL);
    winReportError(HR_E_FAIL, "C:\\build\\src\\win32_fx.cpp", 7, "x");
    winReportError(HR_E_FAIL, "plain.cpp", 8, "y");
    testing::internal::GetCapturedStderr();
    const std::string logged = TempDir::read("orvane_pc.log");
    EXPECT_NE(logged.find(" log_test.cpp:" + std::to_string(line) + " 'HR_E_FAIL'\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find(" win32_fx.cpp:7 'x'\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find(" plain.cpp:8 'y'\n"), std::string::npos) << logged;
    // Covers the path the compiler put in __FILE__, and holds only because error reports carry no
    // date, whose slashes would match.
    EXPECT_EQ(logged.find('/'), std::string::npos) << logged;
}

TEST_F(Log, AdapterReport) {
    logOpen("orvane_pc.log", 32768);
    g_log.enabled = 1;
    GfxAdapterIdentifier id = {};
    std::strcpy(id.driver, "drv");
    std::strcpy(id.description, "desc");
    std::strcpy(id.deviceName, "dev");
    id.driverVersionHigh = 0x00060014;
    id.driverVersionLow = 0x000A0001;
    id.vendorId = 0x10DE;
    // Day in the low byte, month in the next and year above them: 15, 3 and 7 print as 15:03:2006,
    // so the year counts from 1999.
    id.whqlLevel = (7 << 16) | (3 << 8) | 15;
    GfxCaps caps = {};
    caps.caps = 0x20000;
    caps.vertexShaderVersion = 0xFFFE0200;
    caps.pixelShaderVersion = 0xFFFF0200;
    winLogAdapterInfo(&id, &caps);
    EXPECT_EQ(TempDir::read("orvane_pc.log"),
              "----------------------------\n"
              "Driver: 'drv'\nDesc: 'desc'\nDeviceName: 'dev'\n"
              "DriverVersion: 00060014000a0001\n"
              "VendorId: 000010de\nDeviceId: 00000000\nSubSysId: 00000000\nRevision: 00000000\n"
              "WHQLLevel: 15:03:2006\n"
              "----------------------------\n"
              "Caps: 0x00020000\nCaps2: 0x00000000\nCaps3: 0x00000000\n"
              "vshader: 0xfffe0200\npshader: 0xffff0200\nvpcaps:  0x00000000\n");
    logClose();
    logOpen("orvane_pc.log", 32768);
    g_log.enabled = 1;
    id.whqlLevel = 1;
    winLogAdapterInfo(&id, &caps);
    // Opening keeps earlier text, so the first report is still in the file; hence a search and not
    // a comparison of the whole.
    EXPECT_NE(TempDir::read("orvane_pc.log").find("WHQLLevel: Not Cert\n"), std::string::npos);
}

TEST_F(Log, OverlongMessageStaysInsideTheBuffer) {
    logOpen("orvane_pc.log", 16);
    g_log.enabled = 1;
    std::string big(5000, 'x');
    logPrintf("%s", big.c_str());
    // Of 5000 characters 1039 remain: the size given to logOpen plus 1024, less one.
    EXPECT_EQ(TempDir::read("orvane_pc.log").size(), 16u + 1024u - 1u);
}

}  // namespace
