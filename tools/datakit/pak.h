// Writer of pak archives ("P4CK"): a 16-byte header, the members, then the directory of
// 16-byte entries (name offset from the directory start, data offset, size, stored size)
// and the NUL-terminated names at the end.
//
// Members are named exactly as the game asks for them: a device prefix ("host0:") is
// dropped, separators are kept as written (the lookup compares bytes). Members start on
// 16-byte boundaries, streamed members on 2048-byte boundaries (sector reads).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace datakit {

// Faults written on purpose, for tests of the reader. They affect the first member.
enum PakFault : uint32_t {
    PAK_FAULT_NONE = 0,
    PAK_FAULT_BAD_MAGIC = 1u << 0,            // "P4CX"
    PAK_FAULT_OVERSIZED_DIRECTORY = 1u << 1,  // directory size 0x80010 in the header
    PAK_FAULT_OFFSET_PAST_END = 1u << 2,      // data offset beyond the end of the file
    PAK_FAULT_STORED_SIZE = 1u << 3,          // stored size not 0 (marked compressed)
    PAK_FAULT_MISALIGNED_MEMBER = 1u << 4,    // data offset 4 bytes off a 16-byte boundary
    PAK_FAULT_NAME_OUTSIDE = 1u << 5,         // name offset past the name table
    PAK_FAULT_MISALIGNED_DIRECTORY = 1u << 6, // 2 bytes before the directory (off a 4-byte boundary)
};

constexpr uint32_t PAK_ALIGN = 16;
constexpr uint32_t PAK_STREAM_ALIGN = 2048;
constexpr uint32_t PAK_NAME_MAX = 96;  // the game compares this many bytes of a name

struct PakMember {
    std::string name;
    std::vector<uint8_t> data;
    bool streamed = false;
};

class PakWriter {
public:
    // False (and nothing added) for an empty name, a name over 96 bytes, or one already in
    // this pak.
    bool add(const std::string& name, const std::vector<uint8_t>& data, bool streamed = false);
    bool addText(const std::string& name, const std::string& text, bool streamed = false);
    const std::vector<PakMember>& members() const { return members_; }

    // The pak image, with the faults asked for.
    std::vector<uint8_t> build(uint32_t faults = PAK_FAULT_NONE) const;
    bool write(const std::string& path, uint32_t faults = PAK_FAULT_NONE) const;

    // The member name the game looks up for `name` (device prefix dropped).
    static std::string memberName(const std::string& name);

private:
    std::vector<PakMember> members_;
    std::unordered_set<std::string> names_;  // the members' names, for the check in add
};

// Two paks that both hold `name` (different contents), for tests of which one a lookup
// finds.
void pakPairSharingName(const std::string& name, const std::vector<uint8_t>& first,
                        const std::vector<uint8_t>& second, std::vector<uint8_t>* pakA, std::vector<uint8_t>* pakB);

}  // namespace datakit
