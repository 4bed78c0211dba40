// The background level: rooms, their preload, visibility and drawing.
#pragma once
#include "core/types.h"

void bgPreloadTextures();
void bgPreloadLevelFile();
void bgLevelReset();
void bgResetRooms();
void bgBuildRoomLists();
void bgVisibilityUpdate();
void bgLateTick();
void bgDrawRooms();
void bgLevelEnd();
