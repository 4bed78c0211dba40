// The screenshot the game saves when it is ended in a window: a 640 x 480 binary PPM, read
// back for the window tests to look at chosen pixels.
#pragma once
#include <cstddef>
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
};
