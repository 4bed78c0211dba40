// The panel boxes of the recorded draws, band by band.
#pragma once
#include "host/null/null_output.h"

#include <gtest/gtest.h>
#include <vector>

struct PanelVertex {
    f32 x, y, u, v;
    u32 argb;
    bool operator==(const PanelVertex& o) const = default;
};

// The bands of the recorded panel boxes, eight vertices each, in drawing order. A box is three
// bands in one textured strip; boxes drawn together follow each other in one strip. Between two
// bands the last vertex of the first and the first of the next are repeated (the join covers
// nothing): a strip of 8 + 10 k vertices of the textured screen format. `strips` counts the strips the bands came from.
inline std::vector<std::vector<PanelVertex>> recordedPanelBands(size_t* strips = nullptr) {
    std::vector<std::vector<PanelVertex>> out;
    if (strips) *strips = 0;
    for (const NullDraw& d : nullDraws()) {
        if (d.primitive != GFXPT_TRIANGLESTRIP || d.stride != 28 || d.vertexCount < 8 ||
            (d.vertexCount - 8) % 10 != 0)
            continue;
        auto at = [&](u32 i) {
            const u32 k = d.firstVertex + i;
            return PanelVertex{d.vertexFloat(k, 0), d.vertexFloat(k, 4), d.vertexFloat(k, 20), d.vertexFloat(k, 24),
                               d.vertexWord(k, 16)};
        };
        if (strips) ++*strips;
        for (u32 b = 0; 10 * b < d.vertexCount; ++b) {
            std::vector<PanelVertex> band;
            for (u32 i = 0; i < 8; ++i) band.push_back(at(10 * b + i));
            if (10 * b + 8 < d.vertexCount) {
                EXPECT_TRUE(at(10 * b + 8) == at(10 * b + 7)) << "band " << b << " of a strip";
                EXPECT_TRUE(at(10 * b + 9) == at(10 * b + 10)) << "band " << b << " of a strip";
            }
            out.push_back(band);
        }
    }
    return out;
}

