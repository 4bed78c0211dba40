#include "character/chr.h"

// Stand-ins until characters exist: a level holds none.
void chrMake() {}
// Stand-in until characters pose themselves: the object core's own pose applies.
u32 chrMatrixHandler(PropRecord*, uptr) { return 0; }
void chrLevelReset() {}
void chrLevelReset2() {}
void chrLevelReset3() {}
void chrLevelRestart() {}
void chrRestartAfter() {}
void chrPreload() {}
void chrUpdate() {}
void chrLevelEnd() {}
void chrLevelEnd2() {}
void chrCopyPoseMatrices() {}
f32 chrGetHealth(const PropRecord*) { return 1.0f; }  // no character is ever hurt
PropRecord* chrFindByTag(u32) { return nullptr; }
PropRecord* chrFindById(i32) { return nullptr; }
u32 chrCurrentScript(PropRecord*) { return 0; }
i32 chrIsScriptReady(PropRecord*) { return 1; }
i32 chrTakeForScript(PropRecord*, u32) { return 0; }
void chrDespawn(PropRecord*) {}

// Stand-ins until characters are placed: the active list is empty.
void chrPlaceLevel() {}
i32 chrIsAtPad(const PropRecord*, i32) { return 0; }
PropRecord* chrActiveFirst() { return nullptr; }
PropRecord* chrActiveNext(const PropRecord*) { return nullptr; }
void* chrInventoryAddProp(void*, PropRecord*) { return nullptr; }
void* chrGetInventory(PropRecord*) { return nullptr; }
const void* chrGetSpawnDef(const PropRecord*) { return nullptr; }
void routeLinkSetRow(void*, const void*) {}
void chrStandardUpdate() {}
