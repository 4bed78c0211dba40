/*
 * Lays out the prop table in memory: fixed-size rows go straight into the output while their texts
 * collect in a second buffer, which is appended at the end. Text offsets are therefore worked out
 * before the texts have a place in the file. Faults are patched in after the normal rows are
 * complete, so they bypass the input checks.
 */
#include "datakit/proptable.h"

#include <cstring>

namespace datakit {

namespace {
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); }
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { std::memcpy(&out[at], &v, 2); }
}  // namespace

std::vector<PropTableRow> propTableDefaultRows() {
    std::vector<PropTableRow> rows(PROP_TABLE_ROWS);
    for (int i = 0; i < PROP_TABLE_ROWS; ++i) {
        PropTableRow& r = rows[static_cast<size_t>(i)];
        r.name = "prop_" + std::to_string(i);
        if (i >= 50 && i <= 69) r.type = 16;
        else if (i >= 70 && i <= 92) r.type = 32;
        else if (i >= 97 && i <= 115) r.type = 128;
        else if (i >= 180 && i <= 199) r.create = 8;
        else if (i >= 975) {
            r.type = 2;
            r.name = "room_" + std::to_string(i - 974);
        }
        // Stands apart from the chain above because these rows keep the default type and change
        // just their name.
        if (i >= 173 && i <= 179) r.name = "shell_" + std::to_string(i - 173);
    }
    return rows;
}

std::vector<uint8_t> writePropTable(const std::vector<PropTableRow>& rows, uint32_t faults) {
    if (rows.size() != static_cast<size_t>(PROP_TABLE_ROWS)) return {};
    for (const PropTableRow& r : rows)
        if (r.create >= static_cast<uint32_t>(PROP_TABLE_CREATE_ENTRIES)) return {};
    const size_t rowBytes = static_cast<size_t>(PROP_TABLE_ROWS) * 28;
    std::vector<uint8_t> out(8 + rowBytes, 0);
    std::vector<uint8_t> texts;
    auto text = [&](const std::string& s) -> uint32_t {
        // Offsets count from byte 8, so the first text is at 1225 * 28 = 34300.
        const uint32_t at = static_cast<uint32_t>(rowBytes + texts.size());
        texts.insert(texts.end(), s.begin(), s.end());
        texts.push_back(0);
        return at;
    };
    const uint32_t empty = text("");
    put32(out, 4, (faults & PROP_TABLE_FAULT_ROW_OFFSET) ? 0x100000u : 0u);
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropTableRow& r = rows[i];
        const size_t at = 8 + i * 28;
        put32(out, at, r.type);
        put32(out, at + 4, text(r.name));
        // Rows without a model share the one empty text stored first.
        put32(out, at + 8, r.model.empty() ? empty : text(r.model));
        put16(out, at + 12, r.animation);
        // The two bytes after each 16-bit field stay zero.
        put16(out, at + 16, r.updatePeriod);
        put32(out, at + 20, r.flags);
        put32(out, at + 24, r.create);
    }
    if (faults & PROP_TABLE_FAULT_NAME_OUTSIDE) put32(out, 8 + 3 * 28 + 4, 0x7FFFFFF0u);
    if (faults & PROP_TABLE_FAULT_CREATE_35) put32(out, 8 + 5 * 28 + 24, 35);
    if ((faults & PROP_TABLE_FAULT_UNTERMINATED) && !texts.empty()) texts.back() = 'x';
    out.insert(out.end(), texts.begin(), texts.end());
    // Cuts off the texts as well as the last 14 bytes of the final row.
    if (faults & PROP_TABLE_FAULT_SHORT) out.resize(8 + rowBytes - 14);
    return out;
}

}  // namespace datakit
