// The prop table file "prop/proptableQ7_xbas.raw": 1225 definition rows of 28 bytes after an
// 8-byte head, then the name and model texts they point at (offsets from byte 8).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

constexpr const char* PROP_TABLE_FILE = "prop/proptableQ7_xbas.raw";
constexpr int PROP_TABLE_ROWS = 1225;
constexpr int PROP_TABLE_CREATE_ENTRIES = 35;  // create indices 0..34

struct PropTableRow {
    uint32_t type = 1;
    std::string name;
    std::string model;              // empty: no model file
    uint16_t animation = 0xFFFF;    // 0xFFFF a static model
    uint16_t updatePeriod = 0;
    uint32_t flags = 0;
    uint32_t create = 0;
};

// Faults for the loader's tests.
constexpr uint32_t PROP_TABLE_FAULT_NONE = 0;
constexpr uint32_t PROP_TABLE_FAULT_SHORT = 1u << 0;         // the last row cut in half
constexpr uint32_t PROP_TABLE_FAULT_NAME_OUTSIDE = 1u << 1;  // row 3's name offset past the end
constexpr uint32_t PROP_TABLE_FAULT_CREATE_35 = 1u << 2;     // row 5's create index 35
constexpr uint32_t PROP_TABLE_FAULT_UNTERMINATED = 1u << 3;  // the last text without its zero
constexpr uint32_t PROP_TABLE_FAULT_ROW_OFFSET = 1u << 4;    // the first-row offset past the end

// The rows typed as the game reads them: debris 97-115 (type 128), shell cases 173-179,
// first-person gun models 50-69 (type 16) and third-person ones 70-92 (type 32), break pieces
// 180-199 (create entry 8), room objects 975-1224 (type 2, no model name); every other row a
// plain static object. Names are "prop_<index>" unless given.
std::vector<PropTableRow> propTableDefaultRows();
// Empty when the rows are not 1225 or a create index is outside 0..34 (unless a fault asks).
std::vector<uint8_t> writePropTable(const std::vector<PropTableRow>& rows, uint32_t faults = PROP_TABLE_FAULT_NONE);

}  // namespace datakit
