// Pad rooms and routes with a level loaded: the sample level's world geometry, then a pad
// file built into the level's graph (each pad finds its room) and route searches between
// pads of it, across zones and inside one.
#include "fuzz/fuzz.h"

#include "bg/bg.h"
#include "model/ob.h"
#include "props/prop.h"
#include "world/pad.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

void fuzzOne(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> level = [] {
        std::ifstream in(std::filesystem::path(ORVANE_FUZZ_SAMPLE) / "assets/q7/models/level10/level10/win32/output/level10.raw",
                         std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    obLevelReset2();
    propReset();
    if (!level.empty()) {
        bgLoadLevelImage(fuzzGameCopy(level.data(), level.size()), static_cast<u32>(level.size()));
        bgResetRooms();
    }
    padLoadImage(fuzzGameCopy(data, size), static_cast<i32>(size), 10);
    padBuildLevel();
    const i32 pads = padGetCount();
    i16 links[64];
    const f32 from[3] = {2, 0, 5}, to[3] = {15, 0, 5};
    for (i32 a = 0; a < pads && a < 6; ++a)
        for (i32 b = pads - 1; b >= 0 && b >= pads - 6; --b) {
            padSearchZones(a, b, links, 64);
            padSearchInZone(a, b, links, 64);
            padSearchZonesLimited(a, b, links, 4, 50.0f);
            padRouteDistancePads(a, from, b, to, 0.0f, 8);
            padRouteDistancePads(a, from, b, to, 30.0f, 3);
        }
    padSearchZones(-1, pads, links, 64);
    bgLevelEnd();
    padLoadImage(nullptr, 0, 0);
}
