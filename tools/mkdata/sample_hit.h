// The sample level's collision extras: room 1 carries a second part with simple shapes (a
// sphere and a box standing on its floor, nothing drawn) and a named point above the
// sphere, so that contact queries meet shapes and scripts find the point.
#pragma once
#include "datakit/bglevel.h"

namespace mkdata {

constexpr int SAMPLE_HIT_ROOM = 1;
constexpr int SAMPLE_HIT_PART = 1;                                 // the part with shapes
constexpr std::array<float, 3> SAMPLE_HIT_SPHERE = {5.0f, 1.0f, 5.0f};
constexpr float SAMPLE_HIT_SPHERE_RADIUS = 0.5f;
constexpr std::array<float, 3> SAMPLE_HIT_BOX = {2.0f, 0.5f, 8.0f};
constexpr std::array<float, 3> SAMPLE_HIT_POINT = {5.0f, 2.0f, 5.0f};  // point 0 of the part

inline void sampleHitRoomExtras(datakit::BgRoomDesc& room, int roomNumber) {
    if (roomNumber != SAMPLE_HIT_ROOM || room.model.parts.empty()) return;
    datakit::ModelPartDesc part;
    part.shapes.push_back({0, SAMPLE_HIT_SPHERE, {SAMPLE_HIT_SPHERE_RADIUS, 0, 0}});
    part.shapes.push_back({1, SAMPLE_HIT_BOX, {0.5f, 0.5f, 0.5f}});
    part.points.push_back(SAMPLE_HIT_POINT);
    // No polygons: the kit gives the part a collision record whose box holds the shapes.
    part.centre = {3.5f, 0.75f, 6.5f};
    part.halfExtents = {2.5f, 0.75f, 2.5f};
    room.model.parts[0].sibling = static_cast<int8_t>(room.model.parts.size());
    room.model.parts.push_back(part);
}

}  // namespace mkdata
