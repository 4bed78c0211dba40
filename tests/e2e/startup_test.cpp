// Runs the real program, as a user would, and reads what it leaves behind.
#include "platform/tempdir.h"

#include "datakit/sample_files.h"
#include "datakit/script.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

// Every level start loads its script paks.
void writeScriptPaks() {
    std::string error;
    ASSERT_TRUE(datakit::writeScriptPaksFromFolder(ORVANE_SOURCE_DIR "/data/sample/scripts", ".", &error, true))
        << error;
}

// The boot sequence loads the string table of its language every tick.
void writeStringTables() {
    std::string error;
    ASSERT_TRUE(datakit::writeSampleStringTables(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
}

int runGame(const std::string& env, const std::string& args) {
    std::string cmd = env + " " ORVANE_BINARY " " + args + " >game.out 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Startup, NullBackendWritesTheLog) {
    TempDir dir;
    writeScriptPaks();
    writeStringTables();
    ASSERT_EQ(runGame("ORVANE_HOST=null ORVANE_QUIT_AFTER_FRAMES=5", "-log 103"), 0) << TempDir::read("game.out");
    std::string log = TempDir::read("orvane_pc.log");
    const char* expected[] = {
        "version:", "-log 103\n", "win32_main.cpp:", "settings ", "CreateInput\n", "main\n",
        "------------------------\n", "begin cpuMainInit()\n", "end cpuMainInit()\n", "Shutdown\n",
    };
    size_t at = 0;
    for (const char* e : expected) {
        size_t found = log.find(e, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << e << "\n" << log;
        at = found;
    }
    EXPECT_EQ(log.rfind("version:", 0), 0u);  // the first line
    EXPECT_NE(log.find("vb 0 "), std::string::npos);
    // the default configuration was read and written back whole by the front end's start-up
    const std::string cfg = TempDir::read("orvane.cfg");
    for (const char* key : {"hw_brightness=", "fx_particles=", "scr_width=", "scr_height=", "scr_hz=", "fx_decals=",
                            "fx_shadows=", "fx_specular=", "fx_dynlmap=", "fx_gunmodel="})
        EXPECT_NE(cfg.find(key), std::string::npos) << key << "\n" << cfg;
}

TEST(Startup, NoLogWithoutTheSwitch) {
    TempDir dir;
    writeScriptPaks();
    writeStringTables();
    ASSERT_EQ(runGame("ORVANE_HOST=null ORVANE_QUIT_AFTER_FRAMES=3", "103"), 0) << TempDir::read("game.out");
    EXPECT_FALSE(std::filesystem::exists("orvane_pc.log"));
}

TEST(Startup, LogSwitchInsideALongerWord) {
    TempDir dir;
    writeScriptPaks();
    // "x-logfile" is also the first argument, read as level 0: a story level, whose start loads
    // the language strings.
    std::string error;
    ASSERT_TRUE(datakit::writeSampleStringTables(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
    ASSERT_EQ(runGame("ORVANE_HOST=null ORVANE_QUIT_AFTER_FRAMES=2", "x-logfile"), 0);
    EXPECT_TRUE(std::filesystem::exists("orvane_pc.log"));
}

// The sdl backend in SDL's offscreen driver (no X server needed): the saved screenshot is
// the cleared screen at the configured mode.
TEST(Startup, SdlBackendSavesTheClearedScreen) {
    TempDir dir;
    writeScriptPaks();
    writeStringTables();
    TempDir::write("orvane.cfg", "scr_width=640\nscr_height=480\n");
    int rc = runGame("ORVANE_HOST=sdl SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ORVANE_QUIT_AFTER_FRAMES=5 "
                     "ORVANE_SCREENSHOT=shot.ppm",
                     "-log");
    std::string out = TempDir::read("game.out");
    if (rc != 0 && out.find("cannot") != std::string::npos && !std::filesystem::exists("shot.ppm"))
        GTEST_SKIP() << "no video driver here: " << out;
    ASSERT_EQ(rc, 0) << out;
    std::string ppm = TempDir::read("shot.ppm");
    const std::string header = "P6\n640 480\n255\n";
    ASSERT_EQ(ppm.compare(0, header.size(), header), 0) << ppm.substr(0, 20);
    ASSERT_EQ(ppm.size(), header.size() + 640u * 480u * 3u);
    for (size_t i = header.size(); i < ppm.size(); ++i) ASSERT_EQ(ppm[i], 0) << "pixel byte " << i;
}

}  // namespace
