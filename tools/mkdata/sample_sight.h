// The sample level's dark corner: in room 1's far corner, beside the low passage and out of
// the lamp's reach, a stretch of floor whose baked light is nearly black, so that a character
// standing there is hard to see. A floor face of room 1's collision, a hair above its floor.
#pragma once
#include "datakit/bglevel.h"

namespace mkdata {

struct SampleDarkCorner {
    float x0, z0, x1, z1, y;
};
constexpr SampleDarkCorner SAMPLE_DARK_CORNER = {0.4f, 5.2f, 3.0f, 6.4f, 0.001f};
constexpr uint32_t SAMPLE_DARK_LIGHT = 0x0C0C0CFFu;

inline void sampleDarkCornerFloor(datakit::BgRoomDesc& room, int roomNumber) {
    if (roomNumber != 1 || room.model.parts.empty()) return;
    const SampleDarkCorner& c = SAMPLE_DARK_CORNER;
    datakit::FloorFaceDesc d;
    d.verts = {{c.x0, c.y, c.z0}, {c.x1, c.y, c.z0}, {c.x1, c.y, c.z1}, {c.x0, c.y, c.z1}};
    d.flags = 0x10;  // flat
    d.colours.assign(4, SAMPLE_DARK_LIGHT);
    room.model.parts[0].floors.push_back(d);
}

}  // namespace mkdata
