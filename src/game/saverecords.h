// The checkpoint records kept by the save module itself: the player, the placed and typed
// props, loose pickups, characters, spawn generators, pad links and the level's own state,
// and the per-type savegame handlers of props.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct PropRecord;
struct SaveContext;
struct LevelAction;
typedef void (*SaveHandlerFn)(SaveContext* ctx);

// What a prop type's savegame handler and a prop's own savegame callback are handed.
struct PropSaveArgs {
    PropRecord* prop;          // the prop saved; on restore the handler stores the new prop here
    const void* row;           // on restore from the placed props: the placement row
    SaveContext* ctx;
};

SaveHandlerFn saveDefaultHandler(u32 slot);  // the handler saveInit puts in a slot
void saveRegisterPropHandlers();              // the per-type savegame handlers (registry slot 6)
void saveCheckpointPrepare();                 // before a checkpoint is taken

void saveSyncPlayer(SaveContext* ctx);
void saveSyncPlacedProps(SaveContext* ctx);
void saveSyncPropsOfType(SaveContext* ctx, u32 type);
void saveSyncLoosePickups(SaveContext* ctx);
void saveSyncSpawnGenerators(SaveContext* ctx);
void saveSyncCharacters(SaveContext* ctx);
void saveSyncLevelState(SaveContext* ctx);
void saveSyncPadLinks(SaveContext* ctx);
void saveSyncProp(PropRecord** slot, u32 type, SaveContext* ctx);
void saveSyncInventory(ChrRecord* chr, SaveContext* ctx);
void saveSyncBehaviour(ChrRecord* chr, SaveContext* ctx);
// One script vm and its running sub-script; on restore the vm is made again under its id (0 in
// the slot when it cannot be).
void saveSyncVm(u32* vmId, SaveContext* ctx);
// One level action owned by level code, with its running vm.
void saveSyncLevelAction(LevelAction** slot, SaveContext* ctx);

// Frame times: kept as their distance from the level tick counter, which restarts at 0.
void saveSyncFrameTime(SaveContext* ctx, i32* frame);
