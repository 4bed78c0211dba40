// Writer of profile folders: the information file ("orvane.nfo", 64 bytes) and the save
// file ("orvane.sav", the 7,116-byte profile record) of a profile under a profiles root.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datakit {

constexpr size_t PROFILE_IMAGE_SIZE = 7116;
constexpr size_t PROFILE_INFO_BYTES = 64;

// One level record of a skill group (0 or 1), by progression index (0..16). Values not
// given keep their start values.
struct ProfileLevelDesc {
    int group = 0;
    int index = 0;
    std::map<int, float> values;  // word 0..35 -> value
};

// A profile record: what is not given is what a freshly made profile holds (language
// `language`, empty controller map and binding lists).
struct ProfileDesc {
    int language = 1;
    std::map<int, uint32_t> options;          // options word 0..414 -> value
    std::vector<uint32_t> keyBindings;        // key, button-mask pairs
    std::vector<uint32_t> axisBindings;       // key, signed-axis pairs
    uint32_t pagesRead = 0;
    std::array<uint32_t, 8> progress{};       // 0, 1: cutscenes seen; 2: progression rows completed
    std::vector<ProfileLevelDesc> levels;
    // The controls block the player reads: its scheme (0: the custom map below), its option
    // bits (0x80 auto-aim, 0x30 rumble), the 60 map words and block words 61..66 (66: the
    // control style).
    uint16_t controlScheme = 1;
    uint16_t controlOptions = 252;
    std::vector<uint32_t> controlMap;   // empty: scheme 0's map, the profile default
    std::map<int, uint32_t> controlWords;
};

// The 64-byte information record of a name (zero-filled after it).
std::vector<uint8_t> profileInfo(const std::string& name);
// The save image of a description, word 0 (the in-memory name link) 0.
std::vector<uint8_t> profileImage(const ProfileDesc& desc);

// Files of one profile folder <root>/<folder>/: each written only when given (raw bytes of
// any length, so broken folders can be made too). False on failure.
bool writeProfileFolder(const std::string& root, const std::string& folder, const std::vector<uint8_t>* info,
                        const std::vector<uint8_t>* save);
// A well-formed profile: the folder, its information file and its save file, named `name`.
bool writeProfile(const std::string& root, const std::string& name, const ProfileDesc& desc);

}  // namespace datakit
