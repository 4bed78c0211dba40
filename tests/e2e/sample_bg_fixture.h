// A test's own sample background: the sample data set's textures and background level
// in a folder of the test, started through the level start's own steps (with the objects
// and the flares), drawn from its camera zone after the objects' frame pass.
#pragma once
#include "e2e/camera_project.h"
#include "e2e/sample_bg_start.h"
#include "e2e/sample_folder.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "core/maths.h"
#include "core/preload.h"
#include "core/time.h"
#include "core/view.h"
#include "game/game.h"
#include "platform/win32_flare.h"
#include "props/prop.h"
#include "mkdata/sample_bg.h"

#include <gtest/gtest.h>
#include <string>

class SampleBackground : public SampleDataFolder {
protected:
    void startIn(const char* name) {
        enterSampleFolder(name);
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(sampleBackgroundWrite(&savedLevel_, &error)) << error;
        flarePreload();
        flareLevelReset();
        cam_ = sampleBackgroundLevelStart();
        flareResetAfter();
        currentCamera = cam_;
        camUpdate();
        viewSetCurrent(&cam_->viewport);
        bgVisibilityUpdate();
    }
    void finish() {
        bgLevelEnd();
        flareLevelEnd();
        currentCamera = nullptr;
        stepTotal = 0;
        g_gameRunningLevel = savedLevel_;
        preloadReset();
        propReset();
        propDefsClear();
        leaveSampleFolder();
    }
    void drawRooms() { sampleBackgroundDrawRooms(cam_); }
    // Screen position of a world point in the camera's viewport (y downward).
    bool project(const Vector3& v, i32* x, i32* y) const { return cameraProject(cam_, v, x, y); }
    CameraRecord* cam_ = nullptr;
    i32 savedLevel_ = 0;
};
