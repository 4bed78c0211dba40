// Shared set-up of the effect benchmarks: game memory, a row of four kit-made rooms, the
// dynamic heap, a camera looking down +z over a 640 x 480 viewport and an empty effect pool.
#pragma once
#include "bench/bench_memory.h"
#include <cstring>
#include <vector>

#include "bg/bg.h"
#include "bg/bgrowlevel.h"
#include "camera/camera.h"
#include "core/mem.h"
#include "core/time.h"
#include "core/view.h"
#include "datakit/bglevel.h"
#include "fx/fxobj.h"
#include "game/game.h"

inline CameraRecord* benchFxRowSetUp(Viewport* viewport) {
    benchFreshGameMemory();
    sineTableInit();
    const std::vector<uint8_t> image = datakit::writeBgLevel(bgTestRowLevel(4));
    u8* copy = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(image.size()), MEM_LEVEL));
    std::memcpy(copy, image.data(), image.size());
    bgLoadLevelImage(copy, static_cast<u32>(image.size()));
    memDynamicReset();
    g_gameRunningPlayers = 1;
    g_gameSetupCurrent.gameMode = 2;
    CameraRecord* cam = static_cast<CameraRecord*>(memAlloc(sizeof(CameraRecord), MEM_LEVEL));
    std::memset(cam, 0, sizeof *cam);
    // x and y as they are, w = z: points ahead of the camera lie in view.
    cam->matrices[0] = Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0}};
    cam->viewProjection = cam->view = &cam->matrices[0];
    cam->effectScale = 1.0f;
    currentCamera = cam;
    viewSetRect(viewport, 0, 0, 639, 479);
    g_viewCurrent = viewport;
    fxObjResetAfter();
    return cam;
}
