// The sample level's cameras: a camera zone of each kind over its four rooms (a fixed camera
// and a follow camera in room 1, a rail along room 2, a quadrilateral over room 3, a Bezier
// net over room 4) and one track that flies from room 4 back to room 1 as the intro.
#pragma once
#include "datakit/camera.h"

#include <string>

namespace mkdata {

enum SampleCameraZone {
    SAMPLE_ZONE_FIXED = 0,
    SAMPLE_ZONE_FOLLOW = 1,
    SAMPLE_ZONE_RAIL = 2,
    SAMPLE_ZONE_QUAD = 3,
    SAMPLE_ZONE_BEZIER = 4,
    SAMPLE_ZONE_TRACK = 5,   // not a zone: the intro track
};

// The captions of the intro's two shots (texts of the sample string table).
constexpr int SAMPLE_CAPTION_HOLD = 5200;
constexpr int SAMPLE_CAPTION_FLY = 5201;

std::vector<datakit::CameraZoneRecordDesc> sampleCameraZones();
std::vector<std::vector<int>> sampleCameraZoneRooms();  // by room 0..4
// Rewrites the sample level file (written by writeSampleBackground) with these zones.
bool writeSampleCameras(const std::string& out, std::string* error);

}  // namespace mkdata
