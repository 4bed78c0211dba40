#include "bg/bg.h"

// Stand-ins until the background level loads: a level has no rooms.
void bgPreloadTextures() {}
void bgPreloadLevelFile() {}
void bgLevelReset() {}
void bgResetRooms() {}
void bgBuildRoomLists() {}
void bgVisibilityUpdate() {}
void bgLateTick() {}
void bgDrawRooms() {}
void bgLevelEnd() {}

// Stand-ins until room bounds and floors are queried: no room is found.
i32 bgQueryRoomsInBox(const f32*, const f32*, i16*, i32) { return 0; }
i32 floorFindRoom(const f32*, f32, f32) { return 0; }
