// The level start's steps that concern the background, for tests that run them on the
// sample background by hand: the instance pool and the object array, the level file and
// its textures through the preload passes, the camera pool with one player camera, the
// room reset and the block precache, and the view records with the camera given the full
// view. The room objects, with their model instances, go through the objects' frame pass
// and the view's draw lists before the rooms are drawn.
#pragma once
#include "bg/bg.h"
#include "bg/bgstream.h"
#include "camera/camera.h"
#include "core/mem.h"
#include "core/preload.h"
#include "core/view.h"
#include "game/game.h"
#include "mkdata/sample_bg.h"
#include "model/ob.h"
#include "platform/win32_dl.h"
#include "props/prop.h"

#include <string>

// The sample background written into the working folder and its level made the running
// one (the level of before through *savedLevel), with an empty preload list; false with
// the reason in *error when a file cannot be written.
inline bool sampleBackgroundWrite(i32* savedLevel, std::string* error) {
    preloadReset();
    if (!mkdata::writeSampleBackground(".", error)) return false;
    *savedLevel = g_gameRunningLevel;
    g_gameRunningLevel = mkdata::SAMPLE_BG_LEVEL;
    return true;
}

inline CameraRecord* sampleBackgroundLevelStart() {
    obLevelReset2();  // the instance pool, before the rooms' objects take their instances
    propReset();
    bgPreloadLevelFile();
    preloadExec();
    bgPreloadTextures();
    preloadPass2Exec();
    camMake();
    CameraRecord* cam = camAlloc(1);
    memdbReset(0);
    memsbReset(0);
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
    propPrepareDraw();
    propBuildRoomLists();
}

// The frame's object pass, then the rooms drawn through the camera's view.
inline void sampleBackgroundDrawRooms(const CameraRecord* cam) {
    sampleBackgroundObjectsFrame();
    dlSetProjection(cam->projection);
    dlSetModelView(cam->view);
    dlSetDepthMode(4);
    bgDrawRooms();
}
