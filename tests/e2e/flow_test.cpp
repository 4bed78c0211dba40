// Runs the real program through a chain of levels and reads the order of the log.
#include "platform/tempdir.h"
#include "e2e/sample_run.h"

#include "datakit/datakit.h"
#include "datakit/sample_files.h"
#include "datakit/script.h"
// mkdata's own sources are not in a library; the sample levels' writer is small enough to
// build into this test.
#include "mkdata/sample_level.cpp"
#include "mkdata/sample_leveldata.cpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Every level start loads its script paks.
void writeScriptPaks() {
    std::string error;
    ASSERT_TRUE(datakit::writeScriptPaksFromFolder(ORVANE_SOURCE_DIR "/data/sample/scripts", ".", &error, true))
        << error;
}

int runGame(const std::string& env, const std::string& args) {
    std::string cmd = env + " " ORVANE_BINARY " " + args + " >game.out 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The level paks are malformed on purpose: the pak layer names each one in the log when a
// level opens it, which shows which level started when.
void writeLevelMarkers(const std::vector<std::string>& paks) {
    for (const std::string& p : paks) ASSERT_TRUE(datakit::writeText(p, "not a pak"));
}
std::string opened(const std::string& pak) { return "\"" + pak + "\" is not a valid pak"; }

void writeStringTables() {
    std::string error;
    ASSERT_TRUE(datakit::writeSampleStringTables(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
}

int occurrences(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// The step names of the "sched" begin lines, from the first line that contains `from`.
std::vector<std::string> schedSteps(const std::string& log, size_t from, size_t to = std::string::npos) {
    std::vector<std::string> steps;
    std::istringstream in(log.substr(from, to == std::string::npos ? std::string::npos : to - from));
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find(": sched:");
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + 2));
        std::string where, what, name;
        words >> where >> what >> name;
        if (what == "begin") steps.push_back(name);
    }
    return steps;
}

const std::vector<std::string> NEW_LEVEL = {
    "profileReset()", "memReset()", "memDynamicReset()", "memstreamblockReset()", "streamanimReset()",
    "gameReset()", "lvResetBefore()", "lvPreload()", "bootIconEnd()", "preloadExec()", "soundPreload()",
    "bgPreloadTextures()", "preloadPass2Exec()", "lvResetAfter()", "lvLevelSetupReset()",
    "lvRecalcSpecialWallsInLevel()", "gameResetAfter()", "bgStreamLoadLevelStart()", "propCreateProps()",
    "timeTickEnd()", "rtcInit()", "timeTickStart()", "netSpawnCharacters()", "bgStreamBlockPrecacheLevel()",
};
const std::vector<std::string> RESTART = {
    "profileRestart()", "memRestart()", "memDynamicRestart()", "memstreamblockRestart()", "streamanimRestart()",
    "gameRestart()", "lvRestartBefore()", "lvRestartAfter()", "lvLevelSetupRestart()",
    "lvRecalcSpecialWallsInLevel()", "gameResetAfter()", "bgStreamLoadLevelStart()", "propCreateProps()",
    "timeTickEnd()", "rtcInit()", "timeTickStart()", "netSpawnCharacters()", "bgStreamBlockPrecacheLevel()",
};

const std::vector<std::string> CHAIN_PAKS = {"pak/arcade/l_103.pak", "pak/arcade/l_101.pak"};
// The boot sequence's screens last at most 7 s each and cannot be skipped without a key.
const char* const BOOT_FRAMES = "1000";

// Boot sequence -> its movies, notice and logo -> the front-end menus, which run to the end.
void expectBootChain(const std::string& log) {
    expectInOrder(log, {"begin cpuMainInit()", opened(CHAIN_PAKS[0]), "lvQ7:", "begin memdbReset(MEMDB_FRONTEND)",
                        "begin loadingReset()", "end cpuMainInit()", "begin resmanClean()", "begin cpuMainEnd()",
                        "begin cpuMainInit()", opened(CHAIN_PAKS[1]), "end cpuMainInit()", "Shutdown\n"});
    for (const std::string& p : CHAIN_PAKS) EXPECT_EQ(occurrences(log, opened(p)), 1) << p;
    EXPECT_EQ(occurrences(log, "begin cpuMainInit()"), 2);
    EXPECT_EQ(log.find("profileRestart()"), std::string::npos);
    // every start ran the new-level sequence in its order
    size_t at = 0;
    for (int i = 0; i < 2; ++i) {
        at = log.find("begin cpuMainInit()", at);
        ASSERT_NE(at, std::string::npos);
        size_t end = log.find("end cpuMainInit()", at);
        EXPECT_EQ(schedSteps(log, at, end), NEW_LEVEL) << "start " << i;
        at = end;
    }
    // the menus ran until the program ended: no level start after theirs
    EXPECT_EQ(log.find("begin cpuMainInit()", at), std::string::npos);
}

TEST(Flow, NullBackendBootsIntoTheMenus) {
    TempDir dir;
    writeScriptPaks();
    writeStringTables();
    writeLevelMarkers(CHAIN_PAKS);
    ASSERT_EQ(runGame(std::string("ORVANE_HOST=null ORVANE_QUIT_AFTER_FRAMES=") + BOOT_FRAMES, "-log"), 0)
        << TempDir::read("game.out");
    expectBootChain(TempDir::read("orvane_pc.log"));
}

TEST(Flow, RetryAfterTheOpeningCutsceneTakesTheRestartPath) {
    TempDir dir;
    writeScriptPaks();
    writeStringTables();
    writeLevelMarkers({"pak/story/l_60_st.pak"});
    ASSERT_EQ(runGame("ORVANE_HOST=null ORVANE_QUIT_AFTER_FRAMES=40", "-gameflow -log"), 0)
        << TempDir::read("game.out");
    std::string log = TempDir::read("orvane_pc.log");
    // the first progression level is loaded once, for its opening cutscene; when the cutscene
    // ends the level is retried without being loaded again
    EXPECT_EQ(occurrences(log, opened("pak/story/l_60_st.pak")), 1) << log;
    expectInOrder(log, {"begin cpuMainInit()", opened("pak/story/l_60_st.pak"), "end cpuMainInit()",
                        "begin cpuMainEnd()", "end cpuMainEnd()", "begin cpuMainInit()", "begin profileRestart()",
                        "end cpuMainInit()"});
    EXPECT_EQ(log.find("resmanClean()"), std::string::npos);  // a restart keeps the level's resources
    size_t second = log.find("begin cpuMainInit()", log.find("end cpuMainInit()"));
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(schedSteps(log, second, log.find("end cpuMainInit()", second)), RESTART);
    EXPECT_EQ(log.find("lvPreload()", second), std::string::npos);
}

TEST(Flow, SampleLevelStartsFromTheSampleDataSet) {
    TempDir dir;
    writeScriptPaks();
    writeStringTables();
    std::string error;
    ASSERT_TRUE(mkdata::writeSampleLevels(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
    for (const std::string& p : mkdata::sampleLevelPaks(10)) EXPECT_TRUE(std::filesystem::exists(p)) << p;
    for (const std::string& f : mkdata::sampleLevelFolders(10)) EXPECT_TRUE(std::filesystem::is_directory(f)) << f;
    ASSERT_TRUE(mkdata::writeSampleLevelData(".", &error)) << error;
    ASSERT_EQ(runGame("ORVANE_HOST=null ORVANE_QUIT_AFTER_FRAMES=20", "10 -log"), 0) << TempDir::read("game.out");
    std::string log = TempDir::read("orvane_pc.log");
    EXPECT_EQ(log.find("is not a valid pak"), std::string::npos) << log;  // the written paks open
    // its descriptor image and level data file were read and passed their checks
    EXPECT_EQ(log.find("lvSetupDescriptor:"), std::string::npos) << log;
    EXPECT_EQ(log.find("lvLoadLevelData:"), std::string::npos) << log;
    EXPECT_EQ(schedSteps(log, log.find("begin cpuMainInit()"), log.find("end cpuMainInit()")), NEW_LEVEL);
}

TEST(Flow, SampleLevelDescriptionRefusesWhatIsNoStoryLevel) {
    TempDir dir;
    writeScriptPaks();
    std::string error;
    for (const char* bad : {"level 101\n", "level\n", "level 10 11\n", "stage 10\n"}) {
        datakit::writeText("levels.txt", bad);
        EXPECT_FALSE(mkdata::writeSampleLevels(".", "out", &error)) << bad;
        EXPECT_NE(error.find("levels.txt:1"), std::string::npos) << error;
    }
    EXPECT_FALSE(mkdata::writeSampleLevels("missing", "out", &error));
}

// The same chain in the sdl backend in a window of an X server of its own (Xvfb; SDL's
// offscreen driver where there is none), and its screenshot.
TEST(Flow, SdlBackendRunsTheSameChain) {
    TempDir dir;
    writeScriptPaks();
    writeStringTables();
    TempDir::write("orvane.cfg", "scr_width=640\nscr_height=480\n");
    writeLevelMarkers(CHAIN_PAKS);
    const bool xvfb = std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
    const std::string env = std::string("ORVANE_HOST=sdl SDL_AUDIODRIVER=dummy ORVANE_QUIT_AFTER_FRAMES=") + BOOT_FRAMES +
                            " ORVANE_SCREENSHOT=shot.ppm";
    int rc = xvfb ? runGame(env + " xvfb-run -a -s \"-screen 0 1024x768x24\"", "-log") : -1;
    if (rc != 0 && !std::filesystem::exists("shot.ppm"))  // no X server could start here
        rc = runGame(env + " SDL_VIDEODRIVER=offscreen", "-log");
    std::string out = TempDir::read("game.out");
    if (rc != 0 && out.find("cannot") != std::string::npos && !std::filesystem::exists("shot.ppm"))
        GTEST_SKIP() << "no video driver here: " << out;
    ASSERT_EQ(rc, 0) << out;
    expectBootChain(TempDir::read("orvane_pc.log"));
    std::string ppm = TempDir::read("shot.ppm");
    const std::string header = "P6\n640 480\n255\n";
    ASSERT_EQ(ppm.compare(0, header.size(), header), 0) << ppm.substr(0, 20);
    EXPECT_EQ(ppm.size(), header.size() + 640u * 480u * 3u);
}

}  // namespace
