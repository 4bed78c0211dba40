/*
 * Collects sample names and sound definitions in memory, then serialises them into one
 * little-endian byte image. A definition refers to its sample by the index addSample returns, so
 * names are normally added before the definitions that use them. The faults change copies made
 * inside build, so one writer can produce both intact and broken images.
 */
#include "datakit/sounddata.h"

#include "datakit/datakit.h"

namespace datakit {

namespace {

// Drops everything above bit 15, so a 32-bit value takes two calls.
void put16(std::vector<uint8_t>* o, uint32_t v) {
    o->push_back(static_cast<uint8_t>(v));
    o->push_back(static_cast<uint8_t>(v >> 8));
}

void putName(std::vector<uint8_t>* o, const std::string& name) {
    o->push_back(static_cast<uint8_t>(name.size()));
    o->insert(o->end(), name.begin(), name.end());
}

}  // namespace

uint16_t SoundDataWriter::addSample(const std::string& name) {
    for (size_t i = 0; i < samples_.size(); ++i)
        if (samples_[i] == name) return static_cast<uint16_t>(i);
    samples_.push_back(name);
    return static_cast<uint16_t>(samples_.size() - 1);
}

bool SoundDataWriter::set(int id, const SoundDataDef& def) {
    if (id < 0 || id >= SOUNDDATA_DEFS) return false;
    defs_[static_cast<size_t>(id)] = def;
    // Entries edited through def() alone stay unmarked, and the index and rate faults pass over
    // them.
    used_[static_cast<size_t>(id)] = true;
    return true;
}

std::vector<uint8_t> SoundDataWriter::build(uint32_t faults) const {
    std::vector<uint8_t> o;
    std::vector<std::string> samples = samples_;
    // Keeps the default sample index 0 valid and gives the long-name fault an element to replace.
    if (samples.empty()) samples.push_back("sound/none.vag");
    if (faults & SOUNDDATA_FAULT_LONG_NAME) samples[0] = std::string(116, 'x') + ".vag";
    put16(&o, static_cast<uint32_t>(samples.size()));
    for (const std::string& s : samples) putName(&o, s.substr(0, 255));
    bool firstUsed = true;
    for (int i = 0; i < SOUNDDATA_DEFS; ++i) {
        if ((faults & SOUNDDATA_FAULT_CUT) && i == 100) {
            // Even a record with an empty name takes 23 bytes, so 7 always end inside one.
            o.resize(o.size() + 7, 0);  // part of a record, then the end
            break;
        }
        SoundDataDef d = defs_[static_cast<size_t>(i)];
        if (used_[static_cast<size_t>(i)] && firstUsed) {
            firstUsed = false;
            // With three names the valid indices are 0 to 2, and this stores 3.
            if (faults & SOUNDDATA_FAULT_INDEX_PAST) d.sample = static_cast<uint16_t>(samples.size());
            if (faults & SOUNDDATA_FAULT_RATE_ZERO) d.rateCode = 0;
        }
        putName(&o, d.name.substr(0, 255));
        put16(&o, d.sample);
        o.insert(o.end(), d.bytes, d.bytes + 10);
        put16(&o, d.rateCode);
        put16(&o, d.volume);
        put16(&o, d.flags);
        put16(&o, d.flags >> 16);
        put16(&o, d.spare);
    }
    return o;
}

bool SoundDataWriter::write(const std::string& path, uint32_t faults) const {
    std::vector<uint8_t> data = build(faults);
    return writeFile(path, data.data(), data.size());
}

}  // namespace datakit
