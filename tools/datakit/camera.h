// Writer of the camera-zone block of background level files: the 188-byte camera setups
// (fixed points, rails, quadrilaterals, Bezier nets, tracks) with their tables, and the
// per-room zone lists; and builders of the zone kinds.
#pragma once
#include "datakit/bglevel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace datakit {

struct CameraTrackKeyDesc {
    Vec3 position{}, look{};
    float rate = 0.05f;              // progress per tick towards the next key
};

struct CameraTrackSegmentDesc {
    std::vector<CameraTrackKeyDesc> keys;
    float holdSeconds = 0;           // a one-key segment holds this long
    int32_t captionText = 0;         // text id of the shot's caption, 0 none
};

struct CameraZoneRecordDesc {
    uint32_t mode = 13, flags = 0;
    std::array<Vec3, 4> point{}, look{}, zone{};
    std::array<uint32_t, 4> tint{};
    // Mode 28: the net's rows and columns (4 and 4) and its twelve inner position and look
    // control points, row by row without the corners.
    uint32_t netRows = 4, netCols = 4;
    std::vector<Vec3> netPoints, netLooks;
    // Mode 17.
    std::vector<CameraTrackSegmentDesc> segments;
    bool holdAtEnd = false;
    std::vector<std::array<uint8_t, 2>> parts;   // (room, part) pairs shown with this setup
};

// Faults written on purpose, for tests of the loader and the cameras.
enum CameraZoneFault : uint32_t {
    CAMZONE_FAULT_NONE = 0,
    CAMZONE_FAULT_PART_COUNT = 1u << 0,       // every record claims 200 room parts
    CAMZONE_FAULT_SEGMENT_COUNT = 1u << 1,    // a track claims 5,000 segments
    CAMZONE_FAULT_KEYS_PAST_END = 1u << 2,    // a track's first keys lie past the file's end
    CAMZONE_FAULT_NET_PAST_END = 1u << 3,     // a Bezier net's table runs past the file's end
};

// Appends the block (count, records, per-room list table for rooms 0..roomCount, the lists
// and tables) to an image; its offset. zoneRooms[r] lists the zones of room r.
uint32_t appendCameraZoneBlock(Image& img, const std::vector<CameraZoneRecordDesc>& zones,
                               const std::vector<std::vector<int>>& zoneRooms, uint32_t roomCount,
                               uint32_t faults = CAMZONE_FAULT_NONE);
// A written level file gets this block in place of the one it had (header word 0x10).
void setCameraZones(std::vector<uint8_t>& level, const std::vector<CameraZoneRecordDesc>& zones,
                    const std::vector<std::vector<int>>& zoneRooms, uint32_t roomCount,
                    uint32_t faults = CAMZONE_FAULT_NONE);

// Outline corners of a floor rectangle in x and z at height y, walked the way the zone
// search reads them (inside on the left of each edge).
std::array<Vec3, 4> cameraZoneOutline(float x0, float z0, float x1, float z1, float y);

CameraZoneRecordDesc cameraFixedZone(const std::array<Vec3, 4>& outline, Vec3 eye, Vec3 lookAt);
// A rail from a to b (the target's line) with the camera riding from eye0 to eye1 and
// looking from look0 to look1 (lookAtTarget: at the target instead).
CameraZoneRecordDesc cameraRailZone(const std::array<Vec3, 4>& outline, Vec3 a, Vec3 b, Vec3 eye0, Vec3 eye1,
                                    Vec3 look0, Vec3 look1, bool lookAtTarget);
// Eye and look point at each outline corner.
CameraZoneRecordDesc cameraQuadZone(const std::array<Vec3, 4>& outline, const std::array<Vec3, 4>& eyes,
                                    const std::array<Vec3, 4>& looks);
// A Bezier net over the outline (corner 0 the origin, corner 1 the end of the first edge,
// corner 3 of the second): the eye and look point for the target at each outline corner,
// the inner points of the net filled between them and lifted by `bulge` in y.
CameraZoneRecordDesc cameraBezierZone(const std::array<Vec3, 4>& outline, const std::array<Vec3, 4>& eyes,
                                      const std::array<Vec3, 4>& looks, float bulge);
CameraZoneRecordDesc cameraFollowZone(const std::array<Vec3, 4>& outline);
CameraZoneRecordDesc cameraTrack(const std::vector<CameraTrackSegmentDesc>& segments, bool holdAtEnd);

}  // namespace datakit
