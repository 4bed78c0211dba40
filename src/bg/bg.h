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
// The rooms whose bounds overlap a box, at most `max`; their count.
i32 bgQueryRoomsInBox(const f32* lo, const f32* hi, i16* rooms, i32 max);
// The room under a position, searched within the two distances; 0 none.
i32 floorFindRoom(const f32* position, f32 up, f32 down);
