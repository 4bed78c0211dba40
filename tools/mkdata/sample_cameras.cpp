#include "mkdata/sample_cameras.h"

#include "datakit/datakit.h"
#include "mkdata/sample_bg.h"

#include <fstream>
#include <iterator>

namespace mkdata {

using datakit::Vec3;

std::vector<datakit::CameraZoneRecordDesc> sampleCameraZones() {
    std::vector<datakit::CameraZoneRecordDesc> z;
    // Room 1, its first six units: the fixed camera by the back wall looks down the row.
    z.push_back(datakit::cameraFixedZone(datakit::cameraZoneOutline(0, 0, 6, 10, 0), {1.0f, 2.5f, 5.0f},
                                         {30.0f, 2.0f, 5.0f}));
    // The rest of room 1: the follow camera behind the player.
    z.push_back(datakit::cameraFollowZone(datakit::cameraZoneOutline(6, 0, 10, 10, 0)));
    // Rooms 2 to 4 cut from one to the next (each camera stands on the far side of a wall
    // from the last): the pair-cut flag on all three.
    // Room 2: a rail high along the far wall, the camera looking at the target.
    z.push_back(datakit::cameraRailZone(datakit::cameraZoneOutline(10, 0, 20, 10, 1), {10, 1, 5}, {20, 1, 5},
                                        {11, 4, 9.5f}, {19, 4, 9.5f}, {15, 1.5f, 5}, {20, 1.5f, 5}, true));
    // Room 3: an eye up in each corner, all looking at the middle of the room.
    const Vec3 mid3 = {25, 1.5f, 5};
    z.push_back(datakit::cameraQuadZone(datakit::cameraZoneOutline(20, 0, 30, 10, 1),
                                        {Vec3{21, 4.5f, 1}, Vec3{21, 4.5f, 9}, Vec3{29, 4.5f, 9}, Vec3{29, 4.5f, 1}},
                                        {mid3, mid3, mid3, mid3}));
    // Room 4: a Bezier net whose eye rises over the middle of the room.
    const Vec3 mid4 = {35, 1.5f, 5};
    z.push_back(datakit::cameraBezierZone(datakit::cameraZoneOutline(30, 0, 40, 10, 1),
                                          {Vec3{31, 3, 1}, Vec3{31, 3, 9}, Vec3{39, 3, 9}, Vec3{39, 3, 1}},
                                          {mid4, mid4, mid4, mid4}, 1.0f));
    for (int k = SAMPLE_ZONE_RAIL; k <= SAMPLE_ZONE_BEZIER; ++k) z[static_cast<size_t>(k)].flags |= 0x1;
    // The intro: a second's hold in room 4, then back down the row to room 1.
    datakit::CameraTrackSegmentDesc hold;
    hold.keys = {{{38, 4, 5}, {-1, -0.2f, 0}, 0}};
    hold.holdSeconds = 1.0f;
    hold.captionText = SAMPLE_CAPTION_HOLD;
    datakit::CameraTrackSegmentDesc fly;
    fly.keys = {{{38, 4, 5}, {-1, -0.2f, 0}, 0.02f},
                {{25, 3.5f, 5}, {-1, -0.1f, 0}, 0.02f},
                {{12, 3, 5}, {-1, -0.1f, 0}, 0.02f},
                {{4, 2.5f, 5}, {-1, 0, 0}, 0.02f}};
    fly.captionText = SAMPLE_CAPTION_FLY;
    z.push_back(datakit::cameraTrack({hold, fly}, false));
    return z;
}

std::vector<std::vector<int>> sampleCameraZoneRooms() {
    return {{}, {SAMPLE_ZONE_FIXED, SAMPLE_ZONE_FOLLOW}, {SAMPLE_ZONE_RAIL}, {SAMPLE_ZONE_QUAD}, {SAMPLE_ZONE_BEZIER}};
}

bool writeSampleCameras(const std::string& out, std::string* error) {
    const std::string n = std::to_string(SAMPLE_BG_LEVEL);
    const std::string path = out + "/assets/q7/models/level" + n + "/level" + n + "/win32/output/level" + n + ".raw";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> level((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (level.size() < 48) {
        *error = "cannot read the sample level file " + path;
        return false;
    }
    datakit::setCameraZones(level, sampleCameraZones(), sampleCameraZoneRooms(),
                            static_cast<uint32_t>(sampleBackground().rooms.size()));
    if (!datakit::writeFile(path, level.data(), level.size())) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace mkdata
