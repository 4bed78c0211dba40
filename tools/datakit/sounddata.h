// Writer of "sound/sounddata": the sample names and the 5035 sound definitions.
//
// File: u16 sample count S; S names (u8 length, the bytes); 5035 definition records of
// u8 name length N, N name bytes, u16 sample index, 20 bytes (14 file bytes with the
// rate code at 10 and the volume percent at 12, u32 flags, u16 spare).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

constexpr int SOUNDDATA_DEFS = 5035;
constexpr uint16_t SOUNDDATA_RATE_22050 = 1882;  // codes: Hz = code x 48000 / 4096
constexpr uint16_t SOUNDDATA_RATE_44100 = 3763;
constexpr uint16_t SOUNDDATA_RATE_48000 = 4096;

struct SoundDataDef {
    std::string name;          // not read by the game
    uint16_t sample = 0;       // index into the sample names
    uint32_t flags = 0x1;      // unused rows: loaded only when wanted, which no list does
    uint16_t rateCode = SOUNDDATA_RATE_44100;
    uint16_t volume = 100;     // percent
    uint8_t bytes[10] = {};    // file bytes 0-9
    uint16_t spare = 0;
};

enum SoundDataFault : uint32_t {
    SOUNDDATA_FAULT_NONE = 0,
    SOUNDDATA_FAULT_LONG_NAME = 1u << 0,     // the first sample name is 120 bytes long
    SOUNDDATA_FAULT_INDEX_PAST = 1u << 1,    // the first used definition names sample S
    SOUNDDATA_FAULT_CUT = 1u << 2,           // the file ends inside definition 100
    SOUNDDATA_FAULT_RATE_ZERO = 1u << 3,     // the first used definition has rate code 0
};

class SoundDataWriter {
public:
    SoundDataWriter() : defs_(SOUNDDATA_DEFS) {}
    // The index of the sample name (added once).
    uint16_t addSample(const std::string& name);
    // Sound `id` plays `sample` with these flags; false for an id outside 0..5034.
    bool set(int id, const SoundDataDef& def);
    SoundDataDef& def(int id) { return defs_[static_cast<size_t>(id)]; }
    std::vector<uint8_t> build(uint32_t faults = SOUNDDATA_FAULT_NONE) const;
    bool write(const std::string& path, uint32_t faults = SOUNDDATA_FAULT_NONE) const;

private:
    std::vector<std::string> samples_;
    std::vector<SoundDataDef> defs_;
    std::vector<bool> used_ = std::vector<bool>(SOUNDDATA_DEFS, false);
};

}  // namespace datakit
