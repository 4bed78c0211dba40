/*
 * Serialises three edge lists into little-endian words, the three counts first and then the edges
 * in the same list order.
 */
#include "datakit/edges.h"

#include <cstring>

namespace datakit {

namespace {

void put(std::vector<uint8_t>& out, uint32_t w) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}
void putF(std::vector<uint8_t>& out, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    put(out, w);
}

}  // namespace

std::vector<uint8_t> writeEdgeFile(const EdgeFileDesc& file) {
    const std::vector<EdgeDesc>* lists[3] = {&file.ladders, &file.hang, &file.climb};
    std::vector<uint8_t> out;
    // A negative count is replaced by the list's size. An override changes the header alone: 5
    // over a list of two edges still writes two.
    for (int l = 0; l < 3; ++l)
        put(out, file.counts[l] >= 0 ? static_cast<uint32_t>(file.counts[l]) : static_cast<uint32_t>(lists[l]->size()));
    for (const auto* list : lists)
        for (const EdgeDesc& e : *list) {
            put(out, e.word0);
            put(out, e.flags);
            for (float v : e.a) putF(out, v);
            for (float v : e.b) putF(out, v);
        }
    return out;
}

std::string edgeFileName(int level) { return "pad/edgedata/level" + std::to_string(level) + ".raw"; }

}  // namespace datakit
