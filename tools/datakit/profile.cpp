/*
 * Turns a profile description into the fixed-size bytes of a save record, and a name into its
 * information record, then stores both in one folder. The save record starts as zeros; defaults go
 * in first and the description's own values are laid over them, so the order of steps in
 * profileImage decides which value wins. Level values, options and control words outside their
 * ranges are dropped without an error.
 */
#include "datakit/profile.h"

#include "datakit/datakit.h"
#include "player/playerschemes.h"

#include <cstring>

namespace datakit {

namespace {

// Byte offsets of the record.
constexpr size_t CONTROLS = 4;            // u16 1, u16 252, the 240-byte map, six settings
// The map ends at 4 + 4 + 240 = 248, and the six settings end at 272, where the options begin.
constexpr size_t CONTROL_SETTINGS = 248;
constexpr size_t OPTIONS = 272;           // 415 words
constexpr size_t GROUP_LEVELS[2] = {1964, 4440};  // 17 records of 36 floats each
constexpr size_t PAGES_READ = 6904;
constexpr size_t PROGRESS = 6908;
// These count words inside the options block, not bytes: KEY_COUNT is at byte 272 + 4 * 212 =
// 1120.
constexpr size_t KEY_LIST = 12, KEY_COUNT = 212, AXIS_LIST = 213, AXIS_COUNT = 413;

// Shifts put the low byte first whatever the host's byte order. Nothing checks bounds here, so
// callers must keep at + 4 within the buffer.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void putF(std::vector<uint8_t>& b, size_t at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put32(b, at, u);
}
void putOption(std::vector<uint8_t>& b, size_t word, uint32_t v) { put32(b, OPTIONS + 4 * word, v); }

void startLevel(float* v) {
    for (int i = 0; i < 36; ++i) v[i] = 0.0f;
    for (int i : {2, 3, 13, 14}) v[i] = -9999.0f;
    for (int i : {5, 9, 11, 16}) v[i] = 9999.0f;
}

}  // namespace

std::vector<uint8_t> profileInfo(const std::string& name) {
    std::vector<uint8_t> b(PROFILE_INFO_BYTES, 0);
    // At most 63 bytes are copied, so a 70-byte name is cut and the record still ends in a zero.
    std::memcpy(b.data(), name.data(), name.size() < PROFILE_INFO_BYTES - 1 ? name.size() : PROFILE_INFO_BYTES - 1);
    return b;
}

std::vector<uint8_t> profileImage(const ProfileDesc& d) {
    std::vector<uint8_t> b(PROFILE_IMAGE_SIZE, 0);
    b[CONTROLS] = static_cast<uint8_t>(d.controlScheme & 0xff);
    b[CONTROLS + 1] = static_cast<uint8_t>(d.controlScheme >> 8);
    b[CONTROLS + 2] = static_cast<uint8_t>(d.controlOptions & 0xff);
    b[CONTROLS + 3] = static_cast<uint8_t>(d.controlOptions >> 8);
    if (d.controlMap.empty()) {
        for (const PlayerSchemeEntry& e : PLAYER_SCHEME_0) put32(b, CONTROLS + 4 + 4 * e.entry, e.value);
    }
    for (size_t i = 0; i < d.controlMap.size() && i < 60; ++i) put32(b, CONTROLS + 4 + 4 * i, d.controlMap[i]);
    const uint32_t settings[6] = {0, 0, 1, 3, 0, 0};
    for (int i = 0; i < 6; ++i) put32(b, CONTROL_SETTINGS + 4 * i, settings[i]);
    // Block word 61 is byte 4 + 4 * 61 = 248, the first setting.
    for (const auto& [word, value] : d.controlWords)
        if (word >= 61 && word <= 66) put32(b, CONTROL_SETTINGS + 4 * static_cast<size_t>(word - 61), value);
    const uint32_t lang = static_cast<uint32_t>(d.language);
    const uint32_t options[12] = {0, 1, 1, 6, 8, 10, 0, lang != 0 ? 1u : 0u, 1, 8, 0, lang};
    for (int i = 0; i < 12; ++i) putOption(b, i, options[i]);
    for (size_t i = 0; i < d.keyBindings.size() && i < 100; ++i) putOption(b, KEY_LIST + i, d.keyBindings[i]);
    putOption(b, KEY_COUNT, static_cast<uint32_t>(d.keyBindings.size()));
    for (size_t i = 0; i < d.axisBindings.size() && i < 100; ++i) putOption(b, AXIS_LIST + i, d.axisBindings[i]);
    putOption(b, AXIS_COUNT, static_cast<uint32_t>(d.axisBindings.size()));
    // Runs after the defaults and bindings so that an entry can replace either, the counts
    // included.
    for (const auto& [word, value] : d.options)
        if (word >= 0 && word < 415) putOption(b, static_cast<size_t>(word), value);
    float start[36];
    startLevel(start);
    for (size_t g = 0; g < 2; ++g)
        for (size_t l = 0; l < 17; ++l)
            for (size_t k = 0; k < 36; ++k) putF(b, GROUP_LEVELS[g] + 144 * l + 4 * k, start[k]);
    // When two entries share a group and index, the later replaces just the words it gives. Group
    // 1, index 2, word 5 lands at 4440 + 288 + 20 = 4748.
    for (const ProfileLevelDesc& l : d.levels) {
        if (l.group < 0 || l.group > 1 || l.index < 0 || l.index > 16) continue;
        for (const auto& [word, value] : l.values)
            if (word >= 0 && word < 36)
                putF(b, GROUP_LEVELS[l.group] + 144 * static_cast<size_t>(l.index) + 4 * static_cast<size_t>(word), value);
    }
    put32(b, PAGES_READ, d.pagesRead);
    for (size_t m = 0; m < 8; ++m) put32(b, PROGRESS + 4 * m, d.progress[m]);
    return b;
}

bool writeProfileFolder(const std::string& root, const std::string& folder, const std::vector<uint8_t>* info,
                        const std::vector<uint8_t>* save) {
    const std::string dir = root + "/" + folder;
    if (!makeDirs(dir)) return false;
    if (info && !writeFile(dir + "/orvane.nfo", info->data(), info->size())) return false;
    if (save && !writeFile(dir + "/orvane.sav", save->data(), save->size())) return false;
    return true;
}

bool writeProfile(const std::string& root, const std::string& name, const ProfileDesc& desc) {
    const std::vector<uint8_t> info = profileInfo(name), save = profileImage(desc);
    return writeProfileFolder(root, name, &info, &save);
}

}  // namespace datakit
