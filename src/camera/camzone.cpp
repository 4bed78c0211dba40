#include "camera/camzone.h"

#include "camera/camera.h"

namespace {
CameraSetup* s_zones;
i32 s_count;
const Ptr32<Ptr32<CameraSetup>>* s_roomLists;
i32 s_roomCount;
}  // namespace

i32 g_camZoneHandOver;

void camZonePublish(CameraSetup* zones, i32 count, const Ptr32<Ptr32<CameraSetup>>* roomLists, i32 roomCount) {
    s_zones = count > 0 ? zones : nullptr;
    s_count = count > 0 ? (count > CAMZONE_MAX ? CAMZONE_MAX : count) : 0;
    s_roomLists = roomLists;
    s_roomCount = roomCount;
}

// Stand-ins until the zones hand the camera over: no links, no parts shown or hidden.
void camZoneLinksBuild() {}
CameraSetup* camZoneFirstSetup() { return s_count > 0 ? s_zones : nullptr; }
i32 camZoneCount() { return s_count; }
void camZoneShowParts() {}
void camZoneResetRoomDraw() {}
