// The game with its script paks: the sample level's level action runs an assembled script to
// its end, and a missing script pak ends the program.
#include "platform/tempdir.h"

#include "datakit/sample_files.h"
#include "datakit/script.h"
// Defined where flow_test.cpp takes in mkdata's sample level data writer.
#include "mkdata/sample_leveldata.h"
// The checkpoint's pad, from mkdata's sample pads.
#include "mkdata/sample_pads.cpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

int runGame(const std::string& env, const std::string& args) {
    std::string cmd = env + " " ORVANE_BINARY " " + args + " >game.out 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeStrings() {
    std::string error;
    ASSERT_TRUE(datakit::writeSampleStringTables(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
}

TEST(SampleScripts, TheSampleLevelsActionRunsItsScriptUpToTheCheckpoint) {
    TempDir dir;
    writeStrings();
    std::string error;
    ASSERT_TRUE(mkdata::writeSampleLevelData(".", &error)) << error;  // the level's descriptor image
    ASSERT_TRUE(mkdata::writeSamplePads(".", &error)) << error;       // the checkpoint's pad
    ASSERT_TRUE(datakit::writeScriptPaksFromFolder(ORVANE_SOURCE_DIR "/data/sample/scripts", ".", &error)) << error;
    ASSERT_EQ(runGame("ORVANE_HOST=null ORVANE_QUIT_AFTER_FRAMES=200", "10 -log"), 0) << TempDir::read("game.out");
    const std::string log = TempDir::read("orvane_pc.log");
    const size_t runs = log.find("level 10: level action runs script 5");
    ASSERT_NE(runs, std::string::npos) << log;
    // it waited, counted, chose one branch at random and set flag 5 (then it takes the
    // checkpoint once the player stands on the steps)
    const size_t ended = log.find("level 10: story flags 3 ", runs);
    ASSERT_NE(ended, std::string::npos) << log;
    const std::string line = log.substr(ended, log.find('\n', ended) - ended);
    EXPECT_TRUE(line.find("flags 3 1 4 0 5 1") != std::string::npos || line.find("flags 3 0 4 1 5 1") != std::string::npos)
        << line;
}

TEST(SampleScripts, AMissingScriptPakEndsTheProgramWithStatus1) {
    TempDir dir;
    writeStrings();
    EXPECT_EQ(runGame("ORVANE_HOST=null ORVANE_QUIT_AFTER_FRAMES=20", "10 -log"), 1);
    EXPECT_NE(TempDir::read("orvane_pc.log").find("cannot open the script pak \"pak/vm/scrs_raw.pak\""), std::string::npos);
    EXPECT_NE(TempDir::read("game.out").find("cannot open the script pak \"pak/vm/scrs_raw.pak\""), std::string::npos);
}

}  // namespace
