// Runs of one primitive whose vertices do not all belong to a primitive (a strip of one or two
// vertices, a list with a vertex left over): each run is still drawn from its own vertices.
#include <vector>

#include "platform/dl_fixture.h"

namespace {

class DlRuns : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
    }
};

struct RunsCase {
    const char* name;
    i32 type;                 // dlBeginRuns type: 2 strip, 3 list
    std::vector<i32> runs;    // vertices written in each run
    std::vector<u32> drawn;   // primitives of each draw that reaches the output
};

TEST_F(DlRuns, EachRunIsDrawnFromItsOwnVertices) {
    const RunsCase cases[] = {
        {"strips of 8, 2, 6", 2, {8, 2, 6}, {6, 4}},
        {"strips of 1, 4", 2, {1, 4}, {2}},
        {"strips of 4, 4, 2", 2, {4, 4, 2}, {2, 2}},
        {"lists of 4, 3", 3, {4, 3}, {1, 1}},
        {"lists of 6, 0, 3", 3, {6, 0, 3}, {2, 1}},
    };
    for (const RunsCase& c : cases) {
        i32 total = 0;
        for (i32 n : c.runs) total += n;
        const size_t before = nullDraws().size();
        dlBeginRuns(c.type, 130, 2, total, -1);
        // Vertex k of run r at (k, r), in colour r: each draw shows where its vertices came from.
        std::vector<std::vector<f32>> runXs;
        for (size_t r = 0; r < c.runs.size(); ++r) {
            if (r) dlNextRun();
            for (i32 k = 0; k < c.runs[r]; ++k) {
                const f32 xy[2] = {static_cast<f32>(k), static_cast<f32>(r)};
                dlVerticesScreenXY(1, xy, 0.0f, 0x7F000000u | static_cast<u32>(r));
            }
        }
        dlEnd();
        ASSERT_EQ(nullDraws().size(), before + c.drawn.size()) << c.name;
        size_t d = before;
        for (size_t r = 0; r < c.runs.size(); ++r) {
            const u32 n = static_cast<u32>(c.runs[r]);
            const u32 prims = c.type == 2 ? (n >= 3 ? n - 2 : 0) : n / 3;
            if (!prims) continue;
            const NullDraw& draw = nullDraws()[d];
            EXPECT_EQ(draw.primitiveCount, c.drawn[d - before]) << c.name << " run " << r;
            for (u32 k = 0; k < draw.vertexCount; ++k) {
                EXPECT_EQ(draw.vertexFloat(draw.firstVertex + k, 0), static_cast<f32>(k)) << c.name << " run " << r;
                EXPECT_EQ(draw.vertexFloat(draw.firstVertex + k, 4), static_cast<f32>(r)) << c.name << " run " << r;
                EXPECT_EQ(draw.vertexWord(draw.firstVertex + k, 16), 0x7F000000u | static_cast<u32>(r)) << c.name;
            }
            ++d;
        }
    }
}

}  // namespace
