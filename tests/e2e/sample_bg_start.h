// The level start's steps that concern the background, for tests that run them on the
// sample background by hand: the level file and its textures through the preload passes,
// the camera pool with one player camera, the room reset and the block precache, and the
// view records with the camera given the full view.
#pragma once
#include "bg/bg.h"
#include "bg/bgstream.h"
#include "camera/camera.h"
#include "core/preload.h"
#include "core/view.h"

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
