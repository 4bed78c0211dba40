// The level start's steps that concern the background, for tests that run them on the
// sample background by hand: the level file and its textures through the preload passes,
// the camera pool with one player camera, the room reset and the block precache, and the
// view records with the camera given the full view.
#pragma once
#include "bg/bg.h"
#include "bg/bgstream.h"
#include "camera/camera.h"
#include "core/mem.h"
#include "core/preload.h"
#include "core/view.h"
#include "model/ob.h"
#include "props/prop.h"

inline CameraRecord* sampleBackgroundLevelStart() {
    bgPreloadLevelFile();
    preloadExec();
    bgPreloadTextures();
    preloadPass2Exec();
    camMake();
    CameraRecord* cam = camAlloc(1);
    bgLevelReset();
    bgStreamBlockPrecacheLevel();
    viewInit();
    viewReset();
    cam->viewport = g_viewFull;
    return cam;
}

// Before the level start: the per-frame arenas (their static buffers), the model instance
// pool and the objects, so that the room objects hold instances the model drawing draws.
inline void sampleObjectsLevelStart() {
    memdbReset(0);
    memsbReset(0);
    obLevelReset2();
    propReset();
}

// One frame's object pass before the rooms draw: the room objects are posed, listed and
// prepared for the current view (matrices and lights).
inline void sampleObjectsFramePass() {
    memdbFlip();
    memsbFrameReset();
    propUpdate();
    propTick();
    propPrepareDraw();
    propBuildRoomLists();
}
