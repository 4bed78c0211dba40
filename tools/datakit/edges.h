// Writer of the level's climbing-edge file ("pad/edgedata/level%d.raw"): three counts
// (ladders, hang edges, climb edges) and eight words per edge: a layer word, the flag word,
// corner A and corner B.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

// Flag word bits (the game's EDGE_FLAG_*); a ladder for the characters carries 0x20 too.
constexpr uint32_t EDGE_BAR = 0x10, EDGE_SOFT = 0x20, EDGE_LADDER = 0x20, EDGE_FENCE = 0x80, EDGE_CLIMBABLE = 0x100;

struct EdgeDesc {
    uint32_t word0 = 0;
    uint32_t flags = 0;
    std::array<float, 3> a{}, b{};
};

struct EdgeFileDesc {
    std::vector<EdgeDesc> ladders, hang, climb;
    // Counts written in place of the real ones (broken files); -1 writes the real count.
    int64_t counts[3] = {-1, -1, -1};
};

std::vector<uint8_t> writeEdgeFile(const EdgeFileDesc& file);
std::string edgeFileName(int level);  // "pad/edgedata/level%d.raw"

}  // namespace datakit
