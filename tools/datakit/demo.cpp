/*
 * Builds the bytes of a demo file field by field, low byte first, so the result does not depend on
 * how DemoRecord is laid out in memory. buildDemo writes the setup words, pads the header and
 * appends the records in the order given. writeDemo passes that buffer to writeFile and returns
 * its result.
 */
#include "datakit/demo.h"

#include <cstdio>

#include "datakit/datakit.h"

namespace datakit {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::string demoFileName(int number) {
    char name[64];
    std::snprintf(name, sizeof name, "game/demos/paldemo%02d.raw", number);
    return name;
}

DemoSetup demoSetup(uint32_t players, uint32_t level) {
    DemoSetup s{};
    s[0] = players;
    s[DEMO_SETUP_LEVEL_WORD] = level;
    return s;
}

std::vector<uint8_t> buildDemo(const DemoSetup& setup, const std::vector<DemoRecord>& records) {
    std::vector<uint8_t> out;
    out.reserve(DEMO_HEADER_SIZE + records.size() * DEMO_RECORD_SIZE);
    for (uint32_t w : setup) put32(out, w);
    // The 37 setup words fill 148 bytes; this zeroes the other 12, so the records start at byte
    // 160.
    out.resize(DEMO_HEADER_SIZE, 0);
    for (const DemoRecord& r : records) {
        // The pushes below must add up to DEMO_RECORD_SIZE: 2 + 8 + 8 + 8 = 26.
        out.push_back(r.frameStep);
        out.push_back(r.gameTicks);
        put32(out, r.levelTicks);
        put32(out, r.stepTotal);
        put16(out, r.previousHeld);
        put16(out, r.held);
        put16(out, r.pressed);
        put16(out, r.released);
        put32(out, r.check);
        put32(out, 0);  // never read
    }
    return out;
}

bool writeDemo(const std::string& path, const DemoSetup& setup, const std::vector<DemoRecord>& records) {
    std::vector<uint8_t> bytes = buildDemo(setup, records);
    return writeFile(path, bytes.data(), bytes.size());
}

}  // namespace datakit
