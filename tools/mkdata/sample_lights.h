// The sample level's lights: every room model is lit (its surfaces in cells of about a
// metre with normals facing into the room, drawn with the lit effect; room 3 also has a
// decal in the middle pass and an additive pane in the translucent pass), and the rooms carry
// emitters: in room 1 a lamp on the back wall (a steady light and a flare facing down the
// room, on a plain grey stretch of the wall) and the level's sky light; in room 2 a flickering light and a glow; in rooms 3 and
// 4 a steady light each. The flare's sprite is a soft white disc among the level's rows.
//
// Header-only, like the room materials: the tests that build the sample background
// include its source.
#pragma once
#include "datakit/bglevel.h"

#include <algorithm>
#include <cmath>

namespace mkdata {

constexpr int SAMPLE_LAMP_ROOM = 1;
constexpr std::array<float, 3> SAMPLE_LAMP = {9.6f, 3.0f, 2.0f};     // before room 1's back wall
constexpr std::array<float, 3> SAMPLE_LAMP_FACING = {-1.0f, 0.0f, 0.0f};
constexpr std::array<float, 3> SAMPLE_GLOW = {19.5f, 2.5f, 5.0f};    // on room 2's far wall
constexpr float SAMPLE_LIGHT_CELL = 1.0f;
constexpr int SAMPLE_PASSES_ROOM = 3;
// Materials after the room materials: the pane adds the stripes to what lies behind it, the
// decal shows the checker with the special blend.
constexpr int MAT_ROOM_PANE = 6, MAT_ROOM_DECAL = 7;
// Room 1's back wall, where the lamp hangs: plain light grey, so that only the light varies.
constexpr int MAT_ROOM_LAMP_WALL = 8;
constexpr float SAMPLE_LAMP_WALL_X = 10.0f;

namespace sample_lights_detail {

typedef std::array<float, 3> V3;

inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 lerp(const V3& a, const V3& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
inline float length(const V3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

inline datakit::ConsoleTexture plainImage(uint8_t grey) {
    datakit::ConsoleTexture t;
    t.width = t.height = 16;
    t.palette[0] = {grey, grey, grey, 128};
    t.indices.assign(256, 0);
    return t;
}

// A white disc fading to black at its rim: added to the screen, it shows as a soft glow.
inline datakit::ConsoleTexture flareImage() {
    datakit::ConsoleTexture t;
    t.width = t.height = 16;
    for (int i = 0; i < 9; ++i) {
        const uint8_t v = static_cast<uint8_t>(255 - i * 255 / 8);
        t.palette[i] = {v, v, v, 128};
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float dx = static_cast<float>(x) - 7.5f, dy = static_cast<float>(y) - 7.5f;
            const int ring = static_cast<int>(std::sqrt(dx * dx + dy * dy));
            t.indices.push_back(static_cast<uint8_t>(ring > 8 ? 8 : ring));
        }
    return t;
}

// One quad of a room (strip a, b, d, c) in cells of at most `cell` along each edge, each
// cell a batch of its own with the quad's texture coordinates carried across, the normal
// of the quad's front and the lit primitive kind.
inline void splitQuad(const datakit::ModelBatchDesc& quad, float cell, std::vector<datakit::ModelBatchDesc>& out) {
    const auto& s = quad.strips[0];
    const datakit::ModelVertex &a = s[0], &b = s[1], &d = s[2], &c = s[3];
    const V3 e1 = sub(b.pos, a.pos), e2 = sub(d.pos, a.pos);
    V3 n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float nl = length(n);
    for (float& k : n) k = nl > 0 ? k / nl : 0;
    const int nu = std::max(1, static_cast<int>(std::ceil(length(e1) / cell - 0.01f)));
    const int nv = std::max(1, static_cast<int>(std::ceil(length(e2) / cell - 0.01f)));
    // Bilinear across the quad: u from a to b (and d to c), v from a to d.
    auto at = [&](int i, int j) {
        const float u = static_cast<float>(i) / static_cast<float>(nu), v = static_cast<float>(j) / static_cast<float>(nv);
        datakit::ModelVertex x = a;
        x.pos = lerp(lerp(a.pos, b.pos, u), lerp(d.pos, c.pos, u), v);
        for (int k = 0; k < 2; ++k) {
            const float top = a.uv[k] + (b.uv[k] - a.uv[k]) * u, bottom = d.uv[k] + (c.uv[k] - d.uv[k]) * u;
            x.uv[k] = top + (bottom - top) * v;
        }
        x.normal = n;
        return x;
    };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            datakit::ModelBatchDesc cellBatch;
            cellBatch.material = quad.material;
            cellBatch.kind = 3;
            cellBatch.strips.push_back({at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
            out.push_back(cellBatch);
        }
}

}  // namespace sample_lights_detail

// The drawn geometry of a box room (its block model): lit cells, one collision polygon each.
inline void sampleLitRoomGeometry(datakit::ModelDesc& model, int roomNumber) {
    if (model.parts.empty()) return;
    datakit::ModelPartDesc& part = model.parts[0];
    std::vector<datakit::ModelBatchDesc> cells;
    for (const datakit::ModelBatchDesc& quad : part.passes[0])
        sample_lights_detail::splitQuad(quad, SAMPLE_LIGHT_CELL, cells);
    if (roomNumber == SAMPLE_LAMP_ROOM)
        for (datakit::ModelBatchDesc& c : cells) {
            bool onWall = true;
            for (const datakit::ModelVertex& v : c.strips[0]) onWall = onWall && v.pos[0] == SAMPLE_LAMP_WALL_X;
            if (onWall) c.material = MAT_ROOM_LAMP_WALL;
        }
    part.passes[0] = cells;
    part.collision.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
        datakit::CollisionPolyDesc poly;
        poly.batch = static_cast<int>(i);
        poly.indices = {0, 1, 3, 2};
        poly.derive = true;
        part.collision.push_back(poly);
    }
    if (roomNumber != SAMPLE_PASSES_ROOM) return;
    datakit::ModelBatchDesc decal =
        datakit::bgFacingQuad(MAT_ROOM_DECAL, {24, 1.02f, 4}, {26, 1.02f, 4}, {26, 1.02f, 6}, {24, 1.02f, 6}, {0, 1, 0});
    datakit::ModelBatchDesc pane =
        datakit::bgFacingQuad(MAT_ROOM_PANE, {29.9f, 1, 4}, {29.9f, 1, 6}, {29.9f, 3, 6}, {29.9f, 3, 4}, {-1, 0, 0});
    for (datakit::ModelBatchDesc* b : {&decal, &pane}) {
        b->kind = 3;
        for (datakit::ModelVertex& v : b->strips[0]) v.normal = b == &decal ? std::array<float, 3>{0, 1, 0}
                                                                            : std::array<float, 3>{-1, 0, 0};
    }
    part.passes[2] = {decal};
    part.passes[1] = {pane};
}

// The level file's side: the flare's texture row, and per room the lit word and emitters.
inline void sampleRoomLights(datakit::BgLevelDesc& level) {
    using datakit::emitterColour;
    datakit::TexRowDesc flare;
    flare.embedded = true;
    flare.image = sample_lights_detail::flareImage();
    const int flareRow = static_cast<int>(level.texturedRows.rows.size());
    level.texturedRows.rows.push_back(flare);
    datakit::TexRowDesc plain;
    plain.embedded = true;
    plain.image = sample_lights_detail::plainImage(200);
    level.texturedRows.rows.push_back(plain);
    datakit::TexMaterialDesc pane, decal, lampWall;
    lampWall.stage[0] = flareRow + 1;
    pane.stage[0] = 2;
    pane.flags = datakit::MAT_BLEND_ADD;
    decal.stage[0] = 1;
    decal.flags = datakit::MAT_BLEND_SPECIAL;
    // They follow the room materials (MAT_ROOM_SCROLL is the last of those).
    level.texturedRows.materials.push_back(pane);
    level.texturedRows.materials.push_back(decal);
    level.texturedRows.materials.push_back(lampWall);
    for (size_t i = 0; i < level.rooms.size(); ++i) {
        datakit::ModelDesc& m = level.rooms[i].model;
        if (m.parts.empty()) continue;
        m.lit = 1;
        std::vector<datakit::EmitterDesc>& e = m.parts[0].emitters;
        switch (i + 1) {
        case 1:
            e.push_back(datakit::pointLightEmitter(1, SAMPLE_LAMP, emitterColour(255, 230, 180), 6.0f, 9.0f));
            e.push_back(datakit::spriteEmitter(0, SAMPLE_LAMP, SAMPLE_LAMP_FACING, 0.15f, emitterColour(255, 230, 180),
                                               flareRow, 0, 150.0f));
            e.push_back(datakit::skyEmitter({0.3f, -0.9f, 0.3f}, emitterColour(90, 100, 128)));
            break;
        case 2: {
            datakit::EmitterDesc flame = datakit::pointLightEmitter(2, {15.0f, 4.5f, 5.0f}, emitterColour(255, 140, 40),
                                                                    6.0f, 9.0f);
            e.push_back(flame);
            e.push_back(datakit::spriteEmitter(3, SAMPLE_GLOW, {-1.0f, 0.0f, 0.0f}, 0.3f, emitterColour(120, 200, 255),
                                               -1, 1, 1.0f));
            break;
        }
        case 3: e.push_back(datakit::pointLightEmitter(1, {25.0f, 4.5f, 7.5f}, emitterColour(200, 255, 200), 6.0f, 9.0f)); break;
        case 4: e.push_back(datakit::pointLightEmitter(1, {35.0f, 4.5f, 5.0f}, emitterColour(200, 200, 255), 6.0f, 9.0f)); break;
        // the corridor's two strip lights and the storehall's lamp over the floor, warm under the gallery
        case 5:
            e.push_back(datakit::pointLightEmitter(1, {44.0f, 4.3f, 5.0f}, emitterColour(235, 240, 255), 5.0f, 8.0f));
            e.push_back(datakit::pointLightEmitter(1, {52.0f, 4.3f, 5.0f}, emitterColour(235, 240, 255), 5.0f, 8.0f));
            break;
        case 6:
            e.push_back(datakit::pointLightEmitter(1, {62.0f, 7.5f, 6.0f}, emitterColour(255, 240, 210), 8.0f, 12.0f));
            e.push_back(datakit::pointLightEmitter(1, {62.0f, 4.0f, 1.2f}, emitterColour(255, 190, 120), 4.0f, 6.0f));
            break;
        default: break;
        }
    }
}

}  // namespace mkdata
