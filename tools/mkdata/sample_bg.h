// The sample level's background: four rooms in a row joined by portals (the last one
// behind a door's portal), floors at two heights, walls, an occluder, a fixed camera zone,
// and two streamed blocks that carry the rooms' drawn geometry, textured with the data
// set's textures by id.
#pragma once
#include "datakit/bglevel.h"

#include <string>

namespace mkdata {

constexpr int SAMPLE_BG_LEVEL = 10;          // the level the boot sequence leads to
constexpr int SAMPLE_BG_DOOR_PORTAL = 3;     // between rooms 3 and 4

datakit::BgLevelDesc sampleBackground();
// The block files: block 0 holds rooms 1 to 3, block 1 room 4.
std::vector<datakit::BgBlockModel> sampleBackgroundBlock(int block);

// Writes the level file and its block files into the level's folder under `out`.
bool writeSampleBackground(const std::string& out, std::string* error);

}  // namespace mkdata
