// Shared fixture of the effect drawing tests: the null device, one camera (identity view,
// the given view-projection) over a 640 x 480 viewport, the dynamic heap and fresh pools.
#pragma once
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "core/mem.h"
#include "core/time.h"
#include "core/view.h"
#include "fx/fxstate.h"
#include "platform/dl_fixture.h"

// Gives a drawing test a known scene in place of the game's globals. SetUp saves currentCamera and
// g_viewCurrent, points them at its own camera and viewport, and enters the game state last;
// TearDown undoes these in the opposite order, before the device goes. A derived fixture changes
// the projection by overriding viewProjection(), and a test hands its draw call to drawsOf() to
// get just the draws that call added.
class FxViewFixture : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
        if (HasFatalFailure()) return;
        sineTableInit();
        memDynamicReset();
        dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
        savedCamera_ = currentCamera;
        cam_ = static_cast<CameraRecord*>(memAlloc(sizeof(CameraRecord), MEM_LEVEL));
        std::memset(cam_, 0, sizeof *cam_);
        cam_->matrices[0] = viewProjection();
        cam_->matrices[1] = Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        cam_->viewProjection = &cam_->matrices[0];
        // One identity matrix serves all three, so a write through any of these pointers changes
        // the others.
        cam_->view = cam_->cameraToWorld = cam_->projection = &cam_->matrices[1];
        cam_->effectScale = 1.0f;
        currentCamera = cam_;
        viewport_ = Viewport{};
        viewSetRect(&viewport_, 0, 0, 639, 479);
        savedView_ = g_viewCurrent;
        g_viewCurrent = &viewport_;
        state_.enter();
    }
    void TearDown() override {
        state_.leave();
        g_viewCurrent = savedView_;
        currentCamera = savedCamera_;
        DlDevice::TearDown();
    }
    virtual Matrix4 viewProjection() const { return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }
    // The draws `pass` makes on the null device.
    template <class Pass> static std::vector<const NullDraw*> drawsOf(Pass pass) {
        const size_t from = nullDraws().size();
        pass();
        std::vector<const NullDraw*> out;
        // These point into the null device's own list, so read them before it is cleared or drawn
        // to again.
        for (size_t i = from; i < nullDraws().size(); ++i) out.push_back(&nullDraws()[i]);
        return out;
    }

    CameraRecord* cam_ = nullptr;
    CameraRecord* savedCamera_ = nullptr;
    Viewport viewport_{};
    Viewport* savedView_ = nullptr;
    FxGameState state_;
};
