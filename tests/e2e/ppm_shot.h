// The screenshot the game saves when it is ended in a window: a 640 x 480 binary PPM, read
// back for the window tests to look at chosen pixels; and the game run in a window of the sdl
// backend for a number of frames to take one.
#pragma once
#include "e2e/sample_run.h"
#include "platform/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

struct PpmShot {
    int w = 0, h = 0;
    std::string rgb;
    bool load(const std::string& ppm) {
        const std::string header = "P6\n640 480\n255\n";
        if (ppm.compare(0, header.size(), header) != 0 || ppm.size() != header.size() + 640u * 480u * 3u) return false;
        w = 640;
        h = 480;
        rgb = ppm.substr(header.size());
        return true;
    }
    int channel(int x, int y, int c) const { return static_cast<unsigned char>(rgb[(size_t(y) * w + x) * 3 + c]); }
    // The pixels of the box [x0, x1) x [y0, y1) whose colour `match(r, g, b)` takes.
    template <class Match> int countIn(int x0, int y0, int x1, int y1, Match match) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += match(channel(x, y, 0), channel(x, y, 1), channel(x, y, 2)) ? 1 : 0;
        return n;
    }
    int brightness(int x, int y) const { return channel(x, y, 0) + channel(x, y, 1) + channel(x, y, 2); }
};

// Pixels of the box [x0, x1) x [y0, y1) whose brightness (summed channels) differs by more than
// `by` between a and b.
inline int ppmDiffering(const PpmShot& a, const PpmShot& b, int x0, int y0, int x1, int y1, int by) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += std::abs(a.brightness(x, y) - b.brightness(x, y)) > by ? 1 : 0;
    return n;
}

// The spread (standard deviation) of brightness over the box [x0, x1) x [y0, y1): a flat
// square (all white, all black) has none, a picture has some.
inline double ppmBrightnessSpread(const PpmShot& s, int x0, int y0, int x1, int y1) {
    double sum = 0.0, sq = 0.0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double v = s.brightness(x, y);
            sum += v;
            sq += v * v;
            ++n;
        }
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sq / n - mean * mean));
}

// What a window run left: the game's output and, when it ran, its last frame.
struct WindowRun {
    bool ran = false;       // false: the test failed or was skipped (no video driver here)
    std::string output;
    std::string skipped;    // why it could not run
};

// The whole sample data set written into the current folder, then the game started on it with
// `arguments` in a window of the sdl backend (Xvfb; SDL's offscreen driver where there is none)
// and ended after `frames` frames; its last frame is loaded into `shot`. A test checks
// `ran` and skips with `skipped` when there is no video driver. `environment` adds variables
// ("NAME=value ...") to the game's.
inline WindowRun windowShot(const std::string& arguments, int frames, PpmShot* shot,
                            const std::string& environment = "") {
    WindowRun run;
    writeWholeSampleDataSet(".", "mkdata.out");
    if (testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << TempDir::read("mkdata.out");
        return run;
    }
    const std::string env = "ORVANE_HOST=sdl SDL_AUDIODRIVER=dummy ORVANE_QUIT_AFTER_FRAMES=" + std::to_string(frames) +
                            " ORVANE_SCREENSHOT=shot.ppm " + environment;
    const std::string game = std::string(" " ORVANE_BINARY " ") + arguments + " >game.out 2>&1";
    const bool xvfb = std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
    int rc = xvfb ? sampleRun(env + " xvfb-run -a -s \"-screen 0 1024x768x24\"" + game) : -1;
    if (rc != 0 && !std::filesystem::exists("shot.ppm")) rc = sampleRun(env + " SDL_VIDEODRIVER=offscreen" + game);
    run.output = TempDir::read("game.out");
    if (rc != 0 && run.output.find("cannot") != std::string::npos && !std::filesystem::exists("shot.ppm")) {
        run.skipped = "no video driver here: " + run.output;
        return run;
    }
    EXPECT_EQ(rc, 0) << run.output;
    const bool loaded = rc == 0 && shot->load(TempDir::read("shot.ppm"));
    EXPECT_TRUE(rc != 0 || loaded) << "the screenshot is no 640 x 480 picture\n" << run.output;
    run.ran = loaded;
    return run;
}

// The screenshot copied next to the game binary under `name`, and its path printed.
inline void keepShot(const std::string& name, const std::string& what) {
    const std::filesystem::path kept = std::filesystem::path(ORVANE_BINARY).parent_path() / name;
    std::error_code ec;
    std::filesystem::copy_file("shot.ppm", kept, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::cout << what << ": " << kept.string() << "\n";
}
