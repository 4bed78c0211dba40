/*
 * Collects named members and lays them out as one archive image. add strips the device prefix,
 * refuses bad or repeated names and keeps a copy of the data; build then writes members in the
 * order added, followed by the directory and the names. The header is filled in last, when the
 * sizes are known. build changes nothing in the writer, so the same members can be built again
 * with other faults.
 */
#include "datakit/pak.h"

#include "datakit/datakit.h"

#include <cstring>

namespace datakit {

namespace {

// Overwrites four bytes that must already exist; it does not grow the buffer.
void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Rounds up to a multiple of a: 17 becomes 32 for 16, while 32 stays.
size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

}  // namespace

std::string PakWriter::memberName(const std::string& name) {
    // The prefix is found anywhere in the name, and everything before it goes too.
    size_t device = name.find("host0:");
    return device == std::string::npos ? name : name.substr(device + 6);
}

bool PakWriter::add(const std::string& name, const std::vector<uint8_t>& data, bool streamed) {
    std::string member = memberName(name);
    if (member.empty() || member.size() > PAK_NAME_MAX) return false;
    // Tested after the prefix is dropped, so "host0:a" and "a" clash. The length check comes first
    // so that a refused name is not remembered.
    if (!names_.insert(member).second) return false;
    members_.push_back(PakMember{member, data, streamed});
    return true;
}

bool PakWriter::addText(const std::string& name, const std::string& text, bool streamed) {
    return add(name, std::vector<uint8_t>(text.begin(), text.end()), streamed);
}

std::vector<uint8_t> PakWriter::build(uint32_t faults) const {
    std::vector<uint8_t> out(16, 0);
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < members_.size(); ++i) {
        const PakMember& m = members_[i];
        size_t at = alignUp(out.size(), m.streamed ? PAK_STREAM_ALIGN : PAK_ALIGN);
        // Shifted before the padding is written, so the data really lies at the recorded offset.
        if (i == 0 && (faults & PAK_FAULT_MISALIGNED_MEMBER)) at += 4;
        out.resize(at, 0);
        offsets.push_back(static_cast<uint32_t>(at));
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    out.resize(alignUp(out.size(), PAK_ALIGN), 0);

    const uint32_t directorySize = static_cast<uint32_t>(members_.size() * 16);
    std::vector<uint8_t> names;
    std::vector<uint32_t> nameOffsets;
    for (const PakMember& m : members_) {
        // Offsets count from the directory start, so the first name follows the entries: 32 with
        // two members.
        nameOffsets.push_back(directorySize + static_cast<uint32_t>(names.size()));
        names.insert(names.end(), m.name.begin(), m.name.end());
        names.push_back(0);
    }
    if (faults & PAK_FAULT_MISALIGNED_DIRECTORY) out.resize(out.size() + 2, 0);
    // The header holds the directory and name sizes but no position, so the directory is located
    // by counting back from the file's end and nothing may follow the names.
    const size_t directoryAt = out.size();
    out.resize(directoryAt + directorySize, 0);
    out.insert(out.end(), names.begin(), names.end());
    for (size_t i = 0; i < members_.size(); ++i) {
        size_t e = directoryAt + i * 16;
        uint32_t size = static_cast<uint32_t>(members_[i].data.size());
        uint32_t offset = offsets[i], stored = 0, nameOffset = nameOffsets[i];
        // The image has its full length by now, so this offset lies past the end.
        if (i == 0 && (faults & PAK_FAULT_OFFSET_PAST_END)) offset = static_cast<uint32_t>(out.size()) + 16;
        // An empty member gets 1, since 0 would not mark it as compressed.
        if (i == 0 && (faults & PAK_FAULT_STORED_SIZE)) stored = size ? size : 1;
        if (i == 0 && (faults & PAK_FAULT_NAME_OUTSIDE)) nameOffset = directorySize + static_cast<uint32_t>(names.size()) + 8;
        putU32(out, e, nameOffset);
        putU32(out, e + 4, offset);
        putU32(out, e + 8, size);
        putU32(out, e + 12, stored);
    }
    std::memcpy(out.data(), faults & PAK_FAULT_BAD_MAGIC ? "P4CX" : "P4CK", 4);
    putU32(out, 4, 0);
    putU32(out, 8, faults & PAK_FAULT_OVERSIZED_DIRECTORY ? 0x80010u : directorySize);
    putU32(out, 12, static_cast<uint32_t>(names.size()));
    return out;
}

bool PakWriter::write(const std::string& path, uint32_t faults) const {
    std::vector<uint8_t> image = build(faults);
    return writeFile(path, image.data(), image.size());
}

void pakPairSharingName(const std::string& name, const std::vector<uint8_t>& first,
                        const std::vector<uint8_t>& second, std::vector<uint8_t>* pakA, std::vector<uint8_t>* pakB) {
    // Two writers are needed, as one refuses a repeated name.
    PakWriter a, b;
    a.add(name, first);
    b.add(name, second);
    *pakA = a.build();
    *pakB = b.build();
}

}  // namespace datakit
