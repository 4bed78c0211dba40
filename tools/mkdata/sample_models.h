// The sample level's room materials: textures by id, an embedded image, an animated
// material and a scrolling one.
#pragma once
#include "datakit/bglevel.h"
#include "datakit/dds.h"
#include "datakit/surfaces.h"

namespace mkdata {

// Materials 0-2 show the three sample textures; 3 steps through them every 1.5 s; 4 shows
// the embedded image; 5 shows the checker with a scrolling expression block.
constexpr int MAT_ROOM_ANIMATED = 3, MAT_ROOM_EMBEDDED = 4, MAT_ROOM_SCROLL = 5;
// The low byte of a texture row's flags is the texture's sound class: the concrete walls answer
// shots with the impact sounds of class 3.
constexpr uint32_t SAMPLE_WALL_SOUND_CLASS = 3;

namespace sample_models_detail {

// Orange and blue diagonal bands.
inline datakit::ConsoleTexture bandsImage() {
    datakit::ConsoleTexture t;
    t.width = t.height = 16;
    t.palette[0] = {255, 140, 0, 128};
    t.palette[1] = {20, 60, 220, 128};
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) t.indices.push_back(static_cast<uint8_t>(((x + y) / 4) & 1));
    return t;
}

inline datakit::TexRowDesc byId(uint32_t id, uint32_t flags = 0) {
    datakit::TexRowDesc r;
    r.id = id;
    r.flags = flags;
    return r;
}

inline datakit::TexMaterialDesc showing(int row) {
    datakit::TexMaterialDesc m;
    m.stage[0] = row;
    return m;
}

}  // namespace sample_models_detail

// Header-only: the tests that build the sample background include its source.
inline void sampleRoomMaterials(datakit::BgLevelDesc& level) {
    using namespace sample_models_detail;
    datakit::TexturedRowsDesc& d = level.texturedRows;
    level.textured = true;
    datakit::TexRowDesc embedded;
    embedded.embedded = true;
    embedded.image = bandsImage();
    // The first room's walls are concrete, the floors wooden boards, the second room's walls
    // painted metal.
    d.rows = {byId(datakit::SAMPLE_TEXTURE_CONCRETE, SAMPLE_WALL_SOUND_CLASS), byId(datakit::SAMPLE_TEXTURE_WOOD),
              byId(datakit::SAMPLE_TEXTURE_PAINTED_METAL), embedded};
    d.frameLists = {{1.5f, {{0.0f, 0}, {0.5f, 1}, {1.0f, 2}}}};
    datakit::ExpressionBlockDesc scroll;
    scroll.words[0] = datakit::exprCompile("time 0.25 *");
    d.expressionBlocks = {scroll};
    datakit::TexMaterialDesc animated, scrolling = showing(1);
    animated.frameList[0] = 0;
    scrolling.expressions[0] = 0;
    d.materials = {showing(0), showing(1), showing(2), animated, showing(3), scrolling};
}

}  // namespace mkdata
