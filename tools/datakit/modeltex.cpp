/*
 * Writes model files whose texture rows may embed images and whose materials may be animated by
 * frame lists or expression programs. Data is laid down in dependency order: rows, images, frame
 * lists and expression blocks come first, and their offsets are then stored in the material tables
 * that refer to them. The geometry and its header come from appendModel, and the leading words are
 * filled in once the offsets are known. Fault bits swap single values for bad ones while the rest
 * of the layout stays as usual.
 */
#include "datakit/modeltex.h"

#include "datakit/datakit.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace datakit {

namespace {

// All exponent bits set, which no finite float has, so an operator word cannot be mistaken for a
// number.
constexpr uint32_t OPERATOR = 0x7F800000u;
constexpr uint32_t ROW_NONE = 0x40000000u;
constexpr uint32_t ROW_EMBEDDED = 0x10000000u;
constexpr uint32_t MAT_ANIMATED0 = 0x8;

uint32_t floatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Writes one 48-byte row per material plus an end row. `lists` and `blocks` turn a material's
// indices into file offsets, and an index past their end throws from at(). `first` confines the
// faults to the main table.
void appendMaterials(Image& img, const std::vector<TexMaterialDesc>& mats, const std::vector<uint32_t>& lists,
                     const std::vector<uint32_t>& blocks, uint32_t* at, uint32_t faults, bool first) {
    *at = img.alloc((mats.size() + 1) * 48);
    for (size_t i = 0; i < mats.size(); ++i) {
        const TexMaterialDesc& m = mats[i];
        const uint32_t row = *at + static_cast<uint32_t>(i) * 48;
        uint32_t flags = m.flags;
        for (int k = 0; k < 4; ++k) {
            uint32_t word = static_cast<uint32_t>(m.stage[k]);
            if (m.frameList[k] >= 0) {
                word = lists.at(static_cast<size_t>(m.frameList[k]));
                // The stage word now holds a file offset instead of a row number, and this bit
                // tells them apart: 0x8, 0x10, 0x20, 0x40 for stages 0 to 3.
                flags |= k == 0 ? MAT_ANIMATED0 : (0x10u << (k - 1));
            }
            if (first && i == 0 && k == 0 && (faults & MODELTEX_FAULT_STAGE_ROW)) word = 1000;
            img.put32(row + 4 * k, word);
            uint32_t block = m.expressions[k] >= 0 ? blocks.at(static_cast<size_t>(m.expressions[k])) : 0;
            if (first && i == 0 && k == 0 && (faults & MODELTEX_FAULT_BLOCK_OFFSET)) block = 0x7FFFFFF0u;
            img.put32(row + 0x20 + 4 * k, block);
        }
        // Word 4 is where the end row holds -1, so a real material must hold something else there.
        img.put32(row + 16, 0);
        img.put8(row + 0x18, m.type);
        // Stored after the stage loop because the loop adds the animation bits.
        img.put32(row + 0x1c, flags);
    }
    img.put32(*at + static_cast<uint32_t>(mats.size()) * 48 + 16, 0xFFFFFFFFu);
}

}  // namespace

// Turns space-separated postfix words into code words: "time 2 *" gives 0x7F800003, 0x40000000,
// 0x7F800006. Stack balance is not checked, and an empty string gives an empty program.
std::vector<uint32_t> exprCompile(const std::string& postfix) {
    static const std::pair<const char*, uint32_t> OPS[] = {
        {"time", 3}, {"+", 4}, {"-", 5}, {"*", 6}, {"/", 7}, {"%", 8}, {"neg", 9}, {"sin", 10},
        {"cos", 11}, {"tan", 12}, {"noise", 13}, {"ceil", 14}, {"floor", 15}, {"rand", 18},
    };
    std::vector<uint32_t> out;
    std::istringstream in(postfix);
    std::string tok;
    while (in >> tok) {
        bool op = false;
        for (const auto& o : OPS)
            if (tok == o.first) {
                out.push_back(OPERATOR | o.second);
                op = true;
            }
        if (op) continue;
        size_t used = 0;
        float v = 0;
        try {
            v = std::stof(tok, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // The number must use up the whole word, so "1.5x" is refused (3 of 4 characters read). A
        // failed conversion leaves `used` at 0 and ends here too, since a word from the stream is
        // not empty.
        if (used != tok.size()) throw std::invalid_argument("expression word: " + tok);
        out.push_back(floatWord(v));
    }
    return out;
}

// Lists and blocks are written once and shared by both material tables. The offsets come back
// through the pointers, with 0 in tileAt when there are no tile materials.
void appendTexturedRows(Image& img, const TexturedRowsDesc& m, uint32_t* rowsAt, uint32_t* matsAt, uint32_t* tileAt,
                        uint32_t faults) {
    // Texture rows, with the embedded images after them.
    const uint32_t rows = img.alloc((m.rows.size() + 1) * 16);
    for (size_t i = 0; i < m.rows.size(); ++i) {
        const TexRowDesc& r = m.rows[i];
        const uint32_t at = rows + static_cast<uint32_t>(i) * 16;
        img.put32(at + 4, r.id);
        img.put32(at + 12, r.flags | (r.embedded ? ROW_EMBEDDED : 0u));
        if (r.released) img.put32(at, ROW_NONE);
    }
    img.put32(rows + static_cast<uint32_t>(m.rows.size()) * 16, 0xFFFFFFFFu);
    bool firstEmbedded = true;
    // A second pass, so that the row table stays contiguous and the images follow it; word 0 of
    // each embedded row is patched with its image's offset. Released rows get no image and keep
    // ROW_NONE there.
    for (size_t i = 0; i < m.rows.size(); ++i) {
        if (!m.rows[i].embedded || m.rows[i].released) continue;
        const std::vector<uint8_t> image = consoleTexEncode(m.rows[i].image);
        if (image.empty()) throw std::invalid_argument("embedded image the console layout cannot hold");
        const uint32_t at = img.alloc(image.size());
        // The destination is taken after alloc, which grows the vector and may move its bytes.
        std::memcpy(&img.bytes[at], image.data(), image.size());
        const bool bad = firstEmbedded && (faults & MODELTEX_FAULT_EMBEDDED_OFFSET);
        img.put32(rows + static_cast<uint32_t>(i) * 16, bad ? 0x7FFFFFF0u : at);
        firstEmbedded = false;
    }
    // Frame lists: count, cached tick and row, period, then {start, row}.
    std::vector<uint32_t> lists;
    for (size_t i = 0; i < m.frameLists.size(); ++i) {
        const FrameListDesc& f = m.frameLists[i];
        // A 16-byte head and 8 bytes per entry: two entries take 32 bytes, at offsets 16 and 24.
        const uint32_t at = img.alloc(16 + f.entries.size() * 8);
        img.put32(at, (i == 0 && (faults & MODELTEX_FAULT_FRAME_LIST_COUNT)) ? 100000u
                                                                            : static_cast<uint32_t>(f.entries.size()));
        // The cached tick and row start at -1, so no real frame is recorded yet.
        img.put32(at + 4, 0xFFFFFFFFu);
        img.put32(at + 8, 0xFFFFFFFFu);
        img.putF(at + 12, f.period);
        for (size_t e = 0; e < f.entries.size(); ++e) {
            img.putF(at + 16 + static_cast<uint32_t>(e) * 8, f.entries[e].first);
            const bool bad = i == 0 && e == 0 && (faults & MODELTEX_FAULT_FRAME_LIST_ROW);
            img.put32(at + 20 + static_cast<uint32_t>(e) * 8, bad ? 999u : f.entries[e].second);
        }
        lists.push_back(at);
    }
    // Expression blocks: five offsets, each program {word count, words}.
    std::vector<uint32_t> blocks;
    for (size_t i = 0; i < m.expressionBlocks.size(); ++i) {
        const uint32_t at = img.alloc(20);
        for (int w = 0; w < 5; ++w) {
            const std::vector<uint32_t>& code = m.expressionBlocks[i].words[w];
            // An empty program gets no storage, and its slot keeps the 0 from alloc, meaning none.
            if (code.empty()) continue;
            const uint32_t p = img.alloc(4 + code.size() * 4, 4);
            const bool bad = i == 0 && w == 0 && (faults & MODELTEX_FAULT_EXPRESSION_LENGTH);
            img.put32(p, bad ? 100000u : static_cast<uint32_t>(code.size()));
            std::memcpy(&img.bytes[p + 4], code.data(), code.size() * 4);
            img.put32(at + 4 * w, p);
        }
        blocks.push_back(at);
    }
    *tileAt = 0;
    appendMaterials(img, m.materials, lists, blocks, matsAt, faults, true);
    if (!m.tileMaterials.empty()) appendMaterials(img, m.tileMaterials, lists, blocks, tileAt, faults, false);
    *rowsAt = rows;
}

std::vector<uint8_t> writeTexturedModel(const TexturedModelDesc& m, uint32_t faults) {
    Image img;
    // Reserved first so that the leading words sit at the start of the file and no later block
    // gets offset 0, which stands for none.
    img.alloc(0x30);
    uint32_t rows = 0, mats = 0, tile = 0;
    appendTexturedRows(img, m, &rows, &mats, &tile, faults);
    // Works on a copy with its plain rows and materials cleared, so that the tables written above
    // are the ones the file uses.
    ModelDesc model = m.model;
    model.textureRows.clear();
    model.materials.clear();
    const uint32_t header = appendModel(img, model);
    img.put32(0x00, rows);
    img.put32(0x04, header);
    img.put32(0x08, mats);
    img.put32(0x28, tile);
    // Adds no data, but pads the end of the file to a 16-byte boundary.
    img.alloc(0, 16);
    return img.bytes;
}

// An image that cannot be encoded throws before the file is written; the return value reports the
// write alone.
bool writeTexturedModelFile(const std::string& path, const TexturedModelDesc& m) {
    const std::vector<uint8_t> bytes = writeTexturedModel(m);
    return writeFile(path, bytes.data(), bytes.size());
}

// The full name forms the folder and its last component the file: "props/lamp" gives
// "assets/q7/models/props/lamp/win32/output/lamp.raw". A name without a slash serves as both.
std::string modelPreloadPath(const std::string& name) {
    const size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    return "assets/q7/models/" + name + "/win32/output/" + last + ".raw";
}

}  // namespace datakit
