// The sample level's descriptor image and level data file.
#pragma once
#include <string>

namespace mkdata {

constexpr int SAMPLE_LEVEL = 10;
constexpr const char* SAMPLE_LEVEL_DATA_FILE = "data/q7sample.raw";
// The row of the weapon-set table the level's descriptor names (the level's code fills it: the
// pistol at index 0, which the pickup row by the start places, the rifle at index 1).
constexpr int SAMPLE_WEAPON_SET = 10;
constexpr int SAMPLE_START_WEAPON = 5;  // the held weapon the start points give: the pistol
// Destruction flag words of the level's breakables: the barrel topples, explodes and throws
// debris of kind 0 (bits 0, 2, 5); the crate burns (bit 1).
constexpr unsigned SAMPLE_BARREL_DESTRUCTION = 1u << 0 | 1u << 2 | 1u << 5;
constexpr unsigned SAMPLE_CRATE_DESTRUCTION = 1u << 1;
constexpr unsigned SAMPLE_LAMP_DESTRUCTION = 1u << 0 | 1u << 4;  // topples, sparks
constexpr unsigned SAMPLE_MONITOR_DESTRUCTION = 1u << 4;          // sparks
constexpr unsigned SAMPLE_TAG_MONITOR = 'M' | 'O' << 8 | 'N' << 16 | '1' << 24;
// The spawn definition's flag bit (of its second flag word) of a shielded body: the guard of the
// second room wears one.
constexpr unsigned SAMPLE_DEF_SHIELDED = 1u << 13;

// The yard office's terminal: tagged "SMP1" (high byte first), against the first room's west
// wall, facing into the room; its origin is its desk top, 0.75 above the floor.
constexpr unsigned SAMPLE_TAG_TERMINAL = 0x534D5031u;
constexpr float SAMPLE_TERMINAL_AT[3] = {0.6f, 0.75f, 4.0f};
// The chair by the second room's east wall, tagged "CHR1"; a player sits down on it from the
// point 0.65 along x and 0.4 along z from its centre, facing it (yaw 270).
constexpr unsigned SAMPLE_TAG_CHAIR = 'C' | 'H' << 8 | 'R' << 16 | '1' << 24;
constexpr float SAMPLE_CHAIR_AT[3] = {18.4f, 1.0f, 3.0f};
constexpr float SAMPLE_TERMINAL_YAW = 90.0f;

// Writes "data/lvdesc10.raw" and "data/q7sample.raw" under `out`. False with a message.
bool writeSampleLevelData(const std::string& out, std::string* error);

}  // namespace mkdata
