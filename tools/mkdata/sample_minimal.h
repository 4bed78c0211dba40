// The small levels of the sample data set that run on the common level services alone:
// level 73 (a yard with one fixed start point on pad 1001 and no level data file), level 74
// (a minimal level: a storeroom, its pads and a level data file with one start point) and
// level 69 (the test level, the same with a data file of its own).
#pragma once
#include <string>

namespace mkdata {

// Writes each level's background, pads, sound pads and, for 74 and 69, its level data file.
bool writeSampleMinimalLevels(const std::string& out, std::string* error);

}  // namespace mkdata
