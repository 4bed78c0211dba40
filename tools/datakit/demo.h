// Writer of demo files ("game/demos/paldemo%02d.raw"): a 160-byte header whose first 148
// bytes are the GameSetup to play (its first word, the player count, is the number of
// recorded controllers; the other 12 bytes are zero), then for every frame one 26-byte
// record per recorded controller, in logical controller order. Little-endian.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

constexpr uint32_t DEMO_HEADER_SIZE = 160;
constexpr uint32_t DEMO_SETUP_WORDS = 37;
constexpr uint32_t DEMO_RECORD_SIZE = 26;
constexpr uint32_t DEMO_SETUP_LEVEL_WORD = 17;  // the level number within the setup

typedef std::array<uint32_t, DEMO_SETUP_WORDS> DemoSetup;

// One controller's frame, as the playback reads it back.
struct DemoRecord {
    uint8_t frameStep = 1;
    uint8_t gameTicks = 1;
    uint32_t levelTicks = 0;   // the game flow's level tick counter
    uint32_t stepTotal = 0;
    uint16_t previousHeld = 0;
    uint16_t held = 0;
    uint16_t pressed = 0;
    uint16_t released = 0;
    uint32_t check = 0;        // the random generator's low state word when recorded
};

// "game/demos/paldemo07.raw" for 7: the member or loose-file name the game asks for
// (after its "host0:" prefix).
std::string demoFileName(int number);

// A setup of `players` players on `level`, everything else 0.
DemoSetup demoSetup(uint32_t players, uint32_t level);

// The file: `records` are frame-major (all controllers of frame 0, then frame 1 ...).
std::vector<uint8_t> buildDemo(const DemoSetup& setup, const std::vector<DemoRecord>& records);
bool writeDemo(const std::string& path, const DemoSetup& setup, const std::vector<DemoRecord>& records);

}  // namespace datakit
