// The sample level's descriptor image and level data file.
#pragma once
#include <string>

namespace mkdata {

constexpr int SAMPLE_LEVEL = 10;
constexpr const char* SAMPLE_LEVEL_DATA_FILE = "data/q7sample.raw";

// Writes "data/lvdesc10.raw" and "data/q7sample.raw" under `out`. False with a message.
bool writeSampleLevelData(const std::string& out, std::string* error);

}  // namespace mkdata
