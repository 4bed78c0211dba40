// Shared fixture of the background, floor and camera-walk tests: a fresh game buffer and
// data folder, a 640 x 480 screen, the camera pool with one player camera, and kit-made
// levels loaded through the background loader.
#pragma once
#include "core/filetest.h"

#include "bg/bg.h"
#include "bg/bgstream.h"
#include "camera/camera.h"
#include "core/view.h"
#include "bg/bgrowlevel.h"
#include "datakit/bglevel.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "platform/win32_frame.h"

#include <cmath>
#include <vector>

// An occluder across room 2 at x = 15, larger than the portal behind it.
inline datakit::BgOccluderDesc bgTestScreen(float x = 15.0f, float z0 = 0.5f, float z1 = 9.5f) {
    datakit::BgOccluderDesc o;
    o.normal = {1, 0, 0};
    o.d = -x;
    o.verts = {{x, 1, z0}, {x, 1, z1}, {x, 5, z1}, {x, 5, z0}};
    return o;
}

class BgFixture : public FileFixture {
protected:
    void SetUp() override {
        FileFixture::SetUp();
        savedMode_ = g_currentMode;
        g_currentMode = {640, 480, 60};
        viewInit();
        viewReset();
        camMake();
        cam = camAlloc(1);
        viewSetCurrent(&cam->viewport);
        currentCamera = cam;
        // The instance pool and the object array of a new level, made before the background's
        // reset gives each room its object.
        obInstancesInit();
        propReset();
    }
    void TearDown() override {
        bgLevelEnd();
        currentCamera = nullptr;
        g_currentMode = savedMode_;
        FileFixture::TearDown();
    }
    void load(const datakit::BgLevelDesc& level, u32 faults = datakit::BG_FAULT_NONE) {
        const Bytes bytes = datakit::writeBgLevel(level, faults);
        bgLoadLevelImage(gameCopy(bytes), static_cast<u32>(bytes.size()));
        bgResetRooms();
    }
    // Places the camera at eye looking at target, updates it and walks the portals.
    void look(Vector3 eye, Vector3 target) {
        camSetMode(cam, CAM_MODE_FULLSCREEN);
        camPlaceAt(cam, &eye, 0);
        const Vector3 d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
        const f32 l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        cam->lookDirection = {d.x / l, d.y / l, d.z / l};
        currentCamera = cam;
        camUpdate();
        bgVisibilityUpdate();
    }
    std::vector<i32> depths() const {
        std::vector<i32> d;
        for (i32 r = 1; r <= bgRoomCount(); ++r) d.push_back(cam->roomRects[r].depth);
        return d;
    }
    CameraRecord* cam = nullptr;
    DisplayMode savedMode_{};
};
