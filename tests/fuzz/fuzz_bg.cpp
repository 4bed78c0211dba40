// World geometry: a level image through the background loader with its camera zones, the
// rooms' objects, a visibility pass from a camera inside the level, the room lists and a
// floor query.
#include "fuzz/fuzz.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "core/view.h"
#include "model/ob.h"
#include "platform/win32_frame.h"
#include "props/prop.h"
#include "world/floor.h"

#include <cmath>

void fuzzOne(const uint8_t* data, size_t size) {
    g_currentMode = {640, 480, 60};
    viewInit();
    viewReset();
    camMake();
    CameraRecord* cam = camAlloc(1);
    viewSetCurrent(&cam->viewport);
    currentCamera = cam;
    obLevelReset2();  // a new level: no texture rows of an earlier one are known
    propReset();
    bgLoadLevelImage(fuzzGameCopy(data, size), static_cast<u32>(size));
    bgResetRooms();
    camSetMode(cam, CAM_MODE_FULLSCREEN);
    const Vector3 eye = {2, 2.5f, 5};
    camPlaceAt(cam, &eye, 0);
    cam->lookDirection = {1, 0, 0};
    camUpdate();
    bgVisibilityUpdate();
    bgBuildRoomLists();
    const Vector3 p = {15, 3, 5};
    floorGetHeight(&p, 0.05f, 0.1f, nullptr, nullptr, 0, 1);
    bgLevelEnd();
    currentCamera = nullptr;
}
