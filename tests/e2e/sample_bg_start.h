// The level start's steps that concern the background, for tests that run them on the
// sample background by hand: the level file and its textures through the preload passes,
// the camera pool with one player camera, the room reset and the block precache, and the
// view records with the camera given the full view. The room objects, with their model
// instances, go through the objects' frame pass and the view's draw lists before the rooms
// are drawn.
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
    memdbReset(0);
    memsbReset(0);
    obLevelReset2();  // the instance pool of the new level
    propReset();
    bgLevelReset();
    bgStreamBlockPrecacheLevel();
    viewInit();
    viewReset();
    cam->viewport = g_viewFull;
    return cam;
}

// One frame's object pass and the current view's draw lists.
inline void sampleBackgroundObjectsFrame() {
    memdbFlip();
    memsbFrameReset();
    propUpdate();
    propTick();
    propPrepareDraw();
    propBuildRoomLists();
}
