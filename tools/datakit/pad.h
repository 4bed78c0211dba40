// Pad files ("pad/data/level%d.raw") and sound-pad files ("pad/soundpaddata/level%d.s").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

struct PadDesc {
    int32_t id = 0;
    uint32_t flags = 1;       // active
    int32_t zone = 0;         // main pads: the zone; second pads: the owner's id
    float x = 0, y = 0, z = 0;
    float angle = 0;
    uint32_t sizeClass = 3;   // version 2 only
};

struct PadLinkDesc {
    uint32_t word = 0;           // low 16 bits kept: the link's id and flag bits (2 one way, 0x20 excluded, 0x40 slow)
    int32_t padA = 0, padB = 0;  // pad ids
};

struct PadFileDesc {
    uint32_t version = 2;
    std::vector<PadDesc> main;   // ascending ids
    std::vector<PadLinkDesc> links;
    std::vector<PadDesc> second;
    // Counts written in place of the real ones (for broken files); -1 writes the real count.
    int64_t mainCount = -1, linkCount = -1, secondCount = -1;
};

std::vector<uint8_t> writePadFile(const PadFileDesc& file);
std::string padFileName(int level);  // "pad/data/level%d.raw"

// A grid graph for benchmarks: zones x padsPerZone pads, each zone a chain of inner links,
// neighbouring zones joined by a cross link; ids from 1001.
PadFileDesc padGridGraph(int zones, int padsPerZone);

struct SoundPadDesc {
    int extref = 0, room = 1, sound = 0;
    float env[5] = {0, 0, 0, 0, 0};
    float pitch = 1.0f;
    float pos[3] = {0, 0, 0};
    float rect[4] = {0, 0, 0, 0};   // min u, max u, min v, max v
    float floor = -1.0f, roof = 3.0f;
    float radius = 0, roty = 0, falloff = 0;
    float falloffxz[4] = {0, 0, 0, 0};
    int minvol = 0, maxvol = 100;
    unsigned flags = 0;             // 4: rectangular
};

struct SwitchPadDesc {
    int extref = 0, room = 1;
    float pos[3] = {0, 0, 0};
    float floor = -1.0f, roof = 3.0f, radius = 1.0f, roty = 0;
};

struct SoundPadFileDesc {
    std::vector<SoundPadDesc> sounds;       // ascending extrefs
    std::vector<SwitchPadDesc> switches;    // ascending extrefs
    std::vector<std::pair<int, int>> switchToSound;   // switch extref, sound extref
    std::vector<std::pair<int, int>> switchToSwitch;
    // Header counts written in place of the real ones; -1 writes the real count.
    int numSoundPads = -1, numSwitchPads = -1, numSwitch2SoundLinks = -1, numSwitch2SwitchLinks = -1;
};

std::string writeSoundPadText(const SoundPadFileDesc& file);
std::string soundPadFileName(int level);  // "pad/soundpaddata/level%d.s"

}  // namespace datakit
