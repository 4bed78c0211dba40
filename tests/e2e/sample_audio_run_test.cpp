// The program on the whole sample data set in the sdl backend, its sound written by SDL's
// disk driver: the boot movies play with their sound; the sample level plays its theme.
#include "platform/tempdir.h"
#include "e2e/sample_run.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

int occurrences(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

TEST(SampleAudioRun, BootMoviesAndTheLevelThemeAreHeard) {
    TempDir dir;
    writeWholeSampleDataSet("data", "mkdata.out");
    ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    std::filesystem::current_path("data");
    const std::string audio = dir.path() + "/audio.raw";
    int rc = sampleRun("ORVANE_HOST=sdl SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + audio +
                 " ORVANE_QUIT_AFTER_FRAMES=200 " ORVANE_BINARY " -log >game.out 2>&1");
    std::string out = TempDir::read("game.out");
    if (rc != 0 && out.find("cannot") != std::string::npos && !std::filesystem::exists(audio))
        GTEST_SKIP() << "no video or audio driver here: " << out;
    ASSERT_EQ(rc, 0) << out;
    const std::string log = TempDir::read("orvane_pc.log");
    EXPECT_EQ(log.find("alerror"), std::string::npos) << log;
    EXPECT_EQ(log.find("movie "), std::string::npos) << log;  // no movie was refused
    // Each movie starts a timer of its own once the boot level has started.
    const size_t boot = log.find("begin loadingReset()");
    ASSERT_NE(boot, std::string::npos) << log;
    EXPECT_EQ(occurrences(log.substr(boot), "TimerInit\n"), 2) << log;

    // The disk driver writes S16 frames; the first movie's 440 Hz tone opens the output.
    const std::string pcm = TempDir::read(audio);
    ASSERT_GT(pcm.size(), 4u * 48000u);
    std::vector<int16_t> s(pcm.size() / 2);
    std::memcpy(s.data(), pcm.data(), s.size() * 2);
    double sum = 0.0;
    for (int16_t v : s) sum += static_cast<double>(v) * v;
    EXPECT_GT(std::sqrt(sum / static_cast<double>(s.size())), 1000.0);

    // The sample level started on its own plays its theme once.
    rc = sampleRun("ORVANE_HOST=null ORVANE_QUIT_AFTER_FRAMES=60 " ORVANE_BINARY
                   " 10 -log >game.out 2>&1");
    ASSERT_EQ(rc, 0) << TempDir::read("game.out");
    const std::string level = TempDir::read("orvane_pc.log");
    EXPECT_EQ(occurrences(level, "playmusic idx 0\n"), 1) << level;
    EXPECT_EQ(level.find("alerror"), std::string::npos) << level;
}

}  // namespace
