// Writer of a model's texture side: texture rows by id or with an embedded console image,
// materials with animated stages (frame lists) and expression blocks (postfix programs),
// the second material list of a tile set, and models placed in paks.
#pragma once
#include "datakit/consoletex.h"
#include "datakit/model.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datakit {

// A postfix program for the expression evaluator: numbers, "time", "+", "-", "*", "/",
// "%", "neg", "sin", "cos", "tan", "noise", "ceil", "floor", "rand", separated by spaces.
// Unknown words throw std::invalid_argument.
std::vector<uint32_t> exprCompile(const std::string& postfix);

struct TexRowDesc {
    uint32_t id = 0;                     // numeric name of the texture file
    uint32_t flags = 0;                  // 0x1000000 swap u and v
    bool embedded = false;               // word 0 points at `image` (flag 0x10000000); at least
                                         // 16 x 16, else the writer throws std::invalid_argument
    ConsoleTexture image;
    bool released = false;               // word 0 written as 0x40000000 (no texture)
};

struct FrameListDesc {
    float period = 1.0f;                 // seconds
    std::vector<std::pair<float, uint32_t>> entries;  // start time, texture row
};

// Five optional programs: u offset, v offset, u scale, v scale, rotation (degrees).
struct ExpressionBlockDesc {
    std::array<std::vector<uint32_t>, 5> words;
};

struct TexMaterialDesc {
    std::array<int32_t, 4> stage{-1, -1, -1, -1};  // texture rows of stages without a frame list
    std::array<int, 4> frameList{-1, -1, -1, -1};   // index into `frameLists`: the stage is animated
    std::array<int, 4> expressions{-1, -1, -1, -1}; // index into `expressionBlocks`
    uint32_t flags = 0;                  // further material flags
    uint8_t type = 0;
};

// Faults written on purpose, for tests of the preparation.
enum ModelTexFault : uint32_t {
    MODELTEX_FAULT_NONE = 0,
    MODELTEX_FAULT_STAGE_ROW = 1u << 0,       // material 0, stage 0: row index past the rows
    MODELTEX_FAULT_FRAME_LIST_COUNT = 1u << 1,// frame list 0 claims 100000 entries
    MODELTEX_FAULT_FRAME_LIST_ROW = 1u << 2,  // frame list 0, entry 0: row past the rows
    MODELTEX_FAULT_EXPRESSION_LENGTH = 1u << 3,  // block 0's first program claims 100000 words
    MODELTEX_FAULT_EMBEDDED_OFFSET = 1u << 4, // the first embedded row points past the file
    MODELTEX_FAULT_BLOCK_OFFSET = 1u << 5,    // material 0, stage 0: expression block past the file
};

struct TexturedRowsDesc {
    std::vector<TexRowDesc> rows;
    std::vector<FrameListDesc> frameLists;
    std::vector<ExpressionBlockDesc> expressionBlocks;
    std::vector<TexMaterialDesc> materials;       // file word 0x08
    std::vector<TexMaterialDesc> tileMaterials;   // file word 0x28 when not empty
};

struct TexturedModelDesc : TexturedRowsDesc {
    ModelDesc model;                     // its own rows and materials are not written
};

// Appends the rows (ended by -1) with their embedded images, frame lists, expression
// blocks and both material lists (ended by -1 at word 4); their offsets (the tile list's 0
// when it is empty).
void appendTexturedRows(Image& img, const TexturedRowsDesc& d, uint32_t* rowsAt, uint32_t* matsAt, uint32_t* tileAt,
                        uint32_t faults = MODELTEX_FAULT_NONE);

std::vector<uint8_t> writeTexturedModel(const TexturedModelDesc& m, uint32_t faults = MODELTEX_FAULT_NONE);
bool writeTexturedModelFile(const std::string& path, const TexturedModelDesc& m);

// The file a preloaded model is read from: "assets/q7/models/<name>/win32/output/<last part>.raw".
std::string modelPreloadPath(const std::string& name);

}  // namespace datakit
