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
